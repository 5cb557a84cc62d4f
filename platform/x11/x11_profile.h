// The run-only monster count of the desktop program.
#pragma once

#include <cstdint>

namespace plat::x11 {

// From now on the settings read answers this count (clamped to 1..6) for
// "CharCnt"; the file is neither read for it nor written.
void SetMonsterCountForRun(int32_t count);

}  // namespace plat::x11
