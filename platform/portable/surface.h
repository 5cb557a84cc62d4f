// What the Linux backends share about drawing: 32-bit pixel surfaces behind the
// memory drawing contexts, the list of rectangles drawn since the last present,
// and the two hooks through which the portable GDI reaches a real window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace plat::portable {

// Rectangles as the drawing code and the presents work with them: [left, right) x [top, bottom).
inline int32_t RectWidth(const Rect& r) { return r.right - r.left; }
inline int32_t RectHeight(const Rect& r) { return r.bottom - r.top; }
inline int64_t RectArea(const Rect& r) { return int64_t{RectWidth(r)} * RectHeight(r); }
inline bool RectEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }
// Whether a and b share a pixel; inner lies wholly inside outer.
inline bool RectsOverlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
inline bool RectContains(const Rect& outer, const Rect& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom;
}
inline Rect RectUnion(const Rect& a, const Rect& b) {
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}
// The common part of a and b; empty (see RectEmpty) when they do not overlap.
inline Rect RectIntersection(const Rect& a, const Rect& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}
// True with *out set when a and b overlap.
inline bool IntersectRects(const Rect& a, const Rect& b, Rect* out) {
    Rect r = RectIntersection(a, b);
    if (RectEmpty(r)) return false;
    *out = r;
    return true;
}
inline Rect OffsetRect(const Rect& r, int32_t dx, int32_t dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Pixels are 0x00RRGGBB; black is all zero bits and white all one bits
// (0xFFFFFFFF), which the mask passes of the compositor rely on.
struct Surface {
    uint32_t* pixels;    // top row first, 64-byte aligned
    int32_t width;
    int32_t height;
    int32_t stride;      // in pixels
};

// Rectangles of a memory surface changed since it was last presented, in its
// own pixels, clipped. When more pile up than fit, `all` is set instead.
constexpr int MaxDamageRects = 256;
struct Damage {
    int count = 0;
    bool all = false;
    Rect rects[MaxDamageRects];   // the first `count`; left as they are, so that a list costs nothing to start
    // Where the surface may hold pixels other than black, when the drawing
    // layer knows (litCount >= 0): outside these it is black. A window the
    // server cleared to black then needs only these and the damage.
    int litCount = -1;
    const Rect* lit = nullptr;
};

// The memory surface selected into a memory context, or nullptr.
const Surface* SurfaceOfDc(Dc dc);
// The bitmap selected into a memory context, or nullptr.
Bitmap BitmapOfDc(Dc dc);
// The damage of a memory context's surface since its last present.
const Damage* DamageOfDc(Dc dc);

// Backend hooks, implemented once per Linux backend:
// copy srcRect of src into dstRect of the window's client area (scaled when the
// sizes differ); `damage` says which parts of src changed since the last present.
void PresentToWindow(Window w, const Surface& src, const Rect& srcRect, const Rect& dstRect, const Damage& damage);
// fill a rectangle of the window's client area with one pixel value.
void FillWindowRect(Window w, const Rect& r, uint32_t pixel);

}  // namespace plat::portable

namespace plat::portable {
// Surfaces the backends keep for their windows.
bool AllocateSurface(Surface* s, int32_t width, int32_t height);   // black, 64-byte aligned rows
void FreeSurface(Surface* s);

}  // namespace plat::portable
