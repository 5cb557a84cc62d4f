// Packed DIBs as the blits read them: the header and colour table turned into
// pixels once, row addressing, nearest-neighbour stepping, and the few colour
// tables seen lately, kept converted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/portable/surface.h"

namespace plat::portable::gdi {

struct DibInfo {
    int32_t width, height;   // height > 0: rows stored bottom row first
    uint16_t bitCount;
    uint32_t rowBytes;
    uint32_t colours[256];
};

// Pure white must be all one bits: the mask's AND keeps whatever lies under it.
inline uint32_t PixelOf(uint8_t red, uint8_t green, uint8_t blue) {
    uint32_t rgb = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    return rgb == 0xFFFFFFu ? 0xFFFFFFFFu : rgb;
}

// False for a header the blits cannot draw from (1, 4 and 8 bits a pixel only).
bool ReadDib(const void* bitmapInfo, DibInfo* info);

inline int32_t RowCount(const DibInfo& dib) { return dib.height > 0 ? dib.height : -dib.height; }

// The stored row that is `up` rows above the bitmap's bottom edge (0 <= up < RowCount).
inline const uint8_t* RowUp(const uint8_t* bits, const DibInfo& dib, int32_t up) {
    int32_t stored = dib.height > 0 ? up : -dib.height - 1 - up;
    return bits + static_cast<size_t>(stored) * dib.rowBytes;
}

template <int Bits>
inline uint32_t IndexAt(const uint8_t* row, int32_t x) {
    if constexpr (Bits == 8) return row[x];
    else if constexpr (Bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    else return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// floor(k * from / to) for k = start, start + 1, ...: one division to begin
// with, then only additions, as nearest-neighbour scaling steps along.
struct Stepper {
    int32_t value, rest, from, to;
    Stepper(int32_t start, int32_t sourceSpan, int32_t destSpan) : from(sourceSpan), to(destSpan) {
        int64_t product = static_cast<int64_t>(start) * from;
        value = static_cast<int32_t>(product / to);
        rest = static_cast<int32_t>(product % to);
    }
    void Next() {
        rest += from;
        while (rest >= to) {
            rest -= to;
            ++value;
        }
    }
};

// The part of the w by h rectangle at (x, y) that lies on the surface.
inline Rect ClipTo(const Surface& s, int32_t x, int32_t y, int32_t w, int32_t h) {
    Rect c{x < 0 ? 0 : x, y < 0 ? 0 : y, x + w, y + h};
    if (c.right > s.width) c.right = s.width;
    if (c.bottom > s.height) c.bottom = s.height;
    return c;
}

// What an AND left behind: whether it visited every pixel of its clip, and
// the bounds of the pixels that are not black afterwards.
struct AndResult {
    bool complete;
    Rect left;
};

constexpr int32_t Ahead = 4;   // rows asked for before they are reached

// Colour tables seen lately, each converted once: the sheet and the mask
// alternate call by call, so one remembered table would be converted anew
// on every other blit.
struct DibSlot {
    const void* source;      // where it was read from
    uint8_t seen[40 + 1024];
    size_t seenBytes;
    DibInfo info;
    bool used;
};
constexpr int DibSlots = 4;
struct DibCache {
    DibSlot slots[DibSlots];
    int next;
};

// The header's converted form, or nullptr when it cannot be drawn from.
// `fixed`: the header lies in the program's own bitmaps, which cannot change,
// so the same address is the same table.
const DibInfo* DibOf(DibCache& cache, const void* bitmapInfo, bool fixed);

}  // namespace plat::portable::gdi
