// The .scr's entry point: the saver shell takes the command line itself.
#include "platform/platform.h"

#include <windows.h>

#include "host/shell.h"
#include "platform/win32/win32_dump.h"
#include "platform/win32/win32_state.h"

namespace {

// Take the current folder out of the search for modules loaded later by name
// (input methods and the like), where the system offers it.
void HardenModuleSearch() {
    using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
    HMODULE kernel = ::GetModuleHandleA("KERNEL32.DLL");
    if (kernel == nullptr) return;
    auto setDllDirectory = reinterpret_cast<SetDllDirectoryFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDllDirectoryA")));
    if (setDllDirectory != nullptr) setDllDirectory("");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    win32::ResetBackendState();
    HardenModuleSearch();
    win32::ReadDumpSwitch();
    SaverRun run{};   // outlives every window of the run: SaverStart ends the process
    SaverStart(run);
    return 0;
}
