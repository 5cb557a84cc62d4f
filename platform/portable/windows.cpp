// The window core: fixed tables of windows, classes, timers and posted
// messages, and the message retrieval rules the saver's loops depend on.
#include "platform/portable/windows.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace plat {

namespace portable {
namespace {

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
WindowCore core;

bool& NeedsPaint(const WindowRecord* r) { return core.paintWanted[r - core.windows]; }

// Handle value: generation in the high bits, index + 1 in the low 8.
Window HandleOf(int index) {
    return reinterpret_cast<Window>(static_cast<uintptr_t>(core.windows[index].generation) << 8 | static_cast<uintptr_t>(index + 1));
}

WindowRecord* RecordOf(Window w) {
    uintptr_t v = reinterpret_cast<uintptr_t>(w);
    uintptr_t index = (v & 0xFF) - 1;
    if (v == 0 || index >= static_cast<uintptr_t>(MaxWindows)) return nullptr;
    WindowRecord& r = core.windows[index];
    if (!r.used || r.generation != (v >> 8)) return nullptr;
    return &r;
}

uint32_t Now() { return core.hooks.clockMs ? core.hooks.clockMs() : 0; }

void Note(const char* call, Window w, uintptr_t a, intptr_t b) {
    if (core.hooks.noteCall) core.hooks.noteCall(call, w, a, b);
}

void CopyText(char* out, size_t size, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n >= size) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

int FindClass(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < MaxClasses; ++i)
        if (core.classes[i].used && strcasecmp(core.classes[i].name, name) == 0) return i;
    return -1;
}

Window NewWindow(Window parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    for (int i = 0; i < MaxWindows; ++i) {
        WindowRecord& r = core.windows[i];
        if (r.used) continue;
        r = WindowRecord{};
        core.paintWanted[i] = false;
        r.used = true;
        core.lastGeneration = core.lastGeneration >= 0x7FFFFF ? 1 : core.lastGeneration + 1;
        r.generation = core.lastGeneration;
        r.classIndex = -1;
        r.parent = parent;
        r.rect = Rect{x, y, x + width, y + height};
        return HandleOf(i);
    }
    return nullptr;
}

void FreeRecord(WindowRecord* r) {
    Window w = HandleOf(static_cast<int>(r - core.windows));
    for (TimerRecord& t : core.timers)
        if (t.used && t.window == w) t.used = false;
    if (core.foreground == w) core.foreground = nullptr;
    NeedsPaint(r) = false;
    r->used = false;
    core.windowFreed = true;
}

bool Matches(const Msg& m, Window w, Uint filterMin, Uint filterMax) {
    if (w && m.window != w) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return m.message >= filterMin && m.message <= filterMax;
}

Msg& PostedAt(int i) { return core.posted[(core.postedHead + i) % MaxPostedMessages]; }

void RemovePosted(int i) {
    for (int k = i; k > 0; --k) PostedAt(k) = PostedAt(k - 1);
    core.postedHead = (core.postedHead + 1) % MaxPostedMessages;
    --core.postedCount;
}

// Drops messages for windows that died while they waited. A full queue is
// long: it is looked through only after a window went.
void DropDeadMessages() {
    if (!core.windowFreed) return;
    core.windowFreed = false;
    for (int i = 0; i < core.postedCount;) {
        if (PostedAt(i).window && !RecordOf(PostedAt(i).window)) RemovePosted(i);
        else ++i;
    }
}

bool Due(const TimerRecord& t, uint32_t now) { return static_cast<int32_t>(now - t.due) >= 0; }

// One pass over what can be retrieved, in the core's order.
bool TakeMessage(Msg* out, Window w, Uint filterMin, Uint filterMax, bool remove) {
    DropDeadMessages();
    for (int i = 0; i < core.postedCount; ++i) {
        if (!Matches(PostedAt(i), w, filterMin, filterMax)) continue;
        *out = PostedAt(i);
        if (remove) RemovePosted(i);
        return true;
    }
    if (core.quitPending && Matches(Msg{nullptr, WM_QUIT, 0, 0, 0, {}}, nullptr, filterMin, filterMax)) {
        *out = Msg{nullptr, WM_QUIT, static_cast<WParam>(static_cast<intptr_t>(core.quitCode)), 0, Now(), {}};
        if (remove) core.quitPending = false;
        return true;
    }
    for (int i = 0; i < MaxWindows; ++i) {
        if (!core.paintWanted[i] || !core.windows[i].used) continue;   // the clock is read only for a message that may go out
        Msg m{HandleOf(i), WM_PAINT, 0, 0, Now(), {}};
        if (!Matches(m, w, filterMin, filterMax)) continue;
        *out = m;   // stays marked until DefWindowProcA validates it
        return true;
    }
    uint32_t now = Now();
    for (TimerRecord& t : core.timers) {
        Msg m{t.window, WM_TIMER, t.id, 0, now, {}};
        if (!t.used || !Due(t, now) || !Matches(m, w, filterMin, filterMax)) continue;
        *out = m;
        if (remove) t.due = now + t.period;
        return true;
    }
    return false;
}

int32_t WaitTimeout() {
    uint32_t now = Now();
    int64_t best = -1;
    for (const TimerRecord& t : core.timers) {
        if (!t.used) continue;
        int64_t left = Due(t, now) ? 0 : static_cast<int64_t>(static_cast<uint32_t>(t.due - now));
        if (best < 0 || left < best) best = left;
    }
    return static_cast<int32_t>(best);
}

void Pump(int32_t timeoutMs) {
    if (core.hooks.waitEvents) core.hooks.waitEvents(timeoutMs);
}

void DestroyTree(Window w) {
    WindowRecord* r = RecordOf(w);
    if (!r || r->destroying) return;
    r->destroying = true;
    if (r->visible && core.hooks.showNative && !r->foreign) core.hooks.showNative(w, false);
    r->visible = false;
    if (r->proc) r->proc(w, WM_DESTROY, 0, 0);
    for (int i = 0; i < MaxWindows; ++i)
        if (core.windows[i].used && core.windows[i].parent == w) DestroyTree(HandleOf(i));
    r = RecordOf(w);   // the procedure cannot free it, but stay safe
    if (!r) return;
    if (core.hooks.destroyNative && !r->foreign) core.hooks.destroyNative(w);
    FreeRecord(r);
}

}  // namespace

