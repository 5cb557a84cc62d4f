// The actor record, its pool of 50 and the three ordered layers that are
// ticked in turn. Every moving thing on the playfield is one of these records.
#pragma once

#include <cstdint>

#include "render/sprites.h"

struct Actor;
using BehaviourFn = void (*)(Actor*);

constexpr uint32_t FlagDrawAlways = 0x40000000u;   // drawn on every tick
constexpr uint32_t FlagDrawOnce = 0x20000000u;     // drawn on the next tick only

struct Actor {
    uint32_t flags;
    Actor* prev;
    Actor* next;
    Actor* freeLink;
    BehaviourFn behaviour;
    uint32_t axisToggle;
    int32_t x;
    int32_t y;
    int32_t depth;
    int32_t dx;
    int32_t dy;
    int32_t aux0;
    int32_t aux1;
    int32_t drawnX;
    int32_t drawnY;
    AnimScript anim;
    uint16_t counter;
    uint16_t scale;
    uint16_t state;
    uint16_t dir;
    uint16_t mode;
};

constexpr int PoolSize = 50;
constexpr int LayerCount = 3;
enum LayerIndex : int { LayerHero = 0, LayerEffect = 1, LayerMonster = 2 };

struct Layer {
    Actor head;   // sentinels: only prev and next are used
    Actor tail;
};

extern Actor ActorPool[PoolSize];
extern Actor* firstFreeActor;
extern Layer Layers[LayerCount];

void InitActorPool();
Actor* SpawnActor(BehaviourFn behaviour, int layer);   // nullptr when the pool is exhausted
void ReleaseActor(Actor* actor);
void SetBehaviour(Actor* actor, BehaviourFn behaviour);
void TickAllLayers();

inline Actor* FirstInLayer(int layer) { return Layers[layer].head.next; }
inline bool IsLayerEnd(int layer, const Actor* a) { return a == &Layers[layer].tail; }
inline int PoolIndex(const Actor* a) { return static_cast<int>(a - ActorPool); }

// A quantity of p percent of an actor's scale, truncated toward zero.
inline int32_t ScalePct(uint16_t scale, int32_t percent) { return static_cast<int32_t>(scale) * percent / 100; }

// a*a + b*b as 32-bit signed arithmetic gives it, wrapping instead of overflowing.
inline int32_t SquareSum(int32_t a, int32_t b) {
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    return static_cast<int32_t>(ua * ua + ub * ub);
}

inline const FrameRect& CurrentFrame(const Actor* actor) { return FrameTable[*actor->anim]; }
