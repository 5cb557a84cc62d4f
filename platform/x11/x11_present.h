// Showing the memory surface in an X window: a window-sized image in shared
// memory (MIT-SHM; a plain XImage over the socket when the server has no SHM),
// of which only the rectangles that changed are filled and pushed.
#pragma once

#include <cstdint>

#include "platform/portable/surface.h"
#include "platform/x11/x11_xlib.h"

namespace plat::x11 {

struct PresentTarget {
    ::Window xid;
    int width, height;          // the window's size when the target was made
    XImage* image;              // made on the first present, at the destination size
    XShmSegmentInfo shm;
    bool shared;                // image lives in shared memory
    bool needFull;              // exposed or new: the next present pushes everything
    int* columnSource;          // destination column -> source column, for scaled presents
    int* rowSource;
    int mapWidth, mapHeight;    // sizes the two maps were built for
    Rect mapFrom;               // the source rectangle the maps were built for
};

void InitPresent(::Display* dpy);
void InitTarget(PresentTarget& t, ::Window xid, int width, int height);
void InvalidateTarget(PresentTarget& t);
// Frees the image; with windowAlive the server is told to detach the segment.
void ReleaseTarget(PresentTarget& t, bool windowAlive);
void Present(PresentTarget& t, const portable::Surface& src, const Rect& srcRect, const Rect& dstRect,
             const portable::Damage& damage);
void FillTarget(PresentTarget& t, const Rect& r, uint32_t pixel);

// Compatible bitmaps in shared memory: a present of one at its own size hands
// the changed rectangles straight to the server, with no copy into the target's image.
bool AllocateSharedBitmap(portable::Surface* s, int32_t width, int32_t height);
bool ReleaseSharedBitmap(portable::Surface* s);
// The connection is closing: the server forgets the segments by itself.
void ForgetDisplay();

}  // namespace plat::x11
