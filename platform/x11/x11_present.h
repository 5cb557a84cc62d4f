// Showing the memory surface in an X window. A surface that lives in a
// shared segment of its own (AllocateShared) is sent from at 1:1, its changed
// rectangles read by the server straight out of it. Otherwise (scaled, a
// visual whose pixels differ from the surface's, a surface in plain memory)
// the rectangles that changed are packed into a staging segment the size of
// the window's part on the screen in shared memory (MIT-SHM) and pushed
// without waiting for the server; without SHM a plain window-sized XImage
// goes over the socket.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/portable/surface.h"
#include "platform/x11/x11_xlib.h"

namespace plat::x11 {

struct PresentTarget {
    ::Window xid;
    int width, height;          // the window's size when the target was made
    XImage* image;              // made on the first present; shared: its header is re-pointed for each put
    int imageWidth, imageHeight;   // the size the image was made for: the shown part of the destination
    Rect shown;                 // the destination's part on the screen, relative to the destination;
                                // the staging follows it, never a foreign window's whole size
    bool shownKnown;
    XShmSegmentInfo shm;
    bool shared;                // image lives in shared memory
    uint64_t written;           // bytes put into the shared segment, used as a ring, so far;
                                // a position is this modulo the segment's size
    uint64_t readUpTo;          // the server has read everything written before this
    uint64_t lastFence;         // `written` when a completion event was last asked for
    struct Fence {
        uint64_t upTo;          // read up to here once the server has processed...
        unsigned long serial;   // ...this request, the put that asked for the event
    };
    static constexpr int MaxFences = 8;
    Fence fences[MaxFences];
    int fenceCount;
    bool needFull;              // exposed or new (cleared to black): the next present pushes all that may be lit
};

void InitPresent(::Display* dpy);
void InitTarget(PresentTarget& t, ::Window xid, int width, int height);
void InvalidateTarget(PresentTarget& t);
// The window may have moved or changed size: its part on the screen is looked up again.
void TargetMayHaveMoved(PresentTarget& t);
// Frees the image; with windowAlive the server is told to detach the segment.
void ReleaseTarget(PresentTarget& t, bool windowAlive);
void Present(PresentTarget& t, const portable::Surface& src, const Rect& srcRect, const Rect& dstRect,
             const portable::Damage& damage);
void FillTarget(PresentTarget& t, const Rect& r, uint32_t pixel);

// Surface memory in a segment the server has attached, zero-filled, when the
// display can show it without a copy (MIT-SHM on a visual whose pixels are
// the surface's); nullptr otherwise. ReleaseShared is false for memory it did not give.
void* AllocateShared(size_t bytes);
bool ReleaseShared(void* pixels);
// After a 1:1 present from a shared surface the server may still be reading
// it: SharedReadDone says, from what has already come in (no round trip),
// whether it has finished; AwaitSharedRead waits until it has.
bool SharedReadDone(const void* pixels);
void AwaitSharedRead(const void* pixels);

// The connection is about to close (its targets released): the present lets
// go of it; the server forgets the segments by itself.
void ClosePresent();

}  // namespace plat::x11
