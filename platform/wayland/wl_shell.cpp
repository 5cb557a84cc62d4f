// The saver's surfaces and their roles: an overlay-layer surface per output
// where the compositor has the layer shell, a full-screen xdg toplevel
// elsewhere, and the -window frame as a resizable xdg toplevel; the window
// core's hooks that make, show and end them. The settings dialog is GTK's own
// window (wl_loop.cpp).
#include "platform/portable/texts.h"
#include "platform/portable/windows.h"
#include "platform/wayland/wl_state.h"

namespace plat::wayland {
namespace {

// Slots of the shared table's windows: a surface's number, with ChildBit for
// the saver window drawn in a frame.
constexpr uintptr_t SlotBase = 0x57000;
constexpr uintptr_t ChildBit = 0x100;

Native* NativeOfSlot(uintptr_t slot) {
    slot &= ~ChildBit;
    if (slot < SlotBase || slot >= SlotBase + MaxNatives) return nullptr;
    Native& n = state.natives[slot - SlotBase];
    return n.used ? &n : nullptr;
}

void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wmBaseListener = {OnPing};

void Resize(Native& n, int width, int height) {
    if (width <= 0 || height <= 0 || (width == n.width && height == n.height)) return;
    n.width = width;
    n.height = height;
    n.resized = true;
    SizeBuffers(n);
}

void OnXdgSurfaceConfigure(void* data, xdg_surface* s, uint32_t serial) {
    auto* n = static_cast<Native*>(data);
    xdg_surface_ack_configure(s, serial);
    FrameConfigured(*n, n->pendingWidth, n->pendingHeight);
}
const xdg_surface_listener xdgSurfaceListener = {OnXdgSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto* n = static_cast<Native*>(data);
    n->pendingWidth = width;   // 0: ours to choose, the size it has
    n->pendingHeight = height;
}
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<Native*>(data)->closeRequested = true; }
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                                OnToplevelCapabilities};

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* s, uint32_t serial, uint32_t width, uint32_t height) {
    auto* n = static_cast<Native*>(data);
    zwlr_layer_surface_v1_ack_configure(s, serial);
    if (width && height) {
        n->width = static_cast<int>(width);
        n->height = static_cast<int>(height);
        SizeBuffers(*n);
    }
    n->configured = true;
    ShowAfterConfigure(*n);
}
// The output went away, or the compositor took the layer back.
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Native*>(data)->closeRequested = true; }
const zwlr_layer_surface_v1_listener layerListener = {OnLayerConfigure, OnLayerClosed};

Native* NewNative(Kind kind, int width, int height) {
    for (Native& n : state.natives) {
        if (n.used) continue;
        n = Native{};
        n.used = true;
        n.kind = kind;
        n.width = width;
        n.height = height;
        n.surface = wl_compositor_create_surface(state.compositor);
        FollowSurfaceOutputs(n);
        return &n;
    }
    SayFailed(N_("cannot make another Wayland surface: every one the display keeps is in use"));
    return nullptr;
}

// Waits (a bounded number of round trips) for the compositor's first configure.
bool AwaitConfigure(Native& n) {
    for (int i = 0; i < 4 && !n.configured && !n.closeRequested; ++i)
        if (wl_display_roundtrip(state.dpy) < 0) LostDisplay();
    return n.configured;
}

// The configure came and the buffers were made; else one line saying which did not, and the surface goes.
bool Configured(Native& n) {
    const char* failed = nullptr;
    if (!AwaitConfigure(n))
        failed = n.closeRequested ? N_("the compositor closed the new Wayland surface before showing it")
                                  : N_("the compositor did not configure the new Wayland surface");
    else if (!SizeBuffers(n))
        failed = N_("no memory for the Wayland surface's buffers");
    if (!failed) return true;
    SayFailed(failed);
    DestroySurface(n);
    return false;
}

void MakeToplevel(Native& n, const char* title, bool fullScreen) {
    n.xdgSurface = xdg_wm_base_get_xdg_surface(state.wmBase, n.surface);
    xdg_surface_add_listener(n.xdgSurface, &xdgSurfaceListener, &n);
    n.toplevel = xdg_surface_get_toplevel(n.xdgSurface);
    xdg_toplevel_add_listener(n.toplevel, &toplevelListener, &n);
    xdg_toplevel_set_app_id(n.toplevel, "nelisav");
    xdg_toplevel_set_title(n.toplevel, title && *title ? title : "nelisav");
    if (fullScreen) {
        xdg_toplevel_set_fullscreen(n.toplevel, state.outputs[n.output].output);
    } else {
        xdg_toplevel_set_min_size(n.toplevel, 64, 64);
        AskServerDecorations(n);
    }
    wl_surface_commit(n.surface);
}

// A full-screen surface on one output, above everything the compositor shows,
// with the keyboard to itself.
void MakeOverlay(Native& n) {
    constexpr uint32_t AllEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
    n.layer = zwlr_layer_shell_v1_get_layer_surface(state.layerShell, n.surface, state.outputs[n.output].output,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "nelisav");
    zwlr_layer_surface_v1_add_listener(n.layer, &layerListener, &n);
    zwlr_layer_surface_v1_set_size(n.layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(n.layer, AllEdges);
    zwlr_layer_surface_v1_set_exclusive_zone(n.layer, -1);   // over panels too, not beside them
    zwlr_layer_surface_v1_set_keyboard_interactivity(n.layer, 1);
    wl_surface_commit(n.surface);
}

}  // namespace

