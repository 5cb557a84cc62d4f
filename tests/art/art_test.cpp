// The committed sprite sheet, mask and icon against the generator and against
// the layout and invariants the scene relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "render/sprites.h"
#include "tools/artgen/art.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& name) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen((std::string(NELISAV_RESOURCES) + "/" + name).c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// The committed files, decoded once for the pixel checks.
struct CommittedArt {
    std::vector<uint8_t> sheet = ReadFile("NELISAV.bmp"), mask = ReadFile("NELIMSK.bmp"), icon = ReadFile("nelisav.ico");
    // Stored row y counts up from the sheet's bottom, as frame rectangles do.
    uint8_t Index(int x, int y) const { return sheet[14 + 1064 + static_cast<size_t>(y) * 688 + x]; }
    bool Clear(int x, int y) const { return mask[14 + 48 + static_cast<size_t>(y) * 88 + x / 8] & (0x80 >> (x % 8)); }
    bool Black(uint8_t index) const {
        size_t at = 14 + 40 + index * 4;
        return sheet[at] == 0 && sheet[at + 1] == 0 && sheet[at + 2] == 0;
    }
};

const CommittedArt& Art() {
    static const CommittedArt art;
    return art;
}

std::set<int> ScriptedFrames() {
    std::set<int> frames;
    int count = 0;
    const ScriptInfo* scripts = AllScripts(&count);
    for (int i = 0; i < count; ++i)
        for (int e = 0; e < scripts[i].length; ++e) frames.insert(scripts[i].first[e]);
    return frames;
}

TEST(ArtFiles, CommittedFilesAreWhatTheGeneratorDraws) {
    art::Image sheet = art::DrawSheet();
    EXPECT_EQ(art::EncodeSheetBmp(sheet), Art().sheet) << "run the 'art' target to redraw resources/";
    EXPECT_EQ(art::EncodeMaskBmp(sheet), Art().mask);
    EXPECT_EQ(art::EncodeIcon(art::DrawIcon()), Art().icon);
}

TEST(ArtFiles, BitmapHeadersHaveTheExactLayout) {
    struct Expect {
        const std::vector<uint8_t>* file;
        size_t size;
        uint32_t pixelOffset;
        uint16_t bitCount;
        uint32_t sizeImage, pels, clrUsed;
    };
    const Expect cases[] = {
        {&Art().sheet, 14 + 595496, 14 + 1064, 8, 594432, 3790, 0},
        {&Art().mask, 14 + 76080, 14 + 48, 1, 76032, 0, 2},
    };
    for (const Expect& e : cases) {
        const auto& b = *e.file;
        ASSERT_EQ(b.size(), e.size);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), e.size);
        EXPECT_EQ(U32(b, 6), 0u);
        EXPECT_EQ(U32(b, 10), e.pixelOffset);
        const size_t h = 14;
        EXPECT_EQ(U32(b, h + 0), 40u);
        EXPECT_EQ(static_cast<int32_t>(U32(b, h + 4)), 688);
        EXPECT_EQ(static_cast<int32_t>(U32(b, h + 8)), 864);
        EXPECT_EQ(U16(b, h + 12), 1);
        EXPECT_EQ(U16(b, h + 14), e.bitCount);
        EXPECT_EQ(U32(b, h + 16), 0u);
        EXPECT_EQ(U32(b, h + 20), e.sizeImage);
        EXPECT_EQ(U32(b, h + 24), e.pels);
        EXPECT_EQ(U32(b, h + 28), e.pels);
        EXPECT_EQ(U32(b, h + 32), e.clrUsed);
        EXPECT_EQ(U32(b, h + 36), e.clrUsed);
        // Pixel rows fill exactly what is left after the colour table.
        EXPECT_EQ(b.size() - e.pixelOffset, e.sizeImage);
    }
}

TEST(ArtFiles, MaskTableIsBlackThenWhiteAndRowPaddingIsZero) {
    const auto& m = Art().mask;
    ASSERT_EQ(m.size(), 14u + 76080u);
    const uint8_t table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m[14 + 40 + i], table[i]) << "byte " << i;
    for (int y = 0; y < 864; ++y) {
        EXPECT_EQ(m[14 + 48 + y * 88 + 86], 0) << "row " << y;
        EXPECT_EQ(m[14 + 48 + y * 88 + 87], 0) << "row " << y;
    }
    // Index 0 of the sheet is black: it is what every transparent pixel holds.
    EXPECT_TRUE(Art().Black(0));
}

TEST(ArtPixels, SheetIsBlackWhereverTheMaskIsClear) {
    ASSERT_EQ(Art().sheet.size(), 14u + 595496u);
    ASSERT_EQ(Art().mask.size(), 14u + 76080u);
    int smears = 0;
    for (int y = 0; y < 864; ++y)
        for (int x = 0; x < 688; ++x)
            if (Art().Clear(x, y) && !Art().Black(Art().Index(x, y)) && ++smears <= 5)
                ADD_FAILURE() << "coloured pixel under a clear mask at x " << x << ", stored row " << y;
    EXPECT_EQ(smears, 0);
}

