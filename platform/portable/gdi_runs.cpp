// Finding a frame rectangle's runs once, keeping them in a pool, and the
// blits that visit only them.
#include "platform/portable/gdi_runs.h"

#include <cstring>

#include "platform/portable/lanes.h"

namespace plat::portable::gdi {

namespace {

template <int Bits>
ActiveBox FindActiveBox(const uint8_t* bits, const DibInfo& dib, int32_t xSrc, int32_t ySrc, int32_t srcWidth,
                        int32_t srcHeight, uint32_t inert) {
    ActiveBox box{srcWidth, srcHeight, 0, 0};
    int32_t rows = RowCount(dib);
    int32_t u0 = xSrc < 0 ? -xSrc : 0;
    int32_t u1 = dib.width - xSrc < srcWidth ? dib.width - xSrc : srcWidth;
    for (int32_t v = 0; v < srcHeight; ++v) {
        int32_t srcUp = ySrc + srcHeight - 1 - v;
        if (srcUp < 0 || srcUp >= rows) continue;
        const uint8_t* row = RowUp(bits, dib, srcUp);
        for (int32_t u = u0; u < u1; ++u) {
            if (dib.colours[IndexAt<Bits>(row, xSrc + u)] == inert) continue;
            if (u < box.left) box.left = u;
            if (u >= box.right) box.right = u + 1;
            if (v < box.top) box.top = v;
            box.bottom = v + 1;
        }
    }
    return box;
}

ActiveBox FindActiveBox(const uint8_t* bits, const DibInfo& dib, int32_t xSrc, int32_t ySrc, int32_t srcWidth,
                        int32_t srcHeight, uint32_t inert) {
    switch (dib.bitCount) {
    case 8: return FindActiveBox<8>(bits, dib, xSrc, ySrc, srcWidth, srcHeight, inert);
    case 4: return FindActiveBox<4>(bits, dib, xSrc, ySrc, srcWidth, srcHeight, inert);
    default: return FindActiveBox<1>(bits, dib, xSrc, ySrc, srcWidth, srcHeight, inert);
    }
}

// Whether runs can be kept for a rectangle: it lies inside the bitmap (so
// every pixel of a blit is visited) and its runs take a small part of the pool.
bool RunsFit(const DibInfo& dib, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight) {
    if (xSrc < 0 || ySrc < 0 || srcWidth > dib.width - xSrc || srcHeight > RowCount(dib) - ySrc) return false;
    if (srcWidth > MaxRunSide || srcHeight > MaxRunSide) return false;
    int64_t most = int64_t{srcHeight} + 1 + int64_t{srcHeight} * 2 * ((srcWidth + 1) / 2);
    return most <= RunPoolWords / 4;   // offsets within it fit 16 bits
}

// Writes the entry's runs at the end of the pool and finds its box on the
// way; false, with nothing kept, when the pool has no room left for them.
template <int Bits>
bool FindRuns(RunCache& cache, const uint8_t* bits, const DibInfo& dib, ActiveBoxEntry& e) {
    uint16_t* runPool = cache.pool;
    uint32_t at = cache.used, next = at + static_cast<uint32_t>(e.srcHeight) + 1;
    if (next > RunPoolWords) return false;
    ActiveBox box{e.srcWidth, e.srcHeight, 0, 0};
    bool black = true;
    for (int32_t v = 0; v < e.srcHeight; ++v) {
        runPool[at + v] = static_cast<uint16_t>(next - at);
        const uint8_t* row = RowUp(bits, dib, e.ySrc + e.srcHeight - 1 - v);
        for (int32_t u = 0; u < e.srcWidth;) {
            uint32_t colour = dib.colours[IndexAt<Bits>(row, e.xSrc + u)];
            if (colour == e.inert) {
                ++u;
                continue;
            }
            int32_t start = u;
            for (; u < e.srcWidth && (colour = dib.colours[IndexAt<Bits>(row, e.xSrc + u)]) != e.inert; ++u)
                black = black && colour == 0;
            // ORing black changes nothing: a short gap of it costs less than another run.
            if (e.inert == 0 && next > at + runPool[at + v] && start - runPool[next - 1] <= MaxOrGap) {
                runPool[next - 1] = static_cast<uint16_t>(u);
            } else {
                if (next + 2 > RunPoolWords) return false;
                runPool[next++] = static_cast<uint16_t>(start);
                runPool[next++] = static_cast<uint16_t>(u);
            }
            if (start < box.left) box.left = start;
            if (u > box.right) box.right = u;
            if (v < box.top) box.top = v;
            box.bottom = v + 1;
        }
    }
    runPool[at + e.srcHeight] = static_cast<uint16_t>(next - at);
    cache.used = next;
    e.box = box;
    e.runsAt = at;
    e.runsGeneration = cache.generation;
    e.activeBlack = black;
    return true;
}

bool FindRuns(RunCache& cache, const uint8_t* bits, const DibInfo& dib, ActiveBoxEntry& e) {
    switch (dib.bitCount) {
    case 8: return FindRuns<8>(cache, bits, dib, e);
    case 4: return FindRuns<4>(cache, bits, dib, e);
    default: return FindRuns<1>(cache, bits, dib, e);
    }
}

// Finds the entry's box, and its runs where they may be kept.
void FillEntry(RunCache& cache, ActiveBoxEntry& e, const uint8_t* bits, const DibInfo& dib) {
    e.runsAt = NoRuns;
    if (RunsFit(dib, e.xSrc, e.ySrc, e.srcWidth, e.srcHeight)) {
        if (FindRuns(cache, bits, dib, e)) return;
        cache.used = 0;   // full: start it again; the others find theirs anew
        ++cache.generation;
        if (FindRuns(cache, bits, dib, e)) return;
    }
    e.box = FindActiveBox(bits, dib, e.xSrc, e.ySrc, e.srcWidth, e.srcHeight, e.inert);
}

}  // namespace

const ActiveBoxEntry& ActiveBoxOf(RunCache& cache, const uint8_t* bits, const void* info, bool fixed, const DibInfo& dib,
                                  int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, uint32_t inert,
                                  ActiveBoxEntry* oneOff) {
    if (!fixed) {
        *oneOff = ActiveBoxEntry{bits, info, xSrc, ySrc, srcWidth, srcHeight, inert,
                                 FindActiveBox(bits, dib, xSrc, ySrc, srcWidth, srcHeight, inert), NoRuns, 0, false};
        return *oneOff;
    }
    uint64_t key = reinterpret_cast<uintptr_t>(bits) ^ (uint64_t{static_cast<uint32_t>(xSrc)} << 32) ^
                   (uint64_t{static_cast<uint32_t>(ySrc)} << 16) ^ static_cast<uint32_t>(srcWidth * 131 + srcHeight) ^ inert;
    key *= 0x9E3779B97F4A7C15ull;
    uint32_t home = static_cast<uint32_t>(key >> 52);   // 12 bits: ActiveBoxSlots
    ActiveBoxEntry* slot = nullptr;
    for (uint32_t k = 0; k < ActiveBoxProbes; ++k) {
        ActiveBoxEntry& e = cache.boxes[(home + k) % ActiveBoxSlots];
        if (!e.bits) {
            slot = &e;
            break;
        }
        if (e.bits == bits && e.info == info && e.xSrc == xSrc && e.ySrc == ySrc && e.srcWidth == srcWidth &&
            e.srcHeight == srcHeight && e.inert == inert) {
            if (e.runsAt != NoRuns && e.runsGeneration != cache.generation) FillEntry(cache, e, bits, dib);   // pool emptied since
            return e;
        }
    }
    if (!slot) slot = &cache.boxes[home];   // crowded: the newcomer takes its home slot
    *slot = ActiveBoxEntry{bits, info, xSrc, ySrc, srcWidth, srcHeight, inert, ActiveBox{}, NoRuns, 0, false};
    FillEntry(cache, *slot, bits, dib);
    return *slot;
}

const uint16_t* RunsOf(const RunCache& cache, const ActiveBoxEntry& e) {
    return e.runsAt != NoRuns && e.runsGeneration == cache.generation ? cache.pool + e.runsAt : nullptr;
}

namespace {

// First destination index whose nearest-neighbour source index, floor(i * from / to), is at least k.
int32_t FirstDestOf(int32_t k, int32_t from, int32_t to) {
    return static_cast<int32_t>((static_cast<int64_t>(k) * to + from - 1) / from);
}

}  // namespace

// Narrows the clip to the destination pixels fed by the active box.
Rect NarrowToActive(const Rect& c, const ActiveBox& b, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                    int32_t srcWidth, int32_t srcHeight) {
    return RectIntersection(c, Rect{xDest + FirstDestOf(b.left, srcWidth, destWidth), yDest + FirstDestOf(b.top, srcHeight, destHeight),
                                xDest + FirstDestOf(b.right, srcWidth, destWidth), yDest + FirstDestOf(b.bottom, srcHeight, destHeight)});
}

namespace {

// The fast way, for a rectangle with runs drawn at a whole-number scale k
// (each source pixel a k by k square): destination row y reads source row
// (y - yDest) / k and column x source column (x - xDest) / k. K is k where it
// is known when compiled (the scene draws everything at twice the size), 0 elsewhere.
template <int K>
struct Scale {
    int32_t k;
    int32_t operator()() const { return K ? K : k; }
};

// The back buffer is larger than the caches: ask for the row `Ahead` below
// early, so a sprite's rows do not each wait on memory in turn.
inline void PrefetchRowAhead(const Surface& dst, const Rect& c, int32_t y) {
    if (y + Ahead >= c.bottom) return;
    const uint32_t* ahead = dst.pixels + static_cast<size_t>(y + Ahead) * dst.stride;
    for (int32_t x = c.left; x < c.right; x += 16) __builtin_prefetch(ahead + x, 1);
    __builtin_prefetch(ahead + c.right - 1, 1);
}

// Pixel loops four at a time in vector registers, then two, then one: runs
// are short, and at the scene's scale their lengths are even.
inline void CollectPixels(const uint32_t* out, int32_t from, int32_t to, Lanes& lanes, uint64_t& rest) {
    int32_t x = from;
#pragma GCC unroll 2
    for (; x + 4 <= to; x += 4) lanes |= LoadLanes(out + x);
    if (x + 2 <= to) {
        uint64_t two;
        std::memcpy(&two, out + x, sizeof two);
        rest |= two;
        x += 2;
    }
    if (x < to) rest |= out[x];
}

inline void ClearPixels(uint32_t* out, int32_t from, int32_t to) {
    int32_t x = from;
#pragma GCC unroll 2
    for (; x + 4 <= to; x += 4) StoreLanes(out + x, Lanes{});
    if (x + 2 <= to) {
        std::memset(out + x, 0, 2 * sizeof(uint32_t));
        x += 2;
    }
    if (x < to) out[x] = 0;
}

inline void OrPixels(uint32_t* __restrict out, const uint32_t* __restrict from, int32_t n) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) StoreLanes(out + i, LoadLanes(out + i) | LoadLanes(from + i));
    if (i + 2 <= n) {
        out[i] |= from[i];
        out[i + 1] |= from[i + 1];
        i += 2;
    }
    if (i < n) out[i] |= from[i];
}

