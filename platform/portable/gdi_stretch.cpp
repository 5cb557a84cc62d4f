// The general blit, row by row: each source row is converted once into a
// line of pixels, which the raster operation then combines with the
// destination.
#include "platform/portable/gdi_stretch.h"

#include <cstring>

namespace plat::portable::gdi {

namespace {

// One source row's colours for destination columns [first, last).
template <int Bits>
void ConvertLine(uint32_t* line, const uint8_t* row, const int32_t* columns, int32_t first, int32_t last,
                 const uint32_t* colours, bool consecutive) {
    if constexpr (Bits == 1) {
        if (consecutive) {
            // Unscaled masks: eight pixels a byte with fixed shifts, rather than
            // a load and a shift by a varying amount for every pixel.
            uint32_t c0 = colours[0], flip = colours[0] ^ colours[1];
            auto pick = [&](uint32_t bit) { return c0 ^ (flip & (0u - bit)); };
            int32_t i = first, x = columns[first];
            for (; i < last && (x & 7); ++i, ++x) line[i] = pick((row[x >> 3] >> (7 - (x & 7))) & 1u);
            for (; i + 8 <= last; i += 8, x += 8) {
                uint32_t b = row[x >> 3];
                for (int k = 0; k < 8; ++k) line[i + k] = pick((b >> (7 - k)) & 1u);
            }
            for (; i < last; ++i, ++x) line[i] = pick((row[x >> 3] >> (7 - (x & 7))) & 1u);
            return;
        }
    }
    for (int32_t i = first; i < last; ++i) line[i] = colours[IndexAt<Bits>(row, columns[i])];
}

template <Dword Rop, int Bits>
AndResult StretchRows(const Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, int32_t destWidth,
                      int32_t destHeight, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                      const uint8_t* bits, const DibInfo& dib) {
    // Source column for each destination column, found once per call. Columns
    // grow with i, so those inside the bitmap form one run [first, last).
    constexpr int32_t MaxSpan = 4096;
    int32_t columns[MaxSpan];
    uint32_t line[MaxSpan];
    uint32_t seen[MaxSpan];   // AND: every result of a column ORed together
    int32_t span = c.right - c.left > MaxSpan ? MaxSpan : c.right - c.left;
    int32_t first = span, last = 0;
    Stepper across(c.left - xDest, srcWidth, destWidth);
    for (int32_t i = 0; i < span; ++i, across.Next()) {
        int32_t sx = xSrc + across.value;
        columns[i] = sx;
        if (sx >= 0 && sx < dib.width) {
            if (i < first) first = i;
            last = i + 1;
        }
    }
    AndResult result{false, Rect{0, 0, 0, 0}};
    if (first >= last) return result;
    bool consecutive = columns[last - 1] - columns[first] == last - 1 - first;   // unscaled across
    result.complete = first == 0 && last == c.right - c.left;
    if constexpr (Rop == SRCAND) std::memset(seen + first, 0, sizeof(uint32_t) * (last - first));
    int32_t litTop = c.bottom, litBottom = c.top;
    int32_t rows = RowCount(dib);
    int32_t lineOf = -1;
    Stepper down(c.top - yDest, srcHeight, destHeight);
    Stepper downAhead(c.top - yDest, srcHeight, destHeight);
    for (int32_t k = 0; k < Ahead; ++k) downAhead.Next();
    for (int32_t y = c.top; y < c.bottom; ++y, down.Next(), downAhead.Next()) {
        // The sheet's rows lie far apart as well, and a frame's bytes of each are few.
        if (int32_t up = ySrc + srcHeight - 1 - downAhead.value; y + Ahead < c.bottom && up >= 0 && up < rows) {
            const uint8_t* row = RowUp(bits, dib, up);
            __builtin_prefetch(row + static_cast<size_t>(columns[first]) * Bits / 8);
            __builtin_prefetch(row + static_cast<size_t>(columns[last - 1]) * Bits / 8);
        }
        // Destination rows run downward; source y counts up from the bitmap's bottom edge.
        int32_t srcUp = ySrc + srcHeight - 1 - down.value;
        if (srcUp < 0 || srcUp >= rows) {
            result.complete = false;
            continue;
        }
        if (srcUp != lineOf) {   // a scaled-up row repeats the line just converted
            ConvertLine<Bits>(line, RowUp(bits, dib, srcUp), columns, first, last, dib.colours, consecutive);
            lineOf = srcUp;
        }
        uint32_t* __restrict out = dst.pixels + static_cast<size_t>(y) * dst.stride + c.left;
        // The back buffer is larger than the caches: ask for the rows ahead
        // early, so a sprite's rows do not each wait on memory in turn.
        if (y + Ahead < c.bottom) {
            const uint32_t* ahead = out + Ahead * static_cast<size_t>(dst.stride);
            for (int32_t i = first; i < last; i += 16) __builtin_prefetch(ahead + i, 1);
            __builtin_prefetch(ahead + last - 1, 1);
        }
        if constexpr (Rop == SRCAND) {
            uint32_t any = 0;
            for (int32_t i = first; i < last; ++i) {
                uint32_t v = out[i] & line[i];
                out[i] = v;
                seen[i] |= v;
                any |= v;
            }
            if (any) {
                if (y < litTop) litTop = y;
                litBottom = y + 1;
            }
        } else {
            for (int32_t i = first; i < last; ++i) {
                if constexpr (Rop == SRCPAINT) out[i] |= line[i];
                else out[i] = line[i];
            }
        }
    }
    if constexpr (Rop == SRCAND) {
        if (litTop < litBottom) {
            int32_t l = first, r = last;
            while (!seen[l]) ++l;
            while (!seen[r - 1]) --r;
            result.left = Rect{c.left + l, litTop, c.left + r, litBottom};
        }
    }
    return result;
}

template <Dword Rop>
AndResult StretchAny(const Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, int32_t destWidth,
                     int32_t destHeight, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                     const uint8_t* bits, const DibInfo& dib) {
    switch (dib.bitCount) {
    case 8: return StretchRows<Rop, 8>(dst, c, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, dib);
    case 4: return StretchRows<Rop, 4>(dst, c, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, dib);
    default: return StretchRows<Rop, 1>(dst, c, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, dib);
    }
}

}  // namespace

AndResult StretchDib(Dword rop, const Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, int32_t destWidth,
                     int32_t destHeight, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                     const uint8_t* bits, const DibInfo& dib) {
    switch (rop) {
    case SRCAND: return StretchAny<SRCAND>(dst, c, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, dib);
    case SRCPAINT: return StretchAny<SRCPAINT>(dst, c, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, dib);
    default: return StretchAny<SRCCOPY>(dst, c, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, dib);
    }
}

void CopyScaled(const Surface& src, const Rect& from, const Surface& dst, const Rect& to) {
    int32_t fw = from.right - from.left, fh = from.bottom - from.top;
    int32_t tw = to.right - to.left, th = to.bottom - to.top;
    if (fw <= 0 || fh <= 0 || tw <= 0 || th <= 0) return;
    Rect c = ClipTo(dst, to.left, to.top, tw, th);
    Stepper down(c.top - to.top, fh, th);
    for (int32_t y = c.top; y < c.bottom; ++y, down.Next()) {
        int32_t sy = from.top + down.value;
        if (sy < 0 || sy >= src.height) continue;
        const uint32_t* in = src.pixels + static_cast<size_t>(sy) * src.stride;
        uint32_t* out = dst.pixels + static_cast<size_t>(y) * dst.stride;
        if (fw == tw && from.left - to.left + c.left >= 0 && from.left - to.left + c.right <= src.width) {
            std::memcpy(out + c.left, in + (from.left - to.left) + c.left, sizeof(uint32_t) * (c.right - c.left));
            continue;
        }
        Stepper across(c.left - to.left, fw, tw);
        for (int32_t x = c.left; x < c.right; ++x, across.Next()) {
            int32_t sx = from.left + across.value;
            if (sx >= 0 && sx < src.width) out[x] = in[sx];
        }
    }
}

}  // namespace plat::portable::gdi
