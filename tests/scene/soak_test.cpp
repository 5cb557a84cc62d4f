// Long runs over many seeds, monster counts and window sizes: the pool stays
// consistent, the hero stays first, the monster count never changes, no cursor
// is left on a terminator, and the back buffer is black between ticks.
#include <string>

#include "tests/scene/scene_fixture.h"

namespace {

// A view of 0 by 0 makes BuildScene use the screen size, so those cases present unscaled at
// 1024x768.
struct SoakCase {
    uint32_t seed;
    int32_t monsters;
    int32_t viewW, viewH;
};

// Test names may hold only letters, digits and underscores and must be unique in the suite; the
// fourth case becomes seed7_monsters1_view152x112.
std::string Name(const ::testing::TestParamInfo<SoakCase>& info) {
    const SoakCase& c = info.param;
    return "seed" + std::to_string(c.seed) + "_monsters" + std::to_string(c.monsters) + "_view" +
           std::to_string(c.viewW) + "x" + std::to_string(c.viewH);
}

class SoakTest : public ::testing::TestWithParam<SoakCase> {};

// Gives each record one owner: -1 is unclaimed, a layer number is live, 3 is free. After both
// walks no -1 may remain, so a record is in exactly one list. A failed ASSERT leaves only this
// function, and the caller has to look for it.
void CheckPool(int tick, int32_t monsters) {
    int owner[PoolSize];
    for (int& o : owner) o = -1;
    for (int layer = 0; layer < LayerCount; ++layer)
        for (Actor* a = FirstInLayer(scene, layer); !IsLayerEnd(scene, layer, a); a = a->next) {
            // This also ends the walk if a list loops back on itself, since the first record met
            // again already has an owner.
            ASSERT_EQ(owner[PoolIndex(scene, a)], -1) << "tick " << tick << ": record in two layers";
            owner[PoolIndex(scene, a)] = layer;
            ASSERT_NE(a->behaviour, nullptr) << "tick " << tick;
            ASSERT_NE(*a->anim, AnimEnd) << "tick " << tick << ": cursor on a terminator";
            ASSERT_LT(*a->anim, FrameCount) << "tick " << tick;
        }
    for (Actor* a = scene.pool.firstFree; a; a = a->freeLink) {
        ASSERT_EQ(owner[PoolIndex(scene, a)], -1) << "tick " << tick << ": live record on the free list";
        owner[PoolIndex(scene, a)] = 3;
    }
    for (int i = 0; i < PoolSize; ++i) ASSERT_NE(owner[i], -1) << "tick " << tick << ": record " << i << " lost";
    ASSERT_EQ(PoolIndex(scene, FirstInLayer(scene, LayerHero)), 0) << "tick " << tick;
    ASSERT_EQ(static_cast<int32_t>(LayerActors(LayerMonster).size()), monsters) << "tick " << tick;
}

// After the erase pass, the damage list holds exactly where sprites were drawn.
void CheckErasedBlack(int tick) {
    const plat::portable::Surface& s = *plat::portable::SurfaceOfDc(canvas.backBuffer);
    const plat::portable::Damage& d = *plat::portable::DamageOfDc(canvas.backBuffer);
    // The rectangles say where to look only while the whole surface isn't marked, so this is
    // checked before they are read.
    ASSERT_FALSE(d.all);
    for (int r = 0; r < d.count; ++r)
        for (int32_t y = d.rects[r].top; y < d.rects[r].bottom; ++y)
            for (int32_t x = d.rects[r].left; x < d.rects[r].right; ++x)
                ASSERT_EQ(s.pixels[static_cast<size_t>(y) * s.stride + x] & 0xFFFFFF, 0u) << "tick " << tick;
}

TEST_P(SoakTest, TwoHundredThousandTicksKeepEveryInvariant) {
    const SoakCase& c = GetParam();
    plat::Window w = BuildScene(c.seed, c.monsters, 1024, 768, c.viewW, c.viewH);
    plat::headless::SetPresentCopies(false);
    int strikes = 0;
    int32_t lastHits = 0;
    for (int tick = 1; tick <= 200000; ++tick) {
        SceneProc(sceneRun, w, plat::WM_TIMER, SceneTimerId, 0);
        CheckPool(tick, c.monsters);
        // Counts changes, not the value, because the tenth strike sets hitCount back to 0: going
        // from 9 to 0 is still a strike.
        if (scene.hitCount != lastHits) ++strikes, lastHits = scene.hitCount;
        // The cheap check of the damaged rectangles runs about 2000 times; the scan of the whole
        // buffer below runs four times.
        if (tick % 97 == 0) CheckErasedBlack(tick);
        if (tick % 50000 == 0) { ASSERT_EQ(NonBlackPixels(*plat::portable::SurfaceOfDc(canvas.backBuffer)), 0) << "tick " << tick; }
        // Stops at the first bad tick, as a fatal failure in the helpers doesn't end this loop.
        if (HasFatalFailure()) return;
    }
    plat::headless::SetPresentCopies(true);
    EXPECT_GT(strikes, 0) << "the hero never struck anything";
}

INSTANTIATE_TEST_SUITE_P(Scenes, SoakTest,
                         ::testing::Values(SoakCase{1, 1, 0, 0}, SoakCase{99, 6, 0, 0}, SoakCase{4242, 2, 0, 0},
                                           SoakCase{7, 1, 152, 112}, SoakCase{31337, 6, 152, 112}),
                         Name);

}  // namespace
