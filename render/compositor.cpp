#include "render/compositor.h"

#include <cstring>

#include "platform/platform.h"

namespace {

// A packed bitmap's pixels follow its 40-byte header and 1 << bitCount colours.
const uint8_t* PixelsOf(const uint8_t* dib) {
    uint16_t bitCount;
    std::memcpy(&bitCount, dib + 14, sizeof bitCount);
    return dib + 40 + 4 * (1u << (bitCount & 0xFF));
}

void Blit(const Scene& scene, const Actor* a, const uint8_t* dib, int32_t x, int32_t y, plat::Dword rop) {
    const FrameRect& f = CurrentFrame(a);
    int32_t width = a->scale * f.width / 100;
    int32_t height = a->scale * f.height / 100;
    plat::StretchDIBits(scene.BackBuffer, x, y, width, height, f.x, f.y, f.width, f.height,
                        PixelsOf(dib), dib, plat::DIB_RGB_COLORS, rop);
}

// Shrinking with a context's default mode, GDI ANDs the source pixels that
// meet on one window pixel: on the black playfield nearly every sprite pixel
// is lost, and a preview shows a few specks. HALFTONE averages them instead;
// the 95 family has no HALFTONE, and COLORONCOLOR there keeps one of them.
void UseShrinkingStretchMode(const Scene& scene, plat::Dc windowDc) {
    if (scene.noHalftone) {
        plat::SetStretchBltMode(windowDc, plat::COLORONCOLOR);
        return;
    }
    plat::SetStretchBltMode(windowDc, plat::HALFTONE);
    plat::SetBrushOrgEx(windowDc, 0, 0, nullptr);   // HALFTONE leaves the brush origin undefined
}

}  // namespace

void DrawSpriteMask(const Scene& scene, const Actor* a) { Blit(scene, a, scene.SpriteMask, a->x, a->y, plat::SRCAND); }
void DrawSpriteColour(const Scene& scene, const Actor* a) { Blit(scene, a, scene.SpriteSheet, a->x, a->y, plat::SRCPAINT); }
void EraseSprite(const Scene& scene, const Actor* a) { Blit(scene, a, scene.SpriteMask, a->drawnX, a->drawnY, plat::SRCAND); }

const uint8_t* LockBitmap(const char* name) {
    plat::Module self = plat::GetModuleHandleA(nullptr);
    plat::ResourceInfo info = plat::FindResourceA(self, name, plat::RT_BITMAP);
    if (!info) return nullptr;
    return static_cast<const uint8_t*>(plat::LockResource(plat::LoadResource(self, info)));
}

bool BuildPalette(Scene& scene, const uint8_t* dib) {
    uint32_t count = 1u << (dib[14] & 0xFF);
    plat::Heap heap = plat::GetProcessHeap();
    auto lp = static_cast<plat::LogPalette*>(plat::HeapAlloc(heap, 0, 4 + 4 * count));
    if (!lp) return false;
    lp->version = 0x300;
    lp->numEntries = static_cast<uint16_t>(count);
    const uint8_t* table = dib + 40;
    for (uint32_t i = 0; i < count; ++i)
        lp->entries[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
    scene.ScenePalette = plat::CreatePalette(lp);
    plat::HeapFree(heap, 0, lp);
    return scene.ScenePalette != nullptr;
}

void BuildDrawList(Scene& scene) {
    Actor** DrawList = scene.DrawList;
    int n = 0;
    for (int layer = 0; layer < LayerCount; ++layer) {
        for (Actor* a = FirstInLayer(scene, layer); !IsLayerEnd(scene, layer, a); a = a->next) {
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
void SortDrawList(Scene& scene) {
    Actor** DrawList = scene.DrawList;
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

void RenderFrame(Scene& scene) {
    plat::Dc windowDc = plat::GetDC(scene.sceneWindow);
    plat::Palette previous = plat::SelectPalette(windowDc, scene.ScenePalette, plat::False);
    plat::RealizePalette(windowDc);
    plat::SelectPalette(scene.BackBuffer, scene.ScenePalette, plat::False);
    plat::RealizePalette(scene.BackBuffer);

    for (int i = 0; i < PoolSize && scene.DrawList[i]; ++i) {
        Actor* a = scene.DrawList[i];
        DrawSpriteMask(scene, a);
        DrawSpriteColour(scene, a);
        a->drawnX = a->x;
        a->drawnY = a->y;
    }
    if (scene.viewWidth < scene.playWidth || scene.viewHeight < scene.playHeight) UseShrinkingStretchMode(scene, windowDc);
    plat::StretchBlt(windowDc, 0, 0, scene.viewWidth, scene.viewHeight, scene.BackBuffer, 0, 0, scene.playWidth,
                     scene.playHeight, plat::SRCCOPY);
    for (int layer = 0; layer < LayerCount; ++layer)
        for (Actor* a = FirstInLayer(scene, layer); !IsLayerEnd(scene, layer, a); a = a->next) EraseSprite(scene, a);

    plat::SelectPalette(windowDc, previous, plat::False);
    plat::RealizePalette(windowDc);
    plat::ReleaseDC(scene.sceneWindow, windowDc);
}
