// Resources built into a Linux binary: the bytes of each bitmap as the .scr's
// resource section holds them (a packed DIB, no file header).
#pragma once

#include <cstddef>

namespace plat::portable {

struct EmbeddedResource {
    const char* name;              // "NELISAV", "NELIMSK"; the list ends with a null name
    const unsigned char* data;
    size_t size;
};
extern const EmbeddedResource EmbeddedResources[];

// Whether p points into one of them: read-only bytes that never change.
bool IsEmbeddedData(const void* p);

}  // namespace plat::portable
