// The saver run: everything the host keeps while a run lasts, in one object,
// the scene it drives included. The program's entry point owns it (WinMain,
// main) and hands it to SaverMain (host/shell.cpp); the run's windows are made
// with it as their creation parameter and keep it in their user data, which is
// how their procedures (host/input.cpp, host/monitors.cpp) find it. The saver
// window's procedure filters input, makes the scene at WM_CREATE, ticks it at
// WM_TIMER and tears it down at WM_DESTROY.
#pragma once

#include <cstdint>

#include "engine/scene.h"
#include "render/canvas.h"
#include "platform/platform.h"

inline constexpr uint32_t NeverVerified = 0xFFFFFFFFu;

struct SaverRun {
    plat::Module appInstance;
    bool win95Family;
    bool previewMode;
    plat::Window saverWindow;
    // Full screen: a black window over each monitor but the primary (host/monitors.h),
    // in a table sized to the monitors the system reports when the run starts.
    plat::Window* monitorCovers;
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

    // The scene the saver window runs and what the driver draws it with.
    Scene scene;
    Canvas canvas;
};

// The run of one of its windows: at WM_CREATE the one given to CreateWindowExA,
// kept in the window's user data from then on; none before WM_CREATE (the
// system sends WM_GETMINMAXINFO and WM_NCCREATE first) or for a window made
// without one.
SaverRun* RunOfWindow(plat::Window window, plat::Uint message, plat::LParam lParam);
