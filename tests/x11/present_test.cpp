// The X11 present against a real server: what a window shows after a run of
// presents must be the memory surface (scaled: where it shrinks, the average
// of the pixels that fall on each window pixel; where it grows, the pixel
// under its centre), however the changed rectangles were packed into the
// staging ring, however often the ring came round, and also when the server
// read nothing for a while; a surface in shared memory sent from directly,
// and the drawing after a present kept off pixels the server has yet to
// read. And the display as a whole: closed and opened
// again in one process, the second connection works as the first did; and
// the blank cursor of the full-screen windows.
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

#include "platform/platform.h"
#include "platform/portable/surface.h"
#include "platform/portable/windows.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_present.h"
#include "platform/x11/x11_state.h"
#include "tests/scene/shrink_reference.h"

#include <dlfcn.h>
// XFIXES reads the cursor back; its header needs the Xlib names the seam took away.
#define Bool int
#define Status int
#include <X11/extensions/Xfixes.h>
#undef Bool
#undef Status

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
        if (!x11::ReleaseShared(surface.pixels)) std::free(surface.pixels);
        surface = Surface{};
        damage = Damage{};
    }

    // inShared: the surface lives in a shared segment of its own, which a 1:1
    // present sends straight from.
    // background: what the server clears the window to (no present ever shows the one unless told).
    void Make(int sourceWidth, int sourceHeight, int windowWidth, int windowHeight, bool inShared = false,
              unsigned long background = 0x00FF00FF) {
        Close();
        int stride = (sourceWidth + 15) & ~15;
        size_t bytes = sizeof(uint32_t) * stride * sourceHeight;
        void* pixels = inShared ? x11::AllocateShared(bytes) : std::aligned_alloc(64, bytes);
        surface = Surface{static_cast<uint32_t*>(pixels), sourceWidth, sourceHeight, stride};
        ASSERT_NE(surface.pixels, nullptr);
        std::memset(surface.pixels, 0, bytes);
        XSetWindowAttributes a{};
        a.override_redirect = 1;   // Xlib's True: the backend's header takes the macro away
        a.background_pixel = background;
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

    static bool SharedOffered() {
        void* p = x11::AllocateShared(4096);
        return p && x11::ReleaseShared(p);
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

public:
    x11::PresentTarget& Target() { return target; }

protected:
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
// A surface in shared memory is sent from directly at 1:1 (rows longer than
// its width when the width is not a multiple of 16), and staged when scaled.
TEST_F(PresentTest, WindowShowsTheSurfaceThroughManyLapsOfTheRing) {
    struct Case {
        int sw, sh, ww, wh;
        bool inShared;
    };
    for (Case c : {Case{320, 200, 320, 200, false}, Case{640, 480, 152, 112, false}, Case{301, 199, 400, 300, false},
                   Case{640, 120, 97, 300, false}, Case{200, 150, 400, 300, false}, Case{101, 67, 303, 201, false},
                   Case{320, 200, 320, 200, true}, Case{301, 199, 301, 199, true}, Case{640, 480, 152, 112, true},
                   Case{200, 150, 400, 300, true}}) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " in " + std::to_string(c.ww) + "x" +
                     std::to_string(c.wh) + (c.inShared ? ", shared" : ""));
        if (c.inShared && !SharedOffered()) continue;   // a visual whose pixels are not the surface's
        Make(c.sw, c.sh, c.ww, c.wh, c.inShared);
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

// A window the server cleared to black (mapped, exposed) gets only what the
// surface may have lit there and what changed since the last present: a part
// lit long ago must come back, and one gone black since must go from the
// window even where the server did not clear it.
TEST_F(PresentTest, AClearedWindowGetsWhatMayBeLitAndWhatChanged) {
    for (bool inShared : {false, true}) {
        SCOPED_TRACE(inShared ? "shared" : "staged");
        if (inShared && !SharedOffered()) continue;
        Make(200, 150, 200, 150, inShared, BlackPixel(dpy, DefaultScreen(dpy)));
        const Rect kept{10, 10, 60, 40}, gone{100, 80, 150, 120};
        Rect lit[] = {kept, gone};
        Paint(kept, 0x336699);
        Paint(gone, 0xCC8844);
        damage.lit = lit;
        damage.litCount = 2;
        Present();
        ASSERT_EQ(Mismatch(), "") << "first present";
        // Unmapped and mapped again: cleared to black, both lit but neither changed since.
        XUnmapWindow(dpy, window);
        XMapRaised(dpy, window);
        XSync(dpy, 0);
        x11::InvalidateTarget(target);
        damage.lit = lit;
        damage.litCount = 2;
        Present();
        ASSERT_EQ(Mismatch(), "") << "after the server cleared it";
        // `gone` turned black and is no longer lit; the window, not cleared this time, still shows it.
        Paint(gone, 0);
        x11::InvalidateTarget(target);
        damage.lit = lit;
        damage.litCount = 1;
        Present();
        ASSERT_EQ(Mismatch(), "") << "after a lit part went black";
    }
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

// The drawing layer's back buffer made by the X11 display in a shared
// segment and presented at 1:1 straight out of it, as the program does. While
// another client holds the server grabbed, our puts wait unread: the erase
// that follows a present at once, as in every frame, must not be drawn into
// pixels the server has yet to read, or the window would show the sprite
// already gone. The next present draws it first and shows it.
PresentTest* sharedTest = nullptr;
void PresentThroughTarget(plat::Window, const Surface& src, const Rect& srcRect, const Rect& dstRect,
                          const Damage& damage) {
    x11::Present(sharedTest->Target(), src, srcRect, dstRect, damage);
}

TEST_F(PresentTest, DrawingAfterAPresentWaitsUntilTheServerHasRead) {
    if (!SharedOffered()) GTEST_SKIP() << "no shared surface on this visual";
    constexpr int W = 96, H = 64;
    Make(W, H, W, H);
    sharedTest = this;
    plat::portable::BackendHooks hooks{};
    hooks.allocateSurface = x11::AllocateShared;
    hooks.releaseSurface = x11::ReleaseShared;
    hooks.surfaceRead = x11::SharedReadDone;
    hooks.awaitSurfaceRead = x11::AwaitSharedRead;
    hooks.present = PresentThroughTarget;
    plat::portable::SetBackendHooks(hooks);

    plat::Bitmap bitmap = plat::CreateCompatibleBitmap(nullptr, W, H);
    plat::Dc back = plat::CreateCompatibleDC(nullptr);
    ASSERT_NE(bitmap, nullptr);
    plat::SelectObject(back, bitmap);
    const Surface& pixels = *plat::portable::SurfaceOfDc(back);
    plat::Dc windowDc = plat::GetDC(reinterpret_cast<plat::Window>(uintptr_t{0x40}));
    auto present = [&] { plat::StretchBlt(windowDc, 0, 0, W, H, back, 0, 0, W, H, plat::SRCCOPY); };
    // A one-pixel 8-bit DIB in one colour, stretched over the sprite's place.
    struct {
        uint8_t header[40];
        uint8_t colours[256 * 4];
        uint8_t bits[4];
    } dib{};
    int32_t one = 1;
    uint16_t planes = 1, bitCount = 8;
    uint32_t headerSize = 40;
    std::memcpy(dib.header, &headerSize, 4);
    std::memcpy(dib.header + 4, &one, 4);
    std::memcpy(dib.header + 8, &one, 4);
    std::memcpy(dib.header + 12, &planes, 2);
    std::memcpy(dib.header + 14, &bitCount, 2);
    dib.colours[0] = 0xCC, dib.colours[1] = 0x66, dib.colours[2] = 0x33;   // blue, green, red: 0x3366CC
    const Rect sprite{20, 10, 52, 42};
    auto windowPixel = [&](int x, int y) {
        XSync(dpy, 0);
        XImage* shown = XGetImage(dpy, window, x, y, 1, 1, AllPlanes, ZPixmap);
        uint32_t got = static_cast<uint32_t>(XGetPixel(shown, 0, 0));
        uint32_t want = InVisual(shown, 0x3366CC);
        XDestroyImage(shown);
        return got == want ? 0x3366CCu : got;
    };

    present();   // the first shows the black back buffer
    XSync(dpy, 0);
    Display* grabber = XOpenDisplay(nullptr);
    ASSERT_NE(grabber, nullptr);
    XGrabServer(grabber);
    XSync(grabber, 0);
    plat::StretchDIBits(back, sprite.left, sprite.top, 32, 32, 0, 0, 1, 1, dib.bits, &dib, plat::DIB_RGB_COLORS,
                        plat::SRCCOPY);
    present();
    XFlush(dpy);   // the put reaches the server, which reads nothing of ours while grabbed
    plat::Rect whole{sprite.left, sprite.top, sprite.right, sprite.bottom};
    plat::FillRect(back, &whole, static_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH)));   // the erase
    EXPECT_EQ(pixels.pixels[30 * pixels.stride + 30] & 0xFFFFFF, 0x3366CCu) << "drawn over pixels the server had not read";
    XUngrabServer(grabber);
    XSync(grabber, 0);
    XCloseDisplay(grabber);
    EXPECT_EQ(windowPixel(30, 30), 0x3366CCu) << "the window never showed the sprite";

    present();   // the erase is drawn first, then sent
    EXPECT_EQ(pixels.pixels[30 * pixels.stride + 30], 0u);
    EXPECT_EQ(windowPixel(30, 30), 0u);

    plat::ReleaseDC(nullptr, windowDc);
    plat::DeleteDC(back);
    EXPECT_TRUE(plat::DeleteObject(bitmap));
    plat::portable::SetBackendHooks(plat::portable::BackendHooks{});
    sharedTest = nullptr;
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

// A surface in a shared segment can outlive the connection it was attached
// on (the display closed and opened again): the new connection has never
// heard of the segment, so the surface is shown through the staging image,
// and its memory is still let go of as a segment.
TEST(DisplayTest, ASharedSurfaceMadeBeforeTheDisplayReopenedIsStillShown) {
    constexpr int W = 48, H = 24;
    ASSERT_TRUE(x11::OpenDisplay());
    size_t bytes = sizeof(uint32_t) * W * H;
    auto* pixels = static_cast<uint32_t*>(x11::AllocateShared(bytes));
    if (!pixels) {
        x11::CloseDisplay();
        GTEST_SKIP() << "no shared surface on this visual";
    }
    x11::CloseDisplay();
    ASSERT_TRUE(x11::OpenDisplay());
    for (int i = 0; i < W * H; ++i) pixels[i] = 0x00FF00u;
    auto handle = reinterpret_cast<plat::Window>(uintptr_t{0x40});
    unsigned long xid = x11::CreateNative(handle, x11::NativeKind::Child, x11::RootXid(), 0, 0, W, H, "nelisav", "reopen");
    ASSERT_NE(xid, 0u);
    x11::ShowNative(handle, true);
    Damage damage;
    damage.all = true;
    x11::Present(*x11::TargetOf(handle), Surface{pixels, W, H, W}, Rect{0, 0, W, H}, Rect{0, 0, W, H}, damage);
    ASSERT_TRUE(x11::XidExists(xid));   // a round trip: the server has drawn what was sent

    Display* probe = XOpenDisplay(nullptr);
    ASSERT_NE(probe, nullptr);
    XImage* shown = XGetImage(probe, xid, 0, 0, W, H, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(XGetPixel(shown, W - 1, H - 1), InVisual(shown, 0x00FF00u));
    XDestroyImage(shown);
    XCloseDisplay(probe);
    x11::CloseDisplay();
    EXPECT_TRUE(x11::ReleaseShared(pixels));
}

}  // namespace

// The full-screen windows' cursor shows no pixel, and making it loads no
// cursor library (which would read the icon themes at every start).
TEST(CursorTest, TheBlankCursorShowsNothingAndLoadsNoCursorLibrary) {
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    ::Window root = RootWindow(dpy, DefaultScreen(dpy));
    ::Window w = XCreateSimpleWindow(dpy, root, 0, 0, 100, 100, 0, 0, 0);
    ::Cursor blank = x11::BlankCursorOn(dpy, root);
    XDefineCursor(dpy, w, blank);
    XMapRaised(dpy, w);
    XWarpPointer(dpy, 0, w, 0, 0, 0, 0, 50, 50);
    XSync(dpy, 0);
    XFixesCursorImage* shown = XFixesGetCursorImage(dpy);
    ASSERT_NE(shown, nullptr);
    int visible = 0;
    for (int i = 0; i < shown->width * shown->height; ++i) visible += (shown->pixels[i] >> 24) != 0;
    EXPECT_EQ(visible, 0) << shown->width << "x" << shown->height << " cursor";
    XFree(shown);
    EXPECT_EQ(dlopen("libXcursor.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr);
    XFreeCursor(dpy, blank);
    XCloseDisplay(dpy);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
