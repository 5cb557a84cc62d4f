// How a dialog's number box reads, the Win32 way, for the Linux dialogs.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat::portable {

// GetDlgItemInt's unsigned read: blanks, then only digits, then blanks, within 32 bits.
inline bool ParseDialogUnsigned(const char* text, Uint* value) {
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > 0xFFFFFFFFull) return false;
    }
    while (*p == ' ') ++p;
    if (*p) return false;
    *value = static_cast<Uint>(v);
    return true;
}

}  // namespace plat::portable
