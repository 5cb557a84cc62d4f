// org.freedesktop.ScreenSaver on the session bus, where browsers and players
// ask for the saver to be kept off. Where no other program owns the name,
// --idle owns it and keeps the inhibitors itself; where a desktop's own saver
// owns it, --idle follows that saver instead: none of its own while the
// desktop's is active.
#pragma once

#include <cstdint>

#include "platform/desktop/dbus/bus.h"

namespace plat::dbus {

// More than a session's players and browsers ever hold at once.
constexpr int MaxInhibitors = 64;
// A unique bus name is short (":1.123"); a longer one is refused.
constexpr int MaxSenderName = 64;

struct Inhibitor {
    uint32_t cookie = 0;                 // 0: the entry is free
    char sender[MaxSenderName] = {};     // the client's unique name; it vanishing ends the inhibit
};

struct ScreenSaverService {
    sd_bus* bus = nullptr;
    DesktopNews* news = nullptr;
    bool owned = false;            // --idle serves the name
    bool desktopActive = false;    // following: the desktop's saver is active
    bool saverActive = false;      // a saver --idle started runs
    uint32_t lastCookie = 0;
    Inhibitor inhibitors[MaxInhibitors];
    sd_bus_slot* objects[2] = {};
    sd_bus_slot* vanished = nullptr;
    sd_bus_slot* activeChanged = nullptr;
    sd_bus_slot* ownerGone = nullptr;
    bool said = false;             // the line saying another program serves the name
};

// Owns the name, or follows its owner (and says so on stderr, in one line)
// until that owner leaves the bus, and then owns it.
void StartScreenSaverService(ScreenSaverService& service, sd_bus* bus, DesktopNews& news);
void StopScreenSaverService(ScreenSaverService& service);

// Whether the saver must stay off: an inhibitor holds, or the desktop's saver is active.
bool ScreenSaverHolds(const ScreenSaverService& service);

// A saver --idle started began or ended: what GetActive answers, and ActiveChanged.
void SetSaverActive(ScreenSaverService& service, bool active);

}  // namespace plat::dbus
