// wsprintfA on the Linux backends.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace plat {

// wsprintfA as far as the saver calls it: "%ld" prints a 32-bit int in decimal (long is
// 32 bits on Win32); every other byte of the format, any other '%' among them, is copied
// as it stands. The output stops at 1024 bytes, the limit Win32 documents.
int wsprintfA(char* out, const char* format, ...) {
    constexpr size_t Limit = 1024;
    if (!out || !format) return 0;
    va_list args;
    va_start(args, format);
    size_t n = 0;
    for (const char* p = format; *p && n + 1 < Limit;) {
        if (std::strncmp(p, "%ld", 3) != 0) {
            out[n++] = *p++;
            continue;
        }
        char digits[12];   // "-2147483648" and its end
        int length = std::snprintf(digits, sizeof digits, "%d", va_arg(args, int32_t));
        for (int i = 0; i < length && n + 1 < Limit; ++i) out[n++] = digits[i];
        p += 3;
    }
    va_end(args);
    out[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace plat
