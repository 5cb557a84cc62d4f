// Window manager, messages, timers and the modal dialog: the Win32 calls of the
// same names. Window and dialog procedures of the host are plain C functions;
// the system calls stdcall trampolines that forward to them.
#include "platform/platform.h"

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <utility>

#include "platform/win32/win32_state.h"
#include "platform/win32/win32_types.h"

namespace {

using win32::ProcSlots;

// The system passes a callback no pointer to the host's procedure, so each N gives a separate
// function with its slot number built in. The slot is read at every call: it must be filled before
// a window using this trampoline gets its first message, and stay filled while such a window
// exists.
template <int N>
LRESULT CALLBACK WindowTrampoline(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    return win32::state.windowProcs[N](win32::Window(w), message, wParam, lParam);
}

// Dialog slots are numbered apart from window slots, so slot 0 here and slot 0 above can hold
// unrelated procedures.
template <int N>
INT_PTR CALLBACK DialogTrampoline(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    return win32::state.dialogProcs[N](win32::Window(w), message, wParam, lParam);
}

// The pack expands in order, so element i is the trampoline that reads slot i; a slot number from
// SlotFor can index the array directly.
template <int... N>
constexpr auto MakeWindowTrampolines(std::integer_sequence<int, N...>) {
    return std::array<WNDPROC, sizeof...(N)>{WindowTrampoline<N>...};
}
template <int... N>
constexpr auto MakeDialogTrampolines(std::integer_sequence<int, N...>) {
    return std::array<DLGPROC, sizeof...(N)>{DialogTrampoline<N>...};
}

// Sized by the same constant as the tables in the state object, so changing ProcSlots keeps slots
// and trampolines in step.
constexpr auto windowTrampolines = MakeWindowTrampolines(std::make_integer_sequence<int, ProcSlots>{});
constexpr auto dialogTrampolines = MakeDialogTrampolines(std::make_integer_sequence<int, ProcSlots>{});

// The slot already bound to proc, or a free one bound now; -1 when all are taken.
template <typename Proc>
int SlotFor(Proc (&slots)[ProcSlots], Proc proc) {
    // The whole table is searched for proc before a free slot is taken, so asking again for the
    // same procedure uses no second slot. With A in slot 0 and B in slot 1, B returns 1, while a
    // new C is stored in slot 2 and returns 2.
    for (int i = 0; i < ProcSlots; ++i)
        if (slots[i] == proc) return i;
    for (int i = 0; i < ProcSlots; ++i)
        if (slots[i] == nullptr) {
            slots[i] = proc;
            return i;
        }
    return -1;
}

WNDPROC WindowTrampolineFor(plat::WndProc proc) {
    // Null has to be turned away first: SlotFor would match it to an empty slot and return a
    // trampoline with nothing to forward to.
    if (proc == nullptr) return nullptr;
    int slot = SlotFor(win32::state.windowProcs, proc);
    return slot < 0 ? nullptr : windowTrampolines[slot];
}

DLGPROC DialogTrampolineFor(plat::DlgProc proc) {
    if (proc == nullptr) return nullptr;
    int slot = SlotFor(win32::state.dialogProcs, proc);
    return slot < 0 ? nullptr : dialogTrampolines[slot];
}

// GetVersion's top bit is set on the 95 family only.
bool IsNtFamily() { return (::GetVersion() & 0x80000000u) == 0; }

// The cast copies nothing, so plat::Msg must have the memory layout of MSG. The Rect and Point
// casts below rest on the same rule.
const MSG* AsMsg(const plat::Msg* msg) { return reinterpret_cast<const MSG*>(msg); }

// On the 32-bit .scr the headers make these SetWindowLongA and GetWindowLongA (macros), which
// Windows 95 has; the seam keeps the pointer-sized names, so the macros go after this.
LONG_PTR SetUserLong(HWND w, int index, LONG_PTR value) { return ::SetWindowLongPtrA(w, index, value); }
LONG_PTR GetUserLong(HWND w, int index) { return ::GetWindowLongPtrA(w, index); }
#undef SetWindowLongPtrA
#undef GetWindowLongPtrA

}  // namespace

