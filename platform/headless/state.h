// Everything the headless backend keeps, in one struct: the system's fakes
// (system.cpp), the dialog (dialog.cpp) and the windows' views (present.cpp).
// Reset() builds it anew.
#pragma once

#include <cstdint>

#include "platform/headless/control.h"
#include "platform/platform.h"
#include "platform/portable/surface.h"
#include "platform/portable/windows.h"

namespace plat::headless {

struct DialogItem {
    int id;
    char text[256];
    bool hasMessage;
    DialogItemMessage lastMessage;
};
constexpr int MaxDialogItems = 8;

struct Dialog {
    Window window;
    DlgProc proc;
    bool ended;
    IntPtr result;
    DialogItem items[MaxDialogItems];
};

struct WindowView {
    Window window;
    portable::Surface surface;
    uint64_t presents;
};

struct FakeModule {
    const char* name;
    const char* exportName;
    bool loads;
    bool hasExport;
    int loadCount;
    char tag;   // its address is the module handle
};

constexpr int MaxCallLog = 4096;

// Everything the backend keeps, as a fresh test finds it. The tags are there
// for their addresses, which stand for handles (modules, exports, the IME context).
struct HeadlessState {
    int32_t screenWidth = 1024, screenHeight = 768;
    uint32_t tickCount = 0;
    ProfileSource profileSource = ProfileSource::Absent;
    int32_t profileValue = 0;
    char profileDirectory[512] = "";

    char commandLine[1024] = "nelisav.scr";
    bool shiftJis = false;
    Dword platformId = VER_PLATFORM_WIN32_NT;
    bool versionFails = false;
    Point cursorPosition{0, 0};
    Cursor currentCursor = nullptr;

    bool desktopKeyPresent = true;
    bool usePasswordPresent = false;
    uint8_t usePasswordBytes[16] = {};
    Dword usePasswordSize = 0, usePasswordType = 0;
    int openKeys = 0;

    FakeModule modules[2] = {
        {"PASSWORD.CPL", "VerifyScreenSavePwd", true, true, 0, 0},
        {"MPR.DLL", "PwdChangePasswordA", true, true, 0, 0},
    };
    bool imeLoaded = false, imeHasExport = true;
    char imeModuleTag = 0, imeExportTag = 0;

    // The window manager's module, always in the process; its monitor exports only when monitors are set.
    Rect monitorRects[portable::MaxMonitors] = {};
    int monitorCount = 0;
    int primaryMonitor = 0;
    bool monitorInfoExport = true;
    char userModuleTag = 0, enumMonitorsTag = 0, monitorInfoTag = 0;
    char exportTags[2] = {};
    char initialImeTag = 0;
    ImeContext imeContext = nullptr;   // InitialImeContext() once reset

    VerifierScript verifierScript = nullptr;
    void* verifierContext = nullptr;
    Bool verifierAnswer = True;
    int verifierCalls = 0;
    int passwordChangeCalls = 0;
    Window passwordChangeOwner = nullptr;
    bool simulateFault = false;

    IdleHook idleHook = nullptr;
    void* idleContext = nullptr;

    CallRecord callLog[MaxCallLog] = {};
    int callLogSize = 0;

    char lastDebugText[256] = "";

    // The dialog (dialog.cpp).
    Dialog dialog{};
    DialogScript dialogScript = nullptr;
    void* dialogScriptContext = nullptr;
    int32_t dialogOuterWidth = 216, dialogOuterHeight = 120;
    Rect lastDialogRect{};

    // What each window last showed (present.cpp).
    WindowView views[portable::MaxWindows] = {};
    bool presentCopies = true;
    bool fullPresents = false;
};

extern HeadlessState state;

// Gives back the views' surfaces, ahead of a reset that forgets them.
void FreeWindowSurfaces();

}  // namespace plat::headless
