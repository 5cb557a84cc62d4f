// The sprite blits of the memory drawing contexts against a plain reference:
// every frame of the sheet and the mask, ANDed and ORed at the scene's scales
// and at awkward ones, onto a noisy background, also over the edges. The blit
// leaves out rows and columns whose source pixels change nothing; a wrong
// guess there shows up as a pixel that differs, or one changed outside the
// damage the present relies on.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/sprites.h"
#include "tests/scene/scene_fixture.h"

namespace {

constexpr int32_t SurfaceW = 160, SurfaceH = 140;

struct Dib {
    const uint8_t* info;
    const uint8_t* bits;
    int32_t width, height, rowBytes, bitCount;
};

Dib Describe(const uint8_t* info) {
    Dib d{info, nullptr, 0, 0, 0, 0};
    std::memcpy(&d.width, info + 4, 4);
    std::memcpy(&d.height, info + 8, 4);
    uint16_t bc;
    std::memcpy(&bc, info + 14, 2);
    d.bitCount = bc;
    d.rowBytes = (d.width * d.bitCount + 31) / 32 * 4;
    d.bits = info + 40 + 4 * (1 << d.bitCount);
    return d;
}

// A packed bitmap, bottom-up, with a zeroed colour table and pixels to fill in.
std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bitCount) {
    int32_t rowBytes = (width * bitCount + 31) / 32 * 4;
    std::vector<uint8_t> dib(40 + (size_t{4} << bitCount) + static_cast<size_t>(rowBytes) * height, 0);
    uint16_t planes = 1;
    dib[0] = 40;
    std::memcpy(&dib[4], &width, 4);
    std::memcpy(&dib[8], &height, 4);
    std::memcpy(&dib[12], &planes, 2);
    std::memcpy(&dib[14], &bitCount, 2);
    return dib;
}

uint32_t ReferenceColour(const Dib& d, int32_t x, int32_t yUp) {
    const uint8_t* row = d.bits + static_cast<size_t>(yUp) * d.rowBytes;
    int index = d.bitCount == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1;
    const uint8_t* c = d.info + 40 + 4 * index;
    uint32_t rgb = (uint32_t{c[2]} << 16) | (uint32_t{c[1]} << 8) | c[0];
    return rgb == 0xFFFFFF ? 0xFFFFFFFFu : rgb;
}

// Nearest neighbour as the compositor expects it: destination column i reads
// source column xSrc + i * srcWidth / destWidth; rows likewise, from the top
// of the source rectangle, which a bottom-up bitmap stores last.
void ReferenceBlit(std::vector<uint32_t>& px, const Dib& d, int32_t xDest, int32_t yDest, int32_t dw, int32_t dh,
                   int32_t xSrc, int32_t ySrc, int32_t sw, int32_t sh, plat::Dword rop) {
    for (int32_t j = 0; j < dh; ++j) {
        int32_t y = yDest + j;
        int32_t yUp = ySrc + sh - 1 - static_cast<int32_t>(int64_t{j} * sh / dh);
        if (y < 0 || y >= SurfaceH || yUp < 0 || yUp >= d.height) continue;
        for (int32_t i = 0; i < dw; ++i) {
            int32_t x = xDest + i;
            int32_t sx = xSrc + static_cast<int32_t>(int64_t{i} * sw / dw);
            if (x < 0 || x >= SurfaceW || sx < 0 || sx >= d.width) continue;
            uint32_t& p = px[static_cast<size_t>(y) * SurfaceW + x];
            p = rop == plat::SRCAND ? (p & ReferenceColour(d, sx, yUp)) : (p | ReferenceColour(d, sx, yUp));
        }
    }
}

class BlitTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildScene(99, 1);
        dc = plat::CreateCompatibleDC(nullptr);
        bitmap = plat::CreateCompatibleBitmap(nullptr, SurfaceW, SurfaceH);
        plat::SelectObject(dc, bitmap);   // a new bitmap is black
        windowDc = plat::GetDC(plat::headless::CreateTestWindow(SurfaceW, SurfaceH));
    }
    void TearDown() override {
        plat::DeleteDC(dc);   // lets go of the bitmap, which can then go too
        plat::DeleteObject(bitmap);
    }
    const plat::portable::Surface& Surface() { return *plat::portable::SurfaceOfDc(dc); }

    // Noise that is neither black nor white anywhere, so AND and OR both show;
    // drawn through the context like everything else, so it knows where it drew.
    std::vector<uint32_t> FillNoise(uint32_t seed) {
        constexpr int32_t Colours = 256;
        std::vector<uint8_t> dib = MakeDib(SurfaceW, SurfaceH, 8);
        for (size_t i = 40; i < dib.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            dib[i] = static_cast<uint8_t>((seed >> 16) | (i < 40 + 4 * Colours ? 1 : 0));
        }
        plat::StretchDIBits(dc, 0, 0, SurfaceW, SurfaceH, 0, 0, SurfaceW, SurfaceH, &dib[40 + 4 * Colours], dib.data(),
                            plat::DIB_RGB_COLORS, plat::SRCCOPY);
        // Forget the damage of the fill: only the blit's own counts.
        plat::StretchBlt(windowDc, 0, 0, 1, 1, dc, 0, 0, 1, 1, plat::SRCCOPY);
        return Pixels();
    }

    // The surface's pixels, row after row.
    std::vector<uint32_t> Pixels() {
        const plat::portable::Surface& s = Surface();
        std::vector<uint32_t> px(static_cast<size_t>(SurfaceW) * SurfaceH);
        for (int32_t y = 0; y < SurfaceH; ++y)
            for (int32_t x = 0; x < SurfaceW; ++x) px[static_cast<size_t>(y) * SurfaceW + x] = s.pixels[static_cast<size_t>(y) * s.stride + x];
        return px;
    }

    // Compares the surface with the reference; every changed pixel must lie in the damage.
    void Expect(const std::vector<uint32_t>& before, const std::vector<uint32_t>& want, const char* what) {
        const plat::portable::Surface& s = Surface();
        const plat::portable::Damage& damage = *plat::portable::DamageOfDc(dc);
        int wrong = 0, undamaged = 0;
        for (int32_t y = 0; y < SurfaceH; ++y)
            for (int32_t x = 0; x < SurfaceW; ++x) {
                size_t i = static_cast<size_t>(y) * SurfaceW + x;
                uint32_t got = s.pixels[static_cast<size_t>(y) * s.stride + x];
                wrong += got != want[i];
                if (got == before[i] || damage.all) continue;
                bool inside = false;
                for (int k = 0; k < damage.count && !inside; ++k)
                    inside = x >= damage.rects[k].left && x < damage.rects[k].right && y >= damage.rects[k].top &&
                             y < damage.rects[k].bottom;
                undamaged += !inside;
            }
        EXPECT_EQ(wrong, 0) << what;
        EXPECT_EQ(undamaged, 0) << what;
    }

    plat::Dc dc{}, windowDc{};
    plat::Bitmap bitmap{};
};

TEST_F(BlitTest, EveryFrameAtEveryScaleAndAcrossTheEdgesMatchesThePlainReference) {
    struct Case {
        int32_t scale;        // percent, as Actor::scale
        int32_t x, y;         // destination, relative to the surface centre minus half the picture
    };
    const Case cases[] = {{200, 0, 0}, {100, 0, 0}, {300, 0, 0}, {150, 0, 0}, {50, 0, 0},
                          {200, -70, -60}, {200, 75, 66}, {100, -30, 40}};
    const Dib sheet = Describe(canvas.spriteSheet), mask = Describe(canvas.spriteMask);
    uint32_t seed = 1;
    for (const Case& c : cases)
        for (int f = 0; f < FrameCount; ++f) {
            const FrameRect& r = FrameTable[f];
            int32_t dw = c.scale * r.width / 100, dh = c.scale * r.height / 100;
            if (dw <= 0 || dh <= 0) continue;
            int32_t x = (SurfaceW - dw) / 2 + c.x, y = (SurfaceH - dh) / 2 + c.y;
            for (const Dib* d : {&mask, &sheet}) {
                plat::Dword rop = d == &mask ? plat::SRCAND : plat::SRCPAINT;
                std::vector<uint32_t> before = FillNoise(seed++);
                std::vector<uint32_t> want = before;
                ReferenceBlit(want, *d, x, y, dw, dh, r.x, r.y, r.width, r.height, rop);
                plat::StretchDIBits(dc, x, y, dw, dh, r.x, r.y, r.width, r.height, d->bits, d->info,
                                    plat::DIB_RGB_COLORS, rop);
                std::string what = "frame " + std::to_string(f) + " scale " + std::to_string(c.scale) + " at " +
                                   std::to_string(x) + "," + std::to_string(y) + (d == &mask ? " mask" : " sheet");
                Expect(before, want, what.c_str());
                if (HasFailure()) return;
            }
        }
}

