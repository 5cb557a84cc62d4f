// Memory drawing contexts for the Linux backends: the table of contexts, the
// bitmaps, brushes and palettes behind them, and the StretchDIBits raster
// operations the compositor uses (copy, AND, OR), which keep each bitmap's
// damage list (what a display backend pushes) and lit areas up to date.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/portable/embedded.h"
#include "platform/portable/gdi_dib.h"
#include "platform/portable/gdi_runs.h"
#include "platform/portable/gdi_stretch.h"
#include "platform/portable/lit_areas.h"
#include "platform/portable/resources.h"
#include "platform/portable/surface.h"
#include "platform/portable/windows.h"

namespace plat {

namespace {

using namespace portable::gdi;
using portable::RectEmpty;

enum class DcKind : uint8_t { Free, Display, Memory, Window };
enum class ObjKind : uint8_t { Bitmap, Brush, Palette };

struct Object {
    ObjKind kind;
    portable::Surface surface;       // bitmaps
    portable::Damage damage;         // bitmaps
    LitAreas lit;                    // bitmaps
    uint32_t brushPixel;             // brushes
    uint16_t paletteEntries;         // palettes
    PaletteEntry* palette;
    int selectedIn;                  // how many contexts hold this bitmap
    bool beingRead;                  // bitmaps: presented since last drawn, and the display may still be reading it
};

struct Context {
    DcKind kind;
    Window window;
    Object* bitmap;
    Palette palette;
    int32_t stretchMode;
    Point brushOrigin;
};

// Contexts come from a fixed table, so fetching a window context each tick allocates nothing.
constexpr int MaxContexts = 256;

// A StretchDIBits into a memory bitmap, as the call gave it.
struct DibDraw {
    int32_t xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
    const void* bits;
    const void* bitmapInfo;
    Dword rop;
};

// A bitmap the display reads straight out of may still be being read after
// a present, and the frame's erases follow its present at once: drawing into
// it then waits here, in order, and is done before it is next presented or
// read, by when the display has normally long finished. Only draws from the
// program's own bitmaps wait (their pixels cannot change meanwhile); any
// other draw, or one that finds the queue full, waits for the display instead.
struct DeferredDraw {
    bool fill;        // a FillRect: `area` in `pixel`; else `dib`
    DibDraw dib;
    Rect area;
    uint32_t pixel;
};
constexpr int MaxDeferredDraws = 192;   // three draws a sprite (erase, mask, colour) for a full pool and more
struct DeferredDraws {
    Object* bitmap;   // whose draws wait; nullptr when none do
    int count;
    DeferredDraw draws[MaxDeferredDraws];
};

// The drawing layer's state. All zero to begin with, so its caches (half a
// megabyte) take no room in the program file.
struct DrawingState {
    Context contexts[MaxContexts];
    DibCache dibs;
    RunCache runs;
    DeferredDraws deferred;
};
DrawingState drawing;

// The one stock object; never written.
const Object BlackBrush{ObjKind::Brush, {}, {}, {}, 0, 0, nullptr, 0, false};

Context* ContextOf(Dc dc) { return reinterpret_cast<Context*>(dc); }
Dc HandleOf(Context* c) { return reinterpret_cast<Dc>(c); }
Object* ObjectOf(GdiObject o) { return reinterpret_cast<Object*>(o); }

Context* NewContext(DcKind kind) {
    for (Context& c : drawing.contexts)
        if (c.kind == DcKind::Free) {
            c = Context{kind, nullptr, nullptr, nullptr, BLACKONWHITE, Point{0, 0}};
            return &c;
        }
    return nullptr;
}

bool Valid(Context* c) {
    return c >= drawing.contexts && c < drawing.contexts + MaxContexts && c->kind != DcKind::Free;
}

void AddDamage(Object* bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    portable::Damage& d = bitmap->damage;
    if (d.all) return;
    if (d.count == portable::MaxDamageRects) {
        d.all = true;
        return;
    }
    d.rects[d.count++] = Rect{left, top, right, bottom};
}

// A StretchDIBits whose arguments have been checked, into bitmap; `found`
// is the header's converted form when the caller has it at hand.
int32_t DrawDib(Object* bitmap, const DibDraw& d, const DibInfo* found = nullptr) {
    const int32_t xDest = d.xDest, yDest = d.yDest, destWidth = d.destWidth, destHeight = d.destHeight;
    const int32_t xSrc = d.xSrc, ySrc = d.ySrc, srcWidth = d.srcWidth, srcHeight = d.srcHeight;
    const void* bitmapInfo = d.bitmapInfo;
    const Dword rop = d.rop;
    bool infoFixed = portable::IsEmbeddedData(bitmapInfo);
    if (!found) found = DibOf(drawing.dibs, bitmapInfo, infoFixed);
    if (!found) return 0;   // checked before: never
    const DibInfo& dib = *found;
    const portable::Surface& s = bitmap->surface;
    Rect clip = ClipTo(s, xDest, yDest, destWidth, destHeight);
    if (RectEmpty(clip)) return destHeight;
    auto src = static_cast<const uint8_t*>(d.bits);
    LitAreas& lit = bitmap->lit;
    const uint16_t* runs = nullptr;   // the frame's runs, when the blit goes through them at a whole-number scale
    int32_t scale = 0;
    if (rop == SRCAND || rop == SRCPAINT) {
        // A sprite's frame is mostly transparent margin: rows and columns there
        // would come out as they were, so they are neither touched nor presented.
        bool fixed = infoFixed && portable::IsEmbeddedData(src);
        ActiveBoxEntry oneOff;
        const ActiveBoxEntry& e = ActiveBoxOf(drawing.runs, src, bitmapInfo, fixed, dib, xSrc, ySrc, srcWidth, srcHeight,
                                              rop == SRCAND ? 0xFFFFFFFFu : 0u, &oneOff);
        clip = NarrowToActive(clip, e.box, xDest, yDest, destWidth, destHeight, srcWidth, srcHeight);
        if (RectEmpty(clip)) return destHeight;
        if (rop == SRCAND && !MayBeLit(lit, clip)) return destHeight;   // black stays black
        int32_t k = destWidth / srcWidth;   // with runs, srcHeight is at most MaxRunSide: k * srcHeight fits
        const uint16_t* kept = RunsOf(drawing.runs, e);
        if (kept && destWidth <= MaxRunSide && destWidth == k * srcWidth && destHeight == k * srcHeight &&
            (rop == SRCPAINT || e.activeBlack)) {
            runs = kept;
            scale = k;
        }
    }
    switch (rop) {
    case SRCAND: {
        AndResult r = runs ? BlitRuns(s, clip, xDest, yDest, scale, rop, runs, xSrc, ySrc, srcHeight, src, dib)
                           : StretchDib(SRCAND, s, clip, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth,
                                        srcHeight, src, dib);
        if (r.complete) ShrinkLit(lit, clip, r.left);
        break;
    }
    case SRCPAINT:
        if (runs) BlitRuns(s, clip, xDest, yDest, scale, rop, runs, xSrc, ySrc, srcHeight, src, dib);
        else StretchDib(SRCPAINT, s, clip, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, src, dib);
        AddLit(lit, clip);
        break;
    case SRCCOPY:
        StretchDib(SRCCOPY, s, clip, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, src, dib);
        AddLit(lit, clip);
        break;
    default: return 0;
    }
    AddDamage(bitmap, clip.left, clip.top, clip.right, clip.bottom);
    return destHeight;
}

// A black fill where the bitmap is known to be black changes nothing, so it
// writes nothing and is no damage: the scene's first erase of a new back
// buffer would otherwise touch every page of it and send it all. Whatever
// turned a pixel there black since the last present was damage itself.
void FillSurface(Object* bitmap, const Rect& clip, uint32_t pixel) {
    const portable::Surface& s = bitmap->surface;
    if (pixel == 0 && !MayBeLit(bitmap->lit, clip)) return;
    for (int32_t y = clip.top; y < clip.bottom; ++y)
        for (int32_t x = clip.left; x < clip.right; ++x) s.pixels[static_cast<size_t>(y) * s.stride + x] = pixel;
    if (pixel == 0) ShrinkLit(bitmap->lit, clip, Rect{0, 0, 0, 0});
    else AddLit(bitmap->lit, clip);
    AddDamage(bitmap, clip.left, clip.top, clip.right, clip.bottom);
}

// Draws what waits, once the display has finished reading its bitmap.
void DrawDeferred() {
    DeferredDraws& q = drawing.deferred;
    Object* o = q.bitmap;
    if (!o) return;
    const portable::BackendHooks& hooks = portable::Hooks();
    if (hooks.awaitSurfaceRead) hooks.awaitSurfaceRead(o->surface.pixels);
    o->beingRead = false;
    q.bitmap = nullptr;
    for (int i = 0; i < q.count; ++i) {
        const DeferredDraw& d = q.draws[i];
        if (d.fill) FillSurface(o, d.area, d.pixel);
        else DrawDib(o, d.dib);
    }
    q.count = 0;
}

// Before o's pixels or damage are read (presented, copied from, handed out): what waits is drawn.
void SettleForReading(Object* o) {
    if (drawing.deferred.bitmap == o) DrawDeferred();
}

// Before a draw into o that cannot wait: what waits is drawn, and the display has finished reading.
void SettleForDrawing(Object* o) {
    if (drawing.deferred.bitmap == o) {
        DrawDeferred();
        return;
    }
    if (!o->beingRead) return;
    const portable::BackendHooks& hooks = portable::Hooks();
    if (hooks.awaitSurfaceRead) hooks.awaitSurfaceRead(o->surface.pixels);
    o->beingRead = false;
}

// Whether a draw into o can be done now: nothing of o waits, and the display
// is known to have finished reading it (asked without waiting).
bool FreeToDraw(Object* o) {
    if (drawing.deferred.bitmap == o) return false;
    if (!o->beingRead) return true;
    const portable::BackendHooks& hooks = portable::Hooks();
    if (hooks.surfaceRead && !hooks.surfaceRead(o->surface.pixels)) return false;
    o->beingRead = false;
    return true;
}

// Queues a draw into o; false when the queue is full. Another bitmap's
// draws that wait are drawn first: one bitmap waits at a time.
bool Defer(Object* o, const DeferredDraw& d) {
    DeferredDraws& q = drawing.deferred;
    if (q.bitmap != o) {
        DrawDeferred();
        q.bitmap = o;
    }
    if (q.count == MaxDeferredDraws) return false;
    q.draws[q.count++] = d;
    return true;
}

}  // namespace

namespace portable {

const Surface* SurfaceOfDc(Dc dc) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || !c->bitmap) return nullptr;
    SettleForReading(c->bitmap);
    return &c->bitmap->surface;
}

