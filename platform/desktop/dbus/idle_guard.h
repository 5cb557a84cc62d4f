// What the desktop says over D-Bus, around the display's idle watcher: no
// saver while an org.freedesktop.ScreenSaver inhibitor holds, while the
// desktop's own saver is active, while GNOME's session manager has an idle
// inhibitor or while logind says the session is locked; activity simulated
// over the bus counts as input; a running saver ends when the session locks.
#pragma once

#include <memory>

#include "platform/desktop/idle.h"

namespace plat::dbus {

// The display's watcher, guarded. Without a session bus it says so in one line
// and goes on with what it has (the system bus, or nothing).
std::unique_ptr<desktop::IdleWatcher> GuardIdleWatcher(std::unique_ptr<desktop::IdleWatcher> display);

}  // namespace plat::dbus
