// The Wayland display: one connection, a surface per saver window (the -window
// frame's surface is shared by the saver window inside it), the present of
// changed rectangles into wl_shm buffers, and input turned into the window
// messages the saver host reads. The table, queue and timers are the shared
// core's; the scene's 16 ms timer paces the frames, and nothing here waits for
// the compositor.
#include "platform/wayland/wl_backend.h"
#include "platform/wayland/wayland_idle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/portable/shrink.h"
#include "platform/portable/surface.h"
#include "platform/portable/windows.h"
#include "platform/desktop/dialog.h"
#include "platform/desktop/display.h"
#include "platform/desktop/signals.h"
#include "platform/desktop/i18n.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace plat::wayland {
namespace {

using portable::Damage;
using portable::Surface;

wl_display* dpy = nullptr;
wl_registry* registry = nullptr;
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
wl_seat* seat = nullptr;
xdg_wm_base* wmBase = nullptr;
zwlr_layer_shell_v1* layerShell = nullptr;
zxdg_output_manager_v1* outputManager = nullptr;
wl_pointer* pointer = nullptr;
wl_keyboard* keyboard = nullptr;
xkb_context* xkb = nullptr;
xkb_keymap* keymap = nullptr;
xkb_state* keyState = nullptr;

// ---- outputs ----------------------------------------------------------------
struct Output {
    wl_output* output;
    zxdg_output_v1* xdgOutput;   // where the compositor has them: the output's place in its layout
    uint32_t name;
    int x, y;                    // in the compositor's layout
    int modeWidth, modeHeight;
    int scale;
    int logicalWidth, logicalHeight;   // from the xdg output; 0 when none said
};
constexpr int MaxOutputs = 8;
Output outputs[MaxOutputs];
int outputCount = 0;

// The size the compositor lays the output out at (else the current mode over the scale).
int LogicalWidth(const Output& o) { return o.logicalWidth ? o.logicalWidth : o.modeWidth / (o.scale > 0 ? o.scale : 1); }
int LogicalHeight(const Output& o) {
    return o.logicalHeight ? o.logicalHeight : o.modeHeight / (o.scale > 0 ? o.scale : 1);
}

void OnOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {
    auto* o = static_cast<Output*>(data);
    o->x = x;
    o->y = y;
}
void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    auto* o = static_cast<Output*>(data);
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    o->modeWidth = width;
    o->modeHeight = height;
}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = factor; }
void OnOutputText(void*, wl_output*, const char*) {}
// wl_output's own position is 0, 0 on some compositors (sway): the xdg output has the real one.
void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->x = x;
    o->y = y;
}
void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->logicalWidth = width;
    o->logicalHeight = height;
}
void OnXdgOutputDone(void*, zxdg_output_v1*) {}
void OnXdgOutputText(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgOutputDone, OnXdgOutputText,
                                                   OnXdgOutputText};

void FollowOutput(Output& o) {
    if (!outputManager || o.xdgOutput) return;
    o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(outputManager, o.output);
    zxdg_output_v1_add_listener(o.xdgOutput, &xdgOutputListener, &o);
}

const wl_output_listener outputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale, OnOutputText,
                                           OnOutputText};

// ---- surfaces and their buffers ------------------------------------------------
enum class Kind : uint8_t { Frame, FullScreen };

// A buffer is handed to the compositor at a commit and may be written again only
// after it released it. The newest picture is in the buffer committed last
// (the current one); every other buffer keeps the list of rectangles it lacks
// of it, so that reusing it brings only those up to date. A compositor that
// reads a shared-memory buffer while it paints (wlroots' pixman renderer)
// holds the current buffer until the next commit, so frames take turns between
// two buffers, each lacking the rectangles of the frame before. Those are drawn
// from the playfield with the frame's own changes, rather than copied from the
// other buffer: the playfield was drawn a moment ago and is still in the
// caches, the other buffer's rows have not been touched for a frame.
constexpr int BufferCount = 3;
constexpr int MaxBufferRects = 64;
struct Buffer {
    wl_buffer* buffer;
    uint32_t* pixels;
    bool busy;
    bool all;          // lacks everything
    int count;
    Rect rects[MaxBufferRects];
};

