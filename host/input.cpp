// Placeholder until the close rules land: everything goes to the default handling.
#include "host/input.h"

plat::LResult DefaultSaverProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    return plat::DefWindowProcA(window, message, wParam, lParam);
}
