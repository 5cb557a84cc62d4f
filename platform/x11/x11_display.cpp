// The X display: connection, error trap, native windows, and the translation of
// X events into the window messages the saver host reads.
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_i18n.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/portable/desktop.h"
#include "platform/portable/windows.h"
#include "platform/x11/x11_present.h"
#include "platform/x11/x11_xlib.h"

// Xlib's hook for turning a wire event into an XEvent (declared in Xlibint.h,
// which does not go with the seam's names); the wire event's first byte is
// its type, with 0x80 set when another client sent it.
using WireToEvent = int (*)(::Display*, XEvent*, void*);
extern "C" WireToEvent XESetWireToEvent(::Display*, int, WireToEvent);

namespace plat::x11 {
namespace {

::Display* dpy = nullptr;
int screenNo = 0;
unsigned long errorCount = 0;
::Cursor blankCursor = 0;
bool cursorHidden = false;
::Atom atomDeleteWindow, atomNetWmName, atomUtf8, atomNetWmState, atomNetWmStateFullscreen, atomNetWmPid;
::Window trialFrame = 0;
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t terminationFlag = 0;
MonitorRect monitors[MaxMonitors];
int monitorCount;   // 0: not read yet
unsigned long screenWindow;
int screenWindowWidth, screenWindowHeight;   // its size as last handed on
int resizedWidth, resizedHeight;             // its newest size from the events; 0 when none came

// Windows created by others vanish at any time; their errors are expected, counted and never printed.
int CountError(::Display*, XErrorEvent*) {
    ++errorCount;
    return 0;
}
// The server went away: nothing can be shown any more. The status tells a
// caller it was not a normal end, nor the dialog's OK.
int ConnectionLost(::Display*) {
    std::fprintf(stderr, "nelisav: %s\n", Tr("lost the connection to the X display"));
    std::_Exit(LostDisplayStatus);
}

constexpr int MaxNatives = 8;
struct Native {
    Window handle;
    ::Window xid;
    NativeKind kind;
    int width, height;
    bool ownDestroy;    // we asked for the destruction; no "gone" report
    bool motionPending; // the pointer moved during this drain, last to motionX, motionY
    int motionX, motionY;
    PresentTarget target;
};
Native natives[MaxNatives];

Native* NativeOfHandle(Window h) {
    if (!h) return nullptr;
    for (Native& n : natives)
        if (n.handle == h && n.xid) return &n;
    return nullptr;
}
Native* NativeOfXid(::Window xid) {
    if (!xid) return nullptr;
    for (Native& n : natives)
        if (n.xid == xid) return &n;
    return nullptr;
}

::Cursor MakeBlankCursor() {
    static const char empty[1] = {0};
    Pixmap p = XCreateBitmapFromData(dpy, RootWindow(dpy, screenNo), empty, 1, 1);
    XColor black{};
    ::Cursor c = XCreatePixmapCursor(dpy, p, p, &black, &black, 0, 0);
    XFreePixmap(dpy, p);
    return c;
}

void Post(Native& n, Uint m, WParam w, LParam l) {
    PostMessageA(n.handle, m, w, l);
}

void TranslateKey(Native& n, XKeyEvent& k, bool down) {
    KeySym sym = XLookupKeysym(&k, 0);
    portable::PostKey(n.handle, static_cast<uint32_t>(sym), k.keycode - 8, (k.state & Mod1Mask) != 0, down);
}

void TranslateButton(Native& n, XButtonEvent& b, bool down) {
    // The wheel (4 and 5, 6 and 7 sideways) and the side buttons (8, 9): on
    // this desktop every mouse button ends a saver.
    if (b.button > 9) return;
    int which = b.button == Button1 ? 1 : b.button == Button2 ? 2 : b.button == Button3 ? 3 : 0;
    portable::PostMouseButton(n.handle, which, down, b.x, b.y);
}

void TranslateFocus(Native& n, XFocusChangeEvent& f, bool in) {
    if (n.kind == NativeKind::Child) return;
    // Grabs and focus moving inside our own window are not a change of application.
    if (f.mode == NotifyGrab || f.mode == NotifyUngrab) return;
    if (f.detail == NotifyInferior || f.detail == NotifyPointer || f.detail == NotifyPointerRoot ||
        f.detail == NotifyDetailNone)
        return;
    // The focus moved to another window of the saver's (a monitor's cover): still this application.
    if (!in) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        if (Native* to = NativeOfXid(focus); to && to->kind != NativeKind::Child) return;
    }
    SendMessageA(n.handle, WM_ACTIVATEAPP, in ? 1 : 0, 0);
}

// Closing the frame destroys it, and with it the preview inside, which ends the run.
void TrialFrameEvent(XEvent& e) {
    bool close = false;
    if (e.type == KeyPress) {
        KeySym sym = XLookupKeysym(&e.xkey, 0);
        close = sym == XK_Escape || sym == XK_q || sym == XK_Q;
    } else if (e.type == ClientMessage) {
        close = static_cast<::Atom>(e.xclient.data.l[0]) == atomDeleteWindow;
    } else if (e.type == DestroyNotify) {
        trialFrame = 0;
    }
    if (close) {
        XDestroyWindow(dpy, trialFrame);
        trialFrame = 0;
        XFlush(dpy);
    }
}

void Translate(XEvent& e) {
    if (e.type == ConfigureNotify && screenWindow && e.xconfigure.window == screenWindow) {
        // A drag sends many: only the newest size is acted on, after the drain.
        resizedWidth = e.xconfigure.width;
        resizedHeight = e.xconfigure.height;
    }
    Native* n = NativeOfXid(e.xany.window);
    if (e.type == DestroyNotify) n = NativeOfXid(e.xdestroywindow.window);
    if (!n) {
        if (trialFrame && e.xany.window == trialFrame) TrialFrameEvent(e);
        return;
    }
    switch (e.type) {
    case KeyPress: TranslateKey(*n, e.xkey, true); break;
    case KeyRelease: TranslateKey(*n, e.xkey, false); break;
    case ButtonPress: TranslateButton(*n, e.xbutton, true); break;
    case ButtonRelease: TranslateButton(*n, e.xbutton, false); break;
    case MotionNotify:
        // Only the newest position matters (the close rule reads the pointer
        // itself): it goes out once, at the end of the drain. A motion another
        // client sent moved no pointer, and reading the pointer costs a round trip.
        if (e.xmotion.send_event) break;
        n->motionPending = true;
        n->motionX = e.xmotion.x;
        n->motionY = e.xmotion.y;
        break;
    case EnterNotify: portable::SendSetCursor(n->handle, WM_MOUSEMOVE); break;
    case FocusIn: TranslateFocus(*n, e.xfocus, true); break;
    case FocusOut: TranslateFocus(*n, e.xfocus, false); break;
    case Expose:
        // The server cleared the area to black; the next present repaints it all.
        InvalidateTarget(n->target);
        if (!e.xexpose.send_event) TargetMayHaveMoved(n->target);
        if (e.xexpose.count == 0) portable::InvalidateWindow(n->handle);
        break;
    case MapNotify:
        InvalidateTarget(n->target);
        TargetMayHaveMoved(n->target);
        break;
    case ConfigureNotify:
        if (!e.xconfigure.send_event) TargetMayHaveMoved(n->target);
        n->width = e.xconfigure.width;
        n->height = e.xconfigure.height;
        break;
    case ClientMessage:
        if (static_cast<::Atom>(e.xclient.data.l[0]) == atomDeleteWindow) Post(*n, WM_CLOSE, 0, 0);
        break;
    case DestroyNotify: {
        // Gone with its parent, or destroyed by us: either way no more requests on it.
        bool reported = !n->ownDestroy;
        Window h = n->handle;
        ReleaseTarget(n->target, false);
        *n = Native{};
        if (reported) NativeWindowGone(h);
        break;
    }
    default: break;
    }
}

void EnsureWakePipe() {
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
}

void OnTerminationSignal(int) {
    terminationFlag = 1;
    WakeFromSignal();
}

// What the request counter stood at when a drain last left the queue empty
// (0: no drain on this connection yet). Until another request goes out, Xlib
// has read nothing more from the socket, so a second look would only repeat a
// read that finds nothing; whatever the server sends meanwhile wakes the next poll.
unsigned long drainedAtRequest = 0;

}  // namespace

