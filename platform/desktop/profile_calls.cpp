// Where the settings file lives on a Linux desktop, and a value a single run
// may be given on its command line (-count N) without touching the file.
#include <strings.h>

#include "platform/portable/profile.h"
#include "platform/desktop/profile_calls.h"
#include "platform/desktop/run_state.h"

namespace plat {
namespace desktop {
void SetProfileIntForRun(const char* section, const char* key, int32_t value) {
    TheRun().setting = RunSetting{section, key, value};
}
}  // namespace desktop

namespace portable {
const char* ProfileDirectory() { return UserProfileDirectory(); }

bool ProfileIntOverride(const char* section, const char* key, int32_t, Uint* value) {
    const desktop::RunSetting& r = desktop::TheRun().setting;
    if (!r.section || !section || !key || strcasecmp(section, r.section) != 0 || strcasecmp(key, r.key) != 0)
        return false;
    *value = static_cast<Uint>(r.value);
    return true;
}
}  // namespace portable

}  // namespace plat
