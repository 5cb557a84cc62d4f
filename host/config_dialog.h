// The configuration dialog (template 2003): the monster count, 1 to 6, in an
// edit box with an up-down control, stored on OK.
#pragma once

#include "platform/platform.h"
#include "resources/resource_ids.h"

inline constexpr int CountEditId = NELISAV_COUNT_EDIT;
inline constexpr int CountSpinId = NELISAV_COUNT_SPIN;
inline constexpr plat::LParam CountSpinRange = 0x10006;   // upper 6 low, lower 1 high

plat::IntPtr ConfigDialogProc(plat::Window dialog, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
void CenterDialog(plat::Window dialog);
// Where CenterDialog puts a dialog of the given outer size on the given screen.
plat::Point CenteredDialogOrigin(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height);
