/*
 * Encodes surfaces of 32-bit pixels, either as one RGB PNG per call or as frames of a looping GIF
 * with a fixed 256-colour table. GifWriter needs Open first, then AddFrame for each picture, then
 * Close, or Discard to give the file up. Between frames it keeps the colour indexes of the last
 * picture, so that the next one stores only the rectangle that differs. Failures are reported as
 * false plus a message, and RemoveUnfinished takes away the partial file by checking it against a
 * descriptor that is still open.
 */
#include "tools/render/image_out.h"

#include <gif_lib.h>
#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

// Compares device and inode of the open descriptor with what path names now, so a file put there
// since is left alone. The descriptor must still be open when this is called.
void RemoveUnfinished(const std::string& path, int openedFd) {
    struct stat opened{}, named{};
    if (fstat(openedFd, &opened) != 0 || !S_ISREG(opened.st_mode)) return;
    // lstat does not follow links: a symbolic link at path has its own inode, fails the match and
    // stays.
    if (lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return;
    unlink(path.c_str());
}

namespace {

// Closes a stream written at path; when the close fails (its last buffer did
// not fit), the file is removed.
bool CloseOrRemove(FILE* f, const std::string& path) {
    // fclose gives up the descriptor even when it fails, so a duplicate is taken first to identify
    // the file afterwards.
    int keep = dup(fileno(f));
    bool ok = std::fclose(f) == 0;
    if (keep >= 0) {
        if (!ok) RemoveUnfinished(path, keep);
        ::close(keep);
    }
    return ok;
}

}  // namespace

bool WritePng(const std::string& path, const plat::portable::Surface& s, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot write " + path;
        return false;
    }
    // Every failure below leaves through here: the file goes, then the stream.
    auto fail = [&](const char* what) {
        RemoveUnfinished(path, fileno(f));
        std::fclose(f);
        *error = what + path;
        return false;
    };
    // With no error handlers given, libpng reports an error by jumping back to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Allocated before setjmp, so that a jump out of libpng does not skip the vector's
    // construction or destruction.
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * 3);
    // setjmp returns 0 on the first pass; an error in any later png_ call lands here again with a
    // non-zero value and takes the failure branch.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return fail("cannot encode ");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < s.height; ++y) {
        // The stride counts pixels, not bytes, and may differ from the width.
        const uint32_t* in = s.pixels + static_cast<size_t>(y) * s.stride;
        for (int32_t x = 0; x < s.width; ++x) {
            // Red is in bits 16 to 23 and the top byte is dropped: 0x00112233 becomes the bytes
            // 0x11, 0x22, 0x33.
            row[3 * x] = static_cast<uint8_t>(in[x] >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(in[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return CloseOrRemove(f, path) || (*error = "cannot write " + path, false);
}

// A writer still open is finished like a normal Close, so the frames added so far stay in the
// file; call Discard first if they should not.
GifWriter::~GifWriter() {
    std::string ignored;
    if (gif_) Close(&ignored);
}

bool GifWriter::Open(const std::string& path, int32_t width, int32_t height, const uint8_t* table, std::string* error) {
    int err = 0;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    GifFileType* gif = fd >= 0 ? EGifOpenFileHandle(fd, &err) : nullptr;
    if (!gif) {
        if (fd >= 0) {
            // Must come before the close, since the check reads the open descriptor.
            RemoveUnfinished(path, fd);
            ::close(fd);
        }
        *error = "cannot write " + path;
        return false;
    }
    // From here the object owns the stream, even if a later step makes Open return false.
    gif_ = gif;
    path_ = path;
    fd_ = fd;
    width_ = width;
    height_ = height;
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        // The table holds four bytes per colour in the order blue, green, red, unused; giflib
        // wants red first.
        colours[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i]};
        uint32_t rgb = (uint32_t{colours[i].Red} << 16) | (uint32_t{colours[i].Green} << 8) | colours[i].Blue;
        // White is kept as 0xFFFFFFFF, so IndexOf matches it only for pixels whose top byte is 255
        // too; other colours are matched with a top byte of 0.
        colours_[i] = rgb == 0xFFFFFF ? 0xFFFFFFFFu : rgb;
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // Has to precede the screen descriptor, which writes the version into the header; the
    // extensions used here belong to GIF89.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map, so this one can go whether or not the call worked.
    GifFreeMapObject(map);
    // Loop for ever.
    unsigned char loop[3] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
    previous_.assign(static_cast<size_t>(width) * height, 0);
    current_.resize(previous_.size());
    if (!ok) *error = "cannot encode " + path;
    return ok;
}

int GifWriter::IndexOf(uint32_t pixel) {
    for (int i = 0; i < 256; ++i)
        if (colours_[i] == pixel) return i;
    return 0;   // not a sheet colour: shown black
}

// Turns the surface into colour indexes, finds the box that changed and writes only that. The
// surface must be at least as large as the size given to Open, because the loops run over that
// size.
bool GifWriter::AddFrame(const plat::portable::Surface& s, int delay, std::string* error) {
    auto gif = static_cast<GifFileType*>(gif_);
    // Colour lookups are cached per distinct pixel value seen in a row run.
    int32_t x0 = width_, y0 = height_, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < height_; ++y) {
        const uint32_t* in = s.pixels + static_cast<size_t>(y) * s.stride;
        uint32_t lastPixel = 0;
        int lastIndex = 0;
        for (int32_t x = 0; x < width_; ++x) {
            if (in[x] != lastPixel) {
                lastPixel = in[x];
                lastIndex = IndexOf(lastPixel);
            }
            size_t at = static_cast<size_t>(y) * width_ + x;
            current_[at] = static_cast<uint8_t>(lastPixel ? lastIndex : 0);
            // The first frame counts every pixel as changed, so its box is the whole picture.
            if (first_ || current_[at] != previous_[at]) {
                if (x < x0) x0 = x;
                if (x > x1) x1 = x;
                if (y < y0) y0 = y;
                if (y > y1) y1 = y;
            }
        }
    }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;   // nothing changed: one pixel keeps the frame's delay
    first_ = false;
    unsigned char control[4];
    // Each frame must stay on screen under the next one, or the area outside the next box would be
    // lost.
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
    EGifGCBToExtension(&gcb, control);
    // The box bounds are inclusive, hence the + 1: changes from x 10 to x 12 give a width of 3.
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
              EGifPutImageDesc(gif, x0, y0, x1 - x0 + 1, y1 - y0 + 1, false, nullptr) == GIF_OK;
    for (int32_t y = y0; ok && y <= y1; ++y)
        ok = EGifPutLine(gif, current_.data() + static_cast<size_t>(y) * width_ + x0, x1 - x0 + 1) == GIF_OK;
    // The new picture becomes the one to compare with; the old buffer is overwritten in full by
    // the next frame.
    previous_.swap(current_);
    if (!ok) *error = "cannot encode the animation";
    return ok;
}

// Needs an open stream: the destructor tests gif_ before calling.
bool GifWriter::Close(std::string* error) {
    // The last bytes reach the file only as giflib closes its stream: a copy
    // of the descriptor outlives the close, to know which file to remove.
    int err = 0;
    int keep = dup(fd_);
    bool ok = EGifCloseFile(static_cast<GifFileType*>(gif_), &err) == GIF_OK;
    // Cleared on failure as well, so that the destructor does not close the stream a second time.
    gif_ = nullptr;
    if (!ok) {
        if (keep >= 0) RemoveUnfinished(path_, keep);
        *error = "cannot finish " + path_;
    }
    if (keep >= 0) ::close(keep);
    return ok;
}

// Does nothing when no stream is open, so a caller may use it whether or not a GIF was asked for.
// The result of the close is ignored, as the file is removed either way.
void GifWriter::Discard() {
    if (!gif_) return;
    int keep = dup(fd_);
    int err = 0;
    EGifCloseFile(static_cast<GifFileType*>(gif_), &err);
    gif_ = nullptr;
    if (keep >= 0) {
        RemoveUnfinished(path_, keep);
        ::close(keep);
    }
}
