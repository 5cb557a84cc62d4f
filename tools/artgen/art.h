// The art generator: draws the sprite sheet, its mask and the program icon
// from shapes and small hand-authored patterns, and writes them as the exact
// byte images the program embeds. Everything here is deterministic.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgb { uint8_t r, g, b; };

// An indexed picture, stored top row first. Index 0 is always black and
// means "transparent" wherever a sprite is drawn.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    Image() = default;
    Image(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h, 0) {}
    uint8_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    void Set(int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < width && y < height) px[static_cast<size_t>(y) * width + x] = v;
    }
};

using Palette = std::array<Rgb, 256>;

// The sheet's one palette: a run of shades per material, darkest first.
enum Material : int {
    MatOutline, MatSkin, MatHair, MatRobe, MatTrim, MatHat, MatWood, MatBoot, MatGlow, MatEye,
    MatGoblin, MatGoblinCloth, MatBat, MatBatWing, MatBone, MatSlime, MatSpark, MatFire, MatLabel,
    MatWhite, MatTusk, MatMetal, MatCount
};
constexpr int ShadesPerMaterial = 6;
constexpr uint8_t Shade(Material m, int shade) {
    return static_cast<uint8_t>(1 + m * ShadesPerMaterial + (shade < 0 ? 0 : shade >= ShadesPerMaterial ? ShadesPerMaterial - 1 : shade));
}
const Palette& SheetPalette();

// The whole sheet, drawn into frame rectangles (top-down image of 688 x 864).
Image DrawSheet();
// Draws frame f alone into its rectangle; false for a frame with no drawing.
bool DrawFrame(Image& sheet, int f);
// The 32 x 32 icon, indices into IconPalette(); IconClear marks see-through pixels.
constexpr uint8_t IconClear = 16;
Image DrawIcon();
const std::array<Rgb, 16>& IconPalette();

// Byte images exactly as they are committed under resources/.
std::vector<uint8_t> EncodeSheetBmp(const Image& sheet);
std::vector<uint8_t> EncodeMaskBmp(const Image& sheet);
std::vector<uint8_t> EncodeIcon(const Image& icon);

// Top-down row of a frame rectangle whose y counts up from the sheet's bottom.
int TopRow(int y, int height);

// The contact sheet: every script by family and direction, enlarged, labelled.
bool WriteContactSheet(const std::string& path, const Image& sheet, const Image& icon);

}  // namespace art