// Widens [left, right) to take in the pixels of out[from, to) that are
// not black; false when there are none.
inline bool BoundLit(const uint32_t* out, int32_t from, int32_t to, int32_t& left, int32_t& right) {
    int32_t l = from, r = to;
    while (l < r && !out[l]) ++l;
    if (l == r) return false;
    while (!out[r - 1]) --r;
    if (l < left) left = l;
    if (r > right) right = r;
    return true;
}

// An AND whose changing pixels are all black: the runs are cleared and the
// pixels between them, which the AND keeps, are only read, for what is left
// lit; a row found lit is looked at again for where. The destination rows of
// a source row are taken two at a time (the same one twice for an odd one
// out), so each run is looked up once for both.
template <int K>
AndResult AndRuns(const Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, Scale<K> k,
                  const uint16_t* at) {
    int32_t litLeft = c.right, litRight = c.left, litTop = c.bottom, litBottom = c.top;
    int32_t v0 = (c.top - yDest) / k(), v1 = (c.bottom - 1 - yDest) / k() + 1;
    for (int32_t v = v0; v < v1; ++v) {
        int32_t y0 = yDest + k() * v, y1 = y0 + k();
        if (y0 < c.top) y0 = c.top;
        if (y1 > c.bottom) y1 = c.bottom;
        for (int32_t y = y0; y < y1; y += 2) {
            int32_t yLast = y + 1 < y1 ? y + 1 : y;
            PrefetchRowAhead(dst, c, y);
            if (yLast != y) PrefetchRowAhead(dst, c, yLast);
            uint32_t* out0 = dst.pixels + static_cast<size_t>(y) * dst.stride;
            uint32_t* out1 = dst.pixels + static_cast<size_t>(yLast) * dst.stride;
            Lanes lanes{};
            uint64_t rest = 0;
            int32_t x = c.left;   // columns before x are done
            for (const uint16_t *run = at + at[v], *end = at + at[v + 1]; run < end; run += 2) {
                int32_t x0 = xDest + k() * run[0], x1 = xDest + k() * run[1];
                if (x1 <= x) continue;
                if (x0 >= c.right) break;
                if (x0 < x) x0 = x;
                if (x1 > c.right) x1 = c.right;
                CollectPixels(out0, x, x0, lanes, rest);
                CollectPixels(out1, x, x0, lanes, rest);
                ClearPixels(out0, x0, x1);
                ClearPixels(out1, x0, x1);
                x = x1;
            }
            CollectPixels(out0, x, c.right, lanes, rest);
            CollectPixels(out1, x, c.right, lanes, rest);
            uint64_t halves[2];
            std::memcpy(halves, &lanes, sizeof halves);
            if (!(halves[0] | halves[1] | rest)) continue;
            for (int32_t row = y; row <= yLast; ++row)
                if (BoundLit(dst.pixels + static_cast<size_t>(row) * dst.stride, c.left, c.right, litLeft, litRight)) {
                    if (row < litTop) litTop = row;
                    litBottom = row + 1;
                }
        }
    }
    AndResult result{true, Rect{0, 0, 0, 0}};
    if (litTop < litBottom) result.left = Rect{litLeft, litTop, litRight, litBottom};
    return result;
}

