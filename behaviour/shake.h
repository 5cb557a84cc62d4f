// A shake: 2 unscaled pixels one way, then the other, by a toggle that the
// whole scene shares (one for the hero's flinch, one for struck monsters).
#pragma once

#include "engine/actor.h"

inline void ShakeStep(Actor* a, int32_t* toggle) {
    if (*toggle == 0) {
        *toggle = 1;
        a->x += 2;
    } else {
        *toggle = 0;
        a->x -= 2;
    }
}
