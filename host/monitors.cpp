// Black covers over the monitors the scene does not run on.
#include "host/monitors.h"

#include "driver/scene_driver.h"
#include "host/input.h"

namespace {

constexpr plat::Dword CoverStyle = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS;
// Topmost like the saver; no taskbar button.
constexpr plat::Dword CoverExStyle = plat::WS_EX_TOPMOST | plat::WS_EX_TOOLWINDOW;

// CollectMonitor gets this by address through the enumeration's LPARAM; count is both the number
// of rectangles stored and the next free index in out, so it must not pass max.
struct MonitorSearch {
    plat::FarProc getMonitorInfo;
    plat::Rect primary;
    plat::Rect* out;
    int max;
    int count;
};

bool SameRect(const plat::Rect& a, const plat::Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

plat::Bool CollectMonitor(plat::Monitor monitor, plat::Dc, plat::Rect* rect, plat::LParam data) {
    auto* search = reinterpret_cast<MonitorSearch*>(data);
    plat::MonitorInfo info{};
    info.size = sizeof info;
    bool primary = false;
    plat::Rect r{};
    if (search->getMonitorInfo && plat::CallGetMonitorInfoA(search->getMonitorInfo, monitor, &info)) {
        r = info.monitor;
        primary = (info.flags & plat::MONITORINFOF_PRIMARY) != 0;
    } else if (rect) {
        r = *rect;
    }
    // A mirror of the primary monitor shows the scene already.
    bool empty = r.right <= r.left || r.bottom <= r.top;
    if (!primary && !empty && !SameRect(r, search->primary)) {
        if (search->count < search->max) search->out[search->count] = r;
        ++search->count;
    }
    return plat::True;
}

// The stored handle can outlive its window, so it is tested on every use; null means there is no
// saver to pass input to.
plat::Window LiveSaverWindow(const SaverRun* run) {
    return run && run->saverWindow && plat::IsWindow(run->saverWindow) ? run->saverWindow : nullptr;
}

}  // namespace

int FindOtherMonitors(int32_t primaryWidth, int32_t primaryHeight, plat::Rect* out, int max) {
    // The monitor calls came with Windows 98 and 2000: looked up here, so older systems run as before.
    plat::Module user = plat::GetModuleHandleA("USER32.DLL");
    if (!user) return 0;
    plat::FarProc enumMonitors = plat::GetProcAddress(user, "EnumDisplayMonitors");
    if (!enumMonitors) return 0;
    // A null GetMonitorInfoA is accepted here, since CollectMonitor can do without it; only the
    // enumeration itself is required.
    MonitorSearch search{plat::GetProcAddress(user, "GetMonitorInfoA"), {0, 0, primaryWidth, primaryHeight}, out, max, 0};
    plat::CallEnumDisplayMonitors(enumMonitors, nullptr, nullptr, CollectMonitor, reinterpret_cast<plat::LParam>(&search));
    return search.count;
}

void CoverOtherMonitors(SaverRun& run, int32_t primaryWidth, int32_t primaryHeight) {
    int count = FindOtherMonitors(primaryWidth, primaryHeight, nullptr, 0);
    if (count == 0) return;
    // One block for the run: the covers' table, then the rectangles, needed only while the covers are made.
    plat::Heap heap = plat::GetProcessHeap();
    void* block = plat::HeapAlloc(heap, 0, static_cast<size_t>(count) * (sizeof(plat::Window) + sizeof(plat::Rect)));
    if (!block) return;
    auto* covers = static_cast<plat::Window*>(block);
    auto* others = reinterpret_cast<plat::Rect*>(covers + count);
    // A monitor that came between the two calls waits for the next run.
    int found = FindOtherMonitors(primaryWidth, primaryHeight, others, count);
    if (found < count) count = found;
    run.monitorCovers = covers;
    plat::WndClass wc{};
    wc.wndProc = MonitorCoverProc;
    wc.instance = plat::GetModuleHandleA(nullptr);
    wc.background = static_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH));
    wc.className = MonitorCoverClassName;
    if (!plat::RegisterClassA(&wc)) return;
    for (int i = 0; i < count; ++i) {
        const plat::Rect r = others[i];
        plat::Window cover = plat::CreateWindowExA(CoverExStyle, MonitorCoverClassName, "", CoverStyle, r.left, r.top,
                                                   r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                                   wc.instance, &run);
        if (cover) run.monitorCovers[run.monitorCoverCount++] = cover;
    }
}

void RemoveMonitorCovers(SaverRun& run) {
    for (int i = 0; i < run.monitorCoverCount; ++i)
        if (plat::IsWindow(run.monitorCovers[i])) plat::DestroyWindow(run.monitorCovers[i]);
    if (run.monitorCovers) plat::HeapFree(plat::GetProcessHeap(), 0, run.monitorCovers);
    run.monitorCovers = nullptr;
    run.monitorCoverCount = 0;
}

plat::LResult MonitorCoverProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    // The saver decides: the same close, threshold and password rules as for input on it.
    const SaverRun* run = RunOfWindow(window, message, lParam);
    bool forSaver = IsCloseInput(message) || message == plat::WM_ACTIVATEAPP || message == plat::WM_SYSCOMMAND;
    // Sent with its parameters unchanged, and the saver's answer becomes the cover's. Once the
    // saver window is gone, these messages take the cover's own handling below.
    if (forSaver && LiveSaverWindow(run)) return plat::SendMessageA(LiveSaverWindow(run), message, wParam, lParam);
    switch (message) {
    case plat::WM_SETCURSOR:
        plat::SetCursor(nullptr);
        return 1;
    case plat::WM_ERASEBKGND:
        EraseSceneWindow(window);
        return 1;
    case plat::WM_SETTEXT:
        return 0;
    case plat::WM_CLOSE:
        // A cover goes only with the saver.
        if (LiveSaverWindow(run)) plat::PostMessageA(LiveSaverWindow(run), plat::WM_CLOSE, 0, 0);
        // Returning here keeps DefWindowProcA from destroying the cover on its own.
        return 0;
    default:
        break;
    }
    return plat::DefWindowProcA(window, message, wParam, lParam);
}
