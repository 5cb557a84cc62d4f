// Building the scene in a window and ticking it through the window procedure.
#include "tests/scene/scene_fixture.h"

namespace {

TEST(SceneTest, SetupClampsTheStoredCountAndSpawnsInOrder) {
    struct Case { bool present; int32_t stored; int expected; };
    const Case cases[] = {{false, 0, 2}, {true, 0, 1}, {true, -5, 1}, {true, 3, 3}, {true, 7, 6}, {true, 2147483647, 6}};
    for (const Case& c : cases) {
        using namespace plat::headless;

        ResetSceneGlobals();
        Reset();
        SetProfileSource(c.present ? ProfileSource::Value : ProfileSource::Absent, c.stored);
        plat::Window w = CreateTestWindow(1024, 768);
        SceneProc(w, plat::WM_CREATE, 0, 0);
        EXPECT_EQ(scene.monsterCount, c.expected);
        auto heroLayer = LayerActors(LayerHero);
        ASSERT_EQ(heroLayer.size(), 1u);
        EXPECT_EQ(PoolIndex(scene, heroLayer[0]), 0);
        EXPECT_EQ(heroLayer[0]->anim, HeroIdleAnim[South]);   // no tick has run
        EXPECT_TRUE(LayerActors(LayerEffect).empty());
        auto monsters = LayerActors(LayerMonster);
        ASSERT_EQ(static_cast<int>(monsters.size()), c.expected);
        for (int i = 0; i < c.expected; ++i) {
            EXPECT_EQ(PoolIndex(scene, monsters[i]), i + 1);
            EXPECT_EQ(monsters[i]->behaviour, MonsterEnter);
        }
        EXPECT_NE(scene.ScenePalette, nullptr);
        EXPECT_EQ(scene.sceneTimer, SceneTimerId);
    }
}

TEST(SceneTest, TheSeedComesFromTheTickCountAndFixesTheScene) {
    BuildScene(0x12345678, 2);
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
    SceneProc(w, plat::WM_TIMER, 7, 0);
    EXPECT_EQ(hero->anim, HeroIdleAnim[South] + 1);
    SceneProc(w, plat::WM_TIMER, SceneTimerId, 0);
    EXPECT_EQ(hero->anim, HeroIdleAnim[South] + 2);
}

TEST(SceneTest, EraseBackgroundPaintsTheClientBlackAndIsNotPassedOn) {
    plat::Window w = BuildScene(5, 2, 1024, 768, 400, 300);
    for (int i = 0; i < 30; ++i) SceneProc(w, plat::WM_TIMER, SceneTimerId, 0);
    EXPECT_EQ(SceneProc(w, plat::WM_ERASEBKGND, 0, 0), 0);
    const plat::portable::Surface* view = plat::headless::WindowSurface(w);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(NonBlackPixels(*view), 0);
    EXPECT_EQ(scene.viewWidth, 400);
    EXPECT_EQ(scene.playWidth, 1024);
}

}  // namespace
