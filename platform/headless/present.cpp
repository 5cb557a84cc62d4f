// What a viewer would see on the headless backend: each window keeps a
// surface of its client size, and every present copies the frame into it.
#include "platform/headless/present.h"
#include "platform/headless/state.h"

#include "platform/portable/shrink.h"

namespace plat::headless {

namespace {
WindowView* ViewOf(Window w, int32_t width, int32_t height) {
    WindowView* spare = nullptr;
    for (WindowView& v : state.views) {
        if (v.window == w && v.surface.pixels) {
            if (v.surface.width == width && v.surface.height == height) return &v;
            portable::FreeSurface(&v.surface);
            v.window = nullptr;
        }
        if (!v.window && !spare) spare = &v;
    }
    if (!spare || !portable::AllocateSurface(&spare->surface, width, height)) return nullptr;
    spare->window = w;
    spare->presents = 0;
    return spare;
}
}  // namespace

const portable::Surface* WindowSurface(Window w) {
    for (WindowView& v : state.views)
        if (v.window == w && v.surface.pixels) return &v.surface;
    return nullptr;
}

uint64_t PresentCount(Window w) {
    for (WindowView& v : state.views)
        if (v.window == w) return v.presents;
    return 0;
}

void SetPresentCopies(bool on) { state.presentCopies = on; }
void SetFullPresents(bool on) { state.fullPresents = on; }

void FreeWindowSurfaces() {
    for (WindowView& v : state.views)
        if (v.surface.pixels) portable::FreeSurface(&v.surface);
}

}  // namespace plat::headless

namespace plat::portable {

// Like a real display, a present copies only what changed since the last one
// (the window keeps the rest), scaled by the presents' one rule when the
// sizes differ; a new window surface or an overflowing damage list copies
// the whole frame.
void PresentToWindow(Window w, const Surface& src, const Rect& srcRect, const Rect& dstRect, const Damage& damage) {
    if (!headless::state.presentCopies) return;
    Rect client{};
    GetClientRect(w, &client);
    int32_t width = client.right > dstRect.right ? client.right : dstRect.right;
    int32_t height = client.bottom > dstRect.bottom ? client.bottom : dstRect.bottom;
    headless::WindowView* v = headless::ViewOf(w, width, height);
    if (!v) return;
    bool whole = headless::state.fullPresents || v->presents == 0;
    ScaleSurface(src, srcRect, v->surface, dstRect, whole ? nullptr : &damage);
    ++v->presents;
}

void FillWindowRect(Window w, const Rect& r, uint32_t pixel) {
    Rect client{};
    GetClientRect(w, &client);
    headless::WindowView* v = headless::ViewOf(w, client.right, client.bottom);
    if (!v) return;
    v->presents = 0;   // painted behind the frame's back: the next present copies it whole
    for (int32_t y = r.top < 0 ? 0 : r.top; y < r.bottom && y < v->surface.height; ++y)
        for (int32_t x = r.left < 0 ? 0 : r.left; x < r.right && x < v->surface.width; ++x)
            v->surface.pixels[static_cast<size_t>(y) * v->surface.stride + x] = pixel;
}

}  // namespace plat::portable
