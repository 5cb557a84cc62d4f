// The spell's orb and its fading trail, the hit burst and the LevelUp caption,
// drawn straight as pixels: they are light on black and need no outline.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "tools/artgen/figures.h"

namespace art {

namespace {

constexpr float Pi = 3.14159265f;

// A radial glow: white core through the material's shades to its darkest rim.
// Shades below minShade are left out, so the glow ends in a crisp edge.
void Glow(Image& img, int x0, int y0, int size, float cx, float cy, float radius, Material m, int dim, int minShade = 0) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
            if (d > 1) continue;
            int s = static_cast<int>((1 - d) * 6.2f) - dim;
            if (s < minShade) continue;
            uint8_t c = s >= 5 && dim == 0 ? Shade(MatWhite, 5) : Shade(m, std::min(s, 5));
            // Never overwrite a brighter pixel with a dimmer one.
            uint8_t old = img.At(x0 + x, y0 + y);
            if (!old || (old - 1) % ShadesPerMaterial < (c - 1) % ShadesPerMaterial) img.Set(x0 + x, y0 + y, c);
        }
}

void Dot(Image& img, int x0, int y0, int size, float x, float y, uint8_t c) {
    int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
    if (px >= 0 && py >= 0 && px < size && py < size) img.Set(x0 + px, y0 + py, c);
}

// A four-pointed twinkle.
void Twinkle(Image& img, int x0, int y0, int size, float x, float y, Material m, int shade, int arm) {
    Dot(img, x0, y0, size, x, y, Shade(m, shade));
    for (int k = 1; k <= arm; ++k) {
        uint8_t c = Shade(m, shade - k);
        Dot(img, x0, y0, size, x + k, y, c);
        Dot(img, x0, y0, size, x - k, y, c);
        Dot(img, x0, y0, size, x, y + k, c);
        Dot(img, x0, y0, size, x, y - k, c);
    }
}

}  // namespace

// age 0..2 is the flying orb; 3..12 the trail as it thins out and fades.
void DrawSpellFrame(Image& img, int x0, int y0, int age) {
    const int size = 24;
    float c = size / 2.0f;
    int fade = age < 3 ? 0 : (age - 1) / 4;
    float radius = age < 3 ? 7.5f : 7.0f - (age - 3) * 0.5f;
    Glow(img, x0, y0, size, c, c, radius, MatGlow, fade);
    // Motes circling the orb, drifting outwards as the trail ages.
    for (int i = 0; i < 4; ++i) {
        float a = (i * 90 + age * 30) * Pi / 180;
        float r = age < 3 ? 8.5f : 8.5f + (age - 3) * 0.25f;
        int shade = 5 - fade - i % 2;
        if (shade < 1) continue;
        if (age < 3 && i % 2 == 0) Twinkle(img, x0, y0, size, c + std::cos(a) * r, c + std::sin(a) * r, MatGlow, shade, 1);
        else Dot(img, x0, y0, size, c + std::cos(a) * r, c + std::sin(a) * r, Shade(MatGlow, shade));
    }
}

