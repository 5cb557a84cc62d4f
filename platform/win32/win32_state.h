// Everything the Win32 backend keeps between calls, in one object: set up
// empty at the start of the program (ResetBackendState) and nowhere else.
#pragma once

#include "platform/platform.h"

#include <windows.h>

namespace win32 {

// One slot per distinct procedure; the saver registers a few classes and runs one dialog.
inline constexpr int ProcSlots = 8;

struct BackendState {
    // The host's window and dialog procedures, each bound to a stdcall trampoline by its slot.
    plat::WndProc windowProcs[ProcSlots];
    plat::DlgProc dialogProcs[ProcSlots];

    // The first tick count read: the scene's seed, which a test dump carries.
    bool tickCountRead;
    DWORD firstTickCount;

    // The fault guard while its body runs.
    void (*faultHandler)(void*);
    void* faultArg;
    int32_t faultExitCode;
    LPTOP_LEVEL_EXCEPTION_FILTER outerFilter;

    // The test dump of presented frames (win32_dump.cpp).
    bool dumpOn;
    char dumpPath[MAX_PATH];
    char dumpTempPath[MAX_PATH + 4];
    unsigned presentCount;
};

extern BackendState state;

inline void ResetBackendState() { state = {}; }

}  // namespace win32
