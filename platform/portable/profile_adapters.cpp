// The profile calls of the seam (GetPrivateProfileIntA and
// WritePrivateProfileStringA) on the Linux backends: a plain file name in the
// user's profile directory, and a failed save told on stderr.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/portable/profile.h"
#include "platform/portable/profile_files.h"
#include "platform/portable/texts.h"

namespace plat::portable {

namespace {

// A name with no directory, as the profile calls expect; anything else would
// let the name pick a file outside the profile directory.
bool IsPlainFileName(const char* file) {
    return file && *file && !std::strchr(file, '/') && std::strcmp(file, ".") != 0 && std::strcmp(file, "..") != 0;
}

bool ProfilePath(const char* file, std::string* path) {
    const char* dir = ProfileDirectory();
    if (!IsPlainFileName(file) || !dir || !*dir) return false;
    *path = dir;
    if (path->back() != '/') *path += '/';
    *path += file;
    return true;
}

}  // namespace

const char* UserProfileDirectory() {
    static std::string dir;
    static bool known;
    if (known) return dir.c_str();
    known = true;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        dir = std::string(config) + "/nelisav/";
        return dir.c_str();
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : nullptr;
    }
    if (home) dir = std::string(home) + "/.config/nelisav/";
    return dir.c_str();
}

}  // namespace plat::portable

namespace plat {
namespace {

using portable::Tr;

// One line on stderr in the user's language; the format is a translated text with one or two %s.
void Complain(const char* format, const char* first, const char* second) {
    std::fputs("nelisav: ", stderr);
    std::fprintf(stderr, format, first, second);
    std::fputc('\n', stderr);
}

}  // namespace

Uint GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue, const char* file) {
    Uint value = 0;
    if (portable::ProfileIntOverride(section, key, defaultValue, &value)) return value;
    std::string path;
    if (!portable::ProfilePath(file, &path)) return static_cast<Uint>(defaultValue);
    return portable::ReadProfileInt(path.c_str(), section, key, defaultValue);
}

Bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    std::string path;
    if (!portable::ProfilePath(file, &path)) {
        const char* dir = portable::ProfileDirectory();
        if (portable::IsPlainFileName(file) && (!dir || !*dir))
            Complain(Tr("cannot write the settings file %s: there is no folder for it (neither $XDG_CONFIG_HOME "
                        "nor a home directory); the setting was not saved"), file, nullptr);
        return False;
    }
    const char* why = nullptr;
    if (portable::MakeDirectories(portable::DirectoryPart(path), &why) &&
        portable::WriteProfileString(path.c_str(), section, key, value, &why))
        return True;
    // The dialog does not look at the result, as on Windows; the user still hears of it.
    Complain(Tr("cannot write the settings file %s: %s; the setting was not saved"), path.c_str(),
             Tr(why && *why ? why : N_("unknown reason")));
    return False;
}

}  // namespace plat
