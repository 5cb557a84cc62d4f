// The run cache: for each frame rectangle of the program's own bitmaps, its
// active box and the runs of pixels that change the destination, found once;
// and the fast blits that go through those runs at a whole-number scale.
#pragma once

#include <cstdint>

#include "platform/portable/gdi_dib.h"
#include "platform/portable/surface.h"

namespace plat::portable::gdi {

// The part of a source rectangle whose pixels change what they are ANDed or
// ORed onto: not white for AND, not black for OR. Relative to the rectangle,
// rows counted downward from its top as the destination runs; empty when the
// whole blit would leave the destination as it is.
using ActiveBox = Rect;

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

struct RunCache {
    uint16_t pool[RunPoolWords];
    uint32_t used;         // words of the pool written
    uint32_t generation;   // counts the times the pool was emptied
    ActiveBoxEntry boxes[ActiveBoxSlots];
};

// The active box (and runs) of a blit's source rectangle, kept for the
// program's own bitmaps; one that is not may change between blits, so its box
// is found each time, into the caller's `oneOff`, and never kept.
const ActiveBoxEntry& ActiveBoxOf(RunCache& cache, const uint8_t* bits, const void* info, bool fixed, const DibInfo& dib,
                                  int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, uint32_t inert,
                                  ActiveBoxEntry* oneOff);

// The entry's runs, or nullptr when it has none in the pool as it stands.
// Row v's runs are the pairs between [v] and [v + 1] words past the start.
const uint16_t* RunsOf(const RunCache& cache, const ActiveBoxEntry& e);

// Narrows the clip to the destination pixels fed by the active box.
Rect NarrowToActive(const Rect& c, const ActiveBox& b, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                    int32_t srcWidth, int32_t srcHeight);

// A blit through the runs `at` at scale k (SRCAND or SRCPAINT); what an AND
// left behind, as the general blit tells it.
AndResult BlitRuns(const Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, int32_t k, Dword rop,
                   const uint16_t* at, int32_t xSrc, int32_t ySrc, int32_t srcHeight, const uint8_t* bits,
                   const DibInfo& dib);

}  // namespace plat::portable::gdi
