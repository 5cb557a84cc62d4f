// Kernel, registry and system-parameter calls, the calls through exports of
// system modules, and the last-chance fault guard.
#include "platform/platform.h"

#include <windows.h>

#include <cstdarg>
#include <cstring>

#include "platform/win32/win32_dump.h"
#include "platform/win32/win32_state.h"
#include "platform/win32/win32_types.h"

namespace {

// The seam writes predefined keys by their 32-bit value; on Win64 the system's
// HKEY_CURRENT_USER is that value sign-extended.
HKEY Hkey(plat::RegKey key) {
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value >= 0x80000000u && value <= 0x800000FFu)
        return reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(value))));
    return reinterpret_cast<HKEY>(key);
}

// A bare module name only: anything with a path in it could point outside the system folder.
bool IsBareModuleName(const char* name) {
    return name != nullptr && name[0] != '\0' && std::strpbrk(name, "\\/:") == nullptr;
}

LONG WINAPI FaultGuardFilter(EXCEPTION_POINTERS* info) {
    // The system's own filter calls the installed one: step out of the chain first.
    ::SetUnhandledExceptionFilter(nullptr);
    LONG verdict = ::UnhandledExceptionFilter(info);
    if (verdict == EXCEPTION_EXECUTE_HANDLER) {
        if (win32::state.faultHandler != nullptr) win32::state.faultHandler(win32::state.faultArg);
        ::ExitProcess(static_cast<UINT>(win32::state.faultExitCode));
    }
    return verdict;
}

}  // namespace

namespace win32 {
DWORD FirstTickCount() { return state.firstTickCount; }
}  // namespace win32

namespace plat {

const char* GetCommandLineA() { return ::GetCommandLineA(); }
const char* CharNextA(const char* p) { return ::CharNextA(p); }
Module GetModuleHandleA(const char* name) { return win32::As<Module>(::GetModuleHandleA(name)); }
void ExitProcess(Uint exitCode) { ::ExitProcess(exitCode); }
Bool GetVersionExA(OsVersionInfo* info) { return ::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info)); }
Dword GetTickCount() {
    DWORD now = ::GetTickCount();
    if (!win32::state.tickCountRead) {
        win32::state.tickCountRead = true;
        win32::state.firstTickCount = now;
    }
    return now;
}
void Sleep(Dword ms) { ::Sleep(ms); }
void OutputDebugStringA(const char* text) { ::OutputDebugStringA(text); }

