// The scene: everything one running animation owns, in one object. Two scenes
// share nothing, so a program can run several side by side or make one again.
// The engine gives the pool, layer and random operations on it; setting a
// scene up, ticking it and tearing it down live in driver/.
#pragma once

#include <cstdint>

#include "engine/actor.h"
#include "platform/platform.h"

struct Scene {
    // The actor pool: 50 records, a last-in first-out free list, and three
    // intrusive layers closed by head and tail sentinels.
    Actor ActorPool[PoolSize]{};
    Actor* firstFreeActor{};
    Layer Layers[LayerCount]{};
    uint32_t randomState = 1;
    Actor* DrawList[PoolSize + 1]{};   // closed by nullptr

    int32_t monsterCount{};
    int32_t viewWidth{}, viewHeight{};   // the window's client area
    int32_t playWidth{}, playHeight{};   // the screen: the back buffer and the actors' world
    const uint8_t* SpriteSheet{};
    const uint8_t* SpriteMask{};
    plat::Window sceneWindow{};
    plat::Dc BackBuffer{};
    plat::Bitmap backBitmap{};         // selected into BackBuffer for the scene's life
    plat::Palette ScenePalette{};
    uintptr_t sceneTimer{};
    bool noHalftone{};               // the system shrinks without HALFTONE (the 95 family): set by the owner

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

inline Actor* FirstInLayer(Scene& scene, int layer) { return scene.Layers[layer].head.next; }
inline bool IsLayerEnd(const Scene& scene, int layer, const Actor* a) { return a == &scene.Layers[layer].tail; }
inline int PoolIndex(const Scene& scene, const Actor* a) { return static_cast<int>(a - scene.ActorPool); }
