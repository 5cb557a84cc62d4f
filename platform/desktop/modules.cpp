#include "platform/desktop/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"

namespace plat::desktop {
namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ModulePath(const char* file) {
    std::string here = ProgramFolder();
    std::string beside = here + "/" + file;
    if (Exists(beside)) return beside;
    // Only the module of this install: another's could be of another version.
    return here + "/" NELISAV_MODULES_FROM_BIN "/" + file;
}

}  // namespace

void* ModuleEntry(const char* file, const char* entryName, const char* what, const char* lacking) {
    std::string path = ModulePath(file);
    // Local: a module's own copies of what the program also has stay its own.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = lib ? dlsym(lib, entryName) : nullptr;
    if (!entry) {
        // dlerror names the file and what is wrong with it.
        const char* why = lib ? lacking : dlerror();
        std::fprintf(stderr, "nelisav: %s: %s%s%s\n", what, lib ? path.c_str() : "", lib ? ": " : "", why);
        std::_Exit(ResourceStatus);   // the module's code is a resource the run lacks
    }
    return entry;
}

}  // namespace plat::desktop
