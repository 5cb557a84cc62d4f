// Byte encoders for the two packed bitmaps (with their 14-byte file header)
// and the icon file.
#include "tools/artgen/art.h"

#include "render/sprites.h"

namespace art {

namespace {

// Builds each file as a growing byte vector, field by field and low byte first, so neither struct
// padding nor the host's byte order can change the result. The sheet and mask encoders share the
// header helpers and then append colours and pixels, while the icon encoder writes its directory
// and header inline. Sizes and offsets are worked out before the data is appended, so a change to
// a row or colour table must be made in those sums too. Pixels are read without a bounds check:
// the pictures must have the full sheet size, or 32 x 32 for the icon.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

struct InfoHeader {
    int32_t width, height;
    uint16_t bitCount;
    uint32_t sizeImage, pelsPerMeter, clrUsed;
};

void PutInfoHeader(std::vector<uint8_t>& out, const InfoHeader& h) {
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(h.width));
    Put32(out, static_cast<uint32_t>(h.height));
    Put16(out, 1);
    Put16(out, h.bitCount);
    Put32(out, 0);   // BI_RGB
    Put32(out, h.sizeImage);
    Put32(out, h.pelsPerMeter);
    Put32(out, h.pelsPerMeter);
    // Colours used, then colours important. Zero means the full table for the bit depth, 256
    // entries at 8 bits.
    Put32(out, h.clrUsed);
    Put32(out, h.clrUsed);
}

void PutFileHeader(std::vector<uint8_t>& out, uint32_t fileSize, uint32_t pixelOffset) {
    out.push_back('B');
    out.push_back('M');
    Put32(out, fileSize);
    Put32(out, 0);
    Put32(out, pixelOffset);
}

void PutColour(std::vector<uint8_t>& out, Rgb c) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
}

}  // namespace

// With the sheet 864 rows high, a 48 row frame at y = 0 starts at top-down row 816.
int TopRow(int y, int height) { return SheetHeight - y - height; }

std::vector<uint8_t> EncodeSheetBmp(const Image& sheet) {
    // Rows in a BMP are padded to 4 bytes; 688 is already a multiple, so none is added. The pixels
    // start at 14 + 40 + 1024 = 1078.
    const uint32_t rowBytes = SheetWidth, image = rowBytes * SheetHeight, offset = 14 + 40 + 256 * 4;
    std::vector<uint8_t> out;
    out.reserve(offset + image);
    PutFileHeader(out, offset + image, offset);
    PutInfoHeader(out, {SheetWidth, SheetHeight, 8, image, 3790, 0});
    for (const Rgb& c : SheetPalette()) PutColour(out, c);
    for (int y = SheetHeight - 1; y >= 0; --y)   // bottom row first
        for (int x = 0; x < SheetWidth; ++x) out.push_back(sheet.At(x, y));
    return out;
}

std::vector<uint8_t> EncodeMaskBmp(const Image& sheet) {
    // 688 pixels at one bit are 86 bytes, padded to 88; the last two bytes of each row stay zero.
    const uint32_t rowBytes = 88, image = rowBytes * SheetHeight, offset = 14 + 40 + 2 * 4;
    std::vector<uint8_t> out;
    out.reserve(offset + image);
    PutFileHeader(out, offset + image, offset);
    PutInfoHeader(out, {SheetWidth, SheetHeight, 1, image, 0, 2});
    PutColour(out, {0, 0, 0});
    PutColour(out, {255, 255, 255});
    for (int y = SheetHeight - 1; y >= 0; --y) {
        uint8_t row[88] = {};
        for (int x = 0; x < SheetWidth; ++x)
            if (sheet.At(x, y) == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));   // 1 = transparent
        out.insert(out.end(), row, row + 88);
    }
    return out;
}

std::vector<uint8_t> EncodeIcon(const Image& icon) {
    const int size = 32;
    const uint32_t xorBytes = size * size / 2, andBytes = 4 * size;   // rows of 16 and 4 bytes, no padding needed
    // 40 + 64 + 512 + 128 = 744 bytes, the length the directory entry states for the image that
    // follows it at offset 22.
    const uint32_t dib = 40 + 16 * 4 + xorBytes + andBytes;
    std::vector<uint8_t> out;
    Put16(out, 0);   // ICONDIR
    Put16(out, 1);   // icon
    Put16(out, 1);   // one image
    out.push_back(size);   // ICONDIRENTRY
    out.push_back(size);
    out.push_back(16);     // colours
    out.push_back(0);
    Put16(out, 1);         // planes
    Put16(out, 4);         // bits per pixel
    Put32(out, dib);
    Put32(out, 6 + 16);
    Put32(out, 40);        // BITMAPINFOHEADER, height covers XOR and AND bitmaps
    Put32(out, size);
    Put32(out, 2 * size);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, xorBytes + andBytes);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (const Rgb& c : IconPalette()) PutColour(out, c);
    // The left pixel takes the high half of the byte: indices 3 and 10 give 0x3A. IconClear is 16,
    // so the mask with 15 turns it into colour 0, and the AND bitmap below marks it see-through.
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; x += 2)
            out.push_back(static_cast<uint8_t>((icon.At(x, y) & 15) << 4 | (icon.At(x + 1, y) & 15)));
    for (int y = size - 1; y >= 0; --y) {
        uint8_t row[4] = {};
        for (int x = 0; x < size; ++x)
            if (icon.At(x, y) == IconClear) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row, row + 4);
    }
    return out;
}

}  // namespace art