Bitmap BitmapOfDc(Dc dc) {
    Context* c = ContextOf(dc);
    return Valid(c) ? reinterpret_cast<Bitmap>(c->bitmap) : nullptr;
}

const Damage* DamageOfDc(Dc dc) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || !c->bitmap) return nullptr;
    SettleForReading(c->bitmap);
    return &c->bitmap->damage;
}

bool AllocateSurface(Surface* s, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    int32_t stride = (width + 15) & ~15;   // rows stay 64-byte aligned
    size_t bytes = static_cast<size_t>(stride) * height * sizeof(uint32_t);
    const BackendHooks& hooks = Hooks();
    void* p = hooks.allocateSurface ? hooks.allocateSurface(bytes) : nullptr;
    if (!p) {
        p = std::aligned_alloc(64, bytes);
        if (!p) return false;
        std::memset(p, 0, bytes);
    }
    *s = Surface{static_cast<uint32_t*>(p), width, height, stride};
    return true;
}

void FreeSurface(Surface* s) {
    const BackendHooks& hooks = Hooks();
    if (!hooks.releaseSurface || !hooks.releaseSurface(s->pixels)) std::free(s->pixels);
    *s = Surface{};
}


}  // namespace portable

Dc CreateDCA(const char*, const char*, const char*, const void*) { return HandleOf(NewContext(DcKind::Display)); }

