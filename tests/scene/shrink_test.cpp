// The presents' scaling against the plain reference: previews of screen
// sizes, growing views, one axis shrinking while the other grows, a single
// window pixel, and the same size; on noise with black and pure white in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/portable/shrink.h"
#include "tests/scene/shrink_reference.h"

namespace {

using plat::Rect;
using plat::portable::Surface;

struct OwnedSurface {
    Surface s{};
    OwnedSurface(int32_t width, int32_t height) {
        int32_t stride = width + 3;   // rows padded, so a stride mix-up shows
        s = Surface{static_cast<uint32_t*>(std::calloc(static_cast<size_t>(stride) * height, 4)), width, height, stride};
    }
    ~OwnedSurface() { std::free(s.pixels); }
    uint32_t& At(int32_t x, int32_t y) { return s.pixels[static_cast<size_t>(y) * s.stride + x]; }
};

// Mostly black, as the playfield is, with patches of colour, some pure white.
void FillScene(OwnedSurface& o, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 60; ++i) {
        int32_t x0 = static_cast<int32_t>(rng() % o.s.width), y0 = static_cast<int32_t>(rng() % o.s.height);
        int32_t x1 = std::min(o.s.width, x0 + 1 + static_cast<int32_t>(rng() % 70));
        int32_t y1 = std::min(o.s.height, y0 + 1 + static_cast<int32_t>(rng() % 80));
        bool white = i % 7 == 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) o.At(x, y) = white ? 0xFFFFFFFFu : (rng() & 0xFFFFFF);
    }
}

