// Writing what the viewer saw: PNG stills and an animated GIF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/portable/surface.h"

// A file that could not be written whole is removed again.
bool WritePng(const std::string& path, const plat::portable::Surface& s, std::string* error);

// Removes what was written at path, when path is still the regular file that
// was opened there: a half-written image is worth nothing, and a device such
// as /dev/full is never unlinked.
void RemoveUnfinished(const std::string& path, int openedFd);

// An animated GIF in the sheet's own colours: every frame stores only the box
// that changed since the one before.
class GifWriter {
public:
    GifWriter() = default;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();
    bool Open(const std::string& path, int32_t width, int32_t height, const uint8_t* colourTable, std::string* error);
    bool AddFrame(const plat::portable::Surface& s, int delayCentiseconds, std::string* error);
    bool Close(std::string* error);
    // Closes without finishing and removes the file: for a run that failed.
    void Discard();

private:
    int IndexOf(uint32_t pixel);
    void* gif_ = nullptr;
    std::string path_;
    int fd_ = -1;
    int32_t width_ = 0, height_ = 0;
    uint32_t colours_[256]{};
    std::vector<uint8_t> previous_, current_;
    bool first_ = true;
};
