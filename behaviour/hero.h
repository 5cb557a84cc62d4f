// The hero: wandering, targeting, casting and flinching.
#pragma once

#include "engine/actor.h"

enum Direction : uint16_t { South, SouthWest, West, NorthWest, North, NorthEast, East, SouthEast };

extern Actor* targetMonster;
extern int32_t heroFlinchToggle;

Actor* SpawnHero();

void HeroIdle(Actor* hero);
void HeroDecide(Actor* hero);
void HeroChooseWalk(Actor* hero);
void HeroWalkS(Actor* hero);
void HeroWalkSW(Actor* hero);
void HeroWalkW(Actor* hero);
void HeroWalkNW(Actor* hero);
void HeroWalkN(Actor* hero);
void HeroWalkNE(Actor* hero);
void HeroWalkE(Actor* hero);
void HeroWalkSE(Actor* hero);
extern const BehaviourFn HeroWalkers[8];   // by Direction

void HeroSeekTarget(Actor* hero);
void HeroCast(Actor* hero);
void HeroRecover(Actor* hero);
void HeroFlinch(Actor* hero);

void StartHeroCast(Actor* hero, uint16_t mode);
void PlaceSpell(const Actor* hero, Actor* spell);
void SelectHeroIdleScript(Actor* hero);
void SelectHeroCastStartScript(Actor* hero);
void SelectHeroCastEndScript(Actor* hero);
void SelectHeroFlinchScript(Actor* hero);

// The octant from the hero toward a point dX across and dD down.
uint16_t OctantDirection(int32_t dX, int32_t dD);
