// The frame table and the scripts the behaviours select.
#include <set>

#include "tests/scene/scene_fixture.h"

namespace {

TEST(SpritesTest, FrameRowsLandWhereTheSheetHasThem) {
    struct Case { int frame; FrameRect rect; };
    // Frames that lie side by side check each other: 104 ends at 416 + 32 = 448, where 105 starts
    // with the wider 40 px, and 110 is five of those further on, 448 + 5 * 40 = 648.
    const Case cases[] = {
        {0, {0, 376, 32, 40}},     {39, {128, 96, 32, 40}},   {104, {416, 368, 32, 48}},
        {105, {448, 368, 40, 48}}, {110, {648, 368, 40, 48}}, {176, {376, 0, 24, 24}},
        {188, {664, 0, 24, 24}},   {202, {0, 536, 32, 40}},   {366, {640, 544, 32, 32}},
        {370, {640, 416, 32, 32}}, {450, {608, 704, 32, 40}}, {451, {256, 0, 64, 16}},
    };
    for (const Case& c : cases) {
        const FrameRect& f = FrameTable[c.frame];
        EXPECT_EQ(f.x, c.rect.x) << c.frame;
        EXPECT_EQ(f.y, c.rect.y) << c.frame;
        EXPECT_EQ(f.width, c.rect.width) << c.frame;
        EXPECT_EQ(f.height, c.rect.height) << c.frame;
    }
}

TEST(SpritesTest, EveryFrameFitsOnTheSheet) {
    for (int i = 0; i < FrameCount; ++i) {
        const FrameRect& f = FrameTable[i];
        EXPECT_GT(f.width, 0) << i;
        EXPECT_GE(f.x, 0) << i;
        EXPECT_GE(f.y, 0) << i;
        // Right and bottom edges are exclusive, so a frame may end exactly at the sheet's edge.
        EXPECT_LE(f.x + f.width, SheetWidth) << i;
        EXPECT_LE(f.y + f.height, SheetHeight) << i;
    }
}

TEST(SpritesTest, ScriptsAreNonEmptyInRangeAndLocatable) {
    int count = 0;
    const ScriptInfo* scripts = AllScripts(&count);
    EXPECT_EQ(count, 108);
    for (int s = 0; s < count; ++s) {
        const ScriptInfo& info = scripts[s];
        ASSERT_GT(info.length, 0);
        // length leaves out the terminator, so first[length] is still part of the script.
        EXPECT_EQ(info.first[info.length], AnimEnd);
        for (int e = 0; e < info.length; ++e) {
            EXPECT_LT(info.first[e], FrameCount);
            // A cursor anywhere in a script has to lead back to it: first + 2 must give entry 2 of
            // the same family and key. A fresh place per entry keeps an earlier answer from
            // passing as this one.
            ScriptPlace place{};
            ASSERT_TRUE(LocateScript(info.first + e, &place));
            EXPECT_EQ(place.family, info.family);
            EXPECT_EQ(place.key, info.key);
            EXPECT_EQ(place.entry, e);
        }
    }
}

TEST(SpritesTest, FamiliesHoldTheirFramesInOrder) {
    auto frames = [](AnimScript s) {
        std::vector<int> v;
        for (; *s != AnimEnd; ++s) v.push_back(*s);
        return v;
    };
    EXPECT_EQ(frames(HeroIdleAnim[NorthEast]), (std::vector<int>{35, 36, 37, 38, 39}));
    EXPECT_EQ(frames(HeroWalkAnim[SouthEast]), (std::vector<int>{80, 81, 82, 83, 84, 85, 86, 87}));
    // AdvanceAnim goes on one entry per call, so a repeated frame is a longer hold: this one stays
    // for four.
    EXPECT_EQ(frames(HeroCastStartAnim[South]), (std::vector<int>{105, 105, 105, 105}));
    EXPECT_EQ(frames(HeroCastEndAnim[East]), (std::vector<int>{151, 151, 152, 152, 152, 152}));
    // Round brackets matter: (6, 118) is six entries of 118, while braces would make a list of the
    // two numbers.
    EXPECT_EQ(frames(HeroFlinchAnim[West]), (std::vector<int>(6, 118)));
    EXPECT_EQ(frames(SpellFlightAnim), (std::vector<int>{176, 177, 178}));
    EXPECT_EQ(frames(BonusLabelAnim), (std::vector<int>(5, 451)));
    EXPECT_EQ(frames(HitBurstAnim).size(), 17u);
    EXPECT_EQ(frames(MonsterWalkAnim[1][South]), (std::vector<int>{282, 283, 284, 283, 282, 285, 286, 285}));
    EXPECT_EQ(frames(MonsterWalkAnim[2][SouthEast]).front(), 413);
    EXPECT_EQ(frames(MonsterWalkAnim[3][SouthEast]), (std::vector<int>{447, 449, 447, 449}));
    EXPECT_EQ(frames(MonsterWalkAnim[0][SouthEast]), (std::vector<int>{244, 245, 246, 247, 248, 249}));
    const int struckSouthEast[4] = {281, 353, 418, 450};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(frames(MonsterStruckAnim[k][SouthEast]), (std::vector<int>(2, struckSouthEast[k])));
}

// The true comes with the step onto the terminator, the fourth call for four entries. The cursor
// must then be moved to another script or the actor released, since the soak test allows no cursor
// there between ticks.
TEST(SpritesTest, AdvanceReportsTheEndOnTheLastFrame) {
    Actor a{};
    a.anim = HeroCastStartAnim[South];
    std::vector<bool> ends;
    for (int i = 0; i < 4; ++i) ends.push_back(AdvanceAnim(&a));
    EXPECT_EQ(ends, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(*a.anim, AnimEnd);
}

}  // namespace
