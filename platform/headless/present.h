// The headless backend's view of its windows: what each one last showed.
#pragma once

#include <cstdint>

#include "platform/portable/surface.h"

namespace plat::headless {
const portable::Surface* WindowSurface(Window w);   // nullptr before the first present
uint64_t PresentCount(Window w);
// Long soak runs turn the copy into the window off: the frame is still built and erased.
void SetPresentCopies(bool on);
// Every present copies the whole frame, as a display without damage tracking would.
void SetFullPresents(bool on);
}  // namespace plat::headless
