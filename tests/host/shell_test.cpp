// The saver shell: the argument text, the mode scan and what each run ends with.
#include <cstring>

#include "driver/scene_driver.h"
#include "host/input.h"
#include "host/shell.h"
#include "platform/headless/present.h"
#include "platform/portable/windows.h"
#include "tests/host/host_fixture.h"

namespace {

using plat::headless::CallCount;

// Searches the log from newest to oldest, so a name logged several times gives its latest call. It
// returns null when the name was never logged; after another run, call it again to get that run's
// record.
const plat::headless::CallRecord* LastCall(const char* name) {
    for (int i = plat::headless::CallLogSize() - 1; i >= 0; --i)
        if (std::strcmp(plat::headless::CallAt(i)->call, name) == 0) return plat::headless::CallAt(i);
    return nullptr;
}

// The rows pin where the program name ends. A closing quote ends a quoted name even with no blank
// after it, so ...scr"/s gives /s. A quote that is never closed takes the whole text as the name
// and leaves an empty argument. Blanks and tabs between name and argument are both stepped over.
TEST(ArgumentText, SkipsTheProgramNameQuotedOrNot) {
    struct Case { const char* commandLine; const char* argument; };
    const Case cases[] = {
        {"nelisav.scr /s", "/s"},
        {"nelisav.scr", ""},
        {"\"C:\\Program Files\\nelisav.scr\" /s", "/s"},
        {"\"C:\\Program Files\\nelisav.scr\"/s", "/s"},
        {"\"C:\\never closed /s", ""},
        {"nelisav.scr\t \t/p 12", "/p 12"},
        {" /s", "/s"},               // a blank first: no program name to step over
        {"", ""},
        {"\xe3\x83\x8d.scr /c", "/c"},
    };
    for (const Case& c : cases) EXPECT_STREQ(FindArgumentText(c.commandLine), c.argument) << c.commandLine;
}

TEST(ArgumentText, DoubleByteCharactersStepAsOne) {
    // This test has no fixture, so it resets the platform itself before switching the code page,
    // and again at the end so that later tests don't inherit it.
    plat::headless::Reset();
    plat::headless::SetShiftJisCodePage(true);
    // 0x83 0x22 is no Shift-JIS pair in real text, but it shows the walk steps pairs:
    // the quote inside the pair does not end the program name.
    EXPECT_STREQ(FindArgumentText("\"a\x83\"b\" /s"), "/s");
    // The walk must not pair the lead byte with the terminating zero and step past it; the result
    // is the empty text at the end.
    EXPECT_STREQ(FindArgumentText("\"\x83"), "");   // a lead byte at the very end
    plat::headless::Reset();
}

// The scan steps over slashes, dashes and blanks in any mix, then takes one letter in either case.
// A tab is not skipped, so "/\ts" is Invalid. Running out of text gives Configure without an
// owner, while an explicit c asks for the foreground window as owner. The letter a counts only on
// the 95 family and is Invalid elsewhere.
TEST(ModeScan, ArgumentTable) {
    // A null handle means the row doesn't check handleText, not that null is expected there.
    struct Case { const char* text; bool win95; RunMode mode; bool foregroundOwner; const char* handle; };
    const Case cases[] = {
        {"", false, RunMode::Configure, false, nullptr},
        {"   ", false, RunMode::Configure, false, nullptr},
        {"/s", false, RunMode::FullScreen, false, nullptr},
        {"-S", false, RunMode::FullScreen, false, nullptr},
        {"s", false, RunMode::FullScreen, false, nullptr},
        {"//-s", false, RunMode::FullScreen, false, nullptr},
        {"/ s", false, RunMode::FullScreen, false, nullptr},
        {"/S 123", false, RunMode::FullScreen, false, nullptr},
        {"/c", false, RunMode::Configure, true, nullptr},
        {"/c:1234", false, RunMode::Configure, true, nullptr},
        {"/C 1234", false, RunMode::Configure, true, nullptr},
        {"/p 1234", false, RunMode::Preview, false, "1234"},
        {"/p1234", false, RunMode::Preview, false, "1234"},
        {"/p:1234", false, RunMode::Preview, false, ":1234"},
        {"/P   \t1", false, RunMode::Preview, false, "\t1"},   // only blanks are skipped
        {"/l 1234", false, RunMode::Preview, false, "1234"},
        {"/a 1234", true, RunMode::ChangePassword, false, "1234"},
        {"/A", true, RunMode::ChangePassword, false, ""},
        {"/a 1234", false, RunMode::Invalid, false, nullptr},
        {"/x", false, RunMode::Invalid, false, nullptr},
        {"x", false, RunMode::Invalid, false, nullptr},
        {"1", false, RunMode::Invalid, false, nullptr},
        {"/\ts", false, RunMode::Invalid, false, nullptr},
        {"\xe3s", false, RunMode::Invalid, false, nullptr},
    };
    for (const Case& c : cases) {
        ModeScan scan = ScanRunMode(c.text, c.win95);
        EXPECT_EQ(scan.mode, c.mode) << '"' << c.text << '"';
        // The owner flag is compared for Configure rows only; its false in other rows is a filler.
        if (c.mode == RunMode::Configure) {
            EXPECT_EQ(scan.ownedByForeground, c.foregroundOwner) << c.text;
        }
        if (c.handle) {
            EXPECT_STREQ(scan.handleText, c.handle) << c.text;
        }
    }
}

// Only digits at the very start count: no blank, sign or prefix is skipped, so "0x10" gives 0 with
// one digit read. Overflow is not an error but wraps modulo 2^32: 4294967297 is 2^32 + 1 and gives
// 1, and 99999999999 less 23 times 2^32 gives 1215752191. Leading zeros are counted as digits but
// add nothing to the value.
TEST(ParseDecimal, LeadingDigitsWrapAt32Bits) {
    struct Case { const char* text; uint32_t value; int digits; };
    const Case cases[] = {
        {"1234", 1234, 4}, {"", 0, 0}, {":1234", 0, 0}, {" 12", 0, 0}, {"-5", 0, 0}, {"0x10", 0, 1},
        {"12ab", 12, 2}, {"4294967295", 0xFFFFFFFFu, 10}, {"4294967297", 1, 10}, {"99999999999", 1215752191u, 11},
        {"0000000000000000000000000007 x", 7, 28},
    };
    for (const Case& c : cases) {
        // Parsed first without the end pointer, to show that it is optional and doesn't change the
        // value.
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
        const char* end = nullptr;
        EXPECT_EQ(ParseDecimal(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.digits) << c.text;   // where the digits stop
    }
    // Starts as a non-null text so that the null checked below proves the function wrote to it.
    // Null input gives 0 and a null end.
    const char* end = "unset";
    EXPECT_EQ(ParseDecimal(nullptr, &end), 0u);
    EXPECT_EQ(end, nullptr);
}

// Every run outcome that needs no window loop, by argument text.
class SaverMainTest : public HostTest {};

TEST_F(SaverMainTest, PreviewAndPasswordHandlesThatNameNoWindowFail) {
    plat::Window foreign = plat::headless::CreateTestWindow(160, 120);
    // Built from a live handle plus an offset, to get a nonzero number that parses well yet names
    // no window.
    const std::string missing = std::to_string(HandleValue(foreign) + 0x100);
    // The "/p:" row carries the number of a real window, but the colon stays in the handle text,
    // so the parse stops at once and gives 0. The elements are spelled as std::string because a
    // braced list in a range-for needs them all to be of one type.
    for (const std::string& text : {std::string("/p"), std::string("/p 0"), std::string("/p:") + std::to_string(HandleValue(foreign)),
                                    "/p " + missing, std::string("/x"), std::string("/\ts"), std::string("/a 1")}) {
        EXPECT_EQ(SaverMain(run, nullptr, text.c_str()), -1) << text;
        // A bad handle or mode must fail outright and not fall back to the configure dialog.
        EXPECT_EQ(CallCount("DialogBoxParamA"), 0) << text;
    }
    EXPECT_FALSE(plat::FindWindowA(SaverClassName, nullptr));
}

TEST_F(SaverMainTest, ChangePasswordOnThe95FamilyOwnedByTheGivenOrForegroundWindow) {
    plat::headless::SetPlatformId(plat::VER_PLATFORM_WIN32_WINDOWS);
    plat::Window owner = plat::headless::CreateTestWindow(10, 10);
    plat::Window front = plat::headless::CreateTestWindow(10, 10);
    // Makes front the foreground window, so the two possible owners differ and each check below
    // can tell which one was used.
    plat::SetForegroundWindow(front);

    EXPECT_EQ(SaverMain(run, nullptr, ("/a " + std::to_string(HandleValue(owner))).c_str()), 0);
    EXPECT_EQ(plat::headless::LastPasswordChangeOwner(), owner);
    EXPECT_EQ(CallCount("PwdChangePasswordA", 1), 1);   // with "SCRSAVE"
    // Handle 0 names no window, so the foreground window becomes the owner. In preview mode the
    // same handle fails the run.
    EXPECT_EQ(SaverMain(run, nullptr, "/a 0"), 0);
    EXPECT_EQ(plat::headless::LastPasswordChangeOwner(), front);
    // The load count is back to 0 after two password changes, so each load was matched by a
    // release.
    EXPECT_EQ(plat::headless::ModuleLoadCount("MPR.DLL"), 0);

    // Under this setting and the next, the run still returns 0 but no password change goes
    // through: the count below stays at the 2 made above, and no load is left open.
    plat::headless::SetModuleAvailable("MPR.DLL", true, false);
    EXPECT_EQ(SaverMain(run, nullptr, "/a"), 0);
    plat::headless::SetModuleAvailable("MPR.DLL", false);
    EXPECT_EQ(SaverMain(run, nullptr, "/a"), 0);
    EXPECT_EQ(plat::headless::PasswordChangeCalls(), 2);
    EXPECT_EQ(plat::headless::ModuleLoadCount("MPR.DLL"), 0);
}

TEST_F(SaverMainTest, ConfigureOwnerAndResult) {
    plat::Window front = plat::headless::CreateTestWindow(10, 10);
    plat::SetForegroundWindow(front);
    EXPECT_EQ(SaverMain(run, nullptr, ""), -1);   // no dialog can be made
    // The dialog is cancelled from the script; cancelling still counts as a successful run with
    // result 0.
    plat::headless::SetDialogScript([](plat::Window d, void*) { plat::headless::PressDialogButton(d, plat::IDCANCEL); }, nullptr);
    EXPECT_EQ(SaverMain(run, nullptr, "/c:1234"), 0);
    const plat::headless::CallRecord* call = LastCall("DialogBoxParamA");
    ASSERT_TRUE(call);
    // The owner is the foreground window; the 1234 after the colon is not used as a handle.
    EXPECT_EQ(call->window, front);
    EXPECT_EQ(call->a, 2003u);
    EXPECT_EQ(SaverMain(run, nullptr, ""), 0);
    call = LastCall("DialogBoxParamA");
    // With no argument the dialog has no owner, although front is still the foreground window.
    // This is the ownedByForeground difference from the mode scan carried through to the call.
    EXPECT_EQ(call->window, nullptr);
}

TEST_F(SaverMainTest, PlatformFamilyFromTheVersionCall) {
    struct Case { plat::Dword id; bool fails; bool win95; };
    // The last row sets the 95 id but makes the version call fail: a failed call counts as not
    // being the 95 family, whatever id is set.
    const Case cases[] = {{plat::VER_PLATFORM_WIN32_WINDOWS, false, true}, {plat::VER_PLATFORM_WIN32_NT, false, false},
                          {plat::VER_PLATFORM_WIN32s, false, false}, {plat::VER_PLATFORM_WIN32_WINDOWS, true, false}};
    for (const Case& c : cases) {
        plat::headless::SetPlatformId(c.id);
        plat::headless::SetVersionCallFails(c.fails);
        // An invalid mode ends the run early, yet the family is already stored in run by then,
        // since the scan needs it to judge the letter a.
        SaverMain(run, nullptr, "/x");
        EXPECT_EQ(run.win95Family, c.win95) << c.id << ' ' << c.fails;
    }
}

TEST_F(SaverMainTest, AFaultTellsTheSystemTheSaverStopped) {
    plat::headless::SetPlatformId(plat::VER_PLATFORM_WIN32_WINDOWS);
    plat::headless::SimulateFaultInGuard(true);
    SaverMain(run, nullptr, "/s");
    // Just one call is expected here, the one with FALSE. A run that gets through its setup and
    // cleanup normally makes two, TRUE and then FALSE.
    EXPECT_EQ(CallCount("SystemParametersInfoA", plat::SPI_SCREENSAVERRUNNING), 1);
    const plat::headless::CallRecord* call = LastCall("SystemParametersInfoA");
    EXPECT_EQ(call->b, 0);   // FALSE
}

TEST_F(SaverMainTest, SaverStartEndsTheProcessWithTheRunsResult) {
    // The blank inside the quoted path shows that SaverStart takes the argument from the full
    // command line by the same quoting rule.
    plat::headless::SetCommandLine("\"C:\\Saver Dir\\nelisav.scr\" /x");
    try {
        SaverStart(run);
        FAIL() << "SaverStart returned";
    } catch (const plat::headless::ProcessExit& exit) {
        // The run's result -1 becomes an unsigned 32-bit exit code. The headless platform throws
        // ProcessExit in place of ending the test process.
        EXPECT_EQ(exit.code, 0xFFFFFFFFu);
    }
}

// Full runs through the real message loop on virtual time.
struct RunScript {
    // A pointer to the run, not a copied window handle, because the window doesn't exist yet when
    // the script is filled in.
    const SaverRun* run;
    int presentsBeforeKey;
    plat::Uint closeMessage;
    plat::WParam closeWParam;
    bool sent;
    int idleCalls;
};

// Idle hook that waits until the saver window exists and has presented often enough, then posts
// the closing message once. It posts rather than sends, so the message reaches the window through
// the run's own loop.
void PressAfterPresents(void* context) {
    auto* s = static_cast<RunScript*>(context);
    ++s->idleCalls;
    // Without the sent flag, each later idle call would post the message again.
    if (s->sent || !s->run->saverWindow) return;
    if (plat::headless::PresentCount(s->run->saverWindow) >= static_cast<uint64_t>(s->presentsBeforeKey)) {
        plat::PostMessageA(s->run->saverWindow, s->closeMessage, s->closeWParam, 0);
        s->sent = true;
    }
}

TEST_F(SaverMainTest, FullScreenRunTicksThenAKeyEndsItWithZero) {
    plat::headless::SetScreenSize(640, 480);
    RunScript script{&run, 5, plat::WM_KEYDOWN, 0x41, false, 0};
    plat::headless::SetIdleHook(PressAfterPresents, &script);
    EXPECT_EQ(SaverMain(run, nullptr, "/s"), 0);
    EXPECT_TRUE(script.sent);
    // run keeps the handle value after the window is destroyed, which is what lets this check and
    // the present count below still use it.
    EXPECT_FALSE(plat::IsWindow(run.saverWindow));
    // Exactly 5: the key posted after the fifth present ends the run before a sixth.
    EXPECT_EQ(plat::headless::PresentCount(run.saverWindow), 5u);
    EXPECT_GE(plat::GetTickCount(), 5u * SceneTickMs);   // the loop slept between ticks
    EXPECT_EQ(run.scene.viewWidth, 640);
    EXPECT_EQ(CallCount("SetForegroundWindow"), 1);
    EXPECT_GE(CallCount("SetCursor", 0), 1);
    EXPECT_EQ(CallCount("KillTimer"), 1);
}

TEST_F(SaverMainTest, PreviewRunIgnoresInputAndEndsWithItsParent) {
    plat::Window parent = plat::headless::CreateTestWindow(152, 112);
    // step counts the hook's calls from 0, so case 2 acts on the third call. The struct is passed
    // through the context pointer because a lambda that becomes a plain function pointer can't
    // capture.
    struct Script { const SaverRun* run; plat::Window parent; int step; };
    Script s{&run, parent, 0};
    plat::headless::SetIdleHook([](void* c) {
        auto* script = static_cast<Script*>(c);
        switch (script->step++) {
        case 2: plat::PostMessageA(script->run->saverWindow, plat::WM_KEYDOWN, 0x41, 0); break;
        case 3: plat::PostMessageA(script->run->saverWindow, plat::WM_LBUTTONDOWN, 0, 0); break;
        case 6: plat::DestroyWindow(script->parent); break;   // the display settings closed
        }
    }, &s);
    EXPECT_EQ(SaverMain(run, nullptr, ("/p " + std::to_string(HandleValue(parent))).c_str()), 0);
    // Reaching 7 means the hook got to case 6 and destroyed the parent, so neither the key nor the
    // click had ended the run before that.
    EXPECT_GE(s.step, 7);
    EXPECT_TRUE(run.previewMode);
    // The view takes the size of the parent window, 152 by 112, not that of the screen.
    EXPECT_EQ(run.scene.viewWidth, 152);
    EXPECT_EQ(run.scene.viewHeight, 112);
    EXPECT_EQ(CallCount("SetForegroundWindow"), 0);
    EXPECT_EQ(CallCount("SetCursor"), 0);   // the cursor stays over a preview
    EXPECT_EQ(CallCount("PostMessageA", plat::WM_CLOSE), 0);
}

TEST_F(SaverMainTest, ASecondFullScreenStartRaisesTheFirst) {
    plat::Window first = MakeSaverWindow();
    ASSERT_TRUE(first);
    plat::headless::SetPlatformId(plat::VER_PLATFORM_WIN32_WINDOWS);
    uint32_t one = 1;
    plat::headless::SetUsePasswordValue(&one, 4);
    // Drops what making the first window logged, so the counts below belong to the second start
    // alone.
    plat::headless::ClearCallLog();
    EXPECT_EQ(SaverMain(run, nullptr, "/s"), 0);
    EXPECT_EQ(CallCount("SetForegroundWindow"), 1);
    EXPECT_EQ(plat::GetForegroundWindow(), first);
    // The password setting is on and the platform is the 95 family, yet neither the registry nor a
    // library is touched: the search for a running saver comes before any password setup.
    EXPECT_EQ(CallCount("RegOpenKeyA"), 0);
    EXPECT_EQ(CallCount("LoadLibraryA"), 0);
    EXPECT_TRUE(plat::IsWindow(first));
}

TEST_F(SaverMainTest, FailedRegistrationStillUnloadsTheVerifier) {
    plat::headless::SetPlatformId(plat::VER_PLATFORM_WIN32_WINDOWS);
    uint32_t one = 1;
    plat::headless::SetUsePasswordValue(&one, 4);
    plat::WndClass taken{};
    taken.wndProc = plat::DefWindowProcA;
    taken.className = SaverClassName;
    // Taking the class name beforehand makes the run's own registration fail after the password
    // setup has been done, so the cleanup on that path can be checked.
    ASSERT_NE(plat::RegisterClassA(&taken), 0);   // the class name is in use: registration fails
    EXPECT_EQ(SaverMain(run, nullptr, "/s"), -1);
    EXPECT_EQ(plat::headless::ModuleLoadCount("PASSWORD.CPL"), 0);
    EXPECT_EQ(CallCount("SystemParametersInfoA", plat::SPI_SCREENSAVERRUNNING), 2);   // TRUE, then FALSE
}

}  // namespace

// A scene that cannot be made ends the run with -1 and one line of text, and
// leaves no window, timer or drawing object behind.
TEST_F(SaverMainTest, ASceneThatCannotBeMadeEndsTheRunWithMinusOne) {
    struct Case {
        const char* what;
        const char* args;
        bool bitmapsMissing, heapFails;
        int32_t screenW, screenH;
        SetupFailure failure;
    };
    const Case cases[] = {
        {"no sprite bitmap, full screen", "/s", true, false, 640, 480, SetupFailure::BitmapMissing},
        {"no sprite bitmap, preview", "/p", true, false, 640, 480, SetupFailure::BitmapMissing},
        {"a screen too large for a back buffer", "/s", false, false, 40000, 30000, SetupFailure::BackBufferFailed},
        {"no heap memory for the palette", "/s", false, true, 640, 480, SetupFailure::PaletteFailed},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh run and platform, so one row's missing bitmaps or failing
        // heap can't carry over. The reset has to come before the settings below.
        ResetRun();
        plat::headless::Reset();
        plat::headless::SetScreenSize(c.screenW, c.screenH);
        plat::headless::SetBitmapResourcesMissing(c.bitmapsMissing);
        plat::headless::SetHeapAllocFails(c.heapFails);
        std::string args = c.args;
        // A preview needs a live parent, and its handle is known only at run time, so the row's
        // "/p" is completed here, after the reset.
        if (args == "/p") args += " " + std::to_string(HandleValue(plat::headless::CreateTestWindow(152, 112)));
        EXPECT_EQ(SaverMain(run, nullptr, args.c_str()), -1) << c.what;
        EXPECT_EQ(CallCount("OutputDebugStringA"), 1) << c.what;
        EXPECT_STREQ(plat::headless::LastDebugText(), SetupFailureText(c.failure)) << c.what;
        EXPECT_FALSE(plat::IsWindow(run.saverWindow)) << c.what;
        EXPECT_EQ(run.canvas.backBuffer, nullptr) << c.what;
        EXPECT_EQ(run.canvas.palette, nullptr) << c.what;
        EXPECT_EQ(run.canvas.timer, 0u) << c.what;
    }
}

// A window drawn at the size of the window it lives in (the Linux backend's XScreenSaver forms, whose
// screen is that window) is made again when told that the size changed; without being told, a resize
// changes nothing, as in a Windows preview.
TEST_F(SaverMainTest, APlayfieldSizeChangeMakesTheSceneAgainAtTheNewSize) {
    plat::headless::SetScreenSize(320, 200);
    plat::Window host = plat::headless::CreateTestWindow(320, 200);
    // run.saverWindow is set by hand because the window is made directly, without SaverMain.
    plat::Window preview = run.saverWindow = MakeSaverWindow(host);
    ASSERT_TRUE(preview);
    EXPECT_EQ(run.scene.playWidth, 320);

    plat::MoveWindow(preview, 0, 0, 640, 400, plat::True);   // the Windows rule: nothing follows
    DispatchQueued();
    EXPECT_EQ(run.scene.viewWidth, 320);
    EXPECT_EQ(run.scene.playWidth, 320);

    // The new screen size has to be in place before the message is sent, since the scene is made
    // again while the message is handled.
    plat::headless::SetScreenSize(640, 400);
    plat::headless::ClearCallLog();
    // The low word holds the width and the high word the height, here 640 and 400.
    plat::SendMessageA(preview, plat::WM_PLAYFIELDSIZE, 0, (400 << 16) | 640);
    EXPECT_EQ(run.scene.viewWidth, 640);
    EXPECT_EQ(run.scene.viewHeight, 400);
    EXPECT_EQ(run.scene.playWidth, 640);
    EXPECT_EQ(run.scene.playHeight, 400);
    EXPECT_EQ(CallCount("KillTimer"), 1);   // one timer still: the old one went
    EXPECT_EQ(CallCount("SetTimer"), 1);
    uint64_t before = plat::headless::PresentCount(preview);
    // The timer message is sent directly, so the tick happens at once without waiting for virtual
    // time to pass.
    plat::SendMessageA(preview, plat::WM_TIMER, SceneTimerId, 0);
    EXPECT_GT(plat::headless::PresentCount(preview), before);   // and it draws

    // A size no back buffer can be made for ends the run, failed, with one line of text.
    plat::headless::SetScreenSize(40000, 30000);
    plat::SendMessageA(preview, plat::WM_PLAYFIELDSIZE, 0, 0);
    EXPECT_FALSE(plat::IsWindow(preview));
    EXPECT_STREQ(plat::headless::LastDebugText(), SetupFailureText(SetupFailure::BackBufferFailed));
    EXPECT_EQ(run.canvas.backBuffer, nullptr);
    EXPECT_EQ(run.canvas.timer, 0u);
    plat::Msg quit{};
    // No message loop is running in this test, so the quit message is still queued and is taken
    // out by hand. Its wParam carries the run's result, cast back to a signed 32-bit value to
    // compare with -1.
    ASSERT_TRUE(plat::PeekMessageA(&quit, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE));
    EXPECT_EQ(static_cast<int32_t>(quit.wParam), -1);
}
