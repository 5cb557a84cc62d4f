// What the D-Bus side of --idle shares: opening the buses, running a
// connection's pending work, and the news its services leave for the watcher.
#pragma once

#include <cstdint>

#include <systemd/sd-bus.h>

namespace plat::dbus {

// The user's session bus ($DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus), one connection per process that every part here
// shares; null when there is none.
sd_bus* SessionBus();
// The system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard socket); null when there is none.
sd_bus* SystemBus();

// Runs what the connection has received and queued (callbacks included) until
// nothing is left; false when the connection broke.
bool RunPending(sd_bus* bus);

// How long a poll on the connection may sleep (-1: as long as it likes), from
// the time sd-bus wants to be woken at.
int PollTimeoutMs(sd_bus* bus);

// What the services told since the watcher last looked. fd (an eventfd) turns
// readable at each piece of news, so a watcher polling it wakes at once even
// when another part ran the connection.
struct DesktopNews {
    int fd = -1;
    bool activity = false;   // count the period again from now
    bool endSaver = false;   // the session locked: a running saver ends
};

void Tell(DesktopNews& news, bool DesktopNews::*what);
// Empties the eventfd; the flags stay for the caller to read and clear.
void Drain(DesktopNews& news);

}  // namespace plat::dbus
