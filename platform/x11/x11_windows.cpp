// The X11 display's native windows: the saver's own (made, shown, moved,
// raised, destroyed), the -window frame, the cursor over them, and the search
// for another process's saver window.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "platform/x11/x11_state.h"

namespace plat::x11 {

// Formats into a fixed 256-byte buffer. vsnprintf cuts longer text at 255 characters and still
// terminates it, so a long translation loses its tail but cannot overrun. The result goes to
// stderr as one line.
void PrintCreationFailure(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "nelisav: %s\n", line);
}

namespace {
// A window that could not be made: the one line that says why, and no window.
template <typename... Args>
unsigned long CreationFailed(const char* format, Args... args) {
    PrintCreationFailure(format, args...);
    return 0;
}
}  // namespace

// A slot counts as in use only while its xid is nonzero, so both fields are tested. The pointer
// leads into state.natives itself and goes stale in meaning once DestroyNative resets the slot.
Native* NativeOfHandle(Window h) {
    if (!h) return nullptr;
    for (Native& n : state.natives)
        if (n.handle == h && n.xid) return &n;
    return nullptr;
}
// Free slots hold xid 0, so without the zero check a lookup of 0 would return a free slot as if it
// were a window. SaverNative relies on this when no window holds the grabs.
Native* NativeOfXid(::Window xid) {
    if (!xid) return nullptr;
    for (Native& n : state.natives)
        if (n.xid == xid) return &n;
    return nullptr;
}

::Cursor MakeBlankCursor() { return BlankCursorOn(state.dpy, RootWindow(state.dpy, state.screenNo)); }

