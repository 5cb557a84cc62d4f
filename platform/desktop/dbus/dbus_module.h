// The D-Bus side of --idle lives in a module of its own (nelisav-dbus.so),
// which alone links libsystemd: only --idle loads it, so the saver modes map
// none of sd-bus and the libraries under it. Watchers cross as plain pointers,
// each deleted through its own virtual destructor, so each is freed by the
// code that made it; nothing else but these calls crosses.
#pragma once

#include <cstdint>

#include "platform/desktop/idle.h"

namespace plat::dbus {

struct DbusModule {
    // idle_guard.h's GuardIdleWatcher: the guard owns the display's watcher.
    desktop::IdleWatcher* (*guardIdleWatcher)(desktop::IdleWatcher* display);
    // mutter_idle.h's OpenMutterIdleWatcher: null when the bus has no idle monitor.
    desktop::IdleWatcher* (*openMutterIdleWatcher)(int32_t seconds);
};

// The module's one exported function.
using DbusModuleEntry = const DbusModule* (*)();
inline constexpr const char* DbusModuleEntryName = "nelisav_dbus_module";
inline constexpr const char* DbusModuleFile = "nelisav-dbus.so";

}  // namespace plat::dbus
