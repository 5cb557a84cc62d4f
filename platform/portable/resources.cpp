// Resource lookup over the bitmaps embedded in a Linux binary. The program's
// own module is the only one that holds resources.
#include <strings.h>

#include <cstdint>

#include "platform/portable/embedded.h"
#include "platform/portable/resources.h"

namespace plat {

namespace portable {
Module SelfModule() {
    static char self;
    return reinterpret_cast<Module>(&self);
}
// A backend that fakes loaded modules (the headless one, for tests) defines
// this strongly; otherwise no named module is loaded in the process.

bool IsEmbeddedData(const void* p) {
    auto at = reinterpret_cast<uintptr_t>(p);
    for (const EmbeddedResource* r = EmbeddedResources; r->name; ++r) {
        auto begin = reinterpret_cast<uintptr_t>(r->data);
        if (at >= begin && at < begin + r->size) return true;
    }
    return false;
}
}  // namespace portable

Module GetModuleHandleA(const char* name) { return name ? portable::FindLoadedModule(name) : portable::SelfModule(); }

namespace portable {
InjectedFailures injectedFailures;
}

ResourceInfo FindResourceA(Module m, const char* name, const char* type) {
    if (portable::injectedFailures.noBitmapResources) return nullptr;
    if ((m && m != portable::SelfModule()) || !name || IsIntResource(name) || type != RT_BITMAP) return nullptr;
    for (const portable::EmbeddedResource* r = portable::EmbeddedResources; r->name; ++r)
        if (strcasecmp(r->name, name) == 0) return reinterpret_cast<ResourceInfo>(const_cast<portable::EmbeddedResource*>(r));
    return nullptr;
}

ResourceData LoadResource(Module, ResourceInfo info) { return reinterpret_cast<ResourceData>(info); }

const void* LockResource(ResourceData data) {
    return data ? reinterpret_cast<const portable::EmbeddedResource*>(data)->data : nullptr;
}

// The module holds no icon 100 (its icon is group 118), so the class gets none.
Icon LoadIconA(Module, const char*) { return nullptr; }

}  // namespace plat
