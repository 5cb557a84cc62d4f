// nelisav-trace: runs the scene headless, with no window and no clock, and
// prints its whole state after setup and after every tick, one JSON object a line.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "behaviour/behaviour_names.h"
#include "behaviour/hero.h"
#include "behaviour/spell.h"
#include "behaviour/monster.h"
#include "engine/actor.h"
#include "driver/scene_driver.h"
#include "tools/scene_options.h"

namespace {

// Holds the JSON line being built. PrintState clears it, the helpers append to it, and it is
// written in one go.
std::string line;

// Formats into a fixed buffer, so the text of one call must stay below 256 characters; longer
// output is put together from several calls. The attribute lets the compiler check the arguments
// against the format.
[[gnu::format(printf, 1, 2)]] void Append(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    line.append(buf, static_cast<size_t>(n));
}

void AppendActor(const Scene& scene, const Actor* a) {
    ScriptPlace place{};
    // Tells whether anim points into a known script. Only then are place and *a->anim read;
    // otherwise the four script fields are printed as null, so every actor has the same keys.
    bool located = LocateScript(a->anim, &place);
    Append("{\"i\":%d,\"b\":\"%s\",\"flags\":%" PRIu32 ",\"axisToggle\":%" PRIu32, PoolIndex(scene, a), BehaviourName(a->behaviour),
           a->flags, a->axisToggle);
    Append(",\"x\":%d,\"y\":%d,\"depth\":%d,\"dx\":%d,\"dy\":%d,\"aux0\":%d,\"aux1\":%d,\"drawnX\":%d,\"drawnY\":%d",
           a->x, a->y, a->depth, a->dx, a->dy, a->aux0, a->aux1, a->drawnX, a->drawnY);
    Append(",\"counter\":%u,\"scale\":%u,\"state\":%u,\"dir\":%u,\"mode\":%u", a->counter, a->scale, a->state, a->dir, a->mode);
    // Either branch also closes the object opened by the first Append.
    if (located)
        Append(",\"script\":\"%s\",\"key\":%d,\"entry\":%d,\"frame\":%u}", ScriptFamilyName(place.family), place.key,
               place.entry, *a->anim);
    else
        Append(",\"script\":null,\"key\":null,\"entry\":null,\"frame\":null}");
}

// With afterTick false, for the state right after setup, the draw list is printed empty and the
// dirty count as 0, without looking at either.
void PrintState(Scene& scene, const Canvas& canvas, int64_t tick, bool afterTick) {
    line.clear();
    Append("{\"tick\":%" PRId64 ",\"rng\":%" PRIu32 ",\"hitCount\":%d,\"heroFlinchToggle\":%d,\"monsterShakeToggle\":%d",
           tick, scene.randomState, scene.hitCount, scene.heroFlinchToggle, scene.monsterShakeToggle);
    if (scene.targetMonster) Append(",\"target\":%d", PoolIndex(scene, scene.targetMonster));
    else line += ",\"target\":null";
    line += ",\"layers\":[";
    for (int layer = 0; layer < LayerCount; ++layer) {
        // Each layer gets its own array, empty or not, so the position in "layers" is the layer
        // number.
        line += layer ? ",[" : "[";
        bool first = true;
        // The end of a layer is found with IsLayerEnd and not by a null link.
        for (Actor* a = FirstInLayer(scene, layer); !IsLayerEnd(scene, layer, a); a = a->next) {
            if (!first) line += ",";
            AppendActor(scene, a);
            first = false;
        }
        line += "]";
    }
    line += "],\"drawList\":[";
    // The list ends at its first null entry, or at PoolSize when it is full.
    if (afterTick)
        for (int i = 0; i < PoolSize && scene.drawList[i]; ++i) Append(i ? ",%d" : "%d", PoolIndex(scene, scene.drawList[i]));
    line += "],\"free\":[";
    bool first = true;
    // Free actors are chained through freeLink, not next, and are printed in chain order.
    for (Actor* a = scene.pool.firstFree; a; a = a->freeLink) {
        Append(first ? "%d" : ",%d", PoolIndex(scene, a));
        first = false;
    }
    Append("],\"dirty\":%" PRId64 "}\n", afterTick ? CountDirtyPixels(canvas) : int64_t{0});
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    SceneOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string error;
        // All arguments are scene options here, and maxSide keeps its default, so larger sizes are
        // accepted than in the render tool.
        if (!ParseSceneOption(argc, argv, &i, &options, &error)) {
            std::fprintf(stderr, "nelisav-trace: %s\n", error.c_str());
            return 2;
        }
    }
    static Scene scene;
    static Canvas canvas;
    std::string error;
    if (!SetUpHeadlessScene(options, scene, canvas, &error)) {
        std::fprintf(stderr, "nelisav-trace: %s\n", error.c_str());
        return 1;
    }
    // Tick 0 is the state before the first TickScene, so a run of K ticks prints K + 1 lines.
    PrintState(scene, canvas, 0, false);
    for (int64_t k = 1; k <= options.ticks; ++k) {
        TickScene(scene, canvas);
        PrintState(scene, canvas, k, true);
    }
    TearDownScene(canvas);
    // Output may still sit in the stdio buffer; flushing it here lets a failed write show in the
    // exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
