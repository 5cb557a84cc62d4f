// The idle watcher on GNOME, whose compositor (mutter) offers neither Wayland
// idle protocol but counts the idle time itself and tells it over the session
// bus (org.gnome.Mutter.IdleMonitor).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/desktop/idle.h"

namespace plat::dbus {

// A watcher for an idle period of the given seconds; null, silently, when the
// session bus has no idle monitor.
std::unique_ptr<desktop::IdleWatcher> OpenMutterIdleWatcher(int32_t seconds);

}  // namespace plat::dbus
