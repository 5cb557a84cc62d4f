// GNOME keeps the session's inhibitors (a video playing, a presentation) in
// org.gnome.SessionManager: while one inhibits idle, no saver starts.
#pragma once

#include "platform/desktop/dbus/bus.h"

namespace plat::dbus {

struct GnomeInhibitors {
    sd_bus* bus = nullptr;
    DesktopNews* news = nullptr;
    bool inhibited = false;
    sd_bus_slot* added = nullptr;
    sd_bus_slot* removed = nullptr;
};

// Follows the session manager's idle inhibitors where it is on the bus; elsewhere never inhibited.
void StartGnomeInhibitors(GnomeInhibitors& g, sd_bus* bus, DesktopNews& news);
void StopGnomeInhibitors(GnomeInhibitors& g);

}  // namespace plat::dbus
