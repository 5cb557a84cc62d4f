// Another X client for the end-to-end tests: one that floods a window with
// events, or one that watches how often a window is drawn.
//   nelisav-x11-flood send XID SECONDS   XSendEvent as fast as the server takes them
//   nelisav-x11-flood watch XID SECONDS  prints how many 4 ms slices saw drawing
// The watcher uses the DAMAGE extension: a slice counts when the window was
// drawn into since the slice before, which at ~60 frames a second is a frame.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int Send(Display* dpy, Window target, double seconds) {
    Atom junk = XInternAtom(dpy, "NELISAV_TEST_FLOOD", False);
    long sent = 0;
    double end = Now() + seconds;
    while (Now() < end) {
        for (int i = 0; i < 64; ++i, ++sent) {
            XEvent e{};
            e.xany.window = target;
            e.xany.display = dpy;
            switch (sent % 4) {
            case 0:
                e.type = Expose;
                e.xexpose.width = e.xexpose.height = 64;
                XSendEvent(dpy, target, False, ExposureMask, &e);
                break;
            case 1:
                e.type = MotionNotify;
                e.xmotion.x = e.xmotion.y = static_cast<int>(sent % 7);
                XSendEvent(dpy, target, False, PointerMotionMask, &e);
                break;
            case 2:
                e.type = ClientMessage;
                e.xclient.message_type = junk;
                e.xclient.format = 32;
                e.xclient.data.l[0] = static_cast<long>(junk);
                XSendEvent(dpy, target, False, NoEventMask, &e);
                break;
            default:
                e.type = EnterNotify;
                XSendEvent(dpy, target, False, EnterWindowMask, &e);
                break;
            }
        }
        XSync(dpy, False);   // as fast as the server takes them, not faster: it would only queue them
    }
    std::printf("sent %ld\n", sent);
    return 0;
}

int Watch(Display* dpy, Window target, double seconds) {
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(dpy, &eventBase, &errorBase)) return 3;
    Damage damage = XDamageCreate(dpy, target, XDamageReportNonEmpty);
    XSync(dpy, False);
    long slices = 0;
    double end = Now() + seconds;
    while (Now() < end) {
        timespec slice{0, 4000000};
        nanosleep(&slice, nullptr);
        bool drawn = false;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == eventBase + XDamageNotify) drawn = true;
        }
        if (drawn) {
            ++slices;
            XDamageSubtract(dpy, damage, None, None);
            XFlush(dpy);
        }
    }
    std::printf("%ld\n", slices);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    Window target = std::strtoul(argv[2], nullptr, 0);
    double seconds = std::atof(argv[3]);
    int rc = std::strcmp(argv[1], "send") == 0 ? Send(dpy, target, seconds)
           : std::strcmp(argv[1], "watch") == 0 ? Watch(dpy, target, seconds) : 2;
    XCloseDisplay(dpy);
    std::fflush(stdout);
    return rc;
}
