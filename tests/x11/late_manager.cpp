// A window manager that takes an override-redirect window in only after it has
// mapped and taken the focus, as a compositor's does (GNOME's, on Xwayland): it
// starts watching the window's focus, writes the actions it allows there, and
// then waits for the focus to come in, which is all such a manager goes by when
// it hands the keyboard to an X window. Prints "focus came in" when a FocusIn
// not made by a grab reaches the window (moves inside it count, as they do for
// that manager), or "no focus came in" after SECONDS.
//   nelisav-x11-late-manager XID SECONDS
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {
double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

bool FocusCameIn(const XEvent& e, Window w) {
    if (e.type != FocusIn || e.xfocus.window != w) return false;
    if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) return false;
    return e.xfocus.detail <= NotifyNonlinearVirtual;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    Window w = std::strtoul(argv[1], nullptr, 0);
    double end = Now() + std::atof(argv[2]);
    XSelectInput(dpy, w, FocusChangeMask);
    Atom allowed = XInternAtom(dpy, "_NET_WM_ALLOWED_ACTIONS", False);
    Atom actions[] = {XInternAtom(dpy, "_NET_WM_ACTION_ABOVE", False)};
    XChangeProperty(dpy, w, allowed, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(actions), 1);
    XFlush(dpy);
    while (Now() < end) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (FocusCameIn(e, w)) {
                std::printf("focus came in\n");
                return 0;
            }
        }
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, static_cast<int>((end - Now()) * 1000) + 1);
    }
    std::printf("no focus came in\n");
    return 0;
}
