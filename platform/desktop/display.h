// What the desktop program's two displays, X11 and Wayland, share. main()
// picks one display once (Wayland when WAYLAND_DISPLAY is set, X11 otherwise,
// or the one --backend names) and from then on talks to it only through its
// DesktopDisplay; the display, when it starts, fills the window core's hook
// table (windows.h), through which display.cpp answers the seam's display
// calls (GetCursorPos, SetCursor, GetSystemMetrics, the monitor calls, the
// presents) for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/desktop/idle.h"
#include "platform/platform.h"
#include "platform/portable/windows.h"

namespace plat::desktop {

struct DesktopDisplay {
    const char* name;   // as --backend names it
    // Sets the hooks and connects; false when the display cannot be reached.
    bool (*start)();
    void (*close)();
    // The -window frame (a top-level window the user can resize and close): its native id, 0 on failure.
    unsigned long (*trialFrame)(int width, int height, const char* title);
    // The table window that stands for a native window of anyone's; none when the id names none.
    Window (*adopt)(unsigned long id);
    // The run is drawn at this native window's size, and follows it (FollowPlayfieldWindow).
    void (*useAsScreen)(unsigned long id);
    // The whole screen as a window to draw into (-root), 0 where the display has none.
    unsigned long (*rootWindow)();
    // The one full-screen saver of this display: false when another process runs it
    // (whose window, of this class and title, is then brought forward where the display allows that).
    bool (*claimSaver)(const char* className, const char* title);
    // Keeps a dialog's toolkit on this display rather than the one it would pick.
    const char* dialogBackend;
    // What a start that fails is told as (an N_() text).
    const char* unreachable;
    // The watcher of --idle on this display, on a connection of its own, for
    // an idle period of that many seconds; null (the reason on stderr) when it
    // cannot watch.
    std::unique_ptr<IdleWatcher> (*openIdleWatcher)(int32_t seconds);
    // Where the display scales the saver's screen itself (X11): -scale's number
    // of screen pixels per saver pixel, before start (0: the desktop's), and the
    // number in use once started. Null where the compositor scales (Wayland).
    void (*forceScale)(int scale);
    int (*scale)();
};

// The window the run is drawn at the size of (host, the parent of the saver's
// window) changed size: those of the display's windows (count of them) that
// live in it follow it and are told (WM_PLAYFIELDSIZE), so that the scene is
// made again at the new size.
void FollowPlayfieldWindow(Window host, int width, int height, const Window* windows, int count);

// The status when the display goes away under a run (1 is the dialog's OK).
constexpr int LostDisplayStatus = 3;
// The display went away under a run: nothing can be shown any more. One line
// (what, an N_() text, in the user's language) and LostDisplayStatus.
[[noreturn]] void ExitOnLostDisplay(const char* what);

// The keys that close the -window frame on either display: Escape and q.
bool IsCloseKey(uint32_t keysym);

// The hooks both displays answer alike: the clock, and the memory of
// screen-sized bitmaps. The display fills in the rest.
void FillCommonHooks(portable::BackendHooks& hooks);

// Input as the saver's window procedures read it, the same from both displays:
// a key by its keysym and hardware scan code (Alt held or not);
void PostKey(Window w, uint32_t keysym, uint32_t scanCode, bool alt, bool down);
// a mouse button (1 left, 2 middle, 3 right, 0 any other: the wheel and the
// side buttons, which end a saver as the middle one does) at a point of the
// window; a press tells the window first, with WM_SETCURSOR, as Windows does;
void PostMouseButton(Window w, int button, bool down, int x, int y);
// the pointer moved over the window, to (x, y) of it;
void PostMouseMove(Window w, int x, int y);
// the pointer came over the window (WM_SETCURSOR alone).
void SendSetCursor(Window w, Uint mouseMessage);

// The Win32 virtual-key code for a keysym (X11's and xkbcommon's numbers are
// the same) for the keys whose identity a reader may care about; every other
// key is reported by its keysym's low byte, which is never 0.
WParam VirtualKeyOfKeysym(uint32_t keysym);

// Memory for screen-sized bitmaps (the hooks allocateSurface and releaseSurface).
void* AllocateLarge(size_t bytes);
bool ReleaseLarge(void* pixels);

// The scene seeds its random source from the clock's low 16 bits, and daemons
// start one saver per monitor in the same millisecond: each run's clock is
// moved by an offset made from something its display gives no other run (on
// X, this client's own resource ids), so that each monitor shows its own
// scene. Called once, before any timer is set.
void MixIntoClock(uint64_t unique);

// Ends the display's windows the normal way (WM_DESTROY, the scene torn down,
// quit with 0), as a termination signal asks.
void EndEveryWindow(const Window* windows, int count);

}  // namespace plat::desktop
