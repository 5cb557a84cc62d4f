// Monster entries, walks, leaving, contact, and the struck shake and replacement.
#include "tests/scene/scene_fixture.h"

namespace {

class MonsterTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSceneGlobals(); }
};

// Finds a seed whose next entry comes in over the wanted edge.
uint32_t SeedForEntry(uint16_t previousKind, uint16_t wantDir) {
    for (uint32_t seed = 0; seed < 10000; ++seed) {
        ResetSceneGlobals();
        Actor* m = PlaceMonster(0, 0, previousKind);
        SeedRandom(scene, seed);
        MonsterEnter(scene, m);
        if (m->dir == wantDir) return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 0;
}

TEST_F(MonsterTest, EntersFromTheTopUsingThePreviousKindsFrameSize) {
    for (uint16_t previous : {uint16_t{0}, uint16_t{1}}) {
        uint32_t seed = SeedForEntry(previous, South);
        ResetSceneGlobals();
        Actor* m = PlaceMonster(0, 0, previous);
        SeedRandom(scene, seed);
        MonsterEnter(scene, m);
        EXPECT_EQ(m->y, previous == 1 ? -32 : -40);
        EXPECT_EQ(m->depth, m->mode == 1 ? m->y - 16 : m->y);
        EXPECT_EQ(m->behaviour, MonsterWalkS);
        EXPECT_EQ(m->drawnY, m->y);
        EXPECT_EQ(m->state, StateRoaming);
        EXPECT_EQ(m->axisToggle, 0u);
    }
    for (uint16_t dir : {North, East, West}) {
        uint32_t seed = SeedForEntry(0, dir);
        ResetSceneGlobals();
        Actor* m = PlaceMonster(0, 0, 0);
        SeedRandom(scene, seed);
        MonsterEnter(scene, m);
        if (dir == North) { EXPECT_EQ(m->y, scene.viewHeight); }
        if (dir == East) { EXPECT_EQ(m->x, -32); }
        if (dir == West) { EXPECT_EQ(m->x, scene.viewWidth); }
        EXPECT_EQ(m->axisToggle, dir == North ? 0u : 1u);
    }
}

TEST_F(MonsterTest, WalkersTurnToLeaveAtTheViewOrPlayfieldEdge) {
    // A preview: the view is the top-left 152x112 of a 1024x768 playfield.
    scene.viewWidth = 152;
    scene.viewHeight = 112;
    struct Case { uint16_t dir; int32_t x, y; bool leaves; };
    const Case cases[] = {
        {South, 50, 112 - 80 - 8, false}, {South, 50, 112 - 80 - 7, true},   // south tests the view
        {East, 152 - 64 - 8, 20, false},  {East, 152 - 64 - 7, 20, true},    // east tests the view
        {SouthEast, 500, 300, false},     {SouthEast, 1024 - 64 - 7, 300, true},   // diagonals the playfield
        {SouthWest, 500, 768 - 80 - 7, true}, {NorthWest, 7, 300, true}, {North, 300, 7, true},
        {NorthEast, 1024 - 64 - 8, 300, false},
    };
    for (const Case& c : cases) {
        ResetSceneGlobals();
        scene.viewWidth = 152;
        scene.viewHeight = 112;
        Actor* hero = PlaceHero(-1000, -1000);
        (void)hero;
        Actor* m = PlaceMonster(c.x, c.y);
        m->dir = c.dir;
        m->anim = MonsterWalkAnim[0][c.dir];
        MonsterWalkers[c.dir](scene, m);
        EXPECT_EQ(m->behaviour == MonsterLeavers[c.dir], c.leaves) << c.dir << " at " << c.x << "," << c.y;
    }
}

TEST_F(MonsterTest, KindOneSortsSixteenHigherWhileWalkingButNotWhileLeaving) {
    PlaceHero(-1000, -1000);
    Actor* m = PlaceMonster(300, 300, 1);
    m->dir = North;
    m->anim = MonsterWalkAnim[1][North];
    MonsterWalkN(scene, m);
    EXPECT_EQ(m->y, 292);
    EXPECT_EQ(m->depth, 292 - 16);
    m->behaviour = MonsterLeaveN;
    MonsterLeaveN(scene, m);
    EXPECT_EQ(m->depth, m->y);
    // Fully outside: the next leaver tick re-enters without moving.
    m->y = -65;
    int32_t x = m->x;
    MonsterLeaveN(scene, m);
    EXPECT_EQ(m->behaviour, MonsterEnter);
    EXPECT_EQ(m->x, x);
}

TEST_F(MonsterTest, StruckMonsterShakesFourteenTicksThenItsRecordIsReplaced) {
    PlaceHero(-1000, -1000);
    Actor* a = PlaceMonster(100, 100);
    Actor* b = PlaceMonster(600, 100);
    a->state = StateStruck;
    TickAllLayers(scene);
    ASSERT_EQ(a->behaviour, MonsterStruck);
    EXPECT_EQ(a->counter, 7);
    int ticks = 0;
    int32_t bStart = b->y;
    while (a->behaviour == MonsterStruck) {
        TickAllLayers(scene);
        ++ticks;
    }
    EXPECT_EQ(ticks, 14);
    // The replacement took the same record, now at the tail, parked at the view's corner.
    auto monsters = LayerActors(LayerMonster);
    ASSERT_EQ(monsters.size(), 2u);
    EXPECT_EQ(monsters[0], b);
    EXPECT_EQ(monsters[1], a);
    EXPECT_EQ(a->behaviour, MonsterEnter);
    EXPECT_EQ(a->x, scene.viewWidth);
    EXPECT_EQ(a->y, scene.viewHeight);
    // b walked every tick but the last, when the pass ended at the replacement.
    EXPECT_EQ(b->y, bStart + 8 * 13);
}

TEST_F(MonsterTest, TwoStruckMonstersShareTheShakeToggle) {
    Actor* a = PlaceMonster(100, 100);
    Actor* b = PlaceMonster(300, 100);
    for (Actor* m : {a, b}) {
        m->counter = 7;
        SelectMonsterStruckScript(m);
        m->behaviour = MonsterStruck;
    }
    for (int i = 0; i < 4; ++i) {
        MonsterStruck(scene, a);
        MonsterStruck(scene, b);
    }
    EXPECT_EQ(a->x, 100 + 8);
    EXPECT_EQ(b->x, 300 - 8);
}

TEST_F(MonsterTest, TouchingTheHeroMakesHerFlinchEvenMidCast) {
    Actor* hero = PlaceHero(300, 300, East);
    StartHeroCast(hero, 1);
    Actor* m = PlaceMonster(300 + 4, 300 - 8);   // after its step it stands on her
    m->counter = 50;
    MonsterWalkS(scene, m);
    EXPECT_EQ(hero->behaviour, HeroFlinch);
    EXPECT_EQ(hero->anim, HeroFlinchAnim[East]);
    EXPECT_EQ(hero->x, 292);   // the cast's shift is not undone
}

TEST_F(MonsterTest, PausesForWholePlaysOfTheWalkScriptInPlace) {
    Actor* m = PlaceMonster(400, 400, 3);
    m->counter = 2;
    m->behaviour = MonsterIdle;
    int ticks = 0;
    while (m->behaviour == MonsterIdle) {
        MonsterIdle(scene, m);
        ++ticks;
    }
    EXPECT_EQ(ticks, 8);
    EXPECT_EQ(m->x, 400);
    EXPECT_EQ(m->y, 400);   // the hop comes back to where it started
    EXPECT_EQ(m->behaviour, MonsterDecide);
}

}  // namespace
