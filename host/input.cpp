// Input, close and password handling. SaverShellProc, the saver window's
// procedure, finds the window's run and filters what reaches the scene;
// DefaultSaverProc, behind the scene, turns input into close requests and
// decides them, asking the system's password verifier on the Windows 95 family.
#include "host/input.h"

#include <cstdio>

#include "driver/scene_driver.h"
#include "host/settings.h"
#include "host/shell.h"


namespace {

void HideCursor() { plat::SetCursor(nullptr); }

void RequestClose(plat::Window window) { plat::PostMessageA(window, plat::WM_CLOSE, 0, 0); }

void StoreCursorStart(SaverRun& run) { plat::GetCursorPos(&run.cursorStart); }

// Keystrokes reach the saver as plain key messages, not through an input method.
void DetachInputMethod(SaverRun& run, plat::Window window) {
    run.imeModule = plat::GetModuleHandleA("IMM32.DLL");
    if (run.imeModule) run.immAssociateContext = plat::GetProcAddress(run.imeModule, "ImmAssociateContext");
    if (run.immAssociateContext) run.savedImeContext = plat::CallImmAssociateContext(run.immAssociateContext, window, nullptr);
}

void RestoreInputMethod(const SaverRun& run, plat::Window window) {
    if (run.imeModule && run.immAssociateContext && run.savedImeContext)
        plat::CallImmAssociateContext(run.immAssociateContext, window, run.savedImeContext);
}

// Distance in pixels along both axes, without sign, from where the cursor was.
void ApplyMouseMoveRule(SaverRun& run, plat::Window window) {
    plat::Point p{};
    plat::GetCursorPos(&p);
    uint32_t dx = static_cast<uint32_t>(p.x) - static_cast<uint32_t>(run.cursorStart.x);
    uint32_t dy = static_cast<uint32_t>(p.y) - static_cast<uint32_t>(run.cursorStart.y);
    if (static_cast<int32_t>(dx) < 0) dx = 0u - dx;
    if (static_cast<int32_t>(dy) < 0) dy = 0u - dy;
    if (dx + dy > MouseMoveThreshold) {
        RequestClose(window);
        run.cursorStart = p;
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

bool IsCloseInput(plat::Uint message) {
    for (plat::Uint m : CloseInputMessages)
        if (m == message) return true;
    return false;
}

plat::LResult SaverShellProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    SaverRun* found = RunOfWindow(window, message, lParam);
    // Nothing to run: a window made without a run is refused, and what comes before WM_CREATE is the system's.
    if (!found) return message == plat::WM_CREATE ? -1 : plat::DefWindowProcA(window, message, wParam, lParam);
    SaverRun& run = *found;
    if (IsCloseInput(message) && run.closeAllowed) return plat::DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case plat::WM_CREATE:
        DetachInputMethod(run, window);
        StoreCursorStart(run);
        if (!run.previewMode) HideCursor();
        break;
    case plat::WM_DESTROY:
        RestoreInputMethod(run, window);
        plat::PostQuitMessage(0);
        break;
    case plat::WM_SETTEXT:
        return 0;
    case plat::WM_PAINT:
        if (run.closeAllowed) return plat::DefWindowProcA(window, message, wParam, lParam);
        if (!run.previewMode) HideCursor();
        break;
    case plat::WM_HELP:
    case plat::WM_CONTEXTMENU:
        if (run.previewMode) return ForwardToPreviewParent(window, message, lParam);
        break;
    case plat::WM_SYSCOMMAND:
        if (!run.previewMode && IsSwitchCommand(wParam)) return 0;
        break;
    case plat::WM_TIMER:
        if (run.closeAllowed) return 0;
        plat::Sleep(0);
        break;
    default:
        break;
    }
    return SceneProc(run, window, message, wParam, lParam);
}

// The scene's part of the window: made at creation (a scene that cannot be made
// fails the creation, and so the run), ticked by every timer message whatever
// its identifier, made again when the Linux backend reports that the window it
// is drawn at the size of changed size, torn down with the window.
plat::LResult SceneProc(SaverRun& run, plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    Scene& scene = run.scene;
    Canvas& canvas = run.canvas;
    switch (message) {
    case plat::WM_CREATE: {
        SetupFailure failure = SetUpScene(scene, canvas, window, ClampMonsterCount(ReadMonsterCountSetting()));
        canvas.noHalftone = run.win95Family;
        if (failure == SetupFailure::None) return 0;
        TearDownScene(canvas);
        plat::OutputDebugStringA(SetupFailureText(failure));
        return -1;
    }
    case plat::WM_TIMER:
        if (canvas.backBuffer) TickScene(scene, canvas);
        break;
    case plat::WM_ERASEBKGND:
        EraseSceneWindow(window);
        return 0;
    case plat::WM_PLAYFIELDSIZE: {
        // The window the scene is drawn at the size of (an XScreenSaver window) changed size: the scene
        // is made again at the new size. A scene that cannot be made at it ends the run, as at creation.
        SetupFailure failure = SetUpScene(scene, canvas, window, scene.monsterCount);
        canvas.noHalftone = run.win95Family;
        EraseSceneWindow(window);
        if (failure == SetupFailure::None) return 0;
        TearDownScene(canvas);
        plat::OutputDebugStringA(SetupFailureText(failure));
        plat::DestroyWindow(window);
        plat::PostQuitMessage(-1);   // after the destruction's quit with 0: the run failed
        return 0;
    }
    case plat::WM_DESTROY:
        TearDownScene(canvas);
        plat::PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefaultSaverProc(run, window, message, wParam, lParam);
}

plat::LResult DefaultSaverProc(SaverRun& run, plat::Window window, plat::Uint message, plat::WParam wParam,
                               plat::LParam lParam) {
    if (run.previewMode || run.closeAllowed) return plat::DefWindowProcA(window, message, wParam, lParam);
    if (message == plat::WM_CLOSE) {
        if (!run.win95Family || VerifyClose(run, window)) return plat::DefWindowProcA(window, message, wParam, lParam);
        StoreCursorStart(run);
        return 0;
    }
    if (message == plat::WM_APP) {
        if (!run.win95Family) return plat::DefWindowProcA(window, message, wParam, lParam);
        return run.verifier ? plat::CallVerifyScreenSavePwd(run.verifier, window) : 1;
    }
    if (run.verifying) return plat::DefWindowProcA(window, message, wParam, lParam);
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
    case plat::WM_MOUSEMOVE:
        ApplyMouseMoveRule(run, window);
        break;
    default:
        if (IsCloseInput(message)) RequestClose(window);
        break;
    }
    return plat::DefWindowProcA(window, message, wParam, lParam);
}

plat::Bool VerifyClose(SaverRun& run, plat::Window window) {
    if (run.verifying || run.closeAllowed) return plat::False;
    if (!run.verifier) {
        run.closeAllowed = true;
        return plat::True;
    }
    uint32_t now = plat::GetTickCount();
    if (run.lastVerifyTick != NeverVerified && TickElapsed(run.lastVerifyTick, now) < ReaskInterval) return plat::False;
    run.verifying = true;
    // Ticks already queued would only pile up behind the prompt.
    plat::Msg dropped{};
    for (int i = 0; i < 2; ++i)
        plat::PeekMessageA(&dropped, window, plat::WM_TIMER, plat::WM_TIMER, plat::PM_REMOVE | plat::PM_NOYIELD);
    plat::LResult answer = plat::SendMessageA(window, plat::WM_APP, 0, 0);
    run.closeAllowed = answer != 0;
    run.verifying = false;
    if (!run.closeAllowed) HideCursor();
    run.lastVerifyTick = plat::GetTickCount();
    return run.closeAllowed ? plat::True : plat::False;
}

void SetSaverRunning(const SaverRun& run, plat::Bool running) {
    if (!run.win95Family) return;
    plat::Uint previous = 0;
    plat::SystemParametersInfoA(plat::SPI_SCREENSAVERRUNNING, static_cast<plat::Uint>(running), &previous, 0);
}

void LoadPasswordVerifier(SaverRun& run) {
    if (!run.win95Family) return;
    if (run.passwordModule) UnloadPasswordVerifier(run);
    plat::RegKey desktop = nullptr;
    if (plat::RegOpenKeyA(plat::HkeyCurrentUser(), "Control Panel\\Desktop", &desktop) != plat::ERROR_SUCCESS) return;
    uint32_t usePassword = 0;
    plat::Dword size = sizeof usePassword;
    plat::Dword type = 0;
    int32_t read = plat::RegQueryValueExA(desktop, "ScreenSaveUsePassword", nullptr, &type,
                                          reinterpret_cast<uint8_t*>(&usePassword), &size);
    if (read == plat::ERROR_SUCCESS && usePassword != 0) {
        run.passwordModule = plat::LoadLibraryA("PASSWORD.CPL");
        if (run.passwordModule) {
            run.verifier = plat::GetProcAddress(run.passwordModule, "VerifyScreenSavePwd");
            if (run.verifier) SetSaverRunning(run, plat::True);
            else UnloadPasswordVerifier(run);
        }
    }
    plat::RegCloseKey(desktop);
}

void UnloadPasswordVerifier(SaverRun& run) {
    if (!run.win95Family || !run.passwordModule) return;
    plat::FreeLibrary(run.passwordModule);
    run.passwordModule = nullptr;
    if (run.verifier) {
        run.verifier = nullptr;
        SetSaverRunning(run, plat::False);
    }
}

void ChangeSaverPassword(plat::Window owner) {
    plat::Module changer = plat::LoadLibraryA("MPR.DLL");
    if (!changer) return;
    if (plat::FarProc change = plat::GetProcAddress(changer, "PwdChangePasswordA"))
        plat::CallPwdChangePasswordA(change, "SCRSAVE", owner, 0, 0);
    plat::FreeLibrary(changer);
}
