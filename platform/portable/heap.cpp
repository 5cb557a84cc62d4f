// The process heap on the Linux backends: the C library's, with the failure
// the headless tests inject.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/portable/resources.h"

namespace plat {

namespace {
// Only its address is used: the heap calls take the handle and look at none of it.
const char processHeap = 0;
}  // namespace

Heap GetProcessHeap() { return reinterpret_cast<Heap>(const_cast<char*>(&processHeap)); }

void* HeapAlloc(Heap, Dword, size_t bytes) {
    if (portable::injectedFailures.heapAllocFails) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

Bool HeapFree(Heap, Dword, void* mem) {
    std::free(mem);
    return True;
}

}  // namespace plat