Dc CreateCompatibleDC(Dc) { return HandleOf(NewContext(DcKind::Memory)); }

Bitmap CreateCompatibleBitmap(Dc, int32_t width, int32_t height) {
    auto* o = new (std::nothrow) Object{};
    if (!o) return nullptr;
    o->kind = ObjKind::Bitmap;
    if (!portable::AllocateSurface(&o->surface, width, height)) {
        delete o;
        return nullptr;
    }
    return reinterpret_cast<Bitmap>(o);
}

GdiObject SelectObject(Dc dc, GdiObject obj) {
    Context* c = ContextOf(dc);
    Object* o = ObjectOf(obj);
    if (!Valid(c) || !o) return nullptr;
    if (o->kind == ObjKind::Palette) return SelectPalette(dc, obj, False);
    if (o->kind != ObjKind::Bitmap || c->kind != DcKind::Memory) return nullptr;
    Object* old = c->bitmap;
    if (old) --old->selectedIn;
    c->bitmap = o;
    ++o->selectedIn;
    return reinterpret_cast<GdiObject>(old);
}

Bool DeleteDC(Dc dc) {
    Context* c = ContextOf(dc);
    if (!Valid(c)) return False;
    if (c->bitmap) --c->bitmap->selectedIn;   // the bitmap itself stays
    c->kind = DcKind::Free;
    return True;
}

