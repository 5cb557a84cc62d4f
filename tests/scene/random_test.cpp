#include "tests/scene/scene_fixture.h"

namespace {

TEST(RandomTest, DrawsFollowTheGenerator) {
    struct Case { uint32_t seed; int32_t n; uint16_t expected; uint32_t stateAfter; };
    const Case cases[] = {
        {1, 100, 38, 1103527590u},        // 16838 mod 100
        {0, 7, 0, 12345u},                // seed 0: the first draw's high half is 0
        {65536 + 5, 1, 0, 5u * 1103515245u + 12345u},
        {1, 65537, 0, 1103527590u},       // acts as NextRandom(1)
        {1, -1, 16838, 1103527590u},      // -1 acts as 65535
    };
    for (const Case& c : cases) {
        SeedRandom(c.seed);
        EXPECT_EQ(NextRandom(c.n), c.expected) << "seed " << c.seed << " n " << c.n;
        EXPECT_EQ(randomState, c.stateAfter) << "seed " << c.seed << " n " << c.n;
    }
}

TEST(RandomTest, SeedKeepsTheLowSixteenBits) {
    SeedRandom(0xABCD1234u);
    EXPECT_EQ(randomState, 0x1234u);
}

TEST(RandomTest, AnEmptyRangeGivesZeroAndStillAdvances) {
    SeedRandom(99);
    uint32_t before = randomState;
    EXPECT_EQ(NextRandom(0), 0);
    EXPECT_EQ(NextRandom(65536), 0);
    EXPECT_NE(randomState, before);
}

}  // namespace