struct Native {
    bool used;
    Kind kind;
    Window owner;      // the window whose procedure hears input and draws here (none yet for a frame)
    int output;        // full screen: the output it covers
    wl_surface* surface;
    xdg_surface* xdgSurface;
    xdg_toplevel* toplevel;
    zwlr_layer_surface_v1* layer;
    bool configured;
    int width, height;                 // the surface's size
    int pendingWidth, pendingHeight;   // a toplevel's configure, until its xdg_surface configure
    bool resized;                      // a frame's new size, handed on after the events are read
    bool closeRequested;
    Buffer buffers[BufferCount];
    int current;                       // the buffer with the newest picture; -1: none yet (black)
    bool lacking;                      // the next present copies it all: a change found no free buffer, or a fill
                                       // left the window unlike the playfield
    int bufferWidth, bufferHeight;
    wl_shm_pool* pool;
    void* poolMemory;
    size_t poolBytes;
    bool damageAll;                    // since the last commit
    int damageCount;
    Rect damage[MaxBufferRects];
    bool motionPending;
    int motionX, motionY;
};
constexpr int MaxNatives = 8;
Native natives[MaxNatives];
// Slots of the shared table's windows: a surface's number, with ChildBit for
// the saver window drawn in a frame.
constexpr uintptr_t SlotBase = 0x57000;
constexpr uintptr_t ChildBit = 0x100;

uintptr_t SlotOf(const Native& n) { return SlotBase + static_cast<uintptr_t>(&n - natives); }
Native* NativeOfSlot(uintptr_t slot) {
    slot &= ~ChildBit;
    if (slot < SlotBase || slot >= SlotBase + MaxNatives) return nullptr;
    Native& n = natives[slot - SlotBase];
    return n.used ? &n : nullptr;
}
Native* NativeOfWindow(Window w) {
    for (Native& n : natives)
        if (n.used && n.owner == w && w) return &n;
    return nullptr;
}
Native* NativeOfSurface(wl_surface* s) {
    for (Native& n : natives)
        if (n.used && n.surface == s && s) return &n;
    return nullptr;
}

[[noreturn]] void LostDisplay() {
    desktop::ExitOnLostDisplay(N_("lost the connection to the Wayland display"));
}

// Each rectangle costs a copy of its own and a pass of the compositor's
// renderer: two whose union wastes fewer pixels than this go as one.
constexpr int64_t MergeSlack = 4096;

void AddRect(bool* all, int* count, Rect* rects, const Rect& r, int capacity = MaxBufferRects) {
    if (*all || portable::RectEmpty(r)) return;
    for (int i = 0; i < *count; ++i) {
        Rect u = portable::RectUnion(rects[i], r);
        if (portable::RectArea(u) <= portable::RectArea(rects[i]) + portable::RectArea(r) + MergeSlack) {
            rects[i] = u;
            return;
        }
    }
    if (*count == capacity) {
        *all = true;
        return;
    }
    rects[(*count)++] = r;
}

void OnBufferRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener bufferListener = {OnBufferRelease};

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
    n.pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
    close(fd);   // the pool holds it
    n.poolMemory = memory;
    n.poolBytes = bytes;
    for (int i = 0; i < BufferCount; ++i) {
        Buffer& b = n.buffers[i];
        b.buffer = wl_shm_pool_create_buffer(n.pool, static_cast<int32_t>(one * i), n.width, n.height,
                                             static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &bufferListener, &b);
        b.pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(memory) + one * i);
    }
    n.bufferWidth = n.width;
    n.bufferHeight = n.height;
    n.current = -1;      // fresh memory is black in every buffer
    n.lacking = true;    // and the next present shows the whole playfield
    n.damageAll = true;
    return true;
}

void CopyRect(const uint32_t* from, uint32_t* to, int stride, const Rect& r) {
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(to + static_cast<size_t>(y) * stride + r.left, from + static_cast<size_t>(y) * stride + r.left,
                    static_cast<size_t>(r.right - r.left) * 4);
}

