// The headless backend's system: a virtual clock, a fixed screen, a settable
// cursor, a fake registry value, fake system modules and a record of the calls
// that the saver host makes. It fills the window core's hooks with in-memory
// versions, so message loops run on virtual time and never sleep.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/headless/control.h"
#include "platform/headless/present.h"
#include "platform/portable/profile.h"
#include "platform/portable/resources.h"
#include "platform/portable/windows.h"

namespace plat {

namespace headless {
void ResetDialog();   // dialog.cpp
}

namespace {

// ---- state -------------------------------------------------------------------------
int32_t screenWidth = 1024, screenHeight = 768;
uint32_t tickCount;
headless::ProfileSource profileSource = headless::ProfileSource::Absent;
int32_t profileValue;
// Either empty or a path ending in a slash; SetProfileDirectory keeps it so.
char profileDirectory[512];

char commandLine[1024] = "nelisav.scr";
bool shiftJis;
Dword platformId = VER_PLATFORM_WIN32_NT;
bool versionFails;
Point cursorPosition;
Cursor currentCursor;

bool desktopKeyPresent = true;
bool usePasswordPresent;
uint8_t usePasswordBytes[16];
Dword usePasswordSize, usePasswordType;
// Serves twice: its value counts the opens not yet closed, and its address is the one key handle
// that the registry calls accept.
int openKeys;

// A system module that exists only as flags. loads decides whether LoadLibraryA succeeds,
// hasExport whether GetProcAddress finds exportName, and loadCount is the number of holds not yet
// released.
struct FakeModule {
    const char* name;
    const char* exportName;
    bool loads;
    bool hasExport;
    int loadCount;
    char tag;   // its address is the module handle
};
// The order matters: a module's index here picks its entry in exportTags, and the Call functions
// below compare against fixed entries, 0 for the password check and 1 for the password change. A
// new module needs a new tag as well.
FakeModule modules[] = {
    {"PASSWORD.CPL", "VerifyScreenSavePwd", true, true, 0, 0},
    {"MPR.DLL", "PwdChangePasswordA", true, true, 0, 0},
};
bool imeLoaded, imeHasExport;
char imeModuleTag, imeExportTag;

// The window manager's module, always in the process; its monitor exports only when monitors are set.
constexpr int MaxFakeMonitors = 10;
Rect monitorRects[MaxFakeMonitors];
int monitorCount;
int primaryMonitor;
bool monitorInfoExport;
// These tags are never read or written; only their distinct addresses matter, as module handles
// and export pointers. Such a pointer must go through the matching Call function and must not be
// called directly.
char userModuleTag, enumMonitorsTag, monitorInfoTag;
char exportTags[2];
char initialImeTag;
ImeContext imeContext;

headless::VerifierScript verifierScript;
void* verifierContext;
Bool verifierAnswer = True;
int verifierCalls;
int passwordChangeCalls;
Window passwordChangeOwner;
bool simulateFault;

headless::IdleHook idleHook;
void* idleContext;

constexpr int MaxCallLog = 4096;
headless::CallRecord callLog[MaxCallLog];
int callLogSize;

char lastDebugText[256];

// Stores the pointer to the call's name, not its text, so the name must outlive the log; string
// literals do. Once 4096 records are held, later calls are dropped and the earliest ones stay.
void Record(const char* call, Window w, uintptr_t a, intptr_t b) {
    if (callLogSize < MaxCallLog) callLog[callLogSize++] = headless::CallRecord{call, w, a, b};
}

FakeModule* ModuleNamed(const char* name) {
    if (!name) return nullptr;
    for (FakeModule& m : modules)
        if (strcasecmp(m.name, name) == 0) return &m;
    return nullptr;
}

FakeModule* ModuleOf(Module handle) {
    for (FakeModule& m : modules)
        if (reinterpret_cast<Module>(&m.tag) == handle) return &m;
    return nullptr;
}

// ---- window core hooks ---------------------------------------------------------------
uint32_t ClockMs() { return tickCount; }

// Stands in for blocking. The idle hook gets one chance to produce work; if it posts nothing, a
// timed wait moves the clock on by its whole timeout, and an endless wait (negative timeout) ends
// the program's loop with a quit message. For example, a 50 ms wait at tick 1000 returns at tick
// 1050.
void WaitEvents(int32_t timeoutMs) {
    if (timeoutMs == 0) return;   // a poll: nothing native ever arrives
    // Must be read before the hook runs, since only the difference shows that the hook posted
    // something.
    int before = portable::PostedMessageCount();
    if (idleHook) idleHook(idleContext);
    bool somethingNew = portable::PostedMessageCount() != before || portable::QuitPending(nullptr);
    if (timeoutMs > 0) {
        // When the hook did post, the clock stands still, so the new message is handled at the
        // time it was posted and not after the full timeout.
        if (!somethingNew) tickCount += static_cast<uint32_t>(timeoutMs);
        return;
    }
    // With no message and no timeout nothing could ever wake the loop, so a quit with a
    // recognisable exit code replaces an endless hang.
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

// Needed before the first run as well as between runs: the window core's hooks are installed only
// from here, and some starting values, such as the IME context and the two export flags, differ
// from the static ones. The monitor rectangles and password bytes keep their old contents, which
// stay out of reach while monitorCount is 0 and usePasswordPresent is false.
void Reset() {
    monitorCount = 0;
    primaryMonitor = 0;
    monitorInfoExport = true;
    screenWidth = 1024;
    screenHeight = 768;
    tickCount = 0;
    profileSource = ProfileSource::Absent;
    profileValue = 0;
    profileDirectory[0] = '\0';
    std::strcpy(commandLine, "nelisav.scr");
    shiftJis = false;
    platformId = VER_PLATFORM_WIN32_NT;
    versionFails = false;
    cursorPosition = Point{0, 0};
    currentCursor = nullptr;
    desktopKeyPresent = true;
    usePasswordPresent = false;
    usePasswordSize = usePasswordType = 0;
    openKeys = 0;
    for (FakeModule& m : modules) m.loads = m.hasExport = true, m.loadCount = 0;
    imeLoaded = false;
    imeHasExport = true;
    imeContext = reinterpret_cast<ImeContext>(&initialImeTag);
    verifierScript = nullptr;
    verifierContext = nullptr;
    verifierAnswer = True;
    verifierCalls = 0;
    passwordChangeCalls = 0;
    passwordChangeOwner = nullptr;
    simulateFault = false;
    idleHook = nullptr;
    idleContext = nullptr;
    callLogSize = 0;
    lastDebugText[0] = '\0';
    portable::injectedFailures = portable::InjectedFailures{};
    InstallHooks();
    portable::ResetWindowCore();
    ResetDialog();
    // This also turns present copying back on and full presents off, so neither setting carries
    // over into the next run.
    ForgetWindowSurfaces();
}

void SetScreenSize(int32_t width, int32_t height) { screenWidth = width, screenHeight = height; }
void SetBitmapResourcesMissing(bool missing) { portable::injectedFailures.noBitmapResources = missing; }
void SetHeapAllocFails(bool fails) { portable::injectedFailures.heapAllocFails = fails; }
const char* LastDebugText() { return lastDebugText; }
void SetTickCount(uint32_t ms) { tickCount = ms; }
void AdvanceTicks(uint32_t ms) { tickCount += ms; }
void SetProfileSource(ProfileSource source, int32_t value) { profileSource = source, profileValue = value; }

void SetProfileDirectory(const char* dir) {
    size_t n = dir ? std::strlen(dir) : 0;
    // Two bytes are kept for an added slash and the terminator: 510 characters still fit, while
    // 511 give an empty directory, because a shortened path would name a different place.
    if (n + 2 > sizeof profileDirectory) n = 0;
    if (n) std::memcpy(profileDirectory, dir, n);
    if (n && dir[n - 1] != '/') profileDirectory[n++] = '/';
    profileDirectory[n] = '\0';
}

Window CreateTestWindow(int32_t clientWidth, int32_t clientHeight) {
    return portable::CreateForeignWindow(0, 0, clientWidth, clientHeight, 0);
}

// Longer text is cut to 1023 characters, and null gives an empty command line without even a
// program name.
void SetCommandLine(const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n >= sizeof commandLine) n = sizeof commandLine - 1;
    if (n) std::memcpy(commandLine, text, n);
    commandLine[n] = '\0';
}
void SetShiftJisCodePage(bool on) { shiftJis = on; }
void SetPlatformId(Dword id) { platformId = id; }
void SetVersionCallFails(bool fails) { versionFails = fails; }
void SetCursorPosition(int32_t x, int32_t y) { cursorPosition = Point{x, y}; }

void SetDesktopKeyPresent(bool present) { desktopKeyPresent = present; }
// Keeps a copy of at most 16 bytes, so a larger size is stored and later reported as 16. The type
// is kept as given and not checked against the data.
void SetUsePasswordValue(const void* bytes, Dword size, Dword type) {
    usePasswordPresent = true;
    usePasswordSize = size > sizeof usePasswordBytes ? sizeof usePasswordBytes : size;
    usePasswordType = type;
    if (usePasswordSize) std::memcpy(usePasswordBytes, bytes, usePasswordSize);
}
void RemoveUsePasswordValue() { usePasswordPresent = false; }

// Unknown names are ignored. The load count is left alone, so a module that is already held stays
// loaded when loads goes false, but a withdrawn export disappears from the next GetProcAddress.
void SetModuleAvailable(const char* name, bool loads, bool hasExport) {
    if (FakeModule* m = ModuleNamed(name)) m->loads = loads, m->hasExport = hasExport;
}
int ModuleLoadCount(const char* name) {
    FakeModule* m = ModuleNamed(name);
    return m ? m->loadCount : 0;
}
void SetImeLoaded(bool loaded, bool hasExport) { imeLoaded = loaded, imeHasExport = hasExport; }
ImeContext InitialImeContext() { return reinterpret_cast<ImeContext>(&initialImeTag); }
ImeContext CurrentImeContext() { return imeContext; }

void SetVerifierScript(VerifierScript script, void* context) { verifierScript = script, verifierContext = context; }
void SetVerifierAnswer(Bool answer) { verifierAnswer = answer; }
int VerifierCalls() { return verifierCalls; }
int PasswordChangeCalls() { return passwordChangeCalls; }
Window LastPasswordChangeOwner() { return passwordChangeOwner; }
void SimulateFaultInGuard(bool on) { simulateFault = on; }
void SetIdleHook(IdleHook hook, void* context) { idleHook = hook, idleContext = context; }

int CallLogSize() { return callLogSize; }
const CallRecord* CallAt(int i) { return i >= 0 && i < callLogSize ? &callLog[i] : nullptr; }
int CallCount(const char* call) {
    int n = 0;
    for (int i = 0; i < callLogSize; ++i) n += std::strcmp(callLog[i].call, call) == 0;
    return n;
}
// What a holds depends on the call: for Sleep it is the milliseconds, for SetCursor the cursor
// handle, for SystemParametersInfoA the action. Calls dropped from a full log are not counted.
int CallCount(const char* call, uintptr_t a) {
    int n = 0;
    for (int i = 0; i < callLogSize; ++i) n += std::strcmp(callLog[i].call, call) == 0 && callLog[i].a == a;
    return n;
}
void ClearCallLog() { callLogSize = 0; }

// The count is held to 0 through 10, and rects must have at least that many entries. primary is an
// index from 0; one outside the list leaves no monitor marked as primary. A count of 0 also hides
// both monitor exports.
void SetMonitors(const Rect* rects, int count, int primary, bool infoExport) {
    monitorCount = count < 0 ? 0 : count > MaxFakeMonitors ? MaxFakeMonitors : count;
    for (int i = 0; i < monitorCount; ++i) monitorRects[i] = rects[i];
    primaryMonitor = primary;
    monitorInfoExport = infoExport;
}
void RecordCall(const char* call, Window w, uintptr_t a, intptr_t b) { Record(call, w, a, b); }

}  // namespace headless

// ---- profile hooks ------------------------------------------------------------------------
namespace portable {
const char* ProfileDirectory() { return profileDirectory; }
// True means that *value holds the final answer; false leaves it untouched, so the caller has to
// look the setting up itself. Negative numbers wrap into the unsigned result.
bool ProfileIntOverride(const char*, const char*, int32_t defaultValue, Uint* value) {
    switch (profileSource) {
    case headless::ProfileSource::Files: return false;
    case headless::ProfileSource::Absent: *value = static_cast<Uint>(defaultValue); return true;
    case headless::ProfileSource::Value: *value = static_cast<Uint>(profileValue); return true;
    }
    return false;
}
// GetModuleHandleA(name): only the input method manager can be "already loaded",
// and a fake module while someone holds it.
Module FindLoadedModule(const char* name) {
    if (name && strcasecmp(name, "USER32.DLL") == 0) return reinterpret_cast<Module>(&userModuleTag);
    if (name && strcasecmp(name, "IMM32.DLL") == 0) return imeLoaded ? reinterpret_cast<Module>(&imeModuleTag) : nullptr;
    FakeModule* m = ModuleNamed(name);
    // The handle is visible from the first successful LoadLibraryA until the FreeLibrary that
    // brings the count back to 0. Looking it up takes no hold of its own.
    return m && m->loadCount > 0 ? reinterpret_cast<Module>(&m->tag) : nullptr;
}
}  // namespace portable

// ---- seam operations -----------------------------------------------------------------------
int32_t GetSystemMetrics(int index) {
    return index == SM_CXSCREEN ? screenWidth : index == SM_CYSCREEN ? screenHeight : 0;
}
Dword GetTickCount() { return tickCount; }

void OutputDebugStringA(const char* text) {
    Record("OutputDebugStringA", nullptr, 0, 0);
    std::snprintf(lastDebugText, sizeof lastDebugText, "%s", text ? text : "");
}
// Returns at once after moving the clock. Unlike WaitEvents, it does not run the idle hook.
void Sleep(Dword ms) {
    Record("Sleep", nullptr, ms, 0);
    tickCount += ms;
}

Bool GetCursorPos(Point* p) {
    if (!p) return False;
    *p = cursorPosition;
    return True;
}
Cursor SetCursor(Cursor c) {
    Record("SetCursor", nullptr, reinterpret_cast<uintptr_t>(c), 0);
    Cursor previous = currentCursor;
    currentCursor = c;
    return previous;
}

const char* GetCommandLineA() { return commandLine; }
// Stays put at the terminator, so a loop may call it there. With the Shift-JIS code page on, a
// lead byte takes its trail byte along: 0x83 0x5C is one step, and the 0x5C is not seen as a
// backslash. A lead byte right before the terminator moves by one only, so the end is never
// skipped.
const char* CharNextA(const char* p) {
    if (!p || !*p) return p;
    unsigned char c = static_cast<unsigned char>(*p);
    bool lead = shiftJis && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    return lead && p[1] ? p + 2 : p + 1;
}

// Leaves by an exception instead of ending the process, so whoever starts the run must catch
// ProcessExit. Destructors on the way out run, which a real process exit would not do.
[[noreturn]] void ExitProcess(Uint exitCode) { throw headless::ProcessExit{exitCode}; }

Bool GetVersionExA(OsVersionInfo* info) {
    // The caller must fill in the structure's size first; any other size fails and writes nothing.
    if (versionFails || !info || info->osVersionInfoSize != sizeof(OsVersionInfo)) return False;
    bool nt = platformId == VER_PLATFORM_WIN32_NT;
    info->majorVersion = nt ? 5 : 4;
    info->minorVersion = nt ? 1 : 10;
    info->buildNumber = nt ? 2600 : 2222;
    info->platformId = platformId;
    info->csdVersion[0] = '\0';
    return True;
}

Module LoadLibraryA(const char* name) {
    // Logged before the outcome is known, so failed loads appear in the call log too.
    Record("LoadLibraryA", nullptr, 0, 0);
    FakeModule* m = ModuleNamed(name);   // only the known system modules, by bare name
    if (!m || !m->loads) return nullptr;
    ++m->loadCount;
    return reinterpret_cast<Module>(&m->tag);
}
Bool FreeLibrary(Module handle) {
    Record("FreeLibrary", nullptr, 0, 0);
    FakeModule* m = ModuleOf(handle);
    // The USER32.DLL and IMM32.DLL handles are not in the module table, so releasing them fails,
    // as does releasing a module more often than it was loaded.
    if (!m || m->loadCount == 0) return False;
    --m->loadCount;
    return True;
}
FarProc GetProcAddress(Module handle, const char* name) {
    if (!name) return nullptr;
    if (handle == reinterpret_cast<Module>(&userModuleTag)) {
        // Without monitors both exports are missing, as on a system that lacks them, so the caller
        // has to take its fallback path.
        if (monitorCount == 0) return nullptr;
        if (std::strcmp(name, "EnumDisplayMonitors") == 0) return reinterpret_cast<FarProc>(&enumMonitorsTag);
        if (std::strcmp(name, "GetMonitorInfoA") == 0 && monitorInfoExport) return reinterpret_cast<FarProc>(&monitorInfoTag);
        return nullptr;
    }
    if (handle == reinterpret_cast<Module>(&imeModuleTag))
        return imeLoaded && imeHasExport && std::strcmp(name, "ImmAssociateContext") == 0 ? reinterpret_cast<FarProc>(&imeExportTag)
                                                                                         : nullptr;
    FakeModule* m = ModuleOf(handle);
    if (!m || m->loadCount == 0 || !m->hasExport || std::strcmp(name, m->exportName) != 0) return nullptr;
    // The module's position selects the tag: PASSWORD.CPL is entry 0 and yields the pointer that
    // CallVerifyScreenSavePwd expects.
    return reinterpret_cast<FarProc>(&exportTags[m - modules]);
}

Bool CallVerifyScreenSavePwd(FarProc fn, Window w) {
    if (fn != reinterpret_cast<FarProc>(&exportTags[0])) return False;
    // Counted and logged before the script runs, so a script that asks for the count finds its own
    // call included. A script, when set, takes precedence over the fixed answer.
    ++verifierCalls;
    Record("VerifyScreenSavePwd", w, 0, 0);
    return verifierScript ? verifierScript(w, verifierContext) : verifierAnswer;
}
Dword CallPwdChangePasswordA(FarProc fn, const char* provider, Window owner, Dword, Dword) {
    if (fn != reinterpret_cast<FarProc>(&exportTags[1])) return 0;
    ++passwordChangeCalls;
    passwordChangeOwner = owner;
    // The logged a is 1 when the provider is exactly SCRSAVE, in capitals, and 0 otherwise, null
    // included.
    Record("PwdChangePasswordA", owner, provider && std::strcmp(provider, "SCRSAVE") == 0, 0);
    return 0;
}
ImeContext CallImmAssociateContext(FarProc fn, Window w, ImeContext ctx) {
    if (fn != reinterpret_cast<FarProc>(&imeExportTag)) return nullptr;
    Record("ImmAssociateContext", w, reinterpret_cast<uintptr_t>(ctx), 0);
    // One context serves all windows; the window is only logged. Passing the returned context back
    // in a second call restores the earlier state.
    ImeContext previous = imeContext;
    imeContext = ctx;
    return previous;
}

// Monitor handles are the monitors' numbers from 1.
Bool CallEnumDisplayMonitors(FarProc fn, Dc dc, const Rect*, MonitorEnumProc proc, LParam data) {
    if (fn != reinterpret_cast<FarProc>(&enumMonitorsTag) || !proc) return False;
    for (int i = 0; i < monitorCount; ++i) {
        // The callback gets a copy, so whatever it writes to the rectangle cannot change the
        // stored monitor. The clip rectangle is ignored, and a false answer stops the walk but
        // still counts as success.
        Rect r = monitorRects[i];
        if (!proc(reinterpret_cast<Monitor>(static_cast<uintptr_t>(i + 1)), dc, &r, data)) break;
    }
    return True;
}
Bool CallGetMonitorInfoA(FarProc fn, Monitor monitor, MonitorInfo* info) {
    uintptr_t n = reinterpret_cast<uintptr_t>(monitor);
    // Zero has to be refused before the subtraction below, where it would wrap to a huge index.
    // With three monitors, the handles 1 to 3 pass.
    if (fn != reinterpret_cast<FarProc>(&monitorInfoTag) || !info || info->size != sizeof(MonitorInfo) || n == 0 ||
        n > static_cast<uintptr_t>(monitorCount))
        return False;
    // The work area equals the whole monitor, with no space taken off for a taskbar.
    info->monitor = info->work = monitorRects[n - 1];
    info->flags = static_cast<int>(n - 1) == primaryMonitor ? MONITORINFOF_PRIMARY : 0;
    return True;
}

int32_t RegOpenKeyA(RegKey root, const char* subKey, RegKey* result) {
    Record("RegOpenKeyA", nullptr, 0, 0);
    if (!result) return 87;   // ERROR_INVALID_PARAMETER
    if (root != HkeyCurrentUser() || !subKey || strcasecmp(subKey, "Control Panel\\Desktop") != 0 || !desktopKeyPresent)
        return 2;             // ERROR_FILE_NOT_FOUND
    // Every successful open returns the same handle and needs its own RegCloseKey; a failed one
    // leaves both the count and *result alone.
    ++openKeys;
    *result = reinterpret_cast<RegKey>(&openKeys);
    return ERROR_SUCCESS;
}
int32_t RegQueryValueExA(RegKey key, const char* name, Dword*, Dword* type, uint8_t* data, Dword* size) {
    if (key != reinterpret_cast<RegKey>(&openKeys)) return 6;   // ERROR_INVALID_HANDLE
    if (!name || strcasecmp(name, "ScreenSaveUsePassword") != 0 || !usePasswordPresent) return 2;
    if (type) *type = usePasswordType;
    // Without a size the buffer's capacity is unknown, so data is refused; a query for the type
    // alone succeeds.
    if (!size) return data ? 87 : ERROR_SUCCESS;
    // A short buffer receives no data, only the size it needs: a 4-byte value read into 2 bytes
    // sets *size to 4 and returns 234. With null data the call goes on and reports the size as a
    // success.
    if (data && *size < usePasswordSize) {
        *size = usePasswordSize;
        return 234;   // ERROR_MORE_DATA
    }
    if (data && usePasswordSize) std::memcpy(data, usePasswordBytes, usePasswordSize);
    *size = usePasswordSize;
    return ERROR_SUCCESS;
}
int32_t RegCloseKey(RegKey key) {
    Record("RegCloseKey", nullptr, 0, 0);
    if (key != reinterpret_cast<RegKey>(&openKeys) || openKeys == 0) return 6;
    --openKeys;
    return ERROR_SUCCESS;
}

Bool SystemParametersInfoA(Uint action, Uint uiParam, void* pvParam, Uint) {
    Record("SystemParametersInfoA", nullptr, action, static_cast<intptr_t>(uiParam));
    // The output receives the previous state, which is reported as not running whatever was set
    // before.
    if (action == SPI_SCREENSAVERRUNNING && pvParam) *static_cast<Uint*>(pvParam) = 0;
    return True;
}

// A simulated fault replaces the body entirely: it never starts, and onFault gets the argument
// meant for it. Otherwise nothing is caught here, so the ProcessExit thrown by ExitProcess passes
// through to the caller.
int32_t RunUnderFaultGuard(int32_t (*body)(void*), void* arg, void (*onFault)(void*), int32_t faultResult) {
    if (simulateFault) {
        if (onFault) onFault(arg);
        return faultResult;
    }
    return body(arg);
}

}  // namespace plat
