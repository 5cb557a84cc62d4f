// The saver shell: which run the command line asks for, and the runs themselves.
#include "host/shell.h"

#include "host/config_dialog.h"
#include "driver/scene_driver.h"
#include "host/input.h"
#include "host/monitors.h"

namespace {

bool IsControlOrBlank(char c) { return c >= 0x01 && c <= 0x20; }

const char* SkipSpaces(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

plat::Window WindowFromHandleText(const char* text) {
    return reinterpret_cast<plat::Window>(static_cast<uintptr_t>(ParseDecimal(text)));
}

constexpr plat::Uint SaverClassStyle = plat::CS_OWNDC | plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW;
constexpr plat::Dword FullScreenStyle = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN;
constexpr plat::Dword PreviewStyle = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_CLIPCHILDREN;
// What a run ends with when its window could not be registered or created.
constexpr int32_t FailedRunExitCode = -1;
// How often a preview looks for its parent (see RunSaverWindow).
constexpr plat::Uint ParentWatchMs = 250;

struct MainArgs {
    SaverRun* run;
    const char* text;
};

int32_t RunChosenMode(void* arg) {
    SaverRun& run = *static_cast<MainArgs*>(arg)->run;
    ModeScan scan = ScanRunMode(static_cast<MainArgs*>(arg)->text, run.win95Family);
    switch (scan.mode) {
    case RunMode::Configure: return ShowConfigDialog(run, scan.ownedByForeground ? plat::GetForegroundWindow() : nullptr);
    case RunMode::FullScreen: return RunSaverWindow(run, nullptr);
    case RunMode::Preview: return RunPreview(run, scan.handleText);
    case RunMode::ChangePassword: return RunChangePassword(scan.handleText);
    case RunMode::Invalid: break;
    }
    return -1;
}

// The system no longer counts a saver as running once a fault ended this one.
void OnFault(void* arg) { SetSaverRunning(*static_cast<MainArgs*>(arg)->run, plat::False); }

}  // namespace

const char* FindArgumentText(const char* commandLine) {
    const char* p = commandLine ? commandLine : "";
    if (*p == '"') {
        p = plat::CharNextA(p);
        while (*p && *p != '"') p = plat::CharNextA(p);
        if (*p == '"') p = plat::CharNextA(p);
    } else if (!IsControlOrBlank(*p)) {
        while (*p && !IsControlOrBlank(*p)) p = plat::CharNextA(p);
    }
    while (IsControlOrBlank(*p)) ++p;
    return p;
}

ModeScan ScanRunMode(const char* text, bool onWin95Family) {
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '-' || *p == '/') ++p;
    switch (*p) {
    case '\0': return ModeScan{RunMode::Configure, false, nullptr};
    case 'S': case 's': return ModeScan{RunMode::FullScreen, false, nullptr};
    case 'P': case 'p': case 'L': case 'l': return ModeScan{RunMode::Preview, false, SkipSpaces(p + 1)};
    case 'C': case 'c': return ModeScan{RunMode::Configure, true, nullptr};
    case 'A': case 'a':
        if (onWin95Family) return ModeScan{RunMode::ChangePassword, false, SkipSpaces(p + 1)};
        return ModeScan{RunMode::Invalid, false, nullptr};
    default: return ModeScan{RunMode::Invalid, false, nullptr};
    }
}

uint32_t ParseDecimal(const char* text, const char** end) {
    uint32_t value = 0;
    const char* p = text;
    if (p)
        for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (end) *end = p;
    return value;
}

void SaverStart(SaverRun& run) {
    const char* text = FindArgumentText(plat::GetCommandLineA());
    plat::ExitProcess(static_cast<plat::Uint>(SaverMain(run, plat::GetModuleHandleA(nullptr), text)));
}

int32_t SaverMain(SaverRun& run, plat::Module instance, const char* text) {
    run.appInstance = instance;
    plat::OsVersionInfo version{};
    version.osVersionInfoSize = sizeof version;
    run.win95Family = plat::GetVersionExA(&version) && version.platformId == plat::VER_PLATFORM_WIN32_WINDOWS;
    MainArgs args{&run, text};
    return plat::RunUnderFaultGuard(RunChosenMode, &args, OnFault, -1);
}

