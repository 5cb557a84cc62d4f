/*
 * Builds, advances and frees one Scene for whoever owns the window. SetUpScene fills the caller's
 * object in a fixed order and starts the timer last; each TickScene then turns the actors' new
 * state into a drawn frame. TearDownScene releases the handles and nulls them, so it serves as the
 * failure path, the first step of a new set-up and the normal end alike.
 */
#include "driver/scene_driver.h"

#include "behaviour/hero.h"
#include "behaviour/monster.h"
#include "engine/random.h"
#include "render/compositor.h"

namespace {

void FillBlack(plat::Dc dc, int32_t width, int32_t height) {
    plat::Rect r{0, 0, width, height};
    plat::FillRect(dc, &r, static_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH)));
}

bool MakeBackBuffer(Scene& scene) {
    plat::Dc display = plat::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    scene.BackBuffer = plat::CreateCompatibleDC(display);
    // Matched to the display, not to the new memory context: that one still holds a 1x1 monochrome
    // bitmap, and a bitmap matched to it would be monochrome too.
    scene.backBitmap = plat::CreateCompatibleBitmap(display, scene.playWidth, scene.playHeight);
    if (scene.BackBuffer && scene.backBitmap) plat::SelectObject(scene.BackBuffer, scene.backBitmap);
    plat::DeleteDC(display);
    // A half-made pair stays in the scene, where TearDownScene finds and frees it.
    if (!scene.BackBuffer || !scene.backBitmap) return false;
    FillBlack(scene.BackBuffer, scene.playWidth, scene.playHeight);
    return true;
}

SetupFailure Fail(Scene& scene, SetupFailure failure) {
    TearDownScene(scene);
    return failure;
}

}  // namespace

const char* SetupFailureText(SetupFailure failure) {
    switch (failure) {
    case SetupFailure::None: return "no failure";
    case SetupFailure::BitmapMissing: return "a sprite bitmap is missing from the program's resources";
    case SetupFailure::BackBufferFailed: return "the back buffer for the screen could not be made";
    case SetupFailure::PaletteFailed: return "the palette could not be made";
    }
    return "unknown failure";
}

SetupFailure SetUpScene(Scene& scene, plat::Window window, int32_t monsterCount) {
    TearDownScene(scene);   // a scene set up again lets go of what it held first
    // This clears noHalftone as well, so the owner has to set it again after each set-up.
    scene = Scene{};
    scene.sceneWindow = window;
    scene.monsterCount = monsterCount;
    plat::Rect client{};
    plat::GetClientRect(window, &client);
    scene.viewWidth = client.right;
    scene.viewHeight = client.bottom;
    SeedRandom(scene, plat::GetTickCount());
    scene.SpriteSheet = LockBitmap("NELISAV");
    scene.SpriteMask = LockBitmap("NELIMSK");
    if (!scene.SpriteSheet || !scene.SpriteMask) return Fail(scene, SetupFailure::BitmapMissing);
    scene.playWidth = plat::GetSystemMetrics(plat::SM_CXSCREEN);
    scene.playHeight = plat::GetSystemMetrics(plat::SM_CYSCREEN);
    bool drawable = MakeBackBuffer(scene);

    // The free list and layers point into this very Scene, so from here on it must not be copied
    // or moved. Without the list SpawnActor finds no free record.
    InitActorPool(scene);
    SpawnHero(scene);
    for (int32_t i = 0; i < scene.monsterCount; ++i) SpawnMonster(scene);
    if (!BuildPalette(scene, scene.SpriteSheet)) return Fail(scene, SetupFailure::PaletteFailed);
    scene.sceneTimer = plat::SetTimer(window, SceneTimerId, SceneTickMs, nullptr);
    return drawable ? SetupFailure::None : SetupFailure::BackBufferFailed;
}

// Behaviours go first because they can release actors: the draw list holds bare pointers into the
// pool, and one built earlier could name a record already zeroed.
void TickScene(Scene& scene) {
    TickAllLayers(scene);
    BuildDrawList(scene);
    SortDrawList(scene);
    RenderFrame(scene);
}

void TearDownScene(Scene& scene) {
    if (scene.sceneTimer != 0) plat::KillTimer(scene.sceneWindow, scene.sceneTimer);
    // The context goes first: a bitmap or palette still selected into it cannot be freed.
    if (scene.BackBuffer) plat::DeleteDC(scene.BackBuffer);
    if (scene.backBitmap) plat::DeleteObject(scene.backBitmap);
    if (scene.ScenePalette) plat::DeleteObject(scene.ScenePalette);
    // The actors and sizes stay readable: only what was made is gone.
    scene.sceneTimer = 0;
    // The nulls leave a second call nothing to free, and SceneProc, which ticks only with a
    // BackBuffer, passes over timer messages still queued after KillTimer.
    scene.BackBuffer = nullptr;
    scene.backBitmap = nullptr;
    scene.ScenePalette = nullptr;
    scene.SpriteSheet = scene.SpriteMask = nullptr;
}

void EraseSceneWindow(plat::Window window) {
    plat::Dc dc = plat::GetDC(window);
    plat::Rect client{};
    plat::GetClientRect(window, &client);
    plat::FillRect(dc, &client, static_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH)));
    plat::ReleaseDC(window, dc);
}
