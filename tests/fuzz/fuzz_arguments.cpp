// The command line: finding the argument text, the mode scan and the handle digits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/shell.h"
#include "platform/headless/control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> line(data, data + size);
    line.push_back('\0');
    const char* begin = line.data();
    const char* end = begin + std::strlen(begin);
    plat::headless::SetShiftJisCodePage(size && (data[0] & 1));

    const char* text = FindArgumentText(begin);
    if (text < begin || text > end) std::abort();
    for (bool win95 : {false, true}) {
        ModeScan scan = ScanRunMode(text, win95);
        bool needsHandle = scan.mode == RunMode::Preview || scan.mode == RunMode::ChangePassword;
        if (needsHandle && (!scan.handleText || scan.handleText < text || scan.handleText > end)) std::abort();
        if (scan.mode == RunMode::ChangePassword && !win95) std::abort();
        if (needsHandle) {
            uint32_t value = ParseDecimal(scan.handleText);
            // Digits alone decide the value: a copy cut at the first non-digit reads the same.
            size_t digits = std::strspn(scan.handleText, "0123456789");
            std::vector<char> cut(scan.handleText, scan.handleText + digits);
            cut.push_back('\0');
            if (ParseDecimal(cut.data()) != value) std::abort();
            if (digits == 0 && value != 0) std::abort();
        }
    }
    // Runs that need no window: an invalid mode and a handle naming no window both end with -1.
    SaverRun run{};
    ModeScan scan = ScanRunMode(text, false);
    if (scan.mode == RunMode::Invalid && SaverMain(run, nullptr, text) != -1) std::abort();
    if (scan.mode == RunMode::Preview && !plat::IsWindow(reinterpret_cast<plat::Window>(
                                                  static_cast<uintptr_t>(ParseDecimal(scan.handleText))))) {
        if (RunPreview(run, scan.handleText) != -1) std::abort();
    }
    return 0;
}
