// Building the scene in a window and ticking it through the window procedure.
#include "tests/scene/scene_fixture.h"

namespace {

// The table covers the default and both ends of the clamp: no stored value gives 2, 0 and -5 rise
// to 1, 3 passes through, and 7 and 2147483647 drop to 6. BuildScene can't serve here, since it
// stores a value on each call and so can't show the absent case.
TEST(SceneTest, SetupClampsTheStoredCountAndSpawnsInOrder) {
    struct Case { bool present; int32_t stored; int expected; };
    const Case cases[] = {{false, 0, 2}, {true, 0, 1}, {true, -5, 1}, {true, 3, 3}, {true, 7, 6}, {true, 2147483647, 6}};
    for (const Case& c : cases) {
        using namespace plat::headless;

        ResetSceneGlobals();
        Reset();
        SetProfileSource(c.present ? ProfileSource::Value : ProfileSource::Absent, c.stored);
        plat::Window w = CreateTestWindow(1024, 768);
        SceneProc(sceneRun, w, plat::WM_CREATE, 0, 0);
        EXPECT_EQ(scene.monsterCount, c.expected);
        auto heroLayer = LayerActors(LayerHero);
        ASSERT_EQ(heroLayer.size(), 1u);
        // The hero is spawned into an empty pool before the monsters, so it holds record 0 and
        // monster i holds record i + 1: three monsters take records 1, 2 and 3.
        EXPECT_EQ(PoolIndex(scene, heroLayer[0]), 0);
        EXPECT_EQ(heroLayer[0]->anim, HeroIdleAnim[South]);   // no tick has run
        EXPECT_TRUE(LayerActors(LayerEffect).empty());
        auto monsters = LayerActors(LayerMonster);
        ASSERT_EQ(static_cast<int>(monsters.size()), c.expected);
        for (int i = 0; i < c.expected; ++i) {
            EXPECT_EQ(PoolIndex(scene, monsters[i]), i + 1);
            EXPECT_EQ(monsters[i]->behaviour, MonsterEnter);
        }
        EXPECT_NE(canvas.palette, nullptr);
        EXPECT_EQ(canvas.timer, SceneTimerId);
    }
}

TEST(SceneTest, TheSeedComesFromTheTickCountAndFixesTheScene) {
    BuildScene(0x12345678, 2);
    // Copied by value, because the second BuildScene resets the same scene and a pointer would
    // then show the new hero twice.
    Actor first = *FirstInLayer(scene, LayerHero);
    BuildScene(0x99995678, 2);   // the same low 16 bits
    Actor second = *FirstInLayer(scene, LayerHero);
    EXPECT_EQ(first.x, second.x);
    EXPECT_EQ(first.y, second.y);
    EXPECT_EQ(first.counter, second.counter);
}

TEST(SceneTest, EveryTimerMessageTicksWhateverItsIdentifier) {
    plat::Window w = BuildScene(5, 2);
    Actor* hero = FirstInLayer(scene, LayerHero);
    SceneProc(sceneRun, w, plat::WM_TIMER, 7, 0);
    EXPECT_EQ(hero->anim, HeroIdleAnim[South] + 1);
    SceneProc(sceneRun, w, plat::WM_TIMER, SceneTimerId, 0);
    EXPECT_EQ(hero->anim, HeroIdleAnim[South] + 2);
}

TEST(SceneTest, EraseBackgroundPaintsTheClientBlackAndIsNotPassedOn) {
    plat::Window w = BuildScene(5, 2, 1024, 768, 400, 300);
    // Ticks first, so that sprites have had time to reach the window; on a fresh window the black
    // check below could pass without an erase.
    for (int i = 0; i < 30; ++i) SceneProc(sceneRun, w, plat::WM_TIMER, SceneTimerId, 0);
    EXPECT_EQ(SceneProc(sceneRun, w, plat::WM_ERASEBKGND, 0, 0), 0);
    const plat::portable::Surface* view = plat::headless::WindowSurface(w);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(NonBlackPixels(*view), 0);
    EXPECT_EQ(scene.viewWidth, 400);
    EXPECT_EQ(scene.playWidth, 1024);
}

}  // namespace

