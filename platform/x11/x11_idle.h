// The idle watcher on an X display: the MIT-SCREEN-SAVER extension's idle time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/desktop/idle.h"

namespace plat::x11 {

// A watcher on its own connection to $DISPLAY, for an idle period of the given
// seconds; null (with the reason on stderr) when there is no display or it
// lacks the extension.
std::unique_ptr<desktop::IdleWatcher> OpenIdleWatcher(int32_t seconds);

}  // namespace plat::x11
