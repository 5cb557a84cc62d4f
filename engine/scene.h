// The scene driver: the saver window's procedure that builds the scene, ticks
// it on every timer message and tears it down, and the scene's globals.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern plat::Window sceneWindow;
extern int32_t monsterCount;
extern int32_t viewWidth, viewHeight;
extern int32_t playWidth, playHeight;
extern const uint8_t* SpriteSheet;
extern const uint8_t* SpriteMask;
extern plat::Dc BackBuffer;
extern plat::Palette ScenePalette;
extern uintptr_t sceneTimer;

constexpr uintptr_t SceneTimerId = 1;
constexpr plat::Uint SceneTickMs = 16;

plat::LResult SceneProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);

// The parts of a tick and of setup, for tools that drive the scene without a timer.
void SetUpScene(plat::Window window);
void TickScene();
void TearDownScene(plat::Window window);
