// The window core shared by the Linux backends: the window table, the class
// registry, the thread's message queue and the timers, written once in plain
// C++. It implements these operations of platform/platform.h:
//   RegisterClassA, CreateWindowExA, DestroyWindow, IsWindow, GetParent,
//   FindWindowA, GetClientRect, GetWindowRect, MoveWindow, SetWindowLongPtrA,
//   GetWindowLongPtrA (GWLP_USERDATA only), GetForegroundWindow,
//   SetForegroundWindow, GetMessageA, PeekMessageA, TranslateMessage,
//   DispatchMessageA, PostMessageA, SendMessageA, DefWindowProcA,
//   PostQuitMessage, SetTimer, KillTimer, wsprintfA (only "%ld", 32-bit as on Win32).
// A backend (headless, X11, Wayland) reaches its display through the one hook table
// below and implements the rest of the seam (cursor, metrics, clock, dialogs, ...).
//
// Rules the core keeps, as the saver relies on them:
// - CreateWindowExA sends WM_CREATE, its lParam a CreateStruct holding the
//   call's last argument, before it returns (-1 from the procedure fails the
//   creation); a window with WS_VISIBLE then gets WM_SHOWWINDOW(TRUE) and is
//   marked for painting. No message comes before WM_CREATE.
// - DestroyWindow sends WM_DESTROY to the window, then to its children (parent
//   first); the handle stays valid during WM_DESTROY and dies afterwards.
//   Timers of a dead window are dropped, and so are its queued messages.
// - Retrieval order: posted messages in order, then WM_QUIT, then WM_PAINT for
//   windows marked for painting, then WM_TIMER for due timers.
// - A due timer is one waiting WM_TIMER; it never piles up. Taking it (or
//   removing it with PeekMessageA) restarts the period from that moment.
// - GetMessageA waits through hooks.waitEvents with a timeout up to the next
//   due timer (-1 when none, or while hooks.timersHeld says so), so an idle
//   saver sleeps. A timer held past its time fires once when the hold ends.
// - DefWindowProcA: WM_CLOSE destroys the window; WM_PAINT validates it and
//   sends WM_ERASEBKGND; WM_SETTEXT sets the title; WM_SYSCOMMAND SC_CLOSE sends
//   WM_CLOSE; everything else answers 0.
// Handles are small integers (below 2^31), so they survive the decimal text of
// a command line. Everything runs on one thread.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat::portable {

struct Surface;   // surface.h
struct Damage;

// What a backend provides, set once when it starts. Every member may be null:
// the shared code then does without (no native window, no waiting, a clock
// that stands still at 0, surfaces in plain memory).
struct BackendHooks {
    // A core window was made (before WM_CREATE is sent). Read it with
    // GetWindowInfo; keep native data in the window's slot. False fails creation.
    bool (*createNative)(Window w);
    // The window is going away (after WM_DESTROY was sent to it and its children).
    void (*destroyNative)(Window w);
    // Shown at creation with WS_VISIBLE; moved or resized by MoveWindow.
    void (*showNative)(Window w, bool visible);
    void (*moveNative)(Window w, const Rect& screenRect);
    // SetForegroundWindow: raise and focus the native window.
    void (*activateNative)(Window w);
    // Wait up to timeoutMs (-1: no limit, 0: just poll) for native events and
    // turn them into PostMessageA / SendMessageA / InvalidateWindow calls.
    void (*waitEvents)(int32_t timeoutMs);
    // True while nobody can see what the next tick would draw (the display
    // waits to be asked for a frame): no timer fires, and the wait has no
    // timeout, so the run sleeps until the display's events end the hold.
    bool (*timersHeld)();
    // The monotonic millisecond clock that timers run on (GetTickCount's).
    uint32_t (*clockMs)();
    // Told of every call that tests and traces want to see: "PostMessageA",
    // "DestroyWindow", "SetForegroundWindow", "PostQuitMessage", "SetTimer",
    // "KillTimer" with the window and two call-specific values.
    void (*noteCall)(const char* call, Window w, uintptr_t a, intptr_t b);
    // The memory of drawing surfaces, e.g. memory backed by large pages, which
    // suits how sprites touch it. allocateSurface returns zero-filled memory
    // aligned to 64 bytes, or nullptr to leave the surface to plain memory;
    // releaseSurface returns false for memory it did not give.
    void* (*allocateSurface)(size_t bytes);
    bool (*releaseSurface)(void* pixels);
    // A surface the display reads straight out of (memory allocateSurface
    // gave) may still be being read after a present: surfaceRead says, from
    // what the display already knows and without waiting, whether it has
    // finished; awaitSurfaceRead returns once it has.
    bool (*surfaceRead)(const void* pixels);
    void (*awaitSurfaceRead)(const void* pixels);

