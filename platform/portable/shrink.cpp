// Scaling the playfield into a window: a box filter along shrinking axes,
// the centre sample along the others (see shrink.h).
#include "platform/portable/shrink.h"

#include <cstring>

namespace plat::portable {

namespace {

// floor((a + i b) / c) for i = start, start + 1, ...: one division to begin
// with, then only additions.
struct Steps {
    int64_t value, rest, wholes, parts, c;
    Steps(int64_t a, int64_t b, int64_t c, int64_t start) : c(c) {
        int64_t n = a + start * b;
        value = n / c;
        rest = n % c;
        wholes = b / c;
        parts = b % c;
    }
    void Next() {
        value += wholes;
        rest += parts;
        if (rest >= c) {
            rest -= c;
            ++value;
        }
    }
};

// The first source index that destination index i shows, along an axis of s
// source and d destination pixels, stepping on with i. Shrinking, source
// pixel k falls on destination pixel floor((2k + 1) d / 2s), its centre's
// place, so i starts at ceil((2is - d) / 2d) and ends where i + 1 starts;
// otherwise i shows the one pixel under its centre, floor((2i + 1) s / 2d).
Steps FirstSources(int32_t i, int32_t s, int32_t d) {
    return d >= s ? Steps(s, 2 * int64_t{s}, 2 * int64_t{d}, i) : Steps(d - 1, 2 * int64_t{s}, 2 * int64_t{d}, i);
}

struct Span {
    int32_t first, count;
};

Span SpanOf(int32_t i, int32_t s, int32_t d) {
    Steps steps = FirstSources(i, s, d);
    int32_t first = static_cast<int32_t>(steps.value);
    if (d >= s) return {first, 1};
    steps.Next();
    return {first, static_cast<int32_t>(steps.value) - first};
}

uint32_t Pixel(uint32_t red, uint32_t green, uint32_t blue) {
    uint32_t rgb = red << 16 | green << 8 | blue;
    return rgb == 0xFFFFFFu ? 0xFFFFFFFFu : rgb;   // pure white is all ones in a surface
}

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

Rect ScaledArea(const Rect& from, int32_t dw, int32_t dh, const Rect& r) {
    // Source pixel k shows in window pixels from floor(k d / s) to below
    // ceil((k + 1) d / s), whether the axis shrinks (its centre's place lies
    // there) or grows (so do the centres that sample it).
    auto lo = [](int32_t v, int32_t s, int32_t d) { return static_cast<int32_t>(int64_t{v} * d / s); };
    auto hi = [](int32_t v, int32_t s, int32_t d) { return static_cast<int32_t>((int64_t{v} * d + s - 1) / s); };
    int32_t sw = from.right - from.left, sh = from.bottom - from.top;
    return Rect{lo(r.left - from.left, sw, dw), lo(r.top - from.top, sh, dh), hi(r.right - from.left, sw, dw),
                hi(r.bottom - from.top, sh, dh)};
}

void ScaleRow(const Surface& src, const Rect& from, int32_t dw, int32_t dh, int32_t y, int32_t x0, int32_t x1,
              uint32_t* out) {
    int32_t sw = from.right - from.left, sh = from.bottom - from.top;
    Span rows = SpanOf(y, sh, dh);
    const uint32_t* top = src.pixels + static_cast<size_t>(from.top + rows.first) * src.stride + from.left;
    bool growing = dw >= sw;
    Steps first = FirstSources(x0, sw, dw);
    // A destination pixel takes `least` or `least` + 1 columns.
    uint32_t least = growing ? 1 : static_cast<uint32_t>(sw / dw);
    if (uint64_t{least + 1} * static_cast<uint32_t>(rows.count) <= 257) {
        // The boxes of previews. Red and blue are summed in one word (257
        // blues still fit below red), first down the box's rows for a run of
        // source columns at once, then across each box; each sum v + n / 2 <
        // 2^17 is divided by n exactly as (v * (2^40 / n + 1)) >> 40, as v n < 2^40.
        constexpr int32_t Line = 2048;
        uint32_t downRedBlue[Line], downGreen[Line];
        int32_t begins[Line / 2], counts[Line / 2];
        uint64_t inverse[2] = {(uint64_t{1} << 40) / (least * rows.count) + 1,
                               (uint64_t{1} << 40) / ((least + 1) * rows.count) + 1};
        int32_t chunk = Line / static_cast<int32_t>(least + 1);   // destination columns whose sources fit a line
        for (int32_t xa = x0; xa < x1; xa += chunk) {
            int32_t xb = Min(x1, xa + chunk);
            int32_t base = static_cast<int32_t>(first.value);
            for (int32_t x = xa; x < xb; ++x) {
                begins[x - xa] = static_cast<int32_t>(first.value) - base;
                first.Next();
                counts[x - xa] = growing ? 1 : static_cast<int32_t>(first.value) - base - begins[x - xa];
            }
            int32_t span = begins[xb - xa - 1] + counts[xb - xa - 1];
            std::memset(downRedBlue, 0, sizeof(uint32_t) * span);
            std::memset(downGreen, 0, sizeof(uint32_t) * span);
            const uint32_t* row = top + base;
            for (int32_t k = 0; k < rows.count; ++k, row += src.stride)
                for (int32_t j = 0; j < span; ++j) {
                    downRedBlue[j] += row[j] & 0xFF00FFu;
                    downGreen[j] += row[j] & 0xFF00u;
                }
            for (int32_t x = xa; x < xb; ++x) {
                int32_t begin = begins[x - xa], count = counts[x - xa];
                uint64_t redBlue = 0, green = 0;
                for (int32_t j = begin; j < begin + count; ++j) {
                    redBlue += downRedBlue[j];
                    green += downGreen[j];
                }
                uint64_t half = uint64_t(count) * rows.count / 2, m = inverse[count - static_cast<int32_t>(least)];
                out[x - x0] = Pixel(static_cast<uint32_t>(((redBlue >> 16) + half) * m >> 40),
                                    static_cast<uint32_t>(((green >> 8) + half) * m >> 40),
                                    static_cast<uint32_t>(((redBlue & 0xFFFF) + half) * m >> 40));
            }
        }
        return;
    }
    for (int32_t x = x0; x < x1; ++x) {   // large boxes, summed channel by channel
        int32_t begin = static_cast<int32_t>(first.value);
        first.Next();
        int32_t count = growing ? 1 : static_cast<int32_t>(first.value) - begin;
        uint64_t red = 0, green = 0, blue = 0;
        const uint32_t* p = top + begin;
        for (int32_t k = 0; k < rows.count; ++k, p += src.stride)
            for (int32_t j = 0; j < count; ++j) {
                red += (p[j] >> 16) & 0xFF;
                green += (p[j] >> 8) & 0xFF;
                blue += p[j] & 0xFF;
            }
        uint64_t n = uint64_t(count) * rows.count, half = n / 2;
        out[x - x0] = Pixel(static_cast<uint32_t>((red + half) / n), static_cast<uint32_t>((green + half) / n),
                            static_cast<uint32_t>((blue + half) / n));
    }
}

void ScaleSurface(const Surface& src, const Rect& from, const Surface& dst, const Rect& to, const Damage* changed) {
    Rect f{Max(from.left, 0), Max(from.top, 0), Min(from.right, src.width), Min(from.bottom, src.height)};
    int32_t dw = to.right - to.left, dh = to.bottom - to.top;
    if (f.left >= f.right || f.top >= f.bottom || dw <= 0 || dh <= 0) return;
    bool sameSize = f.right - f.left == dw && f.bottom - f.top == dh;
    bool all = !changed || changed->all;
    int n = all ? 1 : changed->count;
    for (int i = 0; i < n; ++i) {
        Rect d{0, 0, dw, dh};
        if (!all) {
            const Rect& c = changed->rects[i];
            Rect r{Max(c.left, f.left), Max(c.top, f.top), Min(c.right, f.right), Min(c.bottom, f.bottom)};
            if (r.left >= r.right || r.top >= r.bottom) continue;
            d = ScaledArea(f, dw, dh, r);
        }
        int32_t xa = Max(d.left + to.left, 0), xb = Min(d.right + to.left, dst.width);
        int32_t ya = Max(d.top + to.top, 0), yb = Min(d.bottom + to.top, dst.height);
        for (int32_t y = ya; y < yb && xa < xb; ++y) {
            uint32_t* line = dst.pixels + static_cast<size_t>(y) * dst.stride + xa;
            if (sameSize)
                std::memcpy(line, src.pixels + static_cast<size_t>(y - to.top + f.top) * src.stride + (xa - to.left + f.left),
                            sizeof(uint32_t) * (xb - xa));
            else
                ScaleRow(src, f, dw, dh, y - to.top, xa - to.left, xb - to.left, line);
        }
    }
}

}  // namespace plat::portable
