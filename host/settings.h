// The one setting, the monster count, as the profile file keeps it.
#pragma once

#include <cstdint>

inline constexpr const char* SettingsFile = "NELISAV.INI";
inline constexpr const char* SettingsSection = "ScSave Section";
inline constexpr const char* SettingsKey = "CharCnt";
inline constexpr int32_t DefaultMonsterCount = 2;

// Above 6 becomes 6, then below 1 becomes 1, both on the signed value.
inline int32_t ClampMonsterCount(int32_t count) {
    if (count > 6) count = 6;
    if (count < 1) count = 1;
    return count;
}

// The stored value as the profile read gives it (default 2), not clamped.
int32_t ReadMonsterCountSetting();
