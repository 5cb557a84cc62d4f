// Whether anyone can see the run: its windows' map and visibility states,
// the window it is drawn inside, and the monitor's power. While nobody can,
// the window core holds the timers and the run sleeps on the connection.
#include <time.h>


#include "platform/x11/x11_state.h"

namespace plat::x11 {
namespace {

constexpr uint32_t PowerCheckMs = 1000;

uint32_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

bool PowerCheckDue(uint32_t now) { return static_cast<int32_t>(now - state.nextPowerCheckMs) >= 0; }

// The monitor in standby, suspend or off: nothing shows. DPMS sends no event
// when the level changes, so it is asked for (one round trip) at most once a
// second; a server without the extension, or with DPMS turned off, is always on.
void ReadMonitorPower() {
    uint32_t now = NowMs();
    if (!PowerCheckDue(now)) return;
    state.nextPowerCheckMs = now + PowerCheckMs;
    if (!state.powerAsked) {
        state.powerAsked = true;
        int event = 0, error = 0;
        state.powerKnown = DPMSQueryExtension(state.dpy, &event, &error) && DPMSCapable(state.dpy);
    }
    if (!state.powerKnown) return;
    CARD16 level = DPMSModeOn;
    unsigned char enabled = 0;
    state.monitorAsleep = DPMSInfo(state.dpy, &level, &enabled) && enabled && level != DPMSModeOn;
}

bool AnyWindowShows() {
    bool any = false;
    for (const Native& n : state.natives) {
        if (!n.xid) continue;
        any = true;
        if (n.mapped && !n.obscured) return true;
    }
    return !any;   // none yet: nothing to decide on
}

}  // namespace

bool NobodySees() {
    if (!state.dpy) return false;
    ReadMonitorPower();
    return state.monitorAsleep || state.screenWindowUnmapped || !AnyWindowShows();
}

int SleepTimeout(int timeoutMs) {
    if (!state.monitorAsleep) return timeoutMs;
    int untilCheck = static_cast<int32_t>(state.nextPowerCheckMs - NowMs());
    if (untilCheck < 0) untilCheck = 0;
    return timeoutMs < 0 || untilCheck < timeoutMs ? untilCheck : timeoutMs;
}

}  // namespace plat::x11
