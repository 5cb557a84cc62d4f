// The covers over the other monitors of a full-screen run: which monitors get
// one, what they are, and that input on them goes through the saver's rules.
#include <cstring>

#include "host/input.h"
#include "host/monitors.h"
#include "host/shell.h"
#include "platform/headless/present.h"
#include "platform/portable/windows.h"
#include "tests/host/host_fixture.h"

namespace {

using plat::Rect;
using plat::headless::CallCount;

bool Same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Adds nothing to HostTest. Its tests call the cover functions directly with monitor lists of
// their own, while CoveredRunTest below starts from a fixed pair of monitors.
class MonitorTest : public HostTest {};

TEST_F(MonitorTest, OtherMonitorsAreEveryMonitorButThePrimary) {
    const Rect primary{0, 0, 1280, 1024};
    const Rect right{1280, 0, 2304, 768};
    const Rect left{-1920, -56, 0, 1024};   // left of and above the primary: negative coordinates
    struct Case {
        const char* what;
        Rect monitors[3];
        int count;
        int primaryIndex;
        bool infoExport;
        Rect expected[2];
        int expectedCount;
    };
    // Expected rectangles come in the order the monitors are listed, not from left to right: with
    // right, left, primary listed, the answer is right, then left. Entries past count are not part
    // of the case.
    const Case cases[] = {
        {"Windows 95: no monitor calls", {}, 0, 0, true, {}, 0},
        {"one monitor", {primary}, 1, 0, true, {}, 0},
        {"primary listed first", {primary, right}, 2, 0, true, {right}, 1},
        {"primary listed last", {right, left, primary}, 3, 2, true, {right, left}, 2},
        {"a mirror of the primary shows the scene already", {primary, primary, right}, 3, 0, true, {right}, 1},
        {"no GetMonitorInfoA: the primary by its place", {left, primary}, 2, 1, false, {left}, 1},
        {"empty monitors are left out", {primary, {5, 5, 5, 900}}, 2, 0, true, {}, 0},
    };
    for (const Case& c : cases) {
        plat::headless::SetMonitors(c.monitors, c.count, c.primaryIndex, c.infoExport);
        Rect found[2];
        int n = FindOtherMonitors(1280, 1024, found, 2);
        // This has to stop the test, since n bounds the loop below: found and expected hold two
        // entries each, and a larger n would read past both.
        ASSERT_EQ(n, c.expectedCount) << c.what;
        for (int i = 0; i < n; ++i) EXPECT_TRUE(Same(found[i], c.expected[i])) << c.what << " #" << i;
    }

    // The count is every other monitor, whatever room the caller gave.
    Rect many[10];
    for (int i = 0; i < 10; ++i) many[i] = Rect{1280 * i, 0, 1280 * (i + 1), 1024};
    plat::headless::SetMonitors(many, 10, 0);
    Rect found[3];
    // The result counts monitors, not the entries stored: with room for 3 it is still 9. A caller
    // must not use it as the number of valid entries without comparing it to its own room.
    EXPECT_EQ(FindOtherMonitors(1280, 1024, found, 3), 9);
    // many[0] is the primary and is skipped, so the third slot holds many[3].
    EXPECT_TRUE(Same(found[2], many[3]));
    // No array and no room is a valid way to ask for the count alone, before making space for the
    // rectangles.
    EXPECT_EQ(FindOtherMonitors(1280, 1024, nullptr, 0), 9);
}

TEST_F(MonitorTest, NineOtherMonitorsGetNineCovers) {
    Rect grid[10];
    // Four monitors to a row: number 5 is in column 1 of row 1, so it covers 1280, 1024 to 2560,
    // 2048.
    for (int i = 0; i < 10; ++i) grid[i] = Rect{1280 * (i % 4), 1024 * (i / 4), 1280 * (i % 4 + 1), 1024 * (i / 4 + 1)};
    plat::headless::SetMonitors(grid, 10, 0);
    run.saverWindow = MakeSaverWindow();
    CoverOtherMonitors(run, 1280, 1024);
    ASSERT_EQ(run.monitorCoverCount, 9);
    for (int i = 0; i < 9; ++i) {
        plat::portable::WindowInfo info{};
        ASSERT_TRUE(plat::portable::GetWindowInfo(run.monitorCovers[i], &info)) << i;
        // The covers keep the order of the monitors, shifted by one because grid[0] is the primary
        // and has no cover.
        EXPECT_TRUE(Same(info.screenRect, grid[i + 1])) << i;
    }
    // Removal must both clear the array in the run and destroy the windows, so the class name is
    // searched as well as the pointer checked.
    RemoveMonitorCovers(run);
    EXPECT_EQ(run.monitorCovers, nullptr);
    EXPECT_EQ(plat::FindWindowA(MonitorCoverClassName, nullptr), nullptr);
}

// A full run on two monitors; the script acts on the cover once the scene has drawn.
struct CoverScript {
    const SaverRun* run;
    // Counts calls of the idle hook, so that the script acts just once in a run.
    int step;
    plat::Window cover;
    Rect coverRect;
    plat::Dword style, exStyle;
    bool saverWasForeground;
    bool coverGoneWithSaver;
};

// Copies what the test wants to know while the cover is still up, because the windows are gone
// once SaverMain returns. With no cover the rectangle and styles stay zero, and the null handle
// tells the test.
void FindCover(CoverScript* s) {
    s->cover = plat::FindWindowA(MonitorCoverClassName, nullptr);
    plat::portable::WindowInfo info{};
    if (s->cover && plat::portable::GetWindowInfo(s->cover, &info)) {
        s->coverRect = info.screenRect;
        s->style = info.style;
        s->exStyle = info.exStyle;
    }
    s->saverWasForeground = plat::GetForegroundWindow() == s->run->saverWindow;
}

class CoveredRunTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const Rect monitors[] = {{0, 0, 1280, 1024}, {1280, 0, 2304, 768}};
        plat::headless::SetMonitors(monitors, 2, 0);
        plat::headless::SetScreenSize(1280, 1024);
        // The pointer rests on the second monitor, which spans x 1280 to 2304 and y 0 to 768. The
        // move cases below count their distance from this point.
        plat::headless::SetCursorPosition(1500, 300);
    }
};

