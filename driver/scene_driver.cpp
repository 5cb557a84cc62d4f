/*
 * Builds a scene in a window, advances it one tick at a time and frees its drawing resources.
 * Setup first releases what the canvas holds, then fills the scene with sizes, seed and actors,
 * and the canvas with sprites, back buffer, palette and timer. Each tick moves the actors before
 * ordering and drawing them. Teardown clears the handles it frees, so failed setups and repeated
 * calls can share it.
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

bool MakeBackBuffer(Canvas& canvas, int32_t width, int32_t height) {
    // The bitmap is made from the display's context because a new memory context holds a
    // monochrome bitmap, and one compatible with that would be monochrome too.
    plat::Dc display = plat::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    canvas.backBuffer = plat::CreateCompatibleDC(display);
    canvas.backBitmap = plat::CreateCompatibleBitmap(display, width, height);
    if (canvas.backBuffer && canvas.backBitmap) plat::SelectObject(canvas.backBuffer, canvas.backBitmap);
    plat::DeleteDC(display);
    // Whichever half was made stays in the canvas for TearDownScene to free.
    if (!canvas.backBuffer || !canvas.backBitmap) return false;
    FillBlack(canvas.backBuffer, width, height);
    return true;
}

SetupFailure Fail(Canvas& canvas, SetupFailure failure) {
    TearDownScene(canvas);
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

SetupFailure SetUpScene(Scene& scene, Canvas& canvas, plat::Window window, int32_t monsterCount) {
    TearDownScene(canvas);   // a scene set up again lets go of what it held first
    // Must follow the teardown: resetting the canvas earlier would lose the handles and the timer
    // still to be released.
    scene = Scene{};
    canvas = Canvas{};
    canvas.window = window;
    scene.monsterCount = monsterCount;
    plat::Rect client{};
    plat::GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    scene.viewWidth = client.right;
    scene.viewHeight = client.bottom;
    SeedRandom(scene, plat::GetTickCount());
    canvas.spriteSheet = LockBitmap("NELISAV");
    canvas.spriteMask = LockBitmap("NELIMSK");
    if (!canvas.spriteSheet || !canvas.spriteMask) return Fail(canvas, SetupFailure::BitmapMissing);
    scene.playWidth = plat::GetSystemMetrics(plat::SM_CXSCREEN);
    scene.playHeight = plat::GetSystemMetrics(plat::SM_CYSCREEN);
    // The result is kept until the end, so the actors and timer are made even without a back
    // buffer; a palette failure is reported ahead of it.
    bool drawable = MakeBackBuffer(canvas, scene.playWidth, scene.playHeight);

    // Links the free list, without which SpawnActor finds no record and returns nullptr.
    InitActorPool(scene);
    SpawnHero(scene);
    for (int32_t i = 0; i < scene.monsterCount; ++i) SpawnMonster(scene);
    if (!BuildPalette(canvas, canvas.spriteSheet)) return Fail(canvas, SetupFailure::PaletteFailed);
    // With no callback given, ticks arrive as WM_TIMER messages at the window's procedure.
    canvas.timer = plat::SetTimer(window, SceneTimerId, SceneTickMs, nullptr);
    return drawable ? SetupFailure::None : SetupFailure::BackBufferFailed;
}

void TickScene(Scene& scene, const Canvas& canvas) {
    TickAllLayers(scene);
    BuildDrawList(scene);
    SortDrawList(scene);
    RenderFrame(scene, canvas);
}

void TearDownScene(Canvas& canvas) {
    if (canvas.timer != 0) plat::KillTimer(canvas.window, canvas.timer);
    // The context goes first: a bitmap or palette still selected into it cannot be freed.
    if (canvas.backBuffer) plat::DeleteDC(canvas.backBuffer);
    if (canvas.backBitmap) plat::DeleteObject(canvas.backBitmap);
    if (canvas.palette) plat::DeleteObject(canvas.palette);
    // The window and the halftone flag stay: only what was made is gone.
    canvas.timer = 0;
    canvas.backBuffer = nullptr;
    canvas.backBitmap = nullptr;
    canvas.palette = nullptr;
    // The sprite pointers are only dropped here, not freed.
    canvas.spriteSheet = canvas.spriteMask = nullptr;
}

void EraseSceneWindow(plat::Window window) {
    plat::Dc dc = plat::GetDC(window);
    plat::Rect client{};
    plat::GetClientRect(window, &client);
    plat::FillRect(dc, &client, static_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH)));
    plat::ReleaseDC(window, dc);
}
