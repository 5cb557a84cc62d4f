// The run cache on its own: which runs a frame rectangle gets, when it keeps
// them, and that emptying the full pool never leaves an entry pointing at
// runs that are no longer there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/portable/gdi_runs.h"

namespace {

using plat::Rect;
using namespace plat::portable::gdi;

constexpr uint32_t White = 0xFFFFFFFFu;

// An 8-bit bottom-up DIB from rows written top first: '.' black, '#' white, 'r' red.
struct TestDib {
    std::vector<uint8_t> info;   // header and colour table
    std::vector<uint8_t> bits;
    DibInfo dib{};

    explicit TestDib(const std::vector<std::string>& rows) : info(40 + 4 * 256, 0) {
        int32_t width = static_cast<int32_t>(rows[0].size()), height = static_cast<int32_t>(rows.size());
        uint16_t bitCount = 8;
        std::memcpy(info.data() + 4, &width, 4);
        std::memcpy(info.data() + 8, &height, 4);
        std::memcpy(info.data() + 14, &bitCount, 2);
        const uint8_t colours[3][3] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}};   // blue, green, red
        for (int i = 0; i < 3; ++i) std::memcpy(info.data() + 40 + 4 * i, colours[i], 3);
        EXPECT_TRUE(ReadDib(info.data(), &dib));
        bits.assign(static_cast<size_t>(dib.rowBytes) * height, 0);
        for (int32_t v = 0; v < height; ++v)
            for (int32_t u = 0; u < width; ++u) {
                char c = rows[v][u];
                bits[static_cast<size_t>(height - 1 - v) * dib.rowBytes + u] = c == '#' ? 1 : c == 'r' ? 2 : 0;
            }
    }
};

// Row v's runs as "first-end first-end ...".
std::string RowRuns(const uint16_t* at, int v) {
    std::string out;
    for (const uint16_t *run = at + at[v], *end = at + at[v + 1]; run < end; run += 2)
        out += (out.empty() ? "" : " ") + std::to_string(run[0]) + "-" + std::to_string(run[1]);
    return out;
}

struct RunCacheTest : ::testing::Test {
    std::unique_ptr<RunCache> cache = std::make_unique<RunCache>();
    ActiveBoxEntry oneOff{};

    const ActiveBoxEntry& Look(const TestDib& d, Rect src, uint32_t inert, bool fixed = true) {
        return ActiveBoxOf(*cache, d.bits.data(), d.info.data(), fixed, d.dib, src.left, src.top, src.right - src.left,
                           src.bottom - src.top, inert, &oneOff);
    }
};

TEST_F(RunCacheTest, RunsOfEachRowAndTheBoxAroundThem) {
    // Rectangles as the blit's source coordinates: y counts up from the bottom row.
    TestDib d({"................",
               "..rr....r.....r.",
               "................",
               "#.....##....r..."});
    struct Case {
        uint32_t inert;
        Rect src;
        std::vector<std::string> rows;
        Rect box;
        bool black;
    } cases[] = {
        // An OR takes short gaps of black into a run (up to four pixels), not longer ones.
        {0, {0, 0, 16, 4}, {"", "2-9 14-15", "", "0-1 6-13"}, {0, 1, 15, 4}, false},
        // Part of the sheet: columns counted from the rectangle's own left.
        {0, {8, 0, 16, 3}, {"0-1 6-7", "", "4-5"}, {0, 0, 7, 3}, false},
        // An AND's runs are what is not white; a mask of black only clears.
        {White, {0, 0, 8, 1}, {"1-6"}, {1, 0, 6, 1}, true},
        {White, {0, 2, 8, 3}, {"0-8"}, {0, 0, 8, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "inert " << c.inert << " at " << c.src.left << "," << c.src.top);
        const ActiveBoxEntry& e = Look(d, c.src, c.inert);
        const uint16_t* at = RunsOf(*cache, e);
        ASSERT_NE(at, nullptr);
        for (size_t v = 0; v < c.rows.size(); ++v) EXPECT_EQ(RowRuns(at, static_cast<int>(v)), c.rows[v]) << "row " << v;
        EXPECT_EQ(e.box.left, c.box.left);
        EXPECT_EQ(e.box.top, c.box.top);
        EXPECT_EQ(e.box.right, c.box.right);
        EXPECT_EQ(e.box.bottom, c.box.bottom);
        EXPECT_EQ(e.activeBlack, c.black);
        EXPECT_EQ(&Look(d, c.src, c.inert), &e) << "the same rectangle again is the same entry";
    }
}

TEST_F(RunCacheTest, KeepsNothingForBitmapsThatMayChange) {
    TestDib d({"#..#", "...."});
    const ActiveBoxEntry& e = Look(d, {0, 0, 4, 2}, 0, false);
    EXPECT_EQ(&e, &oneOff);
    EXPECT_EQ(RunsOf(*cache, e), nullptr);
    EXPECT_EQ(e.box.left, 0);
    EXPECT_EQ(e.box.right, 4);
    EXPECT_EQ(cache->used, 0u);
    // A rectangle that reaches outside the bitmap has a box but no runs.
    const ActiveBoxEntry& outside = Look(d, {-1, 0, 4, 2}, 0);
    EXPECT_EQ(RunsOf(*cache, outside), nullptr);
    EXPECT_EQ(outside.box.left, 1);
}

TEST_F(RunCacheTest, AFullPoolIsEmptiedAndEarlierRectanglesFindTheirRunsAgain) {
    // Each one-pixel-wide column of a tall checkered sheet takes a word per row
    // and a run per lit row: enough columns fill the pool.
    constexpr int Width = 400, Height = 2000;
    std::vector<std::string> rows(Height, std::string(Width, '.'));
    for (int v = 0; v < Height; v += 2) rows[v] = std::string(Width, '#');
    TestDib d(rows);
    const ActiveBoxEntry& first = Look(d, {0, 0, 1, Height}, 0);
    std::string firstRows = RowRuns(RunsOf(*cache, first), 0) + "|" + RowRuns(RunsOf(*cache, first), 1);
    ASSERT_EQ(firstRows, "0-1|");   // the top row of the rectangle is the sheet's top row
    uint32_t generation = cache->generation;
    int32_t x = 1;
    while (cache->generation == generation) {
        ASSERT_LT(x, Width);
        Look(d, {x, 0, x + 1, Height}, 0);
        ++x;
    }
    EXPECT_EQ(RunsOf(*cache, first), nullptr) << "runs written over must not be read";
    const ActiveBoxEntry& again = Look(d, {0, 0, 1, Height}, 0);
    ASSERT_NE(RunsOf(*cache, again), nullptr);
    EXPECT_EQ(RowRuns(RunsOf(*cache, again), 0) + "|" + RowRuns(RunsOf(*cache, again), 1), firstRows);
}

}  // namespace
