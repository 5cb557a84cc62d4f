// Drawing order, the draw flags, and the erase pass that keeps the back buffer
// black without ever clearing it whole.
#include "tests/scene/scene_fixture.h"

namespace {

// Puts hand-made actors into a scene, runs the build, sort and render steps on it directly, and
// checks list order, flags and the non-black pixels left in the back buffer and the window. The
// later tests send timer messages to the scene procedure instead and look at the window after each
// one. They share the scene and canvas that BuildScene sets up, so it has to run first.
void Idle(Scene&, Actor*) {}

class CompositorTest : public ::testing::Test {
protected:
    void SetUp() override { window = BuildScene(1234, 1); }
    // Leaves only hand-made actors in the scene.
    void ClearScene() {
        // Releasing unlinks the actor, so the first one is looked up afresh each time until the
        // lookup gives the layer's end.
        for (int layer = 0; layer < LayerCount; ++layer)
            while (!IsLayerEnd(scene, layer, FirstInLayer(scene, layer))) ReleaseActor(scene, FirstInLayer(scene, layer));
    }
    Actor* Add(int layer, int32_t depth, uint32_t flags = FlagDrawAlways | FlagDrawOnce) {
        Actor* a = SpawnActor(scene, Idle, layer);
        a->flags = flags;
        a->depth = depth;
        a->scale = 200;
        a->anim = HeroIdleAnim[South];
        return a;
    }
    const plat::portable::Surface& Back() { return *plat::portable::SurfaceOfDc(canvas.backBuffer); }
    plat::Window window{};
};

TEST_F(CompositorTest, SortsByDepthKeepingLayerOrderForEqualDepths) {
    ClearScene();
    Actor* label = Add(LayerHero, 0xFFFFFF);
    Actor* heroLevel = Add(LayerHero, 100);
    Actor* behind = Add(LayerEffect, -5);
    Actor* sameAsHero = Add(LayerMonster, 100);
    Actor* front = Add(LayerMonster, 300);
    // The two actors at depth 100 tie. The hero layer is listed before the monster layer, so a
    // sort that is not stable could swap them.
    BuildDrawList(scene);
    SortDrawList(scene);
    std::vector<Actor*> order;
    for (int i = 0; scene.drawList[i]; ++i) order.push_back(scene.drawList[i]);
    EXPECT_EQ(order, (std::vector<Actor*>{behind, heroLevel, sameAsHero, front, label}));
}

TEST_F(CompositorTest, DrawOnceFlagListsAnActorOneTick) {
    ClearScene();
    Actor* both = Add(LayerHero, 0);
    Actor* once = Add(LayerHero, 0, FlagDrawOnce);
    Actor* never = Add(LayerHero, 0, 0);
    BuildDrawList(scene);
    EXPECT_EQ(scene.drawList[0], both);
    EXPECT_EQ(scene.drawList[1], once);
    EXPECT_EQ(scene.drawList[2], nullptr);
    EXPECT_EQ(both->flags, FlagDrawAlways | FlagDrawOnce);
    EXPECT_EQ(once->flags, 0u);
    // The first build used up the flag of once, so this list holds just both, and slot 1 is the
    // null that ends it.
    BuildDrawList(scene);
    EXPECT_EQ(scene.drawList[1], nullptr);
    (void)never;
}

TEST_F(CompositorTest, EraseLeavesNoTraceAlsoAtAndBeyondTheEdges) {
    ClearScene();
    struct Place { int32_t x, y; };
    // These straddle two opposite corners, lie far outside at 2000, and put two actors ten pixels
    // apart, so erasing meets both clipping and overlap.
    const Place places[] = {{-30, -50}, {1024 - 10, 768 - 20}, {500, 300}, {-64, 10}, {2000, 2000}, {510, 310}};
    for (const Place& p : places) {
        Actor* a = Add(LayerMonster, p.y);
        a->x = p.x;
        a->y = p.y;
        a->anim = MonsterWalkAnim[2][East];
    }
    BuildDrawList(scene);
    SortDrawList(scene);
    RenderFrame(scene, canvas);
    EXPECT_EQ(NonBlackPixels(Back()), 0);
    // The viewer did see them.
    EXPECT_GT(NonBlackPixels(*plat::headless::WindowSurface(window)), 0);
}

TEST_F(CompositorTest, ActorsNotDrawnAreStillErasedHarmlessly) {
    ClearScene();
    // The first round lists it and clears its flag; in the next two it is still in its layer but
    // the list is empty.
    Actor* a = Add(LayerHero, 0, FlagDrawOnce);
    a->x = a->y = 100;
    for (int i = 0; i < 3; ++i) {
        BuildDrawList(scene);
        SortDrawList(scene);
        RenderFrame(scene, canvas);
        EXPECT_EQ(NonBlackPixels(Back()), 0);
    }
}

TEST(CompositorPreviewTest, APreviewShowsTheWholePlayfieldShrunk) {
    plat::Window w = BuildScene(77, 6, 1024, 768, 152, 112);
    EXPECT_EQ(scene.playWidth, 1024);
    EXPECT_EQ(scene.viewWidth, 152);
    int64_t seen = 0;
    for (int i = 0; i < 200; ++i) {
        SceneProc(sceneRun, w, plat::WM_TIMER, SceneTimerId, 0);
        const plat::portable::Surface* view = plat::headless::WindowSurface(w);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->width, 152);
        ASSERT_EQ(view->height, 112);
        seen += NonBlackPixels(*view);
        ASSERT_EQ(NonBlackPixels(*plat::portable::SurfaceOfDc(canvas.backBuffer)), 0) << "tick " << i;
    }
    EXPECT_GT(seen, 0);
}

}  // namespace

namespace {

// The damage list must name every pixel that changed: a display sent only the
// changed rectangles shows, tick after tick, exactly what a full copy shows,
// also when the present shrinks the frame into a preview.
std::vector<uint64_t> ViewHashes(bool fullPresents, int ticks, int32_t viewW = 0, int32_t viewH = 0) {
    plat::Window w = BuildScene(4711, 6, 1024, 768, viewW, viewH);
    plat::headless::SetFullPresents(fullPresents);
    std::vector<uint64_t> hashes;
    for (int i = 0; i < ticks; ++i) {
        SceneProc(sceneRun, w, plat::WM_TIMER, SceneTimerId, 0);
        const plat::portable::Surface& v = *plat::headless::WindowSurface(w);
        uint64_t h = 1469598103934665603ull;
        // Rows are stride pixels apart, which may exceed the width, so the index uses stride while
        // the loop stops at width.
        for (int32_t y = 0; y < v.height; ++y)
            for (int32_t x = 0; x < v.width; ++x) h = (h ^ v.pixels[static_cast<size_t>(y) * v.stride + x]) * 1099511628211ull;
        hashes.push_back(h);
    }
    // The setting outlives this call, so it is put back for later tests.
    plat::headless::SetFullPresents(false);
    return hashes;
}

TEST(CompositorDamageTest, ChangedRectanglesAloneRebuildEveryFrame) {
    // Both runs start from the same seed, so only the way frames reach the window differs.
    EXPECT_EQ(ViewHashes(false, 400), ViewHashes(true, 400));
    // Shrinking 1024 by 768 to 152 by 112 divides by about 6.7 and 6.9, so the edge of a changed
    // rectangle can fall inside a view pixel.
    EXPECT_EQ(ViewHashes(false, 400, 152, 112), ViewHashes(true, 400, 152, 112));
    EXPECT_EQ(ViewHashes(false, 400, 400, 300), ViewHashes(true, 400, 400, 300));
}

}  // namespace
