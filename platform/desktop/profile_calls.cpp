// Where the settings file lives on a Linux desktop, and a value a single run
// may be given on its command line (-count N) without touching the file.
#include <strings.h>

#include "platform/portable/profile.h"
#include "platform/desktop/profile_calls.h"

namespace plat {
namespace {
const char* runSection = nullptr;
const char* runKey = nullptr;
int32_t runValue = 0;
}  // namespace

namespace desktop {
void SetProfileIntForRun(const char* section, const char* key, int32_t value) {
    runSection = section;
    runKey = key;
    runValue = value;
}
}  // namespace desktop

namespace portable {
const char* ProfileDirectory() { return UserProfileDirectory(); }

bool ProfileIntOverride(const char* section, const char* key, int32_t, Uint* value) {
    if (!runSection || !section || !key || strcasecmp(section, runSection) != 0 || strcasecmp(key, runKey) != 0)
        return false;
    *value = static_cast<Uint>(runValue);
    return true;
}
}  // namespace portable

}  // namespace plat