// Finds a free slot, creates the window under the error trap, sets its properties, and only then
// fills the slot, so a failure on the way leaves the slot free. Returns the X id, or 0 after
// printing the reason. The window is not mapped yet; ShowNative does that.
unsigned long CreateNative(Window handle, NativeKind kind, unsigned long parentXid, int x, int y,
                           int width, int height, const char* className, const char* title) {
    if (!OpenDisplay()) return CreationFailed("%s", desktop::Tr(N_("cannot make a window: the X display is not open")));
    // X refuses a zero size, and a negative one would turn into a huge unsigned value in the
    // request.
    if (width <= 0 || height <= 0) return CreationFailed(desktop::Tr(N_("cannot make a %dx%d window")), width, height);
    Native* slot = nullptr;
    for (Native& n : state.natives)
        if (!n.xid) { slot = &n; break; }
    if (!slot) return CreationFailed(desktop::Tr(N_("cannot make a window: all %d of the saver's X windows are in use")), MaxNatives);
    ::Window root = RootWindow(state.dpy, state.screenNo);
    ::Window parent = (kind == NativeKind::Child && parentXid) ? parentXid : root;
    // A child's position is relative to its parent and stays as given. Other kinds are placed on
    // the root, so the screen origin is added: with an origin of 1920,0 a window asked for at
    // 10,20 goes to 1930,20.
    if (kind != NativeKind::Child) {
        int ox = 0, oy = 0;
        ScreenOrigin(&ox, &oy);
        x += ox, y += oy;
    }

    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(state.dpy, state.screenNo);
    // An explicit border pixel and colormap are needed because the default is to copy the
    // parent's, which fails with BadMatch when a foreign parent has another depth or visual.
    a.border_pixel = 0;
    a.colormap = DefaultColormap(state.dpy, state.screenNo);
    // Override-redirect keeps the window manager from placing or decorating the window; only
    // TopLevel windows are left to it.
    a.override_redirect = kind != NativeKind::TopLevel;
    a.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask;
    // A child selects no keys or pointer events, so the server passes them up to the nearest
    // ancestor that did select them.
    if (kind != NativeKind::Child)
        a.event_mask |= KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                        PointerMotionMask | EnterWindowMask | FocusChangeMask;
    if (kind == NativeKind::FullScreen) a.event_mask |= PropertyChangeMask;   // a window manager taking it in
    // The callback captures nothing and gets a single void pointer, so arguments and result travel
    // together in this struct.
    struct Make {
        ::Window parent; int x, y, w, h; XSetWindowAttributes* a; ::Window result;
    } mk{parent, x, y, width, height, &a, 0};
    // Xlib picks the new window's id on the client side and returns it even when the server
    // refuses the request. The id alone proves nothing, hence the check of the trap's result as
    // well.
    bool clean = Trapped([](void* p) {
        auto* m = static_cast<Make*>(p);
        m->result = XCreateWindow(state.dpy, m->parent, m->x, m->y, m->w, m->h, 0, DefaultDepth(state.dpy, DefaultScreen(state.dpy)),
                                  InputOutput, DefaultVisual(state.dpy, DefaultScreen(state.dpy)),
                                  CWBackPixel | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask, m->a);
    }, &mk);
    if (!clean || !mk.result)
        return CreationFailed(desktop::Tr(N_("cannot make a %dx%d window: the X server refused it (is its parent gone?)")), width,
                              height);
    ::Window xid = mk.result;

    // XClassHint has non-const members, but XSetClassHint only reads the strings, so the casts do
    // no harm.
    XClassHint hint{const_cast<char*>("nelisav"), const_cast<char*>(className ? className : "nelisav")};
    XSetClassHint(state.dpy, xid, &hint);
    if (title) {
        XStoreName(state.dpy, xid, title);
        // XStoreName sets the older WM_NAME property; this sets the UTF-8 one that TitleIs reads
        // first. The length is in bytes, without the terminator.
        XChangeProperty(state.dpy, xid, state.atomNetWmName, state.atomUtf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    }
    // Xlib reads format-32 property data as an array of long, even where long has 64 bits, so the
    // pid must be held in a long rather than an int.
    long pid = getpid();
    XChangeProperty(state.dpy, xid, state.atomNetWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    // Written directly because the window is still unmapped; a window manager reads this property
    // at mapping, and later changes are asked for by message.
    if (kind == NativeKind::FullScreen)
        XChangeProperty(state.dpy, xid, state.atomNetWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&state.atomNetWmStateFullscreen), 1);
    // With this protocol set, closing the window arrives as a client message instead of the window
    // manager cutting the connection.
    if (kind == NativeKind::TopLevel) XSetWMProtocols(state.dpy, xid, &state.atomDeleteWindow, 1);

    *slot = Native{handle, xid, kind, width, height, false, false, 0, 0, false, false, {}};
    // Must follow the slot assignment above, which would otherwise reset the target to its empty
    // state.
    InitTarget(slot->target, xid, width, height);
    // HideCursor only reaches windows that exist when it is called, so a full-screen window made
    // while the cursor is hidden gets the blank cursor here.
    if (state.cursorHidden && kind == NativeKind::FullScreen) {
        if (!state.blankCursor) state.blankCursor = MakeBlankCursor();
        XDefineCursor(state.dpy, xid, state.blankCursor);
    }
    return xid;
}

void ShowNative(Window handle, bool visible) {
    Native* n = NativeOfHandle(handle);
    if (!n) return;
    if (visible) XMapRaised(state.dpy, n->xid);
    else XUnmapWindow(state.dpy, n->xid);
    // Mapped before anything grabs or draws: an override-redirect window is viewable once the server has it.
    XSync(state.dpy, False);
}

// Returns how many handles were written, not how many windows exist: with three windows and a max
// of 2 the result is 2.
int NativeHandles(Window* out, int max) {
    int count = 0;
    for (Native& n : state.natives)
        if (n.xid && count < max) out[count++] = n.handle;
    return count;
}

PresentTarget* TargetOf(Window handle) {
    Native* n = NativeOfHandle(handle);
    return n ? &n->target : nullptr;
}

// The xid is copied out and the slot cleared before the window is destroyed, so events still
// arriving for that id no longer find a native through NativeOfXid. An unknown handle does
// nothing.
void DestroyNative(Window handle) {
    Native* n = NativeOfHandle(handle);
    if (!n) return;
    n->ownDestroy = true;
    ReleaseTarget(n->target, true);
    ::Window xid = n->xid;
    *n = Native{};
    // Only the window holding the grabs lets them go: a cover made again keeps them with the saver.
    if (xid == state.grabWindow) {
        XUngrabKeyboard(state.dpy, CurrentTime);
        XUngrabPointer(state.dpy, CurrentTime);
        state.grabWindow = 0;
    }
    XDestroyWindow(state.dpy, xid);   // errors if it is already gone are trapped by the counting handler
    XSync(state.dpy, False);
}

unsigned long XidOf(Window handle) {
    Native* n = NativeOfHandle(handle);
    return n ? n->xid : 0;
}


// Coordinates follow the same rule as in CreateNative. The sizes recorded in the slot and its
// target are the requested ones, stored at once without waiting for the server to confirm the
// move.
void MoveNative(Window handle, int x, int y, int width, int height) {
    Native* n = NativeOfHandle(handle);
    if (!n || width <= 0 || height <= 0) return;
    if (n->kind != NativeKind::Child) {
        int ox = 0, oy = 0;
        ScreenOrigin(&ox, &oy);
        x += ox, y += oy;
    }
    XMoveResizeWindow(state.dpy, n->xid, x, y, width, height);
    n->width = width;
    n->height = height;
    n->target.width = width;
    n->target.height = height;
    n->target.needFull = true;
}

// The id need not belong to one of the natives. The trap is there because the window may vanish at
// any moment, and setting the focus to a window that is not viewable is an X error.
void BringToFront(unsigned long xid, bool grab) {
    if (!xid || !OpenDisplay()) return;
    struct Args { ::Window xid; bool grab; } args{xid, grab};
    Trapped([](void* p) {
        auto* a = static_cast<Args*>(p);
        XRaiseWindow(state.dpy, a->xid);
        XSetInputFocus(state.dpy, a->xid, RevertToParent, CurrentTime);
        if (!a->grab) return;
        // DestroyNative compares against this id to decide whether to release the grabs, and
        // SaverNative looks here first for the window that takes forwarded input.
        state.grabWindow = a->xid;
        // Keys and the pointer go to the saver, whatever window was under them.
        XGrabKeyboard(state.dpy, a->xid, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        // A cursor given with a grab overrides the windows' own, so the blank one has to be passed
        // here too while the cursor is hidden; None leaves the windows' cursors in effect.
        XGrabPointer(state.dpy, a->xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, state.cursorHidden ? state.blankCursor : None, CurrentTime);
    }, &args);
}

void RetakeFocusIfHeld(Native& n) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(state.dpy, &focus, &revert);
    if (focus != n.xid) return;   // it moved on since, and where it went is not taken back
    // Setting the focus where it already is changes nothing and tells nobody; through a child of
    // its own and back, the window hears of it only as a move inside itself (NotifyInferior),
    // and a window manager watching it sees the focus come in.
    ::Window child = XCreateWindow(state.dpy, n.xid, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    // The child must be mapped first, since X refuses the focus to a window that is not viewable.
    XMapWindow(state.dpy, child);
    XSetInputFocus(state.dpy, child, RevertToParent, CurrentTime);
    // The focus returns to the window before the child is destroyed, so the server never has to
    // revert it by itself.
    XSetInputFocus(state.dpy, n.xid, RevertToParent, CurrentTime);
    XDestroyWindow(state.dpy, child);
    XFlush(state.dpy);
}

namespace {
// Tries the UTF-8 name first and falls back to WM_NAME when that is absent or different. The
// property length of 256 counts 32-bit units, so at most 1024 bytes are read. The data is compared
// by length and bytes together, so a mere prefix does not match.
bool TitleIs(::Window w, const char* title) {
    bool match = false;
    ::Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(state.dpy, w, state.atomNetWmName, 0, 256, False, state.atomUtf8, &type, &format, &count, &after, &data) ==
            Success && data) {
        match = std::strlen(title) == count && std::memcmp(data, title, count) == 0;
        XFree(data);
        if (match) return true;
    }
    char* name = nullptr;
    if (XFetchName(state.dpy, w, &name) && name) {
        match = std::strcmp(name, title) == 0;
        XFree(name);
    }
    return match;
}

// Compares the class part of the hint, not the instance name. Xlib allocates the two strings
// separately, so each is freed on its own.
bool ClassIs(::Window w, const char* className) {
    XClassHint hint{};
    if (!XGetClassHint(state.dpy, w, &hint)) return false;
    bool match = hint.res_class && std::strcmp(hint.res_class, className) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}
}  // namespace

// A null class or title matches anything. Only direct children of the default screen's root are
// examined, so a window that a window manager has put inside a frame is not found. Returns 0 when
// nothing matches.
unsigned long FindTopLevel(const char* className, const char* title) {
    if (!OpenDisplay()) return 0;
    struct Search { const char* cls; const char* title; ::Window found; } s{className, title, 0};
    Trapped([](void* p) {
        auto* search = static_cast<Search*>(p);
        ::Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(state.dpy, RootWindow(state.dpy, DefaultScreen(state.dpy)), &root, &parent, &children, &count)) return;
        // Topmost first: the window the user sees wins.
        for (unsigned int i = count; i-- > 0 && !search->found;) {
            XWindowAttributes a;
            // Another client's window can disappear between the tree query and this call; it then
            // fails and the search moves on. Windows that are not viewable are passed over as
            // well.
            if (!XGetWindowAttributes(state.dpy, children[i], &a) || a.map_state != IsViewable) continue;
            if (search->cls && !ClassIs(children[i], search->cls)) continue;
            if (search->title && !TitleIs(children[i], search->title)) continue;
            search->found = children[i];
        }
        if (children) XFree(children);
    }, &s);
    return s.found;
}