// The fast way through a frame's runs is taken only where it is right: not for
// a rectangle hanging over the bitmap's edges (columns and rows outside it are
// left alone), nor for an AND whose changing pixels are not black (the sheet
// ANDed), while the mask ORed goes through the runs of its white pixels.
TEST_F(BlitTest, RectanglesOverTheBitmapsEdgesAndSwappedOperationsMatchThePlainReference) {
    const Dib sheet = Describe(canvas.spriteSheet), mask = Describe(canvas.spriteMask);
    // Frames at the sheet's edges, moved to hang over them by a few pixels.
    FrameRect left = FrameTable[0], right = FrameTable[0], top = FrameTable[0], bottom = FrameTable[0];
    for (const FrameRect& f : FrameTable) {
        if (f.x < left.x) left = f;
        if (f.x + f.width > right.x + right.width) right = f;
        if (f.y + f.height > top.y + top.height) top = f;
        if (f.y < bottom.y) bottom = f;
    }
    left.x -= 6;
    right.x = sheet.width - right.width + 5;
    top.y = sheet.height - top.height + 7;
    bottom.y -= 9;
    struct Case {
        FrameRect r;
        int32_t scale;
        bool onMask;
        plat::Dword rop;
    };
    const Case cases[] = {
        {left, 200, true, plat::SRCAND},    {left, 200, false, plat::SRCPAINT},  {right, 200, true, plat::SRCAND},
        {right, 200, false, plat::SRCPAINT}, {top, 200, true, plat::SRCAND},     {top, 200, false, plat::SRCPAINT},
        {bottom, 200, true, plat::SRCAND},  {bottom, 100, false, plat::SRCPAINT},
        {FrameTable[60], 200, true, plat::SRCPAINT},  {FrameTable[60], 100, true, plat::SRCPAINT},
        {FrameTable[60], 300, true, plat::SRCPAINT},  {FrameTable[60], 200, false, plat::SRCAND},
        {FrameTable[130], 100, false, plat::SRCAND},
    };
    uint32_t seed = 77;
    for (const Case& c : cases)
        for (int32_t shift : {0, -25}) {   // in the middle, and across the surface's top-left corner
            int32_t dw = c.scale * c.r.width / 100, dh = c.scale * c.r.height / 100;
            int32_t x = (SurfaceW - dw) / 2 + shift * 3, y = (SurfaceH - dh) / 2 + shift * 2;
            const Dib& d = c.onMask ? mask : sheet;
            std::vector<uint32_t> before = FillNoise(seed++);
            std::vector<uint32_t> want = before;
            ReferenceBlit(want, d, x, y, dw, dh, c.r.x, c.r.y, c.r.width, c.r.height, c.rop);
            plat::StretchDIBits(dc, x, y, dw, dh, c.r.x, c.r.y, c.r.width, c.r.height, d.bits, d.info,
                                plat::DIB_RGB_COLORS, c.rop);
            std::string what = std::string(c.onMask ? "mask" : "sheet") + (c.rop == plat::SRCAND ? " ANDed" : " ORed") +
                               " from " + std::to_string(c.r.x) + "," + std::to_string(c.r.y) + " scale " +
                               std::to_string(c.scale) + " at " + std::to_string(x) + "," + std::to_string(y);
            Expect(before, want, what.c_str());
            if (HasFailure()) return;
        }
}

