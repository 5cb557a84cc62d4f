#include "platform/desktop/i18n.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>

namespace plat::desktop {
namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CatalogueFolder() {
    std::string here = ProgramFolder();
    if (!here.empty()) {
        if (IsDirectory(here + "/locale")) return here + "/locale";             // the build tree
        std::string installed = here + "/" NELISAV_LOCALE_FROM_BIN;              // any prefix
        if (IsDirectory(installed)) return installed;
    }
    return NELISAV_LOCALE_DIR;
}

}  // namespace

// Links resolved: XScreenSaver starts the program through the link in its own directory.
std::string ProgramFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string p(path, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

void StartTranslations() {
    // Only what the texts need: numbers and the settings file keep the C rules.
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    bindtextdomain(portable::TextDomain, CatalogueFolder().c_str());
    bind_textdomain_codeset(portable::TextDomain, "UTF-8");   // GTK takes UTF-8 whatever the locale's charset
    textdomain(portable::TextDomain);
}

}  // namespace plat::desktop
