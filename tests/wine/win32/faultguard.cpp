// Drives the backend's fault guard:
//   faultguard fault    an access violation inside the guard: onFault prints its argument, the run ends with 42
//   faultguard plain    a body that returns 7: the guard hands the result back
#include "platform/platform.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int32_t Faulting(void*) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

int32_t Returning(void*) { return 7; }

void OnFault(void* arg) {
    std::printf("onFault %s\n", static_cast<const char*>(arg));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // No crash box and no debugger: the system's judgement is then that the program handles it.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    bool fault = argc > 1 && std::strcmp(argv[1], "fault") == 0;
    int32_t result = plat::RunUnderFaultGuard(fault ? Faulting : Returning, const_cast<char*>("arg"), OnFault, 42);
    std::printf("returned %d\n", static_cast<int>(result));
    return result;
}
