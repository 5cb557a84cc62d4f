// Input, close and password handling. SaverShellProc filters what reaches the
// scene; DefaultSaverProc, behind the scene, turns input into close requests
// and decides them, asking the system's verifier on the Windows 95 family.
#include "host/input.h"

#include "engine/scene.h"
#include "host/shell.h"

plat::Point cursorStart;
bool closeAllowed;
bool verifying;
uint32_t lastVerifyTick = NeverVerified;
plat::Module passwordModule;
plat::FarProc verifier;
plat::Module imeModule;
plat::FarProc immAssociateContext;
plat::ImeContext savedImeContext;

namespace {

void HideCursor() { plat::SetCursor(nullptr); }

void RequestClose(plat::Window window) { plat::PostMessageA(window, plat::WM_CLOSE, 0, 0); }

void StoreCursorStart() { plat::GetCursorPos(&cursorStart); }

// Keystrokes reach the saver as plain key messages, not through an input method.
void DetachInputMethod(plat::Window window) {
    imeModule = plat::GetModuleHandleA("IMM32.DLL");
    if (imeModule) immAssociateContext = plat::GetProcAddress(imeModule, "ImmAssociateContext");
    if (immAssociateContext) savedImeContext = plat::CallImmAssociateContext(immAssociateContext, window, nullptr);
}

void RestoreInputMethod(plat::Window window) {
    if (imeModule && immAssociateContext && savedImeContext)
        plat::CallImmAssociateContext(immAssociateContext, window, savedImeContext);
}

// Distance in pixels along both axes, without sign, from where the cursor was.
void ApplyMouseMoveRule(plat::Window window) {
    plat::Point p{};
    plat::GetCursorPos(&p);
    uint32_t dx = static_cast<uint32_t>(p.x) - static_cast<uint32_t>(cursorStart.x);
    uint32_t dy = static_cast<uint32_t>(p.y) - static_cast<uint32_t>(cursorStart.y);
    if (static_cast<int32_t>(dx) < 0) dx = 0u - dx;
    if (static_cast<int32_t>(dy) < 0) dy = 0u - dy;
    if (dx + dy > mouseMoveThreshold) {
        RequestClose(window);
        cursorStart = p;
    }
}

// A preview hands help and context-menu requests to the window it lives in.
plat::LResult ForwardToPreviewParent(plat::Window window, plat::Uint message, plat::LParam lParam) {
    plat::Window parent = plat::GetParent(window);
    if (parent && plat::IsWindow(parent))
        plat::PostMessageA(parent, message, reinterpret_cast<plat::WParam>(parent), lParam);
    return 1;
}

bool IsSwitchCommand(plat::WParam command) {
    return command == plat::SC_NEXTWINDOW || command == plat::SC_PREVWINDOW || command == plat::SC_SCREENSAVE;
}

}  // namespace

plat::LResult SaverShellProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    switch (message) {
    case plat::WM_CREATE:
        DetachInputMethod(window);
        StoreCursorStart();
        if (!previewMode) HideCursor();
        break;
    case plat::WM_DESTROY:
        RestoreInputMethod(window);
        plat::PostQuitMessage(0);
        break;
    case plat::WM_SETTEXT:
        return 0;
    case plat::WM_PAINT:
        if (closeAllowed) return plat::DefWindowProcA(window, message, wParam, lParam);
        if (!previewMode) HideCursor();
        break;
    case plat::WM_HELP:
    case plat::WM_CONTEXTMENU:
        if (previewMode) return ForwardToPreviewParent(window, message, lParam);
        break;
    case plat::WM_KEYDOWN:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_MOUSEMOVE:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_MBUTTONDOWN:
        if (closeAllowed) return plat::DefWindowProcA(window, message, wParam, lParam);
        break;
    case plat::WM_SYSCOMMAND:
        if (!previewMode && IsSwitchCommand(wParam)) return 0;
        break;
    case plat::WM_TIMER:
        if (closeAllowed) return 0;
        plat::Sleep(0);
        break;
    default:
        break;
    }
    return SceneProc(window, message, wParam, lParam);
}

