// The X display behind the Linux desktop program: one connection
// (x11_connection.cpp), the monitors (x11_monitors.cpp), the native windows
// the saver draws into (x11_windows.cpp) and the translation of X events into
// window messages (x11_events.cpp); the present is x11_present.h's.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/portable/windows.h"

namespace plat::x11 {

// One connection per process, opened on first use; false when there is no display.
bool OpenDisplay();
void CloseDisplay();
unsigned long RootXid();
// A resource id of this client's own, which no other client of the server has.
unsigned long ClientResourceId();

// The monitors in root-window pixels, the primary one first: the RandR 1.5 monitors or the
// Xinerama screens, whichever lists more (a nested or Xinerama server gives RandR one monitor
// for all its heads), else the whole screen. Read when first asked, and again after
// ForgetMonitors.
struct MonitorRect { int x, y, width, height; };
constexpr int MaxMonitors = portable::MaxMonitors;
int Monitors(MonitorRect* out, int max);
void ForgetMonitors();
// From now on monitors added, removed or changed (RandR's screen, CRTC and output events) are
// read again and told to the window core: MonitorsChanged, below.
void WatchMonitors();
// The saver's screen, as GetSystemMetrics answers it: the primary monitor, whose top left
// corner is the origin of the saver's screen coordinates (others may lie left of it or above),
// or, after UseWindowAsScreen, the size of that window (an XScreenSaver window, at its own size),
// though never more than the X screen's.
void ScreenSize(int* width, int* height);
void ScreenOrigin(int* x, int* y);
// Also follows that window's size: after a change, ScreenWindowResized (below) is called once,
// with the newest size, when the events that have arrived are read.
void UseWindowAsScreen(unsigned long xid);
unsigned long ScreenWindow();

// The saver's screen is the X screen over Scale() (x11_scale.h): each of its
// pixels is Scale() x Scale() screen pixels, its windows that many times
// larger on the screen and their pictures scaled up by the present. 1 unless
// the desktop says the screen is scaled or ForceScale (before the display
// opens; 0 hands it back to the desktop) gave another.
int Scale();
void ForceScale(int scale);
// Screen pixels into the saver's: a point's (rounded down) and a length's (rounded up, so it covers).
int ToSaverPoint(int screenPixels);
int ToSaverLength(int screenPixels);

// Runs f with X errors trapped; true when no X error happened meanwhile.
// Used for every call on a window that another client may destroy at any time.
bool Trapped(void (*f)(void*), void* arg);
// Whether an X window id names an existing window (no error output either way).
bool XidExists(unsigned long xid);
// The size of a window (its client rectangle); false when it does not exist.
bool XidSize(unsigned long xid, int* width, int* height);
// The same, and whether the window lies on the screen this run draws on (the display's default).
bool XidSizeAndScreen(unsigned long xid, int* width, int* height, bool* ownScreen);

// Kinds of native window the saver makes.
enum class NativeKind : uint8_t { FullScreen, Child, TopLevel };

// Makes an X window (not yet mapped) for a window of the shared table; 0 on
// failure, which is told on stderr in one line (PrintCreationFailure).
unsigned long CreateNative(Window handle, NativeKind kind, unsigned long parentXid, int x, int y,
                           int width, int height, const char* className, const char* title);
// One line on stderr, "nelisav: " and the printf-formatted text: why a window was not made.
void PrintCreationFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ShowNative(Window handle, bool visible);
void DestroyNative(Window handle);
// The most X windows of ours at once: one on every monitor, and a few more (a preview, the -window frame's child).
constexpr int MaxNatives = MaxMonitors + 8;
// Every window of the shared table that has an X window of ours, up to max of them.
int NativeHandles(Window* out, int max);
struct PresentTarget;
PresentTarget* TargetOf(Window handle);
unsigned long XidOf(Window handle);
void MoveNative(Window handle, int x, int y, int width, int height);

// Input focus, raise and grabs for a full-screen window; raise and focus for a foreign one.
void BringToFront(unsigned long xid, bool grab);
// A top-level window of another client (or ours) with this WM_CLASS class and title; 0 if none.
unsigned long FindTopLevel(const char* className, const char* title);
// Claims "the one running full-screen saver" on this display, whichever of its screens a run
// was started on (an X selection); false when another process holds it.
bool ClaimSaverSelection();
// Holds the server's own screen saver off while the full-screen saver runs (it would blank over the
// scene), leaving DPMS to power the monitors down as the user set it.
void HoldOffServerSaver();
// Covers every other X screen of the display with a black window without a cursor; input on
// them reaches the saver's window as input on it does.
void CoverOtherScreens();
// From now on a window of another client that is mapped over the screen without a window
// manager's say (override-redirect: a notification popup) is put below the full-screen windows.
void KeepAboveOthers();
// From now on a broken X connection, any of the program's, ends it with one
// line and desktop::LostDisplayStatus (OpenDisplay does this for its own).
void EndOnLostConnection();
// The pointer position on the root window; on another X screen, that screen's position
// 65536 pixels per screen number off to the right, so that crossing to it is a long move.
bool PointerPosition(int* x, int* y);
// Hides the cursor over every full-screen window (null) or shows the default again.
void HideCursor(bool hide);

// Translated events go to the window core (PostMessageA, SendMessageA, and
// portable::InvalidateWindow for an exposure), and these two to the backend
// (x11_backend.cpp):
// the X window was destroyed by someone else (its parent went);
void NativeWindowGone(Window w);
// the UseWindowAsScreen window changed size;
void ScreenWindowResized(int width, int height);
// the monitors changed (WatchMonitors).
void MonitorsChanged();

// A plain top-level window to try the saver in: it closes (and with it the
// preview inside) on Escape, q or the window manager's close; 0 on failure.
unsigned long CreateTrialFrame(int width, int height, const char* title);

// True while no pixel of the run can be seen: every window of ours unmapped or
// fully covered, the window it is drawn inside unmapped, or the monitor in
// standby, suspend or off (asked for at most once a second).
bool NobodySees();
// The wait's timeout while the monitor sleeps: it wakes for the next look at the
// monitor's power, which sends no event when it comes back on.
int SleepTimeout(int timeoutMs);

// Reads and translates every event that has arrived, without waiting.
void DrainEvents();
// Waits up to timeoutMs (negative: without limit) for an X event or a wake-up,
// then drains. Never spins: it sleeps in poll().
void WaitForEvents(int timeoutMs);

}  // namespace plat::x11
