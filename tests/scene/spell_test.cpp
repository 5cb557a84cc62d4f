// The spell's flight, strike, trail and the bonus label.
#include "tests/scene/scene_fixture.h"

namespace {

class SpellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSceneGlobals();
        hero = PlaceHero(100, 100, East);
    }
    // Sets by hand what a flying spell needs. A counter of 16 is its lifetime, mode 1 makes it
    // aimed and 0 unaimed, and the drawn position starts at the spell's own, since the trail reads
    // it.
    Actor* Cast(int32_t x, int32_t y, int32_t dx, int32_t dy, uint16_t mode) {
        Actor* s = SpawnActor(scene, SpellFly, LayerEffect);
        s->flags = FlagDrawAlways | FlagDrawOnce;
        s->anim = SpellFlightAnim;
        s->scale = 200;
        s->counter = 16;
        s->x = x;
        s->y = y;
        s->depth = y;
        s->dx = dx;
        s->dy = dy;
        s->mode = mode;
        s->dir = East;
        s->drawnX = x;
        s->drawnY = y;
        return s;
    }
    Actor* hero{};
};

TEST_F(SpellTest, StrikesTheFirstMonsterInReachWithoutTrail) {
    // Placed first and on the same spot, so a scan that didn't pass over struck monsters would
    // stop at this one and leave the next roaming.
    Actor* struck = PlaceMonster(500, 300, 0, StateStruck);   // never struck twice
    Actor* m = PlaceMonster(500, 300);
    // The 4 on each axis makes up for the different centres: x is 536, and 536 - 500 - 4 leaves
    // 32, with nothing left over in y.
    Actor* s = Cast(500 + 4 + 32, 300 + 4, 16, 0, 0);           // exactly 32 px away from centre to centre
    scene.targetMonster = m;
    TickAllLayers(scene);
    EXPECT_EQ(m->state, StateStruck);
    EXPECT_EQ(s->behaviour, SpellBurst);
    EXPECT_EQ(s->state, SpellDone);
    EXPECT_EQ(s->depth, m->depth + 1);
    EXPECT_EQ(s->anim, HitBurstAnim);
    EXPECT_EQ(scene.hitCount, 1);
    // No trail on a strike in the first flying tick.
    EXPECT_EQ(LayerActors(LayerEffect).size(), 1u);
    (void)struck;
}

TEST_F(SpellTest, JustOutOfReachFliesOnAndMakesItsTrail) {
    Actor* m = PlaceMonster(500, 300);
    Actor* s = Cast(500 + 4 + 33, 300 + 4, 16, 0, 0);
    scene.targetMonster = m;
    SpellFly(scene, s);
    EXPECT_EQ(m->state, StateRoaming);
    EXPECT_EQ(s->state, SpellFlying);
    auto effects = LayerActors(LayerEffect);
    ASSERT_EQ(effects.size(), 3u);
    // The trail starts one and two steps behind the place the spell flew from: with a step of 16,
    // that is 521 and 505.
    EXPECT_EQ(effects[1]->x, 537 - 16);
    EXPECT_EQ(effects[2]->x, 537 - 32);
    EXPECT_EQ(effects[1]->anim, SpellTrailAnim + 1);
    EXPECT_EQ(effects[2]->depth, 304 - 2);
}

TEST_F(SpellTest, StrikingAnotherMonsterFreesTheTarget) {
    Actor* aimed = PlaceMonster(900, 700, 0, StateTargeted);
    Actor* other = PlaceMonster(500, 300);
    scene.targetMonster = aimed;
    Actor* s = Cast(504, 304, 16, 0, 1);
    SpellFly(scene, s);
    EXPECT_EQ(other->state, StateStruck);
    EXPECT_EQ(aimed->state, StateRoaming);
}

// Both spells see the same target, so only the mode can make them differ. The aimed one is 300 by
// 500 away and gets a pull of 30 and 50, a tenth, on top of its step: x is 100 + 16 + 30 = 146 and
// y is 150.
TEST_F(SpellTest, OnlyAnAimedSpellHomes) {
    Actor* m = PlaceMonster(400, 600, 0, StateTargeted);
    scene.targetMonster = m;
    Actor* unaimed = Cast(100, 100, 16, 0, 0);
    SpellFly(scene, unaimed);
    EXPECT_EQ(unaimed->y, 100);
    EXPECT_EQ(unaimed->x, 116);

    Actor* aimed = Cast(100, 100, 16, 0, 1);
    SpellFly(scene, aimed);
    EXPECT_EQ(aimed->aux0, 30);
    EXPECT_EQ(aimed->aux1, 50);
    EXPECT_EQ(aimed->x, 100 + 16 + 30);
    EXPECT_EQ(aimed->y, 150);
}

