// The hero's walks, scans, casts and flinches.
#include <set>

#include "tests/scene/scene_fixture.h"

namespace {

class HeroTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSceneGlobals(); }
};

TEST_F(HeroTest, SpawnsFacingTheViewerForTwoOrThreeIdlePasses) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
        ResetSceneGlobals();
        SeedRandom(scene, seed);
        Actor* hero = SpawnHero(scene);
        EXPECT_EQ(hero->dir, South);
        EXPECT_EQ(*hero->anim, 0);
        EXPECT_EQ(hero->depth, hero->y);
        EXPECT_LE(hero->x, 1024 - 32 - 1);
        int ticks = 0;
        while (hero->behaviour == HeroIdle) {
            HeroIdle(scene, hero);
            ++ticks;
        }
        // Each idle pass lasts five ticks, so two passes give 10 and three give 15.
        EXPECT_TRUE(ticks == 10 || ticks == 15) << ticks;
        EXPECT_EQ(hero->behaviour, HeroSeekTarget);
    }
}

TEST_F(HeroTest, WalkersBounceOffWallsAfterStepping) {
    // The last positions inside the playfield for a 64x80 frame: 960 and 688. Standing on a bound
    // is still inside; the turn comes only beyond it.
    const int32_t R = 1024 - 64, B = 768 - 80;
    struct Case {
        const char* what;
        uint16_t dir; int32_t x, y; uint16_t counter;
        int32_t x1, y1; uint16_t dir1; BehaviourFn next;
    };
    // A walker steps 8 first, tests afterwards and is not pushed back inside. In the corner she
    // goes from (4, 684) to (-4, 692), outside on both axes, but only x is turned; the next row
    // starts there, steps to (4, 700) and turns y. With counter 1 the turn still happens, but the
    // scan replaces the walk.
    const Case cases[] = {
        {"west past the left wall", West, 3, 100, 5, -5, 100, East, HeroWalkE},
        {"east onto the right bound", East, R - 8, 100, 5, R, 100, East, HeroWalkE},
        {"east past the right bound", East, R, 100, 5, R + 8, 100, West, HeroWalkW},
        {"south-west into the corner turns on x first", SouthWest, 4, B - 4, 5, -4, B + 4, SouthEast, HeroWalkSE},
        {"south-east still below turns north-east", SouthEast, -4, B + 4, 5, 4, B + 12, NorthEast, HeroWalkNE},
        {"north past the top", North, 50, 4, 5, 50, -4, South, HeroWalkS},
        {"a last step across a wall turns but scans", West, 3, 100, 1, -5, 100, East, HeroSeekTarget},
    };
    for (const Case& c : cases) {
        ResetSceneGlobals();
        Actor* hero = PlaceHero(c.x, c.y, c.dir);
        hero->anim = HeroWalkAnim[c.dir];
        hero->counter = c.counter;
        hero->behaviour = HeroWalkers[c.dir];
        hero->behaviour(scene, hero);
        EXPECT_EQ(hero->x, c.x1) << c.what;
        EXPECT_EQ(hero->y, c.y1) << c.what;
        EXPECT_EQ(hero->dir, c.dir1) << c.what;
        // Without a turn the script moves on one entry; a turn starts the new direction's script
        // from its beginning.
        EXPECT_EQ(hero->anim, c.dir1 == c.dir ? HeroWalkAnim[c.dir] + 1 : HeroWalkAnim[c.dir1]) << c.what;
        EXPECT_EQ(hero->behaviour, c.next) << c.what;
        EXPECT_EQ(hero->depth, c.dir == West || c.dir == East ? c.y : c.y1) << c.what;
    }
}

