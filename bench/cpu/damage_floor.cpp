// The floor that damages as the saver does: a full-screen window that is
// sent three sprite-sized rectangles (about 9000 pixels in all, moving) from a
// prepared MIT-SHM image 60 times a second, with nothing drawn into the image.
// Like the plain floor it waits each frame until the server has done what it
// was sent: the last put asks for the completion event, which it waits for.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>

#include "sixty.h"

namespace {

constexpr int Side = 55;       // 3 x 55 x 55 = 9075 pixels a frame
constexpr int Sprites = 3;

struct Sprite {
    int x, y, dx, dy;
};

void Move(Sprite& s, int width, int height) {
    s.x += s.dx;
    s.y += s.dy;
    if (s.x < 0 || s.x + Side > width) s.dx = -s.dx, s.x += 2 * s.dx;
    if (s.y < 0 || s.y + Side > height) s.dy = -s.dy, s.y += 2 * s.dy;
}

}  // namespace

int main() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy || !XShmQueryExtension(dpy)) return 1;
    int screen = DefaultScreen(dpy);
    int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(dpy, screen);
    Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy, w);
    GC gc = XCreateGC(dpy, w, 0, nullptr);

    XShmSegmentInfo shm{};
    XImage* image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap, nullptr,
                                    &shm, Side, Side);
    if (!image) return 1;
    shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * Side, IPC_CREAT | 0600);
    if (shm.shmid < 0) return 1;
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    if (!XShmAttach(dpy, &shm)) return 1;
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    for (int y = 0; y < Side; ++y)   // prepared once: a lit square
        for (int x = 0; x < Side; ++x) XPutPixel(image, x, y, 0x3366CC ^ static_cast<uint32_t>(x * 2654435761u >> 8));
    int completion = XShmGetEventBase(dpy) + ShmCompletion;

    Sprite sprites[Sprites] = {{100, 100, 3, 2}, {700, 400, -2, 3}, {1200, 800, 2, -3}};
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        SleepUntilNextSixtieth(&next);
        for (int i = 0; i < Sprites; ++i) {
            Move(sprites[i], width, height);
            XShmPutImage(dpy, w, gc, image, 0, 0, sprites[i].x, sprites[i].y, Side, Side, i == Sprites - 1);
        }
        XEvent e;
        do XNextEvent(dpy, &e);
        while (e.type != completion);
    }
}
