// Memory drawing contexts for the Linux backends: 32-bit surfaces, the
// StretchDIBits raster operations the compositor uses (copy, AND, OR) from
// packed 1- and 8-bit bitmaps, nearest-neighbour scaling, clipping, and the
// damage list that lets a display backend push only what changed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/portable/embedded.h"
#include "platform/portable/lanes.h"
#include "platform/portable/resources.h"
#include "platform/portable/surface.h"
#include "platform/portable/windows.h"

namespace plat {

namespace {

enum class DcKind : uint8_t { Free, Display, Memory, Window };
enum class ObjKind : uint8_t { Bitmap, Brush, Palette };

using portable::RectArea;
using portable::RectContains;
using portable::RectEmpty;
using portable::RectIntersection;
using portable::RectUnion;
using portable::RectsOverlap;

// Rectangles outside which a bitmap is known to be black (all zero bits). An
// AND there changes nothing, so the mask pass of a sprite drawn onto empty
// playfield is left out. A new bitmap is black; drawing adds rectangles, and
// an AND or a black fill that leaves an area black takes them away again.
constexpr int MaxLitRects = 64;
struct LitAreas {
    int count;
    Rect rects[MaxLitRects];
};

struct Object {
    ObjKind kind;
    portable::Surface surface;       // bitmaps
    portable::Damage damage;         // bitmaps
    LitAreas lit;                    // bitmaps
    uint32_t brushPixel;             // brushes
    uint16_t paletteEntries;         // palettes
    PaletteEntry* palette;
    int selectedIn;                  // how many contexts hold this bitmap
};

struct Context {
    DcKind kind;
    Window window;
    Object* bitmap;
    Palette palette;
    int32_t stretchMode;
    Point brushOrigin;
};

// Contexts come from a fixed table, so fetching a window context each tick allocates nothing.
constexpr int MaxContexts = 256;
Context Contexts[MaxContexts];
Object BlackBrush{ObjKind::Brush, {}, {}, {}, 0, 0, nullptr, 0};

Context* ContextOf(Dc dc) { return reinterpret_cast<Context*>(dc); }
Dc HandleOf(Context* c) { return reinterpret_cast<Dc>(c); }
Object* ObjectOf(GdiObject o) { return reinterpret_cast<Object*>(o); }

Context* NewContext(DcKind kind) {
    for (Context& c : Contexts)
        if (c.kind == DcKind::Free) {
            c = Context{kind, nullptr, nullptr, nullptr, BLACKONWHITE, Point{0, 0}};
            return &c;
        }
    return nullptr;
}

bool Valid(Context* c) { return c >= Contexts && c < Contexts + MaxContexts && c->kind != DcKind::Free; }

// Pure white must be all one bits: the mask's AND keeps whatever lies under it.
uint32_t PixelOf(uint8_t red, uint8_t green, uint8_t blue) {
    uint32_t rgb = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    return rgb == 0xFFFFFFu ? 0xFFFFFFFFu : rgb;
}

void AddDamage(Object* bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    portable::Damage& d = bitmap->damage;
    if (d.all) return;
    if (d.count == portable::MaxDamageRects) {
        d.all = true;
        return;
    }
    d.rects[d.count++] = Rect{left, top, right, bottom};
}

bool MayBeLit(const LitAreas& lit, const Rect& c) {
    for (int i = 0; i < lit.count; ++i)
        if (RectsOverlap(lit.rects[i], c)) return true;
    return false;
}

void AddLit(LitAreas& lit, const Rect& c) {
    for (int i = 0; i < lit.count; ++i)
        if (RectContains(lit.rects[i], c)) return;
    if (lit.count == MaxLitRects) {
        // Full: the pair whose bounds add the least area becomes one; larger than
        // needed only means an AND that could have been left out is done.
        int bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (int i = 0; i < lit.count; ++i)
            for (int j = i + 1; j < lit.count; ++j) {
                int64_t growth = RectArea(RectUnion(lit.rects[i], lit.rects[j])) - RectArea(lit.rects[i]) - RectArea(lit.rects[j]);
                if (growth < best) best = growth, bi = i, bj = j;
            }
        lit.rects[bi] = RectUnion(lit.rects[bi], lit.rects[bj]);
        lit.rects[bj] = lit.rects[--lit.count];
    }
    lit.rects[lit.count++] = c;
}

// After an operation that visited every pixel of `done` and left non-black
// pixels only inside `left` (empty when none): areas inside `done` shrink to `left`.
void ShrinkLit(LitAreas& lit, const Rect& done, const Rect& left) {
    for (int i = 0; i < lit.count;) {
        Rect& r = lit.rects[i];
        if (RectContains(done, r)) {
            Rect k = RectIntersection(r, left);
            if (RectEmpty(k)) {
                r = lit.rects[--lit.count];
                continue;
            }
            r = k;
        }
        ++i;
    }
}
Rect ClipTo(const portable::Surface& s, int32_t x, int32_t y, int32_t w, int32_t h) {
    Rect c{x < 0 ? 0 : x, y < 0 ? 0 : y, x + w, y + h};
    if (c.right > s.width) c.right = s.width;
    if (c.bottom > s.height) c.bottom = s.height;
    return c;
}

struct DibInfo {
    int32_t width, height;   // height > 0: rows stored bottom row first
    uint16_t bitCount;
    uint32_t rowBytes;
    uint32_t colours[256];
};

bool ReadDib(const void* bitmapInfo, DibInfo* info) {
    auto p = static_cast<const uint8_t*>(bitmapInfo);
    std::memcpy(&info->width, p + 4, 4);
    std::memcpy(&info->height, p + 8, 4);
    std::memcpy(&info->bitCount, p + 14, 2);
    if (info->width <= 0 || info->height == 0) return false;
    if (info->bitCount != 1 && info->bitCount != 4 && info->bitCount != 8) return false;
    info->rowBytes = ((static_cast<uint32_t>(info->width) * info->bitCount + 31) / 32) * 4;
    const uint8_t* table = p + 40;
    for (uint32_t i = 0; i < (1u << info->bitCount); ++i)
        info->colours[i] = PixelOf(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
    return true;
}

int32_t RowCount(const DibInfo& dib) { return dib.height > 0 ? dib.height : -dib.height; }

// The stored row that is `up` rows above the bitmap's bottom edge (0 <= up < RowCount).
const uint8_t* RowUp(const uint8_t* bits, const DibInfo& dib, int32_t up) {
    int32_t stored = dib.height > 0 ? up : -dib.height - 1 - up;
    return bits + static_cast<size_t>(stored) * dib.rowBytes;
}

// floor(k * from / to) for k = start, start + 1, ...: one division to begin
// with, then only additions, as nearest-neighbour scaling steps along.
struct Stepper {
    int32_t value, rest, from, to;
    Stepper(int32_t start, int32_t stepFrom, int32_t stepTo) : from(stepFrom), to(stepTo) {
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

template <int Bits>
inline uint32_t IndexAt(const uint8_t* row, int32_t x) {
    if constexpr (Bits == 8) return row[x];
    else if constexpr (Bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    else return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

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

// What an AND left behind: whether it visited every pixel of its clip, and
// the bounds of the pixels that are not black afterwards.
struct AndResult {
    bool complete;
    Rect left;
};

constexpr int32_t Ahead = 4;   // rows asked for before they are reached

template <Dword Rop, int Bits>
AndResult StretchRows(const portable::Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, int32_t destWidth,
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
DibSlot dibSlots[DibSlots];
int nextDibSlot = 0;

// `fixed`: the header lies in the program's own bitmaps, which cannot change,
// so the same address is the same table.
const DibInfo* DibOf(const void* bitmapInfo, bool fixed) {
    uint16_t bitCount;
    std::memcpy(&bitCount, static_cast<const uint8_t*>(bitmapInfo) + 14, 2);
    size_t bytes = bitCount <= 8 ? 40 + (size_t{4} << bitCount) : 40;
    if (fixed)
        for (const DibSlot& d : dibSlots)
            if (d.used && d.source == bitmapInfo) return &d.info;
    for (const DibSlot& d : dibSlots)
        if (d.used && d.seenBytes == bytes && std::memcmp(d.seen, bitmapInfo, bytes) == 0) return &d.info;
    DibSlot& d = dibSlots[nextDibSlot];
    nextDibSlot = (nextDibSlot + 1) % DibSlots;
    d.used = ReadDib(bitmapInfo, &d.info);
    if (!d.used) return nullptr;
    std::memcpy(d.seen, bitmapInfo, bytes);
    d.seenBytes = bytes;
    d.source = bitmapInfo;
    return &d.info;
}

// The part of a source rectangle whose pixels change what they are ANDed or
// ORed onto: not white for AND, not black for OR. Relative to the rectangle,
// rows counted downward from its top as the destination runs; empty when the
// whole blit would leave the destination as it is.
using ActiveBox = Rect;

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

// The program's own bitmaps never change, so what each frame rectangle drawn
// from them holds is found once: its active box and, for each source row, the
// runs of pixels that change the destination. A blit at a whole-number scale
// then visits only those runs, and a mask's AND clears them, without
// converting a single transparent pixel. Other bitmaps may be rewritten
// between calls and are looked at every time.
//
// The runs live in one pool of 16-bit words (every frame of the sheet and
// the mask together takes under two thirds of it): for a rectangle srcHeight
// rows high, srcHeight + 1 offsets from its start (row v's runs lie between
// the v-th and the next), then the runs, each its first column and the one
// past its last. When the pool is full it is emptied and each rectangle's
// runs are found again when next drawn.
constexpr uint32_t RunPoolWords = 1u << 17;
constexpr int32_t MaxRunSide = 4096;   // wider or taller rectangles, or blits, go the general way
constexpr uint32_t NoRuns = UINT32_MAX;
constexpr int32_t MaxOrGap = 4;        // source pixels of black an OR's run may take in
uint16_t runPool[RunPoolWords];
uint32_t runPoolUsed = 0;
uint32_t runPoolGeneration = 1;

struct ActiveBoxEntry {
    const void* bits;
    const void* info;
    int32_t xSrc, ySrc, srcWidth, srcHeight;
    uint32_t inert;
    ActiveBox box;
    uint32_t runsAt;           // where its runs begin in the pool, or NoRuns
    uint32_t runsGeneration;   // the pool's generation they were written in
    bool activeBlack;          // every pixel in the runs is black: an AND with them clears
};
// Open addressing with a short probe: the scene draws about a thousand
// distinct frame rectangles, which all fit without pushing one another out.
constexpr int ActiveBoxSlots = 4096;
constexpr int ActiveBoxProbes = 8;
ActiveBoxEntry activeBoxes[ActiveBoxSlots];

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
bool FindRuns(const uint8_t* bits, const DibInfo& dib, ActiveBoxEntry& e) {
    uint32_t at = runPoolUsed, next = at + static_cast<uint32_t>(e.srcHeight) + 1;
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
    runPoolUsed = next;
    e.box = box;
    e.runsAt = at;
    e.runsGeneration = runPoolGeneration;
    e.activeBlack = black;
    return true;
}

bool FindRuns(const uint8_t* bits, const DibInfo& dib, ActiveBoxEntry& e) {
    switch (dib.bitCount) {
    case 8: return FindRuns<8>(bits, dib, e);
    case 4: return FindRuns<4>(bits, dib, e);
    default: return FindRuns<1>(bits, dib, e);
    }
}

// Finds the entry's box, and its runs where they may be kept.
void FillEntry(ActiveBoxEntry& e, const uint8_t* bits, const DibInfo& dib) {
    e.runsAt = NoRuns;
    if (RunsFit(dib, e.xSrc, e.ySrc, e.srcWidth, e.srcHeight)) {
        if (FindRuns(bits, dib, e)) return;
        runPoolUsed = 0;   // full: start it again; the others find theirs anew
        ++runPoolGeneration;
        if (FindRuns(bits, dib, e)) return;
    }
    e.box = FindActiveBox(bits, dib, e.xSrc, e.ySrc, e.srcWidth, e.srcHeight, e.inert);
}

bool HasRuns(const ActiveBoxEntry& e) { return e.runsAt != NoRuns && e.runsGeneration == runPoolGeneration; }

// The active box (and runs) of a blit's source rectangle, kept for the
// program's own bitmaps; one that is not may change between blits, so its box
// is found each time, into the caller's `oneOff`, and never kept.
const ActiveBoxEntry& ActiveBoxOf(const uint8_t* bits, const void* info, bool fixed, const DibInfo& dib, int32_t xSrc,
                                  int32_t ySrc, int32_t srcWidth, int32_t srcHeight, uint32_t inert,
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
        ActiveBoxEntry& e = activeBoxes[(home + k) % ActiveBoxSlots];
        if (!e.bits) {
            slot = &e;
            break;
        }
        if (e.bits == bits && e.info == info && e.xSrc == xSrc && e.ySrc == ySrc && e.srcWidth == srcWidth &&
            e.srcHeight == srcHeight && e.inert == inert) {
            if (e.runsAt != NoRuns && e.runsGeneration != runPoolGeneration) FillEntry(e, bits, dib);   // pool emptied since
            return e;
        }
    }
    if (!slot) slot = &activeBoxes[home];   // crowded: the newcomer takes its home slot
    *slot = ActiveBoxEntry{bits, info, xSrc, ySrc, srcWidth, srcHeight, inert, ActiveBox{}, NoRuns, 0, false};
    FillEntry(*slot, bits, dib);
    return *slot;
}

// First destination index whose nearest-neighbour source index, floor(i * from / to), is at least k.
int32_t FirstDestOf(int32_t k, int32_t from, int32_t to) {
    return static_cast<int32_t>((static_cast<int64_t>(k) * to + from - 1) / from);
}

// Narrows the clip to the destination pixels fed by the active box.
Rect NarrowToActive(const Rect& c, const ActiveBox& b, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                    int32_t srcWidth, int32_t srcHeight) {
    return RectIntersection(c, Rect{xDest + FirstDestOf(b.left, srcWidth, destWidth), yDest + FirstDestOf(b.top, srcHeight, destHeight),
                                xDest + FirstDestOf(b.right, srcWidth, destWidth), yDest + FirstDestOf(b.bottom, srcHeight, destHeight)});
}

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
inline void PrefetchRowAhead(const portable::Surface& dst, const Rect& c, int32_t y) {
    if (y + Ahead >= c.bottom) return;
    const uint32_t* ahead = dst.pixels + static_cast<size_t>(y + Ahead) * dst.stride;
    for (int32_t x = c.left; x < c.right; x += 16) __builtin_prefetch(ahead + x, 1);
    __builtin_prefetch(ahead + c.right - 1, 1);
}

// Pixel loops four at a time in vector registers, then two, then one: runs
// are short, and at the scene's scale their lengths are even.
inline void CollectPixels(const uint32_t* out, int32_t from, int32_t to, portable::Lanes& lanes, uint64_t& rest) {
    int32_t x = from;
#pragma GCC unroll 2
    for (; x + 4 <= to; x += 4) lanes |= portable::LoadLanes(out + x);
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
    for (; x + 4 <= to; x += 4) portable::StoreLanes(out + x, portable::Lanes{});
    if (x + 2 <= to) {
        std::memset(out + x, 0, 2 * sizeof(uint32_t));
        x += 2;
    }
    if (x < to) out[x] = 0;
}

inline void OrPixels(uint32_t* __restrict out, const uint32_t* __restrict from, int32_t n) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) portable::StoreLanes(out + i, portable::LoadLanes(out + i) | portable::LoadLanes(from + i));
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
AndResult AndRuns(const portable::Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, Scale<K> k,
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
            portable::Lanes lanes{};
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
            portable::StoreLanes(line + 2 * i, portable::Lanes{a, a, b, b});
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
        portable::Lanes w{a, a, b, b};
        portable::StoreLanes(out0, portable::LoadLanes(out0) | w);
        portable::StoreLanes(out1, portable::LoadLanes(out1) | w);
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
void OrRuns(const portable::Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, Scale<K> k, const uint16_t* at,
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
AndResult BlitRuns(const portable::Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, Scale<K> k, Dword rop,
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

AndResult BlitRuns(const portable::Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, int32_t k, Dword rop,
                   const uint16_t* at, int32_t xSrc, int32_t ySrc, int32_t srcHeight, const uint8_t* bits,
                   const DibInfo& dib) {
    switch (k) {
    case 2: return BlitRuns(dst, c, xDest, yDest, Scale<2>{2}, rop, at, xSrc, ySrc, srcHeight, bits, dib);
    case 1: return BlitRuns(dst, c, xDest, yDest, Scale<1>{1}, rop, at, xSrc, ySrc, srcHeight, bits, dib);
    default: return BlitRuns(dst, c, xDest, yDest, Scale<0>{k}, rop, at, xSrc, ySrc, srcHeight, bits, dib);
    }
}

template <Dword Rop>
AndResult StretchAny(const portable::Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, int32_t destWidth,
                     int32_t destHeight, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                     const uint8_t* bits, const DibInfo& dib) {
    switch (dib.bitCount) {
    case 8: return StretchRows<Rop, 8>(dst, c, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, dib);
    case 4: return StretchRows<Rop, 4>(dst, c, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, dib);
    default: return StretchRows<Rop, 1>(dst, c, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, dib);
    }
}

void CopyScaled(const portable::Surface& src, const Rect& from, const portable::Surface& dst, const Rect& to) {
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

}  // namespace

namespace portable {

const Surface* SurfaceOfDc(Dc dc) {
    Context* c = ContextOf(dc);
    return Valid(c) && c->bitmap ? &c->bitmap->surface : nullptr;
}

Bitmap BitmapOfDc(Dc dc) {
    Context* c = ContextOf(dc);
    return Valid(c) ? reinterpret_cast<Bitmap>(c->bitmap) : nullptr;
}

const Damage* DamageOfDc(Dc dc) {
    Context* c = ContextOf(dc);
    return Valid(c) && c->bitmap ? &c->bitmap->damage : nullptr;
}

bool AllocateSurface(Surface* s, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    int32_t stride = (width + 15) & ~15;   // rows stay 64-byte aligned
    size_t bytes = static_cast<size_t>(stride) * height * sizeof(uint32_t);
    const BackendHooks& hooks = Hooks();
    void* p = hooks.allocateSurface ? hooks.allocateSurface(bytes) : nullptr;
    if (!p) {
        p = std::aligned_alloc(64, bytes);
        if (!p) return false;
        std::memset(p, 0, bytes);
    }
    *s = Surface{static_cast<uint32_t*>(p), width, height, stride};
    return true;
}

void FreeSurface(Surface* s) {
    const BackendHooks& hooks = Hooks();
    if (!hooks.releaseSurface || !hooks.releaseSurface(s->pixels)) std::free(s->pixels);
    *s = Surface{};
}


}  // namespace portable

Dc CreateDCA(const char*, const char*, const char*, const void*) { return HandleOf(NewContext(DcKind::Display)); }

Dc CreateCompatibleDC(Dc) { return HandleOf(NewContext(DcKind::Memory)); }

Bitmap CreateCompatibleBitmap(Dc, int32_t width, int32_t height) {
    auto* o = new (std::nothrow) Object{};
    if (!o) return nullptr;
    o->kind = ObjKind::Bitmap;
    if (!portable::AllocateSurface(&o->surface, width, height)) {
        delete o;
        return nullptr;
    }
    return reinterpret_cast<Bitmap>(o);
}

GdiObject SelectObject(Dc dc, GdiObject obj) {
    Context* c = ContextOf(dc);
    Object* o = ObjectOf(obj);
    if (!Valid(c) || !o) return nullptr;
    if (o->kind == ObjKind::Palette) return SelectPalette(dc, obj, False);
    if (o->kind != ObjKind::Bitmap || c->kind != DcKind::Memory) return nullptr;
    Object* old = c->bitmap;
    if (old) --old->selectedIn;
    c->bitmap = o;
    ++o->selectedIn;
    return reinterpret_cast<GdiObject>(old);
}

Bool DeleteDC(Dc dc) {
    Context* c = ContextOf(dc);
    if (!Valid(c)) return False;
    if (c->bitmap) --c->bitmap->selectedIn;   // the bitmap itself stays
    c->kind = DcKind::Free;
    return True;
}

Bool DeleteObject(GdiObject obj) {
    Object* o = ObjectOf(obj);
    if (!o || o == &BlackBrush) return False;
    if (o->kind == ObjKind::Bitmap) {
        if (o->selectedIn > 0) return False;
        portable::FreeSurface(&o->surface);
    }
    delete[] o->palette;
    delete o;
    return True;
}

GdiObject GetStockObject(int index) {
    return index == BLACK_BRUSH ? reinterpret_cast<GdiObject>(&BlackBrush) : nullptr;
}

int32_t FillRect(Dc dc, const Rect* r, Brush brush) {
    Context* c = ContextOf(dc);
    Object* b = ObjectOf(brush);
    if (!Valid(c) || !r || !b || b->kind != ObjKind::Brush) return 0;
    if (c->kind == DcKind::Window) {
        portable::FillWindowRect(c->window, *r, b->brushPixel);
        return 1;
    }
    if (c->kind != DcKind::Memory || !c->bitmap) return 0;
    const portable::Surface& s = c->bitmap->surface;
    Rect clip = ClipTo(s, r->left, r->top, r->right - r->left, r->bottom - r->top);
    if (RectEmpty(clip)) return 1;
    for (int32_t y = clip.top; y < clip.bottom; ++y)
        for (int32_t x = clip.left; x < clip.right; ++x) s.pixels[static_cast<size_t>(y) * s.stride + x] = b->brushPixel;
    if (b->brushPixel == 0) ShrinkLit(c->bitmap->lit, clip, Rect{0, 0, 0, 0});
    else AddLit(c->bitmap->lit, clip);
    AddDamage(c->bitmap, clip.left, clip.top, clip.right, clip.bottom);
    return 1;
}

Dc GetDC(Window w) {
    Context* c = NewContext(DcKind::Window);
    if (!c) return nullptr;
    c->window = w;
    return HandleOf(c);
}

int32_t ReleaseDC(Window, Dc dc) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || c->kind != DcKind::Window) return 0;
    c->kind = DcKind::Free;
    return 1;
}

Palette CreatePalette(const LogPalette* lp) {
    if (!lp || lp->version != 0x300) return nullptr;
    auto* o = new (std::nothrow) Object{};
    if (!o) return nullptr;
    o->kind = ObjKind::Palette;
    o->paletteEntries = lp->numEntries;
    o->palette = new (std::nothrow) PaletteEntry[lp->numEntries ? lp->numEntries : 1];
    if (!o->palette) {
        delete o;
        return nullptr;
    }
    std::memcpy(o->palette, lp->entries, sizeof(PaletteEntry) * lp->numEntries);
    return reinterpret_cast<Palette>(o);
}

// Every Linux display is true colour: palettes are kept but change no pixel.
Palette SelectPalette(Dc dc, Palette pal, Bool) {
    Context* c = ContextOf(dc);
    if (!Valid(c)) return nullptr;
    Palette old = c->palette;
    c->palette = pal;
    return old;
}

Uint RealizePalette(Dc dc) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || !c->palette) return 0;
    return ObjectOf(c->palette)->paletteEntries;
}

int32_t StretchDIBits(Dc dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                      int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                      const void* bits, const void* bitmapInfo, Uint usage, Dword rop) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || c->kind != DcKind::Memory || !c->bitmap || !bits || !bitmapInfo || usage != DIB_RGB_COLORS) return 0;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
    bool infoFixed = portable::IsEmbeddedData(bitmapInfo);
    const DibInfo* found = DibOf(bitmapInfo, infoFixed);
    if (!found) return 0;
    const DibInfo& dib = *found;
    const portable::Surface& s = c->bitmap->surface;
    Rect clip = ClipTo(s, xDest, yDest, destWidth, destHeight);
    if (RectEmpty(clip)) return destHeight;
    auto src = static_cast<const uint8_t*>(bits);
    LitAreas& lit = c->bitmap->lit;
    const uint16_t* runs = nullptr;   // the frame's runs, when the blit goes through them at a whole-number scale
    int32_t scale = 0;
    if (rop == SRCAND || rop == SRCPAINT) {
        // A sprite's frame is mostly transparent margin: rows and columns there
        // would come out as they were, so they are neither touched nor presented.
        bool fixed = infoFixed && portable::IsEmbeddedData(src);
        ActiveBoxEntry oneOff;
        const ActiveBoxEntry& e = ActiveBoxOf(src, bitmapInfo, fixed, dib, xSrc, ySrc, srcWidth, srcHeight,
                                              rop == SRCAND ? 0xFFFFFFFFu : 0u, &oneOff);
        clip = NarrowToActive(clip, e.box, xDest, yDest, destWidth, destHeight, srcWidth, srcHeight);
        if (RectEmpty(clip)) return destHeight;
        if (rop == SRCAND && !MayBeLit(lit, clip)) return destHeight;   // black stays black
        int32_t k = destWidth / srcWidth;   // with runs, srcHeight is at most MaxRunSide: k * srcHeight fits
        if (HasRuns(e) && destWidth <= MaxRunSide && destWidth == k * srcWidth && destHeight == k * srcHeight &&
            (rop == SRCPAINT || e.activeBlack)) {
            runs = runPool + e.runsAt;
            scale = k;
        }
    }
    switch (rop) {
    case SRCAND: {
        AndResult r = runs ? BlitRuns(s, clip, xDest, yDest, scale, rop, runs, xSrc, ySrc, srcHeight, src, dib)
                           : StretchAny<SRCAND>(s, clip, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth,
                                                srcHeight, src, dib);
        if (r.complete) ShrinkLit(lit, clip, r.left);
        break;
    }
    case SRCPAINT:
        if (runs) BlitRuns(s, clip, xDest, yDest, scale, rop, runs, xSrc, ySrc, srcHeight, src, dib);
        else StretchAny<SRCPAINT>(s, clip, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, src, dib);
        AddLit(lit, clip);
        break;
    case SRCCOPY:
        StretchAny<SRCCOPY>(s, clip, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, src, dib);
        AddLit(lit, clip);
        break;
    default: return 0;
    }
    AddDamage(c->bitmap, clip.left, clip.top, clip.right, clip.bottom);
    return destHeight;
}

Bool StretchBlt(Dc dest, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                Dc src, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, Dword rop) {
    Context* d = ContextOf(dest);
    Context* s = ContextOf(src);
    if (!Valid(d) || !Valid(s) || s->kind != DcKind::Memory || !s->bitmap || rop != SRCCOPY) return False;
    Rect from{xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight};
    Rect to{xDest, yDest, xDest + destWidth, yDest + destHeight};
    if (d->kind == DcKind::Window) {
        portable::PresentToWindow(d->window, s->bitmap->surface, from, to, s->bitmap->damage);
        s->bitmap->damage.count = 0;
        s->bitmap->damage.all = false;
        return True;
    }
    if (d->kind != DcKind::Memory || !d->bitmap) return False;
    CopyScaled(s->bitmap->surface, from, d->bitmap->surface, to);
    Rect clip = ClipTo(d->bitmap->surface, to.left, to.top, destWidth, destHeight);
    if (RectEmpty(clip)) return True;
    AddLit(d->bitmap->lit, clip);
    AddDamage(d->bitmap, clip.left, clip.top, clip.right, clip.bottom);
    return True;
}

// Kept and answered as GDI does; the presents scale by their one rule
// (shrink.h) whatever the mode, and no brush here is a pattern.
int32_t SetStretchBltMode(Dc dc, int32_t mode) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int32_t previous = c->stretchMode;
    c->stretchMode = mode;
    return previous;
}

Bool SetBrushOrgEx(Dc dc, int32_t x, int32_t y, Point* previous) {
    Context* c = ContextOf(dc);
    if (!Valid(c)) return False;
    if (previous) *previous = c->brushOrigin;
    c->brushOrigin = Point{x, y};
    return True;
}

Heap GetProcessHeap() { return reinterpret_cast<Heap>(&Contexts); }
void* HeapAlloc(Heap, Dword, size_t bytes) {
    if (portable::injectedFailures.heapAllocFails) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}
Bool HeapFree(Heap, Dword, void* mem) {
    std::free(mem);
    return True;
}

}  // namespace plat
