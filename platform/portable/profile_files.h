// What the profile calls share with the file code beyond profile.h.
#pragma once

#include <string>

namespace plat::portable {

// The directory part of a path, ending in '/'; "./" for a bare name.
std::string DirectoryPart(const std::string& path);
// Makes the directory and those above it, for the user alone; false, with
// *why set, when it cannot be made or is not a directory.
bool MakeDirectories(const std::string& dir, const char** why);

}  // namespace plat::portable
