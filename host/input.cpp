// Input, close and password handling. SaverShellProc filters what reaches the
// scene; DefaultSaverProc, behind the scene, turns input into close requests
// and decides them, asking the system's saverRun.verifier on the Windows 95 family.
#include "host/input.h"

#include <cstdio>

#include "driver/scene_driver.h"
#include "host/settings.h"
#include "host/shell.h"


namespace {

void HideCursor() { plat::SetCursor(nullptr); }

void RequestClose(plat::Window window) { plat::PostMessageA(window, plat::WM_CLOSE, 0, 0); }

void StoreCursorStart() { plat::GetCursorPos(&saverRun.cursorStart); }

// Keystrokes reach the saver as plain key messages, not through an input method.
void DetachInputMethod(plat::Window window) {
    saverRun.imeModule = plat::GetModuleHandleA("IMM32.DLL");
    if (saverRun.imeModule) saverRun.immAssociateContext = plat::GetProcAddress(saverRun.imeModule, "ImmAssociateContext");
    if (saverRun.immAssociateContext) saverRun.savedImeContext = plat::CallImmAssociateContext(saverRun.immAssociateContext, window, nullptr);
}

void RestoreInputMethod(plat::Window window) {
    if (saverRun.imeModule && saverRun.immAssociateContext && saverRun.savedImeContext)
        plat::CallImmAssociateContext(saverRun.immAssociateContext, window, saverRun.savedImeContext);
}

// Distance in pixels along both axes, without sign, from where the cursor was.
void ApplyMouseMoveRule(plat::Window window) {
    plat::Point p{};
    plat::GetCursorPos(&p);
    uint32_t dx = static_cast<uint32_t>(p.x) - static_cast<uint32_t>(saverRun.cursorStart.x);
    uint32_t dy = static_cast<uint32_t>(p.y) - static_cast<uint32_t>(saverRun.cursorStart.y);
    if (static_cast<int32_t>(dx) < 0) dx = 0u - dx;
    if (static_cast<int32_t>(dy) < 0) dy = 0u - dy;
    if (dx + dy > MouseMoveThreshold) {
        RequestClose(window);
        saverRun.cursorStart = p;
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
        if (!saverRun.previewMode) HideCursor();
        break;
    case plat::WM_DESTROY:
        RestoreInputMethod(window);
        plat::PostQuitMessage(0);
        break;
    case plat::WM_SETTEXT:
        return 0;
    case plat::WM_PAINT:
        if (saverRun.closeAllowed) return plat::DefWindowProcA(window, message, wParam, lParam);
        if (!saverRun.previewMode) HideCursor();
        break;
    case plat::WM_HELP:
    case plat::WM_CONTEXTMENU:
        if (saverRun.previewMode) return ForwardToPreviewParent(window, message, lParam);
        break;
    case plat::WM_KEYDOWN:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_MOUSEMOVE:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_MBUTTONDOWN:
        if (saverRun.closeAllowed) return plat::DefWindowProcA(window, message, wParam, lParam);
        break;
    case plat::WM_SYSCOMMAND:
        if (!saverRun.previewMode && IsSwitchCommand(wParam)) return 0;
        break;
    case plat::WM_TIMER:
        if (saverRun.closeAllowed) return 0;
        plat::Sleep(0);
        break;
    default:
        break;
    }
    return SceneProc(window, message, wParam, lParam);
}

// The scene's part of the window: made at creation (a scene that cannot be made
// fails the creation, and so the run), ticked by every timer message whatever
// its identifier, made again when the Linux backend reports that the window it
// is drawn at the size of changed size, torn down with the window.
plat::LResult SceneProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    Scene& scene = saverRun.scene;
    switch (message) {
    case plat::WM_CREATE: {
        SetupFailure failure = SetUpScene(scene, window, ClampMonsterCount(ReadMonsterCountSetting()));
        scene.noHalftone = saverRun.win95Family;
        if (failure == SetupFailure::None) return 0;
        TearDownScene(scene);
        plat::OutputDebugStringA(SetupFailureText(failure));
        return -1;
    }
    case plat::WM_TIMER:
        if (scene.BackBuffer) TickScene(scene);
        break;
    case plat::WM_ERASEBKGND:
        EraseSceneWindow(window);
        return 0;
    case plat::WM_PLAYFIELDSIZE: {
        // The window the scene is drawn at the size of (an XScreenSaver window) changed size: the scene
        // is made again at the new size. A scene that cannot be made at it ends the run, as at creation.
        SetupFailure failure = SetUpScene(scene, window, scene.monsterCount);
        scene.noHalftone = saverRun.win95Family;
        EraseSceneWindow(window);
        if (failure == SetupFailure::None) return 0;
        TearDownScene(scene);
        plat::OutputDebugStringA(SetupFailureText(failure));
        plat::DestroyWindow(window);
        plat::PostQuitMessage(-1);   // after the destruction's quit with 0: the run failed
        return 0;
    }
    case plat::WM_DESTROY:
        TearDownScene(scene);
        plat::PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefaultSaverProc(window, message, wParam, lParam);
}

plat::LResult DefaultSaverProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    if (saverRun.previewMode || saverRun.closeAllowed) return plat::DefWindowProcA(window, message, wParam, lParam);
    if (message == plat::WM_CLOSE) {
        if (!saverRun.win95Family || VerifyClose(window)) return plat::DefWindowProcA(window, message, wParam, lParam);
        StoreCursorStart();
        return 0;
    }
    if (message == plat::WM_APP) {
        if (!saverRun.win95Family) return plat::DefWindowProcA(window, message, wParam, lParam);
        return saverRun.verifier ? plat::CallVerifyScreenSavePwd(saverRun.verifier, window) : 1;
    }
    if (saverRun.verifying) return plat::DefWindowProcA(window, message, wParam, lParam);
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
    if (saverRun.verifying || saverRun.closeAllowed) return plat::False;
    if (!saverRun.verifier) {
        saverRun.closeAllowed = true;
        return plat::True;
    }
    uint32_t now = plat::GetTickCount();
    if (saverRun.lastVerifyTick != NeverVerified && TickElapsed(saverRun.lastVerifyTick, now) < ReaskInterval) return plat::False;
    saverRun.verifying = true;
    // Ticks already queued would only pile up behind the prompt.
    plat::Msg dropped{};
    for (int i = 0; i < 2; ++i)
        plat::PeekMessageA(&dropped, window, plat::WM_TIMER, plat::WM_TIMER, plat::PM_REMOVE | plat::PM_NOYIELD);
    plat::LResult answer = plat::SendMessageA(window, plat::WM_APP, 0, 0);
    saverRun.closeAllowed = answer != 0;
    saverRun.verifying = false;
    if (!saverRun.closeAllowed) HideCursor();
    saverRun.lastVerifyTick = plat::GetTickCount();
    return saverRun.closeAllowed ? plat::True : plat::False;
}

