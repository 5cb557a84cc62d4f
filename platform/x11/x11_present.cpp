// The present: changed rectangles of the memory surface, merged where that is
// cheaper. A surface in a shared segment of its own, shown at 1:1 on a visual
// whose pixels are the surface's, is read by the server straight out of that
// segment: no copy, and each present asks for a completion event, whose
// sequence number tells the drawing layer when it may draw there again.
// Otherwise the rectangles are copied (or scaled by the presents' shared rule,
// shrink.h) one after another into a window-sized shared segment used as a
// ring, and pushed with XShmPutImage. Nothing waits for the server: every
// quarter lap a put asks for a completion event, which comes in with a later
// frame's reading of the connection, and a present that would write over
// pixels the server may not have read yet waits for it (XSync) first. Without
// MIT-SHM a window-sized image goes over the socket, and one XSync keeps
// frames from queueing.
#include "platform/x11/x11_present.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/portable/rect_merge.h"
#include "platform/portable/shrink.h"

namespace plat::x11 {
namespace {

// A display with a colormap (8-bit PseudoColor and the like) shows a pixel as
// the colour of its cell. The frame only ever holds the sprite sheet's colours
// (256 at most), so each gets a read-only cell of the default colormap the
// first time it is drawn, and a table remembers it. When the map has no
// free cell left, the nearest colour among its cells stands in.
struct ColourCell {
    uint32_t rgb;
    unsigned long pixel;
    bool used;
};
constexpr int ColourCells = 1024;   // a power of two, well above the sheet's 256

// The present's state: set up by InitPresent, reset whole by ClosePresent.
struct PresentState {
    ::Display* dpy = nullptr;
    GC fillGc = nullptr;
    bool shmAvailable = false;
    bool fullPresent = false;     // pushes the whole frame every tick; for measuring what damage saves
    bool directPixels = false;    // the visual's pixels are 0x00RRGGBB in 32 bits, as the surface's
    int bitsPerPixel = 32, scanlinePad = 32;   // of the default depth's pixmap format
    unsigned long shmErrors = 0;
    int (*previousHandler)(::Display*, XErrorEvent*) = nullptr;
    bool mappedColours = false;   // the visual has no colour masks: pixels are colormap cells
    ColourCell colourCells[ColourCells] = {};
};
PresentState present;

// Surfaces in shared segments of their own. Kept apart from the present's
// state: a surface can outlive the connection it was attached on (the display
// closed and opened again), and its memory is still a segment to let go of.
struct SharedSurface {
    void* pixels;            // the segment's start; nullptr: the slot is free
    XShmSegmentInfo shm;
    ::Display* attachedTo;   // the connection that knows the segment; nullptr once it has closed
    XImage* image;           // the header the puts read through, for the surface's shape at its last present
    unsigned long lastPut;   // the request of the newest put from it...
    bool reading;            // ...which the server may not have finished yet
};
constexpr int MaxSharedSurfaces = 4;
struct SharedSurfaces {
    SharedSurface slots[MaxSharedSurfaces];
};
SharedSurfaces shared;

int CountShmError(::Display* d, XErrorEvent* e) {
    ++present.shmErrors;
    return present.previousHandler ? present.previousHandler(d, e) : 0;
}

using portable::IntersectRects;
using portable::RectHeight;
using portable::RectUnion;
using portable::RectWidth;

// The server's row length for an image of this width, as it reads shared images.
size_t BytesPerLine(int width) {
    size_t bits = static_cast<size_t>(width) * present.bitsPerPixel;
    return (bits + present.scanlinePad - 1) / present.scanlinePad * present.scanlinePad / 8;
}

// Each put costs a request and a round of server bookkeeping: rectangles are
// merged as every present merges them (rect_merge.h); more than this many go
// out as their bounds.
constexpr int MaxMergedRects = 48;

int CollectRects(const portable::Damage& damage, const Rect& srcRect, Rect* out) {
    int n = 0;
    Rect bounds{};
    for (int i = 0, seen = 0; i < damage.count; ++i) {
        Rect r;
        if (!IntersectRects(damage.rects[i], srcRect, &r)) continue;
        bounds = seen++ == 0 ? r : RectUnion(bounds, r);
        if (n >= 0) n = portable::AddMerged(out, n, MaxMergedRects, r, portable::PresentMergeSlack);
    }
    if (n < 0) {
        out[0] = bounds;
        return 1;
    }
    return n;
}

// A new segment of `bytes` that the server has attached, marked for removal
// so that it goes with the process whatever happens; false when there is
// none, and a failed attach means a remote display: the socket from then on.
bool AttachSegment(XShmSegmentInfo* shm, size_t bytes) {
    shm->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* mem = shm->shmid >= 0 ? shmat(shm->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (mem != reinterpret_cast<void*>(-1)) {
        shm->shmaddr = static_cast<char*>(mem);
        shm->readOnly = False;
        if (!NothingOutstanding(present.dpy)) XSync(present.dpy, False);   // earlier errors go to the usual handler
        unsigned long before = present.shmErrors;
        present.previousHandler = XSetErrorHandler(CountShmError);
        XShmAttach(present.dpy, shm);
        XSync(present.dpy, False);
        XSetErrorHandler(present.previousHandler);
        shmctl(shm->shmid, IPC_RMID, nullptr);
        if (present.shmErrors == before) return true;
        shmdt(mem);
    } else if (shm->shmid >= 0) {
        shmctl(shm->shmid, IPC_RMID, nullptr);
    }
    present.shmAvailable = false;
    return false;
}

// An image of w x h in a new shared segment the server has attached, or nullptr.
XImage* MakeSharedImage(XShmSegmentInfo* shm, int w, int h) {
    if (!present.shmAvailable) return nullptr;
    XImage* image = XShmCreateImage(present.dpy, DefaultVisual(present.dpy, DefaultScreen(present.dpy)), DefaultDepth(present.dpy, DefaultScreen(present.dpy)),
                                    ZPixmap, nullptr, shm, w, h);
    if (!image) {
        present.shmAvailable = false;
        return nullptr;
    }
    if (AttachSegment(shm, static_cast<size_t>(image->bytes_per_line) * h)) {
        image->data = shm->shmaddr;
        return image;
    }
    XDestroyImage(image);
    return nullptr;
}

SharedSurface* SharedSurfaceOf(const void* pixels) {
    for (SharedSurface& s : shared.slots)
        if (s.pixels && s.pixels == pixels) return &s;
    return nullptr;
}

// The shared surface a 1:1 present can send straight from: one this connection knows.
SharedSurface* SendableSurface(const void* pixels) {
    SharedSurface* s = SharedSurfaceOf(pixels);
    return s && present.dpy && s->attachedTo == present.dpy ? s : nullptr;
}

void DropImageHeader(SharedSurface& s) {
    if (!s.image) return;
    s.image->data = nullptr;   // the segment is not the header's to free
    XDestroyImage(s.image);
    s.image = nullptr;
}

void MakeImage(PresentTarget& t, int w, int h) {
    Visual* visual = DefaultVisual(present.dpy, DefaultScreen(present.dpy));
    int depth = DefaultDepth(present.dpy, DefaultScreen(present.dpy));
    t.image = MakeSharedImage(&t.shm, w, h);
    if (t.image) {
        t.shared = true;
        return;
    }
    t.image = XCreateImage(present.dpy, visual, depth, ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!t.image) return;
    size_t bytes = (static_cast<size_t>(t.image->bytes_per_line) * h + 63) / 64 * 64;
    t.image->data = static_cast<char*>(std::aligned_alloc(64, bytes));
    if (!t.image->data) {
        XDestroyImage(t.image);
        t.image = nullptr;
    }
}


unsigned long NearestCell(uint32_t rgb) {
    Colormap map = DefaultColormap(present.dpy, DefaultScreen(present.dpy));
    XColor cells[256];
    int n = std::min(DefaultVisual(present.dpy, DefaultScreen(present.dpy))->map_entries, 256);
    for (int i = 0; i < n; ++i) cells[i].pixel = static_cast<unsigned long>(i);
    XQueryColors(present.dpy, map, cells, n);
    long best = -1;
    unsigned long pixel = 0;
    for (int i = 0; i < n; ++i) {
        long dr = (cells[i].red >> 8) - static_cast<long>((rgb >> 16) & 0xFF);
        long dg = (cells[i].green >> 8) - static_cast<long>((rgb >> 8) & 0xFF);
        long db = (cells[i].blue >> 8) - static_cast<long>(rgb & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) best = d, pixel = cells[i].pixel;
    }
    return pixel;
}

unsigned long CellOf(uint32_t rgb) {
    rgb &= 0xFFFFFF;
    uint32_t at = (rgb * 2654435761u) >> 22;   // 10 bits
    for (int probe = 0; probe < ColourCells; ++probe, at = (at + 1) & (ColourCells - 1)) {
        ColourCell& c = present.colourCells[at];
        if (c.used && c.rgb == rgb) return c.pixel;
        if (c.used) continue;
        XColor x{};
        x.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
        x.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
        x.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
        x.flags = DoRed | DoGreen | DoBlue;
        c = ColourCell{rgb, XAllocColor(present.dpy, DefaultColormap(present.dpy, DefaultScreen(present.dpy)), &x) ? x.pixel : NearestCell(rgb),
                       true};
        return c.pixel;
    }
    return NearestCell(rgb);   // the table is full: never with the sheet's colours
}

uint32_t NativePixel(const XImage* image, uint32_t rgb) {
    if (present.mappedColours) return static_cast<uint32_t>(CellOf(rgb));
    unsigned long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    auto scale = [](unsigned long v, unsigned long mask) {
        if (!mask) return 0UL;
        int shift = __builtin_ctzl(mask);
        unsigned long max = mask >> shift;
        return ((v * max + 127) / 255) << shift;
    };
    return static_cast<uint32_t>(scale(r, image->red_mask) | scale(g, image->green_mask) | scale(b, image->blue_mask));
}

// Writes what the window shows in destination rectangle d into `image`, whose
// pixel (0, 0) stands for destination pixel (ox, oy).
void FillPixels(XImage* image, int ox, int oy, const portable::Surface& src, const Rect& from, int dw, int dh,
                const Rect& d) {
    bool scaled = RectWidth(from) != dw || RectHeight(from) != dh;
    constexpr int Chunk = 512;
    uint32_t scaledPixels[Chunk];
    if (scaled && present.directPixels) {   // the window's pixels are the surface's: scaled straight into the image
        auto* corner = reinterpret_cast<uint32_t*>(image->data + static_cast<size_t>(d.top - oy) * image->bytes_per_line) +
                       (d.left - ox);
        portable::ScaleRect(src, from, dw, dh, d, corner, static_cast<size_t>(image->bytes_per_line) / sizeof(uint32_t));
        return;
    }
    for (int y = d.top; y < d.bottom; ++y) {
        char* line = image->data + static_cast<size_t>(y - oy) * image->bytes_per_line;
        if (!scaled) {
            const uint32_t* row = src.pixels + static_cast<size_t>(y + from.top) * src.stride + from.left;
            if (present.directPixels) {
                std::memcpy(line + sizeof(uint32_t) * (d.left - ox), row + d.left, sizeof(uint32_t) * RectWidth(d));
            } else {
                for (int x = d.left; x < d.right; ++x) XPutPixel(image, x - ox, y - oy, NativePixel(image, row[x]));
            }
        } else {
            for (int x = d.left; x < d.right; x += Chunk) {
                int end = std::min(d.right, x + Chunk);
                portable::ScaleRow(src, from, dw, dh, y, x, end, scaledPixels);
                for (int k = x; k < end; ++k) XPutPixel(image, k - ox, y - oy, NativePixel(image, scaledPixels[k - x]));
            }
        }
    }
}

// What this present sends, in source coordinates: the changed rectangles,
// merged; or the whole area when the window needs it all. A window needs it
// all after the server cleared it (mapped, exposed, made anew: our windows'
// background is black), and elsewhere still shows the last present, so where
// the drawing layer knows the surface black and unchanged, nothing need go:
// the parts that may be lit are added to the changes instead.
int RectsToSend(const PresentTarget& t, const portable::Damage& damage, const Rect& from, Rect* out) {
    if (present.fullPresent || damage.all || (t.needFull && damage.litCount < 0)) {
        out[0] = from;
        return 1;
    }
    if (!t.needFull) return CollectRects(damage, from, out);
    portable::Damage both;
    both.count = damage.count;
    std::copy(damage.rects, damage.rects + damage.count, both.rects);
    for (int i = 0; i < damage.litCount; ++i) {
        if (both.count == portable::MaxDamageRects) {
            out[0] = from;
            return 1;
        }
        both.rects[both.count++] = damage.lit[i];
    }
    return CollectRects(both, from, out);
}

// The part of destination rectangle dst (window coordinates) that lies on the
// screen, relative to dst. A window can be far larger than the screen; only
// this part is ever drawn, so only this part needs staging.
Rect ShownPart(::Window xid, const Rect& dst) {
    int x = 0, y = 0;
    ::Window child;
    ::Window root = RootWindow(present.dpy, DefaultScreen(present.dpy));
    Rect whole{0, 0, RectWidth(dst), RectHeight(dst)};
    if (!XTranslateCoordinates(present.dpy, xid, root, dst.left, dst.top, &x, &y, &child)) return whole;
    Rect screen{-x, -y, -x + DisplayWidth(present.dpy, DefaultScreen(present.dpy)), -y + DisplayHeight(present.dpy, DefaultScreen(present.dpy))};
    Rect shown{};
    return IntersectRects(whole, screen, &shown) ? shown : Rect{};
}

bool ServerHasRead(unsigned long serial) { return static_cast<long>(LastKnownRequestProcessed(present.dpy) - serial) >= 0; }

// Makes room in a staging ring of `capacity` bytes for `bytes` from ring
// position `start`: the server must have read what it sent from there one lap
// ago, and a fence must be free. A present asks for a completion event only
// every quarter lap, and those have come in long before the ring comes round;
// XSync is the last resort.
void ReserveRing(PresentTarget& t, size_t capacity, uint64_t start, size_t bytes) {
    while (t.fenceCount > 0 && ServerHasRead(t.fences[0].serial)) {
        t.readUpTo = t.fences[0].upTo;
        std::memmove(t.fences, t.fences + 1, sizeof(t.fences[0]) * --t.fenceCount);
    }
    if (start + bytes - t.readUpTo <= capacity && t.fenceCount < PresentTarget::MaxFences) return;
    XSync(present.dpy, False);
    t.readUpTo = start;   // everything sent so far has been read
    t.fenceCount = 0;
}

// Each present's rectangles go one after another into the staging ring,
// their rows packed tight, and the image header is pointed at them for its
// put, so the server reads each in one sweep. Nothing waits for the server.
void PresentPacked(PresentTarget& t, const portable::Surface& src, const Rect& from, const Rect& dstRect,
                   const Rect* dest, int n) {
    int dw = RectWidth(dstRect), dh = RectHeight(dstRect);
    size_t capacity = BytesPerLine(RectWidth(t.shown)) * RectHeight(t.shown);   // the segment holds all that is shown
    Rect whole = t.shown;
    size_t bytes = 0;
    for (int i = 0; i < n; ++i) bytes += BytesPerLine(RectWidth(dest[i])) * RectHeight(dest[i]);
    if (bytes > capacity) {   // overlapping rectangles add up to more than the window: send it whole
        dest = &whole;
        n = 1;
        bytes = capacity;
    }
    uint64_t start = t.written;
    size_t at = static_cast<size_t>(start % capacity);
    if (at + bytes > capacity) {   // a present never wraps: the ring's tail is left unused this lap
        start += capacity - at;
        at = 0;
    }
    ReserveRing(t, capacity, start, bytes);
    XImage* image = t.image;
    char* base = t.shm.shmaddr + at;
    bool fence = t.lastFence == 0 || start + bytes - t.lastFence >= capacity / 4;
    size_t offset = 0;
    for (int i = 0; i < n; ++i) {
        const Rect& d = dest[i];
        image->width = RectWidth(d);
        image->height = RectHeight(d);
        image->bytes_per_line = static_cast<int>(BytesPerLine(RectWidth(d)));
        image->data = base + offset;
        FillPixels(image, d.left, d.top, src, from, dw, dh, d);
        XShmPutImage(present.dpy, t.xid, present.fillGc, image, 0, 0, dstRect.left + d.left, dstRect.top + d.top, RectWidth(d), RectHeight(d),
                     fence && i == n - 1);
        offset += static_cast<size_t>(image->bytes_per_line) * RectHeight(d);
    }
    t.written = start + bytes;
    if (fence) {
        t.fences[t.fenceCount++] = PresentTarget::Fence{t.written, NextRequest(present.dpy) - 1};
        t.lastFence = t.written;
    }
    // No flush here: the message loop's next look at the connection sends the
    // puts (XPending flushes), and a flush of its own would read the socket once more.
}

// A shared surface at 1:1: each rectangle is put straight from the surface's
// segment, and the last put asks for the completion event. That event's
// sequence number, read with whatever comes in next, says that the server has
// finished reading (SharedReadDone). False when no image header can be made.
bool PresentDirect(PresentTarget& t, SharedSurface& s, const portable::Surface& src, const Rect& from,
                   const Rect& dstRect, const Rect* dest, int n) {
    if (!s.image || s.image->width != src.stride || s.image->height != src.height) {
        DropImageHeader(s);
        s.image = XShmCreateImage(present.dpy, DefaultVisual(present.dpy, DefaultScreen(present.dpy)),
                                  DefaultDepth(present.dpy, DefaultScreen(present.dpy)), ZPixmap,
                                  static_cast<char*>(s.pixels), &s.shm, src.stride, src.height);
        if (!s.image) return false;
    }
    for (int i = 0; i < n; ++i) {
        const Rect& d = dest[i];
        XShmPutImage(present.dpy, t.xid, present.fillGc, s.image, from.left + d.left, from.top + d.top, dstRect.left + d.left,
                     dstRect.top + d.top, RectWidth(d), RectHeight(d), i == n - 1);
    }
    s.lastPut = NextRequest(present.dpy) - 1;
    s.reading = true;
    return true;   // sent with the message loop's next look at the connection, as the packed puts are
}

// Over the socket each put carries its pixels, so the image of the shown part can
// be written again at once; the XSync keeps frames from piling up in the server.
void PresentPlain(PresentTarget& t, const portable::Surface& src, const Rect& from, const Rect& dstRect,
                  const Rect* dest, int n) {
    int dw = RectWidth(dstRect), dh = RectHeight(dstRect);
    for (int i = 0; i < n; ++i) {
        const Rect& d = dest[i];
        FillPixels(t.image, t.shown.left, t.shown.top, src, from, dw, dh, d);
        XPutImage(present.dpy, t.xid, present.fillGc, t.image, d.left - t.shown.left, d.top - t.shown.top, dstRect.left + d.left,
                  dstRect.top + d.top, RectWidth(d), RectHeight(d));
    }
    XSync(present.dpy, False);
}

}  // namespace

void InitPresent(::Display* d) {
    present.dpy = d;
    present.shmAvailable = XShmQueryExtension(present.dpy);
    const char* full = std::getenv("NELISAV_FULL_PRESENT");
    present.fullPresent = full && *full && std::strcmp(full, "0") != 0;
    Visual* v = DefaultVisual(present.dpy, DefaultScreen(present.dpy));
    int depth = DefaultDepth(present.dpy, DefaultScreen(present.dpy));
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(present.dpy, &count);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) {
            present.bitsPerPixel = formats[i].bits_per_pixel;
            present.scanlinePad = formats[i].scanline_pad;
        }
    if (formats) XFree(formats);
    present.mappedColours = v->c_class != TrueColor && v->c_class != DirectColor;
    present.directPixels = present.bitsPerPixel == 32 && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF &&
                   ImageByteOrder(present.dpy) == LSBFirst;
    present.fillGc = XCreateGC(present.dpy, RootWindow(present.dpy, DefaultScreen(present.dpy)), 0, nullptr);
}

void InitTarget(PresentTarget& t, ::Window xid, int width, int height) {
    t = PresentTarget{};
    t.xid = xid;
    t.width = width;
    t.height = height;
    t.needFull = true;
}

void InvalidateTarget(PresentTarget& t) { t.needFull = true; }
void TargetMayHaveMoved(PresentTarget& t) { t.shownKnown = false; }

void ReleaseTarget(PresentTarget& t, bool windowAlive) {
    if (t.image) {
        if (t.shared) {
            // The server reads what is still queued before it lets go of the segment.
            if (windowAlive) XShmDetach(present.dpy, &t.shm);
            shmdt(t.shm.shmaddr);
        } else {
            std::free(t.image->data);
        }
        t.image->data = nullptr;
        XDestroyImage(t.image);
    }
    t = PresentTarget{};
}

void ClosePresent() {
    if (present.dpy && present.fillGc) XFreeGC(present.dpy, present.fillGc);
    for (SharedSurface& s : shared.slots) {   // the server forgets the segments; ours stay mapped until released
        DropImageHeader(s);
        s.attachedTo = nullptr;
        s.reading = false;
    }
    present = {};
}

void* AllocateShared(size_t bytes) {
    if (!present.dpy || !present.shmAvailable || !present.directPixels || present.mappedColours) return nullptr;
    SharedSurface* slot = nullptr;
    for (SharedSurface& s : shared.slots)
        if (!s.pixels && !slot) slot = &s;
    if (!slot) return nullptr;
    XShmSegmentInfo shm{};
    if (!AttachSegment(&shm, bytes)) return nullptr;
    // Sprites' rows lie a screen's width apart: large pages spare the page
    // walks where the system lets shared memory have them (a hint otherwise).
    madvise(shm.shmaddr, bytes, MADV_HUGEPAGE);
    *slot = SharedSurface{shm.shmaddr, shm, present.dpy, nullptr, 0, false};
    return shm.shmaddr;   // a new segment is zero: black
}

bool ReleaseShared(void* pixels) {
    SharedSurface* s = pixels ? SharedSurfaceOf(pixels) : nullptr;
    if (!s) return false;
    DropImageHeader(*s);
    // The server reads what is still queued before it lets go of the segment,
    // and keeps its own mapping until then.
    if (s->attachedTo && s->attachedTo == present.dpy) XShmDetach(present.dpy, &s->shm);
    shmdt(s->shm.shmaddr);
    *s = SharedSurface{};
    return true;
}

bool SharedReadDone(const void* pixels) {
    SharedSurface* s = pixels ? SharedSurfaceOf(pixels) : nullptr;
    if (!s || !s->reading) return true;
    if (s->attachedTo != present.dpy || !present.dpy || ServerHasRead(s->lastPut)) s->reading = false;
    return !s->reading;
}

// Normally the completion came in long ago; else what has arrived is read
// without waiting, and only a server still behind is waited for.
void AwaitSharedRead(const void* pixels) {
    if (SharedReadDone(pixels)) return;
    XEventsQueued(present.dpy, QueuedAfterReading);
    if (SharedReadDone(pixels)) return;
    XSync(present.dpy, False);
    SharedSurfaceOf(pixels)->reading = false;
}

void Present(PresentTarget& t, const portable::Surface& src, const Rect& srcRect, const Rect& dstRect,
             const portable::Damage& damage) {
    Rect from;
    if (!t.xid || !src.pixels || !present.dpy || !IntersectRects(srcRect, Rect{0, 0, src.width, src.height}, &from)) return;
    int dw = RectWidth(dstRect), dh = RectHeight(dstRect);
    if (dw <= 0 || dh <= 0) return;
    if (!t.shownKnown) {   // a round trip: once, and again only after the window changed
        t.shown = ShownPart(t.xid, dstRect);
        t.shownKnown = true;
    }
    int iw = RectWidth(t.shown), ih = RectHeight(t.shown);
    if (iw <= 0 || ih <= 0) return;   // nothing of it is on the screen
    bool scaled = RectWidth(from) != dw || RectHeight(from) != dh;
    SharedSurface* direct = scaled ? nullptr : SendableSurface(src.pixels);
    if (!direct && t.image && (t.imageWidth != iw || t.imageHeight != ih)) {
        ::Window xid = t.xid;
        int w = t.width, h = t.height;
        Rect shown = t.shown;
        ReleaseTarget(t, true);
        InitTarget(t, xid, w, h);
        t.shown = shown;
        t.shownKnown = true;
    }
    if (!direct && !t.image) {
        MakeImage(t, iw, ih);
        if (!t.image) return;
        t.imageWidth = iw;
        t.imageHeight = ih;
    }
    Rect rects[MaxMergedRects];
    int n = RectsToSend(t, damage, from, rects);
    int m = 0;   // the window rectangles that show them
    for (int i = 0; i < n; ++i) {
        Rect d;
        if (!IntersectRects(portable::ScaledArea(from, dw, dh, rects[i]), t.shown, &d)) continue;
        if (scaled) m = portable::AddMerged(rects, m, i + 1, d, 0);   // rects[m..] are still to be read: m <= i
        else rects[m++] = d;
    }
    if (m == 0) return;   // nothing changed: nothing goes to the server
    if (direct && PresentDirect(t, *direct, src, from, dstRect, rects, m)) {
        t.needFull = false;
        return;
    }
    if (!t.image) {   // no header for the shared surface: staged as any other
        MakeImage(t, iw, ih);
        if (!t.image) return;
        t.imageWidth = iw;
        t.imageHeight = ih;
    }
    if (t.shared) PresentPacked(t, src, from, dstRect, rects, m);
    else PresentPlain(t, src, from, dstRect, rects, m);
    t.needFull = false;
}

void FillTarget(PresentTarget& t, const Rect& r, uint32_t pixel) {
    if (!t.xid || r.right <= r.left || r.bottom <= r.top) return;
    unsigned long value = pixel & 0xFFFFFF;
    if (present.mappedColours) {
        value = CellOf(pixel);
    } else if (!present.directPixels) {
        XColor c{};
        c.red = static_cast<unsigned short>(((pixel >> 16) & 0xFF) * 257);
        c.green = static_cast<unsigned short>(((pixel >> 8) & 0xFF) * 257);
        c.blue = static_cast<unsigned short>((pixel & 0xFF) * 257);
        XAllocColor(present.dpy, DefaultColormap(present.dpy, DefaultScreen(present.dpy)), &c);
        value = c.pixel;
    }
    XSetForeground(present.dpy, present.fillGc, value);
    XFillRectangle(present.dpy, t.xid, present.fillGc, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                   static_cast<unsigned>(r.bottom - r.top));
    XFlush(present.dpy);
}

}  // namespace plat::x11
