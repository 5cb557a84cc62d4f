// The program's side of the D-Bus module: idle_guard.h's and mutter_idle.h's
// calls, answered by the module, which the first of them loads (modules.h).
// The displays' idle watchers and main() call them as if the bus code were
// linked in.
#include "platform/desktop/dbus/dbus_module.h"
#include "platform/desktop/dbus/idle_guard.h"
#include "platform/desktop/dbus/mutter_idle.h"
#include "platform/desktop/i18n.h"
#include "platform/desktop/modules.h"

namespace plat::dbus {
namespace {

const DbusModule& LoadedModule() {
    static const DbusModule* module = reinterpret_cast<DbusModuleEntry>(desktop::ModuleEntry(
        DbusModuleFile, DbusModuleEntryName, desktop::Tr(N_("cannot load the D-Bus module")),
        desktop::Tr(N_("it has no D-Bus calls"))))();
    return *module;
}

}  // namespace

std::unique_ptr<desktop::IdleWatcher> GuardIdleWatcher(std::unique_ptr<desktop::IdleWatcher> display) {
    return std::unique_ptr<desktop::IdleWatcher>(LoadedModule().guardIdleWatcher(display.release()));
}

std::unique_ptr<desktop::IdleWatcher> OpenMutterIdleWatcher(int32_t seconds) {
    return std::unique_ptr<desktop::IdleWatcher>(LoadedModule().openMutterIdleWatcher(seconds));
}

}  // namespace plat::dbus
