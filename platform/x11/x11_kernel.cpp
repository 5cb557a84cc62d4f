// The kernel side of the seam on a Linux desktop: the command line main()
// hands over, the NT-family version, no system modules, no registry, no
// system screen-saver record.
#include <time.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/portable/resources.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_kernel.h"

namespace plat {
namespace {
std::string commandLine = "nelisav";
}

namespace x11 {
void SetCommandLine(const char* text) { commandLine = text ? text : ""; }
}

const char* GetCommandLineA() { return commandLine.c_str(); }

// Text here is UTF-8: a lead byte and its continuation bytes are one character.
const char* CharNextA(const char* p) {
    if (!p || !*p) return p;
    ++p;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    return p;
}

void ExitProcess(Uint exitCode) {
    std::fflush(nullptr);
    std::exit(static_cast<int>(exitCode));
}

// The NT family: no password verifier, no password change, no system record of a running saver.
Bool GetVersionExA(OsVersionInfo* info) {
    if (!info || info->osVersionInfoSize != sizeof(OsVersionInfo)) return False;
    info->majorVersion = 5;
    info->minorVersion = 1;
    info->buildNumber = 2600;
    info->platformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->csdVersion, 0, sizeof info->csdVersion);
    return True;
}

void Sleep(Dword ms) {
    if (ms == 0) return;   // giving up the time slice costs nothing to skip on one thread
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

void OutputDebugStringA(const char* text) { std::fprintf(stderr, "nelisav: %s\n", text ? text : ""); }

// No module is ever loaded by name: the system components they stand for do not exist here.
// Only the window manager's module is "in the process", for its monitor calls.
namespace {
char userModule, enumMonitorsExport, monitorInfoExport;
}
namespace portable {
Module FindLoadedModule(const char* name) {
    return name && strcasecmp(name, "USER32.DLL") == 0 ? reinterpret_cast<Module>(&userModule) : nullptr;
}
}  // namespace portable

Module LoadLibraryA(const char*) { return nullptr; }
Bool FreeLibrary(Module) { return False; }
FarProc GetProcAddress(Module m, const char* name) {
    if (m != reinterpret_cast<Module>(&userModule) || !name) return nullptr;
    if (std::strcmp(name, "EnumDisplayMonitors") == 0) return reinterpret_cast<FarProc>(&enumMonitorsExport);
    if (std::strcmp(name, "GetMonitorInfoA") == 0) return reinterpret_cast<FarProc>(&monitorInfoExport);
    return nullptr;
}

// The X monitors in the saver's screen coordinates (the primary one at 0, 0); handles count from 1.
Bool CallEnumDisplayMonitors(FarProc fn, Dc dc, const Rect*, MonitorEnumProc proc, LParam data) {
    if (fn != reinterpret_cast<FarProc>(&enumMonitorsExport) || !proc) return False;
    x11::MonitorRect list[x11::MaxMonitors];
    int count = x11::Monitors(list, x11::MaxMonitors);
    for (int i = 0; i < count; ++i) {
        Rect r{list[i].x - list[0].x, list[i].y - list[0].y, 0, 0};
        r.right = r.left + list[i].width;
        r.bottom = r.top + list[i].height;
        if (!proc(reinterpret_cast<Monitor>(static_cast<uintptr_t>(i + 1)), dc, &r, data)) break;
    }
    return True;
}
Bool CallGetMonitorInfoA(FarProc fn, Monitor monitor, MonitorInfo* info) {
    uintptr_t n = reinterpret_cast<uintptr_t>(monitor);
    x11::MonitorRect list[x11::MaxMonitors];
    int count = x11::Monitors(list, x11::MaxMonitors);
    if (fn != reinterpret_cast<FarProc>(&monitorInfoExport) || !info || info->size != sizeof(MonitorInfo) || n == 0 ||
        n > static_cast<uintptr_t>(count))
        return False;
    const x11::MonitorRect& m = list[n - 1];
    info->monitor = Rect{m.x - list[0].x, m.y - list[0].y, m.x - list[0].x + m.width, m.y - list[0].y + m.height};
    info->work = info->monitor;
    info->flags = n == 1 ? MONITORINFOF_PRIMARY : 0;
    return True;
}

int32_t RegOpenKeyA(RegKey, const char*, RegKey* result) {
    if (result) *result = nullptr;
    return 2;   // ERROR_FILE_NOT_FOUND
}
int32_t RegQueryValueExA(RegKey, const char*, Dword*, Dword*, uint8_t*, Dword*) { return 2; }
int32_t RegCloseKey(RegKey) { return ERROR_SUCCESS; }
Bool SystemParametersInfoA(Uint, Uint, void*, Uint) { return False; }

Bool CallVerifyScreenSavePwd(FarProc, Window) { return True; }
Dword CallPwdChangePasswordA(FarProc, const char*, Window, Dword, Dword) { return 0; }
ImeContext CallImmAssociateContext(FarProc, Window, ImeContext) { return nullptr; }

// Faults end the process as the system would; there is no last-chance filter to consult.
int32_t RunUnderFaultGuard(int32_t (*body)(void*), void* arg, void (*)(void*), int32_t) { return body(arg); }

}  // namespace plat
