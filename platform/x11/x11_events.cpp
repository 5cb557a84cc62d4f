// The X11 display's events: what arrives is turned into the window messages
// the saver host reads, a flood from another client is cut to its share, and
// the wait sleeps on the connection and the signals' wake-up.
#include <poll.h>
#include <time.h>

#include "platform/desktop/display.h"
#include "platform/desktop/signals.h"
#include "platform/portable/windows.h"
#include "platform/x11/x11_state.h"

namespace plat::x11 {
namespace {

void Post(Native& n, Uint m, WParam w, LParam l) {
    PostMessageA(n.handle, m, w, l);
}

void TranslateKey(Native& n, XKeyEvent& k, bool down) {
    KeySym sym = XLookupKeysym(&k, 0);
    desktop::PostKey(n.handle, static_cast<uint32_t>(sym), k.keycode - 8, (k.state & Mod1Mask) != 0, down);
}

void TranslateButton(Native& n, XButtonEvent& b, bool down) {
    // The wheel (4 and 5, 6 and 7 sideways) and the side buttons (8, 9): on
    // this desktop every mouse button ends a saver.
    if (b.button > 9) return;
    int which = b.button == Button1 ? 1 : b.button == Button2 ? 2 : b.button == Button3 ? 3 : 0;
    desktop::PostMouseButton(n.handle, which, down, ToSaverPoint(b.x), ToSaverPoint(b.y));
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
        XGetInputFocus(state.dpy, &focus, &revert);
        if (Native* to = NativeOfXid(focus); to && to->kind != NativeKind::Child) return;
    }
    SendMessageA(n.handle, WM_ACTIVATEAPP, in ? 1 : 0, 0);
}

// Closing the frame destroys it, and with it the preview inside, which ends the run.
void TrialFrameEvent(XEvent& e) {
    bool close = false;
    if (e.type == KeyPress) {
        KeySym sym = XLookupKeysym(&e.xkey, 0);
        close = desktop::IsCloseKey(static_cast<uint32_t>(sym));
    } else if (e.type == ClientMessage) {
        close = static_cast<::Atom>(e.xclient.data.l[0]) == state.atomDeleteWindow;
    } else if (e.type == DestroyNotify) {
        state.trialFrame = 0;
    }
    if (close) {
        XDestroyWindow(state.dpy, state.trialFrame);
        state.trialFrame = 0;
        XFlush(state.dpy);
    }
}

void Translate(XEvent& e) {
    if (NoteMonitorEvent(e) || RaiseOverPopup(e) || ForwardScreenCoverInput(e)) return;
    if (e.type == ConfigureNotify && state.screenWindow && e.xconfigure.window == state.screenWindow) {
        // A drag sends many: only the newest size is acted on, after the drain.
        state.resizedWidth = e.xconfigure.width;
        state.resizedHeight = e.xconfigure.height;
    }
    // The window the run is drawn inside (the daemon's, or the -window frame) leaving the screen takes
    // ours with it, and ours hears nothing of it: only that window's own map state tells.
    if (state.screenWindow && e.xany.window == state.screenWindow && !e.xany.send_event) {
        if (e.type == UnmapNotify) state.screenWindowUnmapped = true;
        if (e.type == MapNotify) state.screenWindowUnmapped = false;
    }
    Native* n = NativeOfXid(e.xany.window);
    if (e.type == DestroyNotify) n = NativeOfXid(e.xdestroywindow.window);
    if (!n) {
        if (state.trialFrame && e.xany.window == state.trialFrame) TrialFrameEvent(e);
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
    case EnterNotify: desktop::SendSetCursor(n->handle, WM_MOUSEMOVE); break;
    case FocusIn: TranslateFocus(*n, e.xfocus, true); break;
    case FocusOut: TranslateFocus(*n, e.xfocus, false); break;
    case Expose:
        // The server cleared the area to black; the next present repaints all of the frame that may be lit.
        InvalidateTarget(n->target);
        if (!e.xexpose.send_event) TargetMayHaveMoved(n->target);
        if (e.xexpose.count == 0) portable::InvalidateWindow(n->handle);
        break;
    case MapNotify:
        n->mapped = true;
        InvalidateTarget(n->target);
        TargetMayHaveMoved(n->target);
        break;
    case UnmapNotify: n->mapped = false; break;
    case VisibilityNotify:
        if (!e.xvisibility.send_event) n->obscured = e.xvisibility.state == VisibilityFullyObscured;
        break;
    case ConfigureNotify:
        if (!e.xconfigure.send_event) TargetMayHaveMoved(n->target);
        n->width = e.xconfigure.width;
        n->height = e.xconfigure.height;
        break;
    case PropertyNotify:
        if (n->kind == NativeKind::FullScreen && e.xproperty.atom == state.atomNetWmAllowedActions &&
            e.xproperty.state == PropertyNewValue)
            RetakeFocusIfHeld(*n);
        break;
    case ClientMessage:
        if (static_cast<::Atom>(e.xclient.data.l[0]) == state.atomDeleteWindow) Post(*n, WM_CLOSE, 0, 0);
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

}  // namespace

// Another client can send events to our windows (XSendEvent) faster than any
// loop could act on them. Each slice of the clock acts on at most this many
// sent events and drops the rest, so the posted queue empties, the scene's
// timer keeps its turn and nothing piles up on our side of the connection.
// What the server itself reports (real input, exposure, structure) always counts.
// The share, SentEventsPerSlice, is in x11_state.h.
constexpr long SliceNs = 16000000;

namespace {

bool TakeSentEvent() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long now = static_cast<long>((static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec) / SliceNs);
    if (now != state.sliceStart) {
        state.sliceStart = now;
        state.sliceLeft = SentEventsPerSlice;
    }
    if (state.sliceLeft <= 0) return false;
    --state.sliceLeft;
    return true;
}

// Xlib reads on while the socket has data, and under a flood from another
// client it always has: sent events past the slice's share are dropped as
// Xlib reads them, before they take a place in its queue. A loop slowed down
// (a busy machine) may not act on a slice's share in a slice, so a sent event
// is also dropped while the queue already holds that many: the queue stays
// bounded however long the flood goes on.
int ConvertOrDrop(::Display* d, XEvent* out, void* wire) {
    int type = *static_cast<const unsigned char*>(wire) & 0x7F;
    int kept = state.coreConverters[type] ? state.coreConverters[type](d, out, wire) : 0;
    if (kept && (*static_cast<const unsigned char*>(wire) & 0x80) &&
        (XQLength(d) >= SentEventsPerSlice || !TakeSentEvent()))
        return 0;
    return kept;
}

}  // namespace

void FilterSentEvents() {
    for (int type = KeyPress; type < LASTEvent; ++type) state.coreConverters[type] = XESetWireToEvent(state.dpy, type, ConvertOrDrop);
}

namespace {
void PostPendingMotion() {
    for (Native& n : state.natives) {
        if (!n.xid || !n.motionPending) continue;
        n.motionPending = false;
        desktop::PostMouseMove(n.handle, ToSaverPoint(n.motionX), ToSaverPoint(n.motionY));
    }
}

}  // namespace

void DrainEvents() {
    if (!state.dpy) return;
    // Xlib's flush reads once as well, what the server has sent by then: that
    // is all that is taken, since under a flood the socket never runs dry and
    // reading on would never return (a second read would only find nothing).
    XFlush(state.dpy);
    int queued = XEventsQueued(state.dpy, QueuedAlready);
    for (int i = 0; i < queued; ++i) {
        XEvent e;
        XNextEvent(state.dpy, &e);
        Translate(e);
    }
    PostPendingMotion();
    HoldServerSaverIfDue();
    if (state.monitorsChanged) {
        // A plug sends several (outputs, CRTCs, the screen): the monitors are read again once.
        state.monitorsChanged = false;
        ForgetMonitors();
        MonitorsChanged();
    }
    if (state.resizedWidth > 0 && state.resizedHeight > 0 &&
        (state.resizedWidth != state.screenWindowWidth || state.resizedHeight != state.screenWindowHeight)) {
        state.screenWindowWidth = state.resizedWidth;
        state.screenWindowHeight = state.resizedHeight;
        ScreenWindowResized(state.resizedWidth, state.resizedHeight);
    }
    state.resizedWidth = state.resizedHeight = 0;
    state.drainedAtRequest = XEventsQueued(state.dpy, QueuedAlready) ? 0 : XNextRequest(state.dpy);
}

namespace {
bool NothingNewSinceDrain() { return state.drainedAtRequest && XNextRequest(state.dpy) == state.drainedAtRequest && !XQLength(state.dpy); }
}  // namespace

// While a timer is due within a frame's time, what the server sends waits for
// it: input, window changes and the completion of the last present are read
// when the timer fires, which spares waking a second time in every frame.
constexpr int FrameWaitMs = 20;

void WaitForEvents(int timeoutMs) {
    if (!OpenDisplay()) return;
    LookAtMonitorsIfDue();   // its requests make the drain below run
    if (!NothingNewSinceDrain()) DrainEvents();   // flushes our requests and reads what the server sent
    if (desktop::TerminationRequested() || timeoutMs == 0) return;   // a look without waiting needs no poll
    if (XEventsQueued(state.dpy, QueuedAlready)) return;   // read meanwhile (a reply came after events): no wait
    bool watchServer = timeoutMs < 0 || timeoutMs > FrameWaitMs;
    pollfd fds[2] = {{watchServer ? ConnectionNumber(state.dpy) : -1, POLLIN, 0}, {desktop::WakeFd(), POLLIN, 0}};
    int nfds = fds[1].fd >= 0 ? 2 : 1;
    timeoutMs = SleepTimeout(timeoutMs);
    int r = poll(fds, nfds, timeoutMs < 0 ? -1 : timeoutMs);
    if (r > 0 && nfds == 2 && (fds[1].revents & POLLIN)) desktop::ClearWake();
    if (r != 0 || !watchServer) DrainEvents();   // a plain timeout while watching brought nothing to read
}

}  // namespace plat::x11
