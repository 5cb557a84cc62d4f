// A clean scene for each test: empty pool and layers, the scene's state reset,
// the headless platform at a known screen, and the bitmaps located. The tests
// work on the scene of one run of the host, so the ones that go through the
// saver window's procedure see the same scene as the ones that call behaviours.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "behaviour/hero.h"
#include "behaviour/monster.h"
#include "behaviour/spell.h"
#include "driver/scene_driver.h"
#include "engine/random.h"
#include "host/input.h"
#include "host/run.h"
#include "platform/headless/control.h"
#include "platform/headless/present.h"
#include "platform/portable/surface.h"
#include "render/compositor.h"

inline SaverRun sceneRun;
inline Scene& scene = sceneRun.scene;
inline Canvas& canvas = sceneRun.canvas;

inline void ResetSceneGlobals(int32_t width = 1024, int32_t height = 768) {
    TearDownScene(canvas);
    scene = Scene{};
    InitActorPool(scene);
    scene.playWidth = scene.viewWidth = width;
    scene.playHeight = scene.viewHeight = height;
}

// Builds the scene the way the saver window does, in a headless window.
inline plat::Window BuildScene(uint32_t seed, int32_t monsters, int32_t screenW = 1024, int32_t screenH = 768,
                               int32_t viewW = 0, int32_t viewH = 0) {
    using namespace plat::headless;
    ResetSceneGlobals();
    Reset();
    SetScreenSize(screenW, screenH);
    SetTickCount(seed);
    SetProfileSource(ProfileSource::Value, monsters);
    plat::Window w = CreateTestWindow(viewW ? viewW : screenW, viewH ? viewH : screenH);
    SceneProc(sceneRun, w, plat::WM_CREATE, 0, 0);
    return w;
}

inline std::vector<Actor*> LayerActors(int layer) {
    std::vector<Actor*> out;
    for (Actor* a = FirstInLayer(scene, layer); !IsLayerEnd(scene, layer, a); a = a->next) out.push_back(a);
    return out;
}

inline int64_t NonBlackPixels(const plat::portable::Surface& s) {
    int64_t n = 0;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) n += (s.pixels[static_cast<size_t>(y) * s.stride + x] & 0xFFFFFF) != 0;
    return n;
}

// A monster placed by hand, as the spell and hero tests need them.
inline Actor* PlaceMonster(int32_t x, int32_t y, uint16_t kind = 0, uint16_t state = StateRoaming) {
    Actor* m = SpawnActor(scene, MonsterWalkS, LayerMonster);
    m->flags = FlagDrawAlways | FlagDrawOnce;
    m->mode = kind;
    m->dir = South;
    m->anim = MonsterWalkAnim[kind][South];
    m->x = x;
    m->y = y;
    m->depth = y;
    m->scale = 200;
    m->dx = m->dy = 4;
    m->state = state;
    m->counter = 100;
    return m;
}

inline Actor* PlaceHero(int32_t x, int32_t y, uint16_t dir = South) {
    Actor* h = SpawnActor(scene, HeroIdle, LayerHero);
    h->flags = FlagDrawAlways | FlagDrawOnce;
    h->x = x;
    h->y = y;
    h->depth = y;
    h->dir = dir;
    h->scale = 200;
    h->dx = h->dy = 4;
    h->counter = 2;
    SelectHeroIdleScript(h);
    return h;
}
