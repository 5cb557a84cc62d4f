// A plain reference for what a scaled present shows: along an axis that
// shrinks, the average of the source pixels whose centres lie inside the
// window pixel; along one that grows or keeps its size, the source pixel
// under the window pixel's centre. Each window pixel on its own, the slow way.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/portable/surface.h"

namespace reference {

// The source indices window index i shows, along an axis of s source and d window pixels.
inline std::vector<int32_t> SourcesOf(int32_t i, int32_t s, int32_t d) {
    std::vector<int32_t> out;
    if (d >= s) {
        out.push_back(static_cast<int32_t>((2LL * i + 1) * s / (2LL * d)));
        return out;
    }
    // Centre k + 1/2 lies in [i s / d, (i + 1) s / d).
    for (int32_t k = 0; k < s; ++k)
        if (2LL * i * s <= (2LL * k + 1) * d && (2LL * k + 1) * d < 2LL * (i + 1) * s) out.push_back(k);
    return out;
}

// The whole of `src` as a window of dw x dh shows it; Pixel gives 0xRRGGBB.
class Shown {
public:
    Shown(const plat::portable::Surface& src, int32_t dw, int32_t dh) : src_(src) {
        for (int32_t x = 0; x < dw; ++x) columns_.push_back(SourcesOf(x, src.width, dw));
        for (int32_t y = 0; y < dh; ++y) rows_.push_back(SourcesOf(y, src.height, dh));
    }
    uint32_t Pixel(int32_t x, int32_t y) const {
        double sum[3] = {0, 0, 0};
        for (int32_t r : rows_[y])
            for (int32_t c : columns_[x]) {
                uint32_t p = src_.pixels[static_cast<size_t>(r) * src_.stride + c];
                sum[0] += (p >> 16) & 0xFF;
                sum[1] += (p >> 8) & 0xFF;
                sum[2] += p & 0xFF;
            }
        double n = static_cast<double>(rows_[y].size() * columns_[x].size());
        uint32_t rgb = 0;
        for (double channel : sum) rgb = rgb << 8 | static_cast<uint32_t>(std::lround(channel / n));
        return rgb;
    }

private:
    const plat::portable::Surface& src_;
    std::vector<std::vector<int32_t>> columns_, rows_;
};

}  // namespace reference
