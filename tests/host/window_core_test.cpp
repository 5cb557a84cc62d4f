// The window core's promises that the saver's loops rely on.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/portable/windows.h"
#include "tests/host/host_fixture.h"

namespace {

std::vector<std::string> seen;
plat::LResult createAnswer;
plat::CreateStruct created;   // what the last WM_CREATE pointed to

plat::LResult Recorder(plat::Window w, plat::Uint message, plat::WParam wParam, plat::LParam lParam) {
    plat::portable::WindowInfo info{};
    plat::portable::GetWindowInfo(w, &info);
    seen.push_back(std::string(info.title) + ":" + std::to_string(message) + ":" + std::to_string(wParam));
    if (message == plat::WM_CREATE) {
        created = *reinterpret_cast<const plat::CreateStruct*>(lParam);
        return createAnswer;
    }
    return plat::DefWindowProcA(w, message, wParam, lParam);
}

class WindowCoreTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        seen.clear();
        createAnswer = 0;
        plat::WndClass wc{};
        wc.wndProc = Recorder;
        wc.className = "Rec";
        plat::RegisterClassA(&wc);
    }
    plat::Window Make(const char* title, plat::Window parent = nullptr, plat::Dword style = 0) {
        return plat::CreateWindowExA(0, "rec", title, style | (parent ? plat::WS_CHILD : 0), 10, 20, 300, 200, parent,
                                     nullptr, nullptr, nullptr);
    }
    std::string Take() {
        plat::Msg m{};
        if (!plat::PeekMessageA(&m, nullptr, 0, 0, plat::PM_REMOVE)) return "none";
        return std::to_string(m.message) + ":" + std::to_string(m.wParam);
    }
};

TEST_F(WindowCoreTest, CreationAndDestructionMessages) {
    plat::Window top = Make("top", nullptr, plat::WS_VISIBLE);
    ASSERT_TRUE(top);
    EXPECT_EQ(seen, (std::vector<std::string>{"top:1:0", "top:24:1"}));   // WM_CREATE, then WM_SHOWWINDOW
    plat::Window child = Make("child", top);
    plat::Window grandchild = Make("grand", child);
    seen.clear();
    EXPECT_TRUE(plat::DestroyWindow(top));
    EXPECT_EQ(seen, (std::vector<std::string>{"top:2:0", "child:2:0", "grand:2:0"}));
    for (plat::Window w : {top, child, grandchild}) EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_FALSE(plat::DestroyWindow(top));

    createAnswer = -1;
    EXPECT_EQ(Make("refused"), nullptr);
    // A freed slot never brings an old handle back to life.
    createAnswer = 0;
    plat::Window again = Make("again");
    EXPECT_NE(again, top);
    EXPECT_FALSE(plat::IsWindow(top));
}

// WM_CREATE points to the creation's arguments, the last one among them; each window
// has one value of the program's own, which nothing else touches.
TEST_F(WindowCoreTest, CreationParametersAndUserData) {
    int param = 0;
    plat::Window top = plat::CreateWindowExA(plat::WS_EX_TOPMOST, "rec", "top", plat::WS_POPUP, 10, 20, 300, 200, nullptr,
                                             nullptr, nullptr, &param);
    ASSERT_TRUE(top);
    EXPECT_EQ(created.createParams, &param);
    EXPECT_EQ(created.parent, nullptr);
    EXPECT_EQ(created.x, 10);
    EXPECT_EQ(created.y, 20);
    EXPECT_EQ(created.cx, 300);
    EXPECT_EQ(created.cy, 200);
    EXPECT_EQ(static_cast<plat::Dword>(created.style), plat::WS_POPUP);
    EXPECT_EQ(created.exStyle, plat::WS_EX_TOPMOST);
    EXPECT_STREQ(created.name, "top");
    EXPECT_STREQ(created.className, "Rec");   // as registered
    plat::Window child = Make("child", top);
    EXPECT_EQ(created.createParams, nullptr);
    EXPECT_EQ(created.parent, top);

    EXPECT_EQ(plat::GetWindowLongPtrA(top, plat::GWLP_USERDATA), 0);   // a new window's is 0
    EXPECT_EQ(plat::SetWindowLongPtrA(top, plat::GWLP_USERDATA, -5), 0);
    EXPECT_EQ(plat::SetWindowLongPtrA(top, plat::GWLP_USERDATA, INTPTR_MAX), -5);   // the previous value
    EXPECT_EQ(plat::GetWindowLongPtrA(top, plat::GWLP_USERDATA), INTPTR_MAX);
    EXPECT_EQ(plat::GetWindowLongPtrA(child, plat::GWLP_USERDATA), 0);    // one per window
    EXPECT_EQ(plat::portable::WindowSlot(top), 0u);                       // not the backend's slot
    EXPECT_EQ(plat::SetWindowLongPtrA(top, -4 /* GWLP_WNDPROC */, 1), 0);   // no other index
    EXPECT_EQ(plat::GetWindowLongPtrA(top, plat::GWLP_USERDATA), INTPTR_MAX);
    plat::DestroyWindow(top);
    EXPECT_EQ(plat::GetWindowLongPtrA(top, plat::GWLP_USERDATA), 0);
    EXPECT_EQ(plat::SetWindowLongPtrA(top, plat::GWLP_USERDATA, 1), 0);
    plat::Window again = Make("again");   // the same record again: nothing of the old window's
    EXPECT_EQ(plat::GetWindowLongPtrA(again, plat::GWLP_USERDATA), 0);
}

