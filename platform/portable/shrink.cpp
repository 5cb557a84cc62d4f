// Scaling the playfield into a window: a box filter along shrinking axes,
// the centre sample along the others (see shrink.h).
#include "platform/portable/shrink.h"

#include <cstring>

namespace plat::portable {

namespace {

// The source indices that destination index i shows, along an axis of s
// source and d destination pixels.
struct Span {
    int32_t first, count;
};

Span SpanOf(int32_t i, int32_t s, int32_t d) {
    if (d >= s) return {static_cast<int32_t>((2 * int64_t{i} + 1) * s / (2 * int64_t{d})), 1};
    // Source pixel k falls on destination pixel floor((2k + 1) d / 2s): its
    // centre's place. The first k of i is ceil((2 i s - d) / 2d).
    int64_t first = (2 * int64_t{i} * s + d - 1) / (2 * int64_t{d});
    int64_t end = (2 * (int64_t{i} + 1) * s + d - 1) / (2 * int64_t{d});
    return {static_cast<int32_t>(first), static_cast<int32_t>(end - first)};
}

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

Rect ScaledArea(const Rect& from, int32_t dw, int32_t dh, const Rect& r) {
    int32_t sw = from.right - from.left, sh = from.bottom - from.top;
    if (sw == dw && sh == dh) return Rect{r.left - from.left, r.top - from.top, r.right - from.left, r.bottom - from.top};
    auto lo = [](int32_t v, int32_t s, int32_t d) { return Max(0, static_cast<int32_t>(int64_t{v} * d / s) - 1); };
    auto hi = [](int32_t v, int32_t s, int32_t d) {
        return Min(d, static_cast<int32_t>((int64_t{v} * d + s - 1) / s) + 1);
    };
    return Rect{lo(r.left - from.left, sw, dw), lo(r.top - from.top, sh, dh), hi(r.right - from.left, sw, dw),
                hi(r.bottom - from.top, sh, dh)};
}

void ScaleRow(const Surface& src, const Rect& from, int32_t dw, int32_t dh, int32_t y, int32_t x0, int32_t x1,
              uint32_t* out) {
    int32_t sw = from.right - from.left, sh = from.bottom - from.top;
    Span rows = SpanOf(y, sh, dh);
    const uint32_t* top = src.pixels + static_cast<size_t>(from.top + rows.first) * src.stride + from.left;
    for (int32_t x = x0; x < x1; ++x) {
        Span columns = SpanOf(x, sw, dw);
        const uint32_t* p = top + columns.first;
        if (rows.count == 1 && columns.count == 1) {
            out[x - x0] = *p;
            continue;
        }
        uint64_t red = 0, green = 0, blue = 0;
        for (int32_t k = 0; k < rows.count; ++k, p += src.stride)
            for (int32_t j = 0; j < columns.count; ++j) {
                uint32_t v = p[j];
                red += (v >> 16) & 0xFF;
                green += (v >> 8) & 0xFF;
                blue += v & 0xFF;
            }
        uint64_t n = uint64_t(rows.count) * static_cast<uint32_t>(columns.count), half = n / 2;
        uint32_t rgb = static_cast<uint32_t>((red + half) / n) << 16 | static_cast<uint32_t>((green + half) / n) << 8 |
                       static_cast<uint32_t>((blue + half) / n);
        out[x - x0] = rgb == 0xFFFFFFu ? 0xFFFFFFFFu : rgb;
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
