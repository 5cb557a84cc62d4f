// The spell with its trail and burst, and the bonus label of every tenth strike.
#pragma once

#include "engine/scene.h"
#include "render/sprites.h"

enum SpellState : uint16_t { SpellNew = 0, SpellFlying = 1, SpellDone = 2 };


void SpellFly(Scene& scene, Actor* spell);
void SpellTrailFollow(Scene& scene, Actor* trail);
void SpellBurst(Scene& scene, Actor* spell);
void BonusLabelRise(Scene& scene, Actor* label);
