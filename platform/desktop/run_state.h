// What one run of the desktop program keeps from its start to its end, in one
// place: its clock, the test aids (test_run.h), the setting given for the run
// (profile_calls.h) and what the dialog module is loaded for. The run's start
// (main, the display) fills it in; the seam's calls, which are handed no run,
// read it through TheRun(). The termination signals keep their own (signals.cpp).
#pragma once

#include <cstdint>

#include "platform/portable/surface.h"

namespace plat::desktop {

struct DialogModule;

// The system clock moved so that its first read is a given time; unmoved when none was given.
struct ShiftedClock {
    bool given;
    uint32_t first;
    bool shiftKnown;
    uint32_t shift;

    uint32_t Read(uint32_t systemMs) {
        if (!given) return systemMs;
        if (!shiftKnown) {
            shift = first - systemMs;
            shiftKnown = true;
        }
        return systemMs + shift;
    }
};

using PresentHook = void (*)(Window, const portable::Surface&, const Rect&, const Rect&, const portable::Damage&);

// The test aids (test_run.h): the clocks moved, and a tick kept.
struct TestRun {
    ShiftedClock seed;        // the clock the scene is seeded from
    ShiftedClock moment;      // the moment that stands for the start of the run
    uint64_t freezeAfter;     // 0: every present is the display's own
    uint64_t presents;
    portable::Surface frozen; // the picture of the tick kept
    PresentHook displayPresent;
    portable::Damage unchanged;   // what a later present says changed: nothing
};

// The one value this run was given (names kept, not copied); no section: none.
struct RunSetting {
    const char* section;
    const char* key;
    int32_t value;
};

// The dialog module once loaded, and the display and scale it is loaded for.
struct DialogLoader {
    const DialogModule* module;
    const char* backend;
    int screenScale;
};

struct RunState {
    uint32_t clockOffset;     // what moves the clock for this run (MixIntoClock)
    TestRun test;
    RunSetting setting;
    DialogLoader dialog;
};

RunState& TheRun();

}  // namespace plat::desktop
