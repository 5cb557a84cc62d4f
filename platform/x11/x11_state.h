// The X11 display's state, one struct for its files (connection, monitors,
// windows, events): set up by OpenDisplay, and reset whole by CloseDisplay,
// so a display opened again starts as the first one did.
#pragma once

#include "platform/platform.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_present.h"
#include "platform/x11/x11_xlib.h"

// Xlib's hook for turning a wire event into an XEvent (declared in Xlibint.h,
// which does not go with the seam's names); the wire event's first byte is
// its type, with 0x80 set when another client sent it.
using WireToEvent = int (*)(::Display*, XEvent*, void*);
extern "C" WireToEvent XESetWireToEvent(::Display*, int, WireToEvent);

namespace plat::x11 {

struct Native {
    Window handle;
    ::Window xid;
    NativeKind kind;
    int width, height;
    bool ownDestroy;    // we asked for the destruction; no "gone" report
    bool motionPending; // the pointer moved during this drain, last to motionX, motionY
    int motionX, motionY;
    bool mapped;        // its own map state, from MapNotify and UnmapNotify
    bool obscured;      // VisibilityFullyObscured: no pixel of it shows
    PresentTarget target;
};

// Each slice of the clock acts on at most this many events that other clients sent (x11_events.cpp).
constexpr int SentEventsPerSlice = 256;

struct DisplayState {
    ::Display* dpy = nullptr;
    int screenNo = 0;
    unsigned long errorCount = 0;   // X errors the trap counted (Trapped)
    ::Cursor blankCursor = 0;
    bool cursorHidden = false;
    ::Atom atomDeleteWindow = 0, atomNetWmName = 0, atomUtf8 = 0, atomNetWmState = 0, atomNetWmStateFullscreen = 0,
           atomNetWmPid = 0, atomSaverSelection = 0, atomNetWmAllowedActions = 0;
    ::Window trialFrame = 0;
    MonitorRect monitors[MaxMonitors] = {};
    int monitorCount = 0;   // 0: not read yet
    int randrEventBase = -1;        // watching RandR's events (WatchMonitors) when not -1
    bool monitorsChanged = false;   // one came during this drain
    long monitorsLookedAt = 0;      // the monotonic millisecond of the last look (LookAtMonitorsIfDue)
    MonitorRect randrMonitors[MaxMonitors] = {};   // RandR's part of the last read of the monitors,
    int randrMonitorCount = 0;                     // which each look compares with the server's now
    ::Window grabWindow = 0;        // the window holding the keyboard and pointer grabs
    bool keepAbove = false;         // KeepAboveOthers: the root's children are watched
    // A black window over each X screen but the saver's (CoverOtherScreens), by screen number.
    static constexpr int MaxScreens = 8;
    ::Window screenCovers[MaxScreens] = {};
    int scale = 1;          // screen pixels per pixel of the saver's screen (x11_scale.h)
    int forcedScale = 0;    // -scale's, kept when the display closes; 0: the desktop's
    unsigned long screenWindow = 0;
    int screenWindowWidth = 0, screenWindowHeight = 0;   // its size as last handed on
    int resizedWidth = 0, resizedHeight = 0;             // its newest size from the events; 0 when none came
    bool screenWindowUnmapped = false;                   // its owner took it off the screen (the daemon, a window manager)
    // The monitor's power (DPMS), read at most once a second: the extension is asked for once.
    bool powerAsked = false, powerKnown = false, monitorAsleep = false;
    uint32_t nextPowerCheckMs = 0;
    Native natives[MaxNatives] = {};
    // What the request counter stood at when a drain last left the queue empty
    // (0: no drain on this connection yet). Until another request goes out, Xlib
    // has read nothing more from the socket, so a second look would only repeat a
    // read that finds nothing; whatever the server sends meanwhile wakes the next poll.
    unsigned long drainedAtRequest = 0;
    // The server's own saver held off while the full-screen saver runs (x11_blanking.cpp).
    bool holdAsked = false;          // HoldOffServerSaver was called; the hold begins at the next drain
    bool holdingServerSaver = false;
    long serverSaverLookedAt = 0;    // monotonic milliseconds of the last look
    long holdStartedAt = 0;          // when the hold began, and the server's idle time then,
    long idleAtHoldStart = 0;        // which with no input since is the idle time the user set DPMS for
    long sliceStart = -1;   // in slices of the monotonic clock
    int sliceLeft = SentEventsPerSlice;
    WireToEvent coreConverters[LASTEvent] = {};
};
extern DisplayState state;

// Shared by the display's files.
Native* NativeOfHandle(Window h);
Native* NativeOfXid(::Window xid);
::Cursor MakeBlankCursor();
// An invisible cursor made on that root's screen (x11_cursor.cpp).
unsigned long BlankCursorOn(::Display* dpy, unsigned long root);
// Whether the event is the root's word of another client's override-redirect window mapped; the
// full-screen windows are then raised over it (KeepAboveOthers).
bool RaiseOverPopup(XEvent& e);
// A window manager that takes in override-redirect windows (a compositor's, which hands the keyboard
// only to the X window it believes focused) misses a focus taken before it watched the window. It
// writes the actions it allows there (_NET_WM_ALLOWED_ACTIONS) once it watches: the focus the window
// still holds then comes in again, for it to see.
void RetakeFocusIfHeld(Native& n);
// Whether the event is input on another X screen's cover, which then goes to the saver's window.
bool ForwardScreenCoverInput(XEvent& e);
// Whether the event is RandR's word of a change of monitors (WatchMonitors), which is then noted.
bool NoteMonitorEvent(XEvent& e);
// While watching, whether the monitors differ from those last read, looked at every half second.
void LookAtMonitorsIfDue();
// Begins the hold HoldOffServerSaver asked for; while the server's saver is held off, a look once a
// second: reset when it is due, DPMS as the user set it (x11_blanking.cpp).
void HoldServerSaverIfDue();
// Drops what other clients send past their share (x11_events.cpp), from the connection's start.
void FilterSentEvents();

}  // namespace plat::x11
