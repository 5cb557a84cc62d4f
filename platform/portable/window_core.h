// The window core's tables and the handle rules its two halves share: the
// windows (windows.cpp) and the messages and timers (messages.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/portable/windows.h"

namespace plat::portable {

struct ClassRecord {
    bool used;
    char name[64];
    WndClass wc;
};

struct WindowRecord {
    bool used;
    bool foreign;
    bool destroying;
    bool visible;
    uint32_t generation;
    int classIndex;        // -1: no class
    WndProc proc;
    Dword style, exStyle;
    Window parent;
    Rect rect;             // in the parent's client pixels (screen pixels when top-level)
    char title[MaxTitleLength + 1];
    uintptr_t slot;        // the backend's
    LongPtr userData;      // the program's (GWLP_USERDATA)
};

struct TimerRecord {
    bool used;
    Window window;
    uintptr_t id;
    Uint period;
    uint32_t due;
};

// The window core's state. A reset (ResetWindowCore) clears it all but the
// backend's hooks and the handles' generation, so that a handle from before
// matches no window made after.
struct WindowCore {
    BackendHooks hooks;
    ClassRecord classes[MaxClasses];
    WindowRecord windows[MaxWindows];
    // Which windows wait for WM_PAINT, kept apart from their records: every look
    // at the queue asks, and this way it reads one line of memory, not every record.
    bool paintWanted[MaxWindows];
    TimerRecord timers[MaxTimers];
    Msg posted[MaxPostedMessages];
    int postedHead, postedCount;
    bool windowFreed;   // since the posted queue was last swept
    bool quitPending;
    int32_t quitCode;
    Window foreground;
    uint32_t lastGeneration;   // the newest window's; 0 before the first
};
extern WindowCore windowCore;

inline bool& NeedsPaint(const WindowRecord* r) { return windowCore.paintWanted[r - windowCore.windows]; }

// Handle value: generation in the high bits, index + 1 in the low 8.
inline Window HandleOf(int index) {
    return reinterpret_cast<Window>(static_cast<uintptr_t>(windowCore.windows[index].generation) << 8 | static_cast<uintptr_t>(index + 1));
}

inline WindowRecord* RecordOf(Window w) {
    uintptr_t v = reinterpret_cast<uintptr_t>(w);
    uintptr_t index = (v & 0xFF) - 1;
    if (v == 0 || index >= static_cast<uintptr_t>(MaxWindows)) return nullptr;
    WindowRecord& r = windowCore.windows[index];
    if (!r.used || r.generation != (v >> 8)) return nullptr;
    return &r;
}

inline uint32_t Now() { return windowCore.hooks.clockMs ? windowCore.hooks.clockMs() : 0; }

inline void Note(const char* call, Window w, uintptr_t a, intptr_t b) {
    if (windowCore.hooks.noteCall) windowCore.hooks.noteCall(call, w, a, b);
}

// Copies text into out (size bytes), cut short to fit, always ended.
void CopyText(char* out, size_t size, const char* text);

}  // namespace plat::portable