// What the blits keep about the sheet's rectangles has room for the scene's
// frames, not for any number of them: many more distinct rectangles than
// that, and the first ones again after them, still come out as the reference.
TEST_F(BlitTest, FarMoreDistinctRectanglesThanTheSceneDrawsStillMatchThePlainReference) {
    const Dib sheet = Describe(canvas.spriteSheet), mask = Describe(canvas.spriteMask);
    constexpr int32_t Side = 64, Count = 700;
    uint32_t seed = 5;
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 0; i < Count; i += pass ? 7 : 1) {
            int32_t sx = (i * 37) % (sheet.width - Side), sy = (i * 53) % (sheet.height - Side);
            std::vector<uint32_t> before = FillNoise(seed++);
            std::vector<uint32_t> want = before;
            for (const Dib* d : {&mask, &sheet}) {
                plat::Dword rop = d == &mask ? plat::SRCAND : plat::SRCPAINT;
                ReferenceBlit(want, *d, 10, 5, 2 * Side, 2 * Side, sx, sy, Side, Side, rop);
                plat::StretchDIBits(dc, 10, 5, 2 * Side, 2 * Side, sx, sy, Side, Side, d->bits, d->info,
                                    plat::DIB_RGB_COLORS, rop);
            }
            Expect(before, want, ("rectangle " + std::to_string(i) + " pass " + std::to_string(pass)).c_str());
            if (HasFailure()) return;
        }
}

// On a bitmap that starts black, the blits learn where it is still black and
// leave out ANDs there. Random runs of draws, erases, overlaps and black fills,
// checked after every step against the reference, catch an AND left out where
// some pixel was not black after all.
TEST_F(BlitTest, DrawsErasesAndFillsOnABlackBitmapMatchTheReferenceStepByStep) {
    std::vector<uint32_t> want(static_cast<size_t>(SurfaceW) * SurfaceH, 0);
    const Dib sheet = Describe(canvas.spriteSheet), mask = Describe(canvas.spriteMask);
    struct Drawn { int frame, x, y, scale; };
    std::vector<Drawn> drawn;
    uint32_t seed = 2024;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto blit = [&](const Dib& d, const Drawn& a, plat::Dword rop) {
        const FrameRect& r = FrameTable[a.frame];
        int32_t dw = a.scale * r.width / 100, dh = a.scale * r.height / 100;
        ReferenceBlit(want, d, a.x, a.y, dw, dh, r.x, r.y, r.width, r.height, rop);
        plat::StretchDIBits(dc, a.x, a.y, dw, dh, r.x, r.y, r.width, r.height, d.bits, d.info, plat::DIB_RGB_COLORS, rop);
    };
    for (int step = 0; step < 3000; ++step) {
        std::vector<uint32_t> before = Pixels();
        plat::StretchBlt(windowDc, 0, 0, 1, 1, dc, 0, 0, 1, 1, plat::SRCCOPY);   // a fresh damage list per step
        uint32_t what = next(10);
        if (what < 5 || drawn.empty()) {          // a sprite drawn: mask, then colour
            Drawn a{static_cast<int>(next(FrameCount)), static_cast<int>(next(SurfaceW + 60)) - 50,
                    static_cast<int>(next(SurfaceH + 60)) - 50, next(3) ? 200 : 100};
            if (!drawn.empty() && next(2)) {      // often on top of, or inside, one already there
                const Drawn& near = drawn[next(static_cast<uint32_t>(drawn.size()))];
                a.x = near.x + static_cast<int>(next(41)) - 10;
                a.y = near.y + static_cast<int>(next(41)) - 10;
            }
            blit(mask, a, plat::SRCAND);
            blit(sheet, a, plat::SRCPAINT);
            drawn.push_back(a);
        } else if (what < 9) {                    // one of them erased, not always the last
            size_t k = next(static_cast<uint32_t>(drawn.size()));
            blit(mask, drawn[k], plat::SRCAND);
            drawn.erase(drawn.begin() + static_cast<std::ptrdiff_t>(k));
        } else {                                  // a black fill over part of it
            plat::Rect r{static_cast<int32_t>(next(SurfaceW)) - 20, static_cast<int32_t>(next(SurfaceH)) - 20, 0, 0};
            r.right = r.left + static_cast<int32_t>(next(120));
            r.bottom = r.top + static_cast<int32_t>(next(120));
            plat::FillRect(dc, &r, reinterpret_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH)));
            for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, SurfaceH); ++y)
                for (int32_t x = std::max(r.left, 0); x < std::min(r.right, SurfaceW); ++x) want[static_cast<size_t>(y) * SurfaceW + x] = 0;
        }
        Expect(before, want, ("step " + std::to_string(step)).c_str());
        if (HasFailure()) return;
    }
}

