// The session's lock as logind knows it (org.freedesktop.login1 on the system
// bus): its LockedHint, which lock screens set, and the Lock signal with which
// logind asks them to lock. No saver starts while the session is locked, and
// one that runs ends when it locks.
#pragma once

#include "platform/desktop/dbus/bus.h"

namespace plat::dbus {

constexpr int MaxObjectPath = 128;

struct SessionLock {
    sd_bus* bus = nullptr;
    DesktopNews* news = nullptr;
    char session[MaxObjectPath] = {};   // the session's object path; empty: no session known
    bool locked = false;
    sd_bus_slot* changed = nullptr;
    sd_bus_slot* lock = nullptr;
};

// Finds this process's session (XDG_SESSION_ID, else the session of this
// process) and its lock; without logind or a session it stays unlocked, silently.
void StartSessionLock(SessionLock& lock, sd_bus* bus, DesktopNews& news);
void StopSessionLock(SessionLock& lock);

}  // namespace plat::dbus
