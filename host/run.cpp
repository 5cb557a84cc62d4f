// How a window of the run finds the run.
#include "host/run.h"

SaverRun* RunOfWindow(plat::Window window, plat::Uint message, plat::LParam lParam) {
    auto* run = reinterpret_cast<SaverRun*>(plat::GetWindowLongPtrA(window, plat::GWLP_USERDATA));
    // Only at WM_CREATE is lParam read as a CreateStruct; a run already stored wins, and a message
    // before that gets null.
    if (run || message != plat::WM_CREATE || !lParam) return run;
    run = static_cast<SaverRun*>(reinterpret_cast<const plat::CreateStruct*>(lParam)->createParams);
    plat::SetWindowLongPtrA(window, plat::GWLP_USERDATA, reinterpret_cast<plat::LongPtr>(run));
    return run;
}
