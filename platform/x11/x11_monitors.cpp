// The X11 display's monitors and the saver's screen: which monitor is the
// primary, where its corner lies, and the window that stands for the screen.
#include <time.h>

#include "platform/x11/x11_state.h"

namespace plat::x11 {

namespace {
struct MonitorList {
    MonitorRect rects[MaxMonitors];
    int count;
};

bool Inside(const MonitorRect& a, const MonitorRect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
}

// A head wholly inside one already listed only shows part of it (a clone, or heads that the server
// stacks at one corner): it gets no window of its own, which would cover the scene.
void AddMonitor(MonitorList& list, int x, int y, int width, int height, bool primary) {
    if (width <= 0 || height <= 0 || list.count >= MaxMonitors) return;
    MonitorRect m{x, y, width, height};
    for (int i = 0; i < list.count; ++i)
        if (Inside(m, list.rects[i])) return;
    if (primary) {
        for (int i = list.count; i > 0; --i) list.rects[i] = list.rects[i - 1];
        list.rects[0] = m;
    } else {
        list.rects[list.count] = m;
    }
    ++list.count;
}

// RandR 1.5's monitors, one round trip (Xlib keeps the extension's version); false without them.
bool ReadRandrMonitors(MonitorList& list) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(state.dpy, &event, &error) || !XRRQueryVersion(state.dpy, &major, &minor)) return false;
    if (major < 1 || (major == 1 && minor < 5)) return false;
    int count = 0;
    XRRMonitorInfo* found = XRRGetMonitors(state.dpy, RootWindow(state.dpy, state.screenNo), 1, &count);
    if (!found) return false;
    // The primary first, so that no other monitor is dropped as lying inside a later one.
    for (int i = 0; i < count; ++i)
        if (found[i].primary) AddMonitor(list, found[i].x, found[i].y, found[i].width, found[i].height, true);
    for (int i = 0; i < count; ++i)
        if (!found[i].primary) AddMonitor(list, found[i].x, found[i].y, found[i].width, found[i].height, false);
    XRRFreeMonitors(found);
    return true;
}

void ReadXineramaScreens(MonitorList& list) {
    int event = 0, error = 0;
    if (!XineramaQueryExtension(state.dpy, &event, &error) || !XineramaIsActive(state.dpy)) return;
    int count = 0;
    XineramaScreenInfo* found = XineramaQueryScreens(state.dpy, &count);
    if (!found) return;
    for (int i = 0; i < count; ++i) AddMonitor(list, found[i].x_org, found[i].y_org, found[i].width, found[i].height, false);
    XFree(found);
}

// The monitors as the server lists them now: never empty.
void ReadMonitorList(MonitorList& out) {
    MonitorList randr{}, xinerama{};
    ReadRandrMonitors(randr);
    ReadXineramaScreens(xinerama);
    for (int i = 0; i < randr.count; ++i) state.randrMonitors[i] = randr.rects[i];
    state.randrMonitorCount = randr.count;
    out = xinerama.count > randr.count ? xinerama : randr;
    if (!out.count) {
        out.rects[0] = MonitorRect{0, 0, DisplayWidth(state.dpy, state.screenNo), DisplayHeight(state.dpy, state.screenNo)};
        out.count = 1;
    }
}

void ReadMonitors() {
    if (state.monitorCount || !OpenDisplay()) return;
    MonitorList list;
    ReadMonitorList(list);
    for (int i = 0; i < list.count; ++i) state.monitors[i] = list.rects[i];
    state.monitorCount = list.count;
}

long MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

bool SameMonitor(const MonitorRect& a, const MonitorRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}  // namespace

int Monitors(MonitorRect* out, int max) {
    ReadMonitors();
    int n = 0;
    for (; n < state.monitorCount && n < max; ++n) out[n] = state.monitors[n];
    return n;
}

void ForgetMonitors() { state.monitorCount = 0; }

void WatchMonitors() {
    int event = 0, error = 0;
    if (!OpenDisplay() || state.randrEventBase >= 0 || !XRRQueryExtension(state.dpy, &event, &error)) return;
    state.randrEventBase = event;
    state.monitorsLookedAt = MonotonicMs();
    XRRSelectInput(state.dpy, RootWindow(state.dpy, state.screenNo),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

// A client's monitor (xrandr --setmonitor, as docking tools set them) comes and goes without an
// event: while watching, RandR's monitors are looked at twice a second, one round trip each, and
// the whole list read again only when they differ from its last read. Only RandR 1.5 has such
// monitors; Xinerama's screens are fixed, or follow RandR's.
constexpr long MonitorLookMs = 500;

void LookAtMonitorsIfDue() {
    if (state.randrEventBase < 0 || state.monitorsChanged) return;
    long now = MonotonicMs();
    if (now - state.monitorsLookedAt < MonitorLookMs) return;
    state.monitorsLookedAt = now;
    ReadMonitors();
    MonitorList listed{};
    if (!ReadRandrMonitors(listed)) return;
    bool same = listed.count == state.randrMonitorCount;
    for (int i = 0; same && i < listed.count; ++i) same = SameMonitor(listed.rects[i], state.randrMonitors[i]);
    if (!same) state.monitorsChanged = true;
}

bool NoteMonitorEvent(XEvent& e) {
    if (state.randrEventBase < 0) return false;
    if (e.type != state.randrEventBase + RRScreenChangeNotify && e.type != state.randrEventBase + RRNotify) return false;
    XRRUpdateConfiguration(&e);   // Xlib's idea of the screen's size follows
    state.monitorsChanged = true;
    return true;
}
void ScreenSize(int* width, int* height) {
    *width = *height = 0;
    if (state.screenWindow && XidSize(state.screenWindow, width, height)) {
        // No more of a window than the X screen can ever be seen at once: a larger one gets a
        // screen-sized playfield stretched over it, and its back buffer stays screen-sized.
        if (*width > DisplayWidth(state.dpy, state.screenNo)) *width = DisplayWidth(state.dpy, state.screenNo);
        if (*height > DisplayHeight(state.dpy, state.screenNo)) *height = DisplayHeight(state.dpy, state.screenNo);
        return;
    }
    ReadMonitors();
    if (!state.monitorCount) return;
    *width = state.monitors[0].width;
    *height = state.monitors[0].height;
}

void ScreenOrigin(int* x, int* y) {
    *x = *y = 0;
    ReadMonitors();
    if (!state.monitorCount) return;
    *x = state.monitors[0].x;
    *y = state.monitors[0].y;
}

void UseWindowAsScreen(unsigned long xid) {
    state.screenWindow = xid;
    state.resizedWidth = state.resizedHeight = 0;
    state.screenWindowUnmapped = false;
    if (!xid || !XidSize(xid, &state.screenWindowWidth, &state.screenWindowHeight)) return;
    if (xid == state.trialFrame) return;   // ours: its structure events come already
    // Another client's window: our own selection on it, beside theirs (an error if it is gone, trapped),
    // and its map state now; from here on its MapNotify and UnmapNotify tell.
    struct Watch { unsigned long xid; XWindowAttributes a; int ok; } w{xid, {}, 0};
    Trapped([](void* p) {
        auto* watch = static_cast<Watch*>(p);
        XSelectInput(state.dpy, watch->xid, StructureNotifyMask);
        watch->ok = XGetWindowAttributes(state.dpy, watch->xid, &watch->a);
    }, &w);
    state.screenWindowUnmapped = w.ok && w.a.map_state == IsUnmapped;
}

unsigned long ScreenWindow() { return state.screenWindow; }

}  // namespace plat::x11
