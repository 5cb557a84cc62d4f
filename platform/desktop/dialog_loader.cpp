// The program's side of the settings dialog: the dialog calls, answered by the
// dialog module once DialogBoxParamA has loaded it. The module is found beside
// the program (the build tree), else under its install prefix's lib/nelisav
// (found from the program's own path, as the catalogues are).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/dialog.h"
#include "platform/desktop/dialog_module.h"
#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "platform/desktop/run_state.h"
#include "platform/desktop/signals.h"

namespace plat {
namespace {

desktop::DialogLoader& Loader() { return desktop::TheRun().dialog; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ModulePath() {
    std::string here = desktop::ProgramFolder();
    std::string beside = here + "/" + desktop::DialogModuleFile;
    if (Exists(beside)) return beside;
    // Only the module of this install: another's could be of another version.
    return here + "/" NELISAV_DIALOG_FROM_BIN "/" + desktop::DialogModuleFile;
}

// Loaded once and kept: GTK cannot be unloaded. Without it there is no dialog to show.
const desktop::DialogModule& LoadedModule() {
    desktop::DialogLoader& loader = Loader();
    if (loader.module) return *loader.module;
    static const desktop::DialogHost host = {RegisterClassA,          CreateWindowExA,          DefWindowProcA,
                                             DestroyWindow,           desktop::TerminationRequested, desktop::WakeFd,
                                             desktop::ClearWake,      desktop::ExitOnLostDisplay,    desktop::ShortOf};
    std::string path = ModulePath();
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = lib ? reinterpret_cast<desktop::DialogModuleEntry>(dlsym(lib, desktop::DialogModuleEntryName)) : nullptr;
    loader.module = entry ? entry(&host, loader.backend, loader.screenScale) : nullptr;
    if (!loader.module) {
        // dlerror names the file and what is wrong with it.
        const char* why = lib ? desktop::Tr(N_("it has no dialog")) : dlerror();
        std::fprintf(stderr, "nelisav: %s: %s%s%s\n", desktop::Tr(N_("cannot load the dialog module")),
                     lib ? path.c_str() : "", lib ? ": " : "", why);
        std::_Exit(desktop::ResourceStatus);   // the dialog's own code is a resource the run lacks
    }
    return *loader.module;
}

}  // namespace

namespace desktop {
void SetDialogBackend(const char* backend) { Loader().backend = backend; }
void SetDialogScreenScale(int scale) { Loader().screenScale = scale > 0 ? scale : 0; }
bool IsDialog(Window w) { return Loader().module && Loader().module->isDialog(w); }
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
    if (translated) *translated = False;
    return 0;
}
LResult SendDlgItemMessageA(Window w, int id, Uint message, WParam wParam, LParam lParam) {
    return Loader().module ? Loader().module->sendItemMessage(w, id, message, wParam, lParam) : 0;
}
// GTK needs no preparation of its controls.
void InitCommonControls() {}

}  // namespace plat
