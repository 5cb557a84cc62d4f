// Close requests, the password verifier and the shell's message filter.
#include "driver/scene_driver.h"
#include "host/input.h"
#include "host/monitors.h"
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
        // The order matters: the loader gives up off the 95 family and reads the password setting
        // when called, so both are in place before it runs.
        run.win95Family = true;
        uint32_t one = 1;
        plat::headless::SetUsePasswordValue(&one, 4);
        LoadPasswordVerifier(run);
        return MakeSaverWindow();
    }
    int ClosesQueued(plat::Window w) { return Queued(w, plat::WM_CLOSE); }
};

// The distance is |dx| + |dy| from cursorStart, and a close needs more than 4. From (100,100),
// (103,101) gives 3 + 1 = 4 and (103,102) gives 3 + 2 = 5. The start then moves to (103,102), so
// (98,102) is 5 away and asks again. The closes column is a running total, because nothing here
// dispatches the queue.
TEST_F(InputTest, MouseMovesAddUpAgainstTheStartPoint) {
    plat::headless::SetCursorPosition(100, 100);
    plat::Window w = MakeSaverWindow();
    EXPECT_EQ(run.cursorStart.x, 100);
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
        EXPECT_EQ(run.cursorStart.x, s.startX);
        EXPECT_EQ(run.cursorStart.y, s.startY);
    }
}

// The difference of 4,000,000,000 does not fit a signed 32-bit number; it would turn into
// -294,967,296, and a signed test against 4 would stay quiet.
TEST_F(InputTest, FarCursorJumpsDoNotOverflowIntoSilence) {
    plat::headless::SetCursorPosition(-2000000000, 0);
    plat::Window w = MakeSaverWindow();
    plat::headless::SetCursorPosition(2000000000, 0);
    plat::SendMessageA(w, plat::WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(ClosesQueued(w), 1);   // 4e9 wraps to a large unsigned distance, still above 4
}

// Releases, characters and the wheel do not close. WM_ACTIVATEAPP closes only with wParam 0, when
// the saver loses activation. Each case starts from a fresh platform and run, so a close left
// queued by one cannot count for the next.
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
        ResetRun();
        plat::Window w = MakeSaverWindow();
        plat::SendMessageA(w, c.message, c.wParam, 0);
        EXPECT_EQ(ClosesQueued(w), c.closes ? 1 : 0) << std::hex << c.message << ' ' << c.wParam;
    }
}

