// The program's side of the settings dialog: the dialog calls, answered by the
// dialog module once DialogBoxParamA has loaded it (modules.h).
#include "platform/desktop/dialog.h"
#include "platform/desktop/dialog_module.h"
#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "platform/desktop/modules.h"
#include "platform/desktop/run_state.h"
#include "platform/desktop/signals.h"

namespace plat {
namespace {

// Forwards the dialog calls through a table of function pointers that the module's entry function
// returns. DialogBoxParamA alone loads the module; the other calls use the table once it is there,
// and until then return False or 0 or do nothing. The shared state is the run's DialogLoader,
// whose backend and scale are handed over only at loading, so both must be set before the first
// dialog.
desktop::DialogLoader& Loader() { return desktop::TheRun().dialog; }

// Loaded once and kept: GTK cannot be unloaded. Without it there is no dialog to show.
const desktop::DialogModule& LoadedModule() {
    desktop::DialogLoader& loader = Loader();
    if (loader.module) return *loader.module;
    // Static because the module receives this table's address, which must stay valid after the
    // function returns.
    static const desktop::DialogHost host = {RegisterClassA,          CreateWindowExA,          DefWindowProcA,
                                             DestroyWindow,           desktop::TerminationRequested, desktop::WakeFd,
                                             desktop::ClearWake,      desktop::ExitOnLostDisplay,    desktop::ShortOf};
    auto entry = reinterpret_cast<desktop::DialogModuleEntry>(
        desktop::ModuleEntry(desktop::DialogModuleFile, desktop::DialogModuleEntryName,
                             desktop::Tr(N_("cannot load the dialog module")), desktop::Tr(N_("it has no dialog"))));
    loader.module = entry(&host, loader.backend, loader.screenScale);
    return *loader.module;
}

}  // namespace

namespace desktop {
void SetDialogBackend(const char* backend) { Loader().backend = backend; }
// A negative scale is stored as 0, the value for a compositor that scales: -2 becomes 0, 2 stays
// 2.
void SetDialogScreenScale(int scale) { Loader().screenScale = scale > 0 ? scale : 0; }
// Asking about a window never pulls in GTK: before loading, the answer is false for every window.
bool IsDialog(Window w) { return Loader().module && Loader().module->isDialog(w); }
// A move that comes before loading is dropped, not kept for later.
void MoveDialogNative(Window w, const Rect& screenRect) {
    if (Loader().module) Loader().module->moveNative(w, screenRect);
}
}  // namespace desktop

IntPtr DialogBoxParamA(Module instance, const char* templateName, Window owner, DlgProc proc, LParam init) {
    return LoadedModule().dialogBox(instance, templateName, owner, proc, init);
}
Bool EndDialog(Window w, IntPtr result) { return Loader().module ? Loader().module->endDialog(w, result) : False; }
Bool SetDlgItemInt(Window w, int id, Uint value, Bool isSigned) {
    return Loader().module ? Loader().module->setItemInt(w, id, value, isSigned) : False;
}
Uint GetDlgItemInt(Window w, int id, Bool* translated, Bool isSigned) {
    if (Loader().module) return Loader().module->getItemInt(w, id, translated, isSigned);
    // The caller may pass null here; otherwise False marks the 0 below as no number read.
    if (translated) *translated = False;
    return 0;
}
// The 0 given before loading looks the same as a control's own answer of 0.
LResult SendDlgItemMessageA(Window w, int id, Uint message, WParam wParam, LParam lParam) {
    return Loader().module ? Loader().module->sendItemMessage(w, id, message, wParam, lParam) : 0;
}
// GTK needs no preparation of its controls.
void InitCommonControls() {}

}  // namespace plat
