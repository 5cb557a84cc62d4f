// Reading packed DIB headers, and the cache of the ones seen lately.
#include "platform/portable/gdi_dib.h"

#include <cstring>

namespace plat::portable::gdi {

// Converts packed DIB headers and colour tables, keeping the latest results in a small ring. DibOf
// searches by address, then by content, and calls ReadDib only on a miss.
bool ReadDib(const void* bitmapInfo, DibInfo* info) {
    auto p = static_cast<const uint8_t*>(bitmapInfo);
    std::memcpy(&info->width, p + 4, 4);
    std::memcpy(&info->height, p + 8, 4);
    std::memcpy(&info->bitCount, p + 14, 2);
    if (info->width <= 0 || info->height == 0) return false;
    if (info->bitCount != 1 && info->bitCount != 4 && info->bitCount != 8) return false;
    // Rows are padded to whole 32-bit words: 10 pixels at 4 bits make 40 bits, so 8 bytes.
    info->rowBytes = ((static_cast<uint32_t>(info->width) * info->bitCount + 31) / 32) * 4;
    const uint8_t* table = p + 40;
    for (uint32_t i = 0; i < (1u << info->bitCount); ++i)
        info->colours[i] = PixelOf(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
    return true;
}

const DibInfo* DibOf(DibCache& cache, const void* bitmapInfo, bool fixed) {
    uint16_t bitCount;
    std::memcpy(&bitCount, static_cast<const uint8_t*>(bitmapInfo) + 14, 2);
    // At 8 bits this is 40 + 1024 = 1064, exactly the room in seen.
    size_t bytes = bitCount <= 8 ? 40 + (size_t{4} << bitCount) : 40;
    if (fixed)
        for (const DibSlot& d : cache.slots)
            if (d.used && d.source == bitmapInfo) return &d.info;
    for (const DibSlot& d : cache.slots)
        if (d.used && d.seenBytes == bytes && std::memcmp(d.seen, bitmapInfo, bytes) == 0) return &d.info;
    // Slots are refilled in turn, so a later miss can overwrite what an earlier returned pointer
    // shows.
    DibSlot& d = cache.slots[cache.next];
    cache.next = (cache.next + 1) % DibSlots;
    // A refused header may have partly overwritten info, so the slot is left unused.
    d.used = ReadDib(bitmapInfo, &d.info);
    if (!d.used) return nullptr;
    std::memcpy(d.seen, bitmapInfo, bytes);
    d.seenBytes = bytes;
    d.source = bitmapInfo;
    return &d.info;
}

}  // namespace plat::portable::gdi
