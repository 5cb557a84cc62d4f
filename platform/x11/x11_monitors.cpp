// The X11 display's monitors and the saver's screen: which monitor is the
// primary, where its corner lies, and the window that stands for the screen.
#include "platform/x11/x11_state.h"

namespace plat::x11 {

namespace {
void AddMonitor(int x, int y, int width, int height, bool primary) {
    if (width <= 0 || height <= 0 || state.monitorCount >= MaxMonitors) return;
    MonitorRect m{x, y, width, height};
    if (primary) {
        for (int i = state.monitorCount; i > 0; --i) state.monitors[i] = state.monitors[i - 1];
        state.monitors[0] = m;
    } else {
        state.monitors[state.monitorCount] = m;
    }
    ++state.monitorCount;
}

void ReadRandrMonitors() {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(state.dpy, &event, &error) || !XRRQueryVersion(state.dpy, &major, &minor)) return;
    if (major < 1 || (major == 1 && minor < 5)) return;
    int count = 0;
    XRRMonitorInfo* list = XRRGetMonitors(state.dpy, RootWindow(state.dpy, state.screenNo), 1, &count);
    if (!list) return;
    for (int i = 0; i < count; ++i) AddMonitor(list[i].x, list[i].y, list[i].width, list[i].height, list[i].primary);
    XRRFreeMonitors(list);
}

void ReadXineramaScreens() {
    int event = 0, error = 0;
    if (!XineramaQueryExtension(state.dpy, &event, &error) || !XineramaIsActive(state.dpy)) return;
    int count = 0;
    XineramaScreenInfo* list = XineramaQueryScreens(state.dpy, &count);
    if (!list) return;
    for (int i = 0; i < count; ++i) AddMonitor(list[i].x_org, list[i].y_org, list[i].width, list[i].height, false);
    XFree(list);
}

void ReadMonitors() {
    if (state.monitorCount || !OpenDisplay()) return;
    ReadRandrMonitors();
    if (!state.monitorCount) ReadXineramaScreens();
    if (!state.monitorCount) AddMonitor(0, 0, DisplayWidth(state.dpy, state.screenNo), DisplayHeight(state.dpy, state.screenNo), true);
}
}  // namespace

int Monitors(MonitorRect* out, int max) {
    ReadMonitors();
    int n = 0;
    for (; n < state.monitorCount && n < max; ++n) out[n] = state.monitors[n];
    return n;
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
