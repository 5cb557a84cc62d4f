// Scaling the playfield into a window: a box filter along shrinking axes,
// the centre sample along the others (see shrink.h).
#include "platform/portable/shrink.h"

#include <cstring>

#include "platform/portable/lanes.h"
#include "platform/portable/rect_merge.h"

namespace plat::portable {

namespace {

// floor((a + i b) / c) for i = start, start + 1, ...: one division to begin
// with, then only additions.
struct Steps {
    int64_t value, rest, wholes, parts, c;
    Steps(int64_t a, int64_t b, int64_t divisor, int64_t start) : c(divisor) {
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

namespace {

// One window row of large boxes (more than 257 source pixels), summed channel by channel.
void ScaleRowOfLargeBoxes(const Surface& src, const Rect& from, int32_t dw, int32_t dh, int32_t y, int32_t x0,
                          int32_t x1, uint32_t* out) {
    int32_t sw = from.right - from.left, sh = from.bottom - from.top;
    Span rows = SpanOf(y, sh, dh);
    const uint32_t* top = src.pixels + static_cast<size_t>(from.top + rows.first) * src.stride + from.left;
    bool growing = dw >= sw;
    Steps first = FirstSources(x0, sw, dw);
    for (int32_t x = x0; x < x1; ++x) {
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

// The running totals of four sums, continuing from `carry`.
Lanes Running(Lanes v, uint32_t carry) {
    const Lanes zero{};
    v += __builtin_shufflevector(v, zero, 4, 0, 1, 2);
    v += __builtin_shufflevector(v, zero, 4, 4, 0, 1);
    return v + carry;
}

// Sums `rowCount` source rows from `row` down each of `span` columns, red and
// blue in one word and green in another, and keeps running totals of those
// sums along the row: a box's sum is then the difference of two totals.
// Totals wrap modulo 2^32, but no box holds more than 257 pixels, so the
// difference of two is exact, and blue's part of it still stays below red's.
// Sixteen columns at a time are kept in registers down the whole box, so
// each source pixel costs one load; the last block may read and sum columns
// past `span`, as long as they lie within the `readable` columns of the row.
constexpr int32_t Block = 16;
void SumDown(const uint32_t* row, int32_t stride, int32_t rowCount, int32_t span, int32_t readable, uint32_t* redBlue,
             uint32_t* green) {
    constexpr int32_t Vectors = Block / 4;
    uint32_t totalRedBlue = 0, totalGreen = 0;
    redBlue[0] = green[0] = 0;
    int32_t j = 0;
    for (; j < span && j + Block <= readable; j += Block) {
        Lanes rb[Vectors] = {}, g[Vectors] = {};
        const uint32_t* p = row + j;
        for (int32_t k = 0; k < rowCount; ++k, p += stride)
            for (int32_t q = 0; q < Vectors; ++q) {
                Lanes pixels = LoadLanes(p + 4 * q);
                rb[q] += pixels & 0xFF00FFu;
                g[q] += pixels & 0xFF00u;
            }
        for (int32_t q = 0; q < Vectors; ++q) {
            Lanes runningRedBlue = Running(rb[q], totalRedBlue), runningGreen = Running(g[q], totalGreen);
            StoreLanes(redBlue + j + 4 * q + 1, runningRedBlue);
            StoreLanes(green + j + 4 * q + 1, runningGreen);
            totalRedBlue = runningRedBlue[3];
            totalGreen = runningGreen[3];
        }
    }
    for (; j < span; ++j) {
        uint32_t rb = 0, g = 0;
        const uint32_t* p = row + j;
        for (int32_t k = 0; k < rowCount; ++k, p += stride) {
            rb += *p & 0xFF00FFu;
            g += *p & 0xFF00u;
        }
        redBlue[j + 1] = totalRedBlue += rb;
        green[j + 1] = totalGreen += g;
    }
}

// The factor k when the window is k times the source along both axes (a
// HiDPI screen's scale), else 0.
int32_t WholeFactor(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    if (sw <= 0 || sh <= 0 || dw % sw || dh % sh) return 0;
    int32_t k = dw / sw;
    return k > 1 && dh / sh == k ? k : 0;
}

// Grown by a whole factor k, window pixel (x, y) shows source pixel (x / k,
// y / k), the one under its centre: each source pixel is written k times
// along a row, and a row that shows the same source row as the one above is a copy of it.
void ScaleRectByWhole(const Surface& src, const Rect& from, int32_t k, const Rect& d, uint32_t* out,
                      size_t outStride) {
    size_t width = static_cast<size_t>(d.right - d.left);
    for (int32_t y = d.top; y < d.bottom; ++y, out += outStride) {
        if (y > d.top && y % k) {
            std::memcpy(out, out - outStride, sizeof(uint32_t) * width);
            continue;
        }
        const uint32_t* row = src.pixels + static_cast<size_t>(from.top + y / k) * src.stride + from.left;
        uint32_t* o = out;
        int32_t x = d.left;
        for (; x < d.right && x % k; ++x) *o++ = row[x / k];
        for (; x + k <= d.right; x += k)
            for (int32_t j = 0; j < k; ++j) *o++ = row[x / k];
        for (; x < d.right; ++x) *o++ = row[x / k];
    }
}

}  // namespace

void ScaleRect(const Surface& src, const Rect& from, int32_t dw, int32_t dh, const Rect& d, uint32_t* out,
               size_t outStride) {
    if (d.left >= d.right || d.top >= d.bottom) return;
    int32_t sw = from.right - from.left, sh = from.bottom - from.top;
    if (int32_t k = WholeFactor(sw, sh, dw, dh)) {
        ScaleRectByWhole(src, from, k, d, out, outStride);
        return;
    }
    bool growing = dw >= sw, growingDown = dh >= sh;
    // A window pixel takes `least` or `least` + 1 columns, and `leastRows` or `leastRows` + 1 rows.
    uint32_t least = growing ? 1 : static_cast<uint32_t>(sw / dw);
    uint32_t leastRows = growingDown ? 1 : static_cast<uint32_t>(sh / dh);
    if ((least + 1) * (leastRows + 1) > 257) {
        for (int32_t y = d.top; y < d.bottom; ++y, out += outStride)
            ScaleRowOfLargeBoxes(src, from, dw, dh, y, d.left, d.right, out);
        return;
    }
    // The boxes of previews. Red and blue are summed in one word (257 blues
    // still fit below red), first down the box's rows for a run of source
    // columns at once, then across each box as the difference of two running
    // totals; each sum v + n / 2 < 2^17 is
    // divided by n exactly as (v * (2^40 / n + 1)) >> 40, as v n < 2^40. The
    // steps along both axes are set up once for the rectangle, so a row costs
    // no division.
    constexpr int32_t Line = 2048;
    uint32_t totalRedBlue[Line + Block + 1], totalGreen[Line + Block + 1];
    int32_t begins[Line / 2], counts[Line / 2];
    uint64_t inverse[2][2];
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 2; ++c) inverse[r][c] = (uint64_t{1} << 40) / ((leastRows + r) * (least + c)) + 1;
    const uint32_t* origin = src.pixels + static_cast<size_t>(from.top) * src.stride + from.left;
    Steps first = FirstSources(d.left, sw, dw);
    int32_t chunk = Line / static_cast<int32_t>(least + 1);   // window columns whose sources fit a line
    for (int32_t xa = d.left; xa < d.right; xa += chunk) {
        int32_t xb = Min(d.right, xa + chunk);
        int32_t base = static_cast<int32_t>(first.value);
        for (int32_t x = xa; x < xb; ++x) {
            begins[x - xa] = static_cast<int32_t>(first.value) - base;
            first.Next();
            counts[x - xa] = growing ? 1 : static_cast<int32_t>(first.value) - base - begins[x - xa];
        }
        int32_t span = begins[xb - xa - 1] + counts[xb - xa - 1];
        Steps rows = FirstSources(d.top, sh, dh);
        uint32_t* line = out + (xa - d.left);
        for (int32_t y = d.top; y < d.bottom; ++y, line += outStride) {
            int32_t rowFirst = static_cast<int32_t>(rows.value);
            rows.Next();
            int32_t rowCount = growingDown ? 1 : static_cast<int32_t>(rows.value) - rowFirst;
            SumDown(origin + static_cast<size_t>(rowFirst) * src.stride + base, src.stride, rowCount, span,
                    src.width - from.left - base, totalRedBlue, totalGreen);
            const uint64_t* inverseOfRows = inverse[rowCount - static_cast<int32_t>(leastRows)];
            uint64_t halves[2] = {uint64_t{least} * rowCount / 2, uint64_t{least + 1} * rowCount / 2};
            for (int32_t x = xa; x < xb; ++x) {
                int32_t begin = begins[x - xa], count = counts[x - xa];
                uint32_t redBlue = totalRedBlue[begin + count] - totalRedBlue[begin];
                uint32_t green = totalGreen[begin + count] - totalGreen[begin];
                int32_t wide = count - static_cast<int32_t>(least);
                uint64_t half = halves[wide], m = inverseOfRows[wide];
                line[x - xa] = Pixel(static_cast<uint32_t>(((redBlue >> 16) + half) * m >> 40),
                                     static_cast<uint32_t>(((green >> 8) + half) * m >> 40),
                                     static_cast<uint32_t>(((redBlue & 0xFFFF) + half) * m >> 40));
            }
        }
    }
}

void ScaleRow(const Surface& src, const Rect& from, int32_t dw, int32_t dh, int32_t y, int32_t x0, int32_t x1,
              uint32_t* out) {
    ScaleRect(src, from, dw, dh, Rect{x0, y, x1, y + 1}, out, 0);
}

void ScaleSurface(const Surface& src, const Rect& from, const Surface& dst, const Rect& to, const Damage* changed) {
    Rect f{Max(from.left, 0), Max(from.top, 0), Min(from.right, src.width), Min(from.bottom, src.height)};
    int32_t dw = to.right - to.left, dh = to.bottom - to.top;
    if (f.left >= f.right || f.top >= f.bottom || dw <= 0 || dh <= 0) return;
    bool sameSize = f.right - f.left == dw && f.bottom - f.top == dh;
    bool all = !changed || changed->all;
    Rect shown[MaxDamageRects];   // destination rectangles, clipped to dst
    int n = 0;
    for (int i = 0; i < (all ? 1 : changed->count); ++i) {
        Rect d{0, 0, dw, dh};
        if (!all) {
            const Rect& c = changed->rects[i];
            Rect r{Max(c.left, f.left), Max(c.top, f.top), Min(c.right, f.right), Min(c.bottom, f.bottom)};
            if (r.left >= r.right || r.top >= r.bottom) continue;
            d = ScaledArea(f, dw, dh, r);
        }
        Rect w{Max(d.left + to.left, 0), Max(d.top + to.top, 0), Min(d.right + to.left, dst.width),
               Min(d.bottom + to.top, dst.height)};
        if (w.left >= w.right || w.top >= w.bottom) continue;
        if (sameSize) shown[n++] = w;
        // The erase, mask and colour of a sprite mostly fall on the same window
        // pixels of a preview: one that overlaps a listed rectangle so much that
        // their union is no larger than both together joins it, and is averaged once.
        else n = AddMerged(shown, n, MaxDamageRects, w, 0);   // never full: at most one for each changed one
    }
    for (int i = 0; i < n; ++i) {
        const Rect& w = shown[i];
        uint32_t* corner = dst.pixels + static_cast<size_t>(w.top) * dst.stride + w.left;
        if (!sameSize) {
            ScaleRect(src, f, dw, dh, Rect{w.left - to.left, w.top - to.top, w.right - to.left, w.bottom - to.top}, corner,
                      static_cast<size_t>(dst.stride));
            continue;
        }
        for (int32_t y = w.top; y < w.bottom; ++y, corner += dst.stride)
            std::memcpy(corner, src.pixels + static_cast<size_t>(y - to.top + f.top) * src.stride + (w.left - to.left + f.left),
                        sizeof(uint32_t) * RectWidth(w));
    }
}

}  // namespace plat::portable
