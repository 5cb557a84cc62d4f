// Black covers over the monitors the scene does not run on.
#include "host/monitors.h"

#include "driver/scene_driver.h"

namespace {

constexpr plat::Dword CoverStyle = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS;
// Topmost like the saver; no taskbar button.
constexpr plat::Dword CoverExStyle = plat::WS_EX_TOPMOST | plat::WS_EX_TOOLWINDOW;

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
    if (!primary && !empty && !SameRect(r, search->primary) && search->count < search->max)
        search->out[search->count++] = r;
    return plat::True;
}

}  // namespace

int FindOtherMonitors(int32_t primaryWidth, int32_t primaryHeight, plat::Rect* out, int max) {
    // The monitor calls came with Windows 98 and 2000: looked up here, so older systems run as before.
    plat::Module user = plat::GetModuleHandleA("USER32.DLL");
    if (!user) return 0;
    plat::FarProc enumMonitors = plat::GetProcAddress(user, "EnumDisplayMonitors");
    if (!enumMonitors) return 0;
    MonitorSearch search{plat::GetProcAddress(user, "GetMonitorInfoA"), {0, 0, primaryWidth, primaryHeight}, out, max, 0};
    plat::CallEnumDisplayMonitors(enumMonitors, nullptr, nullptr, CollectMonitor, reinterpret_cast<plat::LParam>(&search));
    return search.count;
}

void CoverOtherMonitors(int32_t primaryWidth, int32_t primaryHeight) {
    plat::Rect others[MaxMonitorCovers];
    int count = FindOtherMonitors(primaryWidth, primaryHeight, others, MaxMonitorCovers);
    if (count == 0) return;
    plat::WndClass wc{};
    wc.wndProc = MonitorCoverProc;
    wc.instance = plat::GetModuleHandleA(nullptr);
    wc.background = static_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH));
    wc.className = MonitorCoverClassName;
    if (!plat::RegisterClassA(&wc)) return;
    for (int i = 0; i < count; ++i) {
        const plat::Rect& r = others[i];
        plat::Window cover = plat::CreateWindowExA(CoverExStyle, MonitorCoverClassName, "", CoverStyle, r.left, r.top,
                                                   r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                                   wc.instance, nullptr);
        if (cover) saverRun.monitorCovers[saverRun.monitorCoverCount++] = cover;
    }
}

void RemoveMonitorCovers() {
    for (int i = 0; i < saverRun.monitorCoverCount; ++i) {
        if (plat::IsWindow(saverRun.monitorCovers[i])) plat::DestroyWindow(saverRun.monitorCovers[i]);
        saverRun.monitorCovers[i] = nullptr;
    }
    saverRun.monitorCoverCount = 0;
}

plat::LResult MonitorCoverProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    switch (message) {
    case plat::WM_SETCURSOR:
        plat::SetCursor(nullptr);
        return 1;
    case plat::WM_ERASEBKGND:
        EraseSceneWindow(window);
        return 1;
    case plat::WM_SETTEXT:
        return 0;
    // The saver decides: the same close, threshold and password rules as for input on it.
    case plat::WM_KEYDOWN:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_MOUSEMOVE:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_MBUTTONDOWN:
    case plat::WM_ACTIVATEAPP:
    case plat::WM_SYSCOMMAND:
        if (saverRun.saverWindow && plat::IsWindow(saverRun.saverWindow))
            return plat::SendMessageA(saverRun.saverWindow, message, wParam, lParam);
        break;
    case plat::WM_CLOSE:
        // A cover goes only with the saver.
        if (saverRun.saverWindow && plat::IsWindow(saverRun.saverWindow))
            plat::PostMessageA(saverRun.saverWindow, plat::WM_CLOSE, 0, 0);
        return 0;
    default:
        break;
    }
    return plat::DefWindowProcA(window, message, wParam, lParam);
}