// The buffer the next change is drawn into, holding the newest picture: the
// current one when the compositor has released it, else a free one brought up
// to date. Of what a free one lacks, the rectangles inside `redrawn` (window
// pixels the caller is about to draw anew from the whole picture) are left to
// the caller in *redraw; the rest are copied from the current buffer. None when
// every buffer is still the compositor's.
Buffer* Writable(Native& n, const Rect* redrawn = nullptr, portable::Damage* redraw = nullptr) {
    if (!n.configured || !n.pool) return nullptr;
    if (n.current >= 0 && !n.buffers[n.current].busy) return &n.buffers[n.current];
    for (int i = 0; i < BufferCount; ++i) {
        Buffer& b = n.buffers[i];
        if (b.busy) continue;
        if (n.current >= 0) {
            const uint32_t* from = n.buffers[n.current].pixels;
            Rect everything{0, 0, n.width, n.height};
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
        return &b;
    }
    return nullptr;
}

// The rectangle r of the current buffer changed: every other buffer lacks it, and the next commit damages it.
void PictureChanged(Native& n, const Rect& r) {
    Rect clipped{};
    if (!portable::IntersectRects(r, Rect{0, 0, n.width, n.height}, &clipped)) return;
    for (int i = 0; i < BufferCount; ++i)
        if (i != n.current) AddRect(&n.buffers[i].all, &n.buffers[i].count, n.buffers[i].rects, clipped);
    AddRect(&n.damageAll, &n.damageCount, n.damage, clipped);
}

// Shows the current buffer, damaged where the picture changed since the last commit.
void Commit(Native& n) {
    if (n.current < 0 || (!n.damageAll && n.damageCount == 0)) return;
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
    wl_surface_commit(n.surface);
    b.busy = true;
    wl_display_flush(dpy);
}

// After a configure: the picture at the configured size is shown (black when new).
void ShowAfterConfigure(Native& n) {
    if (!Writable(n)) return;
    n.damageAll = true;
    Commit(n);
}

// ---- shell surfaces ------------------------------------------------------------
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
    Resize(*n, n->pendingWidth, n->pendingHeight);
    n->configured = true;
    ShowAfterConfigure(*n);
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
    for (Native& n : natives) {
        if (n.used) continue;
        n = Native{};
        n.used = true;
        n.kind = kind;
        n.width = width;
        n.height = height;
        n.surface = wl_compositor_create_surface(compositor);
        return &n;
    }
    return nullptr;
}

void DestroySurface(Native& n) {
    DropBuffers(n);
    if (n.layer) zwlr_layer_surface_v1_destroy(n.layer);
    if (n.toplevel) xdg_toplevel_destroy(n.toplevel);
    if (n.xdgSurface) xdg_surface_destroy(n.xdgSurface);
    if (n.surface) wl_surface_destroy(n.surface);
    n = Native{};
    wl_display_flush(dpy);
}

// Waits (a bounded number of round trips) for the compositor's first configure.
bool AwaitConfigure(Native& n) {
    for (int i = 0; i < 4 && !n.configured && !n.closeRequested; ++i)
        if (wl_display_roundtrip(dpy) < 0) LostDisplay();
    return n.configured;
}

void MakeToplevel(Native& n, const char* title, bool fullScreen) {
    n.xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, n.surface);
    xdg_surface_add_listener(n.xdgSurface, &xdgSurfaceListener, &n);
    n.toplevel = xdg_surface_get_toplevel(n.xdgSurface);
    xdg_toplevel_add_listener(n.toplevel, &toplevelListener, &n);
    xdg_toplevel_set_app_id(n.toplevel, "nelisav");
    xdg_toplevel_set_title(n.toplevel, title && *title ? title : "nelisav");
    if (fullScreen) xdg_toplevel_set_fullscreen(n.toplevel, outputs[n.output].output);
    else xdg_toplevel_set_min_size(n.toplevel, 64, 64);
    wl_surface_commit(n.surface);
}

// A full-screen surface on one output, above everything the compositor shows,
// with the keyboard to itself.
void MakeOverlay(Native& n) {
    constexpr uint32_t AllEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
    n.layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, n.surface, outputs[n.output].output,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "nelisav");
    zwlr_layer_surface_v1_add_listener(n.layer, &layerListener, &n);
    zwlr_layer_surface_v1_set_size(n.layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(n.layer, AllEdges);
    zwlr_layer_surface_v1_set_exclusive_zone(n.layer, -1);   // over panels too, not beside them
    zwlr_layer_surface_v1_set_keyboard_interactivity(n.layer, 1);
    wl_surface_commit(n.surface);
}

