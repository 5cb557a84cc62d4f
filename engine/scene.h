// The scene: everything one running animation owns, in one object. Two scenes
// share nothing, so a program can run several side by side or make one again.
// The engine gives the pool, layer and random operations on it; setting a
// scene up, ticking it and tearing it down live in driver/, and what it is
// drawn with (window, back buffer, palette, sprites) in render/canvas.h.
#pragma once

#include <cstdint>

#include "engine/actor.h"

// The actor pool: 50 records, a last-in first-out free list, and three
// intrusive layers closed by head and tail sentinels.
struct ActorPool {
    Actor actors[PoolSize]{};
    Actor* firstFree{};
    Layer layers[LayerCount]{};
};

struct Scene {
    ActorPool pool;
    uint32_t randomState = 1;
    Actor* drawList[PoolSize + 1]{};   // this tick's drawing order, closed by nullptr

    int32_t monsterCount{};
    int32_t viewWidth{}, viewHeight{};   // the window's client area: monsters enter and leave at its edges
    int32_t playWidth{}, playHeight{};   // the screen: the back buffer and the actors' world

    // What the behaviours share across actors.
    Actor* targetMonster{};
    int32_t hitCount{};
    int32_t heroFlinchToggle{};
    int32_t monsterShakeToggle{};
};

void InitActorPool(Scene& scene);
Actor* SpawnActor(Scene& scene, BehaviourFn behaviour, int layer);   // nullptr when the pool is exhausted
void ReleaseActor(Scene& scene, Actor* actor);
void TickAllLayers(Scene& scene);

inline Actor* FirstInLayer(Scene& scene, int layer) { return scene.pool.layers[layer].head.next; }
inline bool IsLayerEnd(const Scene& scene, int layer, const Actor* a) { return a == &scene.pool.layers[layer].tail; }
inline int PoolIndex(const Scene& scene, const Actor* a) { return static_cast<int>(a - scene.pool.actors); }
