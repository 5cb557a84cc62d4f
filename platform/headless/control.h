// Steering the headless backend from tools and tests: the screen, the clock,
// what the settings file answers, windows to drive the scene in, and the fake
// system around the saver host (platform family, registry, system modules,
// cursor, dialog) with a record of the calls the host makes.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat::headless {

void Reset();                                          // fresh state between tests
void SetScreenSize(int32_t width, int32_t height);     // what GetSystemMetrics answers
void SetTickCount(uint32_t ms);                        // what GetTickCount answers; the window core's clock
void AdvanceTicks(uint32_t ms);

enum class ProfileSource { Files, Absent, Value };
// What GetPrivateProfileIntA answers: the real files, every key absent, or one raw value.
void SetProfileSource(ProfileSource source, int32_t value = 0);
void SetProfileDirectory(const char* dir);             // where ProfileSource::Files looks and writes

// A plain top-level window with no class, to drive SceneProc directly.
Window CreateTestWindow(int32_t clientWidth, int32_t clientHeight);

// Failures of the scene's setup: no bitmap resource, no heap memory. Reset clears both.
void SetBitmapResourcesMissing(bool missing);
void SetHeapAllocFails(bool fails);
// The last text given to OutputDebugStringA ("" for none); the call is also recorded.
const char* LastDebugText();

// ---- the system around the host -------------------------------------------------
void SetCommandLine(const char* text);                 // GetCommandLineA; default "nelisav.scr"
void SetShiftJisCodePage(bool on);                     // CharNextA steps over Shift-JIS pairs
void SetPlatformId(Dword id);                          // GetVersionExA; default VER_PLATFORM_WIN32_NT
void SetVersionCallFails(bool fails);
void SetCursorPosition(int32_t x, int32_t y);          // GetCursorPos

// The monitors EnumDisplayMonitors lists, primary the one GetMonitorInfoA flags; without any
// (the default) "USER32.DLL" has neither export, as on Windows 95. infoExport false: no GetMonitorInfoA.
void SetMonitors(const Rect* rects, int count, int primary, bool infoExport = true);

// The registry value "ScreenSaveUsePassword" under HKCU "Control Panel\Desktop".
void SetDesktopKeyPresent(bool present);               // default present
void SetUsePasswordValue(const void* bytes, Dword size, Dword type = 4 /* REG_DWORD */);
void RemoveUsePasswordValue();                         // default: no value

// Fake system modules. "PASSWORD.CPL" and "MPR.DLL" load by default with their
// export; "IMM32.DLL" is not in the process unless SetImeLoaded(true).
void SetModuleAvailable(const char* name, bool loads, bool hasExport = true);
int ModuleLoadCount(const char* name);                 // loads minus frees: 0 when released
void SetImeLoaded(bool loaded, bool hasExport = true);
ImeContext InitialImeContext();                        // what the first ImmAssociateContext returns
ImeContext CurrentImeContext();                        // what the window has now

// The password prompt: a callback run for each VerifyScreenSavePwd call (it
// may pump messages, as the real prompt does); without one, `answer` is given.
using VerifierScript = Bool (*)(Window window, void* context);
void SetVerifierScript(VerifierScript script, void* context);
void SetVerifierAnswer(Bool answer);
int VerifierCalls();
int PasswordChangeCalls();                             // PwdChangePasswordA calls
Window LastPasswordChangeOwner();

// Process exit: ExitProcess throws this.
struct ProcessExit { Uint code; };
// RunUnderFaultGuard calls its body; with this set it acts as if the body
// faulted at once: onFault(arg) runs and faultResult is returned, body never runs.
void SimulateFaultInGuard(bool on);

// Every message loop that would wait calls this first (then time moves on by
// the wait). A loop that would wait forever with nothing to do is ended with
// StalledExitCode, so a broken test fails instead of hanging.
using IdleHook = void (*)(void* context);
void SetIdleHook(IdleHook hook, void* context);
constexpr int32_t StalledExitCode = 0x57A11ED;

// ---- the record of calls ------------------------------------------------------------
// "PostMessageA" (a = message, b = wParam), "DestroyWindow", "SetForegroundWindow",
// "PostQuitMessage" (b = code), "SetTimer" (a = id, b = period), "KillTimer" (a = id),
// "SetCursor" (a = cursor), "SystemParametersInfoA" (a = action, b = uiParam),
// "Sleep" (a = ms), "LoadLibraryA", "FreeLibrary", "RegOpenKeyA", "RegCloseKey",
// "ImmAssociateContext" (a = context given), "InitCommonControls",
// "VerifyScreenSavePwd", "PwdChangePasswordA" (a = 1 when given "SCRSAVE"),
// "DialogBoxParamA" (a = template id, b = init).
struct CallRecord {
    const char* call;
    Window window;
    uintptr_t a;
    intptr_t b;
};
int CallLogSize();
const CallRecord* CallAt(int i);
int CallCount(const char* call);
int CallCount(const char* call, uintptr_t a);           // with that first value
void ClearCallLog();

// ---- the modal dialog ------------------------------------------------------------------
// DialogBoxParamA makes a dialog window of the outer size below (default 216 x 120)
// at 0, 0, sends WM_INITDIALOG to the procedure, then runs the script, which acts
// as the user. It returns the EndDialog value, or -1 when no script is set (the
// dialog cannot be created) or the script left the dialog open.
using DialogScript = void (*)(Window dialog, void* context);
void SetDialogScript(DialogScript script, void* context);
void SetDialogOuterSize(int32_t width, int32_t height);
// What the user can do inside a script: type into a control, press a button
// (sends WM_COMMAND with the id), look at a control.
void SetDialogItemText(Window dialog, int id, const char* text);
const char* DialogItemText(Window dialog, int id);
IntPtr PressDialogButton(Window dialog, int id);
struct DialogItemMessage { Uint message; WParam wParam; LParam lParam; };
bool LastDialogItemMessage(int id, DialogItemMessage* out);   // the last SendDlgItemMessageA to it
Rect LastDialogRect();                                 // the dialog's outer rectangle when the script ran

}  // namespace plat::headless
