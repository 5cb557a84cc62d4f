// The spell with its trail and burst, and the bonus label of every tenth strike.
#pragma once

#include "engine/actor.h"

enum SpellState : uint16_t { SpellNew = 0, SpellFlying = 1, SpellDone = 2 };

extern int32_t hitCount;

void SpellFly(Actor* spell);
void SpellTrailFollow(Actor* trail);
void SpellBurst(Actor* spell);
void BonusLabelRise(Actor* label);
