// Profile files of any content: the read never fails, and a write keeps the
// file readable with the value it wrote.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/portable/profile.h"

namespace {
std::string Path() {
    static std::string path = [] {
        char dir[] = "/tmp/nelisav-fuzz-XXXXXX";
        const char* made = mkdtemp(dir);
        return std::string(made ? made : "/tmp") + "/NELISAV.INI";
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Path();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Entries elsewhere in the file read the same before and after the write.
    const char* const others[][2] = {{"Other", "x"}, {"ScSave Section", "Other"}, {"", ""}, {"a", "CharCnt"}};
    plat::Uint before[4];
    for (int i = 0; i < 4; ++i) before[i] = plat::portable::ReadProfileInt(path.c_str(), others[i][0], others[i][1], 77);
    if (!plat::portable::WriteProfileString(path.c_str(), "ScSave Section", "CharCnt", "3")) std::abort();
    if (plat::portable::ReadProfileInt(path.c_str(), "ScSave Section", "CharCnt", 2) != 3) std::abort();
    for (int i = 0; i < 4; ++i)
        if (plat::portable::ReadProfileInt(path.c_str(), others[i][0], others[i][1], 77) != before[i]) std::abort();
    return 0;
}
