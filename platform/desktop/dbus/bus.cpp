/*
 * Wraps sd-bus for a poll-driven caller: opens a bus, runs its queue dry, works out how long to
 * sleep, and signals news through an eventfd.
 */
#include "platform/desktop/dbus/bus.h"

#include <ctime>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plat::dbus {

namespace {

// A service that does not answer within this is taken as not there.
constexpr uint64_t CallTimeoutUs = 5 * 1000 * 1000;

sd_bus* Opened(int (*open)(sd_bus**)) {
    sd_bus* bus = nullptr;
    if (open(&bus) < 0) return nullptr;
    sd_bus_set_method_call_timeout(bus, CallTimeoutUs);
    return bus;
}

}  // namespace

sd_bus* SessionBus() { return Opened(sd_bus_default_user); }

sd_bus* SystemBus() { return Opened(sd_bus_default_system); }

bool RunPending(sd_bus* bus) {
    for (;;) {
        // A positive result means one step was done and more may wait, so only 0 counts as
        // drained.
        int r = sd_bus_process(bus, nullptr);
        if (r < 0) return false;
        if (r == 0) return true;
    }
}

int PollTimeoutMs(sd_bus* bus) {
    uint64_t at = 0;
    if (sd_bus_get_timeout(bus, &at) < 0 || at == UINT64_MAX) return -1;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t now = uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
    if (at <= now) return 0;
    // Rounds up: 1 µs left gives 1 ms, where rounding down would give 0 and keep poll spinning
    // until the deadline.
    return static_cast<int>((at - now + 999) / 1000);
}

void Tell(DesktopNews& news, bool DesktopNews::*what) {
    news.*what = true;
    uint64_t one = 1;
    if (news.fd >= 0) (void)!write(news.fd, &one, sizeof one);
}

void Drain(DesktopNews& news) {
    uint64_t count = 0;
    // One read takes the whole count and resets it, so three Tell calls need one Drain.
    if (news.fd >= 0) (void)!read(news.fd, &count, sizeof count);
}

}  // namespace plat::dbus