void FilterSentEvents();

void EndOnLostConnection() {
    XSetIOErrorHandler(ConnectionLost);
}

bool OpenDisplay() {
    if (dpy) return true;
    XSetErrorHandler(CountError);
    EndOnLostConnection();
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    screenNo = DefaultScreen(dpy);
    FilterSentEvents();
    atomDeleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    atomNetWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    atomUtf8 = XInternAtom(dpy, "UTF8_STRING", False);
    atomNetWmState = XInternAtom(dpy, "_NET_WM_STATE", False);
    atomNetWmStateFullscreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    atomNetWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    EnsureWakePipe();
    InitPresent(dpy);
    return true;
}

void CloseDisplay() {
    if (!dpy) return;
    for (Native& n : natives)
        if (n.xid) ReleaseTarget(n.target, true);
    if (blankCursor) XFreeCursor(dpy, blankCursor);
    blankCursor = 0;
    XCloseDisplay(dpy);
    ForgetDisplay();
    monitorCount = 0;
    dpy = nullptr;
    drainedAtRequest = 0;   // a new connection counts its requests afresh
}

namespace {
void AddMonitor(int x, int y, int width, int height, bool primary) {
    if (width <= 0 || height <= 0 || monitorCount >= MaxMonitors) return;
    MonitorRect m{x, y, width, height};
    if (primary) {
        for (int i = monitorCount; i > 0; --i) monitors[i] = monitors[i - 1];
        monitors[0] = m;
    } else {
        monitors[monitorCount] = m;
    }
    ++monitorCount;
}

void ReadRandrMonitors() {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &event, &error) || !XRRQueryVersion(dpy, &major, &minor)) return;
    if (major < 1 || (major == 1 && minor < 5)) return;
    int count = 0;
    XRRMonitorInfo* list = XRRGetMonitors(dpy, RootWindow(dpy, screenNo), 1, &count);
    if (!list) return;
    for (int i = 0; i < count; ++i) AddMonitor(list[i].x, list[i].y, list[i].width, list[i].height, list[i].primary);
    XRRFreeMonitors(list);
}

