// The program's own module on the Linux backends: GetModuleHandleA(nullptr)
// answers this, and FindResourceA finds the embedded bitmaps in it.
#pragma once

#include "platform/platform.h"

namespace plat::portable {
Module SelfModule();
// GetModuleHandleA(name) asks this; every backend defines it (headless fakes loaded modules).
Module FindLoadedModule(const char* name);

// Failures a test can ask for, so the saver's handling of them can be watched:
// FindResourceA finds no bitmap, HeapAlloc gives no memory. Off unless set.
struct InjectedFailures {
    bool noBitmapResources;
    bool heapAllocFails;
};
extern InjectedFailures injectedFailures;
}  // namespace plat::portable
