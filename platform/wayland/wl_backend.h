// The Wayland display of the desktop program: the saver full screen on every
// output (overlay-layer surfaces where the compositor has the layer shell,
// full-screen xdg toplevels elsewhere), the -window frame as a resizable xdg
// toplevel, wl_shm buffers that get only the changed rectangles.
#pragma once

#include "platform/desktop/display.h"

namespace plat::wayland {

const desktop::DesktopDisplay& Display();

}  // namespace plat::wayland
