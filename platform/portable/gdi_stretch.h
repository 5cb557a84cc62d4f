// The general blit: any source rectangle scaled into any destination one,
// nearest neighbour, converting every source pixel it visits; and the copy of
// one memory surface into another.
#pragma once

#include <cstdint>

#include "platform/portable/gdi_dib.h"
#include "platform/portable/surface.h"

namespace plat::portable::gdi {

// Draws the source rectangle of the DIB into the destination rectangle with
// SRCCOPY, SRCAND or SRCPAINT, writing only the pixels inside the clip c.
AndResult StretchDib(Dword rop, const Surface& dst, const Rect& c, int32_t xDest, int32_t yDest, int32_t destWidth,
                     int32_t destHeight, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                     const uint8_t* bits, const DibInfo& dib);

// Copies `from` of src into `to` of dst, scaled when the sizes differ, clipped to dst.
void CopyScaled(const Surface& src, const Rect& from, const Surface& dst, const Rect& to);

}  // namespace plat::portable::gdi
