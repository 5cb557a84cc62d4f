// The configuration dialog on real profile files, and its centring.
#include <cstdio>
#include <filesystem>

#include "driver/scene_driver.h"
#include "host/config_dialog.h"
#include "host/settings.h"
#include "host/shell.h"
#include "tests/host/host_fixture.h"

namespace {

struct UserActions {
    const char* typed;       // nullptr: leave the edit box as shown
    int button;
    std::string shown;
};

// Runs while the dialog is up. The shown text has to be read before typing replaces it, and the
// button comes last because it ends the dialog.
void ActAsUser(plat::Window dialog, void* context) {
    auto* user = static_cast<UserActions*>(context);
    user->shown = plat::headless::DialogItemText(dialog, CountEditId);
    if (user->typed) plat::headless::SetDialogItemText(dialog, CountEditId, user->typed);
    plat::headless::PressDialogButton(dialog, user->button);
}

class ConfigDialogTest : public HostTest {
protected:
    // The base SetUp resets the platform, so the profile source and directory have to be set after
    // it. No file exists at path until a test or the dialog writes one.
    void SetUp() override {
        HostTest::SetUp();
        plat::headless::SetProfileSource(plat::headless::ProfileSource::Files);
        plat::headless::SetProfileDirectory(TempDir().c_str());
        path = TempDir() + "/NELISAV.INI";
    }
    // Enters through SaverMain, so the mode scan of /c is covered too. The result is 1 after OK
    // and 0 after Cancel; user has to live until the call returns.
    int32_t RunDialog(UserActions* user) {
        plat::headless::SetDialogScript(ActAsUser, user);
        return SaverMain(run, nullptr, "/c");
    }
    std::string path;
};

TEST_F(ConfigDialogTest, OkStoresTheClampedCount) {
    // A null stored means no file at all. The written count is kept within 1 to 6 and compared as
    // signed: 3000000000 becomes -1294967296 and so 1, while 2147483647 is still positive and
    // becomes 6.
    struct Case { const char* stored; const char* typed; const char* shown; const char* written; };
    const Case cases[] = {
        {nullptr, nullptr, "2", "2"},          // no file: shows the default, OK creates file and section
        {"3", nullptr, "3", "3"},
        {"9", nullptr, "9", "6"},              // shown unclamped, stored clamped
        {"0", nullptr, "0", "1"},
        {"-4", nullptr, "4294967292", "1"},    // shown as unsigned
        {"2", "7", "2", "6"},
        {"2", "2147483647", "2", "6"},
        {"2", "3000000000", "2", "1"},         // negative when compared as signed
        {"2", "4294967296", "2", "1"},         // beyond 32 bits reads as 0
        {"2", "0", "2", "1"},
        {"2", "", "2", "1"},
        {"2", "abc", "2", "1"},
        {"2", "5x", "2", "1"},
        {"2", " 4", "2", "4"},
    };
    for (const Case& c : cases) {
        std::remove(path.c_str());
        if (c.stored) WriteFile(path, std::string("[ScSave Section]\nCharCnt=") + c.stored + "\n");
        UserActions user{c.typed, plat::IDOK, {}};
        EXPECT_EQ(RunDialog(&user), 1) << c.typed;
        EXPECT_EQ(user.shown, c.shown);
        EXPECT_EQ(ReadFile(path), std::string("[ScSave Section]\nCharCnt=") + c.written + "\n")
            << (c.stored ? c.stored : "none") << " / " << (c.typed ? c.typed : "untouched");
    }
}

// The key is matched without regard to case and written back in the dialog's own spelling, and
// just in its own section: the CharCnt of [Other] and the line ends stay as they were.
TEST_F(ConfigDialogTest, OkKeepsTheRestOfTheFile) {
    WriteFile(path, "; mine\r\n[Other]\r\nCharCnt=9\r\n[ScSave Section]\r\nSpeed=fast\r\ncharcnt=5\r\n");
    UserActions user{"3", plat::IDOK, {}};
    EXPECT_EQ(RunDialog(&user), 1);
    EXPECT_EQ(user.shown, "5");
    EXPECT_EQ(ReadFile(path), "; mine\r\n[Other]\r\nCharCnt=9\r\n[ScSave Section]\r\nSpeed=fast\r\nCharCnt=3\r\n");
}

// Checked with and without a file: Cancel neither creates one nor changes the one that is there.
TEST_F(ConfigDialogTest, CancelWritesNothing) {
    UserActions user{"5", plat::IDCANCEL, {}};
    EXPECT_EQ(RunDialog(&user), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::string before = "[ScSave Section]\nCharCnt=4\n";
    WriteFile(path, before);
    EXPECT_EQ(RunDialog(&user), 0);
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(ConfigDialogTest, SetsUpTheUpDownAndCentres) {
    plat::headless::SetScreenSize(800, 600);
    plat::headless::SetDialogOuterSize(200, 120);
    UserActions user{nullptr, plat::IDCANCEL, {}};
    RunDialog(&user);
    plat::headless::DialogItemMessage range{};
    ASSERT_TRUE(plat::headless::LastDialogItemMessage(CountSpinId, &range));
    EXPECT_EQ(range.message, plat::UDM_SETRANGE);
    EXPECT_EQ(range.wParam, 0u);
    // UDM_SETRANGE takes the upper limit in the low word and the lower limit in the high word, so
    // this is 1 to 6.
    EXPECT_EQ(range.lParam, 0x10006);
    EXPECT_EQ(plat::headless::CallCount("InitCommonControls"), 1);
    plat::Rect r = plat::headless::LastDialogRect();
    // (800 - 200) / 2 = 300 lies midway between 296 and 304 and goes up; the top, (600 - 120) / 2
    // = 240, is used as it is.
    EXPECT_EQ(r.left, 304);
    EXPECT_EQ(r.top, 240);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 120);
}

TEST_F(ConfigDialogTest, OtherCommandsAndMessagesAreNotHandled) {
    plat::Window d = plat::headless::CreateTestWindow(10, 10);
    EXPECT_EQ(ConfigDialogProc(d, plat::WM_COMMAND, 1037, 0), plat::False);
    EXPECT_EQ(ConfigDialogProc(d, plat::WM_TIMER, 0, 0), plat::False);
    // The notification code in the high bits does not matter.
    EXPECT_EQ(ConfigDialogProc(d, plat::WM_COMMAND, 0x00010000u | plat::IDCANCEL, 0), plat::True);
}

// The free width is halved, truncating, and then rounded to a multiple of 8 with ties going up;
// the height is only halved. (640 - 190) / 2 = 225 gives 224, and (640 - 700) / 2 = -30 gives -32,
// so a dialog wider than the screen starts left of it.
TEST(CenterDialog, NearestMultipleOfEightAcross) {
    struct Case { int32_t sw, sh, w, h, x, y; };
    const Case cases[] = {
        {800, 600, 200, 120, 304, 240},
        {640, 480, 190, 110, 224, 185},
        {640, 480, 700, 110, -32, 185},
        {640, 480, 632, 481, 8, 0},      // d = 4 rounds up; (480 - 481) / 2 truncates to 0
        {641, 480, 630, 480, 8, 0},      // d = 5
        {640, 480, 655, 480, -8, 0},     // d = -7 (truncated toward zero), -3 rounds down to -8
    };
    for (const Case& c : cases) {
        plat::Point p = CenteredDialogOrigin(c.sw, c.sh, c.w, c.h);
        EXPECT_EQ(p.x, c.x) << c.sw << ' ' << c.w;
        EXPECT_EQ(p.y, c.y);
    }
}

}  // namespace