TEST_F(HeroTest, WalksAlternateBetweenTheTwoGroupsOfDirections) {
    const std::set<uint16_t> first{East, NorthEast, West, SouthWest}, second{South, SouthEast, North, NorthWest};
    std::set<uint16_t> seenFirst, seenSecond;
    Actor* hero = PlaceHero(500, 300);
    SeedRandom(scene, 42);
    // This gives 200 walks to each group, enough for all four directions of both to turn up with
    // this seed.
    for (int walk = 0; walk < 400; ++walk) {
        HeroChooseWalk(scene, hero);
        bool isFirst = walk % 2 == 0;
        (isFirst ? seenFirst : seenSecond).insert(hero->dir);
        EXPECT_TRUE((isFirst ? first : second).count(hero->dir)) << walk;
        EXPECT_EQ(hero->behaviour, HeroWalkers[hero->dir]);
        EXPECT_EQ(hero->anim, HeroWalkAnim[hero->dir]);
        // Only due north and south use the height; diagonals count as width. The counter thus runs
        // from 4 to 1023 / 32 + 4 = 35, or to 767 / 32 + 4 = 27.
        int32_t span = hero->dir == North || hero->dir == South ? 768 : 1024;
        EXPECT_GE(hero->counter, 4);
        EXPECT_LE(hero->counter, (span - 1) / 32 + 4);
    }
    EXPECT_EQ(seenFirst, first);
    EXPECT_EQ(seenSecond, second);
}

TEST(OctantTest, PicksTheDirectionByTheSteepAndFlatLines) {
    struct Case { int32_t dX, dD; uint16_t dir; };
    // At least twice as steep as wide is north or south, at most half as steep is east or west,
    // and both limits belong to the straight direction: (-10, 20) is south but (-10, 19)
    // south-west, (10, -5) is east but (10, -6) north-east. With no offset at all the steep rule
    // wins and gives north.
    const Case cases[] = {
        {10, -20, North}, {10, -5, East}, {-3, 1, West}, {0, 0, North}, {0, 5, South}, {150, 50, East},
        {-40, 100, South}, {100, -300, North}, {10, -6, NorthEast}, {-10, -6, NorthWest}, {-10, 19, SouthWest},
        {10, 19, SouthEast}, {-10, 20, South}, {-10, -20, North}, {10, 5, East}, {-10, 5, West},
    };
    for (const Case& c : cases) EXPECT_EQ(OctantDirection(c.dX, c.dD), c.dir) << c.dX << "," << c.dD;
}

TEST_F(HeroTest, ScanChoosesByDistance) {
    struct Case { const char* what; int32_t dX, dD; BehaviourFn next; uint16_t dir; uint16_t stateAfter; };
    // Up to 256 she casts, from 257 to below 384 she walks towards the monster, and from 384 on
    // she decides anew. The offset (100, -300) still counts as less than 384, so the two
    // differences are not simply added.
    const Case cases[] = {
        {"middle distance walks eight steps", 100, -300, HeroWalkN, North, StateRoaming},
        {"close casts", 150, 50, HeroCast, East, StateTargeted},
        {"close below casts south", -40, 100, HeroCast, South, StateTargeted},
        {"on the same spot casts north", 0, 0, HeroCast, North, StateTargeted},
        {"exactly far is out of reach", 384, 0, HeroDecide, South, StateRoaming},
        {"exactly near casts", 256, 0, HeroCast, East, StateTargeted},
        {"just beyond near walks", 257, 0, HeroWalkE, East, StateRoaming},
    };
    for (const Case& c : cases) {
        ResetSceneGlobals();
        Actor* hero = PlaceHero(500, 300);
        Actor* m = PlaceMonster(500 + c.dX, 300 + c.dD);
        HeroSeekTarget(scene, hero);
        EXPECT_EQ(hero->behaviour, c.next) << c.what;
        EXPECT_EQ(hero->dir, c.dir) << c.what;
        // The monster found is noted even when it is out of reach; only a cast changes its state.
        EXPECT_EQ(scene.targetMonster, m) << c.what;
        EXPECT_EQ(m->state, c.stateAfter) << c.what;
        if (c.next == HeroWalkN || c.next == HeroWalkE) { EXPECT_EQ(hero->counter, 8) << c.what; }
    }
}