void ReadXineramaScreens() {
    int event = 0, error = 0;
    if (!XineramaQueryExtension(dpy, &event, &error) || !XineramaIsActive(dpy)) return;
    int count = 0;
    XineramaScreenInfo* list = XineramaQueryScreens(dpy, &count);
    if (!list) return;
    for (int i = 0; i < count; ++i) AddMonitor(list[i].x_org, list[i].y_org, list[i].width, list[i].height, false);
    XFree(list);
}

void ReadMonitors() {
    if (monitorCount || !OpenDisplay()) return;
    ReadRandrMonitors();
    if (!monitorCount) ReadXineramaScreens();
    if (!monitorCount) AddMonitor(0, 0, DisplayWidth(dpy, screenNo), DisplayHeight(dpy, screenNo), true);
}
}  // namespace

int Monitors(MonitorRect* out, int max) {
    ReadMonitors();
    int n = 0;
    for (; n < monitorCount && n < max; ++n) out[n] = monitors[n];
    return n;
}

void ScreenSize(int* width, int* height) {
    *width = *height = 0;
    if (screenWindow && XidSize(screenWindow, width, height)) {
        // No more of a window than the X screen can ever be seen at once: a larger one gets a
        // screen-sized playfield stretched over it, and its back buffer stays screen-sized.
        if (*width > DisplayWidth(dpy, screenNo)) *width = DisplayWidth(dpy, screenNo);
        if (*height > DisplayHeight(dpy, screenNo)) *height = DisplayHeight(dpy, screenNo);
        return;
    }
    ReadMonitors();
    if (!monitorCount) return;
    *width = monitors[0].width;
    *height = monitors[0].height;
}