// The output whose top left corner is at the window's (in saver coordinates), else the first.
int OutputAt(const Rect& screen) {
    if (outputCount == 0) return 0;
    for (int i = 0; i < outputCount; ++i)
        if (outputs[i].x - outputs[0].x == screen.left && outputs[i].y - outputs[0].y == screen.top) return i;
    return 0;
}

// ---- input ----------------------------------------------------------------------
Native* pointerOver = nullptr;
Native* keyboardOn = nullptr;
Native* focusLeft = nullptr;   // left during this read; lost unless it came back to one of ours
bool pointerSeen = false;
int pointerFirstX, pointerFirstY;   // where it was first seen, in the layout
int pointerX, pointerY;             // where it is now, in the layout

// A surface knows where the pointer is only over itself; a full-screen one lies at its output's place.
void PointerAt(Native& n, wl_fixed_t sx, wl_fixed_t sy) {
    int x = wl_fixed_to_int(sx), y = wl_fixed_to_int(sy);
    n.motionX = x;
    n.motionY = y;
    if (n.kind == Kind::FullScreen && n.output < outputCount) {
        x += outputs[n.output].x;
        y += outputs[n.output].y;
    }
    pointerX = x;
    pointerY = y;
    if (!pointerSeen) {
        pointerSeen = true;
        pointerFirstX = x;
        pointerFirstY = y;
    }
}

bool TakesInput(const Native* n) { return n && n->kind == Kind::FullScreen && n->owner; }

void OnPointerEnter(void*, wl_pointer* p, uint32_t serial, wl_surface* s, wl_fixed_t sx, wl_fixed_t sy) {
    pointerOver = NativeOfSurface(s);
    if (!pointerOver) return;
    PointerAt(*pointerOver, sx, sy);
    if (pointerOver->kind == Kind::FullScreen) wl_pointer_set_cursor(p, serial, nullptr, 0, 0);   // hidden
    if (TakesInput(pointerOver)) desktop::SendSetCursor(pointerOver->owner, WM_MOUSEMOVE);
}
void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) { pointerOver = nullptr; }
void OnPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
    if (!pointerOver) return;
    PointerAt(*pointerOver, sx, sy);
    pointerOver->motionPending = true;   // the newest position goes out once, after the read
}
void OnPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    if (!TakesInput(pointerOver)) return;
    int which = button == BTN_LEFT ? 1 : button == BTN_MIDDLE ? 2 : button == BTN_RIGHT ? 3 : 0;
    desktop::PostMouseButton(pointerOver->owner, which, state == WL_POINTER_BUTTON_STATE_PRESSED,
                              pointerOver->motionX, pointerOver->motionY);
}
// The wheel ends a saver as a button does.
void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t value) {
    if (!TakesInput(pointerOver) || value == 0) return;
    desktop::PostMouseButton(pointerOver->owner, 0, true, pointerOver->motionX, pointerOver->motionY);
    desktop::PostMouseButton(pointerOver->owner, 0, false, pointerOver->motionX, pointerOver->motionY);
}
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener pointerListener = {OnPointerEnter, OnPointerLeave, OnPointerMotion, OnPointerButton,
                                             OnPointerAxis, OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop,
                                             OnPointerAxisDiscrete, OnPointerAxisDiscrete};

void OnKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            xkb_keymap* k = xkb_keymap_new_from_string(xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            if (k) {
                if (keyState) xkb_state_unref(keyState);
                if (keymap) xkb_keymap_unref(keymap);
                keymap = k;
                keyState = xkb_state_new(keymap);
            }
        }
    }
    close(fd);
}
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface* s, wl_array*) {
    keyboardOn = NativeOfSurface(s);
    if (TakesInput(keyboardOn)) SendMessageA(keyboardOn->owner, WM_ACTIVATEAPP, 1, 0);
}
void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface* s) {
    if (Native* n = NativeOfSurface(s); n && n == keyboardOn) focusLeft = n;
    keyboardOn = nullptr;
}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    if (!keyboardOn || !keyState) return;
    uint32_t sym = xkb_state_key_get_one_sym(keyState, key + 8);
    bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (keyboardOn->kind == Kind::Frame) {
        // The -window frame closes on Escape and q; the saver inside it ignores input, as a preview does.
        if (down && desktop::IsCloseKey(sym)) keyboardOn->closeRequested = true;
        return;
    }
    if (!TakesInput(keyboardOn)) return;
    bool alt = xkb_state_mod_name_is_active(keyState, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    desktop::PostKey(keyboardOn->owner, sym, key, alt, down);
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    if (keyState) xkb_state_update_mask(keyState, depressed, latched, locked, 0, 0, group);
}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers,
                                               OnRepeatInfo};

