// The seam's display calls in the desktop program, answered for X11 and
// Wayland alike through the hooks the chosen display set (windows.h), and
// what else the two displays share.
#include "platform/desktop/display.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <sys/mman.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/desktop/i18n.h"
#include "platform/desktop/run_state.h"
#include "platform/portable/surface.h"
#include "platform/desktop/test_run.h"
#include "platform/portable/windows.h"

namespace plat {

namespace desktop {

// Screen-sized bitmaps live in memory the kernel may back with 2 MB pages: a
// sprite's rows lie a screen's width apart, and with small pages every row
// drawn would first walk the page tables again, the frame's time apart
// leaving nothing of them cached.
namespace {
constexpr size_t LargePage = size_t{2} << 20;
struct LargeBlock {
    void* start;   // nullptr: the slot is free
    void* base;
    size_t bytes;
};
struct LargeMemory {
    LargeBlock blocks[4];
    bool refused;   // a request the kernel turned down
};
LargeMemory largeMemory;

// Smaller bitmaps come from the C heap (freed by the window core with free()).
void* AllocateSmall(size_t bytes) {
    void* p = std::aligned_alloc(64, (bytes + 63) & ~size_t{63});
    if (!p) {
        largeMemory.refused = true;
        return nullptr;
    }
    return std::memset(p, 0, bytes);
}
}  // namespace

bool MemoryWasShort() { return largeMemory.refused; }

int ShortOf(const char* what, int err) {
    std::fprintf(stderr, Tr("nelisav: cannot get %s: %s\n"), Tr(what), std::strerror(err));
    return ResourceStatus;
}

bool OutOfDescriptors() {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EMFILE || errno == ENFILE;
}

void* AllocateLarge(size_t bytes) {
    if (bytes < LargePage) return AllocateSmall(bytes);
    LargeBlock* slot = nullptr;
    for (LargeBlock& b : largeMemory.blocks)
        if (!b.start && !slot) slot = &b;
    if (!slot) return nullptr;
    size_t rounded = (bytes + LargePage - 1) & ~(LargePage - 1);
    size_t mapped = rounded + LargePage;   // room to start on a large-page boundary
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        largeMemory.refused = true;
        return nullptr;
    }
    void* start = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(base) + LargePage - 1) & ~(LargePage - 1));
    madvise(start, rounded, MADV_HUGEPAGE);   // a hint; small pages otherwise
    *slot = LargeBlock{start, base, mapped};
    return start;   // fresh pages: zero, black
}

bool ReleaseLarge(void* pixels) {
    for (LargeBlock& b : largeMemory.blocks)
        if (b.start && b.start == pixels) {
            munmap(b.base, b.bytes);
            b = LargeBlock{};
            return true;
        }
    return false;
}

void FollowPlayfieldWindow(Window host, int width, int height, const Window* windows, int count) {
    if (!host) return;
    MoveWindow(host, 0, 0, width, height, False);
    for (int i = 0; i < count; ++i) {
        if (GetParent(windows[i]) != host) continue;
        MoveWindow(windows[i], 0, 0, width, height, True);
        PostMessageA(windows[i], WM_PLAYFIELDSIZE, 0,
                     static_cast<LParam>((static_cast<uint32_t>(height & 0xFFFF) << 16) | (width & 0xFFFF)));
    }
}

void ExitOnLostDisplay(const char* what) {
    std::fprintf(stderr, "nelisav: %s\n", Tr(what));
    std::_Exit(LostDisplayStatus);
}

bool IsCloseKey(uint32_t keysym) { return keysym == XKB_KEY_Escape || keysym == XKB_KEY_q || keysym == XKB_KEY_Q; }

namespace {
uint32_t Clock() { return GetTickCount(); }
}  // namespace

void FillCommonHooks(portable::BackendHooks& hooks) {
    hooks.clockMs = Clock;
    hooks.allocateSurface = AllocateLarge;
    hooks.releaseSurface = ReleaseLarge;
}

