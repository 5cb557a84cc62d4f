// Rectangles outside which a bitmap is known to be black (all zero bits). An
// AND there changes nothing, so the mask pass of a sprite drawn onto empty
// playfield is left out. A new bitmap is black; drawing adds rectangles, and
// an AND or a black fill that leaves an area black takes them away again.
#pragma once

#include "platform/platform.h"

namespace plat::portable::gdi {

constexpr int MaxLitRects = 64;
struct LitAreas {
    int count;
    Rect rects[MaxLitRects];
};

// Whether any pixel of c may be other than black.
bool MayBeLit(const LitAreas& lit, const Rect& c);
// c may now hold pixels that are not black.
void AddLit(LitAreas& lit, const Rect& c);
// After an operation that visited every pixel of `done` and left non-black
// pixels only inside `left` (empty when none): areas inside `done` shrink to `left`.
void ShrinkLit(LitAreas& lit, const Rect& done, const Rect& left);

}  // namespace plat::portable::gdi
