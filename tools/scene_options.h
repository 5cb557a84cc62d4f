// Command-line options shared by the headless scene tools.
#pragma once

#include <cstdint>
#include <string>

struct SceneOptions {
    uint32_t seed = 0;
    bool monstersGiven = false;
    int32_t monsters = 0;
    int32_t screenWidth = 1024, screenHeight = 768;
    int32_t viewWidth = 0, viewHeight = 0;   // 0: the screen size
    int64_t ticks = 100;
    // The largest side --screen and --view take. The trace follows the scene's
    // state and takes 65536 (squared distances overflow 32 bits there); what is
    // drawn must fit 16-bit window coordinates, MaxDrawnSide.
    uint64_t maxSide = 65536;
};

// Parses one option at argv[*i] (advancing *i past its value). Returns false
// with *error set for an unknown option, a missing or bad value, or a size that
// is out of range (a side of 0 or above options->maxSide).
constexpr uint64_t MaxDrawnSide = 32767;
bool ParseSceneOption(int argc, char** argv, int* i, SceneOptions* options, std::string* error);

bool ParseUnsigned(const char* text, uint64_t limit, uint64_t* value);
bool ParseSize(const char* text, uint64_t maxSide, int32_t* width, int32_t* height);

// Sets the headless platform up as the options say and sets the scene up in a
// view-size window, with the monster count the settings give; returns that
// window, or nullptr (with *error set) when the scene could not be made.
#include "engine/scene.h"
#include "render/canvas.h"
#include "platform/platform.h"
plat::Window SetUpHeadlessScene(const SceneOptions& options, Scene& scene, Canvas& canvas, std::string* error);

// Non-black pixels of the back buffer.
int64_t CountDirtyPixels(const Canvas& canvas);
