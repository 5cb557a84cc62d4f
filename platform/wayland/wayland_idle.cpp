// The compositor does the counting: it sends "idled" once the seat has had no
// input for the period and "resumed" at the next input, and sends no "idled"
// while a client inhibits idle (a video playing). The watcher blocks on the
// connection and only follows those two events. Where it offers neither
// protocol (GNOME), mutter's idle monitor on the session bus does the counting.
#include "platform/wayland/wayland_idle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>

#include <wayland-client.h>

#include "ext-idle-notify-v1-client.h"
#include "kde-idle-client.h"
#include "platform/desktop/dbus/mutter_idle.h"
#include "platform/portable/texts.h"

namespace plat::wayland {

using portable::Tr;

namespace {

// Reports when a seat has been without input for a set period, leaving the count to the
// compositor. OpenIdleWatcher connects and calls Start, which binds the globals and requests a
// notification; WaitForIdle then blocks until the period is reached, the caller wakes it or the
// connection is lost. The listeners run inside libwayland's dispatch calls, on the thread that
// makes them, and only set idle_ and armed_, which WaitForIdle turns into one report for each idle
// period. If the compositor has no idle protocol, mutter's watcher is tried instead.
class WlIdleWatcher final : public desktop::IdleWatcher {
public:
    explicit WlIdleWatcher(wl_display* display) : display_(display) {}
    // Goes from the notifications back to the objects they came from, and disconnects last because
    // every proxy belongs to the connection. The null checks matter when Start failed partway.
    ~WlIdleWatcher() override {
        if (extNotification_) ext_idle_notification_v1_destroy(extNotification_);
        if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
        if (extNotifier_) ext_idle_notifier_v1_destroy(extNotifier_);
        if (kdeIdle_) org_kde_kwin_idle_destroy(kdeIdle_);
        if (seat_) wl_seat_destroy(seat_);
        if (registry_) wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }

    // Binds what the registry offers and asks for the notifications; false with a message when it cannot.
    bool Start(int32_t seconds) {
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &RegistryListener, this);
        // The roundtrip returns after the registry has announced its globals, so Global has filled
        // in the seat and the idle objects by the next line.
        if (wl_display_roundtrip(display_) < 0) return Refuse(Tr("the Wayland connection failed"));
        if (!seat_) return Refuse(Tr("the compositor offers no seat"));
        periodMs_ = static_cast<uint32_t>(seconds) * 1000u;
        if (!extNotifier_ && !kdeIdle_) {
            // Prints nothing, unlike the other failures: the flag tells OpenIdleWatcher that
            // another source is worth trying.
            noIdleProtocol_ = true;
            return false;
        }
        AskForNotification();
        // Waits until the compositor has handled the request, so a protocol error shows up here
        // and not in the first wait.
        if (wl_display_roundtrip(display_) < 0) return Refuse(Tr("the Wayland connection failed"));
        return true;
    }

    bool NoIdleProtocol() const { return noIdleProtocol_; }

    // A new notification counts its period from when it is made.
    void RestartPeriod() override {
        // The old notification goes first, so its events can no longer change the flags. An idle
        // period not yet reported is dropped. The new request is only queued here; the flush in
        // WaitForIdle sends it.
        if (extNotification_) ext_idle_notification_v1_destroy(extNotification_);
        if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
        extNotification_ = nullptr;
        kdeTimeout_ = nullptr;
        idle_ = false;
        armed_ = true;
        AskForNotification();
    }

