// The present: changed rectangles of the memory surface, merged where that is
// cheaper, copied (or scaled nearest-neighbour) into a window-sized image and
// pushed with XShmPutImage; then one XSync, so that frames never queue up in
// the server and the shared image is free to be written again. A back buffer
// that itself lives in shared memory and is shown at its own size is pushed
// straight from its pixels.
#include "platform/x11/x11_present.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plat::x11 {
namespace {

::Display* dpy = nullptr;
GC fillGc = nullptr;
bool shmAvailable = false;
bool fullPresent = false;     // pushes the whole frame every tick; for measuring what damage saves
bool directPixels = false;    // the visual's pixels are 0x00RRGGBB in 32 bits, as the surface's
unsigned long shmErrors = 0;
int (*previousHandler)(::Display*, XErrorEvent*) = nullptr;

int CountShmError(::Display* d, XErrorEvent* e) {
    ++shmErrors;
    return previousHandler ? previousHandler(d, e) : 0;
}

// Compatible bitmaps whose pixels are a shared segment the server has attached.
constexpr int MaxSharedBitmaps = 4;
struct SharedBitmap {
    uint32_t* pixels;        // nullptr: the slot is free
    XImage* image;           // as wide as the surface's stride
    XShmSegmentInfo shm;
};
SharedBitmap sharedBitmaps[MaxSharedBitmaps];

SharedBitmap* SharedBitmapOf(const uint32_t* pixels) {
    if (!pixels) return nullptr;
    for (SharedBitmap& b : sharedBitmaps)
        if (b.pixels == pixels) return &b;
    return nullptr;
}

int Width(const Rect& r) { return r.right - r.left; }
int Height(const Rect& r) { return r.bottom - r.top; }
long Area(const Rect& r) { return static_cast<long>(Width(r)) * Height(r); }
Rect Union(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
bool Intersect(const Rect& a, const Rect& b, Rect* out) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return false;
    *out = r;
    return true;
}

// Each put costs a request and a round of server bookkeeping; two rectangles
// whose union wastes fewer pixels than this go out as one.
constexpr long MergeSlack = 4096;
constexpr int MaxMergedRects = 48;

int CollectRects(const portable::Damage& damage, const Rect& srcRect, Rect* out) {
    int n = 0;
    Rect bounds{};
    for (int i = 0; i < damage.count; ++i) {
        Rect r;
        if (!Intersect(damage.rects[i], srcRect, &r)) continue;
        bounds = n == 0 ? r : Union(bounds, r);
        if (n < MaxMergedRects) out[n] = r;
        ++n;
    }
    if (n > MaxMergedRects) {
        out[0] = bounds;
        return 1;
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < n && !merged; ++i)
            for (int j = i + 1; j < n && !merged; ++j) {
                Rect u = Union(out[i], out[j]);
                if (Area(u) > Area(out[i]) + Area(out[j]) + MergeSlack) continue;
                out[i] = u;
                out[j] = out[--n];
                merged = true;
            }
    }
    return n;
}

// An image of w x h in a new shared segment the server has attached, or
// nullptr; a failed attach means a remote display, and the socket from then on.
XImage* MakeSharedImage(XShmSegmentInfo* shm, int w, int h) {
    if (!shmAvailable) return nullptr;
    XImage* image = XShmCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), DefaultDepth(dpy, DefaultScreen(dpy)),
                                    ZPixmap, nullptr, shm, w, h);
    if (!image) {
        shmAvailable = false;
        return nullptr;
    }
    shm->shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
    void* mem = shm->shmid >= 0 ? shmat(shm->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (mem != reinterpret_cast<void*>(-1)) {
        shm->shmaddr = image->data = static_cast<char*>(mem);
        shm->readOnly = False;
        XSync(dpy, False);
        unsigned long before = shmErrors;
        previousHandler = XSetErrorHandler(CountShmError);
        XShmAttach(dpy, shm);
        XSync(dpy, False);
        XSetErrorHandler(previousHandler);
        // Marked for removal now, so the segment goes with the process whatever happens.
        shmctl(shm->shmid, IPC_RMID, nullptr);
        if (shmErrors == before) return image;
        shmdt(mem);
    } else if (shm->shmid >= 0) {
        shmctl(shm->shmid, IPC_RMID, nullptr);
    }
    image->data = nullptr;
    XDestroyImage(image);
    shmAvailable = false;
    return nullptr;
}

void MakeImage(PresentTarget& t, int w, int h) {
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    t.image = MakeSharedImage(&t.shm, w, h);
    if (t.image) {
        t.shared = true;
        return;
    }
    t.image = XCreateImage(dpy, visual, depth, ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!t.image) return;
    size_t bytes = (static_cast<size_t>(t.image->bytes_per_line) * h + 63) / 64 * 64;
    t.image->data = static_cast<char*>(std::aligned_alloc(64, bytes));
    if (!t.image->data) {
        XDestroyImage(t.image);
        t.image = nullptr;
    }
}

