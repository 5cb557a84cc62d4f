// The headless backend's system: a virtual clock, a fixed screen, a settable
// cursor, a fake registry value, fake system modules and a record of the calls
// that the saver host makes. It fills the window core's hooks with in-memory
// versions, so message loops run on virtual time and never sleep.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/headless/control.h"
#include "platform/headless/present.h"
#include "platform/headless/state.h"
#include "platform/portable/profile.h"
#include "platform/portable/resources.h"
#include "platform/portable/windows.h"

namespace plat {

namespace {

// ---- state -------------------------------------------------------------------------
using headless::FakeModule;
using headless::MaxCallLog;
using headless::state;


// A full log keeps its first 4096 entries and drops later ones. The call name is stored as a
// pointer, so it must outlive the log; the callers here pass literals.
void Record(const char* call, Window w, uintptr_t a, intptr_t b) {
    if (state.callLogSize < MaxCallLog) state.callLog[state.callLogSize++] = headless::CallRecord{call, w, a, b};
}

// Matches without regard to case, as Windows does for module names, but by the bare name only: a
// path finds nothing.
FakeModule* ModuleNamed(const char* name) {
    if (!name) return nullptr;
    for (FakeModule& m : state.modules)
        if (strcasecmp(m.name, name) == 0) return &m;
    return nullptr;
}

// The reverse of handing out a handle: a module's handle is the address of its tag, so comparing
// addresses identifies it.
FakeModule* ModuleOf(Module handle) {
    for (FakeModule& m : state.modules)
        if (reinterpret_cast<Module>(&m.tag) == handle) return &m;
    return nullptr;
}

// ---- window core hooks ---------------------------------------------------------------
uint32_t ClockMs() { return state.tickCount; }

// Stands in for the native wait. Zero is a poll, a positive timeout waits on virtual time, and a
// negative one waits without limit. With the clock at 1000 and a timeout of 50, a hook that posts
// nothing leaves it at 1050; one that posts a message leaves the clock alone, as if woken at once.
void WaitEvents(int32_t timeoutMs) {
    if (timeoutMs == 0) return;   // a poll: nothing native ever arrives
    int before = portable::PostedMessageCount();
    if (state.idleHook) state.idleHook(state.idleContext);
    // Only a changed message count or a pending quit counts as something new, so a hook that
    // merely moves other state does not end the wait early.
    bool somethingNew = portable::PostedMessageCount() != before || portable::QuitPending(nullptr);
    if (timeoutMs > 0) {
        if (!somethingNew) state.tickCount += static_cast<uint32_t>(timeoutMs);
        return;
    }
    // Nothing could ever wake this loop, so a quit with a recognisable code is posted to end it.
    if (!somethingNew) PostQuitMessage(headless::StalledExitCode);
}

void NoteCall(const char* call, Window w, uintptr_t a, intptr_t b) { Record(call, w, a, b); }

void InstallHooks() {
    portable::BackendHooks hooks{};
    hooks.waitEvents = WaitEvents;
    hooks.clockMs = ClockMs;
    hooks.noteCall = NoteCall;
    portable::SetBackendHooks(hooks);
}

}  // namespace

// ---- control API -------------------------------------------------------------------------
namespace headless {

HeadlessState state;

// The order matters: the surfaces are released while their pointers are still known, the state is
// rebuilt, and only then are the hooks installed and the window core reset.
void Reset() {
    // construct_at runs no destructor and overwrites the views, so surfaces still held at that
    // point would leak.
    FreeWindowSurfaces();
    std::construct_at(&state);   // in place: `state = {}` would build a copy on the stack first, 130 KiB of it
    // The member's default is null; the initial context is an address inside the state and is set
    // here.
    state.imeContext = InitialImeContext();
    // The injected failures live outside the state, so rebuilding it does not clear them.
    portable::injectedFailures = portable::InjectedFailures{};
    InstallHooks();
    portable::ResetWindowCore();
}

void SetScreenSize(int32_t width, int32_t height) { state.screenWidth = width, state.screenHeight = height; }
void SetBitmapResourcesMissing(bool missing) { portable::injectedFailures.noBitmapResources = missing; }
void SetHeapAllocFails(bool fails) { portable::injectedFailures.heapAllocFails = fails; }
const char* LastDebugText() { return state.lastDebugText; }
void SetTickCount(uint32_t ms) { state.tickCount = ms; }
// Unsigned arithmetic wraps like the real tick count: 0xFFFFFFF0 advanced by 0x20 reads 0x10.
void AdvanceTicks(uint32_t ms) { state.tickCount += ms; }
void SetProfileSource(ProfileSource source, int32_t value) { state.profileSource = source, state.profileValue = value; }

// Stores the directory with a closing slash, so "/tmp/a" becomes "/tmp/a/" and a file name can
// follow directly.
void SetProfileDirectory(const char* dir) {
    size_t n = dir ? std::strlen(dir) : 0;
    // Two bytes are reserved for the slash and the terminator, so 510 characters is the longest
    // path kept. A longer one is dropped whole, since a cut path would name a different directory.
    if (n + 2 > sizeof state.profileDirectory) n = 0;
    if (n) std::memcpy(state.profileDirectory, dir, n);
    if (n && dir[n - 1] != '/') state.profileDirectory[n++] = '/';
    state.profileDirectory[n] = '\0';
}

Window CreateTestWindow(int32_t clientWidth, int32_t clientHeight) {
    return portable::CreateForeignWindow(0, 0, clientWidth, clientHeight, 0);
}

void SetCommandLine(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    // An overlong command line is cut to 1023 characters rather than dropped.
    if (n >= sizeof state.commandLine) n = sizeof state.commandLine - 1;
    if (n) std::memcpy(state.commandLine, text, n);
    state.commandLine[n] = '\0';
}
void SetShiftJisCodePage(bool on) { state.shiftJis = on; }
void SetPlatformId(Dword id) { state.platformId = id; }
void SetVersionCallFails(bool fails) { state.versionFails = fails; }
void SetCursorPosition(int32_t x, int32_t y) { state.cursorPosition = Point{x, y}; }

void SetDesktopKeyPresent(bool present) { state.desktopKeyPresent = present; }
void SetUsePasswordValue(const void* bytes, Dword size, Dword type) {
    state.usePasswordPresent = true;
    // At most 16 bytes are kept, and the stored size shrinks with them, so a query never reports
    // more than was copied.
    state.usePasswordSize = size > sizeof state.usePasswordBytes ? sizeof state.usePasswordBytes : size;
    state.usePasswordType = type;
    if (state.usePasswordSize) std::memcpy(state.usePasswordBytes, bytes, state.usePasswordSize);
}
void RemoveUsePasswordValue() { state.usePasswordPresent = false; }

// Changes only future loads and export lookups. The load count stays, so a module already held
// still has to be freed; an unknown name is ignored.
void SetModuleAvailable(const char* name, bool loads, bool hasExport) {
    if (FakeModule* m = ModuleNamed(name)) m->loads = loads, m->hasExport = hasExport;
}
int ModuleLoadCount(const char* name) {
    FakeModule* m = ModuleNamed(name);
    return m ? m->loadCount : 0;
}
void SetImeLoaded(bool loaded, bool hasExport) { state.imeLoaded = loaded, state.imeHasExport = hasExport; }
// The state is a static object rebuilt in place, so this address is the same after each Reset.
ImeContext InitialImeContext() { return reinterpret_cast<ImeContext>(&state.initialImeTag); }
ImeContext CurrentImeContext() { return state.imeContext; }

void SetVerifierScript(VerifierScript script, void* context) { state.verifierScript = script, state.verifierContext = context; }
void SetVerifierAnswer(Bool answer) { state.verifierAnswer = answer; }
int VerifierCalls() { return state.verifierCalls; }
int PasswordChangeCalls() { return state.passwordChangeCalls; }
Window LastPasswordChangeOwner() { return state.passwordChangeOwner; }
void SimulateFaultInGuard(bool on) { state.simulateFault = on; }
void SetIdleHook(IdleHook hook, void* context) { state.idleHook = hook, state.idleContext = context; }

int CallLogSize() { return state.callLogSize; }
// Points into the log itself: after ClearCallLog, new calls overwrite the entry.
const CallRecord* CallAt(int i) { return i >= 0 && i < state.callLogSize ? &state.callLog[i] : nullptr; }
// Counts by name text within the kept log, so calls dropped by a full log are not included.
int CallCount(const char* call) {
    int n = 0;
    for (int i = 0; i < state.callLogSize; ++i) n += std::strcmp(state.callLog[i].call, call) == 0;
    return n;
}
int CallCount(const char* call, uintptr_t a) {
    int n = 0;
    for (int i = 0; i < state.callLogSize; ++i) n += std::strcmp(state.callLog[i].call, call) == 0 && state.callLog[i].a == a;
    return n;
}
// The counters behind VerifierCalls and PasswordChangeCalls are separate and keep their values.
void ClearCallLog() { state.callLogSize = 0; }

// Clamps the count to 0..MaxMonitors and copies that many rectangles, so rects is not read when
// count is 0. primary is an index from 0, while the monitor handles count from 1.
void SetMonitors(const Rect* rects, int count, int primary, bool infoExport) {
    state.monitorCount = count < 0 ? 0 : count > portable::MaxMonitors ? portable::MaxMonitors : count;
    for (int i = 0; i < state.monitorCount; ++i) state.monitorRects[i] = rects[i];
    state.primaryMonitor = primary;
    state.monitorInfoExport = infoExport;
}
// Record has internal linkage; this forwards to it for dialog.cpp.
void RecordCall(const char* call, Window w, uintptr_t a, intptr_t b) { Record(call, w, a, b); }

}  // namespace headless

// ---- profile hooks ------------------------------------------------------------------------
namespace portable {
const char* ProfileDirectory() { return state.profileDirectory; }
// True means *value is the answer and false leaves it to the files. Absent echoes the caller's own
// default, as a missing key would. The casts keep the bits, so -1 comes out as 0xFFFFFFFF.
bool ProfileIntOverride(const char*, const char*, int32_t defaultValue, Uint* value) {
    switch (state.profileSource) {
    case headless::ProfileSource::Files: return false;
    case headless::ProfileSource::Absent: *value = static_cast<Uint>(defaultValue); return true;
    case headless::ProfileSource::Value: *value = static_cast<Uint>(state.profileValue); return true;
    }
    return false;
}
// GetModuleHandleA(name): only the input method manager can be "already loaded",
// and a fake module while someone holds it.
Module FindLoadedModule(const char* name) {
    // Answered even when no monitors are set; in that case GetProcAddress finds no export in it.
    if (name && strcasecmp(name, "USER32.DLL") == 0) return reinterpret_cast<Module>(&state.userModuleTag);
    if (name && strcasecmp(name, "IMM32.DLL") == 0) return state.imeLoaded ? reinterpret_cast<Module>(&state.imeModuleTag) : nullptr;
    FakeModule* m = ModuleNamed(name);
    // The handle is given only between a successful LoadLibraryA and the FreeLibrary that brings
    // the count back to 0.
    return m && m->loadCount > 0 ? reinterpret_cast<Module>(&m->tag) : nullptr;
}
}  // namespace portable

// ---- seam operations -----------------------------------------------------------------------
int32_t GetSystemMetrics(int index) {
    return index == SM_CXSCREEN ? state.screenWidth : index == SM_CYSCREEN ? state.screenHeight : 0;
}
Dword GetTickCount() { return state.tickCount; }

void OutputDebugStringA(const char* text) {
    Record("OutputDebugStringA", nullptr, 0, 0);
    std::snprintf(state.lastDebugText, sizeof state.lastDebugText, "%s", text ? text : "");
}
// Moves the virtual clock without pausing. Unlike WaitEvents, it does not run the idle hook.
void Sleep(Dword ms) {
    Record("Sleep", nullptr, ms, 0);
    state.tickCount += ms;
}

Bool GetCursorPos(Point* p) {
    if (!p) return False;
    *p = state.cursorPosition;
    return True;
}
Cursor SetCursor(Cursor c) {
    Record("SetCursor", nullptr, reinterpret_cast<uintptr_t>(c), 0);
    Cursor previous = state.currentCursor;
    state.currentCursor = c;
    return previous;
}

const char* GetCommandLineA() { return state.commandLine; }
// Stays put at the terminator. With Shift-JIS on, the bytes 0x83 0x5C are one step, so the
// trailing 0x5C is not taken for a backslash.
const char* CharNextA(const char* p) {
    if (!p || !*p) return p;
    unsigned char c = static_cast<unsigned char>(*p);
    bool lead = state.shiftJis && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    // A lead byte that ends the string counts as a single byte; stepping two would jump past the
    // terminator.
    return lead && p[1] ? p + 2 : p + 1;
}

// Throwing keeps the test process alive. The stack unwinds on the way, so destructors run, which a
// real process exit would not do.
[[noreturn]] void ExitProcess(Uint exitCode) { throw headless::ProcessExit{exitCode}; }

Bool GetVersionExA(OsVersionInfo* info) {
    // As on Windows, the caller must fill in the structure's size first.
    if (state.versionFails || !info || info->osVersionInfoSize != sizeof(OsVersionInfo)) return False;
    // The NT platform id reports 5.1 build 2600; every other id reports 4.10 build 2222.
    bool nt = state.platformId == VER_PLATFORM_WIN32_NT;
    info->majorVersion = nt ? 5 : 4;
    info->minorVersion = nt ? 1 : 10;
    info->buildNumber = nt ? 2600 : 2222;
    info->platformId = state.platformId;
    info->csdVersion[0] = '\0';
    return True;
}

// The call is recorded even when it fails. Each success adds one to the load count and needs its
// own FreeLibrary.
Module LoadLibraryA(const char* name) {
    Record("LoadLibraryA", nullptr, 0, 0);
    FakeModule* m = ModuleNamed(name);   // only the known system modules, by bare name
    if (!m || !m->loads) return nullptr;
    ++m->loadCount;
    return reinterpret_cast<Module>(&m->tag);
}
Bool FreeLibrary(Module handle) {
    Record("FreeLibrary", nullptr, 0, 0);
    FakeModule* m = ModuleOf(handle);
    // An unknown handle or one free too many fails, so the count cannot fall below 0.
    if (!m || m->loadCount == 0) return False;
    --m->loadCount;
    return True;
}
FarProc GetProcAddress(Module handle, const char* name) {
    if (!name) return nullptr;
    if (handle == reinterpret_cast<Module>(&state.userModuleTag)) {
        // Without monitors both exports are absent, so callers must take their fallback for
        // systems lacking them.
        if (state.monitorCount == 0) return nullptr;
        if (std::strcmp(name, "EnumDisplayMonitors") == 0) return reinterpret_cast<FarProc>(&state.enumMonitorsTag);
        if (std::strcmp(name, "GetMonitorInfoA") == 0 && state.monitorInfoExport) return reinterpret_cast<FarProc>(&state.monitorInfoTag);
        return nullptr;
    }
    if (handle == reinterpret_cast<Module>(&state.imeModuleTag))
        return state.imeLoaded && state.imeHasExport && std::strcmp(name, "ImmAssociateContext") == 0 ? reinterpret_cast<FarProc>(&state.imeExportTag)
                                                                                         : nullptr;
    FakeModule* m = ModuleOf(handle);
    // The module must be held at this moment: after the last FreeLibrary its handle resolves
    // nothing.
    if (!m || m->loadCount == 0 || !m->hasExport || std::strcmp(name, m->exportName) != 0) return nullptr;
    // The export's tag shares the module's index: 0 for PASSWORD.CPL, 1 for MPR.DLL. The Call
    // functions below compare against exactly these addresses, so the table's order must not
    // change alone.
    return reinterpret_cast<FarProc>(&state.exportTags[m - state.modules]);
}

Bool CallVerifyScreenSavePwd(FarProc fn, Window w) {
    // The pointer is the address of a data byte, not code. It may only be compared, never called.
    if (fn != reinterpret_cast<FarProc>(&state.exportTags[0])) return False;
    // Counted and recorded before the script runs, so a script that looks sees its own call
    // included.
    ++state.verifierCalls;
    Record("VerifyScreenSavePwd", w, 0, 0);
    return state.verifierScript ? state.verifierScript(w, state.verifierContext) : state.verifierAnswer;
}
Dword CallPwdChangePasswordA(FarProc fn, const char* provider, Window owner, Dword, Dword) {
    if (fn != reinterpret_cast<FarProc>(&state.exportTags[1])) return 0;
    ++state.passwordChangeCalls;
    state.passwordChangeOwner = owner;
    // The recorded value is 1 only for the provider "SCRSAVE"; null or another name gives 0.
    Record("PwdChangePasswordA", owner, provider && std::strcmp(provider, "SCRSAVE") == 0, 0);
    return 0;
}
ImeContext CallImmAssociateContext(FarProc fn, Window w, ImeContext ctx) {
    if (fn != reinterpret_cast<FarProc>(&state.imeExportTag)) return nullptr;
    Record("ImmAssociateContext", w, reinterpret_cast<uintptr_t>(ctx), 0);
    // Returning the old context lets the caller put it back later. One context is kept for all
    // windows.
    ImeContext previous = state.imeContext;
    state.imeContext = ctx;
    return previous;
}

// Monitor handles are the monitors' numbers from 1.
Bool CallEnumDisplayMonitors(FarProc fn, Dc dc, const Rect*, MonitorEnumProc proc, LParam data) {
    if (fn != reinterpret_cast<FarProc>(&state.enumMonitorsTag) || !proc) return False;
    for (int i = 0; i < state.monitorCount; ++i) {
        // The callback gets a copy, so writing through its pointer cannot alter the configured
        // monitors.
        Rect r = state.monitorRects[i];
        // Numbering from 1 keeps the first handle from being null. A callback that returns False
        // stops the listing, yet the call still reports success.
        if (!proc(reinterpret_cast<Monitor>(static_cast<uintptr_t>(i + 1)), dc, &r, data)) break;
    }
    return True;
}
Bool CallGetMonitorInfoA(FarProc fn, Monitor monitor, MonitorInfo* info) {
    uintptr_t n = reinterpret_cast<uintptr_t>(monitor);
    if (fn != reinterpret_cast<FarProc>(&state.monitorInfoTag) || !info || info->size != sizeof(MonitorInfo) || n == 0 ||
        n > static_cast<uintptr_t>(state.monitorCount))
        return False;
    // Handle n reads index n - 1, after the check that n lies in 1..monitorCount. The work area
    // equals the whole monitor, as no taskbar is modelled.
    info->monitor = info->work = state.monitorRects[n - 1];
    // With primary set to 1, handle 2 (2 - 1 = 1) gets the flag.
    info->flags = static_cast<int>(n - 1) == state.primaryMonitor ? MONITORINFOF_PRIMARY : 0;
    return True;
}

int32_t RegOpenKeyA(RegKey root, const char* subKey, RegKey* result) {
    Record("RegOpenKeyA", nullptr, 0, 0);
    if (!result) return 87;   // ERROR_INVALID_PARAMETER
    if (root != HkeyCurrentUser() || !subKey || strcasecmp(subKey, "Control Panel\\Desktop") != 0 || !state.desktopKeyPresent)
        return 2;             // ERROR_FILE_NOT_FOUND
    // All open keys share one handle, the address of this counter; the count is what tells a
    // matched close from an extra one.
    ++state.openKeys;
    *result = reinterpret_cast<RegKey>(&state.openKeys);
    return ERROR_SUCCESS;
}
int32_t RegQueryValueExA(RegKey key, const char* name, Dword*, Dword* type, uint8_t* data, Dword* size) {
    if (key != reinterpret_cast<RegKey>(&state.openKeys)) return 6;   // ERROR_INVALID_HANDLE
    if (!name || strcasecmp(name, "ScreenSaveUsePassword") != 0 || !state.usePasswordPresent) return 2;
    if (type) *type = state.usePasswordType;
    // With no size pointer, a data buffer cannot be filled safely and is refused with 87; without
    // data, the type alone is a valid question.
    if (!size) return data ? 87 : ERROR_SUCCESS;
    // For a 4-byte value and a 2-byte buffer, nothing is copied and *size becomes 4, so the caller
    // can retry. With null data the call succeeds and gives just the size.
    if (data && *size < state.usePasswordSize) {
        *size = state.usePasswordSize;
        return 234;   // ERROR_MORE_DATA
    }
    if (data && state.usePasswordSize) std::memcpy(data, state.usePasswordBytes, state.usePasswordSize);
    *size = state.usePasswordSize;
    return ERROR_SUCCESS;
}
int32_t RegCloseKey(RegKey key) {
    Record("RegCloseKey", nullptr, 0, 0);
    // A close without a matching open fails and leaves the count at 0.
    if (key != reinterpret_cast<RegKey>(&state.openKeys) || state.openKeys == 0) return 6;
    --state.openKeys;
    return ERROR_SUCCESS;
}

Bool SystemParametersInfoA(Uint action, Uint uiParam, void* pvParam, Uint) {
    Record("SystemParametersInfoA", nullptr, action, static_cast<intptr_t>(uiParam));
    // For this action Windows reports the previous state through pvParam; here it is always "not
    // running".
    if (action == SPI_SCREENSAVERRUNNING && pvParam) *static_cast<Uint*>(pvParam) = 0;
    return True;
}

// No real fault is caught here. In the simulated case onFault runs before faultResult is returned;
// otherwise the body's result, or a ProcessExit it throws, passes straight through.
int32_t RunUnderFaultGuard(int32_t (*body)(void*), void* arg, void (*onFault)(void*), int32_t faultResult) {
    if (state.simulateFault) {
        if (onFault) onFault(arg);
        return faultResult;
    }
    return body(arg);
}

}  // namespace plat