// Puts one black window over each X screen other than the saver's, up to MaxScreens. Screens
// already covered are skipped, so repeated calls are harmless: with three screens and the saver on
// 0, the first call covers 1 and 2, and the second makes nothing and skips the sync.
void CoverOtherScreens() {
    if (!OpenDisplay()) return;
    bool made = false;
    for (int s = 0; s < ScreenCount(state.dpy) && s < DisplayState::MaxScreens; ++s) {
        if (s == state.screenNo || state.screenCovers[s]) continue;
        made = true;
        ::Window root = RootWindow(state.dpy, s);
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(state.dpy, s);
        a.override_redirect = 1;
        a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask;
        // A cursor made on that screen's root, as a cursor belongs to its pixmaps' screen.
        a.cursor = BlankCursorOn(state.dpy, root);
        ::Window w = XCreateWindow(state.dpy, root, 0, 0, DisplayWidth(state.dpy, s), DisplayHeight(state.dpy, s), 0,
                                   CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel | CWOverrideRedirect | CWEventMask | CWCursor, &a);
        XFreeCursor(state.dpy, a.cursor);   // the window keeps it
        XClassHint hint{const_cast<char*>("nelisav"), const_cast<char*>("NelisavScreenCover")};
        XSetClassHint(state.dpy, w, &hint);
        XMapRaised(state.dpy, w);
        state.screenCovers[s] = w;
    }
    if (made) XSync(state.dpy, False);
}

