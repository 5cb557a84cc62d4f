// Where the settings file lives on a Linux desktop, and the monster count a
// single run may be given on its command line (-count N) without touching it.
#include <strings.h>

#include "host/settings.h"
#include "platform/portable/profile.h"
#include "platform/x11/x11_profile.h"

namespace plat {
namespace {
bool countGiven = false;
int32_t countForRun = 0;
}  // namespace

namespace x11 {
void SetMonsterCountForRun(int32_t count) {
    countGiven = true;
    countForRun = ClampMonsterCount(count);
}
}  // namespace x11

namespace portable {
const char* ProfileDirectory() { return UserProfileDirectory(); }

bool ProfileIntOverride(const char* section, const char* key, int32_t, Uint* value) {
    if (!countGiven || !section || !key || strcasecmp(section, SettingsSection) != 0 ||
        strcasecmp(key, SettingsKey) != 0)
        return false;
    *value = static_cast<Uint>(countForRun);
    return true;
}
}  // namespace portable

}  // namespace plat
