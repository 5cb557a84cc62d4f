// The X11 present against a real server: what a window shows after a run of
// presents must be the memory surface (scaled: where it shrinks, the average
// of the pixels that fall on each window pixel; where it grows, the pixel
// under its centre), however the changed rectangles were packed into the
// staging ring, however often the ring came round, and also when the server
// read nothing for a while. And the display as a whole: closed and opened
// again in one process, the second connection works as the first did.
// Each test process starts its own Xvfb, at the depth NELISAV_TEST_DEPTH says
// (24 unless told; 16 makes every pixel go through the visual's masks).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/portable/surface.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_present.h"
#include "tests/scene/shrink_reference.h"

namespace {

using plat::Rect;
using plat::portable::Damage;
using plat::portable::Surface;
namespace x11 = plat::x11;

pid_t serverPid = 0;

// 0xRRGGBB as a pixel of the image's visual: each channel scaled to its mask, rounded.
uint32_t InVisual(const XImage* image, uint32_t rgb) {
    auto channel = [](uint32_t v, unsigned long mask) -> uint32_t {
        if (!mask) return 0;
        int shift = __builtin_ctzl(mask);
        unsigned long max = mask >> shift;
        return static_cast<uint32_t>(((v * max + 127) / 255) << shift);
    };
    return channel((rgb >> 16) & 0xFF, image->red_mask) | channel((rgb >> 8) & 0xFF, image->green_mask) |
           channel(rgb & 0xFF, image->blue_mask);
}


class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        serverPid = fork();
        if (serverPid == 0) {
            std::string fd = std::to_string(fds[1]);
            close(fds[0]);
            const char* depth = std::getenv("NELISAV_TEST_DEPTH");   // 24 unless told
            std::string screen = std::string("640x480x") + (depth && *depth ? depth : "24");
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes the number and the newline separately; closing the
        // pipe before the newline has come would make that second write fail and
        // the server end.
        std::string display = ":";
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
        close(fds[0]);
        ASSERT_GT(display.size(), 1u) << "Xvfb did not start";
        setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override {
        if (serverPid > 0) {
            // A server busy on a loaded machine can sit on SIGTERM: give it
            // five seconds, then end it for good, so no test hangs here.
            kill(serverPid, SIGTERM);
            for (int i = 0; i < 100 && waitpid(serverPid, nullptr, WNOHANG) == 0; ++i) usleep(50 * 1000);
            if (waitpid(serverPid, nullptr, WNOHANG) == 0) {
                kill(serverPid, SIGKILL);
                waitpid(serverPid, nullptr, 0);
            }
        }
    }
};

class PresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        x11::InitPresent(dpy);
    }
    void TearDown() override {
        Close();
        x11::ClosePresent();
        if (dpy) XCloseDisplay(dpy);
    }

    void Close() {
        if (window) {
            x11::ReleaseTarget(target, true);
            XDestroyWindow(dpy, window);
            window = 0;
        }
        std::free(surface.pixels);
        surface = Surface{};
        damage = Damage{};
    }

    void Make(int sourceWidth, int sourceHeight, int windowWidth, int windowHeight) {
        Close();
        int stride = (sourceWidth + 15) & ~15;
        size_t bytes = sizeof(uint32_t) * stride * sourceHeight;
        surface = Surface{static_cast<uint32_t*>(std::aligned_alloc(64, bytes)), sourceWidth, sourceHeight, stride};
        ASSERT_NE(surface.pixels, nullptr);
        std::memset(surface.pixels, 0, bytes);
        XSetWindowAttributes a{};
        a.override_redirect = 1;   // Xlib's True: the backend's header takes the macro away
        a.background_pixel = 0x00FF00FF;   // no present ever shows this
        window = XCreateWindow(dpy, RootWindow(dpy, DefaultScreen(dpy)), 0, 0, windowWidth, windowHeight, 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(dpy, window);
        XSync(dpy, 0);
        x11::InitTarget(target, window, windowWidth, windowHeight);
        w = windowWidth;
        h = windowHeight;
    }

    // Paints r of the surface and records it as changed.
    void Paint(const Rect& r, uint32_t rgb) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) surface.pixels[static_cast<size_t>(y) * surface.stride + x] = rgb;
        damage.rects[damage.count++] = r;
    }

    void Present() {
        x11::Present(target, surface, Rect{0, 0, surface.width, surface.height}, Rect{0, 0, w, h}, damage);
        damage = Damage{};
    }

    // The first pixel where the window differs from what the surface says it
    // should show, as text; empty when it shows exactly that.
    std::string Mismatch() {
        XSync(dpy, 0);
        XImage* shown = XGetImage(dpy, window, 0, 0, w, h, AllPlanes, ZPixmap);
        if (!shown) return "no image";
        std::string found;
        reference::Shown expected(surface, w, h);
        for (int y = 0; y < h && found.empty(); ++y)
            for (int x = 0; x < w && found.empty(); ++x) {
                uint32_t want = InVisual(shown, expected.Pixel(x, y));
                uint32_t got = static_cast<uint32_t>(XGetPixel(shown, x, y));
                if (got != want) {
                    char text[96];
                    std::snprintf(text, sizeof text, "at (%d, %d): 0x%06x, want 0x%06x", x, y, got, want);
                    found = text;
                }
            }
        XDestroyImage(shown);
        return found;
    }

    Display* dpy = nullptr;
    ::Window window = 0;
    x11::PresentTarget target{};
    Surface surface{};
    Damage damage{};
    int w = 0, h = 0;
};