Bool DeleteObject(GdiObject obj) {
    Object* o = ObjectOf(obj);
    if (!o || o == &BlackBrush) return False;
    if (o->kind == ObjKind::Bitmap) {
        if (o->selectedIn > 0) return False;
        if (drawing.deferred.bitmap == o) {   // what waits would never be seen
            drawing.deferred.bitmap = nullptr;
            drawing.deferred.count = 0;
        }
        portable::FreeSurface(&o->surface);
    }
    delete[] o->palette;
    delete o;
    return True;
}

GdiObject GetStockObject(int index) {
    return index == BLACK_BRUSH ? reinterpret_cast<GdiObject>(const_cast<Object*>(&BlackBrush)) : nullptr;
}

int32_t FillRect(Dc dc, const Rect* r, Brush brush) {
    Context* c = ContextOf(dc);
    Object* b = ObjectOf(brush);
    if (!Valid(c) || !r || !b || b->kind != ObjKind::Brush) return 0;
    if (c->kind == DcKind::Window) {
        portable::FillWindowRect(c->window, *r, b->brushPixel);
        return 1;
    }
    if (c->kind != DcKind::Memory || !c->bitmap) return 0;
    Rect clip = ClipTo(c->bitmap->surface, r->left, r->top, r->right - r->left, r->bottom - r->top);
    if (RectEmpty(clip)) return 1;
    if (FreeToDraw(c->bitmap) || !Defer(c->bitmap, DeferredDraw{true, {}, clip, b->brushPixel})) {
        SettleForDrawing(c->bitmap);
        FillSurface(c->bitmap, clip, b->brushPixel);
    }
    return 1;
}

Dc GetDC(Window w) {
    Context* c = NewContext(DcKind::Window);
    if (!c) return nullptr;
    c->window = w;
    return HandleOf(c);
}

int32_t ReleaseDC(Window, Dc dc) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || c->kind != DcKind::Window) return 0;
    c->kind = DcKind::Free;
    return 1;
}

