#include "platform/desktop/test_run.h"

#include <cstdlib>
#include <cstring>

#include "platform/desktop/run_state.h"
#include "platform/portable/windows.h"

namespace plat::desktop {

namespace {

using namespace portable;

// A whole decimal number below limit, nothing else around it.
bool ReadNumber(const char* name, uint64_t limit, uint64_t* value) {
    const char* text = std::getenv(name);
    if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 19) return false;
    *value = std::strtoull(text, nullptr, 10);
    return *value < limit;
}

// One present goes to the scene's window each tick: the Nth goes out as it is and is kept. Every later
// one stands for it, saying nothing changed, so the window keeps what the Nth drew by its own damage;
// where the display must draw the window whole again (an expose, a buffer it could not draw into
// before), it draws the kept picture.
void KeepingPresent(Window w, const Surface& src, const Rect& srcRect, const Rect& dstRect, const Damage& damage) {
    TestRun& t = TheRun().test;
    if (++t.presents < t.freezeAfter) return t.displayPresent(w, src, srcRect, dstRect, damage);
    if (t.presents == t.freezeAfter && AllocateSurface(&t.frozen, src.width, src.height)) {
        for (int32_t y = 0; y < src.height; ++y)
            std::memcpy(t.frozen.pixels + static_cast<size_t>(y) * t.frozen.stride,
                        src.pixels + static_cast<size_t>(y) * src.stride, sizeof(uint32_t) * src.width);
    }
    bool kept = t.presents == t.freezeAfter;
    t.displayPresent(w, t.frozen.pixels ? t.frozen : src, srcRect, dstRect, kept ? damage : t.unchanged);
}

}  // namespace

void StartTestRun() {
    TestRun& t = TheRun().test;
    uint64_t value = 0;
    if (ReadNumber("NELISAV_TEST_SEED", uint64_t{1} << 32, &value)) {
        t.seed.given = true;
        t.seed.first = static_cast<uint32_t>(value);
    }
    if (ReadNumber("NELISAV_TEST_MOMENT", uint64_t{1} << 32, &value)) {
        t.moment.given = true;
        t.moment.first = static_cast<uint32_t>(value);
    }
    if (ReadNumber("NELISAV_TEST_TICKS", uint64_t{1} << 40, &value) && value > 0 && Hooks().present) {
        t.freezeAfter = value;
        BackendHooks hooks = Hooks();
        t.displayPresent = hooks.present;
        hooks.present = KeepingPresent;
        SetBackendHooks(hooks);
    }
}

uint32_t TestRunMoment(uint32_t systemMs) { return TheRun().test.moment.Read(systemMs); }

uint32_t TestRunClock(uint32_t systemMs) { return TheRun().test.seed.Read(systemMs); }

}  // namespace plat::desktop
