// The window core's windows: fixed tables of windows and classes, their
// handles, creation and destruction, geometry and lookup.
#include "platform/portable/windows.h"

#include <strings.h>

#include <cstring>

#include "platform/portable/window_core.h"

namespace plat {

namespace portable {

// Keeps windows and classes in fixed tables inside windowCore, the state that messages and timers
// share. Creation claims a free slot, stamps it with a new generation, lets the backend make its
// native window and then calls the class procedure. Destruction runs procedures and hooks while
// the handle still resolves, and releases the slot last. Operations given a handle look it up with
// RecordOf, so one from a destroyed window is treated as no window.
WindowCore windowCore;

// Null text gives an empty string. size must be at least 1, because size - 1 would wrap for 0. A
// 200-byte title copied into the 128 bytes of WindowRecord::title keeps its first 127.
void CopyText(char* out, size_t size, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n >= size) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

namespace {

// Names match without regard to case. Returns the index in the class table, or -1 for a null or
// unknown name.
int FindClass(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < MaxClasses; ++i)
        if (windowCore.classes[i].used && strcasecmp(windowCore.classes[i].name, name) == 0) return i;
    return -1;
}

// Takes the first free slot and returns its handle, or null when the table is full. Sizes are
// stored as given, so a caller that wants negative ones refused or clamped does it first.
Window NewWindow(Window parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    for (int i = 0; i < MaxWindows; ++i) {
        WindowRecord& r = windowCore.windows[i];
        if (r.used) continue;
        // A freed record keeps its old contents, so all of it is cleared here. The paint mark
        // lives outside the record and needs its own reset.
        r = WindowRecord{};
        windowCore.paintWanted[i] = false;
        r.used = true;
        // Generations run from 1 to 0x7FFFFF and then start at 1 again. Shifted left by 8 they
        // stay below 2^31. Generation 5 in slot 2 gives the handle 0x503.
        windowCore.lastGeneration = windowCore.lastGeneration >= 0x7FFFFF ? 1 : windowCore.lastGeneration + 1;
        r.generation = windowCore.lastGeneration;
        r.classIndex = -1;
        r.parent = parent;
        r.rect = Rect{x, y, x + width, y + height};
        return HandleOf(i);
    }
    return nullptr;
}

// Sends no message and calls no hook; it only removes what refers to the handle and releases the
// slot. Queued messages are not touched here: windowFreed records that the queue may still hold
// some for this window.
void FreeRecord(WindowRecord* r) {
    Window w = HandleOf(static_cast<int>(r - windowCore.windows));
    for (TimerRecord& t : windowCore.timers)
        if (t.used && t.window == w) t.used = false;
    if (windowCore.foreground == w) windowCore.foreground = nullptr;
    NeedsPaint(r) = false;
    r->used = false;
    windowCore.windowFreed = true;
}

// WM_DESTROY goes parent first, but destroyNative runs children first, since the recursion ends
// before the parent's own native window goes. The destroying flag makes a nested DestroyWindow on
// the same window, say from its WM_DESTROY, return at once.
void DestroyTree(Window w) {
    WindowRecord* r = RecordOf(w);
    if (!r || r->destroying) return;
    r->destroying = true;
    if (r->visible && windowCore.hooks.showNative && !r->foreign) windowCore.hooks.showNative(w, false);
    r->visible = false;
    if (r->proc) r->proc(w, WM_DESTROY, 0, 0);
    // The table is read afresh at each step, because a child's procedure may itself destroy or
    // create windows.
    for (int i = 0; i < MaxWindows; ++i)
        if (windowCore.windows[i].used && windowCore.windows[i].parent == w) DestroyTree(HandleOf(i));
    r = RecordOf(w);   // the procedure cannot free it, but stay safe
    if (!r) return;
    if (windowCore.hooks.destroyNative && !r->foreign) windowCore.hooks.destroyNative(w);
    FreeRecord(r);
}

}  // namespace

void SetBackendHooks(const BackendHooks& h) { windowCore.hooks = h; }
const BackendHooks& Hooks() { return windowCore.hooks; }

// Calls no hook either, so native windows still open are left to the backend.
void ResetWindowCore() {
    BackendHooks hooks = windowCore.hooks;
    uint32_t generation = windowCore.lastGeneration;
    windowCore = {};
    windowCore.hooks = hooks;
    windowCore.lastGeneration = generation;
}

// title and className point into the core's tables, not at copies, so use them before the window
// or the core changes. On failure info is left untouched.
bool GetWindowInfo(Window w, WindowInfo* info) {
    WindowRecord* r = RecordOf(w);
    if (!r || !info) return false;
    info->style = r->style;
    info->exStyle = r->exStyle;
    info->parent = r->parent;
    info->parentRect = r->rect;
    GetWindowRect(w, &info->screenRect);
    info->title = r->title;
    info->className = r->classIndex >= 0 ? windowCore.classes[r->classIndex].name : "";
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

// Slots start at 0, so searching for 0 finds the first window whose slot was never set. With
// duplicates the lowest table index wins.
Window FindWindowBySlot(uintptr_t value) {
    for (int i = 0; i < MaxWindows; ++i)
        if (windowCore.windows[i].used && windowCore.windows[i].slot == value) return HandleOf(i);
    return nullptr;
}

// NewWindow leaves proc null and the class index at -1, so FindWindowA passes this window over and
// InvalidateWindow ignores it.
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

}  // namespace portable

using portable::RecordOf;

Atom RegisterClassA(const WndClass* wc) {
    if (!wc || !wc->className || IsIntResource(wc->className) || !wc->wndProc) return 0;
    if (portable::FindClass(wc->className) >= 0) return 0;   // already registered
    for (int i = 0; i < portable::MaxClasses; ++i) {
        portable::ClassRecord& c = portable::windowCore.classes[i];
        if (c.used) continue;
        c.used = true;
        portable::CopyText(c.name, sizeof c.name, wc->className);
        c.wc = *wc;
        // Points the stored class at the table's own copy of the name, so the caller's string need
        // not outlive the call. The atom is 0xC000 plus the slot: slot 2 gives 0xC002.
        c.wc.className = c.name;
        return static_cast<Atom>(0xC000 + i);
    }
    return 0;
}

Window CreateWindowExA(Dword exStyle, const char* className, const char* title, Dword style, int32_t x, int32_t y,
                       int32_t width, int32_t height, Window parent, void* menu, Module instance, void* param) {
    int classIndex = portable::FindClass(className);
    if (classIndex < 0) return nullptr;
    // A child needs a live parent. Other windows may have none, but a parent that is given must be
    // live too.
    if ((style & WS_CHILD) && !RecordOf(parent)) return nullptr;
    if (parent && !RecordOf(parent)) return nullptr;
    Window w = portable::NewWindow(parent, x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
    if (!w) return nullptr;
    portable::WindowRecord* r = RecordOf(w);
    r->classIndex = classIndex;
    r->proc = portable::windowCore.classes[classIndex].wc.wndProc;
    r->style = style;
    r->exStyle = exStyle;
    portable::CopyText(r->title, sizeof r->title, title);
    // The record is filled in before this call so that the backend can read it with GetWindowInfo.
    // On refusal no message has been sent yet, so freeing the record is enough.
    if (portable::windowCore.hooks.createNative && !portable::windowCore.hooks.createNative(w)) {
        portable::FreeRecord(r);
        return nullptr;
    }
    // Lives on the stack, so the procedure may use it only during WM_CREATE. It carries the width
    // and height as asked for, while the record holds negative ones as 0.
    CreateStruct create{param, instance, menu, parent, height, width, y, x, static_cast<int32_t>(style),
                        r->title, portable::windowCore.classes[classIndex].name, exStyle};
    // A refusal goes through DestroyWindow, so the procedure also gets WM_DESTROY and the native
    // window is removed.
    if (r->proc(w, WM_CREATE, 0, reinterpret_cast<LParam>(&create)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    r = RecordOf(w);
    if (!r) return nullptr;   // destroyed inside WM_CREATE
    if (style & WS_VISIBLE) {
        r->visible = true;
        NeedsPaint(r) = true;
        if (portable::windowCore.hooks.showNative) portable::windowCore.hooks.showNative(w, true);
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

// The null handle stands for the desktop, the same value a top-level window has as its parent.
Window GetDesktopWindow() { return nullptr; }

Window GetParent(Window w) {
    portable::WindowRecord* r = RecordOf(w);
    return r ? r->parent : nullptr;
}

Window GetForegroundWindow() { return portable::windowCore.foreground; }

Bool SetForegroundWindow(Window w) {
    // Noted before the handle is checked, so calls with a dead handle are seen too; DestroyWindow
    // notes live windows only.
    portable::Note("SetForegroundWindow", w, 0, 0);
    portable::WindowRecord* r = RecordOf(w);
    if (!r) return False;
    portable::windowCore.foreground = w;
    if (portable::windowCore.hooks.activateNative && !r->foreign) portable::windowCore.hooks.activateNative(w);
    return True;
}

// Looks at top-level windows that have a class and are not being destroyed. A null argument
// matches anything, and the lowest table index wins.
Window FindWindowA(const char* className, const char* title) {
    for (int i = 0; i < portable::MaxWindows; ++i) {
        portable::WindowRecord& r = portable::windowCore.windows[i];
        if (!r.used || r.destroying || r.parent || r.classIndex < 0) continue;
        if (className && strcasecmp(portable::windowCore.classes[r.classIndex].name, className) != 0) continue;
        if (title && strcasecmp(r.title, title) != 0) continue;
        return portable::HandleOf(i);
    }
    return nullptr;
}

// The core keeps no frame or border, so the client area is the window's full size with its origin
// at 0, 0.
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

// Children are stored relative to their parent, so their records need no change. The backend gets
// the rectangle in screen pixels, whatever the parent.
Bool MoveWindow(Window w, int32_t x, int32_t y, int32_t width, int32_t height, Bool repaint) {
    portable::WindowRecord* r = RecordOf(w);
    if (!r) return False;
    r->rect = Rect{x, y, x + (width < 0 ? 0 : width), y + (height < 0 ? 0 : height)};
    if (repaint) NeedsPaint(r) = true;
    if (portable::windowCore.hooks.moveNative && !r->foreign) {
        Rect screen{};
        GetWindowRect(w, &screen);
        portable::windowCore.hooks.moveNative(w, screen);
    }
    return True;
}

// Returns the previous value. 0 can also mean a dead handle or an index other than GWLP_USERDATA,
// for which nothing is stored.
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

}  // namespace plat
