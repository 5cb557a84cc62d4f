// The INI text of a profile file: its encoding (bytes, UTF-8 with a mark,
// UTF-16 either way round) taken off and put back, a key's number found, and
// the text with one key or section changed, every other line byte for byte.
// No files here: the callers read and write them.
#pragma once

#include <string>

#include "platform/platform.h"

namespace plat::portable::ini {

enum class Encoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };

struct Document {
    Encoding encoding = Encoding::Bytes;
    std::string text;       // the lines, as UTF-8 for a UTF-16 file; no byte-order mark
    bool tooLarge = false;  // the file goes on past MaxProfileBytes (only the start is in text)
    bool oddByte = false;   // a UTF-16 file ending in half a code unit
};

// The text of a file's bytes. A UTF-16 file is turned into UTF-8, one
// sequence per code unit, so that it comes back out exactly.
Document Decode(std::string bytes);
// The bytes of `text` in the document's own encoding, with its mark.
std::string Encode(const Document& doc, const std::string& text);

// The number at the start of the key's value, as the Win32 profile read
// converts it; `fallback` when the section or key is missing or the value empty.
Uint FindNumber(const std::string& text, const char* section, const char* key, Uint fallback);

// The new text: the key's first line in the first matching section replaced
// (or removed, with a null value, every copy; with a null key the whole
// section), or added at the end of that section, or a new section at the end.
std::string Edit(const std::string& text, const char* section, const char* key, const char* value);

// Whether the entry can be written as lines of a file that read back as it:
// no line breaks, a section name without ']', a key without '=', neither blank.
bool CanHold(const char* section, const char* key, const char* value);

}  // namespace plat::portable::ini
