#include "engine/random.h"

#include "engine/scene.h"

void SeedRandom(Scene& scene, uint32_t tickCount) { scene.randomState = tickCount & 0xFFFFu; }

uint16_t NextRandom(Scene& scene, int32_t n) {
    scene.randomState = scene.randomState * 1103515245u + 12345u;
    uint32_t r = scene.randomState >> 16;
    uint32_t m = static_cast<uint32_t>(n) & 0xFFFFu;
    // An empty range (low 16 bits all zero) has no value to give: the draw still
    // advances the state, and 0 keeps the caller's arithmetic well defined.
    if (m == 0) return 0;
    return static_cast<uint16_t>(r % m);
}
