// An idle watch fires once the user has been idle for its interval; a
// user-active watch fires once at the next input and is gone. So the watcher
// keeps one idle watch for the period, and after it fired (or after the
// period was restarted) one user-active watch to learn of the input that arms
// it again. A restart without input is an idle watch at the present idle time
// plus the period, put back to the plain period at the next input. Where the
// monitor has no watches, the idle time is asked once a second instead.
#include "platform/desktop/dbus/mutter_idle.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "platform/desktop/dbus/bus.h"

namespace plat::dbus {

namespace {

constexpr const char* Name = "org.gnome.Mutter.IdleMonitor";
constexpr const char* Path = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* Interface = "org.gnome.Mutter.IdleMonitor";
constexpr int RecheckMs = 1000;

class MutterIdleWatcher final : public desktop::IdleWatcher {
public:
    MutterIdleWatcher(sd_bus* bus, int32_t seconds) : bus_(bus), periodMs_(uint64_t(seconds) * 1000u) {}
    ~MutterIdleWatcher() override {
        RemoveWatch(idleWatch_);
        RemoveWatch(activeWatch_);
        sd_bus_slot_unref(fired_);
        sd_bus_unref(bus_);
    }

    bool Start() {
        uint64_t idle = 0;
        if (!Idletime(&idle)) return false;
        if (sd_bus_match_signal(bus_, &fired_, Name, Path, Interface, "WatchFired", Fired, this) < 0) return false;
        polling_ = !AddIdleWatch(periodMs_);
        return true;
    }

    desktop::IdleWait WaitForIdle(int wakeFd) override {
        for (;;) {
            if (!RunPending(bus_)) return desktop::IdleWait::Lost;
            if (!TakeFired()) return desktop::IdleWait::Lost;
            int timeout = -1;
            if (polling_ && !Poll(&timeout)) return desktop::IdleWait::Lost;
            if (idle_ && armed_) {
                armed_ = false;
                if (!polling_ && !activeWatch_ && !AddActiveWatch()) return desktop::IdleWait::Lost;
                return desktop::IdleWait::Reached;
            }
            int busTimeout = PollTimeoutMs(bus_);
            if (busTimeout >= 0) timeout = timeout < 0 ? busTimeout : std::min(timeout, busTimeout);
            pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                             {wakeFd, POLLIN, 0}};
            if (poll(fds, 2, timeout) < 0 && errno != EINTR) return desktop::IdleWait::Lost;
            if (fds[1].revents) return desktop::IdleWait::Woken;
        }
    }

    void RestartPeriod() override {
        idle_ = false;
        armed_ = true;
        uint64_t idle = 0;
        if (!Idletime(&idle)) return;
        if (polling_) {
            offsetMs_ = idle;
            return;
        }
        RemoveWatch(idleWatch_);
        if (AddIdleWatch(idle + periodMs_)) offset_ = true;
        if (!activeWatch_) AddActiveWatch();
    }

private:
    bool Idletime(uint64_t* ms) {
        sd_bus_message* reply = nullptr;
        int r = sd_bus_call_method(bus_, Name, Path, Interface, "GetIdletime", nullptr, &reply, "");
        if (r >= 0) r = sd_bus_message_read(reply, "t", ms);
        sd_bus_message_unref(reply);
        return r >= 0;
    }

    bool AddWatch(const char* method, uint32_t* id, uint64_t intervalMs, bool withInterval) {
        sd_bus_message* reply = nullptr;
        int r = withInterval ? sd_bus_call_method(bus_, Name, Path, Interface, method, nullptr, &reply, "t", intervalMs)
                             : sd_bus_call_method(bus_, Name, Path, Interface, method, nullptr, &reply, "");
        if (r >= 0) r = sd_bus_message_read(reply, "u", id);
        sd_bus_message_unref(reply);
        return r >= 0;
    }
    bool AddIdleWatch(uint64_t ms) { return AddWatch("AddIdleWatch", &idleWatch_, ms, true); }
    bool AddActiveWatch() { return AddWatch("AddUserActiveWatch", &activeWatch_, 0, false); }

    void RemoveWatch(uint32_t& id) {
        if (id) sd_bus_call_method(bus_, Name, Path, Interface, "RemoveWatch", nullptr, nullptr, "u", id);
        id = 0;
    }

    static int Fired(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<MutterIdleWatcher*>(data);
        uint32_t id = 0;
        if (sd_bus_message_read(m, "u", &id) < 0) return 0;
        if (id && id == self->idleWatch_) self->idleFired_ = true;
        if (id && id == self->activeWatch_) self->activeFired_ = true;
        return 0;
    }

    // The calls a fired watch leads to are made here, outside the signal's callback.
    bool TakeFired() {
        if (idleFired_) {
            idleFired_ = false;
            idle_ = true;
        }
        if (activeFired_) {
            activeFired_ = false;
            activeWatch_ = 0;   // a user-active watch fires once
            idle_ = false;
            armed_ = true;
            if (offset_) {
                offset_ = false;
                RemoveWatch(idleWatch_);
                if (!AddIdleWatch(periodMs_)) return false;
            }
        }
        return true;
    }

    // Without watches: the idle time itself, with input seen as the idle time falling.
    bool Poll(int* timeout) {
        uint64_t idle = 0;
        if (!Idletime(&idle)) return false;
        if (idle < lastIdle_) {
            offsetMs_ = 0;
            armed_ = true;
        }
        lastIdle_ = idle;
        uint64_t counted = idle > offsetMs_ ? idle - offsetMs_ : 0;
        idle_ = counted >= periodMs_;
        *timeout = idle_ ? RecheckMs : static_cast<int>(std::min<uint64_t>(periodMs_ - counted, RecheckMs));
        return true;
    }

    sd_bus* bus_;
    uint64_t periodMs_;
    sd_bus_slot* fired_ = nullptr;
    uint32_t idleWatch_ = 0, activeWatch_ = 0;
    bool idleFired_ = false, activeFired_ = false;
    bool offset_ = false;      // the idle watch is a restart's, longer than the period
    bool polling_ = false;
    uint64_t offsetMs_ = 0, lastIdle_ = 0;
    bool idle_ = false;
    bool armed_ = true;
};

}  // namespace

std::unique_ptr<desktop::IdleWatcher> OpenMutterIdleWatcher(int32_t seconds) {
    sd_bus* bus = SessionBus();
    if (!bus) return nullptr;
    auto watcher = std::make_unique<MutterIdleWatcher>(bus, seconds);
    if (!watcher->Start()) return nullptr;
    return watcher;
}

}  // namespace plat::dbus
