// The X11 display's connection: opening and closing it (the whole display
// state with it), the error trap, and the queries on any window by id.
#include <cstdio>

#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "platform/x11/x11_scale.h"
#include "platform/x11/x11_state.h"

namespace plat::x11 {

DisplayState state;

namespace {
// Windows created by others vanish at any time; their errors are expected, counted and never printed.
int CountError(::Display*, XErrorEvent*) {
    ++state.errorCount;
    return 0;
}
// The server went away: nothing can be shown any more. The status tells a
// caller it was not a normal end, nor the dialog's OK.
int ConnectionLost(::Display*) { desktop::ExitOnLostDisplay(N_("lost the connection to the X display")); }

}  // namespace

void EndOnLostConnection() {
    XSetIOErrorHandler(ConnectionLost);
}

bool OpenDisplay() {
    if (state.dpy) return true;
    XSetErrorHandler(CountError);
    EndOnLostConnection();
    state.dpy = XOpenDisplay(nullptr);
    if (!state.dpy) return false;
    state.screenNo = DefaultScreen(state.dpy);
    state.scale = state.forcedScale ? state.forcedScale : DesktopScale(state.dpy, state.screenNo);
    FilterSentEvents();
    // One round trip for all of them.
    char* names[] = {const_cast<char*>("WM_DELETE_WINDOW"), const_cast<char*>("_NET_WM_NAME"),
                     const_cast<char*>("UTF8_STRING"), const_cast<char*>("_NET_WM_STATE"),
                     const_cast<char*>("_NET_WM_STATE_FULLSCREEN"), const_cast<char*>("_NET_WM_PID"),
                     const_cast<char*>("_NELISAV_SAVER"), const_cast<char*>("_NET_WM_ALLOWED_ACTIONS")};
    constexpr int Count = sizeof names / sizeof names[0];
    ::Atom atoms[Count] = {};
    XInternAtoms(state.dpy, names, Count, False, atoms);
    state.atomDeleteWindow = atoms[0];
    state.atomNetWmName = atoms[1];
    state.atomUtf8 = atoms[2];
    state.atomNetWmState = atoms[3];
    state.atomNetWmStateFullscreen = atoms[4];
    state.atomNetWmPid = atoms[5];
    state.atomSaverSelection = atoms[6];
    state.atomNetWmAllowedActions = atoms[7];
    InitPresent(state.dpy);
    return true;
}

void CloseDisplay() {
    if (!state.dpy) return;
    for (Native& n : state.natives)
        if (n.xid) ReleaseTarget(n.target, true);
    if (state.blankCursor) XFreeCursor(state.dpy, state.blankCursor);
    ClosePresent();
    XCloseDisplay(state.dpy);
    int forced = state.forcedScale;
    state = {};   // a new connection starts afresh: no windows, monitors unread, requests counted from 0
    state.forcedScale = forced;
}

unsigned long RootXid() { return OpenDisplay() ? RootWindow(state.dpy, state.screenNo) : 0; }
// The default GC, which XOpenDisplay made with this client's resource ids.
unsigned long ClientResourceId() {
    return OpenDisplay() ? XGContextFromGC(DefaultGC(state.dpy, state.screenNo)) : 0;
}

bool Trapped(void (*f)(void*), void* arg) {
    if (!OpenDisplay()) return false;
    if (!NothingOutstanding(state.dpy)) XSync(state.dpy, False);   // earlier requests' errors counted before
    unsigned long before = state.errorCount;
    f(arg);
    XSync(state.dpy, False);
    return state.errorCount == before;
}

namespace {
// A window's attributes, read with X errors trapped: the window may be another client's, gone at any time.
bool ReadAttributes(unsigned long xid, XWindowAttributes* out) {
    if (!xid || !OpenDisplay()) return false;
    struct Query { unsigned long xid; XWindowAttributes a; int ok; } q{xid, {}, 0};
    bool clean = Trapped([](void* p) {
        auto* query = static_cast<Query*>(p);
        query->ok = XGetWindowAttributes(state.dpy, query->xid, &query->a);
    }, &q);
    if (!clean || !q.ok) return false;
    *out = q.a;
    return true;
}
}  // namespace

bool XidSizeAndScreen(unsigned long xid, int* width, int* height, bool* ownScreen) {
    XWindowAttributes a;
    if (!ReadAttributes(xid, &a)) return false;
    if (width) *width = a.width;
    if (height) *height = a.height;
    if (ownScreen) *ownScreen = a.screen && XScreenNumberOfScreen(a.screen) == state.screenNo;
    return true;
}

bool XidSize(unsigned long xid, int* width, int* height) { return XidSizeAndScreen(xid, width, height, nullptr); }

bool XidExists(unsigned long xid) { return XidSize(xid, nullptr, nullptr); }

bool ClaimSaverSelection() {
    if (!OpenDisplay()) return false;
    // One name for the display: a run on each of its screens would cover the other.
    ::Atom selection = state.atomSaverSelection;
    if (XGetSelectionOwner(state.dpy, selection) != None) return false;
    // An unmapped input-only window holds it for the life of the connection;
    // the server hands it back when the process ends, however it ends.
    XSetWindowAttributes a{};
    ::Window holder = XCreateWindow(state.dpy, RootWindow(state.dpy, state.screenNo), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &a);
    XSetSelectionOwner(state.dpy, selection, holder, CurrentTime);
    return XGetSelectionOwner(state.dpy, selection) == holder;   // another start may have won the race
}

bool PointerPosition(int* x, int* y) {
    if (!OpenDisplay()) return false;
    ::Window root, child;
    int wx, wy;
    unsigned int mask;
    if (XQueryPointer(state.dpy, RootWindow(state.dpy, state.screenNo), &root, &child, x, y, &wx, &wy, &mask)) return true;
    // On another screen: *x, *y are on that screen's root.
    for (int s = 0; s < ScreenCount(state.dpy); ++s)
        if (RootWindow(state.dpy, s) == root) {
            *x += 65536 * (s + 1);
            return true;
        }
    return false;
}

}  // namespace plat::x11
