// The X11 backend's side of the window core: native windows for the table's
// windows, events into messages, the present, the cursor, the screen and the
// clock. The table, queue and timers themselves are the shared core's.
#include <sys/mman.h>
#include <time.h>

#include <cstdint>
#include <string_view>

#include "platform/portable/surface.h"
#include "platform/portable/windows.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_dialog.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_present.h"

namespace plat {
namespace {

using portable::WindowInfo;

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
    if (std::string_view(info.className) == x11::DialogClassName) {
        portable::SetWindowSlot(w, x11::DialogSlot);   // GTK makes its window
        return true;
    }
    x11::NativeKind kind = KindOf(info);
    unsigned long parentXid = info.parent ? XidOfAny(info.parent) : 0;
    if (kind == x11::NativeKind::Child && !parentXid) return false;
    const Rect& r = info.parentRect;
    unsigned long xid = x11::CreateNative(w, kind, parentXid, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                          info.className, info.title);
    if (!xid) return false;
    portable::SetWindowSlot(w, xid);
    return true;
}

void DestroyNativeHook(Window w) { x11::DestroyNative(w); }
void ShowNativeHook(Window w, bool visible) { x11::ShowNative(w, visible); }

void MoveNativeHook(Window w, const Rect& screen) {
    if (x11::IsDialog(w)) {
        int ox = 0, oy = 0;
        x11::ScreenOrigin(&ox, &oy);
        x11::MoveDialogNative(w, Rect{screen.left + ox, screen.top + oy, screen.right + ox, screen.bottom + oy});
        return;
    }
    WindowInfo info{};
    if (!portable::GetWindowInfo(w, &info)) return;
    const Rect& r = info.parentRect;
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
    Window handles[8];
    int n = x11::NativeHandles(handles, 8);
    for (int i = 0; i < n; ++i)
        if (IsWindow(handles[i])) DestroyWindow(handles[i]);
}

void WaitEventsHook(int32_t timeoutMs) {
    x11::WaitForEvents(timeoutMs);
    if (x11::TerminationRequested()) EndOnTermination();
}

uint32_t ClockHook() { return GetTickCount(); }

// Screen-sized bitmaps live in memory the kernel may back with 2 MB pages: a
// sprite's rows lie a screen's width apart, and with small pages every row
// drawn would first walk the page tables again, the frame's time apart
// leaving nothing of them cached.
constexpr size_t LargePage = size_t{2} << 20;
struct LargeBlock {
    void* start;   // nullptr: the slot is free
    void* base;
    size_t bytes;
};
LargeBlock largeBlocks[4];

void* AllocateLarge(size_t bytes) {
    if (bytes < LargePage) return nullptr;
    LargeBlock* slot = nullptr;
    for (LargeBlock& b : largeBlocks)
        if (!b.start && !slot) slot = &b;
    if (!slot) return nullptr;
    size_t rounded = (bytes + LargePage - 1) & ~(LargePage - 1);
    size_t mapped = rounded + LargePage;   // room to start on a large-page boundary
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    void* start = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(base) + LargePage - 1) & ~(LargePage - 1));
    madvise(start, rounded, MADV_HUGEPAGE);   // a hint; small pages otherwise
    *slot = LargeBlock{start, base, mapped};
    return start;   // fresh pages: zero, black
}

bool ReleaseLarge(void* pixels) {
    for (LargeBlock& b : largeBlocks)
        if (b.start && b.start == pixels) {
            munmap(b.base, b.bytes);
            b = LargeBlock{};
            return true;
        }
    return false;
}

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
    Window host = portable::FindWindowBySlot(x11::ScreenWindow());
    if (!host) return;
    MoveWindow(host, 0, 0, width, height, False);
    Window handles[8];
    int n = x11::NativeHandles(handles, 8);
    for (int i = 0; i < n; ++i) {
        if (GetParent(handles[i]) != host) continue;
        MoveWindow(handles[i], 0, 0, width, height, True);
        PostMessageA(handles[i], WM_PLAYFIELDSIZE, 0,
                     static_cast<LParam>((static_cast<uint32_t>(height & 0xFFFF) << 16) | (width & 0xFFFF)));
    }
}

bool StartBackend() {
    portable::BackendHooks hooks{};
    hooks.createNative = CreateNativeHook;
    hooks.destroyNative = DestroyNativeHook;
    hooks.showNative = ShowNativeHook;
    hooks.moveNative = MoveNativeHook;
    hooks.activateNative = ActivateNativeHook;
    hooks.waitEvents = WaitEventsHook;
    hooks.clockMs = ClockHook;
    hooks.allocateSurface = AllocateLarge;
    hooks.releaseSurface = ReleaseLarge;
    portable::SetBackendHooks(hooks);
    InstallTerminationHandlers();
    return OpenDisplay();
}

Window AdoptForeignWindow(unsigned long xid) {
    int width = 0, height = 0;
    if (!XidSize(xid, &width, &height)) return nullptr;
    if (Window known = portable::FindWindowBySlot(xid)) return known;
    return portable::CreateForeignWindow(0, 0, width, height, xid);
}
}  // namespace x11

namespace portable {
void PresentToWindow(Window w, const Surface& src, const Rect& srcRect, const Rect& dstRect, const Damage& damage) {
    if (x11::PresentTarget* t = x11::TargetOf(w)) x11::Present(*t, src, srcRect, dstRect, damage);
}
void FillWindowRect(Window w, const Rect& r, uint32_t pixel) {
    if (x11::PresentTarget* t = x11::TargetOf(w)) x11::FillTarget(*t, r, pixel);
}
}  // namespace portable

Bool GetCursorPos(Point* p) {
    int x = 0, y = 0;
    if (!p || !x11::PointerPosition(&x, &y)) return False;
    int ox = 0, oy = 0;
    x11::ScreenOrigin(&ox, &oy);
    *p = Point{x - ox, y - oy};
    return True;
}

// There are no cursor objects here: none hides the pointer over the saver, anything else shows it.
Cursor SetCursor(Cursor c) {
    static Cursor current = reinterpret_cast<Cursor>(uintptr_t{1});
    Cursor previous = current;
    current = c;
    x11::HideCursor(c == nullptr);
    return previous;
}

int32_t GetSystemMetrics(int index) {
    int width = 0, height = 0;
    x11::ScreenSize(&width, &height);
    if (index == SM_CXSCREEN) return width;
    if (index == SM_CYSCREEN) return height;
    return 0;
}

Dword GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Dword>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace plat