Rect RandomRect(std::mt19937& rng, int width, int height) {
    int x0 = static_cast<int>(rng() % width), y0 = static_cast<int>(rng() % height);
    int x1 = std::min(width, x0 + 1 + static_cast<int>(rng() % 90));
    int y1 = std::min(height, y0 + 1 + static_cast<int>(rng() % 70));
    return Rect{x0, y0, x1, y1};
}

// Random runs of changed rectangles, often overlapping, checked after every
// few presents; the staging ring of these small windows comes round many times.
TEST_F(PresentTest, WindowShowsTheSurfaceThroughManyLapsOfTheRing) {
    struct Case {
        int sw, sh, ww, wh;
    };
    for (Case c : {Case{320, 200, 320, 200}, Case{640, 480, 152, 112}, Case{301, 199, 400, 300},
                   Case{640, 120, 97, 300}, Case{200, 150, 400, 300}, Case{101, 67, 303, 201}}) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " in " + std::to_string(c.ww) + "x" +
                     std::to_string(c.wh));
        Make(c.sw, c.sh, c.ww, c.wh);
        std::mt19937 rng(c.sw * 7 + c.ww);
        Present();   // a new target pushes everything once
        ASSERT_EQ(Mismatch(), "");
        for (int step = 0; step < 300; ++step) {
            int rects = 1 + static_cast<int>(rng() % 6);
            for (int i = 0; i < rects; ++i) Paint(RandomRect(rng, c.sw, c.sh), rng() & 0xFFFFFF);
            Present();
            if (step % 7 == 0) {
                ASSERT_EQ(Mismatch(), "") << "after present " << step;
            }
        }
        ASSERT_EQ(Mismatch(), "");
    }
}

// Rectangles that overlap so much that their sum exceeds the window: the
// whole window goes instead, and still shows the surface.
TEST_F(PresentTest, OverlapsLargerThanTheWindowSendTheWholeWindow) {
    Make(200, 100, 200, 100);
    Present();
    for (int i = 0; i < 40; ++i) Paint(Rect{0, 0, 200, 100 - i}, 0x102030u * (i + 1) & 0xFFFFFF);
    Present();
    EXPECT_EQ(Mismatch(), "");
}

