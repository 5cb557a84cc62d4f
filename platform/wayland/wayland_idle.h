// The idle watcher on a Wayland compositor: ext-idle-notify-v1 where it is
// offered, else the KDE idle protocol (org_kde_kwin_idle, which sway 1.7 has).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/desktop/idle.h"

namespace plat::wayland {

// A watcher on its own connection to $WAYLAND_DISPLAY, for an idle period of
// the given seconds; null (with the reason on stderr) when there is no
// compositor, no seat, or neither idle protocol.
std::unique_ptr<desktop::IdleWatcher> OpenIdleWatcher(int32_t seconds);

}  // namespace plat::wayland
