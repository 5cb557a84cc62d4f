#include "platform/desktop/dbus/gnome_inhibitors.h"

namespace plat::dbus {

namespace {

constexpr const char* Name = "org.gnome.SessionManager";
constexpr const char* Path = "/org/gnome/SessionManager";
constexpr const char* Interface = "org.gnome.SessionManager";
// IsInhibited's flag for "the session may not be marked idle".
constexpr uint32_t InhibitIdle = 8;

// The signals say only that the list changed: the answer is asked again.
void AskInhibited(GnomeInhibitors& g) {
    sd_bus_message* reply = nullptr;
    int inhibited = 0;
    if (sd_bus_call_method(g.bus, Name, Path, Interface, "IsInhibited", nullptr, &reply, "u", InhibitIdle) < 0 ||
        sd_bus_message_read(reply, "b", &inhibited) < 0)
        inhibited = 0;
    sd_bus_message_unref(reply);
    if (g.inhibited && !inhibited) Tell(*g.news, &DesktopNews::activity);
    g.inhibited = inhibited;
}

int InhibitorsChanged(sd_bus_message*, void* data, sd_bus_error*) {
    AskInhibited(*static_cast<GnomeInhibitors*>(data));
    return 0;
}

}  // namespace

void StartGnomeInhibitors(GnomeInhibitors& g, sd_bus* bus, DesktopNews& news) {
    g.bus = bus;
    g.news = &news;
    sd_bus_match_signal(bus, &g.added, Name, Path, Interface, "InhibitorAdded", InhibitorsChanged, &g);
    sd_bus_match_signal(bus, &g.removed, Name, Path, Interface, "InhibitorRemoved", InhibitorsChanged, &g);
    AskInhibited(g);   // without a session manager, an error: not inhibited
}

void StopGnomeInhibitors(GnomeInhibitors& g) {
    g.added = sd_bus_slot_unref(g.added);
    g.removed = sd_bus_slot_unref(g.removed);
}

}  // namespace plat::dbus