TEST_F(CoveredRunTest, TheCoverIsABlackTopmostPopupOverTheSecondMonitorAndGoesWithTheSaver) {
    CoverScript script{};
    script.run = &run;
    plat::headless::SetIdleHook([](void* c) {
        auto* s = static_cast<CoverScript*>(c);
        // The old value is compared, so calls 0, 1 and 2 return and the fourth call acts. Later
        // calls return too, as the count has gone past 3.
        if (s->step++ != 3) return;
        FindCover(s);
        // Posted rather than sent, so the hook returns first and the key arrives through the run's
        // own message loop, where it ends the run.
        if (s->cover) plat::PostMessageA(s->cover, plat::WM_KEYDOWN, 0x20, 0);
    }, &script);
    EXPECT_EQ(SaverMain(run, nullptr, "/s"), 0);
    ASSERT_TRUE(script.cover);
    EXPECT_TRUE(Same(script.coverRect, Rect{1280, 0, 2304, 768}));
    // Comparing with both bits matters: a plain truth test of the masked value would pass with
    // only one of them set.
    EXPECT_EQ(script.style & (plat::WS_POPUP | plat::WS_VISIBLE), plat::WS_POPUP | plat::WS_VISIBLE);
    EXPECT_TRUE(script.exStyle & plat::WS_EX_TOPMOST);
    EXPECT_TRUE(script.saverWasForeground);   // the scene's window, not a cover, has the keyboard
    EXPECT_EQ(run.scene.viewWidth, 1280);               // the scene stays on the primary monitor
    EXPECT_EQ(run.scene.playWidth, 1280);
    EXPECT_FALSE(plat::IsWindow(script.cover));
    EXPECT_FALSE(plat::IsWindow(run.saverWindow));
    EXPECT_EQ(run.monitorCoverCount, 0);
    EXPECT_EQ(plat::FindWindowA(MonitorCoverClassName, nullptr), nullptr);
}

