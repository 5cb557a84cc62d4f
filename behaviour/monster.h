// Monsters: they walk in over the edges, wander, pause, leave and come back as
// a new kind; a struck one shakes and is replaced.
#pragma once

#include "engine/actor.h"

enum MonsterState : uint16_t { StateRoaming = 0, StateTargeted = 1, StateStruck = 2 };

extern int32_t monsterShakeToggle;

Actor* SpawnMonster();

void MonsterEnter(Actor* m);
void MonsterDecide(Actor* m);
void MonsterIdle(Actor* m);
void MonsterWalkS(Actor* m);
void MonsterWalkSW(Actor* m);
void MonsterWalkW(Actor* m);
void MonsterWalkNW(Actor* m);
void MonsterWalkN(Actor* m);
void MonsterWalkNE(Actor* m);
void MonsterWalkE(Actor* m);
void MonsterWalkSE(Actor* m);
void MonsterLeaveS(Actor* m);
void MonsterLeaveSW(Actor* m);
void MonsterLeaveW(Actor* m);
void MonsterLeaveNW(Actor* m);
void MonsterLeaveN(Actor* m);
void MonsterLeaveNE(Actor* m);
void MonsterLeaveE(Actor* m);
void MonsterLeaveSE(Actor* m);
void MonsterStruck(Actor* m);
extern const BehaviourFn MonsterWalkers[8];   // by Direction
extern const BehaviourFn MonsterLeavers[8];

void MonsterHop(Actor* m);
void CheckHeroContact(Actor* m);
void SelectMonsterWalkScript(Actor* m);
void SelectMonsterStruckScript(Actor* m);