TEST_F(SpellTest, ExpiresInItsSixteenthTickAfterFifteenMovesAndFreesTheTarget) {
    Actor* m = PlaceMonster(1000, 700, 0, StateStruck);
    scene.targetMonster = m;
    Actor* s = Cast(10, 10, 1, 0, 0);
    int ticks = 0;
    while (s->behaviour == SpellFly) {
        int32_t x = s->x;
        SpellFly(scene, s);
        ++ticks;
        // The last tick releases the record instead of moving it, so its position is checked only
        // while it still flies: x goes from 10 to 25 in fifteen moves.
        if (s->behaviour == SpellFly) { EXPECT_EQ(s->x, x + 1); }
    }
    EXPECT_EQ(ticks, 16);
    EXPECT_EQ(s->flags, 0u);   // released
    EXPECT_EQ(m->state, StateRoaming);
}

TEST_F(SpellTest, EveryTenthStrikeRaisesTheLabelAboveTheHero) {
    // Starting at 8, the ninth strike must raise nothing and the tenth must raise the label and
    // set the count to 0. A label from each would make the hero layer three long. The first
    // monster stays struck on the spot, so the second spell passes over it.
    scene.hitCount = 8;
    for (int strike = 9; strike <= 10; ++strike) {
        Actor* m = PlaceMonster(500, 300);
        Actor* s = Cast(504, 304, 0, 0, 0);
        SpellFly(scene, s);
        ASSERT_EQ(m->state, StateStruck);
    }
    EXPECT_EQ(scene.hitCount, 0);
    auto heroLayer = LayerActors(LayerHero);
    ASSERT_EQ(heroLayer.size(), 2u);
    Actor* label = heroLayer[1];
    EXPECT_EQ(label->behaviour, BonusLabelRise);
    EXPECT_EQ(label->x, hero->x + 4);
    EXPECT_EQ(label->y, hero->y + 40);
    EXPECT_EQ(label->depth, 0xFFFFFF);
    EXPECT_EQ(label->scale, 100);
    std::vector<int32_t> ys;
    while (label->behaviour == BonusLabelRise) {
        BonusLabelRise(scene, label);
        ys.push_back(label->y);
    }
    // From 140 the label rises 20 in each of three ticks, then holds at 80 for two. The final 0 is
    // read from the released record, whose storage stays in the pool.
    EXPECT_EQ(ys, (std::vector<int32_t>{120, 100, 80, 80, 80, 0}));   // released in its sixth tick
}

TEST_F(SpellTest, TrailFollowsOneFrameBehindAndVanishesWhenTheAimedMonsterIsStruck) {
    Actor* m = PlaceMonster(900, 100);
    scene.targetMonster = m;
    Actor* s = Cast(100, 100, 16, 0, 0);
    SpellFly(scene, s);
    auto effects = LayerActors(LayerEffect);
    Actor* t1 = effects[1];
    // A drawn position far from the spell's real one, so a trail that copied x and y instead would
    // be caught.
    s->drawnX = 123;
    s->drawnY = 45;
    SpellTrailFollow(scene, t1);
    EXPECT_EQ(t1->x, 123);
    EXPECT_EQ(t1->y, 45);
    m->state = StateStruck;
    SpellTrailFollow(scene, t1);
    EXPECT_EQ(t1->flags, 0u);
}

// A screen so large that no monster is within the scan's starting distance
// for a while: casts in that time are unaimed, nothing names a target, and
// such a spell flies straight, homing on nothing. (Seeds whose hero casts
// before the monster first comes within reach of a scan.)
TEST(SpellWithoutTargetTest, RunsOnAHugeScreenWithNoTarget) {
    for (uint32_t seed : {4u, 6u, 27u}) {
        SCOPED_TRACE(seed);
        plat::Window w = BuildScene(seed, 1, 8192, 8192);
        plat::headless::SetPresentCopies(false);
        int unaimedTicks = 0;
        for (int i = 0; i < 3000 && !scene.targetMonster && !HasFailure(); ++i) {
            Actor* s = nullptr;
            // The spell is picked and its position noted before the tick; one cast during the tick
            // is followed from the next round on.
            for (Actor* a : LayerActors(LayerEffect))
                if (a->behaviour == SpellFly && a->state == SpellFlying && !s) s = a;
            int32_t x = s ? s->x : 0, y = s ? s->y : 0;
            SceneProc(sceneRun, w, plat::WM_TIMER, SceneTimerId, 0);
            // Straight flight is expected only if the spell still flies and no target was named
            // during this tick, so other ticks are left out.
            if (!s || scene.targetMonster || s->behaviour != SpellFly || s->state != SpellFlying) continue;
            ++unaimedTicks;
            EXPECT_EQ(s->x, x + s->dx) << "tick " << i << ": an unaimed spell turned";
            EXPECT_EQ(s->y, y + s->dy) << "tick " << i << ": an unaimed spell turned";
        }
        plat::headless::SetPresentCopies(true);
        // Without this the test would pass for a seed where no spell flew untargeted and nothing
        // was compared.
        EXPECT_GT(unaimedTicks, 0) << "no spell flew before a target was named";
    }
}

}  // namespace