void SetBackendHooks(const BackendHooks& h) { core.hooks = h; }
const BackendHooks& Hooks() { return core.hooks; }

void ResetWindowCore() {
    BackendHooks hooks = core.hooks;
    uint32_t generation = core.lastGeneration;
    core = {};
    core.hooks = hooks;
    core.lastGeneration = generation;
}

bool GetWindowInfo(Window w, WindowInfo* info) {
    WindowRecord* r = RecordOf(w);
    if (!r || !info) return false;
    info->style = r->style;
    info->exStyle = r->exStyle;
    info->parent = r->parent;
    info->parentRect = r->rect;
    GetWindowRect(w, &info->screenRect);
    info->title = r->title;
    info->className = r->classIndex >= 0 ? core.classes[r->classIndex].name : "";
    info->visible = r->visible;
    info->foreign = r->foreign;
    return true;
}

uintptr_t WindowSlot(Window w) {
    WindowRecord* r = RecordOf(w);
    return r ? r->slot : 0;
}

void SetWindowSlot(Window w, uintptr_t value) {
    if (WindowRecord* r = RecordOf(w)) r->slot = value;
}

Window FindWindowBySlot(uintptr_t value) {
    for (int i = 0; i < MaxWindows; ++i)
        if (core.windows[i].used && core.windows[i].slot == value) return HandleOf(i);
    return nullptr;
}

Window CreateForeignWindow(int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t slot) {
    Window w = NewWindow(nullptr, x, y, width, height);
    if (!w) return nullptr;
    WindowRecord* r = RecordOf(w);
    r->foreign = true;
    r->visible = true;
    r->slot = slot;
    return w;
}

void InvalidateWindow(Window w) {
    WindowRecord* r = RecordOf(w);
    if (r && r->proc) NeedsPaint(r) = true;   // a window nobody paints would ask forever
}

int PostedMessageCount() {
    DropDeadMessages();
    return core.postedCount;
}

bool PostedMessageAt(int i, Msg* msg) {
    DropDeadMessages();
    if (i < 0 || i >= core.postedCount || !msg) return false;
    *msg = PostedAt(i);
    return true;
}

bool QuitPending(int32_t* exitCode) {
    if (exitCode) *exitCode = core.quitCode;
    return core.quitPending;
}

}  // namespace portable

using portable::RecordOf;

Atom RegisterClassA(const WndClass* wc) {
    if (!wc || !wc->className || IsIntResource(wc->className) || !wc->wndProc) return 0;
    if (portable::FindClass(wc->className) >= 0) return 0;   // already registered
    for (int i = 0; i < portable::MaxClasses; ++i) {
        portable::ClassRecord& c = portable::core.classes[i];
        if (c.used) continue;
        c.used = true;
        portable::CopyText(c.name, sizeof c.name, wc->className);
        c.wc = *wc;
        c.wc.className = c.name;
        return static_cast<Atom>(0xC000 + i);
    }
    return 0;
}

