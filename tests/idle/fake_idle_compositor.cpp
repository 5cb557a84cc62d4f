// A Wayland display that offers only a seat and the idle protocols: ext-idle-
// notify-v1, which it implements, and the KDE idle protocol, which it offers
// but does not implement (a client that picks it over the standard one is
// cut off). It stands for a compositor that has ext-idle-notify-v1, which
// Debian's sway does not.
//
// With the argument "bare" it offers the seat alone, as a compositor without
// any idle protocol does. Prints the socket name, then reads commands on stdin: "input" (a user
// input: "resumed" for a notification that had sent "idled", and every
// notification's idle time starts over). Each "idled" sent is logged on stdout
// as "idled".
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <wayland-server.h>

#include "ext-idle-notify-v1-server-protocol.h"
#include "kde-idle-server-protocol.h"

namespace {

struct Notification {
    wl_resource* resource;
    wl_event_source* timer;
    uint32_t timeoutMs;
    bool idled;
    wl_list link;
};

wl_display* display;
wl_list notifications;

int TimedOut(void* data) {
    auto* n = static_cast<Notification*>(data);
    if (!n->idled) {
        n->idled = true;
        ext_idle_notification_v1_send_idled(n->resource);
        std::printf("idled\n");
        std::fflush(stdout);
    }
    return 0;
}

void Input() {
    Notification* n;
    wl_list_for_each(n, &notifications, link) {
        if (n->idled) ext_idle_notification_v1_send_resumed(n->resource);
        n->idled = false;
        wl_event_source_timer_update(n->timer, static_cast<int>(n->timeoutMs));
    }
    wl_display_flush_clients(display);
}

int ReadCommand(int fd, uint32_t, void*) {
    char line[64];
    ssize_t got = read(fd, line, sizeof line - 1);
    if (got <= 0) {
        wl_display_terminate(display);
        return 0;
    }
    line[got] = '\0';
    if (std::strstr(line, "input")) Input();
    return 0;
}

void DestroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

void NotificationGone(wl_resource* resource) {
    auto* n = static_cast<Notification*>(wl_resource_get_user_data(resource));
    wl_event_source_remove(n->timer);
    wl_list_remove(&n->link);
    delete n;
}

const struct ext_idle_notification_v1_interface NotificationImpl = {DestroyResource};

void GetIdleNotification(wl_client* client, wl_resource* notifier, uint32_t id, uint32_t timeout, wl_resource*) {
    auto* n = new Notification{};
    n->resource = wl_resource_create(client, &ext_idle_notification_v1_interface, wl_resource_get_version(notifier), id);
    n->timeoutMs = timeout;
    n->timer = wl_event_loop_add_timer(wl_display_get_event_loop(display), TimedOut, n);
    wl_event_source_timer_update(n->timer, static_cast<int>(timeout));
    wl_list_insert(&notifications, &n->link);
    wl_resource_set_implementation(n->resource, &NotificationImpl, n, NotificationGone);
}

const struct ext_idle_notifier_v1_interface NotifierImpl = {DestroyResource, GetIdleNotification};

void BindNotifier(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &NotifierImpl, nullptr, nullptr);
}

void SeatRelease(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
void NoDevice(wl_client*, wl_resource*, uint32_t) {}
const struct wl_seat_interface SeatImpl = {NoDevice, NoDevice, NoDevice, SeatRelease};

void BindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &SeatImpl, nullptr, nullptr);
    wl_seat_send_capabilities(r, 0);
}

// Offered, never implemented: its requests end the client's connection.
void BindKdeIdle(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource_create(client, &org_kde_kwin_idle_interface, static_cast<int>(version), id);
}

}  // namespace

int main(int argc, char** argv) {
    bool bare = argc > 1 && !std::strcmp(argv[1], "bare");
    display = wl_display_create();
    wl_list_init(&notifications);
    const char* socket = display ? wl_display_add_socket_auto(display) : nullptr;
    if (!socket) {
        std::fprintf(stderr, "fake_idle_compositor: cannot make a Wayland socket\n");
        return 1;
    }
    wl_global_create(display, &wl_seat_interface, 1, nullptr, BindSeat);
    if (!bare) {
        wl_global_create(display, &org_kde_kwin_idle_interface, 1, nullptr, BindKdeIdle);
        wl_global_create(display, &ext_idle_notifier_v1_interface, 1, nullptr, BindNotifier);
    }
    wl_event_loop_add_fd(wl_display_get_event_loop(display), 0, WL_EVENT_READABLE, ReadCommand, nullptr);
    std::printf("%s\n", socket);
    std::fflush(stdout);
    wl_display_run(display);
    wl_display_destroy_clients(display);
    wl_display_destroy(display);
    return 0;
}