void FrameConfigured(Native& n, int width, int height) {
    Resize(n, width, height);
    n.configured = true;
    ShowAfterConfigure(n);
}

void BindWmBase(wl_registry* r, uint32_t name) {
    state.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(state.wmBase, &wmBaseListener, nullptr);
}

uintptr_t SlotOf(const Native& n) { return SlotBase + static_cast<uintptr_t>(&n - state.natives); }

Native* NativeOfWindow(Window w) {
    for (Native& n : state.natives)
        if (n.used && n.owner == w && w) return &n;
    return nullptr;
}
Native* NativeOfSurface(wl_surface* s) {
    for (Native& n : state.natives)
        if (n.used && n.surface == s && s) return &n;
    return nullptr;
}

void DestroySurface(Native& n) {
    StopPacing(n);
    DropDecorations(n);
    DropBuffers(n);
    if (n.layer) zwlr_layer_surface_v1_destroy(n.layer);
    if (n.toplevel) xdg_toplevel_destroy(n.toplevel);
    if (n.xdgSurface) xdg_surface_destroy(n.xdgSurface);
    if (n.surface) wl_surface_destroy(n.surface);
    ForgetSurfaceOutputs(n);
    n = Native{};
    wl_display_flush(state.dpy);
}

bool CreateNativeHook(Window w) {
    portable::WindowInfo info{};
    if (!portable::GetWindowInfo(w, &info)) return false;
    if (AdoptDialog(w, info.className)) return true;
    if (info.style & WS_CHILD) {
        // Only the -window frame takes a window inside: the saver, drawn on the frame's surface.
        Native* frame = info.parent ? NativeOfSlot(portable::WindowSlot(info.parent)) : nullptr;
        if (!frame || frame->kind != Kind::Frame || frame->owner) {
            SayFailed(N_("cannot make a window inside a window other than the -window frame on Wayland"));
            return false;
        }
        frame->owner = w;
        portable::SetWindowSlot(w, SlotOf(*frame) | ChildBit);
        return true;
    }
    if (!(info.style & WS_POPUP)) {
        SayFailed(N_("cannot make a window on Wayland that is neither full screen nor inside the -window frame"));
        return false;
    }
    // Nothing to cover: the display cannot run a saver, as if it had gone.
    if (state.outputCount == 0) Unusable(N_("the Wayland compositor has no outputs to show the saver on"));
    const Rect& r = info.screenRect;
    Native* n = NewNative(Kind::FullScreen, r.right - r.left, r.bottom - r.top);
    if (!n) return false;
    n->owner = w;
    n->output = OutputAt(r);
    if (state.layerShell) MakeOverlay(*n);
    else MakeToplevel(*n, info.title, true);
    if (!Configured(*n)) return false;
    portable::SetWindowSlot(w, SlotOf(*n));
    return true;
}

void DestroyNativeHook(Window w) {
    Native* n = NativeOfWindow(w);
    if (!n) return;
    if (n->kind == Kind::Frame) n->owner = nullptr;   // the frame stays until its own window goes
    else DestroySurface(*n);
    if (state.pointerOver == n) state.pointerOver = nullptr;
    if (state.keyboardOn == n) state.keyboardOn = nullptr;
    if (state.focusLeft == n) state.focusLeft = nullptr;
}

void ShowNativeHook(Window w, bool visible) {
    Native* n = NativeOfWindow(w);
    if (!n || visible) return;   // shown by its first commit
    StopPacing(*n);   // a surface without a buffer is drawn nowhere: shown again at once
    wl_surface_attach(n->surface, nullptr, 0, 0);
    wl_surface_commit(n->surface);
    n->damageAll = true;   // shown again by the whole picture
}

// A surface's size is the compositor's to give (configure); the dialog is GTK's.
void MoveNativeHook(Window w, const Rect& screen) { MoveDialog(w, screen); }

unsigned long TrialFrame(int width, int height, const char* title) {
    Native* n = state.dpy ? NewNative(Kind::Frame, width, height) : nullptr;
    if (!n) return 0;
    if (!MakeDecoratedFrame(*n, title)) MakeToplevel(*n, title, false);
    if (!Configured(*n)) return 0;
    n->resized = false;   // the size it starts at is no change
    return SlotOf(*n);
}

// Only surfaces of our own are windows here; X window ids name none.
Window Adopt(unsigned long id, const char**) {
    Native* n = NativeOfSlot(id);
    if (!n || n->kind != Kind::Frame || (id & ChildBit)) return nullptr;
    if (Window known = portable::FindWindowBySlot(id)) return known;
    return portable::CreateForeignWindow(0, 0, n->width, n->height, id);
}

void UseAsScreen(unsigned long id) { state.screenFrame = (id & ChildBit) ? nullptr : NativeOfSlot(id); }

}  // namespace plat::wayland