// Two scenes in one process share nothing: ticked in turn, each runs exactly as
// it runs alone, and tearing one down leaves the other drawing.
namespace {

struct Snapshot {
    std::vector<int32_t> values;
    bool operator==(const Snapshot&) const = default;
};

// Pointers become pool indices and script offsets, so scenes at different addresses can be
// compared; -1 stands for no target. Layers are walked in list order, so the same actors in
// another order also count as a difference.
Snapshot Take(Scene& s, const plat::portable::Surface* view) {
    Snapshot out;
    out.values = {static_cast<int32_t>(s.randomState), s.hitCount, s.heroFlinchToggle, s.monsterShakeToggle,
                  s.targetMonster ? PoolIndex(s, s.targetMonster) : -1};
    for (int layer = 0; layer < LayerCount; ++layer)
        for (Actor* a = FirstInLayer(s, layer); !IsLayerEnd(s, layer, a); a = a->next)
            out.values.insert(out.values.end(), {PoolIndex(s, a), a->x, a->y, a->depth, a->state, a->mode,
                                                 static_cast<int32_t>(a->anim - HeroIdleAnim[0])});
    out.values.push_back(static_cast<int32_t>(NonBlackPixels(*view)));
    return out;
}

std::vector<Snapshot> RunAlone(uint32_t seed, int32_t monsters, int32_t viewW, int32_t viewH, int ticks) {
    plat::headless::SetTickCount(seed);
    plat::Window w = plat::headless::CreateTestWindow(viewW, viewH);
    Scene s;
    Canvas c;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
    // has to return its snapshots.
    EXPECT_EQ(SetUpScene(s, c, w, monsters), SetupFailure::None);
    std::vector<Snapshot> out;
    for (int i = 0; i < ticks; ++i) {
        TickScene(s, c);
        out.push_back(Take(s, plat::headless::WindowSurface(w)));
    }
    TearDownScene(c);
    return out;
}

TEST(SceneTest, TwoScenesSideBySideRunAsEachRunsAlone) {
    plat::headless::Reset();
    plat::headless::SetScreenSize(800, 600);
    const int ticks = 1500;
    std::vector<Snapshot> aloneA = RunAlone(11, 6, 800, 600, ticks);
    std::vector<Snapshot> aloneB = RunAlone(2024, 2, 152, 112, ticks);
    // The two runs must end differently, or a scene that picked up the other's state could still
    // match its own record.
    ASSERT_NE(aloneA.back(), aloneB.back());

    plat::Window wa = plat::headless::CreateTestWindow(800, 600);
    plat::Window wb = plat::headless::CreateTestWindow(152, 112);
    Scene a, b;
    Canvas ca, cb;
    // The tick count belongs to the platform, not to a scene, so it is set right before each setup
    // to give each scene the seed it had alone.
    plat::headless::SetTickCount(11);
    ASSERT_EQ(SetUpScene(a, ca, wa, 6), SetupFailure::None);
    plat::headless::SetTickCount(2024);
    ASSERT_EQ(SetUpScene(b, cb, wb, 2), SetupFailure::None);
    EXPECT_NE(ca.backBuffer, cb.backBuffer);
    for (int i = 0; i < ticks; ++i) {
        TickScene(a, ca);
        TickScene(b, cb);
        // Taken after both scenes have ticked, so a change that b's tick makes in a shows in the
        // same round. Entry i of the lone run is the state after i + 1 ticks.
        ASSERT_EQ(Take(a, plat::headless::WindowSurface(wa)), aloneA[i]) << "tick " << i;
        ASSERT_EQ(Take(b, plat::headless::WindowSurface(wb)), aloneB[i]) << "tick " << i;
    }
    TearDownScene(ca);
    EXPECT_EQ(ca.backBuffer, nullptr);
    EXPECT_EQ(ca.palette, nullptr);
    TickScene(b, cb);   // the other scene keeps its own buffer and palette
    EXPECT_GT(NonBlackPixels(*plat::headless::WindowSurface(wb)), 0);
    TearDownScene(cb);
}

TEST(SceneTest, ASceneTornDownCanBeSetUpAgainInTheSameWindow) {
    plat::headless::Reset();
    plat::headless::SetTickCount(77);
    plat::Window w = plat::headless::CreateTestWindow(640, 480);
    Scene s;
    Canvas c;
    ASSERT_EQ(SetUpScene(s, c, w, 3), SetupFailure::None);
    for (int i = 0; i < 50; ++i) TickScene(s, c);
    Snapshot first = Take(s, plat::headless::WindowSurface(w));
    TearDownScene(c);
    EXPECT_EQ(plat::headless::CallCount("KillTimer", SceneTimerId), 1);
    plat::headless::SetTickCount(77);
    // The same Scene and Canvas are used again without being cleared by the test, so setup itself
    // has to restore what 50 ticks changed, or the snapshots differ.
    ASSERT_EQ(SetUpScene(s, c, w, 3), SetupFailure::None);
    for (int i = 0; i < 50; ++i) TickScene(s, c);
    EXPECT_EQ(Take(s, plat::headless::WindowSurface(w)), first);
    TearDownScene(c);
}

}  // namespace
