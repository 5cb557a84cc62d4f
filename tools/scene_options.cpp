/*
 * Turns command-line text into a SceneOptions, then builds a headless scene from it.
 * ParseSceneOption takes one option per call and hands its value to the strict number and size
 * parsers, which refuse stray characters and values over a limit. SetUpHeadlessScene then feeds
 * the options to the headless platform before it creates the window and the scene.
 * CountDirtyPixels measures what has been drawn afterwards.
 */
#include "tools/scene_options.h"

#include <cstring>

#include "driver/scene_driver.h"
#include "host/settings.h"
#include "platform/headless/control.h"
#include "platform/portable/surface.h"

// Takes digits only, with no sign or spaces, and leaves *value alone on failure. A null text is
// refused, so callers can pass a missing argument straight in.
bool ParseUnsigned(const char* text, uint64_t limit, uint64_t* value) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after each digit, so a long string stops early instead of overflowing: the
        // limits passed in this program are far below the 64-bit range.
        if (v > limit) return false;
    }
    *value = v;
    return true;
}

static bool ParseSigned32(const char* text, int32_t* value) {
    if (!text) return false;
    bool negative = *text == '-';
    uint64_t v;
    // Skips one sign and allows one more on the negative side, so -2147483648 is accepted and
    // 2147483648 is not. A lone sign leaves an empty text, which is refused.
    if (!ParseUnsigned(text + (negative || *text == '+'), negative ? 2147483648ull : 2147483647ull, &v)) return false;
    *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

bool ParseSize(const char* text, uint64_t maxSide, int32_t* width, int32_t* height) {
    if (!text) return false;
    // Splits at the first x: "800x600" gives 800 and 600, while "800x600x2" fails because the
    // second part is not all digits.
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, x);
    uint64_t wv, hv;
    // Both sides are parsed before either output is written, so a bad height does not leave a new
    // width behind.
    if (!ParseUnsigned(w.c_str(), maxSide, &wv) || !ParseUnsigned(x + 1, maxSide, &hv) || wv == 0 || hv == 0) return false;
    *width = static_cast<int32_t>(wv);
    *height = static_cast<int32_t>(hv);
    return true;
}

bool ParseSceneOption(int argc, char** argv, int* i, SceneOptions* o, std::string* error) {
    std::string name = argv[*i];
    const char* value = *i + 1 < argc ? argv[*i + 1] : nullptr;
    bool ok;
    uint64_t v = 0;
    if (name == "--seed") {
        ok = ParseUnsigned(value, 0xFFFFFFFFull, &v);
        o->seed = static_cast<uint32_t>(v);
    } else if (name == "--monsters") {
        ok = ParseSigned32(value, &o->monsters);
        o->monstersGiven = true;
    } else if (name == "--screen") {
        // maxSide is read at this point, so a tool with its own limit must set it before parsing.
        ok = ParseSize(value, o->maxSide, &o->screenWidth, &o->screenHeight);
    } else if (name == "--view") {
        ok = ParseSize(value, o->maxSide, &o->viewWidth, &o->viewHeight);
    } else if (name == "--ticks") {
        ok = ParseUnsigned(value, 1000000000ull, &v);
        o->ticks = static_cast<int64_t>(v);
    } else {
        *error = "unknown option " + name;
        return false;
    }
    if (!ok) {
        *error = value ? "bad value for " + name + ": " + value : "missing value for " + name;
        if (value && (name == "--screen" || name == "--view"))
            error->append(" (WxH, each side 1 to " + std::to_string(o->maxSide) + ")");
        return false;
    }
    *i += 1;
    return true;
}

plat::Window SetUpHeadlessScene(const SceneOptions& o, Scene& scene, Canvas& canvas, std::string* error) {
    using namespace plat::headless;
    Reset();
    SetScreenSize(o.screenWidth, o.screenHeight);
    SetTickCount(o.seed);
    // The count goes in as a setting and is read back and clamped below, so a number out of range
    // is not an error here.
    SetProfileSource(o.monstersGiven ? ProfileSource::Value : ProfileSource::Absent, o.monsters);
    plat::Window w = CreateTestWindow(o.viewWidth ? o.viewWidth : o.screenWidth, o.viewHeight ? o.viewHeight : o.screenHeight);
    SetupFailure failure = SetUpScene(scene, canvas, w, ClampMonsterCount(ReadMonsterCountSetting()));
    // The actors run without a back buffer, so a screen too large for one still traces.
    if (failure == SetupFailure::None || failure == SetupFailure::BackBufferFailed) return w;
    *error = SetupFailureText(failure);
    return nullptr;
}

int64_t CountDirtyPixels(const Canvas& canvas) {
    const plat::portable::Surface* s = plat::portable::SurfaceOfDc(canvas.backBuffer);
    if (!s) return 0;
    int64_t dirty = 0;
    for (int32_t y = 0; y < s->height; ++y) {
        const uint32_t* row = s->pixels + static_cast<size_t>(y) * s->stride;
        // The top byte is masked off: 0xFF000000 counts as black.
        for (int32_t x = 0; x < s->width; ++x) dirty += (row[x] & 0xFFFFFFu) != 0;
    }
    return dirty;
}
