// The display's watcher waits on one epoll in place of the wake descriptor it
// is handed: the wake descriptor itself, both buses, a timer for the time
// sd-bus asks to be woken at, and the services' news. Whatever comes, it
// returns to the guard, which runs the buses and looks at the news.
#include "platform/desktop/dbus/idle_guard.h"

#include <cstdio>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/desktop/dbus/bus.h"
#include "platform/desktop/dbus/gnome_inhibitors.h"
#include "platform/desktop/dbus/screensaver_service.h"
#include "platform/desktop/dbus/session_lock.h"
#include "platform/portable/texts.h"

namespace plat::dbus {

using desktop::IdleWait;
using portable::Tr;

namespace {

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

class IdleGuard final : public desktop::IdleWatcher {
public:
    explicit IdleGuard(std::unique_ptr<desktop::IdleWatcher> display) : display_(std::move(display)) {}
    ~IdleGuard() override {
        // The display's watcher may share the session bus: it goes first.
        display_.reset();
        StopScreenSaverService(service_);
        StopGnomeInhibitors(gnome_);
        StopSessionLock(lock_);
        for (sd_bus* bus : buses_) sd_bus_flush_close_unref(bus);
        for (int fd : {epoll_, timer_, news_.fd})
            if (fd >= 0) close(fd);
    }

    void Start() {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        news_.fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        Watch(timer_, EPOLLIN);
        Watch(news_.fd, EPOLLIN);
        buses_[Session] = SessionBus();
        buses_[System] = SystemBus();
        if (buses_[Session]) {
            StartScreenSaverService(service_, buses_[Session], news_);
            StartGnomeInhibitors(gnome_, buses_[Session], news_);
        } else {
            std::fputs(Tr("nelisav: no session bus: D-Bus inhibitors are not honoured\n"), stderr);
        }
        if (buses_[System]) StartSessionLock(lock_, buses_[System], news_);
        for (sd_bus* bus : buses_)
            if (bus) Watch(sd_bus_get_fd(bus), EPOLLIN);
    }

    IdleWait WaitForIdle(int wakeFd) override {
        SetSaverActive(service_, false);   // a saver from the last Reached has ended
        if (wakeFd != wakeFd_) {
            Watch(wakeFd, EPOLLIN);
            wakeFd_ = wakeFd;
        }
        for (;;) {
            RunBuses();
            if (news_.activity) display_->RestartPeriod();
            news_.activity = news_.endSaver = false;
            ArmEpoll();
            IdleWait wait = display_->WaitForIdle(epoll_);
            if (wait == IdleWait::Lost) return wait;
            if (wait == IdleWait::Woken) {
                if (Readable(wakeFd)) return wait;
                continue;
            }
            RunBuses();
            if (Held()) continue;   // what holds it says when it lets go: the period then starts over
            news_.endSaver = false;
            SetSaverActive(service_, true);
            return IdleWait::Reached;
        }
    }

    bool WaitWhileSaverRuns(int wakeFd) override {
        for (;;) {
            RunBuses();
            if (news_.endSaver) {
                news_.endSaver = false;
                return true;
            }
            ArmEpoll();
            pollfd p{epoll_, POLLIN, 0};
            poll(&p, 1, -1);
            if (Readable(wakeFd)) return false;
        }
    }

private:
    enum { Session, System, BusCount };

    void Watch(int fd, uint32_t events) {
        epoll_event e{};
        e.events = events;
        e.data.fd = fd;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) < 0) epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &e);
    }

    bool Held() const { return ScreenSaverHolds(service_) || gnome_.inhibited || lock_.locked; }

    void RunBuses() {
        Drain(news_);
        uint64_t expirations = 0;
        (void)!read(timer_, &expirations, sizeof expirations);
        for (int b = 0; b < BusCount; ++b) {
            if (buses_[b] && !RunPending(buses_[b])) Lose(b);
        }
    }

    // A bus that went away is gone for this run, with what it told.
    void Lose(int b) {
        std::fputs(b == Session ? Tr("nelisav: the session bus went away; going on without it\n")
                                : Tr("nelisav: the system bus went away; going on without it\n"),
                   stderr);
        epoll_ctl(epoll_, EPOLL_CTL_DEL, sd_bus_get_fd(buses_[b]), nullptr);
        if (b == Session) {
            StopScreenSaverService(service_);
            StopGnomeInhibitors(gnome_);
            service_ = ScreenSaverService{};
            gnome_ = GnomeInhibitors{};
        } else {
            StopSessionLock(lock_);
            lock_ = SessionLock{};
        }
        buses_[b] = sd_bus_unref(buses_[b]);
        display_->RestartPeriod();
    }

    // Each bus's fd with the events it waits for, and the timer at the earliest time one wants.
    void ArmEpoll() {
        uint64_t earliest = UINT64_MAX;
        for (sd_bus* bus : buses_) {
            if (!bus) continue;
            Watch(sd_bus_get_fd(bus), static_cast<uint32_t>(sd_bus_get_events(bus)));
            uint64_t at = UINT64_MAX;
            if (sd_bus_get_timeout(bus, &at) >= 0 && at < earliest) earliest = at;
        }
        itimerspec t{};
        if (earliest != UINT64_MAX) {
            if (earliest == 0) earliest = 1;   // 0 would disarm
            t.it_value.tv_sec = static_cast<time_t>(earliest / 1000000u);
            t.it_value.tv_nsec = static_cast<long>(earliest % 1000000u) * 1000;
        }
        timerfd_settime(timer_, TFD_TIMER_ABSTIME, &t, nullptr);
    }

    std::unique_ptr<desktop::IdleWatcher> display_;
    sd_bus* buses_[BusCount] = {};
    ScreenSaverService service_;
    GnomeInhibitors gnome_;
    SessionLock lock_;
    DesktopNews news_;
    int epoll_ = -1, timer_ = -1, wakeFd_ = -1;
};

}  // namespace

std::unique_ptr<desktop::IdleWatcher> GuardIdleWatcher(std::unique_ptr<desktop::IdleWatcher> display) {
    auto guard = std::make_unique<IdleGuard>(std::move(display));
    guard->Start();
    return guard;
}

}  // namespace plat::dbus