TEST_F(HeroTest, ScanPrefersTheEarlierOfTwoEqualAndSkipsBusyMonsters) {
    Actor* hero = PlaceHero(500, 300);
    // Nearest of all, at distance 0, but already targeted. The next two are both 100 away, so the
    // spawn order decides.
    PlaceMonster(500, 300, 0, StateTargeted);
    Actor* first = PlaceMonster(600, 300);
    PlaceMonster(400, 300);
    HeroSeekTarget(scene, hero);
    EXPECT_EQ(scene.targetMonster, first);

    ResetSceneGlobals();
    hero = PlaceHero(500, 300);
    PlaceMonster(500, 300, 0, StateStruck);
    Actor* earlier = PlaceMonster(10, 10);
    scene.targetMonster = earlier;
    earlier->state = StateTargeted;
    HeroSeekTarget(scene, hero);
    EXPECT_EQ(hero->behaviour, HeroDecide);
    EXPECT_EQ(scene.targetMonster, earlier);   // no candidate leaves it as it was
}

TEST_F(HeroTest, AimedCastEastPlacesTheSpellAndRestoresHer) {
    const int32_t X = 400, Y = 300;
    Actor* hero = PlaceHero(X, Y, East);
    Actor* m = PlaceMonster(X + 150, Y + 50);
    HeroSeekTarget(scene, hero);
    ASSERT_EQ(hero->behaviour, HeroCast);
    // The cast shifts her by 8 on both axes, from (400, 300) to (392, 292), while the depth keeps
    // the unshifted y, so her place in the drawing order does not jump.
    EXPECT_EQ(hero->x, X - 8);
    EXPECT_EQ(hero->y, Y - 8);
    EXPECT_EQ(hero->depth, Y);
    for (int i = 0; i < 4; ++i) HeroCast(scene, hero);
    Actor* spell = FirstInLayer(scene, LayerEffect);
    ASSERT_FALSE(IsLayerEnd(scene, LayerEffect, spell));
    EXPECT_EQ(spell->behaviour, SpellFly);
    // That is 64 right of and 16 below the shifted hero: 392 + 64 = 456 and 292 + 16 = 308.
    EXPECT_EQ(spell->x, X + 56);
    EXPECT_EQ(spell->y, Y + 8);
    EXPECT_EQ(spell->depth, Y + 8);
    EXPECT_EQ(spell->dx, 16);
    EXPECT_EQ(spell->dy, 0);
    EXPECT_EQ(spell->counter, 16);
    EXPECT_EQ(spell->mode, 1);
    EXPECT_EQ(spell->drawnX, spell->x);
    EXPECT_EQ(hero->behaviour, HeroRecover);
    for (int i = 0; i < 6; ++i) HeroRecover(scene, hero);
    EXPECT_EQ(hero->behaviour, HeroIdle);
    EXPECT_EQ(hero->x, X);
    EXPECT_EQ(hero->y, Y);
    EXPECT_EQ(hero->depth, Y);
    EXPECT_EQ(hero->mode, 0);
    // Recovering does not free the target; the spell has not been ticked here and is still on its
    // way.
    EXPECT_EQ(m->state, StateTargeted);
}

TEST_F(HeroTest, FlinchShakesSixTicksAndEndsWhereItStarted) {
    Actor* hero = PlaceHero(300, 300, NorthWest);
    SelectHeroFlinchScript(hero);
    hero->behaviour = HeroFlinch;
    std::vector<int32_t> xs;
    for (int i = 0; i < 6; ++i) {
        HeroFlinch(scene, hero);
        xs.push_back(hero->x);
    }
    // The shake alternates between 2 to the right and back again, so only an even number of ticks
    // returns her to 300.
    EXPECT_EQ(xs, (std::vector<int32_t>{302, 300, 302, 300, 302, 300}));
    EXPECT_EQ(hero->behaviour, HeroSeekTarget);
    EXPECT_EQ(hero->anim, HeroIdleAnim[NorthWest]);
}

}  // namespace
