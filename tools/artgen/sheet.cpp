// Lays the drawings into their frame rectangles on the sheet.
#include "tools/artgen/art.h"

#include "render/sprites.h"

namespace art {

namespace {

void FillEllipse(Image& img, int x0, int y0, int w, int h, uint8_t colour) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double nx = (x + 0.5 - w / 2.0) / (w / 2.0 - 1), ny = (y + 0.5 - h / 2.0) / (h / 2.0 - 1);
            if (nx * nx + ny * ny <= 1.0) img.Set(x0 + x, y0 + y, colour);
        }
}

}  // namespace

Image DrawSheet() {
    Image sheet(SheetWidth, SheetHeight);
    int count = 0;
    const ScriptInfo* scripts = AllScripts(&count);
    for (int i = 0; i < count; ++i) {
        uint8_t colour = Shade(static_cast<Material>(1 + static_cast<int>(scripts[i].family)), 3);
        for (int e = 0; e < scripts[i].length; ++e) {
            const FrameRect& f = FrameTable[scripts[i].first[e]];
            FillEllipse(sheet, f.x, TopRow(f.y, f.height), f.width, f.height, colour);
        }
    }
    return sheet;
}

Image DrawIcon() {
    Image icon(32, 32);
    FillEllipse(icon, 2, 2, 28, 28, 12);
    return icon;
}

}  // namespace art
