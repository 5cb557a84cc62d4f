// Profile (INI) files on the Linux backends: what GetPrivateProfileIntA and
// WritePrivateProfileStringA do, on real files in a per-user directory.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat::portable {

// The directory where a profile named without a directory lives, ending in '/'.
// Each backend defines it; nullptr or "" means there is none: reads give the
// default and writes fail.
const char* ProfileDirectory();

// The Linux choice for ProfileDirectory: "$XDG_CONFIG_HOME/nelisav/" when that
// variable holds an absolute path, otherwise "$HOME/.config/nelisav/"; "" when
// neither can be found. Computed once.
const char* UserProfileDirectory();

// A backend may answer profile reads itself (the headless one does, for tests):
// return true with *value set to take over the read. Each backend defines it.
bool ProfileIntOverride(const char* section, const char* key, int32_t defaultValue, Uint* value);

// The same operations on an explicit path, for tests and tools.
// Reading: the number at the start of the key's value (blanks skipped, an
// optional sign, decimal digits, wrapping at 32 bits; a value enclosed in
// quotes loses them); 0 when the value starts with no digit; the default when
// the file, the section or the key is missing or the value is empty.
// Section and key names compare without regard to case and surrounding blanks.
Uint ReadProfileInt(const char* path, const char* section, const char* key, int32_t defaultValue);
// Writing keeps every other line of the file byte for byte. A null value
// removes the key, a null key the whole section. The new file replaces the old
// one atomically (a temporary file in the same directory, then rename).
bool WriteProfileString(const char* path, const char* section, const char* key, const char* value);

}  // namespace plat::portable
