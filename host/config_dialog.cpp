// The configuration dialog's procedure and its centring on the screen.
#include "host/config_dialog.h"

#include "host/settings.h"

// On a 1024-wide screen a 300-wide dialog gives d = 362; 366 with its low three bits cleared is
// 360. With d = 364 the result is 368. A dialog wider than the screen works too: d = -10 becomes
// -6, and the mask takes it down to -8. Only x is rounded; y is plain half.
plat::Point CenteredDialogOrigin(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t height) {
    int32_t d = (screenWidth - width) / 2;
    // The multiple of 8 nearest to d, a remainder of 4 rounding up.
    int32_t x = static_cast<int32_t>(static_cast<uint32_t>(d + 4) & ~7u);
    return plat::Point{x, (screenHeight - height) / 2};
}

void CenterDialog(plat::Window dialog) {
    plat::Rect r{};
    plat::GetWindowRect(dialog, &r);
    int32_t width = r.right - r.left, height = r.bottom - r.top;
    plat::Point origin = CenteredDialogOrigin(plat::GetSystemMetrics(plat::SM_CXSCREEN),
                                              plat::GetSystemMetrics(plat::SM_CYSCREEN), width, height);
    // The size passed back is the outer one just read, so the dialog only moves.
    plat::MoveWindow(dialog, origin.x, origin.y, width, height, plat::False);
}

namespace {

plat::IntPtr InitDialog(plat::Window dialog) {
    CenterDialog(dialog);
    plat::InitCommonControls();
    int32_t stored = ReadMonsterCountSetting();   // shown as stored; OK clamps it
    plat::SetDlgItemInt(dialog, CountEditId, static_cast<plat::Uint>(stored), plat::False);
    plat::SendDlgItemMessageA(dialog, CountSpinId, plat::UDM_SETRANGE, 0, CountSpinRange);
    return plat::True;
}

plat::IntPtr StoreCount(plat::Window dialog) {
    // Text that is not a plain unsigned number reads as 0, since no success flag is asked for; the
    // clamp then brings it into range like other input.
    int32_t count = static_cast<int32_t>(plat::GetDlgItemInt(dialog, CountEditId, nullptr, plat::False));
    count = ClampMonsterCount(count);
    char text[1024];
    plat::wsprintfA(text, "%ld", count);
    plat::WritePrivateProfileStringA(SettingsSection, SettingsKey, text, SettingsFile);
    plat::EndDialog(dialog, 1);
    return plat::True;
}

}  // namespace

plat::IntPtr ConfigDialogProc(plat::Window dialog, plat::Uint message, plat::WParam wParam, plat::LParam) {
    switch (message) {
    case plat::WM_INITDIALOG:
        return InitDialog(dialog);
    case plat::WM_COMMAND:
        // The low word is the control's identifier and the high word a notification code: 0x10001
        // still counts as identifier 1. Returning False leaves a message to the dialog manager's
        // default handling.
        switch (wParam & 0xFFFF) {
        case plat::IDOK: return StoreCount(dialog);
        case plat::IDCANCEL: plat::EndDialog(dialog, 0); return plat::True;
        default: return plat::False;
        }
    default:
        return plat::False;
    }
}