void OnSeatCapabilities(void*, wl_seat* s, uint32_t caps) {
    bool hasPointer = caps & WL_SEAT_CAPABILITY_POINTER, hasKeyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (hasPointer && !pointer) {
        pointer = wl_seat_get_pointer(s);
        wl_pointer_add_listener(pointer, &pointerListener, nullptr);
    } else if (!hasPointer && pointer) {
        wl_pointer_release(pointer);
        pointer = nullptr;
        pointerOver = nullptr;
    }
    if (hasKeyboard && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboardListener, nullptr);
    } else if (!hasKeyboard && keyboard) {
        // The last keyboard went (a virtual one ended): no one took the focus from the saver.
        wl_keyboard_release(keyboard);
        keyboard = nullptr;
        keyboardOn = nullptr;
    }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {OnSeatCapabilities, OnSeatName};

// ---- the registry ------------------------------------------------------------------
uint32_t Version(uint32_t offered, uint32_t wanted) { return offered < wanted ? offered : wanted; }

void OnGlobal(void*, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
    std::string_view i(interface);
    if (i == wl_compositor_interface.name) {
        compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, Version(version, 4)));
    } else if (i == wl_shm_interface.name) {
        shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
    } else if (i == wl_seat_interface.name && !seat) {
        seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, Version(version, 5)));
        wl_seat_add_listener(seat, &seatListener, nullptr);
    } else if (i == xdg_wm_base_interface.name) {
        wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(wmBase, &wmBaseListener, nullptr);
    } else if (i == zxdg_output_manager_v1_interface.name) {
        outputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(r, name, &zxdg_output_manager_v1_interface, 1));
        for (int k = 0; k < outputCount; ++k) FollowOutput(outputs[k]);
    } else if (i == zwlr_layer_shell_v1_interface.name) {
        layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(r, name, &zwlr_layer_shell_v1_interface, 1));
    } else if (i == wl_output_interface.name && outputCount < MaxOutputs) {
        Output& o = outputs[outputCount++];
        o = Output{};
        o.name = name;
        o.scale = 1;
        o.output = static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, Version(version, 2)));
        wl_output_add_listener(o.output, &outputListener, &o);
        FollowOutput(o);
    }
}
// An output unplugged: its saver surface gets its layer's "closed"; here it leaves the list.
void OnGlobalRemove(void*, wl_registry*, uint32_t name) {
    for (int i = 0; i < outputCount; ++i) {
        if (outputs[i].name != name) continue;
        if (outputs[i].xdgOutput) zxdg_output_v1_destroy(outputs[i].xdgOutput);
        wl_output_destroy(outputs[i].output);
        for (int j = i; j + 1 < outputCount; ++j) {
            outputs[j] = outputs[j + 1];
            wl_output_set_user_data(outputs[j].output, &outputs[j]);   // the listeners' data moved with it
            if (outputs[j].xdgOutput) zxdg_output_v1_set_user_data(outputs[j].xdgOutput, &outputs[j]);
        }
        --outputCount;
        for (Native& n : natives)
            if (n.used && n.kind == Kind::FullScreen && n.output > i) --n.output;
        return;
    }
}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

// ---- after each read --------------------------------------------------------------
Native* screenFrame = nullptr;   // the -window frame the run is drawn at the size of

void HandOnEvents() {
    for (Native& n : natives) {
        if (!n.used) continue;
        if (n.motionPending) {
            n.motionPending = false;
            if (TakesInput(&n)) desktop::PostMouseMove(n.owner, n.motionX, n.motionY);
        }
        if (n.resized && n.kind == Kind::Frame) {
            n.resized = false;
            Window windows[1] = {n.owner};
            desktop::FollowPlayfieldWindow(portable::FindWindowBySlot(SlotOf(n)), n.width, n.height, windows,
                                            n.owner ? 1 : 0);
        }
        if (n.closeRequested) {
            n.closeRequested = false;
            if (n.kind == Kind::Frame) {
                // Closing the frame ends the saver inside it, and the run.
                if (Window frame = portable::FindWindowBySlot(SlotOf(n))) DestroyWindow(frame);
            } else if (n.owner) {
                PostMessageA(n.owner, WM_CLOSE, 0, 0);
            }
        }
    }
    // The keyboard left a saver surface and did not come to another: another program has it.
    if (focusLeft && !keyboardOn && TakesInput(focusLeft)) SendMessageA(focusLeft->owner, WM_ACTIVATEAPP, 0, 0);
    focusLeft = nullptr;
}

