// How long a program takes from exec to its first lit pixel on the screen:
// starts the program (its arguments are this one's) and watches the root
// window's damage (the DAMAGE extension reports every rectangle drawn on the
// screen); each rectangle is read back (XGetImage) until a pixel is not
// black, and the milliseconds since the exec began are printed. The program
// is ended with SIGTERM after. Status 1 when nothing showed within 10 s, 2
// when it could not start or the screen was not black to begin with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool AnyLit(Display* dpy, Window root, int x, int y, int w, int h) {
    XImage* image = XGetImage(dpy, root, x, y, w, h, AllPlanes, ZPixmap);
    if (!image) return false;
    bool lit = false;
    for (int j = 0; j < h && !lit; ++j)
        for (int i = 0; i < w && !lit; ++i) lit = (XGetPixel(image, i, j) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return lit;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* dpy = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0;
    if (!dpy || !XDamageQueryExtension(dpy, &damageEvent, &damageError)) return 2;
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    if (AnyLit(dpy, root, 0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen))) return 2;
    XDamageCreate(dpy, root, XDamageReportRawRectangles);
    XSync(dpy, False);

    double start = Now();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (child < 0) return 2;
    int status = 1;
    while (status == 1 && Now() - start < 10000) {
        while (status == 1 && XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type != damageEvent + XDamageNotify) continue;
            const XRectangle& r = reinterpret_cast<XDamageNotifyEvent*>(&e)->area;
            if (AnyLit(dpy, root, r.x, r.y, r.width, r.height)) {
                std::printf("%.1f\n", Now() - start);
                status = 0;
            }
        }
        if (status != 1) break;
        if (waitpid(child, nullptr, WNOHANG) == child) return 2;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, 100);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return status;
}
