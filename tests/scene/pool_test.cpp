// The pool and the tick pass: what behaviours may rely on when they spawn and
// release during a pass.
#include "tests/scene/scene_fixture.h"

namespace {

std::vector<int> calls;
void Record(Actor* a) { calls.push_back(PoolIndex(a)); }
void ReleaseSelf(Actor* a) {
    Record(a);
    ReleaseActor(a);
}
void ReleaseAndRespawn(Actor* a) {
    Record(a);
    ReleaseActor(a);
    SpawnActor(Record, LayerMonster);
}
void SpawnOneBehind(Actor* a) {
    Record(a);
    SetBehaviour(a, Record);
    SpawnActor(Record, LayerEffect);
}

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSceneGlobals();
        calls.clear();
    }
};

TEST_F(PoolTest, HandsOutRecordsInOrderUntilExhausted) {
    for (int i = 0; i < PoolSize; ++i) {
        Actor* a = SpawnActor(Record, i % LayerCount);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(PoolIndex(a), i);
    }
    EXPECT_EQ(SpawnActor(Record, LayerHero), nullptr);
    EXPECT_EQ(firstFreeActor, nullptr);
}

TEST_F(PoolTest, ReleaseClearsTheRecordButKeepsItsOldLinks) {
    Actor* a = SpawnActor(Record, LayerMonster);
    Actor* b = SpawnActor(Record, LayerMonster);
    Actor* c = SpawnActor(Record, LayerMonster);
    b->flags = FlagDrawAlways | FlagDrawOnce;
    b->x = 17;
    b->counter = 9;
    b->anim = HeroIdleAnim[0];
    ReleaseActor(b);
    EXPECT_EQ(b->flags, 0u);
    EXPECT_EQ(b->behaviour, nullptr);
    EXPECT_EQ(b->x, 0);
    EXPECT_EQ(b->counter, 0);
    EXPECT_EQ(b->anim, nullptr);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    // Last in, first out.
    EXPECT_EQ(SpawnActor(Record, LayerHero), b);
    EXPECT_EQ(Layers[LayerHero].tail.prev, b);
}

TEST_F(PoolTest, ReleaseInTheMiddleOfALayerStillTicksTheRest) {
    SpawnActor(Record, LayerMonster);
    SpawnActor(ReleaseSelf, LayerMonster);
    SpawnActor(Record, LayerMonster);
    TickAllLayers();
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
    calls.clear();
    TickAllLayers();
    EXPECT_EQ(calls, (std::vector<int>{0, 2}));
}

TEST_F(PoolTest, ReleaseThenSpawnEndsThatLayersPass) {
    SpawnActor(Record, LayerMonster);
    SpawnActor(ReleaseAndRespawn, LayerMonster);
    SpawnActor(Record, LayerMonster);
    TickAllLayers();
    // The replacement takes record 1 at the tail; record 2 and the newcomer wait for the next pass.
    EXPECT_EQ(calls, (std::vector<int>{0, 1}));
    calls.clear();
    TickAllLayers();
    EXPECT_EQ(calls, (std::vector<int>{0, 2, 1}));
}

TEST_F(PoolTest, SpawnsJoinThisPassOnlyInTheWalkedOrLaterLayers) {
    SpawnActor(SpawnOneBehind, LayerHero);   // spawns into the effect layer: ticked this pass
    SpawnActor(Record, LayerEffect);
    TickAllLayers();
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));

    calls.clear();
    ResetSceneGlobals();
    auto spawnIntoHeroLayer = [](Actor* a) {
        Record(a);
        SetBehaviour(a, Record);
        SpawnActor(Record, LayerHero);
    };
    SpawnActor(Record, LayerHero);
    SpawnActor(spawnIntoHeroLayer, LayerMonster);   // an earlier layer: first tick next pass
    TickAllLayers();
    EXPECT_EQ(calls, (std::vector<int>{0, 1}));
}

TEST_F(PoolTest, EmptyLayersAreWalkedWithoutACall) {
    TickAllLayers();
    EXPECT_TRUE(calls.empty());
}

}  // namespace