namespace plat {

Atom RegisterClassA(const WndClass* wc) {
    WNDCLASSA native{};
    native.style = wc->style;
    native.lpfnWndProc = WindowTrampolineFor(wc->wndProc);
    native.cbClsExtra = wc->clsExtra;
    native.cbWndExtra = wc->wndExtra;
    native.hInstance = win32::As<HINSTANCE>(wc->instance);
    native.hIcon = win32::As<HICON>(wc->icon);
    native.hCursor = win32::As<HCURSOR>(wc->cursor);
    native.hbrBackground = win32::As<HBRUSH>(wc->background);
    native.lpszMenuName = wc->menuName;
    native.lpszClassName = wc->className;
    // Covers both a null procedure and a full slot table. The 0 is also the system call's own
    // failure value, so the caller needs one test.
    if (native.lpfnWndProc == nullptr) return 0;
    // The leading :: matters in this namespace: without it the name would find the plat function
    // itself, not the system's.
    return ::RegisterClassA(&native);
}

// The system sends creation messages before this call returns, so the host's window procedure
// already runs while the caller has no handle yet. It finds param in the creation data of those
// messages.
Window CreateWindowExA(Dword exStyle, const char* className, const char* title, Dword style,
                       int32_t x, int32_t y, int32_t width, int32_t height,
                       Window parent, void* menu, Module instance, void* param) {
    return win32::Window(::CreateWindowExA(exStyle, className, title, style, x, y, width, height,
                                           win32::Hwnd(parent), static_cast<HMENU>(menu),
                                           win32::As<HINSTANCE>(instance), param));
}

Bool DestroyWindow(Window w) { return ::DestroyWindow(win32::Hwnd(w)); }
Bool IsWindow(Window w) { return ::IsWindow(win32::Hwnd(w)); }
Window GetParent(Window w) { return win32::Window(::GetParent(win32::Hwnd(w))); }
Window GetDesktopWindow() { return win32::Window(::GetDesktopWindow()); }
Window GetForegroundWindow() { return win32::Window(::GetForegroundWindow()); }
Bool SetForegroundWindow(Window w) { return ::SetForegroundWindow(win32::Hwnd(w)); }
Window FindWindowA(const char* className, const char* title) {
    return win32::Window(::FindWindowA(className, title));
}
Bool GetClientRect(Window w, Rect* r) { return ::GetClientRect(win32::Hwnd(w), reinterpret_cast<RECT*>(r)); }
Bool GetWindowRect(Window w, Rect* r) { return ::GetWindowRect(win32::Hwnd(w), reinterpret_cast<RECT*>(r)); }
Bool MoveWindow(Window w, int32_t x, int32_t y, int32_t width, int32_t height, Bool repaint) {
    return ::MoveWindow(win32::Hwnd(w), x, y, width, height, repaint);
}
// The value is stored as given, with no trampoline put around it, so a host window procedure
// cannot be installed this way. The result is the previous value.
LongPtr SetWindowLongPtrA(Window w, int index, LongPtr value) { return SetUserLong(win32::Hwnd(w), index, value); }
LongPtr GetWindowLongPtrA(Window w, int index) { return GetUserLong(win32::Hwnd(w), index); }
Bool GetCursorPos(Point* p) { return ::GetCursorPos(reinterpret_cast<POINT*>(p)); }
Cursor SetCursor(Cursor c) { return win32::As<Cursor>(::SetCursor(win32::As<HCURSOR>(c))); }
Icon LoadIconA(Module instance, const char* name) {
    return win32::As<Icon>(::LoadIconA(win32::As<HINSTANCE>(instance), name));
}
int32_t GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

// The system's result is passed on unchanged: 0 for the quit message, -1 for an error, so a loop
// that only tests for nonzero would keep running on an error.
Bool GetMessageA(Msg* msg, Window w, Uint filterMin, Uint filterMax) {
    return ::GetMessageA(reinterpret_cast<MSG*>(msg), win32::Hwnd(w), filterMin, filterMax);
}
Bool PeekMessageA(Msg* msg, Window w, Uint filterMin, Uint filterMax, Uint removeFlags) {
    return ::PeekMessageA(reinterpret_cast<MSG*>(msg), win32::Hwnd(w), filterMin, filterMax, removeFlags);
}
Bool TranslateMessage(const Msg* msg) { return ::TranslateMessage(AsMsg(msg)); }
LResult DispatchMessageA(const Msg* msg) { return ::DispatchMessageA(AsMsg(msg)); }
// Returns without waiting for the window procedure, so anything lParam points to must outlive the
// call; SendMessageA returns only once the message has been handled.
Bool PostMessageA(Window w, Uint message, WParam wParam, LParam lParam) {
    return ::PostMessageA(win32::Hwnd(w), message, wParam, lParam);
}
LResult SendMessageA(Window w, Uint message, WParam wParam, LParam lParam) {
    return ::SendMessageA(win32::Hwnd(w), message, wParam, lParam);
}
LResult DefWindowProcA(Window w, Uint message, WParam wParam, LParam lParam) {
    return ::DefWindowProcA(win32::Hwnd(w), message, wParam, lParam);
}
void PostQuitMessage(int32_t exitCode) { ::PostQuitMessage(exitCode); }
// Unlike window and dialog procedures, timerProc gets no trampoline and must already have the
// system's signature and calling convention. When it is null the timer arrives as a message
// instead. With a null window the id to give KillTimer is the one returned here.
uintptr_t SetTimer(Window w, uintptr_t id, Uint periodMs, void* timerProc) {
    return ::SetTimer(win32::Hwnd(w), id, periodMs, reinterpret_cast<TIMERPROC>(timerProc));
}
Bool KillTimer(Window w, uintptr_t id) { return ::KillTimer(win32::Hwnd(w), id); }

IntPtr DialogBoxParamA(Module instance, const char* templateName, Window owner, DlgProc proc, LParam init) {
    DLGPROC trampoline = DialogTrampolineFor(proc);
    // -1 is also what the system's dialog call returns when it fails.
    if (trampoline == nullptr) return -1;
    HINSTANCE module = win32::As<HINSTANCE>(instance);
    // The template's texts are UTF-16; an ANSI dialog would pass them through the ANSI code page, which
    // under any other locale has no kana for them. The NT family makes it a Unicode dialog; the 95
    // family has only the ANSI call.
    if (IsNtFamily()) {
        // A numeric resource id travels in the pointer itself: id 101 is the address 101, with no
        // text behind it to convert, so it is only cast.
        if (IS_INTRESOURCE(templateName))
            return ::DialogBoxParamW(module, reinterpret_cast<LPCWSTR>(templateName), win32::Hwnd(owner), trampoline,
                                     init);
        // Room for 255 characters and the terminator, which the length of -1 includes in the
        // conversion. A longer name makes the conversion return 0, and control falls through to
        // the ANSI call below.
        wchar_t name[256];
        if (::MultiByteToWideChar(CP_ACP, 0, templateName, -1, name, 256))
            return ::DialogBoxParamW(module, name, win32::Hwnd(owner), trampoline, init);
    }
    return ::DialogBoxParamA(module, templateName, win32::Hwnd(owner), trampoline, init);
}
// The dialog closes only after its procedure returns; result then becomes the return value of
// DialogBoxParamA.
Bool EndDialog(Window dialog, IntPtr result) { return ::EndDialog(win32::Hwnd(dialog), result); }
Bool SetDlgItemInt(Window dialog, int id, Uint value, Bool isSigned) {
    return ::SetDlgItemInt(win32::Hwnd(dialog), id, value, isSigned);
}
Uint GetDlgItemInt(Window dialog, int id, Bool* translated, Bool isSigned) {
    // A local flag lets the caller pass null for translated. Without the flag, a returned 0 could
    // be either the number 0 or text that is no number.
    BOOL ok = FALSE;
    UINT value = ::GetDlgItemInt(win32::Hwnd(dialog), id, &ok, isSigned);
    if (translated != nullptr) *translated = ok;
    return value;
}
LResult SendDlgItemMessageA(Window dialog, int id, Uint message, WParam wParam, LParam lParam) {
    return ::SendDlgItemMessageA(win32::Hwnd(dialog), id, message, wParam, lParam);
}
// Imported from COMCTL32.dll by ordinal 17 (see the import library built next to the .scr).
void InitCommonControls() { ::InitCommonControls(); }

}  // namespace plat
