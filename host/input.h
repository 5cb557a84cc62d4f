// Input, close and password handling around the saver window.
#pragma once

#include "platform/platform.h"

plat::LResult SaverShellProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
plat::LResult DefaultSaverProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