void EndEveryWindow(const Window* windows, int count) {
    for (int i = 0; i < count; ++i)
        if (IsWindow(windows[i])) DestroyWindow(windows[i]);
}

WParam VirtualKeyOfKeysym(uint32_t k) {
    if (k >= XKB_KEY_a && k <= XKB_KEY_z) return 'A' + (k - XKB_KEY_a);
    if (k >= XKB_KEY_A && k <= XKB_KEY_Z) return 'A' + (k - XKB_KEY_A);
    if (k >= XKB_KEY_0 && k <= XKB_KEY_9) return '0' + (k - XKB_KEY_0);
    if (k >= XKB_KEY_F1 && k <= XKB_KEY_F24) return 0x70 + (k - XKB_KEY_F1);
    switch (k) {
    case XKB_KEY_BackSpace: return 0x08;
    case XKB_KEY_Tab: return 0x09;
    case XKB_KEY_Return: case XKB_KEY_KP_Enter: return 0x0D;
    case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: return 0x10;
    case XKB_KEY_Control_L: case XKB_KEY_Control_R: return 0x11;
    case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: case XKB_KEY_Meta_L: case XKB_KEY_Meta_R: return 0x12;
    case XKB_KEY_Escape: return 0x1B;
    case XKB_KEY_space: return 0x20;
    case XKB_KEY_Left: return 0x25;
    case XKB_KEY_Up: return 0x26;
    case XKB_KEY_Right: return 0x27;
    case XKB_KEY_Down: return 0x28;
    default: return (k & 0xFF) ? (k & 0xFF) : 0xFF;
    }
}

namespace {
LParam PackPoint(int x, int y) { return static_cast<LParam>((static_cast<uint32_t>(y & 0xFFFF) << 16) | (x & 0xFFFF)); }
constexpr LParam HTCLIENT = 1;
}  // namespace

void SendSetCursor(Window w, Uint mouseMessage) {
    SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WParam>(w), HTCLIENT | (static_cast<LParam>(mouseMessage) << 16));
}

void PostKey(Window w, uint32_t keysym, uint32_t scanCode, bool alt, bool down) {
    WParam vk = VirtualKeyOfKeysym(keysym);
    alt = alt || vk == 0x12 || keysym == XKB_KEY_F10;
    LParam l = 1 | (static_cast<LParam>(scanCode & 0xFF) << 16) | (alt ? (LParam{1} << 29) : 0);
    if (down) PostMessageA(w, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, l);
    else PostMessageA(w, alt ? WM_SYSKEYUP : WM_KEYUP, vk, l | (LParam{3} << 30));
}

void PostMouseButton(Window w, int button, bool down, int x, int y) {
    Uint m = 0;
    WParam state = 0;
    switch (button) {
    case 1: m = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; state = 1; break;
    case 3: m = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; state = 2; break;
    case 2: m = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; state = 0x10; break;
    default: m = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    }
    if (down) SendSetCursor(w, m);
    PostMessageA(w, m, state, PackPoint(x, y));
}

void PostMouseMove(Window w, int x, int y) {
    SendSetCursor(w, WM_MOUSEMOVE);
    PostMessageA(w, WM_MOUSEMOVE, 0, PackPoint(x, y));
}

}  // namespace desktop

namespace portable {

void PresentToWindow(Window w, const Surface& src, const Rect& srcRect, const Rect& dstRect, const Damage& damage) {
    if (Hooks().present) Hooks().present(w, src, srcRect, dstRect, damage);
}
void FillWindowRect(Window w, const Rect& r, uint32_t pixel) {
    if (Hooks().fill) Hooks().fill(w, r, pixel);
}

// No module is ever loaded by name: the system components they stand for do not exist here.
// Only the window manager's module is "in the process", for its monitor calls.
namespace {
char userModule, enumMonitorsExport, monitorInfoExport;
}  // namespace
Module FindLoadedModule(const char* name) {
    return name && strcasecmp(name, "USER32.DLL") == 0 ? reinterpret_cast<Module>(&userModule) : nullptr;
}

}  // namespace portable