namespace {
bool IsScreenCover(::Window w) {
    // Screens without a cover hold 0, so the first test keeps a zero window id from matching them.
    for (::Window c : state.screenCovers)
        if (c && c == w) return true;
    return false;
}

// The window input on the screens' covers goes to: the saver's, which holds the grabs.
Native* SaverNative() {
    // The grab holder comes first; failing that, the first full-screen native stands in, and
    // without either there is no receiver.
    if (Native* n = NativeOfXid(state.grabWindow)) return n;
    for (Native& n : state.natives)
        if (n.xid && n.kind == NativeKind::FullScreen) return &n;
    return nullptr;
}
}  // namespace

// True means the event belonged to a cover and is dealt with, even when no saver window was there
// to receive it. False leaves it for other handling.
bool ForwardScreenCoverInput(XEvent& e) {
    if (!IsScreenCover(e.xany.window)) return false;
    Native* saver = SaverNative();
    if (!saver) return true;
    switch (e.type) {
    case KeyPress:
    case KeyRelease: {
        // Index 0 gives the unshifted symbol, so Shift+A is posted as a lower-case a.
        KeySym sym = XLookupKeysym(&e.xkey, 0);
        // X keycodes start at 8, so the offset is taken off: keycode 38 is posted as 30.
        desktop::PostKey(saver->handle, static_cast<uint32_t>(sym), e.xkey.keycode - 8, (e.xkey.state & Mod1Mask) != 0,
                         e.type == KeyPress);
        break;
    }
    case ButtonPress:
    case ButtonRelease:
        // Buttons 1 to 3 keep their numbers and 4 to 9, which include the wheel, are posted as 0.
        // Higher buttons are dropped.
        if (e.xbutton.button <= 9)
            desktop::PostMouseButton(saver->handle, e.xbutton.button == Button1 ? 1 : e.xbutton.button == Button2 ? 2
                                                    : e.xbutton.button == Button3 ? 3 : 0,
                                     e.type == ButtonPress, 0, 0);
        break;
    // Events flagged send_event were made by a client's XSendEvent rather than by the pointer, so
    // they are not passed on as movement.
    case MotionNotify:
    case EnterNotify:
        // The close rule reads the pointer itself (PointerPosition).
        if (!e.xany.send_event) desktop::PostMouseMove(saver->handle, 0, 0);
        break;
    default: break;
    }
    return true;
}

