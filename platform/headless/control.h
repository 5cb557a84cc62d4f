// Steering the headless backend from tools and tests: the screen, the clock,
// what the settings file answers, and windows to drive the scene in.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat::headless {

void Reset();                                          // fresh state between tests
void SetScreenSize(int32_t width, int32_t height);     // what GetSystemMetrics answers
void SetTickCount(uint32_t ms);                        // what GetTickCount answers
void AdvanceTicks(uint32_t ms);

enum class ProfileSource { Files, Absent, Value };
// What GetPrivateProfileIntA answers: the real files, every key absent, or one raw value.
void SetProfileSource(ProfileSource source, int32_t value = 0);
void SetProfileDirectory(const char* dir);             // where ProfileSource::Files looks

// A plain top-level window with no class, to drive SceneProc directly.
Window CreateTestWindow(int32_t clientWidth, int32_t clientHeight);

}  // namespace plat::headless