Window CreateWindowExA(Dword exStyle, const char* className, const char* title, Dword style, int32_t x, int32_t y,
                       int32_t width, int32_t height, Window parent, void* menu, Module instance, void* param) {
    int classIndex = portable::FindClass(className);
    if (classIndex < 0) return nullptr;
    if ((style & WS_CHILD) && !RecordOf(parent)) return nullptr;
    if (parent && !RecordOf(parent)) return nullptr;
    Window w = portable::NewWindow(parent, x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
    if (!w) return nullptr;
    portable::WindowRecord* r = RecordOf(w);
    r->classIndex = classIndex;
    r->proc = portable::core.classes[classIndex].wc.wndProc;
    r->style = style;
    r->exStyle = exStyle;
    portable::CopyText(r->title, sizeof r->title, title);
    if (portable::core.hooks.createNative && !portable::core.hooks.createNative(w)) {
        portable::FreeRecord(r);
        return nullptr;
    }
    CreateStruct create{param, instance, menu, parent, height, width, y, x, static_cast<int32_t>(style),
                        r->title, portable::core.classes[classIndex].name, exStyle};
    if (r->proc(w, WM_CREATE, 0, reinterpret_cast<LParam>(&create)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    r = RecordOf(w);
    if (!r) return nullptr;   // destroyed inside WM_CREATE
    if (style & WS_VISIBLE) {
        r->visible = true;
        NeedsPaint(r) = true;
        if (portable::core.hooks.showNative) portable::core.hooks.showNative(w, true);
        SendMessageA(w, WM_SHOWWINDOW, 1, 0);
    }
    return w;
}

Bool DestroyWindow(Window w) {
    if (!RecordOf(w)) return False;
    portable::Note("DestroyWindow", w, 0, 0);
    portable::DestroyTree(w);
    return True;
}

Bool IsWindow(Window w) { return RecordOf(w) ? True : False; }

Window GetDesktopWindow() { return nullptr; }

Window GetParent(Window w) {
    portable::WindowRecord* r = RecordOf(w);
    return r ? r->parent : nullptr;
}

Window GetForegroundWindow() { return portable::core.foreground; }

Bool SetForegroundWindow(Window w) {
    portable::Note("SetForegroundWindow", w, 0, 0);
    portable::WindowRecord* r = RecordOf(w);
    if (!r) return False;
    portable::core.foreground = w;
    if (portable::core.hooks.activateNative && !r->foreign) portable::core.hooks.activateNative(w);
    return True;
}

Window FindWindowA(const char* className, const char* title) {
    for (int i = 0; i < portable::MaxWindows; ++i) {
        portable::WindowRecord& r = portable::core.windows[i];
        if (!r.used || r.destroying || r.parent || r.classIndex < 0) continue;
        if (className && strcasecmp(portable::core.classes[r.classIndex].name, className) != 0) continue;
        if (title && strcasecmp(r.title, title) != 0) continue;
        return portable::HandleOf(i);
    }
    return nullptr;
}

Bool GetClientRect(Window w, Rect* rect) {
    portable::WindowRecord* r = RecordOf(w);
    if (!r || !rect) return False;
    *rect = Rect{0, 0, r->rect.right - r->rect.left, r->rect.bottom - r->rect.top};
    return True;
}

Bool GetWindowRect(Window w, Rect* rect) {
    portable::WindowRecord* r = RecordOf(w);
    if (!r || !rect) return False;
    Rect out = r->rect;
    // Children are placed in their parent's client area; walk up to the screen.
    for (int depth = 0; depth < portable::MaxWindows && r->parent; ++depth) {
        r = RecordOf(r->parent);
        if (!r) break;
        out.left += r->rect.left, out.right += r->rect.left;
        out.top += r->rect.top, out.bottom += r->rect.top;
    }
    *rect = out;
    return True;
}

Bool MoveWindow(Window w, int32_t x, int32_t y, int32_t width, int32_t height, Bool repaint) {
    portable::WindowRecord* r = RecordOf(w);
    if (!r) return False;
    r->rect = Rect{x, y, x + (width < 0 ? 0 : width), y + (height < 0 ? 0 : height)};
    if (repaint) NeedsPaint(r) = true;
    if (portable::core.hooks.moveNative && !r->foreign) {
        Rect screen{};
        GetWindowRect(w, &screen);
        portable::core.hooks.moveNative(w, screen);
    }
    return True;
}

LongPtr SetWindowLongPtrA(Window w, int index, LongPtr value) {
    portable::WindowRecord* r = RecordOf(w);
    if (!r || index != GWLP_USERDATA) return 0;
    LongPtr previous = r->userData;
    r->userData = value;
    return previous;
}

LongPtr GetWindowLongPtrA(Window w, int index) {
    portable::WindowRecord* r = RecordOf(w);
    return r && index == GWLP_USERDATA ? r->userData : 0;
}

Bool GetMessageA(Msg* msg, Window w, Uint filterMin, Uint filterMax) {
    if (!msg) return False;
    for (;;) {
        portable::Pump(0);
        if (portable::TakeMessage(msg, w, filterMin, filterMax, true)) return msg->message == WM_QUIT ? False : True;
        portable::Pump(portable::WaitTimeout());
        if (portable::TakeMessage(msg, w, filterMin, filterMax, true)) return msg->message == WM_QUIT ? False : True;
        if (!portable::core.hooks.waitEvents && portable::WaitTimeout() < 0) {
            // Nothing can ever arrive: answer as if the loop were told to end.
            *msg = Msg{nullptr, WM_QUIT, 0, 0, 0, {}};
            return False;
        }
    }
}

Bool PeekMessageA(Msg* msg, Window w, Uint filterMin, Uint filterMax, Uint removeFlags) {
    if (!msg) return False;
    portable::Pump(0);
    return portable::TakeMessage(msg, w, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? True : False;
}

Bool TranslateMessage(const Msg*) { return False; }

LResult DispatchMessageA(const Msg* msg) {
    if (!msg) return 0;
    portable::WindowRecord* r = RecordOf(msg->window);
    if (!r) return 0;
    if (!r->proc) {
        if (msg->message == WM_PAINT) NeedsPaint(r) = false;
        return 0;
    }
    return r->proc(msg->window, msg->message, msg->wParam, msg->lParam);
}

Bool PostMessageA(Window w, Uint message, WParam wParam, LParam lParam) {
    portable::Note("PostMessageA", w, message, static_cast<intptr_t>(wParam));
    if (w && !RecordOf(w)) return False;
    if (portable::core.postedCount == portable::MaxPostedMessages) return False;
    Msg& m = portable::core.posted[(portable::core.postedHead + portable::core.postedCount) % portable::MaxPostedMessages];
    m = Msg{w, message, wParam, lParam, portable::Now(), {}};
    ++portable::core.postedCount;
    return True;
}

LResult SendMessageA(Window w, Uint message, WParam wParam, LParam lParam) {
    portable::WindowRecord* r = RecordOf(w);
    if (!r || !r->proc) return 0;
    return r->proc(w, message, wParam, lParam);
}

LResult DefWindowProcA(Window w, Uint message, WParam wParam, LParam lParam) {
    portable::WindowRecord* r = RecordOf(w);
    if (!r) return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_PAINT:
        if (NeedsPaint(r)) {
            NeedsPaint(r) = false;
            SendMessageA(w, WM_ERASEBKGND, 0, 0);
        }
        return 0;
    case WM_SETTEXT:
        portable::CopyText(r->title, sizeof r->title, reinterpret_cast<const char*>(lParam));
        return True;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(w, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

void PostQuitMessage(int32_t exitCode) {
    portable::Note("PostQuitMessage", nullptr, 0, exitCode);
    portable::core.quitPending = true;
    portable::core.quitCode = exitCode;
}

uintptr_t SetTimer(Window w, uintptr_t id, Uint periodMs, void*) {
    portable::Note("SetTimer", w, id, periodMs);
    if (!RecordOf(w) || id == 0) return 0;
    if (periodMs < portable::MinTimerPeriodMs) periodMs = portable::MinTimerPeriodMs;
    portable::TimerRecord* slot = nullptr;
    for (portable::TimerRecord& t : portable::core.timers) {
        if (t.used && t.window == w && t.id == id) { slot = &t; break; }
        if (!t.used && !slot) slot = &t;
    }
    if (!slot) return 0;
    *slot = portable::TimerRecord{true, w, id, periodMs, portable::Now() + periodMs};
    return id;
}

Bool KillTimer(Window w, uintptr_t id) {
    portable::Note("KillTimer", w, id, 0);
    for (portable::TimerRecord& t : portable::core.timers) {
        if (t.used && t.window == w && t.id == id) {
            t.used = false;
            return True;
        }
    }
    return False;
}

// wsprintfA as far as the saver calls it: "%ld" prints a 32-bit int in decimal (long is
// 32 bits on Win32); every other byte of the format, any other '%' among them, is copied
// as it stands. The output stops at 1024 bytes, the limit Win32 documents.
int wsprintfA(char* out, const char* format, ...) {
    constexpr size_t Limit = 1024;
    if (!out || !format) return 0;
    va_list args;
    va_start(args, format);
    size_t n = 0;
    for (const char* p = format; *p && n + 1 < Limit;) {
        if (std::strncmp(p, "%ld", 3) != 0) {
            out[n++] = *p++;
            continue;
        }
        char digits[12];   // "-2147483648" and its end
        int length = std::snprintf(digits, sizeof digits, "%d", va_arg(args, int32_t));
        for (int i = 0; i < length && n + 1 < Limit; ++i) out[n++] = digits[i];
        p += 3;
    }
    va_end(args);
    out[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace plat
