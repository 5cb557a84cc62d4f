/*
 * Gives each test a fresh headless platform and makes saver windows tied to a run. The run goes in
 * as the window's creation parameter, so it must outlive the window. Clean-up frees the scene
 * before the platform is reset, because the platform forgets the scene's window at that point.
 * Posted messages wait in the queue until a test dispatches them, which lets it count them first.
 */
#include "tests/host/host_fixture.h"

#include <fstream>
#include <sstream>
#include <filesystem>
#include <cstdlib>

#include "driver/scene_driver.h"
#include "host/input.h"
#include "host/shell.h"
#include "platform/portable/windows.h"

void HostTest::SetUp() {
    ResetRun();   // frees a scene left set up, before the platform forgets its windows
    plat::headless::Reset();
}

void HostTest::TearDown() {
    if (!tempDir.empty()) std::filesystem::remove_all(tempDir);
    ResetRun();
    plat::headless::Reset();
}

void HostTest::ResetRun() {
    // Has to come before the assignment, which would overwrite the handles needed to free the
    // scene.
    TearDownScene(run.canvas);
    run = SaverRun{};
}

plat::Window HostTest::MakeSaverWindow(plat::Window parent, SaverRun* of) {
    SaverRun& owner = of ? *of : run;
    plat::WndClass wc{};
    wc.wndProc = SaverShellProc;
    wc.className = SaverClassName;
    plat::RegisterClassA(&wc);
    if (parent) {
        // Set before creation, so WM_CREATE already sees it. Nothing here clears it: a full-screen
        // window made later on the same run needs the caller to do so.
        owner.previewMode = true;
        plat::Rect r{};
        plat::GetClientRect(parent, &r);
        return plat::CreateWindowExA(0, SaverClassName, PreviewTitle, 0x52000000u, 0, 0, r.right, r.bottom, parent,
                                     nullptr, nullptr, &owner);
    }
    return plat::CreateWindowExA(plat::WS_EX_TOPMOST, SaverClassName, FullScreenTitle, 0x96000000u, 0, 0,
                                 plat::GetSystemMetrics(plat::SM_CXSCREEN), plat::GetSystemMetrics(plat::SM_CYSCREEN),
                                 nullptr, nullptr, nullptr, &owner);
}

void HostTest::DispatchQueued() {
    plat::Msg msg{};
    // The quit stays queued, so a test can see that the loop would end.
    for (int guard = 0; guard < 1000 && plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_NOREMOVE); ++guard) {
        if (msg.message == plat::WM_QUIT) break;
        plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE);
        plat::DispatchMessageA(&msg);
    }
}

int HostTest::Queued(plat::Window w, plat::Uint message) {
    int n = 0;
    plat::Msg msg{};
    // Reads by position and removes nothing, so repeated counts add up until the queue is
    // dispatched.
    for (int i = 0; plat::portable::PostedMessageAt(i, &msg); ++i) n += msg.window == w && msg.message == message;
    return n;
}

const std::string& HostTest::TempDir() {
    if (tempDir.empty()) {
        char pattern[] = "/tmp/nelisav-host-XXXXXX";
        const char* made = mkdtemp(pattern);
        tempDir = made ? made : "/tmp";
    }
    return tempDir;
}

plat::Window AsWindow(uint32_t handle) { return reinterpret_cast<plat::Window>(static_cast<uintptr_t>(handle)); }
// Keeps only the low 32 bits of the handle.
uint32_t HandleValue(plat::Window w) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}
