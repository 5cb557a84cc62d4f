// How the Linux presents scale the playfield into a window of another size,
// one rule for the X11 and the headless present: along an axis that shrinks,
// a window pixel shows the average of the source pixels whose centres fall
// on it (a box filter, as HALFTONE stretching does on Windows), so a small
// preview keeps every sprite as a patch of its colours instead of dropping
// most of its pixels; along an axis that grows or keeps its size, it shows
// the source pixel under its centre (grown by a whole factor, as on a HiDPI
// screen, each source pixel becomes a crisp square of window pixels).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/portable/surface.h"

namespace plat::portable {

// The window pixels, inside a dw x dh destination and counted from its top
// left, that show the source rectangle r of `from`.
Rect ScaledArea(const Rect& from, int32_t dw, int32_t dh, const Rect& r);

// Destination row y, columns [x0, x1), of `from` (inside src) scaled onto
// dw x dh, into out[0 .. x1 - x0): 0x00RRGGBB pixels, pure white all ones as
// in the surface.
void ScaleRow(const Surface& src, const Rect& from, int32_t dw, int32_t dh, int32_t y, int32_t x0, int32_t x1,
              uint32_t* out);

// Destination rectangle d (inside dw x dh, counted from its top left) of
// `from` scaled onto dw x dh, into out: row y of d at out + (y - d.top) *
// outStride. Cheaper than row by row, as the steps along each axis are set
// up once for the rectangle.
void ScaleRect(const Surface& src, const Rect& from, int32_t dw, int32_t dh, const Rect& d, uint32_t* out,
               size_t outStride);

// Scales `from` of src onto the rectangle `to` of dst, clipped to dst; with
// `changed` only where those source rectangles show.
void ScaleSurface(const Surface& src, const Rect& from, const Surface& dst, const Rect& to, const Damage* changed);

}  // namespace plat::portable
