// Four 32-bit pixels or sums side by side, which the compiler keeps in one
// vector register (SSE2 on every x86-64), for the inner loops of the blits
// and the presents' scaling, which GCC does not vectorise on its own.
#pragma once

#include <cstdint>
#include <cstring>

namespace plat::portable {

using Lanes = uint32_t __attribute__((vector_size(16)));

// Unaligned loads and stores of four pixels.
inline Lanes LoadLanes(const uint32_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StoreLanes(uint32_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

}  // namespace plat::portable
