// nelisav-render: runs the scene headless and writes what a viewer would see:
// PNG stills of the window and an animated GIF, so the saver can be looked at
// without running it.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "driver/scene_driver.h"
#include "platform/headless/present.h"
#include "tools/render/image_out.h"
#include "tools/scene_options.h"

namespace {

const char* const Usage =
    "usage: nelisav-render [--seed T] [--monsters N] [--screen WxH] [--view WxH] [--ticks K]\n"
    "                      [--start K] [--frames DIR [--every N]] [--gif FILE [--gif-step N]] [--quiet]\n";

// An empty path means that output was not asked for. The two steps count ticks, so by default a
// PNG is kept for each tick and a GIF frame for every second one.
struct RenderOptions {
    std::string framesDir, gifPath;
    uint64_t every = 1, gifStep = 2, start = 0;
    bool quiet = false;
};

// stat follows links, so a link to a directory is accepted.
bool IsDirectory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder a file would be written in: what precedes the last slash, or here.
std::string FolderOf(const std::string& path) {
    // "a.gif" gives ".", "/a.gif" gives "/" and "out/a.gif" gives "out".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The first tick whose frame an output every `step` ticks from `start` keeps:
// tick 0 is the scene before its first tick, which is never drawn.
uint64_t FirstKeptTick(uint64_t start, uint64_t step) { return start ? start : step; }

// Handles the options that ParseSceneOption does not know. On success *i is left on the last
// argument used, and the loop in main steps past it.
bool ParseRenderOption(int argc, char** argv, int* i, RenderOptions* r, std::string* error) {
    std::string name = argv[*i];
    const char* value = *i + 1 < argc ? argv[*i + 1] : nullptr;
    // Tested before the value is looked at, because this option takes none.
    if (name == "--quiet") {
        r->quiet = true;
        return true;
    }
    // For the two paths a value only has to be present; the numeric options replace ok with their
    // own check. Steps of 0 are refused because main divides by them.
    bool ok = value != nullptr;
    if (name == "--frames") r->framesDir = value ? value : "";
    else if (name == "--gif") r->gifPath = value ? value : "";
    else if (name == "--every") ok = ParseUnsigned(value, 1000000, &r->every) && r->every > 0;
    else if (name == "--gif-step") ok = ParseUnsigned(value, 1000, &r->gifStep) && r->gifStep > 0;
    else if (name == "--start") ok = ParseUnsigned(value, 1000000000, &r->start);
    else {
        *error = "unknown option " + name;
        return false;
    }
    // An empty argument is refused too: an empty path would otherwise pass for an output not asked
    // for.
    if (!ok || (value && !*value)) {
        *error = value ? "bad value for " + name + ": " + value : "missing value for " + name;
        return false;
    }
    *i += 1;
    return true;
}

}  // namespace

// Exits with 2 when the arguments cannot be used, and with 1 when setup or writing fails.
int main(int argc, char** argv) {
    SceneOptions scene;
    scene.maxSide = MaxDrawnSide;   // larger windows draw nothing
    RenderOptions out;
    for (int i = 1; i < argc; ++i) {
        std::string error, arg = argv[i];
        // Names outside this list go to ParseRenderOption, which also reports the unknown ones. A
        // new scene option has to be added here as well as in ParseSceneOption.
        bool ok = (arg == "--seed" || arg == "--monsters" || arg == "--screen" || arg == "--view" || arg == "--ticks")
                      ? ParseSceneOption(argc, argv, &i, &scene, &error)
                      : ParseRenderOption(argc, argv, &i, &out, &error);
        if (!ok) {
            std::fprintf(stderr, "nelisav-render: %s\n", error.c_str());
            return 2;
        }
    }
    // Found out now, not after minutes of ticks with nothing written.
    if (!out.framesDir.empty() && !IsDirectory(out.framesDir)) {
        std::fprintf(stderr, "nelisav-render: --frames %s: no such directory\n", out.framesDir.c_str());
        return 2;
    }
    // Only the folder is checked here; the GIF itself is created by Open, after the scene is set
    // up.
    if (!out.gifPath.empty() && !IsDirectory(FolderOf(out.gifPath))) {
        std::fprintf(stderr, "nelisav-render: --gif %s: no such directory\n", out.gifPath.c_str());
        return 2;
    }
    if (out.framesDir.empty() && out.gifPath.empty()) {
        std::fprintf(stderr, "nelisav-render: nothing to write: give --frames DIR or --gif FILE\n%s", Usage);
        return 2;
    }
    // An output that would hold no frame is no picture at all (a GIF without
    // frames is refused by image tools).
    uint64_t ticks = static_cast<uint64_t>(scene.ticks);
    // With --start 0, --every 200 and 100 ticks the first still would be at tick 200, so the run
    // is refused; with --start 50 it is tick 50 and the run goes on.
    if (!out.framesDir.empty() && FirstKeptTick(out.start, out.every) > ticks) {
        std::fprintf(stderr, "nelisav-render: --frames %s would hold no frame: the first is at tick %llu of %llu\n",
                     out.framesDir.c_str(), static_cast<unsigned long long>(FirstKeptTick(out.start, out.every)),
                     static_cast<unsigned long long>(ticks));
        return 2;
    }
    if (!out.gifPath.empty() && FirstKeptTick(out.start, out.gifStep) > ticks) {
        std::fprintf(stderr, "nelisav-render: --gif %s would hold no frame: the first is at tick %llu of %llu\n",
                     out.gifPath.c_str(), static_cast<unsigned long long>(FirstKeptTick(out.start, out.gifStep)),
                     static_cast<unsigned long long>(ticks));
        return 2;
    }
    static Scene running;
    static Canvas canvas;
    std::string error;
    plat::Window window = SetUpHeadlessScene(scene, running, canvas, &error);
    if (!window) {
        std::fprintf(stderr, "nelisav-render: %s\n", error.c_str());
        return 1;
    }
    // The same fallback as in SetUpHeadlessScene, so the GIF gets the size of the window whose
    // surface is passed to AddFrame.
    int32_t width = scene.viewWidth ? scene.viewWidth : scene.screenWidth;
    int32_t height = scene.viewHeight ? scene.viewHeight : scene.screenHeight;
    GifWriter gif;
    // Opened after setup because the colour table is read through canvas.
    if (!out.gifPath.empty() && !gif.Open(out.gifPath, width, height, canvas.spriteSheet + 40, &error)) {
        std::fprintf(stderr, "nelisav-render: %s\n", error.c_str());
        return 1;
    }
    // GIF delays are in hundredths of a second, so the milliseconds between kept frames are
    // rounded to the nearest ten: 64 ms gives 6 and 66 ms gives 7.
    int delay = static_cast<int>((out.gifStep * SceneTickMs + 5) / 10);
    for (int64_t k = 1; k <= scene.ticks; ++k) {
        TickScene(running, canvas);
        const plat::portable::Surface* view = plat::headless::WindowSurface(window);
        uint64_t tick = static_cast<uint64_t>(k);
        // The comparison with start also guards the subtractions below, which are unsigned and
        // would wrap for earlier ticks.
        if (view && tick >= out.start) {
            bool ok = true;
            // Counted from start: --start 10 --every 5 keeps ticks 10, 15, 20 and so on.
            if (!out.framesDir.empty() && (tick - out.start) % out.every == 0) {
                char name[64];
                // Six padded digits keep the names in tick order up to 999999. Longer numbers
                // still fit, as 20 digits make 31 characters.
                std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(tick));
                ok = WritePng(out.framesDir + name, *view, &error);
            }
            // Skipped after a failed still, so that error keeps the first message.
            if (ok && !out.gifPath.empty() && (tick - out.start) % out.gifStep == 0) ok = gif.AddFrame(*view, delay, &error);
            if (!ok) {
                // The leading newline moves off the progress line, which is redrawn in place with
                // a carriage return.
                std::fprintf(stderr, "%snelisav-render: %s\n", out.quiet ? "" : "\n", error.c_str());
                // Without this the destructor would finish the GIF and leave a shortened animation
                // behind. Stills already written stay.
                gif.Discard();
                return 1;
            }
        }
        if (!out.quiet && (k % 250 == 0 || k == scene.ticks))
            std::fprintf(stderr, "\rnelisav-render: tick %lld of %lld", static_cast<long long>(k), static_cast<long long>(scene.ticks));
    }
    if (!out.quiet) std::fprintf(stderr, "\n");
    // Closed here and not left to the destructor, which would drop the error and let the run end
    // with 0.
    if (!out.gifPath.empty() && !gif.Close(&error)) {
        std::fprintf(stderr, "nelisav-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