FarProc GetProcAddress(Module m, const char* name) {
    if (m != reinterpret_cast<Module>(&portable::userModule) || !name) return nullptr;
    if (std::strcmp(name, "EnumDisplayMonitors") == 0) return reinterpret_cast<FarProc>(&portable::enumMonitorsExport);
    if (std::strcmp(name, "GetMonitorInfoA") == 0) return reinterpret_cast<FarProc>(&portable::monitorInfoExport);
    return nullptr;
}

namespace {
// The display's monitors in the saver's screen coordinates: the primary one at 0, 0.
int SaverMonitors(Rect* out) {
    int count = portable::Hooks().monitors ? portable::Hooks().monitors(out, portable::MaxMonitors) : 0;
    if (count <= 0) return 0;
    int32_t ox = out[0].left, oy = out[0].top;
    for (int i = 0; i < count; ++i) out[i] = portable::OffsetRect(out[i], -ox, -oy);
    return count;
}
}  // namespace

// Handles count from 1.
Bool CallEnumDisplayMonitors(FarProc fn, Dc dc, const Rect*, MonitorEnumProc proc, LParam data) {
    if (fn != reinterpret_cast<FarProc>(&portable::enumMonitorsExport) || !proc) return False;
    Rect list[portable::MaxMonitors];
    int count = SaverMonitors(list);
    for (int i = 0; i < count; ++i)
        if (!proc(reinterpret_cast<Monitor>(static_cast<uintptr_t>(i + 1)), dc, &list[i], data)) break;
    return True;
}

Bool CallGetMonitorInfoA(FarProc fn, Monitor monitor, MonitorInfo* info) {
    uintptr_t n = reinterpret_cast<uintptr_t>(monitor);
    Rect list[portable::MaxMonitors];
    int count = SaverMonitors(list);
    if (fn != reinterpret_cast<FarProc>(&portable::monitorInfoExport) || !info || info->size != sizeof(MonitorInfo) ||
        n == 0 || n > static_cast<uintptr_t>(count))
        return False;
    info->monitor = list[n - 1];
    info->work = info->monitor;
    info->flags = n == 1 ? MONITORINFOF_PRIMARY : 0;
    return True;
}

Bool GetCursorPos(Point* p) {
    if (!p || !portable::Hooks().cursorPos) return False;
    return portable::Hooks().cursorPos(p) ? True : False;
}

// There are no cursor objects here: none hides the pointer over the saver, anything else shows it.
Cursor SetCursor(Cursor c) {
    static Cursor current = reinterpret_cast<Cursor>(uintptr_t{1});
    Cursor previous = current;
    current = c;
    if (portable::Hooks().hideCursor) portable::Hooks().hideCursor(c == nullptr);
    return previous;
}

int32_t GetSystemMetrics(int index) {
    int32_t width = 0, height = 0;
    if (portable::Hooks().screenSize) portable::Hooks().screenSize(&width, &height);
    if (index == SM_CXSCREEN) return width;
    if (index == SM_CYSCREEN) return height;
    return 0;
}

namespace desktop {

namespace {
// Spreads every bit of v over the result (the splitmix64 finaliser): ids that
// differ only in their high bits still give different low 16 bits.
uint64_t Spread(uint64_t v) {
    v ^= v >> 30;
    v *= 0xBF58476D1CE4E5B9u;
    v ^= v >> 27;
    v *= 0x94D049BB133111EBu;
    return v ^ (v >> 31);
}
}  // namespace

// Timers only ever compare differences of the clock, so an offset set before
// the first of them changes nothing but the seed.
void MixIntoClock(uint64_t unique) { TheRun().clockOffset = static_cast<uint32_t>(Spread(unique) & 0xFFFFu); }

}  // namespace desktop

Dword GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto system = static_cast<Dword>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
    return desktop::TestRunClock(desktop::TestRunMoment(system) + desktop::TheRun().clockOffset);
}

}  // namespace plat