void ScreenOrigin(int* x, int* y) {
    *x = *y = 0;
    ReadMonitors();
    if (!monitorCount) return;
    *x = monitors[0].x;
    *y = monitors[0].y;
}

void UseWindowAsScreen(unsigned long xid) {
    screenWindow = xid;
    resizedWidth = resizedHeight = 0;
    if (!xid || !XidSize(xid, &screenWindowWidth, &screenWindowHeight)) return;
    if (xid == trialFrame) return;   // ours: its structure events come already
    // Another client's window: our own selection on it, beside theirs (an error if it is gone, trapped).
    Trapped([](void* p) { XSelectInput(dpy, *static_cast<unsigned long*>(p), StructureNotifyMask); }, &xid);
}

unsigned long ScreenWindow() { return screenWindow; }

int ScreenWidth() { return OpenDisplay() ? DisplayWidth(dpy, screenNo) : 0; }
int ScreenHeight() { return OpenDisplay() ? DisplayHeight(dpy, screenNo) : 0; }
unsigned long RootXid() { return OpenDisplay() ? RootWindow(dpy, screenNo) : 0; }
// The default GC, which XOpenDisplay made with this client's resource ids.
unsigned long ClientResourceId() { return OpenDisplay() ? XGContextFromGC(DefaultGC(dpy, screenNo)) : 0; }

bool Trapped(void (*f)(void*), void* arg) {
    if (!OpenDisplay()) return false;
    XSync(dpy, False);
    unsigned long before = errorCount;
    f(arg);
    XSync(dpy, False);
    return errorCount == before;
}

bool XidSize(unsigned long xid, int* width, int* height) {
    if (!xid || !OpenDisplay()) return false;
    struct Query { unsigned long xid; XWindowAttributes a; int ok; } q{xid, {}, 0};
    bool clean = Trapped([](void* p) {
        auto* query = static_cast<Query*>(p);
        query->ok = XGetWindowAttributes(dpy, query->xid, &query->a);
    }, &q);
    if (!clean || !q.ok) return false;
    if (width) *width = q.a.width;
    if (height) *height = q.a.height;
    return true;
}

bool XidExists(unsigned long xid) { return XidSize(xid, nullptr, nullptr); }

