// The pool and the tick pass: what behaviours may rely on when they spawn and
// release during a pass.
#include "tests/scene/scene_fixture.h"

namespace {

// Behaviours log the pool index of their actor in one shared list, and the tests compare that list
// with the order in which a tick pass should have called them. Some behaviours also release or
// spawn actors while the pass is running, which shows how the pass finds its next actor. Both the
// log and the scene outlive a test, so each is reset before the next.
std::vector<int> calls;
void Record(Scene& scene, Actor* a) { calls.push_back(PoolIndex(scene, a)); }
void ReleaseSelf(Scene& scene, Actor* a) {
    Record(scene, a);
    ReleaseActor(scene, a);
}
// The record just released is the first to be handed out again, so the spawn gets the same record
// back, now at the layer's tail.
void ReleaseAndRespawn(Scene& scene, Actor* a) {
    Record(scene, a);
    ReleaseActor(scene, a);
    SpawnActor(scene, Record, LayerMonster);
}
// The behaviour is switched before spawning, so a later tick only records and adds no further
// actor.
void SpawnOneBehind(Scene& scene, Actor* a) {
    Record(scene, a);
    SetBehaviour(a, Record);
    SpawnActor(scene, Record, LayerEffect);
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
        Actor* a = SpawnActor(scene, Record, i % LayerCount);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(PoolIndex(scene, a), i);
    }
    EXPECT_EQ(SpawnActor(scene, Record, LayerHero), nullptr);
    EXPECT_EQ(scene.pool.firstFree, nullptr);
}

TEST_F(PoolTest, ReleaseClearsTheRecordButKeepsItsOldLinks) {
    Actor* a = SpawnActor(scene, Record, LayerMonster);
    Actor* b = SpawnActor(scene, Record, LayerMonster);
    Actor* c = SpawnActor(scene, Record, LayerMonster);
    b->flags = FlagDrawAlways | FlagDrawOnce;
    b->x = 17;
    b->counter = 9;
    b->anim = HeroIdleAnim[0];
    ReleaseActor(scene, b);
    EXPECT_EQ(b->flags, 0u);
    EXPECT_EQ(b->behaviour, nullptr);
    EXPECT_EQ(b->x, 0);
    EXPECT_EQ(b->counter, 0);
    EXPECT_EQ(b->anim, nullptr);
    // The neighbours are joined past b, but b still points at them. A pass standing on a released
    // record can therefore step on to c.
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    // Last in, first out.
    EXPECT_EQ(SpawnActor(scene, Record, LayerHero), b);
    EXPECT_EQ(scene.pool.layers[LayerHero].tail.prev, b);
}

TEST_F(PoolTest, ReleaseInTheMiddleOfALayerStillTicksTheRest) {
    SpawnActor(scene, Record, LayerMonster);
    SpawnActor(scene, ReleaseSelf, LayerMonster);
    SpawnActor(scene, Record, LayerMonster);
    TickAllLayers(scene);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
    calls.clear();
    TickAllLayers(scene);
    EXPECT_EQ(calls, (std::vector<int>{0, 2}));
}

TEST_F(PoolTest, ReleaseThenSpawnEndsThatLayersPass) {
    SpawnActor(scene, Record, LayerMonster);
    SpawnActor(scene, ReleaseAndRespawn, LayerMonster);
    SpawnActor(scene, Record, LayerMonster);
    // The pass reads the next link after the call. By then record 1 is last in the layer, so its
    // link leads to the end and record 2 is passed over.
    TickAllLayers(scene);
    // The replacement takes record 1 at the tail; record 2 and the newcomer wait for the next pass.
    EXPECT_EQ(calls, (std::vector<int>{0, 1}));
    calls.clear();
    TickAllLayers(scene);
    EXPECT_EQ(calls, (std::vector<int>{0, 2, 1}));
}

TEST_F(PoolTest, SpawnsJoinThisPassOnlyInTheWalkedOrLaterLayers) {
    SpawnActor(scene, SpawnOneBehind, LayerHero);   // spawns into the effect layer: ticked this pass
    SpawnActor(scene, Record, LayerEffect);
    TickAllLayers(scene);
    // Record 2 joins the effect layer behind record 1 before the pass gets there, so it is ticked
    // last.
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));

    calls.clear();
    // After the reset the pool hands out records from 0 again, which the indices expected below
    // rely on.
    ResetSceneGlobals();
    auto spawnIntoHeroLayer = [](Scene& scene, Actor* a) {
        Record(scene, a);
        SetBehaviour(a, Record);
        SpawnActor(scene, Record, LayerHero);
    };
    SpawnActor(scene, Record, LayerHero);
    SpawnActor(scene, spawnIntoHeroLayer, LayerMonster);   // an earlier layer: first tick next pass
    TickAllLayers(scene);
    EXPECT_EQ(calls, (std::vector<int>{0, 1}));
}

TEST_F(PoolTest, EmptyLayersAreWalkedWithoutACall) {
    TickAllLayers(scene);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
