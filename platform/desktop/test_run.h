// Test aid of the desktop program, as the .scr's dump is under Wine: a run the
// end-to-end suites can hold beside the headless renderer's frames.
//   NELISAV_TEST_SEED=S   the program's clock reads S the first time it is
//                         read (the read that seeds the scene) and runs on
//                         from there at its own pace;
//   NELISAV_TEST_MOMENT=M the system's clock reads M the first time it is
//                         read, as for every run started in that same
//                         millisecond: what sets runs apart (MixIntoClock,
//                         desktop.h) still moves it; NELISAV_TEST_SEED, which
//                         fixes the seed itself, wins over it;
//   NELISAV_TEST_TICKS=N  the windows keep showing the scene's Nth tick as
//                         the presents up to it drew it (the presents after
//                         it change nothing), so a screenshot taken at any
//                         time after equals nelisav-render's frame N of the
//                         same seed when every present drew what it should.
// The scene itself goes on ticking, and input ends the run as always. Without
// the variables (read once, after the display started) a clock read pays one
// test of a flag and the presents are the display's own.
#pragma once

#include <cstdint>

namespace plat::desktop {

// Reads the variables and, with NELISAV_TEST_TICKS, puts itself in front of
// the display's present hook; call once, after the display has set its hooks.
void StartTestRun();

// The system's monotonic milliseconds as they would read at NELISAV_TEST_MOMENT.
uint32_t TestRunMoment(uint32_t systemMs);

// The clock as the program reads it, from the system's milliseconds (after
// TestRunMoment and the run's offset).
uint32_t TestRunClock(uint32_t systemMs);

}  // namespace plat::desktop
