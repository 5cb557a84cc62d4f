// Starting the X11 backend, for the program's main.
#pragma once

#include "platform/platform.h"
#include "platform/desktop/display.h"

namespace plat::x11 {

// The X display as main() picks it: every call main makes on it goes through this table.
const desktop::DesktopDisplay& Display();

}  // namespace plat::x11
