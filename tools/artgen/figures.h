// Drawing entry points for every figure on the sheet; each draws one frame
// with its top-left corner at (x0, y0) of a top-down image.
#pragma once

#include "tools/artgen/art.h"

namespace art {

// The icon's close-up of her head and shoulders, filling img.
void DrawHeroPortrait(Image& img);
void DrawHeroStanding(Image& img, int x0, int y0, int dir, int phase);
void DrawHeroWalking(Image& img, int x0, int y0, int dir, int phase);
void DrawHeroFlinch(Image& img, int x0, int y0, int dir);
void DrawHeroCast(Image& img, int x0, int y0, int dir, int stage);

}  // namespace art

namespace art {

void DrawGoblinFrame(Image& img, int x0, int y0, int dir, int phase, bool struck);
void DrawBatFrame(Image& img, int x0, int y0, int dir, int column, bool struck);
void DrawSkeletonFrame(Image& img, int x0, int y0, int dir, int column, bool struck);
void DrawSlimeFrame(Image& img, int x0, int y0, int dir, int pose);   // 0 sitting, 1 in the air, 2 struck

}  // namespace art

namespace art {

void DrawSpellFrame(Image& img, int x0, int y0, int age);    // 0..12: frames 176..188
void DrawBurstFrame(Image& img, int x0, int y0, int i);      // 0..16: frames 354..370
void DrawLevelUpCaption(Image& img, int x0, int y0);         // frame 451

}  // namespace art