// The key press is posted, so one DispatchQueued call carries the whole chain: the key queues
// WM_CLOSE, that destroys the window, and the quit it leaves stays in the queue for QuitPending to
// read.
TEST_F(InputTest, OffThe95FamilyTheFirstCloseEndsTheSaver) {
    plat::Window w = MakeSaverWindow();
    plat::PostMessageA(w, plat::WM_KEYDOWN, 0x41, 0);
    DispatchQueued();
    EXPECT_FALSE(plat::IsWindow(w));
    int32_t code = -1;
    EXPECT_TRUE(plat::portable::QuitPending(&code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(run.closeAllowed);   // never set off the 95 family
}

// WM_CLOSE comes last in the list because it destroys the window. The PostMessageA count at the
// end covers the entire test, so it would also show a close that had already left the queue.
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

// The parent gets the message as if it were its own: the preview's handle in wParam is replaced by
// the parent's, while the position in lParam passes unchanged.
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
    plat::Window full = (run.previewMode = false, MakeSaverWindow());
    int before = plat::portable::PostedMessageCount();
    EXPECT_EQ(plat::SendMessageA(full, plat::WM_CONTEXTMENU, 0, 0), 0);
    EXPECT_EQ(plat::portable::PostedMessageCount(), before);
}

TEST_F(InputTest, PreviewWithAVanishedParentPostsNothing) {
    plat::Window parent = plat::headless::CreateTestWindow(100, 80);
    plat::Window w = MakeSaverWindow(parent);
    // Destroying the parent destroys the child too; ask the procedure directly as the
    // system might with a message already in flight. The window is gone, and with it
    // the run it kept: the default handling answers.
    plat::DestroyWindow(parent);
    plat::headless::ClearCallLog();
    EXPECT_EQ(SaverShellProc(w, plat::WM_HELP, 0, 0), 0);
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
    // Only a lower bound, as the number of hides during creation is not what matters; the later
    // check is relative to it and allows two more for WM_SETCURSOR and WM_PAINT together.
    EXPECT_GE(atCreate, 1);
    EXPECT_EQ(plat::SendMessageA(w, plat::WM_SETCURSOR, 0, 0), 1);
    plat::SendMessageA(w, plat::WM_PAINT, 0, 0);
    EXPECT_EQ(CallCount("SetCursor", 0), atCreate + 2);
}

// While the window lives no input context is attached and the run holds the earlier one;
// destroying the window puts it back. Losing savedImeContext in between would leave nothing to
// restore.
TEST_F(InputTest, InputMethodIsDetachedAndGivenBack) {
    plat::headless::SetImeLoaded(true);
    plat::Window w = MakeSaverWindow();
    EXPECT_EQ(plat::headless::CurrentImeContext(), nullptr);
    EXPECT_EQ(run.savedImeContext, plat::headless::InitialImeContext());
    plat::DestroyWindow(w);
    EXPECT_EQ(plat::headless::CurrentImeContext(), plat::headless::InitialImeContext());
    EXPECT_EQ(plat::headless::ModuleLoadCount("IMM32.DLL"), 0);   // looked up, never loaded
}

// The first turn has no input method module, the second has the module without the function;
// neither may lead to a call, on creation or on destruction.
TEST_F(InputTest, InputMethodLeftAloneWhenNotLoadedOrWithoutExport) {
    for (bool loaded : {false, true}) {
        plat::headless::Reset();
        ResetRun();
        plat::headless::SetImeLoaded(loaded, false);
        plat::DestroyWindow(MakeSaverWindow());
        EXPECT_EQ(CallCount("ImmAssociateContext"), 0);
    }
}

// ---- 95 family: the verifier -----------------------------------------------------------

TEST_F(InputTest, VerifierLoadsOnlyWhenThePasswordSettingIsOn) {
    // valueSize is the length stored for the setting, -1 for none at all; firstByte fills byte 0
    // and the rest stay zero. Lengths 1 and 4 count as on with a non-zero byte, while 8 is turned
    // down although its first byte is 1.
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
        ResetRun();
        run.win95Family = true;
        plat::headless::SetDesktopKeyPresent(c.key);
        uint8_t bytes[8] = {c.firstByte};
        if (c.valueSize >= 0) plat::headless::SetUsePasswordValue(bytes, static_cast<plat::Dword>(c.valueSize), 3);
        plat::headless::SetModuleAvailable("PASSWORD.CPL", c.loads, c.hasExport);
        LoadPasswordVerifier(run);
        EXPECT_EQ(run.verifier != nullptr, c.verifier) << c.what;
        EXPECT_EQ(plat::headless::ModuleLoadCount("PASSWORD.CPL"), c.verifier ? 1 : 0) << c.what;
        // The running state is announced only together with a loaded verifier, and unloading takes
        // it back: one call here, two after the unload. The key is closed whenever it was opened,
        // also when the value turns out unusable.
        EXPECT_EQ(CallCount("SystemParametersInfoA", plat::SPI_SCREENSAVERRUNNING), c.verifier ? 1 : 0) << c.what;
        EXPECT_EQ(CallCount("RegCloseKey"), c.key ? 1 : 0) << c.what;

        UnloadPasswordVerifier(run);
        EXPECT_EQ(plat::headless::ModuleLoadCount("PASSWORD.CPL"), 0) << c.what;
        EXPECT_EQ(CallCount("SystemParametersInfoA", plat::SPI_SCREENSAVERRUNNING), c.verifier ? 2 : 0) << c.what;
    }
}

// The password setting is on here, so the family check alone has to stop all three functions
// before they touch the registry or the system parameters.
TEST_F(InputTest, VerifierAndRunningStateUntouchedOffThe95Family) {
    uint32_t one = 1;
    plat::headless::SetUsePasswordValue(&one, 4);
    LoadPasswordVerifier(run);
    SetSaverRunning(run, plat::True);
    UnloadPasswordVerifier(run);
    EXPECT_EQ(CallCount("RegOpenKeyA"), 0);
    EXPECT_EQ(CallCount("SystemParametersInfoA"), 0);
}

// The count is loads minus releases. A second load that just overwrote the module handle would
// leave 2, and one later unload could not bring that to zero.
TEST_F(InputTest, LoadingTwiceReleasesTheFirstModule) {
    run.win95Family = true;
    uint32_t one = 1;
    plat::headless::SetUsePasswordValue(&one, 4);
    LoadPasswordVerifier(run);
    LoadPasswordVerifier(run);
    EXPECT_EQ(plat::headless::ModuleLoadCount("PASSWORD.CPL"), 1);
}

// The window is made without LoadPasswordVerifier, so run.verifier stays null and the close is
// granted unasked. closeAllowed does become true here, unlike off the 95 family.
TEST_F(InputTest, WithoutAVerifierThe95FamilyClosesAtOnce) {
    run.win95Family = true;
    plat::Window w = MakeSaverWindow();
    plat::SendMessageA(w, plat::WM_CLOSE, 0, 0);
    EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_TRUE(run.closeAllowed);
    EXPECT_EQ(plat::headless::VerifierCalls(), 0);
}