// While a timer is due within a frame's time, what the compositor sends (the
// buffer releases of the last commit, mostly) waits for it and is read when
// the timer fires: one wake a frame, not two.
constexpr int FrameWaitMs = 20;

void ReadEvents(int timeoutMs) {
    while (wl_display_prepare_read(dpy) != 0)
        if (wl_display_dispatch_pending(dpy) < 0) LostDisplay();
    if (wl_display_flush(dpy) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(dpy);
        LostDisplay();
    }
    bool frameSoon = timeoutMs > 0 && timeoutMs <= FrameWaitMs;
    int fd = wl_display_get_fd(dpy);
    pollfd fds[2] = {{frameSoon ? -1 : fd, POLLIN, 0}, {desktop::WakeFd(), POLLIN, 0}};
    // A look that may not wait asks nothing: a wake left unread stops the next sleep.
    int r = timeoutMs == 0 || desktop::TerminationRequested() ? 0 : poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
    if (r > 0 && (fds[1].revents & POLLIN)) desktop::ClearWake();
    // That look, and a sleep on the timer, read the socket without asking
    // first: the read does not wait, and finding nothing is no error (one
    // call, not two).
    bool readable = timeoutMs == 0 || frameSoon || (r > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)));
    if (readable) {
        if (wl_display_read_events(dpy) < 0) LostDisplay();
    } else {
        wl_display_cancel_read(dpy);
    }
    if (wl_display_dispatch_pending(dpy) < 0) LostDisplay();
}

// ---- the window core's hooks --------------------------------------------------------
bool CreateNativeHook(Window w) {
    portable::WindowInfo info{};
    if (!portable::GetWindowInfo(w, &info)) return false;
    if (std::string_view(info.className) == desktop::DialogClassName) {
        portable::SetWindowSlot(w, desktop::DialogSlot);   // GTK makes its window
        return true;
    }
    if (info.style & WS_CHILD) {
        // Only the -window frame takes a window inside: the saver, drawn on the frame's surface.
        Native* frame = info.parent ? NativeOfSlot(portable::WindowSlot(info.parent)) : nullptr;
        if (!frame || frame->kind != Kind::Frame || frame->owner) return false;
        frame->owner = w;
        portable::SetWindowSlot(w, SlotOf(*frame) | ChildBit);
        return true;
    }
    if (!(info.style & WS_POPUP) || outputCount == 0) return false;
    const Rect& r = info.screenRect;
    Native* n = NewNative(Kind::FullScreen, r.right - r.left, r.bottom - r.top);
    if (!n) return false;
    n->owner = w;
    n->output = OutputAt(r);
    if (layerShell) MakeOverlay(*n);
    else MakeToplevel(*n, info.title, true);
    if (!AwaitConfigure(*n) || !SizeBuffers(*n)) {
        DestroySurface(*n);
        return false;
    }
    portable::SetWindowSlot(w, SlotOf(*n));
    return true;
}

void DestroyNativeHook(Window w) {
    Native* n = NativeOfWindow(w);
    if (!n) return;
    if (n->kind == Kind::Frame) n->owner = nullptr;   // the frame stays until its own window goes
    else DestroySurface(*n);
    if (pointerOver == n) pointerOver = nullptr;
    if (keyboardOn == n) keyboardOn = nullptr;
    if (focusLeft == n) focusLeft = nullptr;
}

void ShowNativeHook(Window w, bool visible) {
    Native* n = NativeOfWindow(w);
    if (!n || visible) return;   // shown by its first commit
    wl_surface_attach(n->surface, nullptr, 0, 0);
    wl_surface_commit(n->surface);
    n->damageAll = true;   // shown again by the whole picture
}

