// The monitors besides the primary one. While the saver runs full screen on
// the primary monitor, each other monitor gets a black topmost window without
// a cursor; input on any of them reaches the saver window and closes it by
// the same rules as input on the saver itself.
#pragma once

#include <cstdint>

#include "host/run.h"
#include "platform/platform.h"

inline constexpr const char* MonitorCoverClassName = "NelisavMonitorCover";

// How many monitors there are but the primary one (which spans 0, 0 to primaryWidth, primaryHeight),
// the first max of them stored in out (which may be null with max 0); none where the system cannot
// list its monitors (Windows 95, NT 4).
int FindOtherMonitors(int32_t primaryWidth, int32_t primaryHeight, plat::Rect* out, int max);
// Opens a cover for every other monitor; their input goes to the run's saver window.
void CoverOtherMonitors(SaverRun& run, int32_t primaryWidth, int32_t primaryHeight);
void RemoveMonitorCovers(SaverRun& run);

plat::LResult MonitorCoverProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
