// The scene's own linear congruential generator.
#pragma once

#include <cstdint>

struct Scene;

void SeedRandom(Scene& scene, uint32_t tickCount);
uint16_t NextRandom(Scene& scene, int32_t n);   // in 0 .. (n mod 65536) - 1
