// Close requests, the password verifier and the shell's message filter.
#include "driver/scene_driver.h"
#include "host/input.h"
#include "host/shell.h"
#include "platform/headless/present.h"
#include "platform/portable/windows.h"
#include "tests/host/host_fixture.h"

namespace {

using plat::headless::CallCount;

class InputTest : public HostTest {
protected:
    // A full-screen window on the 95 family with a password set and a verifier loaded.
    plat::Window MakeProtectedSaver() {
        saverRun.win95Family = true;
        uint32_t one = 1;
        plat::headless::SetUsePasswordValue(&one, 4);
        LoadPasswordVerifier();
        return MakeSaverWindow();
    }
    int ClosesQueued(plat::Window w) { return Queued(w, plat::WM_CLOSE); }
};

TEST_F(InputTest, MouseMovesAddUpAgainstTheStartPoint) {
    plat::headless::SetCursorPosition(100, 100);
    plat::Window w = MakeSaverWindow();
    EXPECT_EQ(saverRun.cursorStart.x, 100);
    struct Step { int32_t x, y; int closes; int32_t startX, startY; };
    const Step steps[] = {
        {103, 101, 0, 100, 100},   // distance 4: nothing
        {101, 103, 0, 100, 100},   // still 4, small steps do not move the start
        {103, 102, 1, 103, 102},   // 5: close, and the start follows
        {104, 102, 1, 103, 102},
        {98, 102, 2, 98, 102},     // differences count without sign
    };
    for (const Step& s : steps) {
        plat::headless::SetCursorPosition(s.x, s.y);
        // The message's own coordinates are not used.
        plat::SendMessageA(w, plat::WM_MOUSEMOVE, 0, 0x7FFF7FFF);
        EXPECT_EQ(ClosesQueued(w), s.closes) << s.x << ',' << s.y;
        EXPECT_EQ(saverRun.cursorStart.x, s.startX);
        EXPECT_EQ(saverRun.cursorStart.y, s.startY);
    }
}

TEST_F(InputTest, FarCursorJumpsDoNotOverflowIntoSilence) {
    plat::headless::SetCursorPosition(-2000000000, 0);
    plat::Window w = MakeSaverWindow();
    plat::headless::SetCursorPosition(2000000000, 0);
    plat::SendMessageA(w, plat::WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(ClosesQueued(w), 1);   // 4e9 wraps to a large unsigned distance, still above 4
}

TEST_F(InputTest, WhichInputRequestsAClose) {
    struct Case { plat::Uint message; plat::WParam wParam; bool closes; };
    const Case cases[] = {
        {plat::WM_KEYDOWN, 0x20, true}, {plat::WM_SYSKEYDOWN, 0x12, true}, {plat::WM_LBUTTONDOWN, 0, true},
        {plat::WM_RBUTTONDOWN, 0, true}, {plat::WM_MBUTTONDOWN, 0, true}, {plat::WM_ACTIVATEAPP, 0, true},
        {plat::WM_ACTIVATEAPP, 1, false}, {plat::WM_KEYUP, 0x20, false}, {plat::WM_CHAR, 'a', false},
        {plat::WM_LBUTTONUP, 0, false}, {0x0203 /* WM_LBUTTONDBLCLK */, 0, false}, {plat::WM_MOUSEWHEEL, 0x780000, false},
        {plat::WM_SHOWWINDOW, 1, false}, {plat::WM_SETCURSOR, 0, false},
    };
    for (const Case& c : cases) {
        plat::headless::Reset();
        ResetHostState();
        plat::Window w = MakeSaverWindow();
        plat::SendMessageA(w, c.message, c.wParam, 0);
        EXPECT_EQ(ClosesQueued(w), c.closes ? 1 : 0) << std::hex << c.message << ' ' << c.wParam;
    }
}

TEST_F(InputTest, OffThe95FamilyTheFirstCloseEndsTheSaver) {
    plat::Window w = MakeSaverWindow();
    plat::PostMessageA(w, plat::WM_KEYDOWN, 0x41, 0);
    DispatchQueued();
    EXPECT_FALSE(plat::IsWindow(w));
    int32_t code = -1;
    EXPECT_TRUE(plat::portable::QuitPending(&code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(saverRun.closeAllowed);   // never set off the 95 family
}

TEST_F(InputTest, PreviewNeverClosesOnInput) {
    plat::Window parent = plat::headless::CreateTestWindow(100, 80);
    plat::Window w = MakeSaverWindow(parent);
    for (plat::Uint m : {plat::WM_KEYDOWN, plat::WM_LBUTTONDOWN, plat::WM_ACTIVATEAPP, plat::WM_CLOSE}) {
        plat::headless::SetCursorPosition(500, 500);
        plat::SendMessageA(w, m, 0, 0);
        plat::SendMessageA(w, plat::WM_MOUSEMOVE, 0, 0);
    }
    // WM_CLOSE itself goes to the default handling in a preview (as a parent would close it).
    EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_EQ(CallCount("PostMessageA", plat::WM_CLOSE), 0);
}

TEST_F(InputTest, PreviewForwardsHelpAndContextMenuToItsParent) {
    plat::Window parent = plat::headless::CreateTestWindow(100, 80);
    plat::Window w = MakeSaverWindow(parent);
    for (plat::Uint m : {plat::WM_CONTEXTMENU, plat::WM_HELP}) {
        plat::headless::ClearCallLog();
        EXPECT_EQ(plat::SendMessageA(w, m, reinterpret_cast<plat::WParam>(w), 0x00500040), 1);
        plat::Msg msg{};
        ASSERT_TRUE(plat::portable::PostedMessageAt(plat::portable::PostedMessageCount() - 1, &msg));
        EXPECT_EQ(msg.window, parent);
        EXPECT_EQ(msg.message, m);
        EXPECT_EQ(msg.wParam, reinterpret_cast<plat::WParam>(parent));
        EXPECT_EQ(msg.lParam, 0x00500040);
    }
    // Full screen hands them on to the scene and the default handling instead.
    plat::Window full = (saverRun.previewMode = false, MakeSaverWindow());
    int before = plat::portable::PostedMessageCount();
    EXPECT_EQ(plat::SendMessageA(full, plat::WM_CONTEXTMENU, 0, 0), 0);
    EXPECT_EQ(plat::portable::PostedMessageCount(), before);
}

TEST_F(InputTest, PreviewWithAVanishedParentAnswersOneWithoutPosting) {
    plat::Window parent = plat::headless::CreateTestWindow(100, 80);
    plat::Window w = MakeSaverWindow(parent);
    // Destroying the parent destroys the child too; ask the procedure directly as the
    // system might with a message already in flight.
    plat::DestroyWindow(parent);
    plat::headless::ClearCallLog();
    EXPECT_EQ(SaverShellProc(w, plat::WM_HELP, 0, 0), 1);
    EXPECT_EQ(CallCount("PostMessageA"), 0);
}

TEST_F(InputTest, SystemCommandsThatWouldLeaveTheSaverAreSwallowed) {
    plat::Window w = MakeSaverWindow();
    for (plat::WParam sc : {plat::SC_NEXTWINDOW, plat::SC_PREVWINDOW, plat::SC_SCREENSAVE})
        EXPECT_EQ(plat::SendMessageA(w, plat::WM_SYSCOMMAND, sc, 0), 0);
    EXPECT_TRUE(plat::IsWindow(w));
    // Anything else, SC_CLOSE included, reaches the default handling, which closes.
    plat::SendMessageA(w, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0);
    EXPECT_FALSE(plat::IsWindow(w));
}

TEST_F(InputTest, TheTitleNeverChanges) {
    plat::Window w = MakeSaverWindow();
    EXPECT_EQ(plat::SendMessageA(w, plat::WM_SETTEXT, 0, reinterpret_cast<plat::LParam>("Other")), 0);
    EXPECT_EQ(plat::FindWindowA(SaverClassName, FullScreenTitle), w);
}

TEST_F(InputTest, CursorIsHiddenInFullScreenOnly) {
    plat::Window w = MakeSaverWindow();
    int atCreate = CallCount("SetCursor", 0);
    EXPECT_GE(atCreate, 1);
    EXPECT_EQ(plat::SendMessageA(w, plat::WM_SETCURSOR, 0, 0), 1);
    plat::SendMessageA(w, plat::WM_PAINT, 0, 0);
    EXPECT_EQ(CallCount("SetCursor", 0), atCreate + 2);
}

TEST_F(InputTest, InputMethodIsDetachedAndGivenBack) {
    plat::headless::SetImeLoaded(true);
    plat::Window w = MakeSaverWindow();
    EXPECT_EQ(plat::headless::CurrentImeContext(), nullptr);
    EXPECT_EQ(saverRun.savedImeContext, plat::headless::InitialImeContext());
    plat::DestroyWindow(w);
    EXPECT_EQ(plat::headless::CurrentImeContext(), plat::headless::InitialImeContext());
    EXPECT_EQ(plat::headless::ModuleLoadCount("IMM32.DLL"), 0);   // looked up, never loaded
}

TEST_F(InputTest, InputMethodLeftAloneWhenNotLoadedOrWithoutExport) {
    for (bool loaded : {false, true}) {
        plat::headless::Reset();
        ResetHostState();
        plat::headless::SetImeLoaded(loaded, false);
        plat::DestroyWindow(MakeSaverWindow());
        EXPECT_EQ(CallCount("ImmAssociateContext"), 0);
    }
}

// ---- 95 family: the verifier -----------------------------------------------------------

TEST_F(InputTest, VerifierLoadsOnlyWhenThePasswordSettingIsOn) {
    struct Case { const char* what; bool key; int valueSize; uint8_t firstByte; bool loads; bool hasExport; bool verifier; };
    const Case cases[] = {
        {"on", true, 4, 1, true, true, true},
        {"one byte", true, 1, 1, true, true, true},
        {"zero", true, 4, 0, true, true, false},
        {"no value", true, -1, 0, true, true, false},
        {"too long", true, 8, 1, true, true, false},
        {"no key", false, 4, 1, true, true, false},
        {"no module", true, 4, 1, false, true, false},
        {"no export", true, 4, 1, true, false, false},
    };
    for (const Case& c : cases) {
        plat::headless::Reset();
        ResetHostState();
        saverRun.win95Family = true;
        plat::headless::SetDesktopKeyPresent(c.key);
        uint8_t bytes[8] = {c.firstByte};
        if (c.valueSize >= 0) plat::headless::SetUsePasswordValue(bytes, static_cast<plat::Dword>(c.valueSize), 3);
        plat::headless::SetModuleAvailable("PASSWORD.CPL", c.loads, c.hasExport);
        LoadPasswordVerifier();
        EXPECT_EQ(saverRun.verifier != nullptr, c.verifier) << c.what;
        EXPECT_EQ(plat::headless::ModuleLoadCount("PASSWORD.CPL"), c.verifier ? 1 : 0) << c.what;
        EXPECT_EQ(CallCount("SystemParametersInfoA", plat::SPI_SCREENSAVERRUNNING), c.verifier ? 1 : 0) << c.what;
        EXPECT_EQ(CallCount("RegCloseKey"), c.key ? 1 : 0) << c.what;

        UnloadPasswordVerifier();
        EXPECT_EQ(plat::headless::ModuleLoadCount("PASSWORD.CPL"), 0) << c.what;
        EXPECT_EQ(CallCount("SystemParametersInfoA", plat::SPI_SCREENSAVERRUNNING), c.verifier ? 2 : 0) << c.what;
    }
}

TEST_F(InputTest, VerifierAndRunningStateUntouchedOffThe95Family) {
    uint32_t one = 1;
    plat::headless::SetUsePasswordValue(&one, 4);
    LoadPasswordVerifier();
    SetSaverRunning(plat::True);
    UnloadPasswordVerifier();
    EXPECT_EQ(CallCount("RegOpenKeyA"), 0);
    EXPECT_EQ(CallCount("SystemParametersInfoA"), 0);
}

TEST_F(InputTest, LoadingTwiceReleasesTheFirstModule) {
    saverRun.win95Family = true;
    uint32_t one = 1;
    plat::headless::SetUsePasswordValue(&one, 4);
    LoadPasswordVerifier();
    LoadPasswordVerifier();
    EXPECT_EQ(plat::headless::ModuleLoadCount("PASSWORD.CPL"), 1);
}

TEST_F(InputTest, WithoutAVerifierThe95FamilyClosesAtOnce) {
    saverRun.win95Family = true;
    plat::Window w = MakeSaverWindow();
    plat::SendMessageA(w, plat::WM_CLOSE, 0, 0);
    EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_TRUE(saverRun.closeAllowed);
    EXPECT_EQ(plat::headless::VerifierCalls(), 0);
}

TEST_F(InputTest, RefusedPasswordKeepsTheSaverAndWaitsBeforeAskingAgain) {
    plat::headless::SetTickCount(1000);
    plat::headless::SetCursorPosition(10, 10);
    plat::Window w = MakeProtectedSaver();
    plat::headless::SetVerifierAnswer(plat::False);
    plat::headless::SetCursorPosition(300, 300);
    int hidden = CallCount("SetCursor", 0);

    plat::SendMessageA(w, plat::WM_CLOSE, 0, 0);
    EXPECT_TRUE(plat::IsWindow(w));
    EXPECT_EQ(plat::headless::VerifierCalls(), 1);
    EXPECT_EQ(saverRun.lastVerifyTick, 1000u);
    EXPECT_EQ(saverRun.cursorStart.x, 300);   // measured from here again
    EXPECT_EQ(CallCount("SetCursor", 0), hidden + 1);

    struct Step { uint32_t tick; int calls; };
    for (Step s : {Step{1199, 1}, Step{1200, 2}, Step{1300, 2}, Step{1400, 3}}) {
        plat::headless::SetTickCount(s.tick);
        plat::SendMessageA(w, plat::WM_CLOSE, 0, 0);
        EXPECT_EQ(plat::headless::VerifierCalls(), s.calls) << s.tick;
    }
    plat::headless::SetVerifierAnswer(plat::True);
    plat::headless::SetTickCount(2000);
    plat::SendMessageA(w, plat::WM_CLOSE, 0, 0);
    EXPECT_FALSE(plat::IsWindow(w));
}

TEST_F(InputTest, ReaskIntervalAcrossTheTickWrap) {
    struct Case { uint32_t last; uint32_t now; bool asks; };
    const Case cases[] = {
        {0xFFFFFF00u, 0x10, true},     // 272 ms elapsed
        {0xFFFFFFA0u, 0x10, false},    // 112 ms
        {0xFFFFFFFFu, 0x10, true},     // returned at exactly 0xFFFFFFFF: counts as never asked
    };
    EXPECT_EQ(TickElapsed(0xFFFFFF00u, 0x10), 272u);
    for (const Case& c : cases) {
        plat::headless::Reset();
        ResetHostState();
        plat::Window w = MakeProtectedSaver();
        plat::headless::SetVerifierAnswer(plat::False);
        saverRun.lastVerifyTick = c.last;
        plat::headless::SetTickCount(c.now);
        plat::SendMessageA(w, plat::WM_CLOSE, 0, 0);
        EXPECT_EQ(plat::headless::VerifierCalls(), c.asks ? 1 : 0) << std::hex << c.last;
    }
}

// While the prompt is up, the saver's own messages keep coming on the same thread.
struct PromptScript {
    plat::Window w;
    uint64_t presentsBefore;
    uint64_t presentsDuring;
    int closesQueuedDuringPrompt;
    int timersQueuedAtPrompt;
    plat::Bool answer;
};

plat::Bool PumpDuringPrompt(plat::Window w, void* context) {
    auto* s = static_cast<PromptScript*>(context);
    plat::Msg msg{};
    s->timersQueuedAtPrompt = plat::PeekMessageA(&msg, w, plat::WM_TIMER, plat::WM_TIMER, plat::PM_NOREMOVE);
    s->presentsBefore = plat::headless::PresentCount(w);
    plat::headless::SetCursorPosition(900, 900);
    plat::SendMessageA(w, plat::WM_KEYDOWN, 0x41, 0);    // input only reaches the default handling
    plat::SendMessageA(w, plat::WM_MOUSEMOVE, 0, 0);
    plat::SendMessageA(w, plat::WM_CLOSE, 0, 0);         // refused at once, no second prompt
    for (int i = 0; i < 3; ++i) {
        plat::headless::AdvanceTicks(SceneTickMs);
        while (plat::PeekMessageA(&msg, w, plat::WM_TIMER, plat::WM_TIMER, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
    }
    s->presentsDuring = plat::headless::PresentCount(w) - s->presentsBefore;
    s->closesQueuedDuringPrompt = 0;
    for (int i = 0; plat::portable::PostedMessageAt(i, &msg); ++i) s->closesQueuedDuringPrompt += msg.message == plat::WM_CLOSE;
    return s->answer;
}

TEST_F(InputTest, DuringThePromptTheSceneTicksAndInputClosesNothing) {
    plat::headless::SetCursorPosition(0, 0);
    plat::Window w = MakeProtectedSaver();
    PromptScript script{w, 0, 0, 0, 0, plat::True};
    plat::headless::SetVerifierScript(PumpDuringPrompt, &script);
    plat::headless::AdvanceTicks(1000);   // a timer tick is waiting when the close comes
    plat::SendMessageA(w, plat::WM_KEYDOWN, 0x41, 0);
    DispatchQueued();
    EXPECT_EQ(plat::headless::VerifierCalls(), 1);
    EXPECT_EQ(script.timersQueuedAtPrompt, 0);   // dropped before the prompt
    EXPECT_EQ(script.presentsDuring, 3u);
    EXPECT_EQ(script.closesQueuedDuringPrompt, 0);
    EXPECT_EQ(saverRun.cursorStart.x, 900);                // the refused WM_CLOSE inside reset it
    EXPECT_FALSE(plat::IsWindow(w));
}

TEST_F(InputTest, OnceGrantedTheSceneStopsTicking) {
    plat::Window w = MakeProtectedSaver();
    saverRun.closeAllowed = true;
    uint64_t presents = plat::headless::PresentCount(w);
    int sleeps = CallCount("Sleep");
    EXPECT_EQ(plat::SendMessageA(w, plat::WM_TIMER, SceneTimerId, 0), 0);
    EXPECT_EQ(plat::headless::PresentCount(w), presents);
    EXPECT_EQ(CallCount("Sleep"), sleeps);
    EXPECT_EQ(VerifyClose(w), plat::False);   // nothing more to decide
    // Input now goes straight to the default handling: no close requests.
    plat::SendMessageA(w, plat::WM_KEYDOWN, 0x41, 0);
    EXPECT_EQ(Queued(w, plat::WM_CLOSE), 0);
}

TEST_F(InputTest, EveryTickGivesUpTheTimeSliceFirst) {
    plat::Window w = MakeSaverWindow();
    plat::SendMessageA(w, plat::WM_TIMER, 7, 0);   // any identifier ticks
    EXPECT_EQ(CallCount("Sleep", 0), 1);
    EXPECT_EQ(plat::headless::PresentCount(w), 1u);
}

}  // namespace