// A bitmap in writable memory may change between two blits of the same
// rectangle; what it holds now is drawn, never what an earlier call saw.
TEST_F(BlitTest, ABitmapRewrittenBetweenBlitsIsDrawnAsItIsNow) {
    constexpr int32_t W = 32, H = 16, RowBytes = 4;
    std::vector<uint8_t> dib = MakeDib(W, H, 1);
    dib[40 + 4] = dib[40 + 5] = dib[40 + 6] = 0xFF;   // index 1 is white: the AND keeps what lies under it
    uint8_t* pixels = &dib[48];
    const Dib d = Describe(dib.data());
    // First only the bottom-left corner of the picture is opaque, then only the top-right one.
    const struct { int32_t x0, x1, y0, y1; } opaque[] = {{0, 5, 0, 3}, {27, 32, 12, 16}};
    for (const auto& o : opaque) {
        std::fill(pixels, pixels + RowBytes * H, 0xFF);
        for (int32_t yUp = o.y0; yUp < o.y1; ++yUp)
            for (int32_t x = o.x0; x < o.x1; ++x) pixels[yUp * RowBytes + x / 8] &= ~(0x80 >> (x % 8));
        std::vector<uint32_t> before = FillNoise(7);
        std::vector<uint32_t> want = before;
        ReferenceBlit(want, d, 10, 10, 2 * W, 2 * H, 0, 0, W, H, plat::SRCAND);
        plat::StretchDIBits(dc, 10, 10, 2 * W, 2 * H, 0, 0, W, H, pixels, dib.data(), plat::DIB_RGB_COLORS,
                            plat::SRCAND);
        Expect(before, want, "rewritten mask");
    }
}

// A black fill over a bitmap known to be black writes nothing; every way of
// drawing must therefore tell the bitmap where it drew, or the fill after it
// leaves its pixels standing (and undamaged, so no window would see it go).
TEST_F(BlitTest, ABlackFillAfterEveryKindOfDrawLeavesTheBitmapBlack) {
    const Dib sheet = Describe(canvas.spriteSheet);
    const FrameRect& f = FrameTable[0];
    plat::Dc other = plat::CreateCompatibleDC(nullptr);
    plat::Bitmap otherBitmap = plat::CreateCompatibleBitmap(nullptr, SurfaceW, SurfaceH);
    plat::SelectObject(other, otherBitmap);
    std::swap(dc, other);
    FillNoise(3);   // the source of the memory-to-memory copy
    std::swap(dc, other);
    enum class Draw { Nothing, CopiedDib, OredSprite, CopyFromBitmap };
    const struct { const char* what; Draw draw; } draws[] = {
        {"nothing drawn", Draw::Nothing},
        {"a copied DIB", Draw::CopiedDib},
        {"an ORed sprite", Draw::OredSprite},
        {"a copy from another bitmap", Draw::CopyFromBitmap},
    };
    const plat::Rect whole{0, 0, SurfaceW, SurfaceH};
    const std::vector<uint32_t> black(static_cast<size_t>(SurfaceW) * SurfaceH, 0);
    for (const auto& d : draws) {
        switch (d.draw) {
        case Draw::Nothing: break;
        case Draw::CopiedDib:
            plat::StretchDIBits(dc, 30, 20, f.width, f.height, f.x, f.y, f.width, f.height, sheet.bits, sheet.info,
                                plat::DIB_RGB_COLORS, plat::SRCCOPY);
            break;
        case Draw::OredSprite:
            plat::StretchDIBits(dc, 30, 20, 2 * f.width, 2 * f.height, f.x, f.y, f.width, f.height, sheet.bits, sheet.info,
                                plat::DIB_RGB_COLORS, plat::SRCPAINT);
            break;
        case Draw::CopyFromBitmap: plat::StretchBlt(dc, 10, 10, 100, 80, other, 0, 0, 50, 40, plat::SRCCOPY); break;
        }
        plat::StretchBlt(windowDc, 0, 0, 1, 1, dc, 0, 0, 1, 1, plat::SRCCOPY);   // only the fill's damage counts
        std::vector<uint32_t> before = Pixels();
        plat::FillRect(dc, &whole, reinterpret_cast<plat::Brush>(plat::GetStockObject(plat::BLACK_BRUSH)));
        Expect(before, black, d.what);
    }
    plat::DeleteDC(other);
    plat::DeleteObject(otherBitmap);
}

}  // namespace
