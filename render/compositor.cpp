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

void Blit(const Canvas& canvas, const Actor* a, const uint8_t* dib, int32_t x, int32_t y, plat::Dword rop) {
    const FrameRect& f = CurrentFrame(a);
    int32_t width = a->scale * f.width / 100;
    int32_t height = a->scale * f.height / 100;
    plat::StretchDIBits(canvas.backBuffer, x, y, width, height, f.x, f.y, f.width, f.height,
                        PixelsOf(dib), dib, plat::DIB_RGB_COLORS, rop);
}

// Shrinking with a context's default mode, GDI ANDs the source pixels that
// meet on one window pixel: on the black playfield nearly every sprite pixel
// is lost, and a preview shows a few specks. HALFTONE averages them instead;
// the 95 family has no HALFTONE, and COLORONCOLOR there keeps one of them.
void UseShrinkingStretchMode(const Canvas& canvas, plat::Dc windowDc) {
    if (canvas.noHalftone) {
        plat::SetStretchBltMode(windowDc, plat::COLORONCOLOR);
        return;
    }
    plat::SetStretchBltMode(windowDc, plat::HALFTONE);
    plat::SetBrushOrgEx(windowDc, 0, 0, nullptr);   // HALFTONE leaves the brush origin undefined
}

}  // namespace

void DrawSpriteMask(const Canvas& canvas, const Actor* a) { Blit(canvas, a, canvas.spriteMask, a->x, a->y, plat::SRCAND); }
void DrawSpriteColour(const Canvas& canvas, const Actor* a) { Blit(canvas, a, canvas.spriteSheet, a->x, a->y, plat::SRCPAINT); }
void EraseSprite(const Canvas& canvas, const Actor* a) { Blit(canvas, a, canvas.spriteMask, a->drawnX, a->drawnY, plat::SRCAND); }

const uint8_t* LockBitmap(const char* name) {
    plat::Module self = plat::GetModuleHandleA(nullptr);
    plat::ResourceInfo info = plat::FindResourceA(self, name, plat::RT_BITMAP);
    if (!info) return nullptr;
    return static_cast<const uint8_t*>(plat::LockResource(plat::LoadResource(self, info)));
}

bool BuildPalette(Canvas& canvas, const uint8_t* dib) {
    uint32_t count = 1u << (dib[14] & 0xFF);
    plat::Heap heap = plat::GetProcessHeap();
    auto lp = static_cast<plat::LogPalette*>(plat::HeapAlloc(heap, 0, 4 + 4 * count));
    if (!lp) return false;
    lp->version = 0x300;
    lp->numEntries = static_cast<uint16_t>(count);
    const uint8_t* table = dib + 40;
    for (uint32_t i = 0; i < count; ++i)
        lp->entries[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
    canvas.palette = plat::CreatePalette(lp);
    plat::HeapFree(heap, 0, lp);
    return canvas.palette != nullptr;
}

void BuildDrawList(Scene& scene) {
    Actor** drawList = scene.drawList;
    int n = 0;
    for (int layer = 0; layer < LayerCount; ++layer) {
        for (Actor* a = FirstInLayer(scene, layer); !IsLayerEnd(scene, layer, a); a = a->next) {
            if (a->flags & FlagDrawAlways) {
                drawList[n++] = a;
            } else if (a->flags & FlagDrawOnce) {
                drawList[n++] = a;
                a->flags &= ~FlagDrawOnce;
            }
        }
    }
    drawList[n] = nullptr;
}

// Insertion sort that passes over only strictly greater depths, so equal
// depths keep layer order and the later entry is drawn in front.
void SortDrawList(Scene& scene) {
    Actor** drawList = scene.drawList;
    if (!drawList[0]) return;
    for (int i = 1; drawList[i]; ++i) {
        Actor* key = drawList[i];
        int j = i - 1;
        while (j >= 0 && drawList[j]->depth > key->depth) {
            drawList[j + 1] = drawList[j];
            --j;
        }
        drawList[j + 1] = key;
    }
}

void RenderFrame(Scene& scene, const Canvas& canvas) {
    plat::Dc windowDc = plat::GetDC(canvas.window);
    plat::Palette previous = plat::SelectPalette(windowDc, canvas.palette, plat::False);
    plat::RealizePalette(windowDc);
    plat::SelectPalette(canvas.backBuffer, canvas.palette, plat::False);
    plat::RealizePalette(canvas.backBuffer);

    for (int i = 0; i < PoolSize && scene.drawList[i]; ++i) {
        Actor* a = scene.drawList[i];
        DrawSpriteMask(canvas, a);
        DrawSpriteColour(canvas, a);
        a->drawnX = a->x;
        a->drawnY = a->y;
    }
    if (scene.viewWidth < scene.playWidth || scene.viewHeight < scene.playHeight) UseShrinkingStretchMode(canvas, windowDc);
    plat::StretchBlt(windowDc, 0, 0, scene.viewWidth, scene.viewHeight, canvas.backBuffer, 0, 0, scene.playWidth,
                     scene.playHeight, plat::SRCCOPY);
    for (int layer = 0; layer < LayerCount; ++layer)
        for (Actor* a = FirstInLayer(scene, layer); !IsLayerEnd(scene, layer, a); a = a->next) EraseSprite(canvas, a);

    plat::SelectPalette(windowDc, previous, plat::False);
    plat::RealizePalette(windowDc);
    plat::ReleaseDC(canvas.window, windowDc);
}
