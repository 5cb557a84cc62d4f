// Where a bitmap may hold pixels that are not black.
#include "platform/portable/lit_areas.h"

#include <cstdint>

#include "platform/portable/surface.h"

namespace plat::portable::gdi {

bool MayBeLit(const LitAreas& lit, const Rect& c) {
    for (int i = 0; i < lit.count; ++i)
        if (RectsOverlap(lit.rects[i], c)) return true;
    return false;
}

void AddLit(LitAreas& lit, const Rect& c) {
    for (int i = 0; i < lit.count; ++i)
        if (RectContains(lit.rects[i], c)) return;
    if (lit.count == MaxLitRects) {
        // Full: the pair whose bounds add the least area becomes one; larger than
        // needed only means an AND that could have been left out is done.
        int bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (int i = 0; i < lit.count; ++i)
            for (int j = i + 1; j < lit.count; ++j) {
                int64_t growth = RectArea(RectUnion(lit.rects[i], lit.rects[j])) - RectArea(lit.rects[i]) - RectArea(lit.rects[j]);
                if (growth < best) best = growth, bi = i, bj = j;
            }
        lit.rects[bi] = RectUnion(lit.rects[bi], lit.rects[bj]);
        lit.rects[bj] = lit.rects[--lit.count];
    }
    lit.rects[lit.count++] = c;
}

void ShrinkLit(LitAreas& lit, const Rect& done, const Rect& left) {
    for (int i = 0; i < lit.count;) {
        Rect& r = lit.rects[i];
        if (RectContains(done, r)) {
            Rect k = RectIntersection(r, left);
            if (RectEmpty(k)) {
                r = lit.rects[--lit.count];
                continue;
            }
            r = k;
        }
        ++i;
    }
}

}  // namespace plat::portable::gdi