TEST(ShrinkTest, EveryWindowPixelIsTheReferenceAverage) {
    struct Case {
        int32_t sw, sh, dw, dh;
    };
    for (Case c : {Case{1024, 768, 152, 112}, Case{1920, 1080, 152, 112}, Case{1920, 1080, 400, 300},
                   Case{301, 199, 400, 300}, Case{640, 120, 97, 300}, Case{50, 40, 1, 1}, Case{64, 48, 64, 48},
                   Case{320, 180, 640, 360}, Case{97, 61, 291, 183}, Case{40, 30, 80, 90}}) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " in " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        OwnedSurface src(c.sw, c.sh), dst(c.dw + 5, c.dh + 4);
        FillScene(src, static_cast<uint32_t>(c.sw * 31 + c.dw));
        for (int32_t y = 0; y < dst.s.height; ++y)
            for (int32_t x = 0; x < dst.s.width; ++x) dst.At(x, y) = 0x123456;   // outside `to` stays
        Rect to{2, 3, 2 + c.dw, 3 + c.dh};
        plat::portable::ScaleSurface(src.s, Rect{0, 0, c.sw, c.sh}, dst.s, to, nullptr);
        reference::Shown expected(src.s, c.dw, c.dh);
        int wrong = 0;
        for (int32_t y = 0; y < dst.s.height; ++y)
            for (int32_t x = 0; x < dst.s.width; ++x) {
                bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
                uint32_t want = inside ? expected.Pixel(x - to.left, y - to.top) : 0x123456;
                if ((dst.At(x, y) & 0xFFFFFF) != want && wrong++ < 3)
                    ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << dst.At(x, y) << ", want " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The part of the screen shown can be a rectangle inside a larger surface
// (a window partly off the screen): the pixels around it, noise here, never
// reach the window, also where the box sums read whole blocks of columns
// past the rectangle's right edge. Widths are odd so blocks end short.
TEST(ShrinkTest, OnlyTheShownRectangleOfTheSurfaceIsAveraged) {
    struct Case {
        int32_t left, top, sw, sh, dw, dh;
    };
    for (Case c : {Case{7, 5, 1917, 1079, 152, 112}, Case{3, 2, 1001, 703, 400, 300}, Case{0, 9, 333, 211, 17, 13},
                   Case{11, 0, 250, 180, 251, 181}, Case{7, 5, 101, 67, 202, 134}}) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " at " + std::to_string(c.left) + "," +
                     std::to_string(c.top) + " in " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
        OwnedSurface whole(c.left + c.sw + 29, c.top + c.sh + 6), dst(c.dw, c.dh);
        std::mt19937 rng(static_cast<uint32_t>(c.sw + c.dw));
        for (int32_t y = 0; y < whole.s.height; ++y)
            for (int32_t x = 0; x < whole.s.width; ++x) whole.At(x, y) = rng() & 0xFFFFFF;
        OwnedSurface inner(c.sw, c.sh);
        FillScene(inner, static_cast<uint32_t>(c.sh));
        for (int32_t y = 0; y < c.sh; ++y)
            for (int32_t x = 0; x < c.sw; ++x) whole.At(c.left + x, c.top + y) = inner.At(x, y);
        plat::portable::ScaleSurface(whole.s, Rect{c.left, c.top, c.left + c.sw, c.top + c.sh}, dst.s, Rect{0, 0, c.dw, c.dh},
                                     nullptr);
        reference::Shown expected(inner.s, c.dw, c.dh);
        int wrong = 0;
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t x = 0; x < c.dw; ++x)
                if ((dst.At(x, y) & 0xFFFFFF) != expected.Pixel(x, y) && wrong++ < 3)
                    ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << dst.At(x, y) << ", want "
                                  << expected.Pixel(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

// A HiDPI screen's whole factors, where only part of the window is on the
// screen: a rectangle cut anywhere, not on the edges of the squares a source
// pixel becomes, shows what the whole window shows there.
TEST(ShrinkTest, AnyRectangleOfAWholeFactorShowsTheReference) {
    struct Case {
        int32_t k;
        Rect d;
    };
    constexpr int32_t W = 53, H = 37;
    OwnedSurface src(W, H);
    FillScene(src, 9);
    for (Case c : {Case{2, Rect{1, 1, 7, 2}}, Case{2, Rect{3, 0, 106, 74}}, Case{3, Rect{4, 5, 158, 110}},
                   Case{3, Rect{2, 2, 3, 3}}, Case{4, Rect{0, 7, 211, 9}}}) {
        SCOPED_TRACE("factor " + std::to_string(c.k) + ", from " + std::to_string(c.d.left) + "," + std::to_string(c.d.top));
        int32_t dw = W * c.k, dh = H * c.k;
        size_t stride = static_cast<size_t>(c.d.right - c.d.left) + 2;
        std::vector<uint32_t> out(stride * static_cast<size_t>(c.d.bottom - c.d.top), 0x123456);
        plat::portable::ScaleRect(src.s, Rect{0, 0, W, H}, dw, dh, c.d, out.data(), stride);
        reference::Shown expected(src.s, dw, dh);
        int wrong = 0;
        for (int32_t y = c.d.top; y < c.d.bottom; ++y)
            for (int32_t x = c.d.left; x < c.d.right + 2; ++x) {
                uint32_t got = out[static_cast<size_t>(y - c.d.top) * stride + (x - c.d.left)] & 0xFFFFFF;
                uint32_t want = x < c.d.right ? expected.Pixel(x, y) : 0x123456;   // past the rectangle: untouched
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << got << ", want " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Only the window pixels a change can reach are recomputed: a window built
// from the changed rectangles alone matches one recomputed whole.
TEST(ShrinkTest, ChangedRectanglesReachEveryWindowPixelTheyShow) {
    OwnedSurface src(1024, 768), partial(152, 112), whole(152, 112);
    Rect all{0, 0, 1024, 768}, to{0, 0, 152, 112};
    plat::portable::ScaleSurface(src.s, all, partial.s, to, nullptr);
    std::mt19937 rng(5);
    for (int step = 0; step < 200; ++step) {
        plat::portable::Damage damage{};
        for (int i = 0; i < 4; ++i) {
            // Small and odd-placed: single pixels on the edges of window pixels' boxes matter most.
            int32_t x0 = static_cast<int32_t>(rng() % 1024), y0 = static_cast<int32_t>(rng() % 768);
            Rect r{x0, y0, std::min(1024, x0 + 1 + static_cast<int32_t>(rng() % 9)),
                   std::min(768, y0 + 1 + static_cast<int32_t>(rng() % 9))};
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x) src.At(x, y) = rng() & 0xFFFFFF;
            damage.rects[damage.count++] = r;
        }
        plat::portable::ScaleSurface(src.s, all, partial.s, to, &damage);
    }
    plat::portable::ScaleSurface(src.s, all, whole.s, to, nullptr);
    for (int32_t y = 0; y < 112; ++y)
        for (int32_t x = 0; x < 152; ++x) ASSERT_EQ(partial.At(x, y), whole.At(x, y)) << "at (" << x << ", " << y << ")";
}

}  // namespace
