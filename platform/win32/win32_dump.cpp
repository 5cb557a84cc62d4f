// Test aid for displays that do not show a window's drawing: under Wine a
// child in another process's window draws onto no surface at all, so neither
// the screen nor a read-back of the window shows it. When NELISAV_TEST_DUMP
// names a file, the first present and every 25th after it are done once more,
// with the window context's stretch mode, into a picture of the window's
// client size, which is written there as a 24-bit BMP (with the size of the
// rectangle presented into in the file header's reserved words, and in the
// info header's resolution fields the first tick count the program read,
// which seeds the scene, and the present's number from 0). Without the
// variable, read once at start, a present pays one test of a flag.
// The backend state first: the seam's header goes before <windows.h>.
#include "platform/win32/win32_state.h"
#include "platform/win32/win32_dump.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned DumpEvery = 25;

bool WriteAll(HANDLE file, const void* data, DWORD bytes) {
    DWORD written = 0;
    return ::WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
}

// Writes beside the target and moves it over, so a reader never sees half a picture.
// The file header's two reserved words carry the size of the rectangle presented into.
void WriteBmp(const BITMAPINFOHEADER& info, const void* bits, DWORD bitsSize, int destWidth, int destHeight) {
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;   // "BM"
    file.bfReserved1 = static_cast<WORD>(destWidth);
    file.bfReserved2 = static_cast<WORD>(destHeight);
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + bitsSize;
    HANDLE out = ::CreateFileA(win32::state.dumpTempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    bool ok = WriteAll(out, &file, sizeof file) && WriteAll(out, &info, sizeof info) && WriteAll(out, bits, bitsSize);
    ::CloseHandle(out);
    if (ok) ok = ::MoveFileExA(win32::state.dumpTempPath, win32::state.dumpPath, MOVEFILE_REPLACE_EXISTING);
    if (!ok) ::DeleteFileA(win32::state.dumpTempPath);
}

}  // namespace

namespace win32 {

void ReadDumpSwitch() {
    DWORD length = ::GetEnvironmentVariableA("NELISAV_TEST_DUMP", state.dumpPath, MAX_PATH);
    state.dumpOn = length > 0 && length < MAX_PATH;
    if (state.dumpOn) {
        std::memcpy(state.dumpTempPath, state.dumpPath, length);
        std::memcpy(state.dumpTempPath + length, ".new", 5);
    }
}

void DumpPresentedFrame(HDC windowDc, int xDest, int yDest, int destWidth, int destHeight,
                        HDC src, int xSrc, int ySrc, int srcWidth, int srcHeight, DWORD rop) {
    if (!state.dumpOn) return;
    unsigned number = state.presentCount++;
    if (number % DumpEvery != 0) return;
    RECT client{};
    HWND window = ::WindowFromDC(windowDc);
    if (window == nullptr || !::GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return;

    BITMAPINFO bmi{};
    BITMAPINFOHEADER& info = bmi.bmiHeader;
    info.biSize = sizeof info;
    info.biWidth = client.right;
    info.biHeight = client.bottom;   // bottom-up, as a BMP file stores it
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biXPelsPerMeter = static_cast<LONG>(FirstTickCount());
    info.biYPelsPerMeter = static_cast<LONG>(number);
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(windowDc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr) return;
    DWORD stride = (static_cast<DWORD>(client.right) * 3 + 3) & ~3u;
    info.biSizeImage = stride * static_cast<DWORD>(client.bottom);
    std::memset(bits, 0, info.biSizeImage);   // black where the present does not reach
    HDC memory = ::CreateCompatibleDC(windowDc);
    HGDIOBJ previous = ::SelectObject(memory, dib);
    int mode = ::GetStretchBltMode(windowDc);
    ::SetStretchBltMode(memory, mode);
    if (mode == HALFTONE) ::SetBrushOrgEx(memory, 0, 0, nullptr);
    ::StretchBlt(memory, xDest, yDest, destWidth, destHeight, src, xSrc, ySrc, srcWidth, srcHeight, rop);
    ::GdiFlush();
    WriteBmp(info, bits, info.biSizeImage, destWidth, destHeight);
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
    ::DeleteObject(dib);
}

}  // namespace win32