unsigned long CreateNative(Window handle, NativeKind kind, unsigned long parentXid, int x, int y,
                           int width, int height, const char* className, const char* title) {
    if (!OpenDisplay() || width <= 0 || height <= 0) return 0;
    Native* slot = nullptr;
    for (Native& n : natives)
        if (!n.xid) { slot = &n; break; }
    if (!slot) return 0;
    ::Window root = RootWindow(dpy, screenNo);
    ::Window parent = (kind == NativeKind::Child && parentXid) ? parentXid : root;
    if (kind != NativeKind::Child) {
        int ox = 0, oy = 0;
        ScreenOrigin(&ox, &oy);
        x += ox, y += oy;
    }

    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(dpy, screenNo);
    a.border_pixel = 0;
    a.colormap = DefaultColormap(dpy, screenNo);
    a.override_redirect = kind != NativeKind::TopLevel;
    a.event_mask = ExposureMask | StructureNotifyMask;
    if (kind != NativeKind::Child)
        a.event_mask |= KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                        PointerMotionMask | EnterWindowMask | FocusChangeMask;
    struct Make {
        ::Window parent; int x, y, w, h; XSetWindowAttributes* a; ::Window result;
    } mk{parent, x, y, width, height, &a, 0};
    bool clean = Trapped([](void* p) {
        auto* m = static_cast<Make*>(p);
        m->result = XCreateWindow(dpy, m->parent, m->x, m->y, m->w, m->h, 0, DefaultDepth(dpy, DefaultScreen(dpy)),
                                  InputOutput, DefaultVisual(dpy, DefaultScreen(dpy)),
                                  CWBackPixel | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask, m->a);
    }, &mk);
    if (!clean || !mk.result) return 0;
    ::Window xid = mk.result;

    XClassHint hint{const_cast<char*>("nelisav"), const_cast<char*>(className ? className : "nelisav")};
    XSetClassHint(dpy, xid, &hint);
    if (title) {
        XStoreName(dpy, xid, title);
        XChangeProperty(dpy, xid, atomNetWmName, atomUtf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    }
    long pid = getpid();
    XChangeProperty(dpy, xid, atomNetWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    if (kind == NativeKind::FullScreen)
        XChangeProperty(dpy, xid, atomNetWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&atomNetWmStateFullscreen), 1);
    if (kind == NativeKind::TopLevel) XSetWMProtocols(dpy, xid, &atomDeleteWindow, 1);

    *slot = Native{handle, xid, kind, width, height, false, false, 0, 0, {}};
    InitTarget(slot->target, xid, width, height);
    if (cursorHidden && kind == NativeKind::FullScreen) {
        if (!blankCursor) blankCursor = MakeBlankCursor();
        XDefineCursor(dpy, xid, blankCursor);
    }
    return xid;
}

void ShowNative(Window handle, bool visible) {
    Native* n = NativeOfHandle(handle);
    if (!n) return;
    if (visible) XMapRaised(dpy, n->xid);
    else XUnmapWindow(dpy, n->xid);
    // Mapped before anything grabs or draws: an override-redirect window is viewable once the server has it.
    XSync(dpy, False);
}

int NativeHandles(Window* out, int max) {
    int count = 0;
    for (Native& n : natives)
        if (n.xid && count < max) out[count++] = n.handle;
    return count;
}

PresentTarget* TargetOf(Window handle) {
    Native* n = NativeOfHandle(handle);
    return n ? &n->target : nullptr;
}

void DestroyNative(Window handle) {
    Native* n = NativeOfHandle(handle);
    if (!n) return;
    n->ownDestroy = true;
    ReleaseTarget(n->target, true);
    ::Window xid = n->xid;
    *n = Native{};
    XUngrabKeyboard(dpy, CurrentTime);
    XUngrabPointer(dpy, CurrentTime);
    XDestroyWindow(dpy, xid);   // errors if it is already gone are trapped by the counting handler
    XSync(dpy, False);
}

unsigned long XidOf(Window handle) {
    Native* n = NativeOfHandle(handle);
    return n ? n->xid : 0;
}


void MoveNative(Window handle, int x, int y, int width, int height) {
    Native* n = NativeOfHandle(handle);
    if (!n || width <= 0 || height <= 0) return;
    if (n->kind != NativeKind::Child) {
        int ox = 0, oy = 0;
        ScreenOrigin(&ox, &oy);
        x += ox, y += oy;
    }
    XMoveResizeWindow(dpy, n->xid, x, y, width, height);
    n->width = width;
    n->height = height;
    n->target.width = width;
    n->target.height = height;
    n->target.needFull = true;
}

void BringToFront(unsigned long xid, bool grab) {
    if (!xid || !OpenDisplay()) return;
    struct Args { ::Window xid; bool grab; } args{xid, grab};
    Trapped([](void* p) {
        auto* a = static_cast<Args*>(p);
        XRaiseWindow(dpy, a->xid);
        XSetInputFocus(dpy, a->xid, RevertToParent, CurrentTime);
        if (!a->grab) return;
        // Keys and the pointer go to the saver, whatever window was under them.
        XGrabKeyboard(dpy, a->xid, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        XGrabPointer(dpy, a->xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, cursorHidden ? blankCursor : None, CurrentTime);
    }, &args);
}

namespace {
bool TitleIs(::Window w, const char* title) {
    bool match = false;
    ::Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, atomNetWmName, 0, 256, False, atomUtf8, &type, &format, &count, &after, &data) ==
            Success && data) {
        match = std::strlen(title) == count && std::memcmp(data, title, count) == 0;
        XFree(data);
        if (match) return true;
    }
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        match = std::strcmp(name, title) == 0;
        XFree(name);
    }
    return match;
}

bool ClassIs(::Window w, const char* className) {
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint)) return false;
    bool match = hint.res_class && std::strcmp(hint.res_class, className) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}
}  // namespace

