// What a scene is drawn with: the window it shows in, the back buffer at the
// playfield's size, the palette, the sprite sheet and mask, and the timer that
// ticks it. The driver makes and frees all of it (driver/scene_driver.h) and
// the compositor draws with it; the engine and the behaviours never see it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct Canvas {
    plat::Window window{};
    plat::Dc backBuffer{};
    plat::Bitmap backBitmap{};   // selected into backBuffer for the canvas's life
    plat::Palette palette{};
    const uint8_t* spriteSheet{};
    const uint8_t* spriteMask{};
    uintptr_t timer{};           // the driver's tick timer on window; 0 when none
    bool noHalftone{};           // the system shrinks without HALFTONE (the 95 family): set by the host
};