int32_t RunPreview(SaverRun& run, const char* text) {
    plat::Window parent = WindowFromHandleText(text);
    // The desktop is no parent to preview in: the run would cover the screen and answer nothing.
    if (!parent || !plat::IsWindow(parent) || parent == plat::GetDesktopWindow()) return -1;
    return RunSaverWindow(run, parent);
}

int32_t RunChangePassword(const char* text) {
    plat::Window owner = WindowFromHandleText(text);
    if (!owner || !plat::IsWindow(owner)) owner = plat::GetForegroundWindow();
    ChangeSaverPassword(owner);
    return 0;
}

int32_t ShowConfigDialog(const SaverRun& run, plat::Window owner) {
    return static_cast<int32_t>(
        plat::DialogBoxParamA(run.appInstance, plat::MakeIntResource(ConfigDialogTemplate), owner, ConfigDialogProc, 0));
}

int32_t RunSaverWindow(SaverRun& run, plat::Window parent) {
    plat::WndClass wc{};
    wc.style = SaverClassStyle;
    wc.wndProc = SaverShellProc;
    wc.instance = run.appInstance;
    wc.icon = plat::LoadIconA(run.appInstance, plat::MakeIntResource(SaverIconId));
    wc.background = static_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH));
    wc.className = SaverClassName;

    int32_t width, height;
    plat::Dword style, exStyle;
    const char* title;
    if (parent) {
        plat::Rect client{};
        plat::GetClientRect(parent, &client);
        width = client.right, height = client.bottom;
        style = PreviewStyle, exStyle = 0;
        run.previewMode = true;
        title = PreviewTitle;
    } else {
        width = plat::GetSystemMetrics(plat::SM_CXSCREEN);
        height = plat::GetSystemMetrics(plat::SM_CYSCREEN);
        style = FullScreenStyle, exStyle = plat::WS_EX_TOPMOST;
        plat::Window running = plat::FindWindowA(SaverClassName, FullScreenTitle);
        if (running && plat::IsWindow(running)) {
            plat::SetForegroundWindow(running);
            return 0;
        }
        LoadPasswordVerifier(run);
        title = FullScreenTitle;
    }

    int32_t result = FailedRunExitCode;
    if (plat::RegisterClassA(&wc)) {
        // The window keeps its run from WM_CREATE on (RunOfWindow).
        run.saverWindow = plat::CreateWindowExA(exStyle, SaverClassName, title, style, 0, 0, width, height, parent, nullptr,
                                                run.appInstance, &run);
        if (run.saverWindow) {
            if (!parent) {
                CoverOtherMonitors(run, width, height);
                plat::SetForegroundWindow(run.saverWindow);
            }
            // A parent whose process is killed can vanish, and take the preview's
            // window with it, without a word to this thread (so under Wine): a
            // thread timer, which needs no window, looks for both. Where there
            // are no thread timers the backend reports a parent's end itself.
            uintptr_t watch = parent ? plat::SetTimer(nullptr, 0, ParentWatchMs, nullptr) : 0;
            bool orphaned = false;
            plat::Msg msg{};
            while (plat::GetMessageA(&msg, nullptr, 0, 0) > 0) {
                if (watch && msg.message == plat::WM_TIMER && !msg.window && msg.wParam == watch) {
                    if (plat::IsWindow(parent) && plat::IsWindow(run.saverWindow)) continue;
                    // Our window still up: it ends the usual way, WM_DESTROY and a quit with 0.
                    if (plat::IsWindow(run.saverWindow) && plat::DestroyWindow(run.saverWindow)) continue;
                    orphaned = true;
                    break;
                }
                plat::TranslateMessage(&msg);
                plat::DispatchMessageA(&msg);
            }
            if (watch) plat::KillTimer(nullptr, watch);
            result = orphaned ? 0 : msg.message == plat::WM_QUIT ? static_cast<int32_t>(msg.wParam) : FailedRunExitCode;
        }
    }
    if (!run.win95Family && run.saverWindow) plat::DestroyWindow(run.saverWindow);
    RemoveMonitorCovers(run);
    UnloadPasswordVerifier(run);
    return result;
}
