// The one way the Linux side merges rectangles: the presents' changed
// rectangles (each costs a request or a copy and a pass of the compositor's
// renderer) and the scaled areas a shrinking present draws.
#pragma once

#include <cstdint>

#include "platform/portable/surface.h"

namespace plat::portable {

// Two rectangles a present sends whose union wastes at most this many pixels go as one.
inline constexpr int64_t PresentMergeSlack = 4096;

// Adds r to the `count` rectangles of list, which has room for `capacity`:
// first r joins every rectangle whose union with it wastes at most `slack`
// pixels, the union joining on in turn, so no two in the list would merge.
// Returns the new count, or -1 when the list has no room for what is left of
// r; the list is then unfit for use and the caller takes everything instead.
inline int AddMerged(Rect* list, int count, int capacity, Rect r, int64_t slack) {
    for (int j = 0; j < count;) {
        Rect u = RectUnion(list[j], r);
        if (RectArea(u) > RectArea(list[j]) + RectArea(r) + slack) {
            ++j;
            continue;
        }
        r = u;
        list[j] = list[--count];
        j = 0;
    }
    if (count >= capacity) return -1;
    list[count] = r;
    return count + 1;
}

}  // namespace plat::portable