// Nearest neighbour, sampling at the centre of each destination pixel.
void BuildMaps(PresentTarget& t, const portable::Surface& src, const Rect& from, int dw, int dh) {
    if (t.columnSource && t.mapWidth == dw && t.mapHeight == dh && std::memcmp(&t.mapFrom, &from, sizeof from) == 0)
        return;
    std::free(t.columnSource);
    std::free(t.rowSource);
    t.columnSource = static_cast<int*>(std::malloc(sizeof(int) * dw));
    t.rowSource = static_cast<int*>(std::malloc(sizeof(int) * dh));
    int sw = Width(from), sh = Height(from);
    for (int x = 0; x < dw; ++x)
        t.columnSource[x] = std::clamp(from.left + static_cast<int>((2LL * x + 1) * sw / (2LL * dw)), 0, src.width - 1);
    for (int y = 0; y < dh; ++y)
        t.rowSource[y] = std::clamp(from.top + static_cast<int>((2LL * y + 1) * sh / (2LL * dh)), 0, src.height - 1);
    t.mapWidth = dw;
    t.mapHeight = dh;
    t.mapFrom = from;
}

void StorePixel(XImage* image, int x, int y, uint32_t rgb) {
    if (directPixels) {
        reinterpret_cast<uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line)[x] = rgb;
        return;
    }
    unsigned long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    auto scale = [](unsigned long v, unsigned long mask) {
        if (!mask) return 0UL;
        int shift = __builtin_ctzl(mask);
        unsigned long max = mask >> shift;
        return ((v * max + 127) / 255) << shift;
    };
    XPutPixel(image, x, y, scale(r, image->red_mask) | scale(g, image->green_mask) | scale(b, image->blue_mask));
}

// Copies one source rectangle into the image; returns the destination rectangle it covers, image-relative.
Rect FillImage(PresentTarget& t, const portable::Surface& src, const Rect& from, int dw, int dh, const Rect& r) {
    XImage* image = t.image;
    int sw = Width(from), sh = Height(from);
    if (sw == dw && sh == dh) {
        Rect d{r.left - from.left, r.top - from.top, r.right - from.left, r.bottom - from.top};
        for (int y = r.top; y < r.bottom; ++y) {
            const uint32_t* row = src.pixels + static_cast<size_t>(y) * src.stride;
            if (directPixels) {
                std::memcpy(image->data + static_cast<size_t>(y - from.top) * image->bytes_per_line +
                                sizeof(uint32_t) * d.left,
                            row + r.left, sizeof(uint32_t) * Width(r));
            } else {
                for (int x = r.left; x < r.right; ++x) StorePixel(image, x - from.left, y - from.top, row[x]);
            }
        }
        return d;
    }
    BuildMaps(t, src, from, dw, dh);
    // A little wider than exact: recopying an unchanged pixel is harmless, missing a changed one is not.
    auto lo = [](int v, int s, int d) { return std::max(0, static_cast<int>(static_cast<long long>(v) * d / s) - 1); };
    auto hi = [](int v, int s, int d, int limit) {
        return std::min(limit, static_cast<int>((static_cast<long long>(v) * d + s - 1) / s) + 1);
    };
    Rect d{lo(r.left - from.left, sw, dw), lo(r.top - from.top, sh, dh), hi(r.right - from.left, sw, dw, dw),
           hi(r.bottom - from.top, sh, dh, dh)};
    for (int y = d.top; y < d.bottom; ++y) {
        const uint32_t* row = src.pixels + static_cast<size_t>(t.rowSource[y]) * src.stride;
        if (directPixels) {
            uint32_t* out = reinterpret_cast<uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
            for (int x = d.left; x < d.right; ++x) out[x] = row[t.columnSource[x]];
        } else {
            for (int x = d.left; x < d.right; ++x) StorePixel(image, x, y, row[t.columnSource[x]]);
        }
    }
    return d;
}

// What this present sends: the whole area when the window needs it all, or
// the changed rectangles, merged.
int RectsToSend(const PresentTarget& t, const portable::Damage& damage, const Rect& from, Rect* out) {
    if (t.needFull || fullPresent || damage.all) {
        out[0] = from;
        return 1;
    }
    return CollectRects(damage, from, out);
}

// The bitmap's own pixels go to the server; the XSync that ends the present
// also means the server is done reading them before the next drawing.
void PresentShared(PresentTarget& t, SharedBitmap& b, const Rect& from, const Rect& dstRect,
                   const portable::Damage& damage) {
    Rect rects[MaxMergedRects];
    int n = RectsToSend(t, damage, from, rects);
    if (n == 0) return;
    for (int i = 0; i < n; ++i) {
        const Rect& r = rects[i];
        XShmPutImage(dpy, t.xid, fillGc, b.image, r.left, r.top, dstRect.left + r.left - from.left,
                     dstRect.top + r.top - from.top, Width(r), Height(r), False);
    }
    t.needFull = false;
    XSync(dpy, False);
}

}  // namespace

