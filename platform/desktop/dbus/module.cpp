// The D-Bus module's entry: its calls, for the program's loader (loader.cpp).
#include "platform/desktop/dbus/dbus_module.h"
#include "platform/desktop/dbus/idle_guard.h"
#include "platform/desktop/dbus/mutter_idle.h"

namespace plat::dbus {
namespace {

desktop::IdleWatcher* Guard(desktop::IdleWatcher* display) {
    return GuardIdleWatcher(std::unique_ptr<desktop::IdleWatcher>(display)).release();
}

desktop::IdleWatcher* OpenMutter(int32_t seconds) { return OpenMutterIdleWatcher(seconds).release(); }

constexpr DbusModule Calls = {Guard, OpenMutter};

}  // namespace
}  // namespace plat::dbus

extern "C" __attribute__((visibility("default"))) const plat::dbus::DbusModule* nelisav_dbus_module() {
    return &plat::dbus::Calls;
}
