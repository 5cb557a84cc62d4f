// The contact sheet: every script laid out by family and direction at twice
// the size, each frame on black inside a faint box of its rectangle, with
// labels, the icon and the whole sheet at its own size.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "render/sprites.h"
#include "tools/artgen/art.h"
#include "tools/artgen/font.h"

namespace art {

namespace {

// Paints the page into an RGB canvas in memory and then writes its used rows as a PNG.
// WriteContactSheet works from top to bottom with a running y: each section draws at y and moves
// it past its own height, and FamilyBlock returns the next free y. FamilyBlock finds the scripts
// by family and key, reduces them to distinct frames and has Frame copy each one from the sheet.
// The final y decides the picture's height, so sections must advance it by at least what they
// draw.
constexpr int Zoom = 2;
constexpr Rgb BoxColour{40, 40, 56}, LabelColour{200, 200, 210}, HeadColour{255, 220, 120};
// The order is that of the script keys: FamilyBlock uses the same index as the offset from
// keyBase.
const char* const DirNames[8] = {"S", "SW", "W", "NW", "N", "NE", "E", "SE"};

struct Canvas {
    int width, height;
    std::vector<uint8_t> rgb;
    Canvas(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
    void Put(int x, int y, Rgb c) {
        // Clipping here lets the drawing helpers run over the edge without checks of their own.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = c.r; p[1] = c.g; p[2] = c.b;
    }
};

// Glyphs are 3 x 5 with bit 4 as the left column. Each character advances by 4 columns, one of
// them a gap, so 8 pixels at zoom 2; a character without a glyph leaves a blank.
void Text(Canvas& c, int x, int y, const std::string& s, Rgb colour, int zoom = 2) {
    for (char ch : s) {
        if (const Glyph* g = FindGlyph(ch))
            for (int r = 0; r < 5; ++r)
                for (int b = 0; b < 3; ++b)
                    if (g->rows[r] & (4 >> b))
                        for (int zy = 0; zy < zoom; ++zy)
                            for (int zx = 0; zx < zoom; ++zx) c.Put(x + b * zoom + zx, y + r * zoom + zy, colour);
        x += 4 * zoom;
    }
}

void Box(Canvas& c, int x, int y, int w, int h, Rgb colour) {
    // The outline runs from -1 to w, just outside the area, so it covers no pixel of the frame.
    for (int i = -1; i <= w; ++i) { c.Put(x + i, y - 1, colour); c.Put(x + i, y + h, colour); }
    for (int j = -1; j <= h; ++j) { c.Put(x - 1, y + j, colour); c.Put(x + w, y + j, colour); }
}

// Draws frame f enlarged with its top-left at (x, y); returns its drawn width.
int Frame(Canvas& c, const Image& sheet, int f, int x, int y) {
    const FrameRect& r = FrameTable[f];
    const Palette& pal = SheetPalette();
    int top = TopRow(r.y, r.height);
    Box(c, x, y, r.width * Zoom, r.height * Zoom, BoxColour);
    for (int j = 0; j < r.height; ++j)
        for (int i = 0; i < r.width; ++i) {
            uint8_t v = sheet.At(r.x + i, top + j);
            // Index 0 is transparent, and skipping it leaves the canvas black.
            if (!v) continue;
            for (int zy = 0; zy < Zoom; ++zy)
                for (int zx = 0; zx < Zoom; ++zx) c.Put(x + i * Zoom + zx, y + j * Zoom + zy, pal[v]);
        }
    return r.width * Zoom;
}

// The distinct frames of a script in the order it shows them.
std::vector<int> DistinctFrames(const ScriptInfo& s) {
    // A script showing 5, 6, 5, 7 yields 5, 6, 7: the first appearance sets the place.
    std::vector<int> out;
    for (int e = 0; e < s.length; ++e) {
        bool seen = false;
        for (int f : out) seen |= f == s.first[e];
        if (!seen) out.push_back(s.first[e]);
    }
    return out;
}

const ScriptInfo* Find(ScriptFamily family, int key) {
    int count = 0;
    const ScriptInfo* all = AllScripts(&count);
    for (int i = 0; i < count; ++i)
        if (all[i].family == family && all[i].key == key) return &all[i];
    // FamilyBlock dereferences the result, so each family it is given needs a script for all eight
    // keys from keyBase on.
    return nullptr;
}

constexpr int Gap = 6;

// One row per direction: the given families' frames side by side.
int FamilyBlock(Canvas& c, const Image& sheet, int x0, int y, const char* title,
                const std::vector<ScriptFamily>& families, int keyBase, int rowHeight) {
    Text(c, x0, y, title, HeadColour);
    y += 16;
    // Column heads from the first direction's frame counts.
    int x = x0 + 24;
    for (ScriptFamily fam : families) {
        std::string name = ScriptFamilyName(fam);
        Text(c, x, y, name.substr(0, name.size() - 4), LabelColour, 1);
        // Moves by the same widths and gaps as the rows below, so each name stands over its
        // family's first frame in the first direction.
        for (int f : DistinctFrames(*Find(fam, keyBase))) x += FrameTable[f].width * Zoom + Gap;
        x += Gap * 2;
    }
    y += 10;
    for (int d = 0; d < 8; ++d) {
        // Text at zoom 2 is 10 pixels high, so the 5 centres it: in a row of 96 it starts 43 down.
        Text(c, x0, y + rowHeight / 2 - 5, DirNames[d], LabelColour);
        x = x0 + 24;
        for (ScriptFamily fam : families) {
            // Monster keys come in blocks of eight: kind 2 starts at 16, so its NW row, d = 3,
            // shows key 19.
            for (int f : DistinctFrames(*Find(fam, keyBase + d))) x += Frame(c, sheet, f, x, y) + Gap;
            x += Gap * 2;
        }
        y += rowHeight + Gap;
    }
    return y + 8;
}

}  // namespace

bool WriteContactSheet(const std::string& path, const Image& sheet, const Image& icon) {
    // The height is only an upper limit. The sections and the 864 row sheet now end at 3550; past
    // 4000 the row loop at the end would read beyond the canvas, so raise this when adding
    // sections.
    Canvas c(1440, 4000);
    using F = ScriptFamily;
    int y = 8;
    Text(c, 8, y, "NELISAV SPRITES - EVERY SCRIPT AT 2X", HeadColour, 3);
    y += 28;
    y = FamilyBlock(c, sheet, 8, y, "HERO", {F::HeroIdleAnim, F::HeroWalkAnim, F::HeroCastStartAnim, F::HeroCastEndAnim, F::HeroFlinchAnim}, 0, 96);

    // Effects: spell flight, trail, burst, label.
    Text(c, 8, y, "SPELL FLIGHT / TRAIL", HeadColour);
    y += 16;
    int x = 32;
    for (int f = 176; f <= 188; ++f) x += Frame(c, sheet, f, x, y) + Gap;
    y += 24 * Zoom + 16;
    Text(c, 8, y, "HIT BURST", HeadColour);
    y += 16;
    x = 32;
    for (int f = 354; f <= 370; ++f) x += Frame(c, sheet, f, x, y) + Gap;
    y += 32 * Zoom + 16;
    Text(c, 8, y, "BONUS LABEL", HeadColour);
    Text(c, 520, y, "ICON 118 (4X)", HeadColour);
    y += 16;
    Frame(c, sheet, 451, 32, y);
    const auto& ipal = IconPalette();
    // z runs through the 4 x 4 block of one icon pixel: z = 6 is column 2, row 1.
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            for (int z = 0; z < 16; ++z) if (icon.At(i, j) != IconClear) c.Put(520 + i * 4 + z % 4, y + j * 4 + z / 4, ipal[icon.At(i, j)]);
    Box(c, 520, y, 128, 128, BoxColour);
    y += 140;

    // Monsters: two kinds side by side.
    const char* kindNames[4] = {"MONSTER 0 (GOBLIN)", "MONSTER 1 (BAT)", "MONSTER 2 (SKELETON)", "MONSTER 3 (HOPPING SLIME)"};
    for (int row = 0; row < 2; ++row) {
        int end = y;
        // Both blocks of a row start at the same y, and the taller one decides where the next row
        // begins, since kind 1 has lower rows than kind 0.
        for (int k = 2 * row; k < 2 * row + 2; ++k)
            end = std::max(end, FamilyBlock(c, sheet, k % 2 ? 720 : 8, y, kindNames[k],
                                            {F::MonsterWalkAnim, F::MonsterStruckAnim}, k * 8, k == 1 ? 64 : 80));
        y = end;
    }

    Text(c, 8, y, "THE WHOLE SHEET (1X)", HeadColour);
    y += 16;
    const Palette& pal = SheetPalette();
    for (int j = 0; j < SheetHeight; ++j)
        for (int i = 0; i < SheetWidth; ++i) c.Put(8 + i, y + j, pal[sheet.At(i, j)]);
    Box(c, 8, y, SheetWidth, SheetHeight, BoxColour);
    int height = y + SheetHeight + 8;

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so it must be set before the first
    // write; a failure in any later call lands in this branch, which frees the structures and
    // closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // Takes the height reached, not the canvas height, which cuts off the unused rows.
    png_set_IHDR(png, info, c.width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int j = 0; j < height; ++j) png_write_row(png, &c.rgb[static_cast<size_t>(j) * c.width * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may only reach the disk on closing, so a failure here counts as a failed
    // write.
    return std::fclose(f) == 0;
}

}  // namespace art
