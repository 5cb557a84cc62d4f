// Lays the drawings into their frame rectangles on the sheet.
#include "tools/artgen/art.h"

#include "render/sprites.h"
#include "tools/artgen/figures.h"

namespace art {

namespace {

void FillEllipse(Image& img, int x0, int y0, int w, int h, uint8_t colour) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double nx = (x + 0.5 - w / 2.0) / (w / 2.0 - 1), ny = (y + 0.5 - h / 2.0) / (h / 2.0 - 1);
            if (nx * nx + ny * ny <= 1.0) img.Set(x0 + x, y0 + y, colour);
        }
}

// Frame f's top-left corner in the top-down sheet.
int Left(int f) { return FrameTable[f].x; }
int Top(int f) { return TopRow(FrameTable[f].y, FrameTable[f].height); }

void Clear(Image& sheet, int f) {
    const FrameRect& r = FrameTable[f];
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) sheet.Set(r.x + x, Top(f) + y, 0);
}

void DrawHeroFrames(Image& sheet) {
    for (int d = 0; d < 8; ++d) {
        int r = HeroSheetRow(d);
        for (int c = 0; c < 5; ++c) { Clear(sheet, 5 * r + c); DrawHeroStanding(sheet, Left(5 * r + c), Top(5 * r + c), d, c); }
        for (int c = 0; c < 8; ++c) {
            int f = 40 + 8 * r + c;
            Clear(sheet, f);
            DrawHeroWalking(sheet, Left(f), Top(f), d, c);
        }
        int base = 104 + 7 * r;
        Clear(sheet, base);
        DrawHeroFlinch(sheet, Left(base), Top(base), d);
        const int castColumn[3] = {1, 5, 6};
        for (int s = 0; s < 3; ++s) {
            Clear(sheet, base + castColumn[s]);
            DrawHeroCast(sheet, Left(base + castColumn[s]), Top(base + castColumn[s]), d, s);
        }
    }
}

void DrawMonsterFrames(Image& sheet) {
    auto at = [&](int f, auto draw) { Clear(sheet, f); draw(Left(f), Top(f)); };
    for (int d = 0; d < 8; ++d) {
        for (int c = 0; c < 6; ++c) at(202 + 6 * d + c, [&](int x, int y) { DrawGoblinFrame(sheet, x, y, d, c, false); });
        at(253 + 4 * d, [&](int x, int y) { DrawGoblinFrame(sheet, x, y, d, 0, true); });
        for (int c = 0; c < 5; ++c) at(282 + 5 * d + c, [&](int x, int y) { DrawBatFrame(sheet, x, y, d, c, false); });
        at(325 + 4 * d, [&](int x, int y) { DrawBatFrame(sheet, x, y, d, 0, true); });
        for (int c = 0; c < 5; ++c) at(371 + 6 * d + c, [&](int x, int y) { DrawSkeletonFrame(sheet, x, y, d, c, false); });
        at(376 + 6 * d, [&](int x, int y) { DrawSkeletonFrame(sheet, x, y, d, 0, true); });
        at(419 + 4 * d, [&](int x, int y) { DrawSlimeFrame(sheet, x, y, d, 0); });
        at(421 + 4 * d, [&](int x, int y) { DrawSlimeFrame(sheet, x, y, d, 1); });
        at(422 + 4 * d, [&](int x, int y) { DrawSlimeFrame(sheet, x, y, d, 2); });
    }
}

void DrawEffectFrames(Image& sheet) {
    for (int a = 0; a <= 12; ++a) { Clear(sheet, 176 + a); DrawSpellFrame(sheet, Left(176 + a), Top(176 + a), a); }
    for (int i = 0; i <= 16; ++i) { Clear(sheet, 354 + i); DrawBurstFrame(sheet, Left(354 + i), Top(354 + i), i); }
    Clear(sheet, 451);
    DrawLevelUpCaption(sheet, Left(451), Top(451));
}

}  // namespace

Image DrawSheet() {
    Image sheet(SheetWidth, SheetHeight);
    int count = 0;
    const ScriptInfo* scripts = AllScripts(&count);
    for (int i = 0; i < count; ++i) {
        uint8_t colour = Shade(static_cast<Material>(1 + static_cast<int>(scripts[i].family)), 3);
        for (int e = 0; e < scripts[i].length; ++e) {
            const FrameRect& f = FrameTable[scripts[i].first[e]];
            FillEllipse(sheet, f.x, TopRow(f.y, f.height), f.width, f.height, colour);
        }
    }
    DrawHeroFrames(sheet);
    DrawMonsterFrames(sheet);
    DrawEffectFrames(sheet);
    return sheet;
}

Image DrawIcon() {
    Image icon(32, 32);
    FillEllipse(icon, 2, 2, 28, 28, 12);
    return icon;
}

}  // namespace art
