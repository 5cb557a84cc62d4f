// The X server's own screen saver while the full-screen saver runs. Suspending
// it (MIT-SCREEN-SAVER's Suspend) would hold DPMS off as well, and its end
// restarts the server's idle count, which an idle watcher takes for input; so
// the server's saver is left counting and only reset in the seconds before it
// would start. A reset restarts the DPMS count too, so DPMS is followed here:
// while the saver runs nobody touches the input (input ends it), so the idle
// time the user's DPMS timeouts are for is the server's idle time when the
// hold began plus the time since, and the monitors are put into the level
// that time has reached.
#include <time.h>

#include "platform/x11/x11_state.h"

namespace plat::x11 {

namespace {
constexpr long LookEveryMs = 1000;
// A look each second finds the server's saver at least this far from starting.
constexpr unsigned long ResetWithinMs = 2000;

long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Puts the monitors into the deepest DPMS level the user's timeouts have reached; true when
// they are in any level but on (a reset would then turn them on again).
bool FollowDpms(long idleMs) {
    int event = 0, error = 0;
    if (!DPMSQueryExtension(state.dpy, &event, &error) || !DPMSCapable(state.dpy)) return false;
    CARD16 level = DPMSModeOn;
    BOOL enabled = 0;
    if (!DPMSInfo(state.dpy, &level, &enabled) || !enabled) return false;
    CARD16 standby = 0, suspend = 0, off = 0;
    DPMSGetTimeouts(state.dpy, &standby, &suspend, &off);
    CARD16 due = DPMSModeOn;
    if (standby && idleMs >= standby * 1000L) due = DPMSModeStandby;
    if (suspend && idleMs >= suspend * 1000L) due = DPMSModeSuspend;
    if (off && idleMs >= off * 1000L) due = DPMSModeOff;
    if (due != DPMSModeOn && due > level) {
        DPMSForceLevel(state.dpy, due);
        level = due;
    }
    return level != DPMSModeOn;
}
}  // namespace

// The hold begins with the run's first wait for events, so that the saver's
// window is up without waiting on the extension's round trips.
void HoldOffServerSaver() {
    if (!OpenDisplay() || state.holdingServerSaver) return;
    state.holdAsked = true;
}

namespace {
void StartHold() {
    state.holdAsked = false;
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(state.dpy, &event, &error)) return;
    XScreenSaverInfo info{};
    if (!XScreenSaverQueryInfo(state.dpy, RootWindow(state.dpy, state.screenNo), &info)) return;
    state.holdingServerSaver = true;
    state.holdStartedAt = NowMs();
    state.idleAtHoldStart = static_cast<long>(info.idle);
    state.serverSaverLookedAt = state.holdStartedAt - LookEveryMs;   // the first look at once
}
}  // namespace

void HoldServerSaverIfDue() {
    if (state.holdAsked) StartHold();
    if (!state.holdingServerSaver) return;
    long now = NowMs();
    if (now - state.serverSaverLookedAt < LookEveryMs) return;
    state.serverSaverLookedAt = now;
    if (FollowDpms(state.idleAtHoldStart + (now - state.holdStartedAt))) return;
    XScreenSaverInfo info{};
    if (!XScreenSaverQueryInfo(state.dpy, RootWindow(state.dpy, state.screenNo), &info)) return;
    if (info.state == ScreenSaverOn) XForceScreenSaver(state.dpy, ScreenSaverReset);
    else if (info.state == ScreenSaverOff && info.til_or_since < ResetWithinMs) XResetScreenSaver(state.dpy);
}

}  // namespace plat::x11
