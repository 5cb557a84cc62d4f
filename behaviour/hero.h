// The hero: wandering, targeting, casting and flinching.
#pragma once

#include "engine/scene.h"
#include "render/sprites.h"

// The values index the eight-entry direction tables, so their order must match those rows. They
// run clockwise on screen with y growing downward: South 0, West 2, North 4, East 6.
enum Direction : uint16_t { South, SouthWest, West, NorthWest, North, NorthEast, East, SouthEast };

Actor* SpawnHero(Scene& scene);

void HeroIdle(Scene& scene, Actor* hero);
void HeroDecide(Scene& scene, Actor* hero);
void HeroChooseWalk(Scene& scene, Actor* hero);
void HeroWalkS(Scene& scene, Actor* hero);
void HeroWalkSW(Scene& scene, Actor* hero);
void HeroWalkW(Scene& scene, Actor* hero);
void HeroWalkNW(Scene& scene, Actor* hero);
void HeroWalkN(Scene& scene, Actor* hero);
void HeroWalkNE(Scene& scene, Actor* hero);
void HeroWalkE(Scene& scene, Actor* hero);
void HeroWalkSE(Scene& scene, Actor* hero);
extern const BehaviourFn HeroWalkers[8];   // by Direction

void HeroSeekTarget(Scene& scene, Actor* hero);
void HeroCast(Scene& scene, Actor* hero);
void HeroRecover(Scene& scene, Actor* hero);
void HeroFlinch(Scene& scene, Actor* hero);

// Moves the hero up and left by ScalePct(scale, 4) to fit the larger cast frames, and HeroRecover
// moves her back by the same amount. Mode 1 lets the spell home on the target; with 0 it flies
// straight.
void StartHeroCast(Actor* hero, uint16_t mode);
void PlaceSpell(const Actor* hero, Actor* spell);
void SelectHeroIdleScript(Actor* hero);
void SelectHeroCastStartScript(Actor* hero);
void SelectHeroCastEndScript(Actor* hero);
void SelectHeroFlinchScript(Actor* hero);

// The octant from the hero toward a point dX across and dD down.
uint16_t OctantDirection(int32_t dX, int32_t dD);