    // wakeFd is polled but not read, so the caller must empty it, or a later wait returns Woken
    // again.
    desktop::IdleWait WaitForIdle(int wakeFd) override {
        for (;;) {
            // Tested before sleeping, since "idled" may have come during Start's second roundtrip.
            // Clearing armed_ keeps the same idle period from being reported twice; Resumed or
            // RestartPeriod sets it again.
            if (idle_ && armed_) {
                armed_ = false;
                return desktop::IdleWait::Reached;
            }
            // wl_display_prepare_read fails while events are still queued, so those are dispatched
            // first. Once it succeeds, each path must either read the events or cancel the read.
            while (wl_display_prepare_read(display_) != 0) {
                if (wl_display_dispatch_pending(display_) < 0) return desktop::IdleWait::Lost;
            }
            // Sends queued requests before sleeping; without this a request from RestartPeriod
            // might never reach the compositor. EAGAIN means the socket is full for now, and what
            // remains goes out with a later flush.
            if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
                wl_display_cancel_read(display_);
                return desktop::IdleWait::Lost;
            }
            pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            // A signal can interrupt the poll, so a failure cancels the read and starts the loop
            // again.
            if (poll(fds, 2, -1) < 0) {
                wl_display_cancel_read(display_);
                continue;
            }
            if (fds[0].revents & POLLIN) {
                if (wl_display_read_events(display_) < 0) return desktop::IdleWait::Lost;
            } else {
                wl_display_cancel_read(display_);
                // A hang-up counts only when there is nothing to read, so events sent before the
                // connection closed are still read.
                if (fds[0].revents & (POLLHUP | POLLERR)) return desktop::IdleWait::Lost;
            }
            if (wl_display_dispatch_pending(display_) < 0) return desktop::IdleWait::Lost;
            // Checked after the dispatch, so an "idled" that arrived together with the wake-up
            // stays in the flags and the next call reports it.
            if (fds[1].revents) return desktop::IdleWait::Woken;
        }
    }

private:
    void AskForNotification() {
        // Prefers ext-idle-notify when both protocols are there. Start makes sure that at least
        // one is.
        if (extNotifier_) {
            extNotification_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, periodMs_, seat_);
            ext_idle_notification_v1_add_listener(extNotification_, &ExtListener, this);
        } else {
            kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, periodMs_);
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &KdeListener, this);
        }
    }

    bool Refuse(const char* why) {
        std::fprintf(stderr, "nelisav: %s\n", why);
        return false;
    }

    void Idled() { idle_ = true; }
    // Input came: the next idle period may start the saver again.
    void Resumed() {
        idle_ = false;
        armed_ = true;
    }

    // Runs once for each global announced and keeps the first of each kind, so further seats are
    // ignored. Binding version 1 works with any version the compositor offers.
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<WlIdleWatcher*>(data);
        if (!std::strcmp(interface, wl_seat_interface.name) && !self->seat_)
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (!std::strcmp(interface, ext_idle_notifier_v1_interface.name) && !self->extNotifier_)
            self->extNotifier_ = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        else if (!std::strcmp(interface, org_kde_kwin_idle_interface.name) && !self->kdeIdle_)
            self->kdeIdle_ = static_cast<org_kde_kwin_idle*>(
                wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
    // Removals are ignored, but libwayland needs a handler for each event it delivers.
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}

    static const wl_registry_listener RegistryListener;
    static const ext_idle_notification_v1_listener ExtListener;
    static const org_kde_kwin_idle_timeout_listener KdeListener;

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* extNotifier_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    ext_idle_notification_v1* extNotification_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    uint32_t periodMs_ = 0;
    bool noIdleProtocol_ = false;
    bool idle_ = false;
    // True while an idle period may be reported; it starts true so that the first one counts.
    bool armed_ = true;
};

// Defined after the class, where it is complete.
const wl_registry_listener WlIdleWatcher::RegistryListener = {Global, GlobalRemove};
const ext_idle_notification_v1_listener WlIdleWatcher::ExtListener = {
    [](void* data, ext_idle_notification_v1*) { static_cast<WlIdleWatcher*>(data)->Idled(); },
    [](void* data, ext_idle_notification_v1*) { static_cast<WlIdleWatcher*>(data)->Resumed(); }};
const org_kde_kwin_idle_timeout_listener WlIdleWatcher::KdeListener = {
    [](void* data, org_kde_kwin_idle_timeout*) { static_cast<WlIdleWatcher*>(data)->Idled(); },
    [](void* data, org_kde_kwin_idle_timeout*) { static_cast<WlIdleWatcher*>(data)->Resumed(); }};

}  // namespace

std::unique_ptr<desktop::IdleWatcher> OpenIdleWatcher(int32_t seconds) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "nelisav: %s\n", Tr("cannot connect to the Wayland compositor"));
        return nullptr;
    }
    // The watcher owns the connection from here on, so the returns below close it through the
    // destructor.
    auto watcher = std::make_unique<WlIdleWatcher>(display);
    if (watcher->Start(seconds)) return watcher;
    if (!watcher->NoIdleProtocol()) return nullptr;
    if (auto gnome = dbus::OpenMutterIdleWatcher(seconds)) return gnome;
    std::fprintf(stderr, "nelisav: %s\n",
                 Tr("the compositor offers no idle protocol (ext-idle-notify-v1 or org_kde_kwin_idle) and the "
                    "session bus no org.gnome.Mutter.IdleMonitor"));
    return nullptr;
}

}  // namespace plat::wayland