unsigned long FindTopLevel(const char* className, const char* title) {
    if (!OpenDisplay()) return 0;
    struct Search { const char* cls; const char* title; ::Window found; } s{className, title, 0};
    Trapped([](void* p) {
        auto* search = static_cast<Search*>(p);
        ::Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, RootWindow(dpy, DefaultScreen(dpy)), &root, &parent, &children, &count)) return;
        // Topmost first: the window the user sees wins.
        for (unsigned int i = count; i-- > 0 && !search->found;) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
            if (search->cls && !ClassIs(children[i], search->cls)) continue;
            if (search->title && !TitleIs(children[i], search->title)) continue;
            search->found = children[i];
        }
        if (children) XFree(children);
    }, &s);
    return s.found;
}

bool ClaimSaverSelection() {
    if (!OpenDisplay()) return false;
    char name[32];
    std::snprintf(name, sizeof name, "_NELISAV_SAVER_S%d", screenNo);
    ::Atom selection = XInternAtom(dpy, name, False);
    if (XGetSelectionOwner(dpy, selection) != None) return false;
    // An unmapped input-only window holds it for the life of the connection;
    // the server hands it back when the process ends, however it ends.
    XSetWindowAttributes a{};
    ::Window holder = XCreateWindow(dpy, RootWindow(dpy, screenNo), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &a);
    XSetSelectionOwner(dpy, selection, holder, CurrentTime);
    return XGetSelectionOwner(dpy, selection) == holder;   // another start may have won the race
}

bool PointerPosition(int* x, int* y) {
    if (!OpenDisplay()) return false;
    ::Window root, child;
    int wx, wy;
    unsigned int mask;
    return XQueryPointer(dpy, RootWindow(dpy, screenNo), &root, &child, x, y, &wx, &wy, &mask);
}

void HideCursor(bool hide) {
    if (!OpenDisplay() || hide == cursorHidden) return;
    cursorHidden = hide;
    if (hide && !blankCursor) blankCursor = MakeBlankCursor();
    for (Native& n : natives) {
        if (!n.xid || n.kind != NativeKind::FullScreen) continue;
        if (hide) XDefineCursor(dpy, n.xid, blankCursor);
        else XUndefineCursor(dpy, n.xid);
        XChangeActivePointerGrab(dpy, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                 hide ? blankCursor : None, CurrentTime);
    }
    XFlush(dpy);
}

unsigned long CreateTrialFrame(int width, int height, const char* title) {
    if (!OpenDisplay()) return 0;
    ::Window root = RootWindow(dpy, screenNo);
    trialFrame = XCreateSimpleWindow(dpy, root, 0, 0, width, height, 0, BlackPixel(dpy, screenNo),
                                     BlackPixel(dpy, screenNo));
    if (!trialFrame) return 0;
    XSelectInput(dpy, trialFrame, KeyPressMask | StructureNotifyMask);
    XClassHint hint{const_cast<char*>("nelisav"), const_cast<char*>("Nelisav")};
    XSetClassHint(dpy, trialFrame, &hint);
    XStoreName(dpy, trialFrame, title);
    XChangeProperty(dpy, trialFrame, atomNetWmName, atomUtf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XSizeHints size{};
    size.flags = PSize | PMinSize;
    size.width = width;
    size.height = height;
    size.min_width = size.min_height = 64;
    XSetWMNormalHints(dpy, trialFrame, &size);
    XSetWMProtocols(dpy, trialFrame, &atomDeleteWindow, 1);
    XMapRaised(dpy, trialFrame);
    XSync(dpy, False);
    return trialFrame;
}

// Another client can send events to our windows (XSendEvent) faster than any
// loop could act on them. Each slice of the clock acts on at most this many
// sent events and drops the rest, so the posted queue empties, the scene's
// timer keeps its turn and nothing piles up on our side of the connection.
// What the server itself reports (real input, exposure, structure) always counts.
constexpr int SentEventsPerSlice = 256;
constexpr long SliceNs = 16000000;
long sliceStart = -1;   // in SliceNs units of the monotonic clock
int sliceLeft = SentEventsPerSlice;

bool TakeSentEvent() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long now = static_cast<long>((static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec) / SliceNs);
    if (now != sliceStart) {
        sliceStart = now;
        sliceLeft = SentEventsPerSlice;
    }
    if (sliceLeft <= 0) return false;
    --sliceLeft;
    return true;
}

