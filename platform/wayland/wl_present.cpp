// The saver's pictures on Wayland: wl_shm buffers per surface (one in use
// where the compositor lets a buffer go by the frame callback of its commit,
// two where it holds it until the next commit), the
// changed rectangles of the playfield copied into one the compositor has
// released, and commits damaged only where the picture changed.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/portable/rect_merge.h"
#include "platform/portable/shrink.h"
#include "platform/portable/surface.h"
#include "platform/wayland/wl_state.h"

namespace plat::wayland {
namespace {

using portable::Damage;
using portable::Surface;

// The playfield's pixels leave their fourth byte 0; a wl_shm XRGB buffer
// ignores it, but whatever reads the buffer as ARGB (screenshot tools) would
// find it transparent. The copies into the buffers set it on the way.
constexpr uint32_t Opaque = 0xFF000000u;

// Rectangles are merged as every present merges them (rect_merge.h); a list
// that runs out of room becomes the whole buffer.
void AddRect(bool* all, int* count, Rect* rects, const Rect& r, int capacity = MaxBufferRects) {
    if (*all || portable::RectEmpty(r)) return;
    int n = portable::AddMerged(rects, *count, capacity, r, portable::PresentMergeSlack);
    if (n < 0) *all = true;
    else *count = n;
}

void OnBufferRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener bufferListener = {OnBufferRelease};

void CopyRect(const uint32_t* from, uint32_t* to, int stride, const Rect& r) {
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(to + static_cast<size_t>(y) * stride + r.left, from + static_cast<size_t>(y) * stride + r.left,
                    static_cast<size_t>(r.right - r.left) * 4);
}

// Playfield rectangle r, shown 1:1 moved by (dx, dy), into the buffer `into`, opaque.
void CopyShown(const Surface& src, const Rect& r, const Surface& into, int32_t dx, int32_t dy) {
    Rect w{};
    if (!portable::IntersectRects(portable::OffsetRect(r, dx, dy), Rect{0, 0, into.width, into.height}, &w)) return;
    for (int32_t y = w.top; y < w.bottom; ++y) {
        const uint32_t* from = src.pixels + static_cast<size_t>(y - dy) * src.stride + (w.left - dx);
        uint32_t* to = into.pixels + static_cast<size_t>(y) * into.stride + w.left;
        for (int32_t x = 0; x < w.right - w.left; ++x) to[x] = from[x] | Opaque;
    }
}

// After a scaled copy (a playfield not yet at its window's size, for a frame or two): the rows it wrote made opaque.
void MakeOpaque(const Surface& into, const Rect& r) {
    Rect w{};
    if (!portable::IntersectRects(r, Rect{0, 0, into.width, into.height}, &w)) return;
    for (int32_t y = w.top; y < w.bottom; ++y) {
        uint32_t* row = into.pixels + static_cast<size_t>(y) * into.stride;
        for (int32_t x = w.left; x < w.right; ++x) row[x] |= Opaque;
    }
}

void FillOpaque(uint32_t* pixels, int stride, const Rect& r, uint32_t pixel) {
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::fill_n(pixels + static_cast<size_t>(y) * stride + r.left, r.right - r.left, pixel | Opaque);
}

// The current buffer is the compositor's until the frame callback of its
// commit, which is still awaited, and no commit could be made before then:
// a change waits for it rather than bringing the other buffer up to date.
bool WaitsForRelease(const Native& n) {
    return n.frameCallback && !n.holdsPastFrame && n.current >= 0 && n.current == n.committed &&
           n.buffers[n.current].busy;
}

// The rectangle r of the current buffer changed: every other buffer lacks it, and the next commit damages it.
void PictureChanged(Native& n, const Rect& r) {
    Rect clipped{};
    if (!portable::IntersectRects(r, Rect{0, 0, n.width, n.height}, &clipped)) return;
    for (int i = 0; i < BufferCount; ++i)
        if (i != n.current) AddRect(&n.buffers[i].all, &n.buffers[i].count, n.buffers[i].rects, clipped);
    AddRect(&n.damageAll, &n.damageCount, n.damage, clipped);
}

// The fills that waited, into the buffer now current, in the order they came.
void DrawWaitingFills(Native& n, Buffer& b) {
    for (int i = 0; i < n.fillCount; ++i) {
        FillOpaque(b.pixels, n.width, n.fills[i], n.fillPixels[i]);
        PictureChanged(n, n.fills[i]);
    }
    n.fillCount = 0;
}

// The buffer the next change is drawn into, holding the newest picture: the
// current one when the compositor has released it, else a free one brought up
// to date (before the first picture: black). Of what a free one lacks, the
// rectangles inside `redrawn` (window pixels the caller is about to draw anew
// from the whole picture) are left to the caller in *redraw; the rest are
// copied from the current buffer. None when every buffer is still the
// compositor's.
Buffer* Writable(Native& n, const Rect* redrawn = nullptr, Damage* redraw = nullptr) {
    if (!n.configured || !n.pool) return nullptr;
    if (n.current >= 0 && !n.buffers[n.current].busy) {
        DrawWaitingFills(n, n.buffers[n.current]);
        return &n.buffers[n.current];
    }
    for (int i = 0; i < BufferCount; ++i) {
        Buffer& b = n.buffers[i];
        if (b.busy) continue;
        Rect everything{0, 0, n.width, n.height};
        if (n.current < 0) {
            if (redrawn && portable::RectContains(*redrawn, everything)) redraw->all = true;
            else FillOpaque(b.pixels, n.width, everything, 0);
        } else {
            const uint32_t* from = n.buffers[n.current].pixels;
            if (b.all && redrawn && portable::RectContains(*redrawn, everything)) redraw->all = true;
            else if (b.all) CopyRect(from, b.pixels, n.width, everything);
            for (int k = 0; k < b.count && !b.all; ++k) {
                if (redrawn && portable::RectContains(*redrawn, b.rects[k]))
                    AddRect(&redraw->all, &redraw->count, redraw->rects, b.rects[k], portable::MaxDamageRects);
                else CopyRect(from, b.pixels, n.width, b.rects[k]);
            }
        }
        b.all = false;
        b.count = 0;
        n.current = i;
        DrawWaitingFills(n, b);
        return &b;
    }
    return nullptr;
}

bool Changed(const Native& n) { return n.damageAll || n.damageCount > 0; }

void Commit(Native& n);

void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* n = static_cast<Native*>(data);
    wl_callback_destroy(callback);
    n->frameCallback = nullptr;
    n->presentsWaiting = 0;
    n->holdsPastFrame = n->committed >= 0 && n->buffers[n->committed].busy;
    if (n->fillCount > 0) Writable(*n);
    Commit(*n);
}
const wl_callback_listener frameListener = {OnFrameDone};

// Shows the current buffer, damaged where the picture changed since the last
// commit, once the compositor has drawn the one before (its frame callback
// came); until then the changes gather. A compositor that shows the surface
// nowhere (outputs off, hidden, behind a lock) sends no callback, and gets no
// commit.
void Commit(Native& n) {
    if (n.current < 0 || !Changed(n) || n.frameCallback) return;
    Buffer& b = n.buffers[n.current];
    wl_surface_attach(n.surface, b.buffer, 0, 0);
    if (n.damageAll) wl_surface_damage_buffer(n.surface, 0, 0, n.width, n.height);
    else
        for (int i = 0; i < n.damageCount; ++i) {
            const Rect& r = n.damage[i];
            wl_surface_damage_buffer(n.surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
    n.damageAll = false;
    n.damageCount = 0;
    n.frameCallback = wl_surface_frame(n.surface);
    wl_callback_add_listener(n.frameCallback, &frameListener, &n);
    wl_surface_commit(n.surface);
    b.busy = true;
    n.committed = n.current;
    wl_display_flush(state.dpy);
}

}  // namespace

void DropBuffers(Native& n) {
    for (Buffer& b : n.buffers) {
        if (b.buffer) wl_buffer_destroy(b.buffer);   // the compositor keeps what it still shows
        b = Buffer{};
    }
    if (n.pool) wl_shm_pool_destroy(n.pool);
    if (n.poolMemory) munmap(n.poolMemory, n.poolBytes);
    n.pool = nullptr;
    n.poolMemory = nullptr;
    n.poolBytes = 0;
    n.bufferWidth = n.bufferHeight = 0;
}

// The buffers and the picture at the surface's size; false when there is no memory for them.
bool SizeBuffers(Native& n) {
    if (n.bufferWidth == n.width && n.bufferHeight == n.height && n.pool) return true;
    DropBuffers(n);
    if (n.width <= 0 || n.height <= 0) return false;
    size_t stride = static_cast<size_t>(n.width) * 4;
    size_t one = stride * static_cast<size_t>(n.height);
    size_t bytes = one * BufferCount;
    int fd = memfd_create("nelisav-buffers", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return false;
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    n.pool = wl_shm_create_pool(state.shm, fd, static_cast<int32_t>(bytes));
    close(fd);   // the pool holds it
    n.poolMemory = memory;
    n.poolBytes = bytes;
    for (int i = 0; i < BufferCount; ++i) {
        Buffer& b = n.buffers[i];
        b.buffer = wl_shm_pool_create_buffer(n.pool, static_cast<int32_t>(one * i), n.width, n.height,
                                             static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &bufferListener, &b);
        b.pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(memory) + one * i);
        b.all = true;   // its pages are written when it is first needed
    }
    n.bufferWidth = n.width;
    n.bufferHeight = n.height;
    n.current = -1;      // no picture yet: black
    n.committed = -1;
    n.plainBlack = false;   // until the black is shown
    n.fillCount = 0;
    n.lacking = true;    // and the next present shows the whole playfield
    n.missedCount = 0;
    n.damageAll = true;
    return true;
}

// After a configure: the picture at the configured size is shown (black when
// new). One the compositor still holds is what it shows already: the
// configure's state is committed alone, rather than another buffer brought up
// to date (compositors configure a new surface more than once).
void ShowAfterConfigure(Native& n) {
    if (n.current >= 0 && n.buffers[n.current].busy) {
        wl_surface_commit(n.surface);
        wl_display_flush(state.dpy);
        return;
    }
    bool black = n.current < 0;
    if (!Writable(n)) return;
    if (black) n.plainBlack = true;
    n.damageAll = true;
    Commit(n);
}

namespace {

// A present that found every buffer held, or waits for the current one: its
// changed playfield rectangles wait for the next present, which draws them
// with its own. Those of a scaled present, or too many, make the next one
// draw it all.
void KeepMissed(Native& n, const Rect& srcRect, const Damage& damage, bool oneToOne) {
    if (damage.all || !oneToOne) n.lacking = true;
    for (int i = 0; i < damage.count && !n.lacking; ++i) {
        Rect r{};
        if (portable::IntersectRects(damage.rects[i], srcRect, &r)) AddRect(&n.lacking, &n.missedCount, n.missed, r);
    }
}

// The window rectangles a present draws: the changed ones, and those the
// buffer it draws into lacks. With the playfield shown 1:1, which is how the
// saver's windows show it here, a window rectangle is a playfield rectangle
// moved, so both go through one list of playfield rectangles, overlaps joined.
void Draw(Native* n, const Surface& src, const Rect& srcRect, const Rect& dstRect, const Damage& damage) {
    int32_t dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    bool oneToOne = portable::RectContains(Rect{0, 0, src.width, src.height}, srcRect) &&
                    portable::RectWidth(srcRect) == dw && portable::RectHeight(srcRect) == dh;
    Rect redrawn{};   // window pixels this present can draw from the playfield
    bool canRedraw = oneToOne && portable::IntersectRects(dstRect, Rect{0, 0, n->width, n->height}, &redrawn);
    Damage lacked;    // what the buffer lacks there, in window pixels
    Buffer* b = WaitsForRelease(*n) ? nullptr : Writable(*n, canRedraw ? &redrawn : nullptr, &lacked);
    if (!b) {
        KeepMissed(*n, srcRect, damage, oneToOne);
        return;
    }
    bool whole = damage.all || n->lacking || lacked.all || (n->missedCount > 0 && !oneToOne);
    n->lacking = false;
    Surface into{b->pixels, n->width, n->height, n->width};
    int32_t dx = srcRect.left - dstRect.left, dy = srcRect.top - dstRect.top;   // window to playfield
    if (whole) {
        if (oneToOne) {
            CopyShown(src, srcRect, into, -dx, -dy);
        } else {
            portable::ScaleSurface(src, srcRect, into, dstRect, nullptr);
            MakeOpaque(into, dstRect);
        }
        PictureChanged(*n, dstRect);
        n->missedCount = 0;
        Commit(*n);
        return;
    }
    Damage draw;      // playfield rectangles to draw
    for (int i = 0; i < damage.count + n->missedCount; ++i) {
        Rect r{};
        const Rect& changed = i < damage.count ? damage.rects[i] : n->missed[i - damage.count];
        if (!portable::IntersectRects(changed, srcRect, &r)) continue;
        Rect shown = portable::OffsetRect(portable::ScaledArea(srcRect, dw, dh, r), dstRect.left, dstRect.top);
        PictureChanged(*n, shown);
        if (oneToOne) AddRect(&draw.all, &draw.count, draw.rects, r, portable::MaxDamageRects);
    }
    n->missedCount = 0;
    if (!oneToOne) {
        portable::ScaleSurface(src, srcRect, into, dstRect, &damage);
        for (int i = 0; i < damage.count; ++i) {
            Rect r{};
            if (portable::IntersectRects(damage.rects[i], srcRect, &r))
                MakeOpaque(into, portable::OffsetRect(portable::ScaledArea(srcRect, dw, dh, r), dstRect.left, dstRect.top));
        }
        Commit(*n);
        return;
    }
    for (int i = 0; i < lacked.count; ++i)
        AddRect(&draw.all, &draw.count, draw.rects, portable::OffsetRect(lacked.rects[i], dx, dy), portable::MaxDamageRects);
    if (draw.all) {
        CopyShown(src, srcRect, into, -dx, -dy);
    } else {
        for (int i = 0; i < draw.count; ++i) {
            Rect r{};
            if (portable::IntersectRects(draw.rects[i], srcRect, &r)) CopyShown(src, r, into, -dx, -dy);
        }
    }
    Commit(*n);
}

}  // namespace

void PresentHook(Window w, const Surface& src, const Rect& srcRect, const Rect& dstRect, const Damage& damage) {
    Native* n = NativeOfWindow(w);
    if (!n) return;
    n->plainBlack = false;
    Draw(n, src, srcRect, dstRect, damage);
    n->showsScene = true;
    if (n->frameCallback && (Changed(*n) || n->lacking || n->missedCount > 0)) ++n->presentsWaiting;
}

// The run stops ticking once every surface that shows a scene has had a
// picture wait for its frame callback through a whole tick: one tick late is
// the compositor's pace (its refresh and the scene's tick drift), two is a
// compositor that shows the surface nowhere. The callback's commit ends it.
bool TimersHeldHook() {
    bool any = false;
    for (const Native& n : state.natives) {
        if (!n.used || !n.showsScene) continue;
        if (n.presentsWaiting < 2) return false;
        any = true;
    }
    return any;
}

void StopPacing(Native& n) {
    if (n.frameCallback) wl_callback_destroy(n.frameCallback);
    n.frameCallback = nullptr;
    n.presentsWaiting = 0;
}

// A fill waits for the current buffer as a present does (a few of them, in
// order; drawn by the callback too, since a surface that only shows black gets
// no present). One that finds no free buffer is lost; the fills here are
// erases, which a whole present follows.
void FillHook(Window w, const Rect& r, uint32_t pixel) {
    Native* n = NativeOfWindow(w);
    Rect c{};
    if (!n || !portable::IntersectRects(r, Rect{0, 0, n->width, n->height}, &c)) return;
    if ((pixel & 0xFFFFFFu) == 0 && n->plainBlack) return;
    n->plainBlack = false;
    if (WaitsForRelease(*n) && n->fillCount < MaxWaitingFills) {
        n->fills[n->fillCount] = c;
        n->fillPixels[n->fillCount++] = pixel;
        n->lacking = true;
        return;
    }
    Buffer* b = Writable(*n);
    if (!b) {
        n->lacking = true;
        return;
    }
    FillOpaque(b->pixels, n->width, c, pixel);
    PictureChanged(*n, c);
    Commit(*n);
    n->lacking = true;   // the window no longer shows the playfield there: the next present shows it all
}

}  // namespace plat::wayland
