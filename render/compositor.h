// The frame compositor: collects the drawable actors, sorts them by depth,
// draws each with its mask and colours into the back buffer, presents the
// buffer and erases the sprites again, so the buffer is black between ticks.
#pragma once

#include "engine/actor.h"

extern Actor* DrawList[PoolSize + 1];   // closed by nullptr

void BuildPalette(const char* resourceName);
void BuildDrawList();
void SortDrawList();
void RenderFrame();

void DrawSpriteMask(const Actor* actor);
void DrawSpriteColour(const Actor* actor);
void EraseSprite(const Actor* actor);
