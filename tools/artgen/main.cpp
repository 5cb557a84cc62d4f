// nelisav-artgen <outdir> [--contact-sheet <png>]
// Writes NELISAV.bmp, NELIMSK.bmp and nelisav.ico into outdir.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/artgen/art.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Binary mode matters: in text mode Windows would expand every newline byte and corrupt the
    // images.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first so the file is released even after a short write; buffered bytes may
    // only fail here, so its result counts too.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir, contact;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--contact-sheet") == 0 && i + 1 < argc) contact = argv[++i];
        else if (outDir.empty() && argv[i][0] != '-') outDir = argv[i];
        else { outDir.clear(); contact.clear(); break; }
    }
    if (outDir.empty() && contact.empty()) {
        std::fprintf(stderr, "usage: nelisav-artgen <outdir> [--contact-sheet <png>]\n");
        return 2;
    }
    art::Image sheet = art::DrawSheet();
    art::Image icon = art::DrawIcon();
    if (!outDir.empty()) {
        struct { const char* name; std::vector<uint8_t> bytes; } files[] = {
            {"NELISAV.bmp", art::EncodeSheetBmp(sheet)},
            {"NELIMSK.bmp", art::EncodeMaskBmp(sheet)},
            {"nelisav.ico", art::EncodeIcon(icon)},
        };
        // The directory must already exist, as fopen creates none. The first failure stops the run
        // with code 1, leaving files already written in place.
        for (auto& f : files)
            if (!WriteFile(outDir + "/" + f.name, f.bytes)) {
                std::fprintf(stderr, "nelisav-artgen: cannot write %s/%s\n", outDir.c_str(), f.name);
                return 1;
            }
    }
    if (!contact.empty() && !art::WriteContactSheet(contact, sheet, icon)) {
        std::fprintf(stderr, "nelisav-artgen: cannot write %s\n", contact.c_str());
        return 1;
    }
    return 0;
}