// Xlib reads on while the socket has data, and under a flood from another
// client it always has: sent events past the slice's share are dropped as
// Xlib reads them, before they take a place in its queue. A loop slowed down
// (a busy machine) may not act on a slice's share in a slice, so a sent event
// is also dropped while the queue already holds that many: the queue stays
// bounded however long the flood goes on.
WireToEvent coreConverters[LASTEvent];

int ConvertOrDrop(::Display* d, XEvent* out, void* wire) {
    int type = *static_cast<const unsigned char*>(wire) & 0x7F;
    int kept = coreConverters[type] ? coreConverters[type](d, out, wire) : 0;
    if (kept && (*static_cast<const unsigned char*>(wire) & 0x80) &&
        (XQLength(d) >= SentEventsPerSlice || !TakeSentEvent()))
        return 0;
    return kept;
}

void FilterSentEvents() {
    for (int type = KeyPress; type < LASTEvent; ++type) coreConverters[type] = XESetWireToEvent(dpy, type, ConvertOrDrop);
}

void PostPendingMotion() {
    for (Native& n : natives) {
        if (!n.xid || !n.motionPending) continue;
        n.motionPending = false;
        portable::PostMouseMove(n.handle, n.motionX, n.motionY);
    }
}

void DrainEvents() {
    if (!dpy) return;
    // Xlib's flush reads once as well, what the server has sent by then: that
    // is all that is taken, since under a flood the socket never runs dry and
    // reading on would never return (a second read would only find nothing).
    XFlush(dpy);
    int queued = XEventsQueued(dpy, QueuedAlready);
    for (int i = 0; i < queued; ++i) {
        XEvent e;
        XNextEvent(dpy, &e);
        Translate(e);
    }
    PostPendingMotion();
    if (resizedWidth > 0 && resizedHeight > 0 &&
        (resizedWidth != screenWindowWidth || resizedHeight != screenWindowHeight)) {
        screenWindowWidth = resizedWidth;
        screenWindowHeight = resizedHeight;
        ScreenWindowResized(resizedWidth, resizedHeight);
    }
    resizedWidth = resizedHeight = 0;
    drainedAtRequest = XEventsQueued(dpy, QueuedAlready) ? 0 : XNextRequest(dpy);
}

namespace {
bool NothingNewSinceDrain() { return drainedAtRequest && XNextRequest(dpy) == drainedAtRequest && !XQLength(dpy); }
}  // namespace

void WaitForEvents(int timeoutMs) {
    if (!OpenDisplay()) return;
    if (!NothingNewSinceDrain()) DrainEvents();   // flushes our requests and reads what the server sent
    if (terminationFlag || timeoutMs == 0) return;   // a look without waiting needs no poll
    if (XEventsQueued(dpy, QueuedAlready)) return;   // read meanwhile (a reply came after events): no wait
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    int nfds = wakePipe[0] >= 0 ? 2 : 1;
    int r = poll(fds, nfds, timeoutMs < 0 ? -1 : timeoutMs);
    if (r > 0 && nfds == 2 && (fds[1].revents & POLLIN)) ClearWake();
    if (r != 0) DrainEvents();   // a plain timeout brought nothing to read
}

void WakeFromSignal() {
    if (wakePipe[1] >= 0) {
        int saved = errno;
        ssize_t ignored = write(wakePipe[1], "w", 1);
        (void)ignored;
        errno = saved;
    }
}

bool TerminationRequested() { return terminationFlag != 0; }

int WakeFd() { return wakePipe[0]; }

void ClearWake() {
    char buf[16];
    while (wakePipe[0] >= 0 && read(wakePipe[0], buf, sizeof buf) > 0) {}
}

void InstallTerminationHandlers() {
    EnsureWakePipe();
    struct sigaction sa{};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace plat::x11
