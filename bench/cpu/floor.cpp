// The floor of the CPU comparison: a client that only wakes 60 times a second
// and makes one round trip to the X server (XSync), drawing nothing.
#include <X11/Xlib.h>
#include <time.h>

#include "sixty.h"

int main() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        SleepUntilNextSixtieth(&next);
        XSync(dpy, False);
    }
}
