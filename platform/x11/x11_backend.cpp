// The X11 backend's side of the window core: native windows for the table's
// windows, events into messages, the present, the cursor, the screen and the
// clock. The table, queue and timers themselves are the shared core's.
#include <time.h>

#include <cstdint>
#include <string_view>

#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "platform/desktop/signals.h"
#include "platform/portable/surface.h"
#include "platform/portable/windows.h"
#include "platform/x11/x11_backend.h"
#include "platform/desktop/dialog.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_idle.h"
#include "platform/x11/x11_present.h"

namespace plat {
namespace {

using portable::WindowInfo;

// The window table's rectangles are in the saver's pixels; the X windows and
// the pointer in the screen's, Scale() times as many (x11_display.h).
int OnScreen(int v) { return v * x11::Scale(); }
Rect OnScreen(const Rect& r) { return Rect{OnScreen(r.left), OnScreen(r.top), OnScreen(r.right), OnScreen(r.bottom)}; }

x11::NativeKind KindOf(const WindowInfo& info) {
    if (info.style & WS_CHILD) return x11::NativeKind::Child;
    if (info.style & WS_POPUP) return x11::NativeKind::FullScreen;
    return x11::NativeKind::TopLevel;
}

// The X window a table window stands for: ours, or the foreign one in the slot.
unsigned long XidOfAny(Window w) {
    if (unsigned long xid = x11::XidOf(w)) return xid;
    WindowInfo info{};
    if (portable::GetWindowInfo(w, &info) && info.foreign) return portable::WindowSlot(w);
    return 0;
}

bool CreateNativeHook(Window w) {
    WindowInfo info{};
    if (!portable::GetWindowInfo(w, &info)) return false;
    if (std::string_view(info.className) == desktop::DialogClassName) {
        portable::SetWindowSlot(w, desktop::DialogSlot);   // GTK makes its window
        return true;
    }
    x11::NativeKind kind = KindOf(info);
    unsigned long parentXid = info.parent ? XidOfAny(info.parent) : 0;
    if (kind == x11::NativeKind::Child && !parentXid) {
        x11::PrintCreationFailure("%s", desktop::Tr(N_("cannot make a window: its parent has no X window")));
        return false;
    }
    const Rect r = OnScreen(info.parentRect);
    unsigned long xid = x11::CreateNative(w, kind, parentXid, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                          info.className, info.title);
    if (!xid) return false;
    portable::SetWindowSlot(w, xid);
    return true;
}

void DestroyNativeHook(Window w) { x11::DestroyNative(w); }
void ShowNativeHook(Window w, bool visible) { x11::ShowNative(w, visible); }

void MoveNativeHook(Window w, const Rect& screen) {
    if (desktop::IsDialog(w)) {
        int ox = 0, oy = 0;
        x11::ScreenOrigin(&ox, &oy);
        desktop::MoveDialogNative(w, portable::OffsetRect(OnScreen(screen), ox, oy));
        return;
    }
    WindowInfo info{};
    if (!portable::GetWindowInfo(w, &info)) return;
    const Rect r = OnScreen(info.parentRect);
    x11::MoveNative(w, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void ActivateNativeHook(Window w) {
    WindowInfo info{};
    if (!portable::GetWindowInfo(w, &info)) return;
    x11::BringToFront(XidOfAny(w), KindOf(info) == x11::NativeKind::FullScreen);
}

// A termination signal ends every saver window the normal way: WM_DESTROY,
// the scene torn down, quit with 0.
void EndOnTermination() {
    Window handles[x11::MaxNatives];
    desktop::EndEveryWindow(handles, x11::NativeHandles(handles, x11::MaxNatives));
}

void WaitEventsHook(int32_t timeoutMs) {
    x11::WaitForEvents(timeoutMs);
    if (desktop::TerminationRequested()) EndOnTermination();
}

bool CursorPosHook(Point* p) {
    int x = 0, y = 0;
    if (!x11::PointerPosition(&x, &y)) return false;
    int ox = 0, oy = 0;
    x11::ScreenOrigin(&ox, &oy);
    *p = Point{x11::ToSaverPoint(x - ox), x11::ToSaverPoint(y - oy)};
    return true;
}

void ScreenSizeHook(int32_t* width, int32_t* height) {
    x11::ScreenSize(width, height);
    *width = x11::ToSaverLength(*width);
    *height = x11::ToSaverLength(*height);
}

int MonitorsHook(Rect* out, int max) {
    x11::MonitorRect list[x11::MaxMonitors];
    int count = x11::Monitors(list, x11::MaxMonitors);
    if (count > max) count = max;
    for (int i = 0; i < count; ++i)
        out[i] = Rect{x11::ToSaverPoint(list[i].x), x11::ToSaverPoint(list[i].y),
                      x11::ToSaverPoint(list[i].x) + x11::ToSaverLength(list[i].width),
                      x11::ToSaverPoint(list[i].y) + x11::ToSaverLength(list[i].height)};
    return count;
}

void PresentHook(Window w, const portable::Surface& src, const Rect& srcRect, const Rect& dstRect,
                 const portable::Damage& damage) {
    if (x11::PresentTarget* t = x11::TargetOf(w)) x11::Present(*t, src, srcRect, OnScreen(dstRect), damage);
}
void FillHook(Window w, const Rect& r, uint32_t pixel) {
    if (x11::PresentTarget* t = x11::TargetOf(w)) x11::FillTarget(*t, OnScreen(r), pixel);
}

// Surfaces go into shared segments the present can send straight from, where
// the display offers them; else into the memory both displays use.
void* AllocateSurfaceHook(size_t bytes) {
    if (void* p = x11::AllocateShared(bytes)) return p;
    return desktop::AllocateLarge(bytes);
}
bool ReleaseSurfaceHook(void* pixels) { return x11::ReleaseShared(pixels) || desktop::ReleaseLarge(pixels); }

}  // namespace

namespace x11 {
// The X window went with its parent: a foreign parent is gone too, and taking
// it down ends its children the usual way; our own window just ends.
void NativeWindowGone(Window w) {
    Window parent = GetParent(w);
    WindowInfo info{};
    if (parent && portable::GetWindowInfo(parent, &info) && info.foreign && !x11::XidExists(XidOfAny(parent)))
        DestroyWindow(parent);
    else if (IsWindow(w))
        DestroyWindow(w);
}

// The window the run is drawn at the size of (an XScreenSaver window, or the -window frame) changed
// size: the window inside it follows, and is told, so that the scene is made again at the new size.
void ScreenWindowResized(int width, int height) {
    Window handles[x11::MaxNatives];
    int n = x11::NativeHandles(handles, x11::MaxNatives);
    desktop::FollowPlayfieldWindow(portable::FindWindowBySlot(x11::ScreenWindow()), ToSaverLength(width),
                                   ToSaverLength(height), handles, n);
}

// Every full-screen window is told, as Windows tells its top-level windows: the saver makes its
// monitors' covers again.
void MonitorsChanged() {
    Window handles[x11::MaxNatives];
    int n = x11::NativeHandles(handles, x11::MaxNatives);
    int width = 0, height = 0;
    x11::ScreenSize(&width, &height);
    for (int i = 0; i < n; ++i) {
        WindowInfo info{};
        if (!portable::GetWindowInfo(handles[i], &info) || KindOf(info) != x11::NativeKind::FullScreen) continue;
        PostMessageA(handles[i], WM_DISPLAYCHANGE, 24, static_cast<LParam>((height & 0xFFFF) << 16 | (width & 0xFFFF)));
    }
}

namespace {
// Fills the window core's hooks and opens the display; false without a display.
bool StartBackend() {
    portable::BackendHooks hooks{};
    hooks.createNative = CreateNativeHook;
    hooks.destroyNative = DestroyNativeHook;
    hooks.showNative = ShowNativeHook;
    hooks.moveNative = MoveNativeHook;
    hooks.activateNative = ActivateNativeHook;
    hooks.waitEvents = WaitEventsHook;
    hooks.timersHeld = x11::NobodySees;
    desktop::FillCommonHooks(hooks);
    hooks.allocateSurface = AllocateSurfaceHook;
    hooks.releaseSurface = ReleaseSurfaceHook;
    hooks.surfaceRead = x11::SharedReadDone;
    hooks.awaitSurfaceRead = x11::AwaitSharedRead;
    hooks.cursorPos = CursorPosHook;
    hooks.hideCursor = x11::HideCursor;
    hooks.screenSize = ScreenSizeHook;
    hooks.monitors = MonitorsHook;
    hooks.present = PresentHook;
    hooks.fill = FillHook;
    portable::SetBackendHooks(hooks);
    desktop::InstallTerminationHandlers();
    if (!OpenDisplay()) return false;
    // No other client of the server has this one's resource ids: savers that a
    // daemon starts one per monitor in the same millisecond still seed apart.
    desktop::MixIntoClock(ClientResourceId());
    return true;
}

// A window of the shared table that stands for an existing X window of anyone's
// (a preview parent); none when the id names no window, or one of another X
// screen, whose visuals and colormaps are not this screen's.
Window AdoptForeignWindow(unsigned long xid, const char** why) {
    int width = 0, height = 0;
    bool ownScreen = false;
    if (!XidSizeAndScreen(xid, &width, &height, &ownScreen)) return nullptr;
    if (!ownScreen) {
        *why = N_("names a window of another X screen (name that screen in DISPLAY)");
        return nullptr;
    }
    if (Window known = portable::FindWindowBySlot(xid)) return known;
    return portable::CreateForeignWindow(0, 0, ToSaverLength(width), ToSaverLength(height), xid);
}

// The -window frame holds a playfield of the size asked for in the saver's pixels.
unsigned long TrialFrame(int width, int height, const char* title) {
    return CreateTrialFrame(width * Scale(), height * Scale(), title);
}

// The screen's selection tells whether a saver is up in another process: its
// window is brought forward and left be. A window that merely looks like one decides nothing.
bool ClaimSaver(const char* className, const char* title) {
    if (ClaimSaverSelection()) {
        HoldOffServerSaver();
        WatchMonitors();
        KeepAboveOthers();
        CoverOtherScreens();
        return true;
    }
    if (unsigned long other = FindTopLevel(className, title)) BringToFront(other, false);
    return false;
}
unsigned long Root() { return RootXid(); }
const desktop::DesktopDisplay display = {"x11", StartBackend, CloseDisplay, TrialFrame, AdoptForeignWindow,
                                         UseWindowAsScreen, Root, ClaimSaver, "x11",
                                         N_("cannot open the X display"), OpenIdleWatcher, ForceScale, Scale};
}  // namespace

const desktop::DesktopDisplay& Display() { return display; }

}  // namespace x11

}  // namespace plat
