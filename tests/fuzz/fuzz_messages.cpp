// Random message sequences through the saver window: SaverShellProc in front,
// SceneProc and DefaultSaverProc behind, on the headless backend, in full
// screen and preview, with and without a password on the 95 family.
#include <cstdint>
#include <cstdlib>

#include "driver/scene_driver.h"
#include "host/input.h"
#include "host/shell.h"
#include "platform/headless/control.h"

namespace {

// Hands out the fuzz bytes in order. Past the end it gives zeros and at stays at size, so a step
// cut short still completes and the loop over the input ends.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | static_cast<uint32_t>(Byte()) << 24; }
};

constexpr plat::Uint Messages[] = {
    plat::WM_CREATE, plat::WM_DESTROY, plat::WM_SETTEXT, plat::WM_PAINT, plat::WM_CLOSE, plat::WM_ERASEBKGND,
    plat::WM_SHOWWINDOW, plat::WM_ACTIVATEAPP, plat::WM_SETCURSOR, plat::WM_HELP, plat::WM_CONTEXTMENU,
    plat::WM_KEYDOWN, plat::WM_KEYUP, plat::WM_CHAR, plat::WM_SYSKEYDOWN, plat::WM_SYSCOMMAND, plat::WM_TIMER,
    plat::WM_MOUSEMOVE, plat::WM_LBUTTONDOWN, plat::WM_RBUTTONDOWN, plat::WM_MBUTTONDOWN, plat::WM_MOUSEWHEEL,
    plat::WM_APP, plat::WM_NULL,
};
constexpr plat::WParam Commands[] = {plat::SC_NEXTWINDOW, plat::SC_PREVWINDOW, plat::SC_SCREENSAVE, plat::SC_CLOSE, 0};

// The verifier script is registered with a null context, so the callback reaches the input through
// this pointer, set anew on each run.
Input* current;

plat::Bool Verifier(plat::Window w, void*) {
    // The prompt runs its own loop: let a few of the saver's own messages through.
    plat::Msg msg{};
    for (int i = 0; i < 3 && plat::PeekMessageA(&msg, w, 0, 0, plat::PM_REMOVE); ++i)
        if (msg.message != plat::WM_QUIT) plat::DispatchMessageA(&msg);
    return current->Byte() & 1;
}

// Looks before it removes, so a quit stays queued and stops later calls as well. The cap of 64
// ends the loop even when handling a message queues another.
void Pump() {
    plat::Msg msg{};
    for (int i = 0; i < 64 && plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_NOREMOVE); ++i) {
        if (msg.message == plat::WM_QUIT) return;
        plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE);
        plat::DispatchMessageA(&msg);
    }
}

}  // namespace

// The first byte sets the run up: bit 0 preview, bit 1 the 95 family, bit 2 a password, bit 3 an
// input method; 6 is a protected full-screen saver on the 95 family. Four bytes give the start
// tick, then each loop turn decodes one step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size, 0};
    current = &in;
    plat::headless::Reset();
    SaverRun run{};
    plat::headless::SetScreenSize(32, 24);   // the scene's surfaces stay small
    uint8_t setup = in.Byte();
    bool preview = setup & 1;
    if (setup & 2) plat::headless::SetPlatformId(plat::VER_PLATFORM_WIN32_WINDOWS);
    if (setup & 4) {
        uint32_t one = 1;
        plat::headless::SetUsePasswordValue(&one, 4);
    }
    plat::headless::SetImeLoaded(setup & 8);
    plat::headless::SetVerifierScript(Verifier, nullptr);
    plat::headless::SetTickCount(in.Word());

    // Must precede the load below, which does nothing off the 95 family.
    run.win95Family = setup & 2;
    plat::Window parent = preview ? plat::headless::CreateTestWindow(16, 12) : nullptr;
    if (!preview) LoadPasswordVerifier(run);
    run.previewMode = preview;
    plat::WndClass wc{};
    wc.wndProc = SaverShellProc;
    wc.className = SaverClassName;
    plat::RegisterClassA(&wc);
    plat::Window w = plat::CreateWindowExA(0, SaverClassName, "Screen Saver", preview ? 0x52000000u : 0x96000000u, 0, 0,
                                           preview ? 16 : 32, preview ? 12 : 24, parent, nullptr, nullptr, &run);
    if (!w) std::abort();

    while (in.at < in.size && plat::IsWindow(w)) {
        uint8_t op = in.Byte();
        uint8_t pick = in.Byte();
        // With bit 7 of op set, the message number is the low 16 bits of four more bytes, which
        // reaches numbers the table lacks.
        plat::Uint message = (op & 0x80) ? (in.Word() & 0xFFFF) : Messages[pick % (sizeof Messages / sizeof *Messages)];
        if (message == plat::WM_CREATE || message == plat::WM_DESTROY) message = plat::WM_NULL;   // the window's own
        plat::WParam wParam = message == plat::WM_SYSCOMMAND ? Commands[in.Byte() % 5] : in.Byte();
        // WM_SETTEXT carries a pointer, so it gets a real string; a random byte would be read as
        // an address.
        plat::LParam lParam = message == plat::WM_SETTEXT ? reinterpret_cast<plat::LParam>("x") : in.Byte();
        plat::headless::SetCursorPosition(static_cast<int8_t>(in.Byte()), static_cast<int8_t>(in.Byte()));
        plat::headless::AdvanceTicks(in.Byte());
        switch (op & 3) {
        case 0: plat::SendMessageA(w, message, wParam, lParam); break;
        case 1: plat::PostMessageA(w, message, wParam, lParam); break;
        case 2: DefaultSaverProc(run, w, message, wParam, lParam); break;
        case 3: Pump(); break;
        }
        if (op & 0x40) Pump();
        // Needs bits 2 to 5 of op together. The preview is a child and goes with its parent, which
        // ends the loop.
        if (preview && (op & 0x3C) == 0x3C) plat::DestroyWindow(parent);   // the settings closed
        if (run.previewMode && run.closeAllowed) std::abort();   // a preview never grants a close
    }
    plat::DestroyWindow(preview ? parent : w);
    Pump();
    UnloadPasswordVerifier(run);
    // Whatever the sequence was, the window must be gone, no prompt marked as running, the
    // password module released and the scene freed.
    if (plat::IsWindow(w) || run.verifying) std::abort();
    if (plat::headless::ModuleLoadCount("PASSWORD.CPL") != 0) std::abort();
    if (run.canvas.backBuffer || run.canvas.palette) std::abort();   // the window took its scene along
    return 0;
}
