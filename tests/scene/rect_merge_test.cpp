// The rectangle merge every present uses: what joins, what stays apart, and
// that a list with no room says so rather than dropping a rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "platform/portable/rect_merge.h"

namespace {

using plat::Rect;
using plat::portable::AddMerged;

bool Same(const Rect& a, const Rect& b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

TEST(RectMerge, JoinsWhatWastesLittleAndLeavesNoPairThatWould) {
    struct Case {
        const char* what;
        std::vector<Rect> adds;
        int64_t slack;
        std::vector<Rect> after;   // in any order
    } cases[] = {
        {"overlapping halves", {{0, 0, 10, 10}, {5, 0, 15, 10}}, 0, {{0, 0, 15, 10}}},
        {"apart, no slack", {{0, 0, 10, 10}, {12, 0, 20, 10}}, 0, {{0, 0, 10, 10}, {12, 0, 20, 10}}},
        // A 2 by 10 gap wastes 20 pixels: exactly the slack joins, one pixel less does not.
        {"gap within the slack", {{0, 0, 10, 10}, {12, 0, 20, 10}}, 20, {{0, 0, 20, 10}}},
        {"gap past the slack", {{0, 0, 10, 10}, {12, 0, 20, 10}}, 19, {{0, 0, 10, 10}, {12, 0, 20, 10}}},
        // The newcomer bridges two that stay apart on their own; their union then takes in the third.
        {"joins on in turn", {{0, 0, 10, 10}, {20, 0, 30, 10}, {10, 0, 20, 10}}, 0, {{0, 0, 30, 10}}},
    };
    for (const Case& c : cases) {
        Rect list[8];
        int n = 0;
        for (const Rect& r : c.adds) n = AddMerged(list, n, 8, r, c.slack);
        ASSERT_EQ(n, static_cast<int>(c.after.size())) << c.what;
        for (const Rect& want : c.after) {
            bool found = false;
            for (int i = 0; i < n; ++i) found = found || Same(list[i], want);
            EXPECT_TRUE(found) << c.what << ": " << want.left << "," << want.top << " " << want.right << "," << want.bottom;
        }
    }
}

TEST(RectMerge, AFullListSaysSo) {
    Rect list[2];
    int n = AddMerged(list, 0, 2, Rect{0, 0, 1, 1}, 0);
    n = AddMerged(list, n, 2, Rect{10, 0, 11, 1}, 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(AddMerged(list, n, 2, Rect{1, 0, 2, 1}, 0), 2) << "one that joins needs no room";
    EXPECT_EQ(AddMerged(list, 2, 2, Rect{20, 0, 21, 1}, 0), -1);
}

}  // namespace
