/*
 * Pins down the scene's random sequence: a draw sets the state to state * 1103515245 + 12345 in 32
 * bits and takes its result from the high half, modulo n. The state stays in the shared scene, so
 * each test seeds it first.
 */
#include "tests/scene/scene_fixture.h"

namespace {

TEST(RandomTest, DrawsFollowTheGenerator) {
    struct Case { uint32_t seed; int32_t n; uint16_t expected; uint32_t stateAfter; };
    const Case cases[] = {
        {1, 100, 38, 1103527590u},        // 16838 mod 100
        {0, 7, 0, 12345u},                // seed 0: the first draw's high half is 0
        {65536 + 5, 1, 0, 5u * 1103515245u + 12345u},
        {1, 65537, 0, 1103527590u},       // acts as NextRandom(scene, 1)
        {1, -1, 16838, 1103527590u},      // -1 acts as 65535
    };
    for (const Case& c : cases) {
        SeedRandom(scene, c.seed);
        EXPECT_EQ(NextRandom(scene, c.n), c.expected) << "seed " << c.seed << " n " << c.n;
        EXPECT_EQ(scene.randomState, c.stateAfter) << "seed " << c.seed << " n " << c.n;
    }
}

TEST(RandomTest, SeedKeepsTheLowSixteenBits) {
    SeedRandom(scene, 0xABCD1234u);
    EXPECT_EQ(scene.randomState, 0x1234u);
}

TEST(RandomTest, AnEmptyRangeGivesZeroAndStillAdvances) {
    SeedRandom(scene, 99);
    uint32_t before = scene.randomState;
    // The range is cut to 16 bits, so 65536 is empty too, and neither call may divide by zero.
    EXPECT_EQ(NextRandom(scene, 0), 0);
    EXPECT_EQ(NextRandom(scene, 65536), 0);
    EXPECT_NE(scene.randomState, before);
}

}  // namespace
