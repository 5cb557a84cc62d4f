// What a viewer would see on the headless backend: each window keeps a
// surface of its client size, and every present copies the frame into it.
#include "platform/headless/present.h"

namespace plat::headless {

namespace {
struct WindowView {
    Window window;
    portable::Surface surface;
    uint64_t presents;
};
constexpr int MaxViews = 16;
WindowView Views[MaxViews];
bool presentCopies = true;

WindowView* ViewOf(Window w, int32_t width, int32_t height) {
    WindowView* spare = nullptr;
    for (WindowView& v : Views) {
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
    for (WindowView& v : Views)
        if (v.window == w && v.surface.pixels) return &v.surface;
    return nullptr;
}

uint64_t PresentCount(Window w) {
    for (WindowView& v : Views)
        if (v.window == w) return v.presents;
    return 0;
}

void SetPresentCopies(bool on) { presentCopies = on; }

void ForgetWindowSurfaces() {
    presentCopies = true;
    for (WindowView& v : Views) {
        if (v.surface.pixels) portable::FreeSurface(&v.surface);
        v = WindowView{};
    }
}

}  // namespace plat::headless

namespace plat::portable {

// The whole frame is copied on every present, as a display without damage tracking would.
void PresentToWindow(Window w, const Surface& src, const Rect& srcRect, const Rect& dstRect, const Damage&) {
    if (!headless::presentCopies) return;
    Rect client{};
    GetClientRect(w, &client);
    int32_t width = client.right > dstRect.right ? client.right : dstRect.right;
    int32_t height = client.bottom > dstRect.bottom ? client.bottom : dstRect.bottom;
    headless::WindowView* v = headless::ViewOf(w, width, height);
    if (!v) return;
    CopySurface(src, srcRect, v->surface, dstRect);
    ++v->presents;
}

void FillWindowRect(Window w, const Rect& r, uint32_t pixel) {
    Rect client{};
    GetClientRect(w, &client);
    headless::WindowView* v = headless::ViewOf(w, client.right, client.bottom);
    if (!v) return;
    for (int32_t y = r.top < 0 ? 0 : r.top; y < r.bottom && y < v->surface.height; ++y)
        for (int32_t x = r.left < 0 ? 0 : r.left; x < r.right && x < v->surface.width; ++x)
            v->surface.pixels[static_cast<size_t>(y) * v->surface.stride + x] = pixel;
}

}  // namespace plat::portable
