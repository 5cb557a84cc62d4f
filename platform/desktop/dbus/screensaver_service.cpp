// The service answers on both object paths clients use (/org/freedesktop/ScreenSaver,
// and /ScreenSaver, which KDE and xdg-screensaver call). An inhibit lasts
// until UnInhibit with its cookie or until its client leaves the bus, which
// the bus daemon reports through NameOwnerChanged. Where a desktop's saver
// owns the name and leaves the bus, --idle takes the name over.
#include "platform/desktop/dbus/screensaver_service.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/portable/texts.h"

namespace plat::dbus {

using portable::Tr;

namespace {

constexpr const char* Name = "org.freedesktop.ScreenSaver";
constexpr const char* Interface = "org.freedesktop.ScreenSaver";
constexpr const char* Paths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

int CountHeld(const ScreenSaverService& s) {
    int n = 0;
    for (const Inhibitor& i : s.inhibitors) n += i.cookie != 0;
    return n;
}

// The last inhibitor letting go counts as input: a whole period must pass after it.
void Release(ScreenSaverService& s, Inhibitor& i) {
    i = Inhibitor{};
    if (CountHeld(s) == 0) Tell(*s.news, &DesktopNews::activity);
}

int Inhibit(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto& s = *static_cast<ScreenSaverService*>(data);
    const char* app = nullptr;
    const char* reason = nullptr;
    int r = sd_bus_message_read(m, "ss", &app, &reason);
    if (r < 0) return r;
    const char* sender = sd_bus_message_get_sender(m);
    if (!sender || std::strlen(sender) >= MaxSenderName)
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no usable sender name");
    for (Inhibitor& i : s.inhibitors) {
        if (i.cookie) continue;
        if (++s.lastCookie == 0) s.lastCookie = 1;
        i.cookie = s.lastCookie;
        std::strcpy(i.sender, sender);
        return sd_bus_reply_method_return(m, "u", i.cookie);
    }
    return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many inhibitors");
}

int UnInhibit(sd_bus_message* m, void* data, sd_bus_error*) {
    auto& s = *static_cast<ScreenSaverService*>(data);
    uint32_t cookie = 0;
    int r = sd_bus_message_read(m, "u", &cookie);
    if (r < 0) return r;
    for (Inhibitor& i : s.inhibitors)
        if (cookie && i.cookie == cookie) Release(s, i);
    return sd_bus_reply_method_return(m, "");
}

int SimulateUserActivity(sd_bus_message* m, void* data, sd_bus_error*) {
    auto& s = *static_cast<ScreenSaverService*>(data);
    Tell(*s.news, &DesktopNews::activity);
    return sd_bus_reply_method_return(m, "");
}

int GetActive(sd_bus_message* m, void* data, sd_bus_error*) {
    auto& s = *static_cast<ScreenSaverService*>(data);
    return sd_bus_reply_method_return(m, "b", s.saverActive);
}

// NameOwnerChanged(name, old, new) with new empty: a client left the bus.
int NameVanished(sd_bus_message* m, void* data, sd_bus_error*) {
    auto& s = *static_cast<ScreenSaverService*>(data);
    const char* name = nullptr;
    if (sd_bus_message_read(m, "s", &name) < 0 || !name) return 0;
    for (Inhibitor& i : s.inhibitors)
        if (i.cookie && !std::strcmp(i.sender, name)) Release(s, i);
    return 0;
}

int DesktopActiveChanged(sd_bus_message* m, void* data, sd_bus_error*) {
    auto& s = *static_cast<ScreenSaverService*>(data);
    int active = 0;
    if (sd_bus_message_read(m, "b", &active) < 0) return 0;
    if (s.desktopActive && !active) Tell(*s.news, &DesktopNews::activity);
    s.desktopActive = active;
    return 0;
}

const sd_bus_vtable Vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ss", "u", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("UnInhibit", "u", "", UnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SimulateUserActivity", "", "", SimulateUserActivity, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetActive", "", "b", GetActive, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ActiveChanged", "b", 0),
    SD_BUS_VTABLE_END};

