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

// One record serves every kind of actor (hero, monster, spell and its trail,
// the bonus label); the generic fields mean what each kind keeps in them, as
// said beside each. Fields a kind does not name stay 0 for it.
struct Actor {
    uint32_t flags;          // FlagDrawAlways, FlagDrawOnce
    Actor* prev;             // the layer's list; also kept by a released record (engine/actor_pool.cpp)
    Actor* next;
    Actor* freeLink;         // the pool's free list, while the record is free
    BehaviourFn behaviour;   // what the actor does on its next tick
    // Hero and monster: bit 0 picks the group of directions the next walk
    // chooses from, flipped at each choice; a monster sets it by the edge it
    // entered over (0 top or bottom, 1 left or right).
    uint32_t axisToggle;
    int32_t x;               // top-left corner on the playfield
    int32_t y;
    int32_t depth;           // drawing order, the greater in front: mostly y (a bat's less 16; the label's above all)
    // Hero and monster: the step per tick before scaling (4); spell and trail:
    // the flight per tick in pixels, already scaled.
    int32_t dx;
    int32_t dy;
    // Spell: this tick's homing pull toward the targeted monster, across and
    // down (0 when not homing); trail: the spell's, copied when it was made.
    // Monster: aux0 is the slime's hop phase, 0 to 3.
    int32_t aux0;
    int32_t aux1;
    int32_t drawnX;          // where the compositor last drew it: erased there, and the trail follows it
    int32_t drawnY;
    AnimScript anim;         // the script entry it shows
    // Hero: idle passes or walk steps left. Monster: walk steps, idle plays or
    // struck plays left. Spell: ticks of flight left. Label: ticks left (it
    // rises while more than 3 are).
    uint16_t counter;
    uint16_t scale;          // drawn size in percent: 200 for hero, monsters and spell, 100 for the label
    uint16_t state;          // monster: MonsterState; spell: SpellState; else 0
    uint16_t dir;            // Direction it faces; spell, trail and label: the hero's when they were made
    // Hero, while casting: 1 at a targeted monster, 0 at nothing; spell: the
    // hero's, and 1 makes it home. Monster: its MonsterKind.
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
