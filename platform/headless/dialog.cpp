// The headless modal dialog: one dialog at a time, with a few text controls,
// driven by a test's script in place of a user.
#include <cstdio>
#include <cstring>

#include "platform/portable/dialog_int.h"
#include "platform/headless/control.h"
#include "platform/headless/state.h"
#include "platform/portable/windows.h"

namespace plat {

namespace headless {
void RecordCall(const char* call, Window w, uintptr_t a, intptr_t b);   // system.cpp

namespace {

// Finds a control by id in the open dialog. An id of 0 marks a free slot; with create set, an
// unknown id claims the first one. Once all eight slots are taken, a ninth id gets nullptr.
DialogItem* ItemOf(Window w, int id, bool create) {
    // The window is null between dialogs, so a null handle must be refused before the comparison,
    // or it would match.
    if (!w || w != state.dialog.window) return nullptr;
    for (DialogItem& item : state.dialog.items)
        if (item.id == id) return &item;
    if (!create) return nullptr;
    for (DialogItem& item : state.dialog.items)
        if (item.id == 0) {
            item = DialogItem{};
            item.id = id;
            return &item;
        }
    return nullptr;
}


}  // namespace

void SetDialogScript(DialogScript s, void* context) { state.dialogScript = s, state.dialogScriptContext = context; }
void SetDialogOuterSize(int32_t width, int32_t height) { state.dialogOuterWidth = width, state.dialogOuterHeight = height; }

// Creates the control if needed. Text beyond 255 characters is cut to leave room for the
// terminator.
void SetDialogItemText(Window w, int id, const char* text) {
    if (DialogItem* item = ItemOf(w, id, true)) std::snprintf(item->text, sizeof item->text, "%s", text ? text : "");
}

const char* DialogItemText(Window w, int id) {
    DialogItem* item = ItemOf(w, id, false);
    return item ? item->text : "";
}

// Calls the procedure directly, so its whole reaction, EndDialog included, has happened on return.
// After EndDialog a press does nothing and gives 0.
IntPtr PressDialogButton(Window w, int id) {
    if (!w || w != state.dialog.window || !state.dialog.proc || state.dialog.ended) return 0;
    return state.dialog.proc(w, WM_COMMAND, static_cast<WParam>(id), 0);
}

// Takes no window, so a test can still ask after the dialog has closed.
bool LastDialogItemMessage(int id, DialogItemMessage* out) {
    for (const DialogItem& item : state.dialog.items)
        if (item.id == id && item.hasMessage) {
            *out = item.lastMessage;
            return true;
        }
    return false;
}

Rect LastDialogRect() { return state.lastDialogRect; }

}  // namespace headless

IntPtr DialogBoxParamA(Module, const char* templateName, Window owner, DlgProc proc, LParam init) {
    headless::RecordCall("DialogBoxParamA", owner, reinterpret_cast<uintptr_t>(templateName), init);
    // A dialog opened from inside another one's procedure or script is refused, since there is
    // only one dialog state.
    if (!headless::state.dialogScript || !proc || headless::state.dialog.window) return -1;
    Window w = portable::CreateForeignWindow(0, 0, headless::state.dialogOuterWidth, headless::state.dialogOuterHeight, 0);
    if (!w) return -1;
    // Drops the controls and result that the previous dialog left readable.
    headless::state.dialog = headless::Dialog{};
    headless::state.dialog.window = w;
    headless::state.dialog.proc = proc;
    proc(w, WM_INITDIALOG, 0, init);
    // Measured after WM_INITDIALOG, so a move made by the procedure there shows in the rectangle.
    GetWindowRect(w, &headless::state.lastDialogRect);
    // The procedure may already have ended the dialog during WM_INITDIALOG; then the script is
    // skipped.
    if (!headless::state.dialog.ended) headless::state.dialogScript(w, headless::state.dialogScriptContext);
    IntPtr result = headless::state.dialog.ended ? headless::state.dialog.result : -1;
    // Keep the items readable after the run; only the window goes.
    headless::state.dialog.window = nullptr;
    headless::state.dialog.proc = nullptr;
    DestroyWindow(w);
    return result;
}

// Only notes the result; DialogBoxParamA hands it back once the procedure or script returns. A
// repeated call replaces the earlier result.
Bool EndDialog(Window w, IntPtr result) {
    if (!w || w != headless::state.dialog.window) return False;
    headless::state.dialog.ended = true;
    headless::state.dialog.result = result;
    return True;
}

Bool SetDlgItemInt(Window w, int id, Uint value, Bool isSigned) {
    headless::DialogItem* item = headless::ItemOf(w, id, true);
    if (!item) return False;
    // The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295" when
    // not.
    if (isSigned) std::snprintf(item->text, sizeof item->text, "%d", static_cast<int32_t>(value));
    else std::snprintf(item->text, sizeof item->text, "%u", value);
    return True;
}

Uint GetDlgItemInt(Window w, int id, Bool* translated, Bool isSigned) {
    headless::DialogItem* item = headless::ItemOf(w, id, false);
    Uint value = 0;
    // Only unsigned reads are answered; a signed one reports untranslated and 0. As 0 is also a
    // valid number, translated tells the two apart.
    bool ok = item && !isSigned && portable::ParseDialogUnsigned(item->text, &value);
    if (translated) *translated = ok ? True : False;
    return ok ? value : 0;
}

// The message has no effect on the control. It is kept for LastDialogItemMessage, each one
// replacing the last.
LResult SendDlgItemMessageA(Window w, int id, Uint message, WParam wParam, LParam lParam) {
    headless::DialogItem* item = headless::ItemOf(w, id, true);
    if (!item) return 0;
    item->hasMessage = true;
    item->lastMessage = headless::DialogItemMessage{message, wParam, lParam};
    return 0;
}

void InitCommonControls() { headless::RecordCall("InitCommonControls", nullptr, 0, 0); }

}  // namespace plat