void InitPresent(::Display* d) {
    dpy = d;
    shmAvailable = XShmQueryExtension(dpy);
    const char* full = std::getenv("NELISAV_FULL_PRESENT");
    fullPresent = full && *full && std::strcmp(full, "0") != 0;
    Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
    int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    int bpp = 0, count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bpp = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    directPixels = bpp == 32 && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF &&
                   ImageByteOrder(dpy) == LSBFirst;
    fillGc = XCreateGC(dpy, RootWindow(dpy, DefaultScreen(dpy)), 0, nullptr);
}

void InitTarget(PresentTarget& t, ::Window xid, int width, int height) {
    t = PresentTarget{};
    t.xid = xid;
    t.width = width;
    t.height = height;
    t.needFull = true;
}

void InvalidateTarget(PresentTarget& t) { t.needFull = true; }

void ReleaseTarget(PresentTarget& t, bool windowAlive) {
    if (t.image) {
        if (t.shared) {
            if (windowAlive) XShmDetach(dpy, &t.shm);
            shmdt(t.shm.shmaddr);
            t.image->data = nullptr;
        } else {
            std::free(t.image->data);
            t.image->data = nullptr;
        }
        XDestroyImage(t.image);
    }
    std::free(t.columnSource);
    std::free(t.rowSource);
    t = PresentTarget{};
}

bool AllocateSharedBitmap(portable::Surface* s, int32_t width, int32_t height) {
    if (!dpy || !directPixels || width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    SharedBitmap* slot = nullptr;
    for (SharedBitmap& b : sharedBitmaps)
        if (!b.pixels && !slot) slot = &b;
    if (!slot) return false;
    int32_t stride = (width + 15) & ~15;   // as plain surfaces: rows 64-byte aligned (the segment is page aligned)
    XImage* image = MakeSharedImage(&slot->shm, stride, height);
    if (!image) return false;
    slot->image = image;
    slot->pixels = reinterpret_cast<uint32_t*>(image->data);
    *s = portable::Surface{slot->pixels, width, height, stride};   // a new segment is zero-filled: black
    return true;
}

bool ReleaseSharedBitmap(portable::Surface* s) {
    SharedBitmap* b = SharedBitmapOf(s->pixels);
    if (!b) return false;
    if (dpy) {
        XShmDetach(dpy, &b->shm);
        XSync(dpy, False);   // the server lets go of the segment before it is unmapped
    }
    shmdt(b->shm.shmaddr);
    b->image->data = nullptr;
    XDestroyImage(b->image);
    *b = SharedBitmap{};
    *s = portable::Surface{};
    return true;
}

void ForgetDisplay() { dpy = nullptr; }

void Present(PresentTarget& t, const portable::Surface& src, const Rect& srcRect, const Rect& dstRect,
             const portable::Damage& damage) {
    Rect from;
    if (!t.xid || !src.pixels || !dpy || !Intersect(srcRect, Rect{0, 0, src.width, src.height}, &from)) return;
    int dw = Width(dstRect), dh = Height(dstRect);
    if (dw <= 0 || dh <= 0) return;
    if (SharedBitmap* b = SharedBitmapOf(src.pixels); b && Width(from) == dw && Height(from) == dh) {
        PresentShared(t, *b, from, dstRect, damage);
        return;
    }
    if (t.image && (t.image->width != dw || t.image->height != dh)) {
        ReleaseTarget(t, true);
        t.needFull = true;
    }
    if (!t.image) {
        ::Window xid = t.xid;
        int w = t.width, h = t.height;
        InitTarget(t, xid, w, h);
        MakeImage(t, dw, dh);
        if (!t.image) return;
    }
    Rect rects[MaxMergedRects];
    int n = RectsToSend(t, damage, from, rects);
    if (n == 0) return;   // nothing changed: nothing goes to the server
    for (int i = 0; i < n; ++i) {
        Rect d = FillImage(t, src, from, dw, dh, rects[i]);
        if (d.left >= d.right || d.top >= d.bottom) continue;
        if (t.shared)
            XShmPutImage(dpy, t.xid, fillGc, t.image, d.left, d.top, dstRect.left + d.left, dstRect.top + d.top,
                         Width(d), Height(d), False);
        else
            XPutImage(dpy, t.xid, fillGc, t.image, d.left, d.top, dstRect.left + d.left, dstRect.top + d.top, Width(d),
                      Height(d));
    }
    t.needFull = false;
    XSync(dpy, False);
}

void FillTarget(PresentTarget& t, const Rect& r, uint32_t pixel) {
    if (!t.xid || r.right <= r.left || r.bottom <= r.top) return;
    unsigned long value = pixel & 0xFFFFFF;
    if (!directPixels) {
        XColor c{};
        c.red = static_cast<unsigned short>(((pixel >> 16) & 0xFF) * 257);
        c.green = static_cast<unsigned short>(((pixel >> 8) & 0xFF) * 257);
        c.blue = static_cast<unsigned short>((pixel & 0xFF) * 257);
        XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c);
        value = c.pixel;
    }
    XSetForeground(dpy, fillGc, value);
    XFillRectangle(dpy, t.xid, fillGc, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                   static_cast<unsigned>(r.bottom - r.top));
    XFlush(dpy);
}

}  // namespace plat::x11
