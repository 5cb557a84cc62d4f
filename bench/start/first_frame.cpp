// How long a program takes from exec to its first lit pixel on the screen:
// starts the program (its arguments are this one's) and watches the root
// window's damage (the DAMAGE extension reports every rectangle drawn on the
// screen); each rectangle is read back until a pixel is not black, and the
// milliseconds since the exec began are printed. The reads go through one
// screen-sized MIT-SHM image and the damage that the watcher's own set-up
// reports is dropped before the exec: an 8 MB XGetImage through the socket
// takes Xvfb some 50 ms, which the watcher would otherwise count against the
// program it times. The program
// is ended with SIGTERM after. Status 1 when nothing showed within 10 s, 2
// when it could not start or the screen was not black to begin with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <sys/ipc.h>
#include <sys/shm.h>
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

struct Reader {
    Display* dpy;
    Window root;
    XShmSegmentInfo shm;
};

bool OpenReader(Reader& r, int width, int height) {
    int screen = DefaultScreen(r.dpy);
    if (!XShmQueryExtension(r.dpy) || DefaultDepth(r.dpy, screen) < 24) return false;
    r.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(width) * height * 4, IPC_CREAT | 0600);
    if (r.shm.shmid < 0) return false;
    r.shm.shmaddr = static_cast<char*>(shmat(r.shm.shmid, nullptr, 0));
    r.shm.readOnly = False;
    bool ok = r.shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(r.dpy, &r.shm);
    XSync(r.dpy, False);
    shmctl(r.shm.shmid, IPC_RMID, nullptr);
    return ok;
}

// Reads one rectangle into the front of the segment through an image header
// of the rectangle's own size.
bool AnyLit(Reader& r, int x, int y, int w, int h) {
    int screen = DefaultScreen(r.dpy);
    XImage* image = XShmCreateImage(r.dpy, DefaultVisual(r.dpy, screen), DefaultDepth(r.dpy, screen), ZPixmap,
                                    r.shm.shmaddr, &r.shm, w, h);
    if (!image) return false;
    bool lit = false;
    if (image->bits_per_pixel == 32 && XShmGetImage(r.dpy, r.root, image, x, y, AllPlanes)) {
        for (int j = 0; j < h && !lit; ++j) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(image->data + j * image->bytes_per_line);
            for (int i = 0; i < w && !lit; ++i) lit = (row[i] & 0xFFFFFF) != 0;
        }
    }
    image->data = nullptr;   // the segment is the reader's, not the image's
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
    int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
    Reader reader{dpy, RootWindow(dpy, screen), {}};
    if (!OpenReader(reader, width, height) || AnyLit(reader, 0, 0, width, height)) return 2;
    XDamageCreate(dpy, reader.root, XDamageReportRawRectangles);
    XSync(dpy, False);
    while (XPending(dpy)) {   // the damage creation reports the whole screen once
        XEvent e;
        XNextEvent(dpy, &e);
    }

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
            if (AnyLit(reader, r.x, r.y, r.width, r.height)) {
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
