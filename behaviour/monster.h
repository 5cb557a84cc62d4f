// Monsters: they walk in over the edges, wander, pause, leave and come back as
// a new kind; a struck one shakes and is replaced.
#pragma once

#include "engine/scene.h"
#include "render/sprites.h"

enum MonsterState : uint16_t { StateRoaming = 0, StateTargeted = 1, StateStruck = 2 };
// A monster's kind, kept in its mode field.
enum MonsterKind : uint16_t { KindGoblin = 0, KindBat = 1, KindSkeleton = 2, KindSlime = 3, MonsterKindCount = 4 };


Actor* SpawnMonster(Scene& scene);

void MonsterEnter(Scene& scene, Actor* m);
void MonsterDecide(Scene& scene, Actor* m);
void MonsterIdle(Scene& scene, Actor* m);
void MonsterWalkS(Scene& scene, Actor* m);
void MonsterWalkSW(Scene& scene, Actor* m);
void MonsterWalkW(Scene& scene, Actor* m);
void MonsterWalkNW(Scene& scene, Actor* m);
void MonsterWalkN(Scene& scene, Actor* m);
void MonsterWalkNE(Scene& scene, Actor* m);
void MonsterWalkE(Scene& scene, Actor* m);
void MonsterWalkSE(Scene& scene, Actor* m);
void MonsterLeaveS(Scene& scene, Actor* m);
void MonsterLeaveSW(Scene& scene, Actor* m);
void MonsterLeaveW(Scene& scene, Actor* m);
void MonsterLeaveNW(Scene& scene, Actor* m);
void MonsterLeaveN(Scene& scene, Actor* m);
void MonsterLeaveNE(Scene& scene, Actor* m);
void MonsterLeaveE(Scene& scene, Actor* m);
void MonsterLeaveSE(Scene& scene, Actor* m);
void MonsterStruck(Scene& scene, Actor* m);
extern const BehaviourFn MonsterWalkers[8];   // by Direction
extern const BehaviourFn MonsterLeavers[8];

void MonsterHop(Actor* m);
void CheckHeroContact(Scene& scene, Actor* m);
void SelectMonsterWalkScript(Actor* m);
void SelectMonsterStruckScript(Actor* m);
