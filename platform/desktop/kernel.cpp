// The kernel side of the seam on a Linux desktop: the NT-family version, no
// system modules, no registry, no system screen-saver record. (The monitor
// calls are display.cpp's.)
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/portable/resources.h"

namespace plat {
// main() hands the shell its argument text itself (SaverMain): the command line is only the name.
const char* GetCommandLineA() { return "nelisav"; }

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
Module LoadLibraryA(const char*) { return nullptr; }
Bool FreeLibrary(Module) { return False; }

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
