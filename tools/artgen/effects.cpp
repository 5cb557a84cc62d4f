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
void Glow(Image& img, int x0, int y0, int size, float cx, float cy, float radius, Material m, int dim) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
            if (d > 1) continue;
            int s = static_cast<int>((1 - d) * 6.2f) - dim;
            if (s < 0) continue;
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

// A flash that swells, rings outward and scatters into dying sparks.
void DrawBurstFrame(Image& img, int x0, int y0, int i) {
    const int size = 32;
    float c = size / 2.0f;
    float t = i / 16.0f;
    if (i <= 8) {   // the swelling flash with rays
        float core = 3.0f + std::min(i, 6) * 1.6f;
        Glow(img, x0, y0, size, c, c, core, MatSpark, i / 3 + (i > 6 ? i - 6 : 0));
        int len = 4 + i * 2;
        for (int k = 0; k < 8; ++k) {
            float a = k * Pi / 4 + Pi / 8;
            int rayLen = k % 2 ? len * 2 / 3 : len;
            for (int s = static_cast<int>(core * 0.6f); s < rayLen && s < 15; ++s) {
                int shade = 5 - (s * 4) / std::max(rayLen, 1) - i / 4;
                if (shade >= 1) Dot(img, x0, y0, size, c + std::cos(a) * s, c + std::sin(a) * s, Shade(MatSpark, shade));
            }
        }
    }
    if (i >= 3 && i <= 12) {   // the ring
        float r = 5.0f + (i - 3) * 1.1f;
        int shade = 5 - (i - 3) / 2;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
                if (std::fabs(d - r) < 0.9f && shade >= 1) img.Set(x0 + x, y0 + y, Shade(MatFire, shade));
            }
    }
    // Sparks thrown outwards, fading.
    for (int k = 0; k < 10; ++k) {
        float a = (k * 36 + (k % 3) * 11) * Pi / 180;
        float r = 3 + t * (9 + (k % 4));
        int shade = 5 - static_cast<int>(t * 4.5f) + (k % 2);
        if (i < 2 || shade < 1 || r > 15) continue;
        Dot(img, x0, y0, size, c + std::cos(a) * r, c + std::sin(a) * r, Shade(MatSpark, std::min(shade, 5)));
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
    // Gold from a bright top to a deep bottom, a dark outline all round.
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i) {
            if (ink.At(i, y)) {
                int shade = 5 - (y - 2) * 4 / 12;
                img.Set(x0 + i, y0 + y, Shade(MatLabel, std::clamp(shade, 1, 5)));
                continue;
            }
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = i + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height && ink.At(nx, ny)) edge = true;
                }
            if (edge) img.Set(x0 + i, y0 + y, Shade(MatOutline, 0));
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
