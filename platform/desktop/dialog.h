// The configuration dialog (template 2003) as a GTK 3 window, driven by the
// shared dialog procedure through the dialog-item operations.
#pragma once

#include "platform/platform.h"

namespace plat::desktop {

// The dialog is a window of the shared table of this class, with no X window of
// its own: its rectangle lives in the table, and moves reach GTK through here.
inline constexpr const char* DialogClassName = "#32770";
inline constexpr uintptr_t DialogSlot = 0xD1A1;
bool IsDialog(Window w);
// The GDK backend the dialog is shown on ("x11", "wayland"): the display the program runs on.
void SetDialogBackend(const char* backend);
void MoveDialogNative(Window w, const Rect& screenRect);

}  // namespace plat::desktop
