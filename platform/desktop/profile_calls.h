// A setting given for one run of the desktop program.
#pragma once

#include <cstdint>

namespace plat::desktop {

// From now on reads of that key in that section (names kept, not copied)
// answer value; the file is neither read for it nor written.
void SetProfileIntForRun(const char* section, const char* key, int32_t value);

}  // namespace plat::desktop