// A white-hot flash with a starburst of rays, a thick fiery ring that races
// outward and sparks thrown clear of it. Every colour stays bright: a dim
// shade on black reads as a smudge, so parts end by vanishing, not fading.
void DrawBurstFrame(Image& img, int x0, int y0, int i) {
    const int size = 32;
    float c = size / 2.0f;
    if (i <= 8) {   // the flash: swells for five frames, then collapses
        float core = i <= 4 ? 3.5f + i * 1.6f : 10.0f - (i - 4) * 1.9f;
        Glow(img, x0, y0, size, c, c, core, MatSpark, i <= 4 ? 0 : 1, 2);
    }
    if (i <= 7) {   // rays, long on the axes and short on the diagonals
        int len = i <= 3 ? 6 + i * 3 : 15 - (i - 3) * 2;
        for (int k = 0; k < 8; ++k) {
            float a = k * Pi / 4;
            int rayLen = k % 2 ? len * 3 / 5 : len;
            for (int r = 2; r < rayLen && r < 16; ++r) {
                int shade = r < rayLen * 2 / 3 ? 5 : 3;
                Dot(img, x0, y0, size, c + std::cos(a) * r, c + std::sin(a) * r,
                    shade == 5 && i <= 3 ? Shade(MatWhite, 5) : Shade(MatSpark, shade));
            }
        }
    }
    if (i >= 3 && i <= 12) {   // the ring, thick while it is hot
        float r = 5.0f + (i - 3) * 1.05f;
        float half = i <= 8 ? 1.1f : 0.6f;
        int shade = i <= 6 ? 5 : i <= 9 ? 4 : 3;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
                if (std::fabs(d - r) <= half && img.At(x0 + x, y0 + y) == 0) img.Set(x0 + x, y0 + y, Shade(MatFire, shade));
            }
    }
    // Sparks thrown outwards, twinkling while they are fresh.
    for (int k = 0; k < 12; ++k) {
        if (i < 2) break;
        float a = (k * 30 + (k % 3) * 9) * Pi / 180;
        float r = 4 + (i - 2) * (0.6f + (k % 4) * 0.08f);
        if (r > 15) continue;
        float x = c + std::cos(a) * r, y = c + std::sin(a) * r;
        if (i <= 9 && k % 2 == 0) {
            Twinkle(img, x0, y0, size, x, y, MatSpark, 5, 1);
        } else {   // a spark with a short tail toward where it came from
            Dot(img, x0, y0, size, x - std::cos(a) * 1.2f, y - std::sin(a) * 1.2f, Shade(MatFire, 3));
            Dot(img, x0, y0, size, x, y, Shade(i <= 12 ? MatSpark : MatFire, i <= 12 ? 5 : 4));
        }
    }
}

namespace {

// The caption's letters, two pixels to a stroke; '#' is ink.
struct Letter {
    int top;   // first row
    const char* rows[11];
};
constexpr Letter CapL = {2, {"##....", "##....", "##....", "##....", "##....", "##....", "##....", "##....", "##....", "######", "######"}};
constexpr Letter LowE = {5, {".####.", "##..##", "##..##", "######", "##....", "##..##", ".####.", nullptr}};
constexpr Letter LowV = {5, {"##..##", "##..##", "##..##", "##..##", ".####.", ".####.", "..##..", nullptr}};
constexpr Letter LowL = {2, {"##", "##", "##", "##", "##", "##", "##", "##", "##", "##"}};
constexpr Letter CapU = {2, {"##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "######", ".####."}};
constexpr Letter LowP = {5, {"#####.", "##..##", "##..##", "##..##", "#####.", "##....", "##....", "##....", nullptr}};

}  // namespace

void DrawLevelUpCaption(Image& img, int x0, int y0) {
    const int width = 64, height = 16;
    Image ink(width, height);
    const Letter* word[] = {&CapL, &LowE, &LowV, &LowE, &LowL, &CapU, &LowP};
    int x = 10;
    for (const Letter* l : word) {
        int w = 0;
        for (int r = 0; r < 11 && l->rows[r]; ++r) {
            w = static_cast<int>(std::string_view(l->rows[r]).size());
            for (int i = 0; i < w; ++i)
                if (l->rows[r][i] == '#') ink.Set(x + i, l->top + r, 1);
        }
        x += w + 1 + (l == &LowL ? 1 : 0);
    }
    // Pale gold at the top through gold to orange at the foot, over a deep
    // red drop shadow: a dark outline would vanish on the black playfield.
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i) {
            if (ink.At(i, y)) {
                int t = y - 2;   // 0 at the capitals' top, 10 at the baseline
                uint8_t c = t <= 1 ? Shade(MatLabel, 5) : t <= 4 ? Shade(MatLabel, 4) : t <= 7 ? Shade(MatLabel, 3) : Shade(MatFire, 4);
                img.Set(x0 + i, y0 + y, c);
            } else if (i > 0 && y > 0 && ink.At(i - 1, y - 1)) {
                img.Set(x0 + i, y0 + y, Shade(MatFire, 1));
            }
        }
    // A twinkle each side.
    for (int side = 0; side < 2; ++side) {
        int cx = side ? 59 : 4, cy = 6;
        img.Set(x0 + cx, y0 + cy, Shade(MatWhite, 5));
        for (int k = 1; k <= 2; ++k) {
            uint8_t c = Shade(MatSpark, 5 - k);
            img.Set(x0 + cx + k, y0 + cy, c);
            img.Set(x0 + cx - k, y0 + cy, c);
            img.Set(x0 + cx, y0 + cy + k, c);
            img.Set(x0 + cx, y0 + cy - k, c);
        }
    }
}

}  // namespace art
