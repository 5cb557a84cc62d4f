// Starting the X11 backend, for the program's main.
#pragma once

#include "platform/platform.h"
#include "platform/portable/desktop.h"

namespace plat::x11 {

// The X display as main() picks it.
const portable::DesktopDisplay& Display();
// Fills the window core's hooks and opens the display; false without a display.
bool StartBackend();
// A window of the shared table that stands for an existing X window of anyone's
// (a preview parent); none when the id names no window.
Window AdoptForeignWindow(unsigned long xid);

}  // namespace plat::x11
