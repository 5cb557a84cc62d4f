// The frame compositor: collects the drawable actors, sorts them by depth,
// draws each with its mask and colours into the back buffer, presents the
// buffer and erases the sprites again, so the buffer is black between ticks.
#pragma once

#include <cstdint>

#include "engine/scene.h"
#include "render/canvas.h"
#include "render/sprites.h"

// The bitmap resource of that name, locked, or nullptr when it is missing.
const uint8_t* LockBitmap(const char* resourceName);
// The canvas's palette from a bitmap's colour table; false when it cannot be made.
bool BuildPalette(Canvas& canvas, const uint8_t* dib);
void BuildDrawList(Scene& scene);
void SortDrawList(Scene& scene);
void RenderFrame(Scene& scene, const Canvas& canvas);

void DrawSpriteMask(const Canvas& canvas, const Actor* actor);
void DrawSpriteColour(const Canvas& canvas, const Actor* actor);
void EraseSprite(const Canvas& canvas, const Actor* actor);