// A surface's size is the compositor's to give (configure); the dialog is GTK's.
void MoveNativeHook(Window w, const Rect& screen) {
    if (desktop::IsDialog(w)) desktop::MoveDialogNative(w, screen);
}

void WaitEventsHook(int32_t timeoutMs) {
    ReadEvents(timeoutMs);
    HandOnEvents();
    if (desktop::TerminationRequested()) {
        Window handles[MaxNatives];
        int count = 0;
        for (Native& n : natives)
            if (n.used && n.owner) handles[count++] = n.owner;
        desktop::EndEveryWindow(handles, count);
    }
}

// Counted from where the pointer was first seen over the saver: Wayland tells
// a client where the pointer is only over its own surfaces, and the close rule
// wants only how far it went.
bool CursorPosHook(Point* p) {
    *p = pointerSeen ? Point{pointerX - pointerFirstX, pointerY - pointerFirstY} : Point{0, 0};
    return true;
}

void ScreenSizeHook(int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (screenFrame && screenFrame->used) {
        *width = screenFrame->width;
        *height = screenFrame->height;
    } else if (outputCount > 0) {
        *width = LogicalWidth(outputs[0]);
        *height = LogicalHeight(outputs[0]);
    }
}

int MonitorsHook(Rect* out, int max) {
    int count = outputCount < max ? outputCount : max;
    for (int i = 0; i < count; ++i)
        out[i] = Rect{outputs[i].x, outputs[i].y, outputs[i].x + LogicalWidth(outputs[i]),
                      outputs[i].y + LogicalHeight(outputs[i])};
    return count;
}

// The window rectangles a present draws: the changed ones, and those the
// buffer it draws into lacks. With the playfield shown 1:1, which is how the
// saver's windows show it here, a window rectangle is a playfield rectangle
// moved, so both go through one list of playfield rectangles, overlaps joined.
void PresentHook(Window w, const Surface& src, const Rect& srcRect, const Rect& dstRect, const Damage& damage) {
    Native* n = NativeOfWindow(w);
    if (!n) return;
    int32_t dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    bool oneToOne = portable::RectContains(Rect{0, 0, src.width, src.height}, srcRect) &&
                    portable::RectWidth(srcRect) == dw && portable::RectHeight(srcRect) == dh;
    Rect redrawn{};   // window pixels this present can draw from the playfield
    bool canRedraw = oneToOne && portable::IntersectRects(dstRect, Rect{0, 0, n->width, n->height}, &redrawn);
    Damage lacked;    // what the buffer lacks there, in window pixels
    Buffer* b = Writable(*n, canRedraw ? &redrawn : nullptr, &lacked);
    if (!b) {
        n->lacking = true;
        return;
    }
    bool whole = damage.all || n->lacking || lacked.all;
    n->lacking = false;
    Surface into{b->pixels, n->width, n->height, n->width};
    if (whole) {
        portable::ScaleSurface(src, srcRect, into, dstRect, nullptr);
        PictureChanged(*n, dstRect);
        Commit(*n);
        return;
    }
    Damage draw;      // playfield rectangles to draw
    for (int i = 0; i < damage.count; ++i) {
        Rect r{};
        if (!portable::IntersectRects(damage.rects[i], srcRect, &r)) continue;
        Rect shown = portable::OffsetRect(portable::ScaledArea(srcRect, dw, dh, r), dstRect.left, dstRect.top);
        PictureChanged(*n, shown);
        if (oneToOne) AddRect(&draw.all, &draw.count, draw.rects, r, portable::MaxDamageRects);
    }
    int32_t dx = srcRect.left - dstRect.left, dy = srcRect.top - dstRect.top;
    for (int i = 0; i < lacked.count; ++i)
        AddRect(&draw.all, &draw.count, draw.rects, portable::OffsetRect(lacked.rects[i], dx, dy), portable::MaxDamageRects);
    portable::ScaleSurface(src, srcRect, into, dstRect, oneToOne ? (draw.all ? nullptr : &draw) : &damage);
    Commit(*n);
}

