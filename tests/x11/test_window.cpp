// A plain window of another client for the end-to-end tests: the "foreign"
// window a preview is drawn into. Prints its id in decimal and stays until it
// is killed, its standard input closes, or the given milliseconds have passed;
// the X server then destroys the window. A title and a WM_CLASS class can be
// given, to look like someone else's window, and "override-redirect" after them
// makes it a window no window manager handles (a notification popup).
//   nelisav-x11-test-window WIDTH HEIGHT [LIFETIME_MS [TITLE [CLASS [override-redirect]]]]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    int screen = DefaultScreen(dpy);
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, std::atoi(argv[1]), std::atoi(argv[2]), 0,
                                   WhitePixel(dpy, screen), WhitePixel(dpy, screen));
    XStoreName(dpy, w, argc > 4 ? argv[4] : "nelisav test parent");
    if (argc > 5) {
        XClassHint hint{const_cast<char*>("test"), argv[5]};
        XSetClassHint(dpy, w, &hint);
    }
    if (argc > 6 && std::strcmp(argv[6], "override-redirect") == 0) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        XChangeWindowAttributes(dpy, w, CWOverrideRedirect, &a);
    }
    XSelectInput(dpy, w, KeyPressMask);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    std::printf("%lu\n", static_cast<unsigned long>(w));
    std::fflush(stdout);
    int lifetime = argc > 3 ? std::atoi(argv[3]) : -1;
    pollfd in{0, POLLIN, 0};
    poll(&in, 1, lifetime);   // input closed, or the lifetime is over
    XCloseDisplay(dpy);
    return 0;
}
