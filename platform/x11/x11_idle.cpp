// The server counts the time since the last input itself: the watcher asks for
// it and sleeps until the period could be reached, so it wakes about once per
// period while the user works. The server sends no event when input comes, so
// after a saver has run the watcher looks once a second for the idle time to
// have started over. Clients that keep the screen on with XResetScreenSaver
// (xset s reset, video players) restart that count and so keep the saver off;
// so does the server's own saver being turned off (xset s off, a timeout of 0,
// a client's XScreenSaverSuspend where the server reports it as disabled, as
// xdg-screensaver and players do): while it is off the watcher looks once a
// second, and the period starts over when it is on again.
#include "platform/x11/x11_idle.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <poll.h>

// Before Xlib, whose macros (Bool, True) would break the seam's names of the same spelling.
#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/desktop/dbus/mutter_idle.h"
#include "platform/portable/texts.h"

namespace plat::x11 {

using portable::Tr;

namespace {

constexpr int RecheckMs = 1000;
// Clock differences between the server's count and ours stay far below this;
// input after a start shows as an idle time short by at least the period.
constexpr int64_t InputSlackMs = 500;

int64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

class XIdleWatcher final : public desktop::IdleWatcher {
public:
    XIdleWatcher(Display* display, int32_t seconds)
        : display_(display), periodMs_(int64_t{seconds} * 1000), info_(XScreenSaverAllocInfo()) {}
    ~XIdleWatcher() override {
        if (info_) XFree(info_);
        XCloseDisplay(display_);
    }

    desktop::IdleWait WaitForIdle(int wakeFd) override {
        for (;;) {
            if (!info_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_))
                return desktop::IdleWait::Lost;
            int64_t serverIdle = static_cast<int64_t>(info_->idle);
            int64_t now = NowMs();
            if (!armed_ && serverIdle + InputSlackMs < reachedIdle_ + (now - reachedAt_)) armed_ = true;
            // While the server's saver is off the period starts over, and it counts
            // from when the saver is first seen on again, never from before.
            bool off = ServerSaverOff();
            if (off || wasOff_) quietSince_ = now;
            wasOff_ = off;
            // The period counts from the last input or the last restart, whichever is later.
            int64_t idle = std::min(serverIdle, now - quietSince_);
            if (armed_ && !off && idle >= periodMs_) {
                armed_ = false;
                reachedIdle_ = serverIdle;
                reachedAt_ = now;
                return desktop::IdleWait::Reached;
            }
            int64_t sleepMs = armed_ && !off ? periodMs_ - idle : RecheckMs;
            pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            if (poll(fds, 2, static_cast<int>(sleepMs)) < 0) continue;
            if (fds[1].revents) return desktop::IdleWait::Woken;
            if (fds[0].revents) {
                // Nothing is selected, so whatever came is dropped; a connection
                // that broke ends the program here, through EndOnLostConnection.
                XEvent event;
                while (XPending(display_)) XNextEvent(display_, &event);
            }
        }
    }

    void RestartPeriod() override {
        quietSince_ = NowMs();
        armed_ = true;
    }

private:
    // Off, as the server says (state Disabled) or as its timeout of 0 means.
    bool ServerSaverOff() {
        if (info_->state == ScreenSaverDisabled) return true;
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
        return timeout == 0;
    }

    Display* display_;
    int64_t periodMs_;
    XScreenSaverInfo* info_;
    bool armed_ = true;
    int64_t reachedIdle_ = 0, reachedAt_ = 0;
    int64_t quietSince_ = INT64_MIN / 2;
    bool wasOff_ = false;
};

}  // namespace

std::unique_ptr<desktop::IdleWatcher> OpenIdleWatcher(int32_t seconds) {
    EndOnLostConnection();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "nelisav: %s\n", Tr("cannot open the X display"));
        return nullptr;
    }
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) {
        // Xwayland has no such extension; under GNOME, mutter counts for it over D-Bus.
        if (auto gnome = dbus::OpenMutterIdleWatcher(seconds)) {
            XCloseDisplay(display);
            return gnome;
        }
        std::fputs(Tr("nelisav: the X server has no MIT-SCREEN-SAVER extension: it cannot tell how long it has been idle\n"), stderr);
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<XIdleWatcher>(display, seconds);
}

}  // namespace plat::x11
