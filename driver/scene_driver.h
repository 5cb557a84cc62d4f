// The scene driver: setting a scene up in a window, ticking it and tearing it
// down. It knows the engine, the compositor and the behaviours, and nothing of
// the saver host above it: whoever owns the window calls these.
#pragma once

#include <cstdint>

#include "engine/scene.h"
#include "render/canvas.h"
#include "platform/platform.h"

constexpr uintptr_t SceneTimerId = 1;
constexpr plat::Uint SceneTickMs = 16;

// Why a scene could not be set up.
enum class SetupFailure { None, BitmapMissing, BackBufferFailed, PaletteFailed };
const char* SetupFailureText(SetupFailure failure);

// Makes the whole scene in the window: sizes, seed and actors in the scene;
// sprites, back buffer, palette and timer in the canvas, which starts afresh
// (the host sets its halftone flag after). A missing bitmap or palette leaves
// nothing behind.
// A back buffer the screen is too large for leaves a scene that runs but draws
// nothing (so its actors can still be traced); the saver ends its run on any failure.
SetupFailure SetUpScene(Scene& scene, Canvas& canvas, plat::Window window, int32_t monsterCount);
void TickScene(Scene& scene, const Canvas& canvas);
// Frees everything SetUpScene made (timer, context, bitmap, palette); the
// scene's actors and sizes stay as they were, and it may be set up again.
void TearDownScene(Canvas& canvas);
// Paints the window's client area black.
void EraseSceneWindow(plat::Window window);
