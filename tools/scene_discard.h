// For tools and tests that build many scenes in one process: the saver keeps
// its back buffer and palette until the process ends, these drop them.
#pragma once

#include "engine/scene.h"
#include "platform/portable/surface.h"

inline void DiscardScene() {
    if (!BackBuffer) return;
    plat::Bitmap bitmap = plat::portable::BitmapOfDc(BackBuffer);
    plat::DeleteDC(BackBuffer);
    if (bitmap) plat::DeleteObject(bitmap);
    if (ScenePalette) plat::DeleteObject(ScenePalette);
    BackBuffer = nullptr;
    ScenePalette = nullptr;
}
