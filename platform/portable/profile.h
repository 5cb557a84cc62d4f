// Profile (INI) files on the Linux backends: what GetPrivateProfileIntA and
// WritePrivateProfileStringA do, on real files in a per-user directory.
#pragma once

#include <cstddef>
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

// A settings file is read only up to this size, and one larger than it is
// never rewritten: the saver's start does not wait on a huge file.
inline constexpr size_t MaxProfileBytes = 32u << 20;

// Called, when set, by a save just before its new file replaces the old one
// (tests put another writer there). Unset in the programs.
extern void (*profileBeforeReplace)(const char* path);
// How long a save waits for another save's lock before it gives up: five
// seconds in the programs (tests shorten it).
extern int profileLockWaitMs;

// The same operations on an explicit path, for tests and tools. A FIFO, a
// device or a directory at the path is never opened for reading (nothing
// waits on it): it reads as missing, and a write to it is refused.
// The file is bytes, with an optional UTF-8 byte-order mark, or UTF-16 with
// its byte-order mark; a write keeps the mark and the encoding.
// Reading: the number at the start of the key's value (blanks skipped, an
// optional sign, decimal digits, wrapping at 32 bits; a value enclosed in
// quotes loses them); 0 when the value starts with no digit; the default when
// the file, the section or the key is missing or the value is empty.
// Section and key names compare without regard to case and surrounding blanks.
Uint ReadProfileInt(const char* path, const char* section, const char* key, int32_t defaultValue);
// Writing keeps every other line of the file byte for byte and changes only
// the first copy of the key in the first matching section. A null value
// removes the key, a null key the whole section. A symbolic link at the path
// is written through: the file it names is replaced atomically (a temporary
// file beside it, then rename) and the link stays. Saves take an flock on
// "<file>.lock" beside it around the read-modify-write, and remove the
// temporary files of earlier saves that were killed half-way; a change to the
// file by a writer that takes no lock (an editor) during the save makes the
// save start over on the changed file. A file without
// write permission, one over MaxProfileBytes and a UTF-16 file of odd length
// are left as they are. When given, *why
// says in a few words why a write failed, and is null after one that worked.
bool WriteProfileString(const char* path, const char* section, const char* key, const char* value,
                        const char** why = nullptr);

}  // namespace plat::portable