// Source pixels [sx, sx + n) of a row as colours, each k times over.
template <int Bits, int K>
void WidenRun(uint32_t* __restrict line, const uint8_t* row, int32_t sx, int32_t n, Scale<K> k, const uint32_t* colours) {
    if constexpr (K == 2) {
        int32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            uint32_t a = colours[IndexAt<Bits>(row, sx + i)], b = colours[IndexAt<Bits>(row, sx + i + 1)];
            StoreLanes(line + 2 * i, Lanes{a, a, b, b});
        }
        if (i < n) line[2 * i] = line[2 * i + 1] = colours[IndexAt<Bits>(row, sx + i)];
    } else if constexpr (K == 1) {
        for (int32_t i = 0; i < n; ++i) line[i] = colours[IndexAt<Bits>(row, sx + i)];
    } else {
        for (int32_t i = 0; i < n; ++i) {
            uint32_t colour = colours[IndexAt<Bits>(row, sx + i)];
            for (int32_t j = 0; j < k(); ++j) line[k() * i + j] = colour;
        }
    }
}

// At twice the size, an unclipped run goes straight from the source row into
// both destination rows, two source pixels (four destination pixels) at a time;
// ORing a row twice over changes nothing more than ORing it once.
template <int Bits>
void OrDoubled(uint32_t* out0, uint32_t* out1, const uint8_t* row, int32_t sx, int32_t n, const uint32_t* colours) {
    int32_t i = 0;
    for (; i + 2 <= n; i += 2, out0 += 4, out1 += 4) {
        uint32_t a = colours[IndexAt<Bits>(row, sx + i)], b = colours[IndexAt<Bits>(row, sx + i + 1)];
        Lanes w{a, a, b, b};
        StoreLanes(out0, LoadLanes(out0) | w);
        StoreLanes(out1, LoadLanes(out1) | w);
    }
    if (i < n) {
        uint32_t a = colours[IndexAt<Bits>(row, sx + i)];
        out0[0] |= a;
        out0[1] |= a;
        out1[0] |= a;
        out1[1] |= a;
    }
}