TEST_F(CoveredRunTest, InputOnTheCoverClosesByTheSaversRules) {
    struct Case {
        const char* what;
        plat::Uint message;
        plat::WParam wParam;
        plat::Point cursor;   // where the pointer is when the message comes
        bool closes;
    };
    // The distance is the sum of both axes from the starting point 1500, 300. A pointer at 1502,
    // 302 has moved 2 + 2 = 4 and the saver stays; at 1503, 302 it has moved 3 + 2 = 5 and the
    // saver closes.
    const Case cases[] = {
        {"key", plat::WM_KEYDOWN, 0x41, {1500, 300}, true},
        {"system key", plat::WM_SYSKEYDOWN, 0x12, {1500, 300}, true},
        {"left button", plat::WM_LBUTTONDOWN, 1, {1500, 300}, true},
        {"right button", plat::WM_RBUTTONDOWN, 2, {1500, 300}, true},
        {"a move of 4 pixels", plat::WM_MOUSEMOVE, 0, {1502, 302}, false},
        {"a move of 5 pixels", plat::WM_MOUSEMOVE, 0, {1503, 302}, true},
        {"another application activated", plat::WM_ACTIVATEAPP, 0, {1500, 300}, true},
        {"activation staying with the saver", plat::WM_ACTIVATEAPP, 1, {1500, 300}, false},
        {"a key release", plat::WM_KEYUP, 0x41, {1500, 300}, false},
        {"the screen saver command", plat::WM_SYSCOMMAND, plat::SC_SCREENSAVE, {1500, 300}, false},
        {"a close of the cover itself", plat::WM_CLOSE, 0, {1500, 300}, true},
    };
    for (const Case& c : cases) {
        // The framework sets the fixture up once for the whole test, so each case ends that state
        // and makes a new one. This also puts the pointer back at 1500, 300. The last SetUp is
        // matched by the framework's own TearDown.
        HostTest::TearDown();
        SetUp();
        // The handle is kept in a local, so the check at the end does not depend on what closing
        // does to run.saverWindow.
        plat::Window saver = run.saverWindow = MakeSaverWindow();
        ASSERT_TRUE(saver);
        CoverOtherMonitors(run, 1280, 1024);
        ASSERT_EQ(run.monitorCoverCount, 1);
        // Handles what making the windows left in the queue, so that only the input under test can
        // decide the outcome.
        DispatchQueued();
        // The pointer is placed before the message goes out. The message carries 0 as its
        // position, so the two move cases can differ only through the pointer.
        plat::headless::SetCursorPosition(c.cursor.x, c.cursor.y);
        plat::SendMessageA(run.monitorCovers[0], c.message, c.wParam, 0);
        DispatchQueued();
        EXPECT_EQ(!plat::IsWindow(saver), c.closes) << c.what;
        // Holds for WM_CLOSE too: the cover hands the request on to the saver and stays until
        // RemoveMonitorCovers.
        EXPECT_TRUE(plat::IsWindow(run.monitorCovers[0])) << c.what << ": a cover goes only with the saver";
        RemoveMonitorCovers(run);
    }
}

TEST_F(CoveredRunTest, OnThe95FamilyAKeyOnTheCoverAsksForThePassword) {
    plat::headless::SetPlatformId(plat::VER_PLATFORM_WIN32_WINDOWS);
    uint32_t one = 1;
    plat::headless::SetUsePasswordValue(&one, 4);
    plat::headless::SetVerifierAnswer(plat::False);
    run.win95Family = true;
    LoadPasswordVerifier(run);
    plat::Window saver = run.saverWindow = MakeSaverWindow();
    CoverOtherMonitors(run, 1280, 1024);
    ASSERT_EQ(run.monitorCoverCount, 1);
    DispatchQueued();
    plat::SendMessageA(run.monitorCovers[0], plat::WM_LBUTTONDOWN, 1, 0);
    DispatchQueued();
    EXPECT_EQ(plat::headless::VerifierCalls(), 1);
    EXPECT_TRUE(plat::IsWindow(saver));   // a wrong password keeps both
    EXPECT_TRUE(plat::IsWindow(run.monitorCovers[0]));

    // The clock passes ReaskInterval before the next input, so the second prompt is due and the
    // call count can go from 1 to 2.
    plat::headless::AdvanceTicks(ReaskInterval);
    plat::headless::SetVerifierAnswer(plat::True);
    plat::SendMessageA(run.monitorCovers[0], plat::WM_KEYDOWN, 0x41, 0);
    DispatchQueued();
    EXPECT_EQ(plat::headless::VerifierCalls(), 2);
    EXPECT_FALSE(plat::IsWindow(saver));
    RemoveMonitorCovers(run);
    UnloadPasswordVerifier(run);
}

TEST_F(CoveredRunTest, WithoutTheMonitorCallsThereIsNoCover) {
    plat::headless::SetMonitors(nullptr, 0, 0);   // Windows 95 and NT 4
    run.saverWindow = MakeSaverWindow();
    CoverOtherMonitors(run, 1280, 1024);
    EXPECT_EQ(run.monitorCoverCount, 0);
    EXPECT_EQ(plat::FindWindowA(MonitorCoverClassName, nullptr), nullptr);
}

}  // namespace