// The password verifier and changer are system modules: load them by full path
// from the system folder, so that a module of the same name planted in the
// current or the program's folder is never run.
Module LoadLibraryA(const char* name) {
    if (!IsBareModuleName(name)) return nullptr;
    char path[MAX_PATH];
    UINT length = ::GetSystemDirectoryA(path, MAX_PATH);
    size_t nameLength = std::strlen(name);
    if (length == 0 || length + 1 + nameLength >= MAX_PATH) return nullptr;
    if (path[length - 1] != '\\') path[length++] = '\\';
    std::memcpy(path + length, name, nameLength + 1);
    // The altered search path resolves the module's own imports from the system folder too.
    return win32::As<Module>(::LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}
Bool FreeLibrary(Module m) { return ::FreeLibrary(win32::Hmodule(m)); }
FarProc GetProcAddress(Module m, const char* name) {
    return reinterpret_cast<FarProc>(::GetProcAddress(win32::Hmodule(m), name));
}

ResourceInfo FindResourceA(Module m, const char* name, const char* type) {
    return win32::As<ResourceInfo>(::FindResourceA(win32::Hmodule(m), name, type));
}
ResourceData LoadResource(Module m, ResourceInfo info) {
    return win32::As<ResourceData>(::LoadResource(win32::Hmodule(m), win32::As<HRSRC>(info)));
}
const void* LockResource(ResourceData data) { return ::LockResource(win32::As<HGLOBAL>(data)); }

Heap GetProcessHeap() { return win32::As<Heap>(::GetProcessHeap()); }
void* HeapAlloc(Heap heap, Dword flags, size_t bytes) { return ::HeapAlloc(win32::As<HANDLE>(heap), flags, bytes); }
Bool HeapFree(Heap heap, Dword flags, void* mem) { return ::HeapFree(win32::As<HANDLE>(heap), flags, mem); }

int wsprintfA(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = ::wvsprintfA(out, format, args);
    va_end(args);
    return written;
}

int32_t RegOpenKeyA(RegKey root, const char* subKey, RegKey* result) {
    HKEY opened = nullptr;
    LONG status = ::RegOpenKeyA(Hkey(root), subKey, &opened);
    *result = win32::As<RegKey>(opened);
    return status;
}
int32_t RegQueryValueExA(RegKey key, const char* name, Dword* reserved, Dword* type, uint8_t* data, Dword* size) {
    return ::RegQueryValueExA(Hkey(key), name, reinterpret_cast<DWORD*>(reserved), reinterpret_cast<DWORD*>(type),
                              data, reinterpret_cast<DWORD*>(size));
}
int32_t RegCloseKey(RegKey key) { return ::RegCloseKey(Hkey(key)); }
Bool SystemParametersInfoA(Uint action, Uint uiParam, void* pvParam, Uint winIni) {
    return ::SystemParametersInfoA(action, uiParam, pvParam, winIni);
}

// The exports' own signatures: all three are stdcall.
Bool CallVerifyScreenSavePwd(FarProc fn, Window w) {
    using VerifyFn = BOOL(WINAPI*)(HWND);
    return reinterpret_cast<VerifyFn>(fn)(win32::Hwnd(w));
}
Dword CallPwdChangePasswordA(FarProc fn, const char* provider, Window owner, Dword reserved1, Dword reserved2) {
    using ChangeFn = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, DWORD);
    return reinterpret_cast<ChangeFn>(fn)(provider, win32::Hwnd(owner), reserved1, reserved2);
}
ImeContext CallImmAssociateContext(FarProc fn, Window w, ImeContext ctx) {
    using AssociateFn = HANDLE(WINAPI*)(HWND, HANDLE);
    return win32::As<ImeContext>(reinterpret_cast<AssociateFn>(fn)(win32::Hwnd(w), win32::As<HANDLE>(ctx)));
}

// The monitor exports, in their own (stdcall) signatures; the callback gets the seam's proc through a
// small stdcall trampoline. The types are spelled out: the headers hide them below Windows 98's version.
namespace {
struct MonitorEnumCall {
    MonitorEnumProc proc;
    LParam data;
};
BOOL CALLBACK MonitorEnumTrampoline(HANDLE monitor, HDC dc, RECT* rect, LPARAM data) {
    auto* call = reinterpret_cast<MonitorEnumCall*>(data);
    return call->proc(win32::As<Monitor>(monitor), win32::As<Dc>(dc), reinterpret_cast<Rect*>(rect), call->data);
}
}  // namespace

Bool CallEnumDisplayMonitors(FarProc fn, Dc dc, const Rect* clip, MonitorEnumProc proc, LParam data) {
    using EnumProc = BOOL(CALLBACK*)(HANDLE, HDC, RECT*, LPARAM);
    using EnumFn = BOOL(WINAPI*)(HDC, const RECT*, EnumProc, LPARAM);
    MonitorEnumCall call{proc, data};
    return reinterpret_cast<EnumFn>(fn)(win32::Hdc(dc), reinterpret_cast<const RECT*>(clip), MonitorEnumTrampoline,
                                        reinterpret_cast<LPARAM>(&call));
}
Bool CallGetMonitorInfoA(FarProc fn, Monitor monitor, MonitorInfo* info) {
    using InfoFn = BOOL(WINAPI*)(HANDLE, MonitorInfo*);
    static_assert(sizeof(MonitorInfo) == 40);
    return reinterpret_cast<InfoFn>(fn)(win32::As<HANDLE>(monitor), info);
}

// GCC has no __try: the guard is the process's top-level filter while the body
// runs, and asks the system's own last-chance judgement before acting.
int32_t RunUnderFaultGuard(int32_t (*body)(void*), void* arg, void (*onFault)(void*), int32_t faultResult) {
    win32::BackendState& s = win32::state;
    s.faultHandler = onFault;
    s.faultArg = arg;
    s.faultExitCode = faultResult;
    s.outerFilter = ::SetUnhandledExceptionFilter(FaultGuardFilter);
    int32_t result = body(arg);
    ::SetUnhandledExceptionFilter(s.outerFilter);
    return result;
}

}  // namespace plat
