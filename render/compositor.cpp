#include "render/compositor.h"

#include <cstring>

#include "engine/scene.h"
#include "host/shell.h"
#include "platform/platform.h"

Actor* DrawList[PoolSize + 1];

namespace {

// A packed bitmap's pixels follow its 40-byte header and 1 << bitCount colours.
const uint8_t* PixelsOf(const uint8_t* dib) {
    uint16_t bitCount;
    std::memcpy(&bitCount, dib + 14, sizeof bitCount);
    return dib + 40 + 4 * (1u << (bitCount & 0xFF));
}

void Blit(const Actor* a, const uint8_t* dib, int32_t x, int32_t y, plat::Dword rop) {
    const FrameRect& f = CurrentFrame(a);
    int32_t width = a->scale * f.width / 100;
    int32_t height = a->scale * f.height / 100;
    plat::StretchDIBits(BackBuffer, x, y, width, height, f.x, f.y, f.width, f.height,
                        PixelsOf(dib), dib, plat::DIB_RGB_COLORS, rop);
}

// Shrinking with a context's default mode, GDI ANDs the source pixels that
// meet on one window pixel: on the black playfield nearly every sprite pixel
// is lost, and a preview shows a few specks. HALFTONE averages them instead;
// the 95 family has no HALFTONE, and COLORONCOLOR there keeps one of them.
void UseShrinkingStretchMode(plat::Dc windowDc) {
    if (win95Family) {
        plat::SetStretchBltMode(windowDc, plat::COLORONCOLOR);
        return;
    }
    plat::SetStretchBltMode(windowDc, plat::HALFTONE);
    plat::SetBrushOrgEx(windowDc, 0, 0, nullptr);   // HALFTONE leaves the brush origin undefined
}

}  // namespace

void DrawSpriteMask(const Actor* a) { Blit(a, SpriteMask, a->x, a->y, plat::SRCAND); }
void DrawSpriteColour(const Actor* a) { Blit(a, SpriteSheet, a->x, a->y, plat::SRCPAINT); }
void EraseSprite(const Actor* a) { Blit(a, SpriteMask, a->drawnX, a->drawnY, plat::SRCAND); }

void BuildPalette(const char* resourceName) {
    plat::Module self = plat::GetModuleHandleA(nullptr);
    auto dib = static_cast<const uint8_t*>(plat::LockResource(
        plat::LoadResource(self, plat::FindResourceA(self, resourceName, plat::RT_BITMAP))));
    uint32_t count = 1u << (dib[14] & 0xFF);
    plat::Heap heap = plat::GetProcessHeap();
    auto lp = static_cast<plat::LogPalette*>(plat::HeapAlloc(heap, 0, 4 + 4 * count));
    lp->version = 0x300;
    lp->numEntries = static_cast<uint16_t>(count);
    const uint8_t* table = dib + 40;
    for (uint32_t i = 0; i < count; ++i)
        lp->entries[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
    ScenePalette = plat::CreatePalette(lp);
    plat::HeapFree(heap, 0, lp);
}

void BuildDrawList() {
    int n = 0;
    for (int layer = 0; layer < LayerCount; ++layer) {
        for (Actor* a = FirstInLayer(layer); !IsLayerEnd(layer, a); a = a->next) {
            if (a->flags & FlagDrawAlways) {
                DrawList[n++] = a;
            } else if (a->flags & FlagDrawOnce) {
                DrawList[n++] = a;
                a->flags &= ~FlagDrawOnce;
            }
        }
    }
    DrawList[n] = nullptr;
}

// Insertion sort that passes over only strictly greater depths, so equal
// depths keep layer order and the later entry is drawn in front.
void SortDrawList() {
    if (!DrawList[0]) return;
    for (int i = 1; DrawList[i]; ++i) {
        Actor* key = DrawList[i];
        int j = i - 1;
        while (j >= 0 && DrawList[j]->depth > key->depth) {
            DrawList[j + 1] = DrawList[j];
            --j;
        }
        DrawList[j + 1] = key;
    }
}

void RenderFrame() {
    plat::Dc windowDc = plat::GetDC(sceneWindow);
    plat::Palette previous = plat::SelectPalette(windowDc, ScenePalette, plat::False);
    plat::RealizePalette(windowDc);
    plat::SelectPalette(BackBuffer, ScenePalette, plat::False);
    plat::RealizePalette(BackBuffer);

    for (int i = 0; i < PoolSize && DrawList[i]; ++i) {
        Actor* a = DrawList[i];
        DrawSpriteMask(a);
        DrawSpriteColour(a);
        a->drawnX = a->x;
        a->drawnY = a->y;
    }
    if (viewWidth < playWidth || viewHeight < playHeight) UseShrinkingStretchMode(windowDc);
    plat::StretchBlt(windowDc, 0, 0, viewWidth, viewHeight, BackBuffer, 0, 0, playWidth, playHeight, plat::SRCCOPY);
    for (int layer = 0; layer < LayerCount; ++layer)
        for (Actor* a = FirstInLayer(layer); !IsLayerEnd(layer, a); a = a->next) EraseSprite(a);

    plat::SelectPalette(windowDc, previous, plat::False);
    plat::RealizePalette(windowDc);
    plat::ReleaseDC(sceneWindow, windowDc);
}