void KeepAboveOthers() {
    if (!OpenDisplay() || state.keepAbove) return;
    state.keepAbove = true;
    // XSelectInput replaces this client's whole event mask on the root, so any other selection
    // made there has to include this one.
    XSelectInput(state.dpy, RootWindow(state.dpy, state.screenNo), SubstructureNotifyMask);
}

// Returns true for every event reported on the root once KeepAboveOthers has run, whether or not
// it leads to a raise. Only a foreign override-redirect window being mapped does; raising sends no
// MapNotify, so this cannot trigger itself.
bool RaiseOverPopup(XEvent& e) {
    if (!state.keepAbove || e.xany.window != RootWindow(state.dpy, state.screenNo)) return false;
    // The root also reports our own windows' structure, which their own selection brings already.
    if (e.type != MapNotify || !e.xmap.override_redirect || NativeOfXid(e.xmap.window)) return true;
    for (Native& n : state.natives)
        if (n.xid && n.kind == NativeKind::FullScreen) XRaiseWindow(state.dpy, n.xid);
    return true;
}

// The flag outlives the call: CreateNative and BringToFront read it for later windows and grabs.
// The blank cursor is made once and reused.
void HideCursor(bool hide) {
    if (!OpenDisplay() || hide == state.cursorHidden) return;
    state.cursorHidden = hide;
    if (hide && !state.blankCursor) state.blankCursor = MakeBlankCursor();
    for (Native& n : state.natives) {
        if (!n.xid || n.kind != NativeKind::FullScreen) continue;
        if (hide) XDefineCursor(state.dpy, n.xid, state.blankCursor);
        else XUndefineCursor(state.dpy, n.xid);
        // An active grab shows its own cursor over the windows', so it must be changed as well.
        // The server ignores this when the client holds no pointer grab.
        XChangeActivePointerGrab(state.dpy, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                 hide ? state.blankCursor : None, CurrentTime);
    }
    XFlush(state.dpy);
}

// Makes an ordinary window managed by the window manager and maps it at once. It is kept in
// state.trialFrame and not among the natives, so ShowNative, MoveNative and DestroyNative do not
// reach it. Unlike in CreateNative, the title must not be null, as its length is taken
// unconditionally.
unsigned long CreateTrialFrame(int width, int height, const char* title) {
    if (!OpenDisplay()) return 0;
    ::Window root = RootWindow(state.dpy, state.screenNo);
    state.trialFrame = XCreateSimpleWindow(state.dpy, root, 0, 0, width, height, 0, BlackPixel(state.dpy, state.screenNo),
                                     BlackPixel(state.dpy, state.screenNo));
    if (!state.trialFrame) return 0;
    XSelectInput(state.dpy, state.trialFrame, KeyPressMask | StructureNotifyMask);
    XClassHint hint{const_cast<char*>("nelisav"), const_cast<char*>("Nelisav")};
    XSetClassHint(state.dpy, state.trialFrame, &hint);
    XStoreName(state.dpy, state.trialFrame, title);
    XChangeProperty(state.dpy, state.trialFrame, state.atomNetWmName, state.atomUtf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XSizeHints size{};
    size.flags = PSize | PMinSize;
    size.width = width;
    size.height = height;
    // Asks the window manager not to let the user shrink the frame below 64 by 64.
    size.min_width = size.min_height = 64;
    XSetWMNormalHints(state.dpy, state.trialFrame, &size);
    XSetWMProtocols(state.dpy, state.trialFrame, &state.atomDeleteWindow, 1);
    XMapRaised(state.dpy, state.trialFrame);
    XSync(state.dpy, False);
    return state.trialFrame;
}

}  // namespace plat::x11
