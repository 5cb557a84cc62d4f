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
        previous = plat::SelectObject(dc, bitmap);
        windowDc = plat::GetDC(plat::headless::CreateTestWindow(SurfaceW, SurfaceH));
    }
    void TearDown() override {
        plat::SelectObject(dc, previous);
        plat::DeleteObject(bitmap);
        plat::DeleteDC(dc);
    }
    plat::portable::Surface& Surface() { return const_cast<plat::portable::Surface&>(*plat::portable::SurfaceOfDc(dc)); }

    // Noise that is neither black nor white anywhere, so AND and OR both show.
    std::vector<uint32_t> FillNoise(uint32_t seed) {
        std::vector<uint32_t> px(static_cast<size_t>(SurfaceW) * SurfaceH);
        for (uint32_t& p : px) {
            seed = seed * 1103515245u + 12345u;
            p = ((seed >> 8) & 0xFFFFFF) | 0x010101;
        }
        plat::portable::Surface& s = Surface();
        for (int32_t y = 0; y < SurfaceH; ++y)
            std::memcpy(s.pixels + static_cast<size_t>(y) * s.stride, &px[static_cast<size_t>(y) * SurfaceW],
                        sizeof(uint32_t) * SurfaceW);
        // Forget the damage of the fill: only the blit's own counts.
        plat::StretchBlt(windowDc, 0, 0, 1, 1, dc, 0, 0, 1, 1, plat::SRCCOPY);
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
    plat::GdiObject previous{};
};

TEST_F(BlitTest, EveryFrameAtEveryScaleAndAcrossTheEdgesMatchesThePlainReference) {
    struct Case {
        int32_t scale;        // percent, as Actor::scale
        int32_t x, y;         // destination, relative to the surface centre minus half the picture
    };
    const Case cases[] = {{200, 0, 0}, {100, 0, 0}, {300, 0, 0}, {150, 0, 0}, {50, 0, 0},
                          {200, -70, -60}, {200, 75, 66}, {100, -30, 40}};
    const Dib sheet = Describe(SpriteSheet), mask = Describe(SpriteMask);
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

// A bitmap in writable memory may change between two blits of the same
// rectangle; what it holds now is drawn, never what an earlier call saw.
TEST_F(BlitTest, ABitmapRewrittenBetweenBlitsIsDrawnAsItIsNow) {
    constexpr int32_t W = 32, H = 16, RowBytes = 4;
    std::vector<uint8_t> dib(40 + 8 + RowBytes * H, 0);
    int32_t w = W, h = H;
    uint16_t planes = 1, bits = 1;
    std::memcpy(&dib[0], "\x28\0\0\0", 4);
    std::memcpy(&dib[4], &w, 4);
    std::memcpy(&dib[8], &h, 4);
    std::memcpy(&dib[12], &planes, 2);
    std::memcpy(&dib[14], &bits, 2);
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

}  // namespace
