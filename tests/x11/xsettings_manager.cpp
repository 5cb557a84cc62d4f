// An XSETTINGS manager for the end-to-end tests, as a desktop's settings
// daemon is one: owns screen 0's _XSETTINGS_S0 selection and holds one
// integer setting in its window's _XSETTINGS_SETTINGS property (most
// significant byte first, so the readers' byte order is exercised). Prints
// "ready" once it owns the selection and stays until its standard input closes.
//   nelisav-x11-xsettings NAME VALUE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void Card32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    const char* name = argv[1];
    size_t length = std::strlen(name);
    std::vector<unsigned char> data = {1, 0, 0, 0};   // MSBFirst
    Card32(data, 1);                                   // serial
    Card32(data, 1);                                   // one setting:
    data.insert(data.end(), {0, 0, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)});
    data.insert(data.end(), name, name + length);
    while (data.size() % 4) data.push_back(0);
    Card32(data, 1);                                   // changed at serial 1
    Card32(data, static_cast<uint32_t>(std::atoi(argv[2])));

    Window root = RootWindow(dpy, 0);
    Window w = XCreateSimpleWindow(dpy, root, -1, -1, 1, 1, 0, 0, 0);
    Atom settings = XInternAtom(dpy, "_XSETTINGS_SETTINGS", False);
    XChangeProperty(dpy, w, settings, settings, 8, PropModeReplace, data.data(), static_cast<int>(data.size()));
    Atom selection = XInternAtom(dpy, "_XSETTINGS_S0", False);
    XSetSelectionOwner(dpy, selection, w, CurrentTime);
    if (XGetSelectionOwner(dpy, selection) != w) return 1;
    // The MANAGER announcement clients already running wait for.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = root;
    e.xclient.message_type = XInternAtom(dpy, "MANAGER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = static_cast<long>(selection);
    e.xclient.data.l[2] = static_cast<long>(w);
    XSendEvent(dpy, root, False, StructureNotifyMask, &e);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    pollfd in{0, POLLIN, 0};
    poll(&in, 1, -1);
    XCloseDisplay(dpy);
    return 0;
}
