// The settings dialog lives in a module of its own (nelisav-dialog.so), which
// alone links GTK: the program loads it only when the dialog is asked for, so
// a saver run maps none of GTK's libraries. The program lends the module the
// window table's calls it needs; the module hands back its dialog calls.
#pragma once

#include "platform/platform.h"

namespace plat::desktop {

struct DialogHost {
    decltype(&RegisterClassA) registerClass;
    decltype(&CreateWindowExA) createWindow;
    decltype(&DefWindowProcA) defWindowProc;
    decltype(&DestroyWindow) destroyWindow;
    bool (*terminationRequested)();
};

struct DialogModule {
    decltype(&DialogBoxParamA) dialogBox;
    decltype(&EndDialog) endDialog;
    decltype(&SetDlgItemInt) setItemInt;
    decltype(&GetDlgItemInt) getItemInt;
    decltype(&SendDlgItemMessageA) sendItemMessage;
    bool (*isDialog)(Window w);
    void (*moveNative)(Window w, const Rect& screenRect);
};

// The module's one exported function: its calls, with GTK kept to the given
// GDK backend (null: GDK's own choice) and the display's scale of the saver's
// pixels (0 where the compositor scales), so the dialog is placed in them.
using DialogModuleEntry = const DialogModule* (*)(const DialogHost* host, const char* backend, int screenScale);
inline constexpr const char* DialogModuleEntryName = "nelisav_dialog_module";
inline constexpr const char* DialogModuleFile = "nelisav-dialog.so";

}  // namespace plat::desktop
