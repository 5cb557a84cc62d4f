// The one setting, the monster count, as the profile file keeps it.
#pragma once

#include <cstdint>

inline constexpr const char* SettingsFile = "NELISAV.INI";
inline constexpr const char* SettingsSection = "ScSave Section";
inline constexpr const char* SettingsKey = "CharCnt";
// The range of the count and its value when nothing is stored: the one home
// of these numbers (the dialog's up-down range and the XScreenSaver settings
// page follow them; a test holds the page to them).
inline constexpr int32_t MinMonsterCount = 1;
inline constexpr int32_t MaxMonsterCount = 6;
inline constexpr int32_t DefaultMonsterCount = 2;

// Above the most becomes the most, then below the fewest becomes the fewest, both on the signed value.
inline int32_t ClampMonsterCount(int32_t count) {
    if (count > MaxMonsterCount) count = MaxMonsterCount;
    if (count < MinMonsterCount) count = MinMonsterCount;
    return count;
}

// The stored value as the profile read gives it (DefaultMonsterCount when none), not clamped.
int32_t ReadMonsterCountSetting();