Palette CreatePalette(const LogPalette* lp) {
    if (!lp || lp->version != 0x300) return nullptr;
    auto* o = new (std::nothrow) Object{};
    if (!o) return nullptr;
    o->kind = ObjKind::Palette;
    o->paletteEntries = lp->numEntries;
    o->palette = new (std::nothrow) PaletteEntry[lp->numEntries ? lp->numEntries : 1];
    if (!o->palette) {
        delete o;
        return nullptr;
    }
    std::memcpy(o->palette, lp->entries, sizeof(PaletteEntry) * lp->numEntries);
    return reinterpret_cast<Palette>(o);
}

// Every Linux display is true colour: palettes are kept but change no pixel.
Palette SelectPalette(Dc dc, Palette pal, Bool) {
    Context* c = ContextOf(dc);
    if (!Valid(c)) return nullptr;
    Palette old = c->palette;
    c->palette = pal;
    return old;
}

Uint RealizePalette(Dc dc) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || !c->palette) return 0;
    return ObjectOf(c->palette)->paletteEntries;
}

int32_t StretchDIBits(Dc dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                      int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                      const void* bits, const void* bitmapInfo, Uint usage, Dword rop) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || c->kind != DcKind::Memory || !c->bitmap || !bits || !bitmapInfo || usage != DIB_RGB_COLORS) return 0;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
    bool infoFixed = portable::IsEmbeddedData(bitmapInfo);
    const DibInfo* found = DibOf(drawing.dibs, bitmapInfo, infoFixed);
    if (!found) return 0;
    DibDraw draw{xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, bitmapInfo, rop};
    bool mayWait = infoFixed && portable::IsEmbeddedData(bits) && (rop == SRCAND || rop == SRCPAINT || rop == SRCCOPY);
    if (FreeToDraw(c->bitmap) || !mayWait || !Defer(c->bitmap, DeferredDraw{false, draw, {}, 0})) {
        SettleForDrawing(c->bitmap);
        return DrawDib(c->bitmap, draw, found);
    }
    return destHeight;
}

Bool StretchBlt(Dc dest, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                Dc src, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, Dword rop) {
    Context* d = ContextOf(dest);
    Context* s = ContextOf(src);
    if (!Valid(d) || !Valid(s) || s->kind != DcKind::Memory || !s->bitmap || rop != SRCCOPY) return False;
    Rect from{xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight};
    Rect to{xDest, yDest, xDest + destWidth, yDest + destHeight};
    SettleForReading(s->bitmap);
    if (d->kind == DcKind::Window) {
        s->bitmap->damage.lit = s->bitmap->lit.rects;
        s->bitmap->damage.litCount = s->bitmap->lit.count;
        portable::PresentToWindow(d->window, s->bitmap->surface, from, to, s->bitmap->damage);
        s->bitmap->damage.count = 0;
        s->bitmap->damage.all = false;
        s->bitmap->beingRead = portable::Hooks().surfaceRead != nullptr;
        return True;
    }
    if (d->kind != DcKind::Memory || !d->bitmap) return False;
    SettleForDrawing(d->bitmap);
    CopyScaled(s->bitmap->surface, from, d->bitmap->surface, to);
    Rect clip = ClipTo(d->bitmap->surface, to.left, to.top, destWidth, destHeight);
    if (RectEmpty(clip)) return True;
    AddLit(d->bitmap->lit, clip);
    AddDamage(d->bitmap, clip.left, clip.top, clip.right, clip.bottom);
    return True;
}

// Kept and answered as GDI does; the presents scale by their one rule
// (shrink.h) whatever the mode, and no brush here is a pattern.
int32_t SetStretchBltMode(Dc dc, int32_t mode) {
    Context* c = ContextOf(dc);
    if (!Valid(c) || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int32_t previous = c->stretchMode;
    c->stretchMode = mode;
    return previous;
}

Bool SetBrushOrgEx(Dc dc, int32_t x, int32_t y, Point* previous) {
    Context* c = ContextOf(dc);
    if (!Valid(c)) return False;
    if (previous) *previous = c->brushOrigin;
    c->brushOrigin = Point{x, y};
    return True;
}

}  // namespace plat
