// The saver run: everything the host keeps while a run lasts, in one object,
// the scene it drives included. A run starts in SaverMain (host/shell.cpp);
// its window's procedure (host/input.cpp) filters input, makes the scene at
// WM_CREATE, ticks it at WM_TIMER and tears it down at WM_DESTROY.
#pragma once

#include <cstdint>

#include "engine/scene.h"
#include "platform/platform.h"

inline constexpr uint32_t NeverVerified = 0xFFFFFFFFu;
inline constexpr int MaxMonitorCovers = 7;

struct SaverRun {
    plat::Module appInstance;
    bool win95Family;
    bool previewMode;
    plat::Window saverWindow;
    // Full screen: a black window over each monitor but the primary (host/monitors.h).
    plat::Window monitorCovers[MaxMonitorCovers];
    int monitorCoverCount;

    // Closing: where the cursor stood, whether a close was granted, the
    // password prompt in progress and when it last answered.
    plat::Point cursorStart;
    bool closeAllowed;
    bool verifying;
    uint32_t lastVerifyTick = NeverVerified;
    plat::Module passwordModule;
    plat::FarProc verifier;
    plat::Module imeModule;
    plat::FarProc immAssociateContext;
    plat::ImeContext savedImeContext;

    Scene scene;
};

// The process's run. A window procedure gets no context of its own through the
// platform seam, so the saver window's procedure finds its run here.
extern SaverRun saverRun;

// Back to the state of a fresh process (shell and input state), for tests; a
// scene still set up is torn down first.
void ResetHostState();
