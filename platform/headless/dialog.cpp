// The headless modal dialog: one dialog at a time, with a few text controls,
// driven by a test's script in place of a user.
#include <cstdio>
#include <cstring>

#include "platform/portable/dialog_int.h"
#include "platform/headless/control.h"
#include "platform/portable/windows.h"

namespace plat {

namespace headless {
void RecordCall(const char* call, Window w, uintptr_t a, intptr_t b);   // system.cpp

namespace {

// An id of 0 marks a free slot, so a value-initialised Dialog starts with all slots free.
struct Item {
    int id;
    char text[256];
    bool hasMessage;
    DialogItemMessage lastMessage;
};
constexpr int MaxItems = 8;

// window is set only while DialogBoxParamA runs, and the calls that take a window compare theirs
// with it.
struct Dialog {
    Window window;
    DlgProc proc;
    bool ended;
    IntPtr result;
    Item items[MaxItems];
};

Dialog dialog;
DialogScript script;
void* scriptContext;
int32_t outerWidth = 216, outerHeight = 120;
Rect lastRect;

// Looks for the id among the used slots before taking a free one, so a control keeps one slot
// however often it is written. Null comes back for a foreign window, for an unknown id without
// create, and when all eight slots are taken.
Item* ItemOf(Window w, int id, bool create) {
    if (!w || w != dialog.window) return nullptr;
    for (Item& item : dialog.items)
        if (item.id == id) return &item;
    if (!create) return nullptr;
    for (Item& item : dialog.items)
        if (item.id == 0) {
            item = Item{};
            item.id = id;
            return &item;
        }
    return nullptr;
}


}  // namespace

void ResetDialog() {
    dialog = Dialog{};
    script = nullptr;
    scriptContext = nullptr;
    outerWidth = 216, outerHeight = 120;
    lastRect = Rect{};
}

void SetDialogScript(DialogScript s, void* context) { script = s, scriptContext = context; }
void SetDialogOuterSize(int32_t width, int32_t height) { outerWidth = width, outerHeight = height; }

// Adds the control if it is new; text is cut to 255 characters and null counts as empty.
void SetDialogItemText(Window w, int id, const char* text) {
    if (Item* item = ItemOf(w, id, true)) std::snprintf(item->text, sizeof item->text, "%s", text ? text : "");
}

// Looking at an unknown control gives "" and uses up no slot.
const char* DialogItemText(Window w, int id) {
    Item* item = ItemOf(w, id, false);
    return item ? item->text : "";
}

// Calls the dialog procedure directly, with the id in the low word of wParam and 0, a button
// click, in the high word. After EndDialog a press returns 0 without reaching the procedure.
IntPtr PressDialogButton(Window w, int id) {
    if (!w || w != dialog.window || !dialog.proc || dialog.ended) return 0;
    return dialog.proc(w, WM_COMMAND, static_cast<WParam>(id), 0);
}

// Searches the items without asking for a window, so it still answers after the dialog has closed.
// out is left alone when the result is false.
bool LastDialogItemMessage(int id, DialogItemMessage* out) {
    for (const Item& item : dialog.items)
        if (item.id == id && item.hasMessage) {
            *out = item.lastMessage;
            return true;
        }
    return false;
}

Rect LastDialogRect() { return lastRect; }

}  // namespace headless

// The call is recorded before anything can fail, so refused dialogs are in the log too. A dialog
// opened while another is up gets -1.
IntPtr DialogBoxParamA(Module, const char* templateName, Window owner, DlgProc proc, LParam init) {
    headless::RecordCall("DialogBoxParamA", owner, reinterpret_cast<uintptr_t>(templateName), init);
    if (!headless::script || !proc || headless::dialog.window) return -1;
    Window w = portable::CreateForeignWindow(0, 0, headless::outerWidth, headless::outerHeight, 0);
    if (!w) return -1;
    // Clears the last dialog's items, then sets window and proc before WM_INITDIALOG, because the
    // procedure may fill controls there and ItemOf accepts only the current window.
    headless::dialog = headless::Dialog{};
    headless::dialog.window = w;
    headless::dialog.proc = proc;
    proc(w, WM_INITDIALOG, 0, init);
    // Taken after WM_INITDIALOG, so a move made by the procedure shows in the rectangle.
    GetWindowRect(w, &headless::lastRect);
    // A dialog that ended itself during WM_INITDIALOG never reaches the script.
    if (!headless::dialog.ended) headless::script(w, headless::scriptContext);
    IntPtr result = headless::dialog.ended ? headless::dialog.result : -1;
    // Keep the items readable after the run; only the window goes.
    headless::dialog.window = nullptr;
    headless::dialog.proc = nullptr;
    DestroyWindow(w);
    return result;
}

// Only notes the result; the script runs on to its end, and DialogBoxParamA then destroys the
// window. A second call replaces the first result.
Bool EndDialog(Window w, IntPtr result) {
    if (!w || w != headless::dialog.window) return False;
    headless::dialog.ended = true;
    headless::dialog.result = result;
    return True;
}

Bool SetDlgItemInt(Window w, int id, Uint value, Bool isSigned) {
    headless::Item* item = headless::ItemOf(w, id, true);
    if (!item) return False;
    // The same bits read differently: 0xFFFFFFFF is stored as "-1" when signed and as "4294967295"
    // when not.
    if (isSigned) std::snprintf(item->text, sizeof item->text, "%d", static_cast<int32_t>(value));
    else std::snprintf(item->text, sizeof item->text, "%u", value);
    return True;
}

// Only an unsigned read of an existing control can succeed. Failure also returns 0, so translated
// is what tells it from a real 0.
Uint GetDlgItemInt(Window w, int id, Bool* translated, Bool isSigned) {
    headless::Item* item = headless::ItemOf(w, id, false);
    Uint value = 0;
    bool ok = item && !isSigned && portable::ParseDialogUnsigned(item->text, &value);
    if (translated) *translated = ok ? True : False;
    return ok ? value : 0;
}

// Keeps just the latest message for each control, for LastDialogItemMessage, and answers 0.
LResult SendDlgItemMessageA(Window w, int id, Uint message, WParam wParam, LParam lParam) {
    headless::Item* item = headless::ItemOf(w, id, true);
    if (!item) return 0;
    item->hasMessage = true;
    item->lastMessage = headless::DialogItemMessage{message, wParam, lParam};
    return 0;
}

void InitCommonControls() { headless::RecordCall("InitCommonControls", nullptr, 0, 0); }

}  // namespace plat
