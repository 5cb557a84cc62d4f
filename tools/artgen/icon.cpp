// The program icon: a close-up of the heroine, reduced to the sixteen sheet
// colours it uses most so it keeps the sprites' look in a 4-bit image.
#include <algorithm>

#include "tools/artgen/art.h"
#include "tools/artgen/figures.h"

namespace art {

namespace {

struct IconData {
    Image image;
    std::array<Rgb, 16> palette{};
};

int Distance(Rgb a, Rgb b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

IconData BuildIcon() {
    Image portrait(32, 32);
    DrawHeroPortrait(portrait);
    const Palette& sheet = SheetPalette();
    // Entry 0 stays black; the other fifteen are the most used sheet colours,
    // ties going to the lower index so the result never varies.
    int uses[256] = {};
    for (uint8_t v : portrait.px) ++uses[v];
    uses[0] = 0;
    int order[256];
    for (int i = 0; i < 256; ++i) order[i] = i;
    std::stable_sort(order, order + 256, [&](int a, int b) { return uses[a] > uses[b]; });
    IconData d;
    d.image = Image(32, 32);
    int chosen[16] = {0};
    for (int k = 1; k < 16; ++k) {
        chosen[k] = uses[order[k - 1]] ? order[k - 1] : 0;
        d.palette[k] = sheet[chosen[k]];
    }
    for (size_t i = 0; i < portrait.px.size(); ++i) {
        uint8_t v = portrait.px[i];
        if (!v) { d.image.px[i] = IconClear; continue; }
        int best = 1;
        for (int k = 2; k < 16; ++k)
            if (Distance(sheet[v], d.palette[k]) < Distance(sheet[v], d.palette[best])) best = k;
        d.image.px[i] = static_cast<uint8_t>(best);
    }
    return d;
}

const IconData& Icon() {
    static const IconData icon = BuildIcon();
    return icon;
}

}  // namespace

Image DrawIcon() { return Icon().image; }
const std::array<Rgb, 16>& IconPalette() { return Icon().palette; }

}  // namespace art