// Without a changed rectangle nothing is sent: a change left out of the damage stays unseen.
TEST_F(PresentTest, NothingChangedSendsNothing) {
    Make(160, 120, 160, 120);
    Present();
    ASSERT_EQ(Mismatch(), "");
    uint32_t before = surface.pixels[0];
    surface.pixels[0] = 0xABCDEF;
    Present();
    EXPECT_NE(Mismatch(), "");   // the window still shows the old pixel
    surface.pixels[0] = before;
    EXPECT_EQ(Mismatch(), "");
}

// While another client holds the server grabbed, ours is read nothing: the
// presents must not write over staged pixels the server has yet to read. The
// first rectangle is never painted again, so its pixels show whether they
// survived more than a lap of the ring.
TEST_F(PresentTest, StagedPixelsWaitForAServerThatIsNotReading) {
    Make(128, 64, 128, 64);
    Present();
    ASSERT_EQ(Mismatch(), "");
    Display* grabber = XOpenDisplay(nullptr);
    ASSERT_NE(grabber, nullptr);
    XGrabServer(grabber);
    XSync(grabber, 0);
    std::thread release([grabber] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XUngrabServer(grabber);
        XFlush(grabber);
    });
    Paint(Rect{0, 0, 16, 16}, 0x3366CC);
    Present();
    for (int i = 0; i < 40; ++i) {   // 40 x 24 KB through the window's 32 KB ring
        Paint(Rect{32, 0, 128, 64}, 0x010203u * (i + 1));
        Present();
    }
    release.join();
    XCloseDisplay(grabber);
    EXPECT_EQ(Mismatch(), "");
}

// Each run opens the display, makes and shows a window, presents into it and
// closes the display with the window still up; the second run must find none
// of the first's windows, monitors or present state, and draw as it did.
TEST(DisplayTest, OpensAgainAfterClosingAndTheSecondRunDrawsAsTheFirst) {
    constexpr int W = 48, H = 24;
    for (uint32_t colour : {0xFF0000u, 0x0000FFu}) {
        SCOPED_TRACE(colour);
        ASSERT_TRUE(x11::OpenDisplay());
        plat::Window left[x11::MaxMonitors];
        EXPECT_EQ(x11::NativeHandles(left, x11::MaxMonitors), 0) << "windows of a closed connection";
        x11::MonitorRect monitors[x11::MaxMonitors];
        ASSERT_EQ(x11::Monitors(monitors, x11::MaxMonitors), 1);
        EXPECT_EQ(monitors[0].width, 640);
        EXPECT_EQ(monitors[0].height, 480);

        auto handle = reinterpret_cast<plat::Window>(uintptr_t{0x40});
        unsigned long xid = x11::CreateNative(handle, x11::NativeKind::Child, x11::RootXid(), 0, 0, W, H, "nelisav",
                                              "reopen");
        ASSERT_NE(xid, 0u);
        x11::ShowNative(handle, true);
        std::vector<uint32_t> pixels(W * H, colour);
        Surface surface{pixels.data(), W, H, W};
        Damage damage;
        damage.all = true;
        ASSERT_NE(x11::TargetOf(handle), nullptr);
        x11::Present(*x11::TargetOf(handle), surface, Rect{0, 0, W, H}, Rect{0, 0, W, H}, damage);
        x11::WaitForEvents(0);
        ASSERT_TRUE(x11::XidExists(xid));   // a round trip: the server has drawn what was sent

        Display* probe = XOpenDisplay(nullptr);
        ASSERT_NE(probe, nullptr);
        XImage* shown = XGetImage(probe, xid, 0, 0, W, H, AllPlanes, ZPixmap);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(XGetPixel(shown, 0, 0), InVisual(shown, colour));
        EXPECT_EQ(XGetPixel(shown, W - 1, H - 1), InVisual(shown, colour));
        XDestroyImage(shown);
        XCloseDisplay(probe);
        x11::CloseDisplay();
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
