// The saver shell: the process entry, the run-mode scan of the argument text,
// and the four runs (configuration dialog, full screen, preview, password change).
#pragma once

#include <cstdint>

#include "host/run.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

inline constexpr const char* SaverClassName = "WindowsScreenSaverClass";
inline constexpr const char* FullScreenTitle = "Screen Saver";
inline constexpr const char* PreviewTitle = "Preview";
inline constexpr uintptr_t ConfigDialogTemplate = NELISAV_CONFIG_DIALOG;
inline constexpr uintptr_t SaverIconId = 100;

enum class RunMode { Configure, FullScreen, Preview, ChangePassword, Invalid };

struct ModeScan {
    RunMode mode;
    bool ownedByForeground;   // Configure: "/c" asks for the foreground window as owner
    const char* handleText;   // Preview, ChangePassword: where the handle digits start
};

// The argument text: what follows the program name (quoted or not) and the blanks after it.
const char* FindArgumentText(const char* commandLine);
// The first byte that is not a blank, '-' or '/' picks the mode.
ModeScan ScanRunMode(const char* text, bool win95Family);
// Leading decimal digits, wrapping in unsigned 32-bit arithmetic; 0 for none (text may be null).
// With end, *end is set past the last digit (to text itself when there is none).
uint32_t ParseDecimal(const char* text, const char** end = nullptr);

// The .scr's start: the command line's argument text run in run, then the process ends with the result.
[[noreturn]] void SaverStart(SaverRun& run);
// One run of the program in run, which the caller owns and keeps until its windows are gone.
int32_t SaverMain(SaverRun& run, plat::Module instance, const char* text);
int32_t RunSaverWindow(SaverRun& run, plat::Window parent);
int32_t RunPreview(SaverRun& run, const char* text);
int32_t ShowConfigDialog(const SaverRun& run, plat::Window owner);
int32_t RunChangePassword(const char* text);
