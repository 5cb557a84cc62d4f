// The idle timer of the Linux program (--idle SECONDS): a watcher for the
// display the session runs on says when the user has been idle long enough,
// and the loop here starts the full-screen saver, waits for it to end and
// watches again. One loop for every display; each backend folder has its
// watcher (platform/x11/x11_idle.*, platform/wayland/wayland_idle.*).
#pragma once

#include <cstdint>
#include <poll.h>

namespace plat::desktop {

// The longest idle period taken: a day, well inside what the displays count
// in 32-bit milliseconds.
constexpr int32_t MaxIdleSeconds = 24 * 60 * 60;

enum class IdleWait {
    Reached,   // idle for the whole period, with input since the last Reached
    Woken,     // wakeFd became readable first
    Lost,      // the display went away
};

class IdleWatcher {
public:
    virtual ~IdleWatcher() = default;
    // Blocks until the user has been idle for the period, or wakeFd is
    // readable. After a Reached, the next Reached needs input first: a saver
    // that ended without the user touching anything is not started again.
    virtual IdleWait WaitForIdle(int wakeFd) = 0;
    // Counts the period again from now and lets the next Reached come without
    // input: the desktop said the user is active, or what held the saver off let go.
    virtual void RestartPeriod() {}
    // While a saver that WaitForIdle's Reached started runs: blocks until
    // wakeFd is readable (false) or the saver must end at once (true: the
    // session was locked, and the lock screen is what the user must see).
    // Defined here, so that the D-Bus module's watchers (dbus_module.h) need
    // nothing of the program's own code.
    virtual bool WaitWhileSaverRuns(int wakeFd) {
        pollfd p{wakeFd, POLLIN, 0};
        poll(&p, 1, -1);
        return false;
    }
};

// Runs until SIGTERM, SIGINT or SIGHUP (0; a saver still up is ended first) or
// until the display is lost (LostStatus): each time the watcher reports the
// period reached, runs this program (its own file) with saverArgs (a
// null-terminated list, argv[0] first) and waits for it to end. A saver that
// fails or crashes is reported on stderr and the watching goes on. Call with
// watcher made but before any other thread or child exists: the signals are
// taken here.
int RunIdleLoop(IdleWatcher& watcher, const char* const* saverArgs, int lostStatus);

}  // namespace plat::desktop
