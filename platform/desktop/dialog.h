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
// The display's screen pixels per pixel of the saver's screen (the display's
// scale; the dialog's record in the table is sized in the saver's pixels);
// 0 where the compositor scales and GTK's unit is the saver's pixel (Wayland).
void SetDialogScreenScale(int scale);
// Moves the GTK window to this rectangle, in the display's screen pixels
// (GTK's own unit is its scale factor times larger), or in GTK's unit where
// the display has no scale.
void MoveDialogNative(Window w, const Rect& screenRect);

}  // namespace plat::desktop
