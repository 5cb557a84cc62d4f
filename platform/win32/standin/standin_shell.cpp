// Throw-away stand-in for the saver shell: full screen with the scene, nothing else.
#include "platform/platform.h"
#include "engine/scene.h"

// Opens one topmost window the size of the primary screen, with SceneProc handling its messages,
// and pumps them until a quit message arrives. It then ends the process instead of returning.
void SaverStart() {
    plat::Module self = plat::GetModuleHandleA(nullptr);
    plat::WndClass wc{};
    wc.style = 0x2B;
    wc.wndProc = SceneProc;
    wc.instance = self;
    wc.background = plat::GetStockObject(plat::BLACK_BRUSH);
    wc.className = "WindowsScreenSaverClass";
    plat::RegisterClassA(&wc);
    plat::Window w = plat::CreateWindowExA(plat::WS_EX_TOPMOST, wc.className, "Screen Saver", 0x96000000u, 0, 0,
                                           plat::GetSystemMetrics(plat::SM_CXSCREEN),
                                           plat::GetSystemMetrics(plat::SM_CYSCREEN), nullptr, nullptr, self, nullptr);
    // Zeroed because the loop is skipped when no window was created: wParam, and so the exit code,
    // is then 0.
    plat::Msg msg{};
    while (w && plat::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessageA(&msg);
    }
    plat::ExitProcess(static_cast<plat::Uint>(msg.wParam));
}