// A fill that finds no free buffer is lost; the fills here are erases, which a whole present follows.
void FillHook(Window w, const Rect& r, uint32_t pixel) {
    Native* n = NativeOfWindow(w);
    Buffer* b = n ? Writable(*n) : nullptr;
    Rect c{};
    if (!b || !portable::IntersectRects(r, Rect{0, 0, n->width, n->height}, &c)) {
        if (n && !b) n->lacking = true;
        return;
    }
    for (int32_t y = c.top; y < c.bottom; ++y)
        std::fill_n(b->pixels + static_cast<size_t>(y) * n->width + c.left, c.right - c.left, pixel);
    PictureChanged(*n, c);
    Commit(*n);
    n->lacking = true;   // the window no longer shows the playfield there: the next present shows it all
}

// ---- the display as main() sees it ---------------------------------------------------
bool Start() {
    portable::BackendHooks hooks{};
    hooks.createNative = CreateNativeHook;
    hooks.destroyNative = DestroyNativeHook;
    hooks.showNative = ShowNativeHook;
    hooks.moveNative = MoveNativeHook;
    hooks.waitEvents = WaitEventsHook;
    desktop::FillCommonHooks(hooks);
    hooks.cursorPos = CursorPosHook;
    hooks.screenSize = ScreenSizeHook;
    hooks.monitors = MonitorsHook;
    hooks.present = PresentHook;
    hooks.fill = FillHook;
    portable::SetBackendHooks(hooks);
    desktop::InstallTerminationHandlers();
    dpy = wl_display_connect(nullptr);
    if (!dpy) return false;
    xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    registry = wl_display_get_registry(dpy);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    // The globals, then what the outputs and the seat say about themselves.
    if (wl_display_roundtrip(dpy) < 0 || wl_display_roundtrip(dpy) < 0 || !compositor || !shm || !wmBase || !xkb) {
        wl_display_disconnect(dpy);
        dpy = nullptr;
        return false;
    }
    // What a compositor without the layer shell (GNOME) gets, to try on one that has it.
    if (const char* shell = std::getenv("NELISAV_WAYLAND_SHELL"); shell && !std::strcmp(shell, "xdg") && layerShell) {
        zwlr_layer_shell_v1_destroy(layerShell);
        layerShell = nullptr;
    }
    return true;
}

void Close() {
    if (!dpy) return;
    for (Native& n : natives)
        if (n.used) DestroySurface(n);
    wl_display_disconnect(dpy);
    dpy = nullptr;
}

unsigned long TrialFrame(int width, int height, const char* title) {
    Native* n = dpy ? NewNative(Kind::Frame, width, height) : nullptr;
    if (!n) return 0;
    MakeToplevel(*n, title, false);
    if (!AwaitConfigure(*n) || !SizeBuffers(*n)) {
        DestroySurface(*n);
        return 0;
    }
    n->resized = false;   // the size it starts at is no change
    return SlotOf(*n);
}

// Only surfaces of our own are windows here; X window ids name none.
Window Adopt(unsigned long id) {
    Native* n = NativeOfSlot(id);
    if (!n || n->kind != Kind::Frame || (id & ChildBit)) return nullptr;
    if (Window known = portable::FindWindowBySlot(id)) return known;
    return portable::CreateForeignWindow(0, 0, n->width, n->height, id);
}

void UseAsScreen(unsigned long id) { screenFrame = (id & ChildBit) ? nullptr : NativeOfSlot(id); }

unsigned long NoRootWindow() { return 0; }

// One full-screen saver per Wayland display: a lock in the user's runtime
// folder, held for the life of the process (the kernel lets go of it however
// the process ends). The compositor offers no way to bring the first forward.
bool ClaimSaver(const char*, const char*) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!runtime || !*runtime) return true;   // nowhere to keep the lock: nothing to check against
    char path[512];
    const char* name = display && *display ? std::strrchr(display, '/') : nullptr;
    name = name ? name + 1 : (display && *display ? display : "wayland-0");
    if (std::snprintf(path, sizeof path, "%s/nelisav-saver-%s.lock", runtime, name) >= static_cast<int>(sizeof path))
        return true;
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;   // kept open: the lock lasts as long as the run
    close(fd);
    return false;
}

const desktop::DesktopDisplay display = {"wayland", Start, Close, TrialFrame, Adopt, UseAsScreen, NoRootWindow,
                                          ClaimSaver, "wayland", N_("cannot connect to the Wayland display"),
                                          OpenIdleWatcher};

}  // namespace

const desktop::DesktopDisplay& Display() { return display; }

}  // namespace plat::wayland
