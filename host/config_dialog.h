// The configuration dialog (template NELISAV_CONFIG_DIALOG): the monster count,
// MinMonsterCount to MaxMonsterCount, in an edit box with an up-down control,
// stored on OK.
#pragma once

#include "host/settings.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

inline constexpr int CountEditId = NELISAV_COUNT_EDIT;
inline constexpr int CountSpinId = NELISAV_COUNT_SPIN;
// UDM_SETRANGE's range: the upper bound in the low word, the lower in the high one.
inline constexpr plat::LParam CountSpinRange = plat::LParam{MinMonsterCount} << 16 | MaxMonsterCount;

plat::IntPtr ConfigDialogProc(plat::Window dialog, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
void CenterDialog(plat::Window dialog);
// Where CenterDialog puts a dialog of the given outer size on the given screen.
plat::Point CenteredDialogOrigin(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height);