bool Serve(ScreenSaverService& s) {
    // Watching for clients that leave first, so none can leave unseen after its Inhibit.
    if (sd_bus_add_match(s.bus, &s.vanished,
                         "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                         "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg2=''",
                         NameVanished, &s) < 0)
        return false;
    for (int p = 0; p < 2; ++p)
        if (sd_bus_add_object_vtable(s.bus, &s.objects[p], Paths[p], Interface, Vtable, &s) < 0) return false;
    return true;
}

void Unserve(ScreenSaverService& s) {
    for (sd_bus_slot*& slot : s.objects) slot = sd_bus_slot_unref(slot);
    s.vanished = sd_bus_slot_unref(s.vanished);
}

bool ServeOrFollow(ScreenSaverService& s);

// The desktop's saver left the bus: nothing of it holds the saver off any more, and the name is free to serve.
int OwnerVanished(sd_bus_message*, void* data, sd_bus_error*) {
    auto& s = *static_cast<ScreenSaverService*>(data);
    if (s.desktopActive) Tell(*s.news, &DesktopNews::activity);
    s.desktopActive = false;
    s.activeChanged = sd_bus_slot_unref(s.activeChanged);
    s.ownerGone = sd_bus_slot_unref(s.ownerGone);
    ServeOrFollow(s);
    return 0;
}

void Follow(ScreenSaverService& s) {
    if (!s.said) {
        std::fputs(Tr("nelisav: another program serves org.freedesktop.ScreenSaver: no saver while the desktop's own "
                      "is active\n"),
                   stderr);
        s.said = true;
    }
    sd_bus_add_match(s.bus, &s.ownerGone,
                     "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                     "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                     "arg0='org.freedesktop.ScreenSaver',arg2=''",
                     OwnerVanished, &s);
    sd_bus_match_signal(s.bus, &s.activeChanged, Name, nullptr, Interface, "ActiveChanged", DesktopActiveChanged, &s);
    int active = 0;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(s.bus, Name, Paths[0], Interface, "GetActive", nullptr, &reply, "") >= 0 &&
        sd_bus_message_read(reply, "b", &active) >= 0)
        s.desktopActive = active;
    sd_bus_message_unref(reply);
}

// Serves the name where it is free, else follows its owner; false when the bus refused both.
bool ServeOrFollow(ScreenSaverService& s) {
    if (!Serve(s)) {
        Unserve(s);
        return false;
    }
    int r = sd_bus_request_name(s.bus, Name, 0);
    if (r >= 0 || r == -EALREADY) {
        s.owned = true;
        return true;
    }
    Unserve(s);
    if (r != -EEXIST) return false;
    Follow(s);
    return true;
}

}  // namespace

void StartScreenSaverService(ScreenSaverService& s, sd_bus* bus, DesktopNews& news) {
    s.bus = bus;
    s.news = &news;
    ServeOrFollow(s);
}

void StopScreenSaverService(ScreenSaverService& s) {
    if (s.owned) sd_bus_release_name(s.bus, Name);
    Unserve(s);
    s.activeChanged = sd_bus_slot_unref(s.activeChanged);
    s.ownerGone = sd_bus_slot_unref(s.ownerGone);
    s.owned = false;
}

bool ScreenSaverHolds(const ScreenSaverService& s) {
    return s.desktopActive || CountHeld(s) > 0;
}

void SetSaverActive(ScreenSaverService& s, bool active) {
    if (s.saverActive == active) return;
    s.saverActive = active;   // kept while following too, for when the name is taken over
    if (!s.owned) return;
    for (const char* path : Paths) sd_bus_emit_signal(s.bus, path, Interface, "ActiveChanged", "b", int(active));
}

}  // namespace plat::dbus
