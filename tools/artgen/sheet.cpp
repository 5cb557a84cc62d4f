// Lays the drawings into their frame rectangles on the sheet. Each frame is
// drawn on its own, inside its own rectangle; frames no script shows stay black.
#include "render/sprites.h"
#include "tools/artgen/art.h"
#include "tools/artgen/figures.h"

namespace art {

namespace {

// Which drawing a monster group's column holds.
bool DrawMonsterFrame(Image& sheet, int f, int x, int y) {
    // Eight rows of six columns, one row per direction. Row numbers are passed on unchanged,
    // unlike the hero's.
    if (f >= 202 && f < 250) {
        int d = (f - 202) / 6, c = (f - 202) % 6;
        DrawGoblinFrame(sheet, x, y, d, c, false);
    } else if (f >= 250 && f < 282 && (f - 250) % 4 == 3) {
        // Only the last of each four columns holds a goblin here; the others fall through to
        // false.
        DrawGoblinFrame(sheet, x, y, (f - 250) / 4, 0, true);
    } else if (f >= 282 && f < 322) {
        DrawBatFrame(sheet, x, y, (f - 282) / 5, (f - 282) % 5, false);
    } else if (f >= 322 && f < 354 && (f - 322) % 4 == 3) {
        DrawBatFrame(sheet, x, y, (f - 322) / 4, 0, true);
    } else if (f >= 371 && f < 419) {
        int d = (f - 371) / 6, c = (f - 371) % 6;
        // Column 5 is the separate drawing chosen by the flag, so its column number is replaced by
        // 0.
        DrawSkeletonFrame(sheet, x, y, d, c == 5 ? 0 : c, c == 5);
    } else if (f >= 419 && f < 451 && (f - 419) % 4 != 1) {
        // Column 1 is excluded by the test above, so its -1 is never passed on. Frame 421 is row
        // 0, column 2, and gets pose 1.
        const int pose[4] = {0, -1, 1, 2};
        DrawSlimeFrame(sheet, x, y, (f - 419) / 4, pose[(f - 419) % 4]);
    } else {
        return false;
    }
    return true;
}

// The Direction whose hero frames sit on sheet row r.
int HeroDirOfRow(int r) { return r <= 4 ? r : 12 - r; }

bool DrawHeroFrame(Image& sheet, int f, int x, int y) {
    // Three blocks of eight rows, with 5, 8 and 7 columns. Frame 85 is 45 into the second block:
    // row 5, column 5, and row 5 maps to direction 7.
    if (f < 40) {
        DrawHeroStanding(sheet, x, y, HeroDirOfRow(f / 5), f % 5);
    } else if (f < 104) {
        DrawHeroWalking(sheet, x, y, HeroDirOfRow((f - 40) / 8), (f - 40) % 8);
    } else if (f < 160) {
        // Columns 2 to 4 have no drawing, and the casting poses 0, 1 and 2 sit in columns 1, 5 and
        // 6.
        int r = (f - 104) / 7, c = (f - 104) % 7, d = HeroDirOfRow(r);
        if (c == 0) DrawHeroFlinch(sheet, x, y, d);
        else if (c == 1) DrawHeroCast(sheet, x, y, d, 0);
        else if (c == 5) DrawHeroCast(sheet, x, y, d, 1);
        else if (c == 6) DrawHeroCast(sheet, x, y, d, 2);
        else return false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// f indexes FrameTable unchecked, so it must lie from 0 to FrameCount - 1. False means that the
// frame has no drawing.
bool DrawFrame(Image& sheet, int f) {
    const FrameRect& r = FrameTable[f];
    int x = r.x, y = TopRow(r.y, r.height);
    if (f < 160) return DrawHeroFrame(sheet, f, x, y);
    if (f >= 176 && f <= 188) { DrawSpellFrame(sheet, x, y, f - 176); return true; }
    if (f >= 354 && f <= 370) { DrawBurstFrame(sheet, x, y, f - 354); return true; }
    if (f == 451) { DrawLevelUpCaption(sheet, x, y); return true; }
    return DrawMonsterFrame(sheet, f, x, y);
}

Image DrawSheet() {
    Image sheet(SheetWidth, SheetHeight);
    // The result is ignored on purpose: a frame without a drawing simply leaves its rectangle
    // untouched.
    for (int f = 0; f < FrameCount; ++f) DrawFrame(sheet, f);
    return sheet;
}

}  // namespace art
