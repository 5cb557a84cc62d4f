// The actor record and the layer that strings records together. Every moving
// thing on the playfield is one of these records; the scene owns the pool.
#pragma once

#include <cstdint>

struct Actor;
struct Scene;
// A behaviour runs one tick of one actor in the scene that owns it.
using BehaviourFn = void (*)(Scene& scene, Actor* actor);

// A script is a run of frame numbers closed by AnimEnd; an actor's anim cursor
// points at the entry it shows.
using AnimEntry = uint16_t;
constexpr AnimEntry AnimEnd = 0xFFFF;
using AnimScript = const AnimEntry*;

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

inline void SetBehaviour(Actor* actor, BehaviourFn behaviour) { actor->behaviour = behaviour; }

// A quantity of p percent of an actor's scale, truncated toward zero.
inline int32_t ScalePct(uint16_t scale, int32_t percent) { return static_cast<int32_t>(scale) * percent / 100; }

// a*a + b*b as 32-bit signed arithmetic gives it, wrapping instead of overflowing.
inline int32_t SquareSum(int32_t a, int32_t b) {
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    return static_cast<int32_t>(ua * ua + ub * ub);
}
