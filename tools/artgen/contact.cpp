// The contact sheet PNG.
#include "tools/artgen/art.h"

namespace art {
bool WriteContactSheet(const std::string&, const Image&, const Image&) { return false; }
}  // namespace art