void SetSaverRunning(plat::Bool running) {
    if (!saverRun.win95Family) return;
    plat::Uint previous = 0;
    plat::SystemParametersInfoA(plat::SPI_SCREENSAVERRUNNING, static_cast<plat::Uint>(running), &previous, 0);
}

void LoadPasswordVerifier() {
    if (!saverRun.win95Family) return;
    if (saverRun.passwordModule) UnloadPasswordVerifier();
    plat::RegKey desktop = nullptr;
    if (plat::RegOpenKeyA(plat::HkeyCurrentUser(), "Control Panel\\Desktop", &desktop) != plat::ERROR_SUCCESS) return;
    uint32_t usePassword = 0;
    plat::Dword size = sizeof usePassword;
    plat::Dword type = 0;
    int32_t read = plat::RegQueryValueExA(desktop, "ScreenSaveUsePassword", nullptr, &type,
                                          reinterpret_cast<uint8_t*>(&usePassword), &size);
    if (read == plat::ERROR_SUCCESS && usePassword != 0) {
        saverRun.passwordModule = plat::LoadLibraryA("PASSWORD.CPL");
        if (saverRun.passwordModule) {
            saverRun.verifier = plat::GetProcAddress(saverRun.passwordModule, "VerifyScreenSavePwd");
            if (saverRun.verifier) SetSaverRunning(plat::True);
            else UnloadPasswordVerifier();
        }
    }
    plat::RegCloseKey(desktop);
}

void UnloadPasswordVerifier() {
    if (!saverRun.win95Family || !saverRun.passwordModule) return;
    plat::FreeLibrary(saverRun.passwordModule);
    saverRun.passwordModule = nullptr;
    if (saverRun.verifier) {
        saverRun.verifier = nullptr;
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