// An OR: each run's colours are widened once per source row and ORed into
// its k destination rows; the black pixels between runs are never visited.
template <int Bits, int K>
void OrRuns(const Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, Scale<K> k, const uint16_t* at,
            int32_t xSrc, int32_t ySrc, int32_t srcHeight, const uint8_t* bits, const DibInfo& dib) {
    uint32_t line[MaxRunSide];   // a run's destination pixels, from the first column of its first source pixel
    int32_t v0 = (c.top - yDest) / k(), v1 = (c.bottom - 1 - yDest) / k() + 1;
    for (int32_t v = v0; v < v1; ++v) {
        int32_t y0 = yDest + k() * v, y1 = y0 + k();
        if (y0 < c.top) y0 = c.top;
        if (y1 > c.bottom) y1 = c.bottom;
        for (int32_t y = y0; y < y1; ++y) PrefetchRowAhead(dst, c, y);
        if (v + Ahead < v1)
            __builtin_prefetch(RowUp(bits, dib, ySrc + srcHeight - 1 - v - Ahead) + static_cast<size_t>(xSrc) * Bits / 8);
        const uint8_t* row = RowUp(bits, dib, ySrc + srcHeight - 1 - v);
        // A source row's two destination rows; the same one twice where the clip takes only one.
        uint32_t* out0 = dst.pixels + static_cast<size_t>(y0) * dst.stride;
        uint32_t* out1 = dst.pixels + static_cast<size_t>(y1 - 1) * dst.stride;
        for (const uint16_t *run = at + at[v], *end = at + at[v + 1]; run < end; run += 2) {
            int32_t x0 = xDest + k() * run[0], x1 = xDest + k() * run[1];
            if (x1 <= c.left) continue;
            if (x0 >= c.right) break;
            if constexpr (K == 2) {
                if (x0 >= c.left && x1 <= c.right) {
                    OrDoubled<Bits>(out0 + x0, out1 + x0, row, xSrc + run[0], run[1] - run[0], dib.colours);
                    continue;
                }
            }
            if (x0 < c.left) x0 = c.left;
            if (x1 > c.right) x1 = c.right;
            int32_t u0 = (x0 - xDest) / k(), u1 = (x1 - 1 - xDest) / k() + 1;
            WidenRun<Bits>(line, row, xSrc + u0, u1 - u0, k, dib.colours);
            const uint32_t* from = line + (x0 - xDest - k() * u0);
            for (int32_t y = y0; y < y1; ++y) OrPixels(dst.pixels + static_cast<size_t>(y) * dst.stride + x0, from, x1 - x0);
        }
    }
}

