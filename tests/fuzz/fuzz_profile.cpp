// Profile files of any content: the read never fails, and a write keeps the
// file readable with the value it wrote, in the file's own encoding, through a
// link when there is one, under its lock, and leaves no temporary file behind.
//
// The first byte picks the form of the file: bits 0-1 put a byte-order mark
// (none, UTF-8, UTF-16 little- or big-endian) before the rest of the input,
// bit 2 puts a symbolic link at the path, bit 3 leaves a killed save's
// temporary file and a lock file of an earlier save beside the file.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/portable/profile.h"

namespace {
std::string Dir() {
    static std::string dir = [] {
        char name[] = "/tmp/nelisav-fuzz-XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

std::string Slurp(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
    return bytes;
}

// Names in the directory that a save's temporary file would have.
int Temporaries(const std::string& dir) {
    int count = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) count += std::strstr(e->d_name, ".saving-") != nullptr;
        closedir(d);
    }
    return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned form = data[0];
    const std::string marks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    const std::string mark = marks[form & 3];
    const bool link = form & 4, leftovers = form & 8;
    const std::string dir = Dir(), path = dir + "/NELISAV.INI", real = dir + "/real/nelisav.ini";
    const std::string file = link ? real : path;

    unlink(path.c_str());
    unlink(real.c_str());
    mkdir((dir + "/real").c_str(), 0700);
    if (link && symlink("real/nelisav.ini", path.c_str()) != 0) return 0;
    if (leftovers) {
        FILE* t = std::fopen((file + ".saving-Ab12Cd").c_str(), "wb");
        if (t) std::fputs("[ScSave Section]\nChar", t), std::fclose(t);
        FILE* l = std::fopen((file + ".lock").c_str(), "wb");
        if (l) std::fputs("stale", l), std::fclose(l);
    }
    const std::string before = mark + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(before.data(), 1, before.size(), f);
    std::fclose(f);

    // Entries elsewhere in the file read the same before and after the write.
    const char* const others[][2] = {{"Other", "x"}, {"ScSave Section", "Other"}, {"", ""}, {"a", "CharCnt"}};
    plat::Uint was[4];
    for (int i = 0; i < 4; ++i) was[i] = plat::portable::ReadProfileInt(path.c_str(), others[i][0], others[i][1], 77);
    const char* why = nullptr;
    bool saved = plat::portable::WriteProfileString(path.c_str(), "ScSave Section", "CharCnt", "3", &why);
    const std::string after = Slurp(file);
    const bool utf16 = after.compare(0, 2, "\xFF\xFE") == 0 || after.compare(0, 2, "\xFE\xFF") == 0;

    // Only a UTF-16 file with half a character at its end is refused, and left whole.
    const bool halfCharacter = before.size() % 2 != 0 &&
                               (before.compare(0, 2, "\xFF\xFE") == 0 || before.compare(0, 2, "\xFE\xFF") == 0);
    if (saved == halfCharacter || !why == !saved) std::abort();
    if (!saved && after != before) std::abort();
    if (saved) {
        if (plat::portable::ReadProfileInt(path.c_str(), "ScSave Section", "CharCnt", 2) != 3) std::abort();
        for (int i = 0; i < 4; ++i)
            if (plat::portable::ReadProfileInt(path.c_str(), others[i][0], others[i][1], 77) != was[i]) std::abort();
        // The same byte-order mark, and a UTF-16 file stays whole code units.
        for (const std::string& m : {std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE"), std::string("\xFE\xFF")})
            if ((before.compare(0, m.size(), m) == 0) != (after.compare(0, m.size(), m) == 0)) std::abort();
        if (utf16 && after.size() % 2 != 0) std::abort();
    }
    struct stat st {};
    if (link && (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))) std::abort();
    if (Temporaries(dir) != 0 || Temporaries(dir + "/real") != 0) std::abort();
    return 0;
}
