// Opens the Wayland display, shows a -window frame and a full-screen window
// filled with one colour, waits for a key on the full-screen window and
// closes the display; then does it all again in the same process, where
// nothing of the first connection may be left. Says "shown N" once round N's
// windows are up and "key N" once its key came and the display is closed.
#include <cstdio>

#include "platform/platform.h"
#include "platform/portable/surface.h"
#include "platform/wayland/wl_backend.h"

namespace {

constexpr uint32_t Colour = 0x2060A0;   // the screenshot looks for it
bool keyed = false;

plat::LResult Proc(plat::Window w, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    if (message == plat::WM_KEYDOWN) keyed = true;
    return plat::DefWindowProcA(w, message, wParam, lParam);
}

int Failed(const char* what, int round) {
    std::fprintf(stderr, "round %d: %s\n", round, what);
    return 1;
}

int Round(int round) {
    const plat::desktop::DesktopDisplay& display = plat::wayland::Display();
    if (!display.start()) return Failed("the display did not start", round);
    unsigned long id = display.trialFrame(320, 200, "reopen");
    const char* why = nullptr;
    plat::Window frame = id ? display.adopt(id, &why) : nullptr;
    if (!frame) return Failed("no -window frame", round);
    int32_t width = plat::GetSystemMetrics(plat::SM_CXSCREEN), height = plat::GetSystemMetrics(plat::SM_CYSCREEN);
    plat::Window full = plat::CreateWindowExA(plat::WS_EX_TOPMOST, "reopen", "reopen", plat::WS_POPUP | plat::WS_VISIBLE,
                                              0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    if (!full) return Failed("no full-screen window", round);
    plat::portable::FillWindowRect(full, plat::Rect{0, 0, width, height}, Colour);
    std::printf("shown %d\n", round);
    std::fflush(stdout);
    keyed = false;
    plat::Msg msg{};
    while (!keyed && plat::GetMessageA(&msg, nullptr, 0, 0) > 0) plat::DispatchMessageA(&msg);
    if (!keyed) return Failed("the run ended without a key", round);
    plat::DestroyWindow(full);
    plat::DestroyWindow(frame);
    display.close();
    std::printf("key %d\n", round);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main() {
    plat::WndClass wc{};
    wc.wndProc = Proc;
    wc.className = "reopen";
    if (!plat::RegisterClassA(&wc)) return Failed("no window class", 0);
    for (int round = 1; round <= 2; ++round)
        if (int failed = Round(round)) return failed;
    return 0;
}