TEST(ArtPixels, EveryScriptedFrameShowsSomething) {
    ASSERT_EQ(Art().mask.size(), 14u + 76080u);
    for (int f : ScriptedFrames()) {
        const FrameRect& r = FrameTable[f];
        int opaque = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) opaque += !Art().Clear(x, y);
        EXPECT_GT(opaque, 8) << "frame " << f << " is (nearly) empty";
    }
}

// Each drawing, made alone on an empty sheet, stays inside its own rectangle,
// so no frame bleeds into a neighbour that the scene draws elsewhere.
TEST(ArtPixels, NoDrawingReachesOutsideItsFrame) {
    for (int f = 0; f < FrameCount; ++f) {
        art::Image sheet(SheetWidth, SheetHeight);
        if (!art::DrawFrame(sheet, f)) continue;
        const FrameRect& r = FrameTable[f];
        int top = art::TopRow(r.y, r.height), outside = 0;
        for (int y = 0; y < SheetHeight; ++y)
            for (int x = 0; x < SheetWidth; ++x)
                if (sheet.At(x, y) && (x < r.x || x >= r.x + r.width || y < top || y >= top + r.height)) ++outside;
        EXPECT_EQ(outside, 0) << "frame " << f;
    }
}

TEST(ArtPixels, OnlyTheCaptionOverlapsAnotherFrame) {
    // Frame 451 lies over the bottom rows of 199 and 200; nothing else may be drawn there.
    art::Image sheet(SheetWidth, SheetHeight);
    EXPECT_FALSE(art::DrawFrame(sheet, 199));
    EXPECT_FALSE(art::DrawFrame(sheet, 200));
}

// Lowest opaque stored row of a frame, counted from the frame's bottom edge.
int LowestOpaqueRow(int f) {
    const FrameRect& r = FrameTable[f];
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            if (!Art().Clear(x, y)) return y - r.y;
    return -1;
}

// The scene swaps standing, walking and flinch frames in place and shifts the
// cast frames 4 frame pixels up and left; her feet must not jump.
TEST(ArtPixels, HeroFeetStayOnOneBaseline) {
    ASSERT_EQ(Art().mask.size(), 14u + 76080u);
    for (int d = 0; d < 8; ++d) {
        int r = HeroSheetRow(d);
        int base = LowestOpaqueRow(5 * r);
        for (int c = 1; c < 5; ++c) EXPECT_EQ(LowestOpaqueRow(5 * r + c), base) << "standing, dir " << d;
        for (int c = 0; c < 8; ++c) EXPECT_EQ(LowestOpaqueRow(40 + 8 * r + c), base) << "walking, dir " << d;
        EXPECT_EQ(LowestOpaqueRow(104 + 7 * r), base + 8) << "flinch, dir " << d;
        for (int c : {1, 5, 6}) EXPECT_EQ(LowestOpaqueRow(104 + 7 * r + c), base + 4) << "cast, dir " << d;
    }
}

TEST(ArtFiles, IconIsOne32By32ImageWithSixteenColours) {
    const auto& b = Art().icon;
    const uint32_t dib = 40 + 64 + 32 * 16 + 32 * 4;
    ASSERT_EQ(b.size(), 6 + 16 + dib);
    EXPECT_EQ(U16(b, 0), 0);
    EXPECT_EQ(U16(b, 2), 1);   // an icon, not a cursor
    EXPECT_EQ(U16(b, 4), 1);   // one image
    EXPECT_EQ(b[6], 32);
    EXPECT_EQ(b[7], 32);
    EXPECT_EQ(b[8], 16);
    EXPECT_EQ(b[9], 0);
    EXPECT_EQ(U16(b, 10), 1);
    EXPECT_EQ(U16(b, 12), 4);
    EXPECT_EQ(U32(b, 14), dib);
    EXPECT_EQ(U32(b, 18), 22u);
    const size_t h = 22;
    EXPECT_EQ(U32(b, h), 40u);
    EXPECT_EQ(static_cast<int32_t>(U32(b, h + 4)), 32);
    EXPECT_EQ(static_cast<int32_t>(U32(b, h + 8)), 64);   // colour and mask bitmaps together
    EXPECT_EQ(U16(b, h + 12), 1);
    EXPECT_EQ(U16(b, h + 14), 4);
    EXPECT_EQ(U32(b, h + 16), 0u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b[h + 40 + i * 4 + 3], 0) << "palette entry " << i;
    // A see-through pixel (mask 1) carries colour 0, so it shows nothing on any background.
    const size_t xorAt = h + 40 + 64, andAt = xorAt + 512;
    int clear = 0, opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool see = b[andAt + y * 4 + x / 8] & (0x80 >> (x % 8));
            int colour = (b[xorAt + y * 16 + x / 2] >> (x % 2 ? 0 : 4)) & 15;
            (see ? clear : opaque)++;
            if (see) {
                EXPECT_EQ(colour, 0) << x << "," << y;
            }
        }
    EXPECT_GT(clear, 0);
    EXPECT_GT(opaque, 300);
}

}  // namespace