// A blit through the runs at scale k; what an AND left behind, as StretchRows tells it.
template <int K>
AndResult BlitRuns(const Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, Scale<K> k, Dword rop,
                   const uint16_t* at, int32_t xSrc, int32_t ySrc, int32_t srcHeight, const uint8_t* bits,
                   const DibInfo& dib) {
    if (rop == SRCAND) return AndRuns(dst, c, xDest, yDest, k, at);
    switch (dib.bitCount) {
    case 8: OrRuns<8>(dst, c, xDest, yDest, k, at, xSrc, ySrc, srcHeight, bits, dib); break;
    case 4: OrRuns<4>(dst, c, xDest, yDest, k, at, xSrc, ySrc, srcHeight, bits, dib); break;
    default: OrRuns<1>(dst, c, xDest, yDest, k, at, xSrc, ySrc, srcHeight, bits, dib); break;
    }
    return AndResult{false, Rect{0, 0, 0, 0}};
}

}  // namespace

AndResult BlitRuns(const Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, int32_t k, Dword rop,
                   const uint16_t* at, int32_t xSrc, int32_t ySrc, int32_t srcHeight, const uint8_t* bits,
                   const DibInfo& dib) {
    switch (k) {
    case 2: return BlitRuns(dst, c, xDest, yDest, Scale<2>{2}, rop, at, xSrc, ySrc, srcHeight, bits, dib);
    case 1: return BlitRuns(dst, c, xDest, yDest, Scale<1>{1}, rop, at, xSrc, ySrc, srcHeight, bits, dib);
    default: return BlitRuns(dst, c, xDest, yDest, Scale<0>{k}, rop, at, xSrc, ySrc, srcHeight, bits, dib);
    }
}

}  // namespace plat::portable::gdi