    // The display of the desktop program (X11 or Wayland), for the seam calls
    // that platform/desktop/display.cpp answers the same way for both:
    // the pointer in the saver's screen coordinates (GetCursorPos),
    bool (*cursorPos)(Point* p);
    // the pointer hidden over the full-screen windows, or shown again (SetCursor),
    void (*hideCursor)(bool hide);
    // the saver's screen (GetSystemMetrics),
    void (*screenSize)(int32_t* width, int32_t* height);
    // the monitors in the display's own coordinates, the primary one first,
    int (*monitors)(Rect* out, int max);
    // and the window's pixels (PresentToWindow, FillWindowRect in surface.h).
    void (*present)(Window w, const Surface& src, const Rect& srcRect, const Rect& dstRect,
                    const Damage& damage);
    void (*fill)(Window w, const Rect& r, uint32_t pixel);
};

void SetBackendHooks(const BackendHooks& hooks);
const BackendHooks& Hooks();

// Drops every window (without messages), class, timer, queued message and the
// quit request; keeps the hooks. For tests and for backends starting over.
void ResetWindowCore();

// What the core knows about a window.
struct WindowInfo {
    Dword style;
    Dword exStyle;
    Window parent;         // none for a top-level window
    Rect screenRect;       // outer rectangle in screen pixels (children: parent origin added)
    Rect parentRect;       // as given to CreateWindowExA / MoveWindow, in the parent's client pixels
    const char* title;     // never null
    const char* className; // "" for a window with no class
    bool visible;
    bool foreign;          // made by CreateForeignWindow
};
bool GetWindowInfo(Window w, WindowInfo* info);

// The pointer-sized slot every window has for the backend's own data.
uintptr_t WindowSlot(Window w);
void SetWindowSlot(Window w, uintptr_t value);
// The live window whose slot holds value, or none.
Window FindWindowBySlot(uintptr_t value);

// A window the program did not create: a native window of someone else (a
// preview parent) or a bare window for tests. No class, no procedure (messages
// to it answer 0), no createNative call; the slot is set to slot. Its size is
// width x height at the screen position x, y. DestroyWindow on it (when the
// native window went away) destroys its children with WM_DESTROY as usual.
Window CreateForeignWindow(int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t slot);

// Marks a window for a WM_PAINT (an expose event, for instance).
void InvalidateWindow(Window w);

// The queue as it stands, for tests: the number of posted messages still
// waiting, and the i-th of them (oldest first).
int PostedMessageCount();
bool PostedMessageAt(int i, Msg* msg);
// Whether PostQuitMessage ran and was not yet taken, and its code.
bool QuitPending(int32_t* exitCode);

// The most monitors a run covers, each with a window of its own: the per-run
// limit every Linux table of monitors (the displays', the covers') is sized from.
constexpr int MaxMonitors = 64;
// Limits of the fixed tables. Windows: one on each monitor, and the saver's
// others (the settings dialog and its controls, a preview's parent) with room to spare.
constexpr int MaxWindows = MaxMonitors + 64;
static_assert(MaxWindows < 256, "a window handle keeps its table index in 8 bits");
constexpr int MaxClasses = 16;
constexpr int MaxTimers = 32;
constexpr int MaxPostedMessages = 10000;   // as many as Windows keeps for a thread
constexpr int MaxTitleLength = 127;
constexpr Uint MinTimerPeriodMs = 10;

}  // namespace plat::portable