TEST_F(WindowCoreTest, GeometryAndLookup) {
    plat::Window top = Make("Screen Saver");
    plat::Window child = Make("inner", top);
    plat::Rect r{};
    ASSERT_TRUE(plat::GetClientRect(child, &r));
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    ASSERT_TRUE(plat::GetWindowRect(child, &r));
    EXPECT_EQ(r.left, 20);     // 10 of the child plus 10 of the parent
    EXPECT_EQ(r.top, 40);
    plat::MoveWindow(child, 1, 2, 30, 40, plat::False);
    plat::GetWindowRect(child, &r);
    EXPECT_EQ(r.right - r.left, 30);
    EXPECT_EQ(plat::GetParent(child), top);
    EXPECT_EQ(plat::FindWindowA("REC", "screen saver"), top);
    EXPECT_EQ(plat::FindWindowA("Rec", "inner"), nullptr);   // children are not top-level
    EXPECT_EQ(plat::FindWindowA("Other", nullptr), nullptr);
    EXPECT_EQ(plat::CreateWindowExA(0, "Missing", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowCoreTest, RetrievalOrderAndFilters) {
    plat::Window w = Make("w");
    plat::SetTimer(w, 1, 16, nullptr);
    plat::headless::AdvanceTicks(100);
    plat::PostMessageA(w, plat::WM_KEYDOWN, 1, 0);
    plat::PostMessageA(w, plat::WM_CHAR, 2, 0);
    plat::PostQuitMessage(3);
    plat::Msg m{};
    ASSERT_TRUE(plat::PeekMessageA(&m, w, plat::WM_CHAR, plat::WM_CHAR, plat::PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(Take(), "256:1");    // the rest of the posted messages first
    EXPECT_EQ(Take(), "18:3");     // then the quit
    EXPECT_EQ(Take(), "275:1");    // then the timer
    EXPECT_EQ(Take(), "none");
}

constexpr plat::Uint WmUser = 0x0400;

// A flood of posts stops at 10,000 waiting messages; the queue keeps its order,
// takes posts again once one is taken, and a window that goes takes its own along.
TEST_F(WindowCoreTest, PostedQueueIsBounded) {
    plat::Window w = Make("w");
    plat::Window gone = Make("gone");
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(plat::PostMessageA(i % 2 ? gone : w, WmUser, static_cast<plat::WParam>(i), 0)) << i;
    EXPECT_FALSE(plat::PostMessageA(w, WmUser, 10000, 0));
    EXPECT_EQ(Take(), "1024:0");
    EXPECT_TRUE(plat::PostMessageA(w, WmUser, 10001, 0));
    EXPECT_FALSE(plat::PostMessageA(w, WmUser, 10002, 0));
    plat::DestroyWindow(gone);
    for (int i = 2; i < 10000; i += 2) ASSERT_EQ(Take(), "1024:" + std::to_string(i));
    EXPECT_EQ(Take(), "1024:10001");
    EXPECT_EQ(Take(), "none");
}

TEST_F(WindowCoreTest, TimersNeverPileUp) {
    plat::Window w = Make("w");
    EXPECT_EQ(plat::SetTimer(w, 1, 16, nullptr), 1u);
    plat::headless::AdvanceTicks(10000);   // a long stall: still one tick waiting
    plat::Msg m{};
    EXPECT_TRUE(plat::PeekMessageA(&m, w, plat::WM_TIMER, plat::WM_TIMER, plat::PM_NOREMOVE));
    EXPECT_EQ(Take(), "275:1");
    EXPECT_EQ(Take(), "none");
    plat::headless::AdvanceTicks(16);
    EXPECT_EQ(Take(), "275:1");
    EXPECT_TRUE(plat::KillTimer(w, 1));
    plat::headless::AdvanceTicks(100);
    EXPECT_EQ(Take(), "none");
    EXPECT_FALSE(plat::KillTimer(w, 1));
}

TEST_F(WindowCoreTest, AnIdleLoopSleepsUntilTheNextTick) {
    plat::Window w = Make("w");
    plat::SetTimer(w, 1, 16, nullptr);
    struct Waits { int calls; } waits{0};
    plat::headless::SetIdleHook([](void* c) { ++static_cast<Waits*>(c)->calls; }, &waits);
    plat::Msg m{};
    for (int tick = 1; tick <= 3; ++tick) {
        ASSERT_TRUE(plat::GetMessageA(&m, nullptr, 0, 0));
        EXPECT_EQ(m.message, plat::WM_TIMER);
        EXPECT_EQ(plat::GetTickCount(), static_cast<uint32_t>(16 * tick));
    }
    EXPECT_EQ(waits.calls, 3);   // one wait per tick, none spent spinning
    plat::KillTimer(w, 1);
    EXPECT_FALSE(plat::GetMessageA(&m, nullptr, 0, 0));   // nothing can ever come: ends the loop
    EXPECT_EQ(static_cast<int32_t>(m.wParam), plat::headless::StalledExitCode);
}

// A display that says nobody can see the next tick holds every timer: the
// wait has no timeout, and the tick missed while held comes once, when the
// display's events end the hold, the period counted from then.
struct Hold {
    bool held;
    std::vector<int32_t> waits;   // the timeouts the core waited with
};
Hold hold;

TEST_F(WindowCoreTest, HeldTimersWaitWithoutATimeoutAndFireOnceAfterTheHold) {
    hold = Hold{};
    plat::portable::BackendHooks hooks = plat::portable::Hooks();
    hooks.timersHeld = [] { return hold.held; };
    hooks.waitEvents = [](int32_t timeoutMs) {
        hold.waits.push_back(timeoutMs);
        if (timeoutMs < 0) hold.held = false;   // the compositor asks for a frame
    };
    plat::portable::SetBackendHooks(hooks);
    plat::Window w = Make("w");
    plat::SetTimer(w, 1, 16, nullptr);
    hold.held = true;
    plat::headless::AdvanceTicks(100);   // long past due
    EXPECT_EQ(Take(), "none");
    hold.waits.clear();
    plat::Msg m{};
    ASSERT_TRUE(plat::GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, plat::WM_TIMER);
    EXPECT_EQ(hold.waits, (std::vector<int32_t>{0, -1}));
    EXPECT_EQ(Take(), "none");   // one tick for the whole hold
    plat::headless::AdvanceTicks(15);
    EXPECT_EQ(Take(), "none");
    plat::headless::AdvanceTicks(1);
    EXPECT_EQ(Take(), "275:1");
    plat::KillTimer(w, 1);
}

TEST_F(WindowCoreTest, MessagesForDeadWindowsAreDropped) {
    plat::Window a = Make("a");
    plat::Window b = Make("b");
    plat::PostMessageA(a, plat::WM_KEYDOWN, 1, 0);
    plat::PostMessageA(b, plat::WM_KEYDOWN, 2, 0);
    plat::SetTimer(a, 1, 16, nullptr);
    plat::DestroyWindow(a);
    plat::headless::AdvanceTicks(50);
    EXPECT_EQ(Take(), "256:2");
    EXPECT_EQ(Take(), "none");
    EXPECT_FALSE(plat::PostMessageA(a, plat::WM_KEYDOWN, 1, 0));
}

TEST_F(WindowCoreTest, DefaultHandling) {
    plat::Window w = Make("before", nullptr, plat::WS_VISIBLE);
    seen.clear();
    plat::Msg m{};
    ASSERT_TRUE(plat::PeekMessageA(&m, nullptr, 0, 0, plat::PM_REMOVE));
    EXPECT_EQ(m.message, plat::WM_PAINT);
    plat::DispatchMessageA(&m);   // validates and erases
    EXPECT_EQ(seen, (std::vector<std::string>{"before:15:0", "before:20:0"}));
    EXPECT_EQ(Take(), "none");
    EXPECT_EQ(plat::DefWindowProcA(w, plat::WM_SETTEXT, 0, reinterpret_cast<plat::LParam>("after")), 1);
    EXPECT_EQ(plat::FindWindowA("Rec", "after"), w);
    plat::SendMessageA(w, plat::WM_CLOSE, 0, 0);
    EXPECT_FALSE(plat::IsWindow(w));
}

// A run on the most monitors there can be has a window on each and room for
// the saver's others; a reset empties the table, and no handle from before it
// names a window made after.
TEST_F(WindowCoreTest, TheTableHoldsAWindowOnEveryMonitorAndAResetForgetsThemAll) {
    std::vector<plat::Window> made;
    for (int i = 0; i < plat::portable::MaxMonitors + 16; ++i) {
        plat::Window w = Make("cover");
        ASSERT_TRUE(w) << "window " << i;
        made.push_back(w);
    }
    while (plat::Window w = Make("more")) made.push_back(w);
    EXPECT_EQ(made.size(), static_cast<size_t>(plat::portable::MaxWindows));

    SetUp();   // resets the platform, then registers the class again
    for (plat::Window old : made) ASSERT_FALSE(plat::IsWindow(old));
    for (size_t i = 0; i < made.size(); ++i) {
        plat::Window w = Make("after");
        ASSERT_TRUE(w);
        EXPECT_FALSE(std::find(made.begin(), made.end(), w) != made.end()) << "a handle from before the reset came back";
    }
}

TEST_F(WindowCoreTest, RegistrationRules) {
    plat::WndClass wc{};
    wc.wndProc = Recorder;
    wc.className = "REC";
    EXPECT_EQ(plat::RegisterClassA(&wc), 0);   // the name is taken, whatever its case
    wc.className = nullptr;
    EXPECT_EQ(plat::RegisterClassA(&wc), 0);
}

// The one form the saver formats with: "%ld" of a 32-bit value (Win32's long). Anything else in
// the format is copied as it stands, without reading an argument for it.
TEST(WsprintfA, LongIsThirtyTwoBitsAndTheOutputStopsAt1024Bytes) {
    char out[1024];
    struct Case { int32_t value; const char* text; };
    const Case cases[] = {{-7, "-7"}, {0, "0"}, {6, "6"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const Case& c : cases) {
        EXPECT_EQ(plat::wsprintfA(out, "%ld", c.value), static_cast<int>(std::strlen(c.text))) << c.text;
        EXPECT_STREQ(out, c.text);
    }
    plat::wsprintfA(out, "CharCnt=%ld;%ld", int32_t{6}, int32_t{-1});
    EXPECT_STREQ(out, "CharCnt=6;-1");
    const char* other = "%u %s %x %% %c %d %l %";
    EXPECT_EQ(plat::wsprintfA(out, other, int32_t{6}), static_cast<int>(std::strlen(other)));
    EXPECT_STREQ(out, other);

    std::string longFormat(3000, 'a');
    EXPECT_EQ(plat::wsprintfA(out, longFormat.c_str()), 1023);
    EXPECT_EQ(out[1023], '\0');
    std::string nearTheEnd = std::string(1020, 'a') + "%ld";   // the number is cut, the text ended
    EXPECT_EQ(plat::wsprintfA(out, nearTheEnd.c_str(), INT32_MIN), 1023);
    EXPECT_STREQ(out + 1020, "-21");
}

}  // namespace
