// The scene's own linear congruential generator.
#pragma once

#include <cstdint>

extern uint32_t randomState;

void SeedRandom(uint32_t tickCount);
uint16_t NextRandom(int32_t n);   // in 0 .. (n mod 65536) - 1