// A refusal must leave the window alive, note the tick, and take the present cursor position as
// the new start; otherwise pointer movement made during the prompt would ask for a close at once.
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
    EXPECT_EQ(run.lastVerifyTick, 1000u);
    EXPECT_EQ(run.cursorStart.x, 300);   // measured from here again
    EXPECT_EQ(CallCount("SetCursor", 0), hidden + 1);

    struct Step { uint32_t tick; int calls; };
    // At least 200 ms must lie between prompts, counted from the last one. 1199 is 199 ms after
    // 1000 and is refused unasked; 1200 asks. 1300 is only 100 ms later and leaves the stored tick
    // alone, so 1400 asks again, 200 ms after 1200.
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

// Elapsed time is an unsigned difference, which holds across the wrap: 0x10 - 0xFFFFFF00 is 256 +
// 16 = 272, enough to ask, and from 0xFFFFFFA0 it is 96 + 16 = 112, too soon. From 0xFFFFFFFF only
// 17 ms would have passed, yet it asks, since that value marks a run that has not asked yet.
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
        ResetRun();
        plat::Window w = MakeProtectedSaver();
        plat::headless::SetVerifierAnswer(plat::False);
        run.lastVerifyTick = c.last;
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

// Stands in for the password dialog and runs inside the saver's handling of WM_CLOSE, so each
// message sent here enters the window procedure a second time. What it sees goes into the
// PromptScript passed as context, and the test checks it after the window is gone.
plat::Bool PumpDuringPrompt(plat::Window w, void* context) {
    auto* s = static_cast<PromptScript*>(context);
    plat::Msg msg{};
    s->timersQueuedAtPrompt = plat::PeekMessageA(&msg, w, plat::WM_TIMER, plat::WM_TIMER, plat::PM_NOREMOVE);
    s->presentsBefore = plat::headless::PresentCount(w);
    plat::headless::SetCursorPosition(900, 900);
    plat::SendMessageA(w, plat::WM_KEYDOWN, 0x41, 0);    // input only reaches the default handling
    plat::SendMessageA(w, plat::WM_MOUSEMOVE, 0, 0);
    plat::SendMessageA(w, plat::WM_CLOSE, 0, 0);         // refused at once, no second prompt
    // Each turn lets one tick period pass and empties the timer messages before the next, which
    // gives one present per turn and the 3 the test expects.
    for (int i = 0; i < 3; ++i) {
        plat::headless::AdvanceTicks(SceneTickMs);
        while (plat::PeekMessageA(&msg, w, plat::WM_TIMER, plat::WM_TIMER, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
    }
    s->presentsDuring = plat::headless::PresentCount(w) - s->presentsBefore;
    s->closesQueuedDuringPrompt = 0;
    for (int i = 0; plat::portable::PostedMessageAt(i, &msg); ++i) s->closesQueuedDuringPrompt += msg.message == plat::WM_CLOSE;
    return s->answer;
}

// The key press queues a WM_CLOSE, and dispatching it opens the prompt, which runs
// PumpDuringPrompt. The clock advances first so that a timer is due; the saver has to clear it
// before asking. Once the script returns True, the same WM_CLOSE goes on to destroy the window.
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
    EXPECT_EQ(run.cursorStart.x, 900);                // the refused WM_CLOSE inside reset it
    EXPECT_FALSE(plat::IsWindow(w));
}

TEST_F(InputTest, OnceGrantedTheSceneStopsTicking) {
    plat::Window w = MakeProtectedSaver();
    // Set by hand, because a close granted in the normal way destroys the window and leaves
    // nothing to send a timer to.
    run.closeAllowed = true;
    uint64_t presents = plat::headless::PresentCount(w);
    int sleeps = CallCount("Sleep");
    EXPECT_EQ(plat::SendMessageA(w, plat::WM_TIMER, SceneTimerId, 0), 0);
    EXPECT_EQ(plat::headless::PresentCount(w), presents);
    EXPECT_EQ(CallCount("Sleep"), sleeps);
    EXPECT_EQ(VerifyClose(run, w), plat::False);   // nothing more to decide
    // Input now goes straight to the default handling: no close requests.
    plat::SendMessageA(w, plat::WM_KEYDOWN, 0x41, 0);
    EXPECT_EQ(Queued(w, plat::WM_CLOSE), 0);
}

// Each window finds its own run through the window: a full-screen window and a preview side by
// side keep their own scenes, cursor start and close rules.
TEST_F(InputTest, EachWindowFindsItsOwnRun) {
    plat::headless::SetScreenSize(640, 480);
    plat::headless::SetCursorPosition(100, 100);
    // A local run used by a live window, so the window has to be destroyed before this test
    // returns; TearDown resets only the fixture's own run.
    SaverRun other{};
    plat::Window full = MakeSaverWindow();
    plat::Window parent = plat::headless::CreateTestWindow(160, 120);
    plat::Window preview = MakeSaverWindow(parent, &other);
    ASSERT_TRUE(full && preview);
    EXPECT_FALSE(run.previewMode);
    EXPECT_EQ(run.scene.viewWidth, 640);
    EXPECT_EQ(other.scene.viewWidth, 160);
    EXPECT_NE(run.canvas.backBuffer, other.canvas.backBuffer);

    // The cursor is now 20 away from the start, enough for a close in full screen. Sent to the
    // preview, the move queues nothing and leaves the full-screen run's start at 100; sent to the
    // full-screen window, it queues a close and moves that start.
    plat::headless::SetCursorPosition(120, 100);
    plat::SendMessageA(preview, plat::WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(Queued(full, plat::WM_CLOSE) + Queued(preview, plat::WM_CLOSE), 0);   // the preview's rules
    EXPECT_EQ(run.cursorStart.x, 100);
    plat::SendMessageA(full, plat::WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(Queued(full, plat::WM_CLOSE), 1);
    EXPECT_EQ(run.cursorStart.x, 120);

    plat::SendMessageA(preview, plat::WM_TIMER, SceneTimerId, 0);
    EXPECT_EQ(plat::headless::PresentCount(preview), 1u);
    EXPECT_EQ(plat::headless::PresentCount(full), 0u);
    DispatchQueued();   // the close: the full-screen window and its scene go, the preview stays
    EXPECT_FALSE(plat::IsWindow(full));
    EXPECT_EQ(run.canvas.backBuffer, nullptr);
    EXPECT_TRUE(plat::IsWindow(preview));
    EXPECT_NE(other.canvas.backBuffer, nullptr);
    plat::DestroyWindow(parent);
    EXPECT_EQ(other.canvas.backBuffer, nullptr);
}

// Until WM_CREATE hands a window its run (the system sends WM_GETMINMAXINFO, WM_NCCREATE and
// WM_NCCALCSIZE before it), and for a window made without one, the procedures of the saver and of
// the covers leave everything to the default handling; a saver window without a run is refused.
TEST_F(InputTest, AWindowWithoutARunIsLeftToTheDefaultHandling) {
    // This window was not created with a run, and both procedures are called on it directly, which
    // imitates messages that arrive before WM_CREATE.
    plat::Window bare = plat::headless::CreateTestWindow(100, 80);
    const plat::Uint early[] = {0x0024 /* WM_GETMINMAXINFO */, 0x0081 /* WM_NCCREATE */, 0x0083 /* WM_NCCALCSIZE */,
                                plat::WM_KEYDOWN, plat::WM_MOUSEMOVE, plat::WM_ACTIVATEAPP, plat::WM_SYSCOMMAND,
                                plat::WM_SETCURSOR, plat::WM_SHOWWINDOW, plat::WM_TIMER, plat::WM_PAINT,
                                plat::WM_PLAYFIELDSIZE, plat::WM_APP, plat::WM_DESTROY};
    plat::headless::ClearCallLog();
    for (plat::Uint m : early) {
        SaverShellProc(bare, m, 1, 0);
        MonitorCoverProc(bare, m, 1, 0);
    }
    EXPECT_TRUE(plat::IsWindow(bare));
    for (const char* call : {"PostMessageA", "PostQuitMessage", "SetTimer", "KillTimer", "Sleep", "DestroyWindow"})
        EXPECT_EQ(CallCount(call), 0) << call;
    EXPECT_EQ(CallCount("SetCursor", 0), 1);   // the cover's own WM_SETCURSOR: no run needed to hide it

    plat::WndClass wc{};
    wc.wndProc = SaverShellProc;
    wc.className = SaverClassName;
    plat::RegisterClassA(&wc);
    // The last argument is the run, null here: creation fails, and the lookup after it shows that
    // no half-made window stays behind.
    EXPECT_EQ(plat::CreateWindowExA(0, SaverClassName, FullScreenTitle, 0x96000000u, 0, 0, 64, 48, nullptr, nullptr,
                                    nullptr, nullptr), nullptr);
    EXPECT_EQ(plat::FindWindowA(SaverClassName, nullptr), nullptr);
    EXPECT_EQ(CallCount("OutputDebugStringA"), 0);
}

TEST_F(InputTest, EveryTickGivesUpTheTimeSliceFirst) {
    plat::Window w = MakeSaverWindow();
    // Sent directly, so exactly one tick is handled however the clock stands: one Sleep(0) and one
    // present.
    plat::SendMessageA(w, plat::WM_TIMER, 7, 0);   // any identifier ticks
    EXPECT_EQ(CallCount("Sleep", 0), 1);
    EXPECT_EQ(plat::headless::PresentCount(w), 1u);
}

}  // namespace