plat::LResult DefaultSaverProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    if (previewMode || closeAllowed) return plat::DefWindowProcA(window, message, wParam, lParam);
    if (message == plat::WM_CLOSE) {
        if (!win95Family || VerifyClose(window)) return plat::DefWindowProcA(window, message, wParam, lParam);
        StoreCursorStart();
        return 0;
    }
    if (message == plat::WM_APP) {
        if (!win95Family) return plat::DefWindowProcA(window, message, wParam, lParam);
        return verifier ? plat::CallVerifyScreenSavePwd(verifier, window) : 1;
    }
    if (verifying) return plat::DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case plat::WM_SHOWWINDOW:
        if (wParam) HideCursor();
        break;
    case plat::WM_ACTIVATEAPP:
        if (!wParam) RequestClose(window);
        break;
    case plat::WM_SETCURSOR:
        HideCursor();
        return 1;
    case plat::WM_KEYDOWN:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_MBUTTONDOWN:
        RequestClose(window);
        break;
    case plat::WM_MOUSEMOVE:
        ApplyMouseMoveRule(window);
        break;
    default:
        break;
    }
    return plat::DefWindowProcA(window, message, wParam, lParam);
}

plat::Bool VerifyClose(plat::Window window) {
    if (verifying || closeAllowed) return plat::False;
    if (!verifier) {
        closeAllowed = true;
        return plat::True;
    }
    uint32_t now = plat::GetTickCount();
    if (lastVerifyTick != NeverVerified && TickElapsed(lastVerifyTick, now) < ReaskInterval) return plat::False;
    verifying = true;
    // Ticks already queued would only pile up behind the prompt.
    plat::Msg dropped{};
    for (int i = 0; i < 2; ++i)
        plat::PeekMessageA(&dropped, window, plat::WM_TIMER, plat::WM_TIMER, plat::PM_REMOVE | plat::PM_NOYIELD);
    plat::LResult answer = plat::SendMessageA(window, plat::WM_APP, 0, 0);
    closeAllowed = answer != 0;
    verifying = false;
    if (!closeAllowed) HideCursor();
    lastVerifyTick = plat::GetTickCount();
    return closeAllowed ? plat::True : plat::False;
}

void SetSaverRunning(plat::Bool running) {
    if (!win95Family) return;
    plat::Uint previous = 0;
    plat::SystemParametersInfoA(plat::SPI_SCREENSAVERRUNNING, static_cast<plat::Uint>(running), &previous, 0);
}

void LoadPasswordVerifier() {
    if (!win95Family) return;
    if (passwordModule) UnloadPasswordVerifier();
    plat::RegKey desktop = nullptr;
    if (plat::RegOpenKeyA(plat::HkeyCurrentUser(), "Control Panel\\Desktop", &desktop) != plat::ERROR_SUCCESS) return;
    uint32_t usePassword = 0;
    plat::Dword size = sizeof usePassword;
    plat::Dword type = 0;
    int32_t read = plat::RegQueryValueExA(desktop, "ScreenSaveUsePassword", nullptr, &type,
                                          reinterpret_cast<uint8_t*>(&usePassword), &size);
    if (read == plat::ERROR_SUCCESS && usePassword != 0) {
        passwordModule = plat::LoadLibraryA("PASSWORD.CPL");
        if (passwordModule) {
            verifier = plat::GetProcAddress(passwordModule, "VerifyScreenSavePwd");
            if (verifier) SetSaverRunning(plat::True);
            else UnloadPasswordVerifier();
        }
    }
    plat::RegCloseKey(desktop);
}

void UnloadPasswordVerifier() {
    if (!win95Family || !passwordModule) return;
    plat::FreeLibrary(passwordModule);
    passwordModule = nullptr;
    if (verifier) {
        verifier = nullptr;
        SetSaverRunning(plat::False);
    }
}

void ChangeSaverPassword(plat::Window owner) {
    plat::Module changer = plat::LoadLibraryA("MPR.DLL");
    if (!changer) return;
    if (plat::FarProc change = plat::GetProcAddress(changer, "PwdChangePasswordA"))
        plat::CallPwdChangePasswordA(change, "SCRSAVE", owner, 0, 0);
    plat::FreeLibrary(changer);
}

void ResetInputState() {
    cursorStart = plat::Point{0, 0};
    closeAllowed = false;
    verifying = false;
    lastVerifyTick = NeverVerified;
    passwordModule = nullptr;
    verifier = nullptr;
    imeModule = nullptr;
    immAssociateContext = nullptr;
    savedImeContext = nullptr;
}
