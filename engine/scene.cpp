/*
 * Runs one animation whose state lives in globals, so a process holds a single scene. SceneProc
 * drives it from window messages: creation sets the globals up, timer messages advance and draw a
 * frame, and destruction stops the timer and posts the quit. Creation and background erasing are
 * answered here; the other messages go on to DefaultSaverProc, after the scene's own work if there
 * is any.
 */
#include "engine/scene.h"

#include "behaviour/hero.h"
#include "behaviour/monster.h"
#include "engine/actor.h"
#include "engine/random.h"
#include "host/input.h"
#include "host/settings.h"
#include "render/compositor.h"

plat::Window sceneWindow;
int32_t monsterCount;
int32_t viewWidth, viewHeight;
// The screen's size, not the window's: the back buffer is made this large even when the client
// area in viewWidth and viewHeight is smaller.
int32_t playWidth, playHeight;
const uint8_t* SpriteSheet;
const uint8_t* SpriteMask;
plat::Dc BackBuffer;
plat::Palette ScenePalette;
uintptr_t sceneTimer;

namespace {

// The pointer leads into the module's own resource data, so it is read-only and not freed. An
// RT_BITMAP resource has no file header: the bytes start at the bitmap's info header.
const uint8_t* LockBitmap(const char* name) {
    plat::Module self = plat::GetModuleHandleA(nullptr);
    plat::ResourceInfo info = plat::FindResourceA(self, name, plat::RT_BITMAP);
    return static_cast<const uint8_t*>(plat::LockResource(plat::LoadResource(self, info)));
}

void FillBlack(plat::Dc dc, int32_t width, int32_t height) {
    plat::Rect r{0, 0, width, height};
    plat::FillRect(dc, &r, static_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH)));
}

}  // namespace

void SetUpScene(plat::Window window) {
    monsterCount = ClampMonsterCount(ReadMonsterCountSetting());
    plat::Rect client{};
    plat::GetClientRect(window, &client);
    viewWidth = client.right;
    viewHeight = client.bottom;
    SeedRandom(plat::GetTickCount());
    SpriteSheet = LockBitmap("NELISAV");
    SpriteMask = LockBitmap("NELIMSK");
    playWidth = plat::GetSystemMetrics(plat::SM_CXSCREEN);
    playHeight = plat::GetSystemMetrics(plat::SM_CYSCREEN);

    plat::Dc display = plat::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    BackBuffer = plat::CreateCompatibleDC(display);
    plat::SelectObject(BackBuffer, plat::CreateCompatibleBitmap(display, playWidth, playHeight));
    plat::DeleteDC(display);
    // A new bitmap's contents are undefined, so it is blacked before the first frame is drawn on
    // it.
    FillBlack(BackBuffer, playWidth, playHeight);

    InitActorPool();
    SpawnHero();
    for (int32_t i = 0; i < monsterCount; ++i) SpawnMonster();
    BuildPalette("NELISAV");
    // Started last, once the buffer, actors and palette that a tick uses have been set up.
    sceneTimer = plat::SetTimer(window, SceneTimerId, SceneTickMs, nullptr);
}

void TickScene() {
    TickAllLayers();
    BuildDrawList();
    SortDrawList();
    RenderFrame();
}

void TearDownScene(plat::Window window) {
    if (sceneTimer != 0) plat::KillTimer(window, sceneTimer);
    plat::DeleteDC(BackBuffer);
    plat::PostQuitMessage(0);
}

plat::LResult SceneProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    // Set before the switch, so that set-up during WM_CREATE already finds the window here.
    sceneWindow = window;
    switch (message) {
    case plat::WM_CREATE:
        SetUpScene(window);
        return 0;
    // The timer's identifier in wParam is not checked, so a message from another timer on this
    // window also advances the scene by one tick.
    case plat::WM_TIMER:
        TickScene();
        break;
    case plat::WM_ERASEBKGND: {
        plat::Dc dc = plat::GetDC(window);
        plat::Rect client{};
        plat::GetClientRect(window, &client);
        plat::FillRect(dc, &client, static_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH)));
        plat::ReleaseDC(window, dc);
        return 0;
    }
    case plat::WM_DESTROY:
        TearDownScene(window);
        break;
    default:
        break;
    }
    return DefaultSaverProc(window, message, wParam, lParam);
}
