/*
 * Reads the monster count from the profile file, leaving clamping to the caller.
 */
#include "host/settings.h"

#include "platform/platform.h"

int32_t ReadMonsterCountSetting() {
    return static_cast<int32_t>(
        plat::GetPrivateProfileIntA(SettingsSection, SettingsKey, DefaultMonsterCount, SettingsFile));
}
