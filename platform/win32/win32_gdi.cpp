// Graphics device interface: display and memory contexts, bitmaps, brushes,
// palettes, the two blits of the compositor and the present's stretch mode,
// forwarded to GDI; a present into a window can be copied to a file for the
// tests (win32_dump.cpp).
#include "platform/platform.h"

#include <windows.h>

#include "platform/win32/win32_dump.h"
#include "platform/win32/win32_types.h"

namespace plat {

// Each call turns the seam's handles into GDI's, makes the GDI call of the same name and turns the
// result back, so failures reach the caller as GDI reports them. No state is kept here, and
// ownership stays with the caller, who must delete or release what was created or fetched.
// StretchBlt alone does more: it also offers its arguments to the test dump.
Dc CreateDCA(const char* driver, const char* device, const char* output, const void* initData) {
    return win32::As<Dc>(::CreateDCA(driver, device, output, static_cast<const DEVMODEA*>(initData)));
}
Dc CreateCompatibleDC(Dc dc) { return win32::As<Dc>(::CreateCompatibleDC(win32::Hdc(dc))); }
Bitmap CreateCompatibleBitmap(Dc dc, int32_t width, int32_t height) {
    return win32::As<Bitmap>(::CreateCompatibleBitmap(win32::Hdc(dc), width, height));
}
// Hands back the object that was selected before; the caller needs it to restore the context
// before deleting its own object.
GdiObject SelectObject(Dc dc, GdiObject obj) {
    return win32::As<GdiObject>(::SelectObject(win32::Hdc(dc), win32::Hgdi(obj)));
}
Bool DeleteDC(Dc dc) { return ::DeleteDC(win32::Hdc(dc)); }
Bool DeleteObject(GdiObject obj) { return ::DeleteObject(win32::Hgdi(obj)); }
GdiObject GetStockObject(int index) { return win32::As<GdiObject>(::GetStockObject(index)); }
int32_t FillRect(Dc dc, const Rect* r, Brush brush) {
    return ::FillRect(win32::Hdc(dc), reinterpret_cast<const RECT*>(r), win32::As<HBRUSH>(brush));
}
// A null window gives the context of the whole screen. Contexts from here go back through
// ReleaseDC, not DeleteDC.
Dc GetDC(Window w) { return win32::As<Dc>(::GetDC(win32::Hwnd(w))); }
int32_t ReleaseDC(Window w, Dc dc) { return ::ReleaseDC(win32::Hwnd(w), win32::Hdc(dc)); }
// The cast is sound only while LogPalette matches LOGPALETTE; win32_types.h asserts the offset of
// the entries and the size of one.
Palette CreatePalette(const LogPalette* lp) {
    return win32::As<Palette>(::CreatePalette(reinterpret_cast<const LOGPALETTE*>(lp)));
}
Palette SelectPalette(Dc dc, Palette pal, Bool forceBackground) {
    return win32::As<Palette>(::SelectPalette(win32::Hdc(dc), win32::As<HPALETTE>(pal), forceBackground));
}
Uint RealizePalette(Dc dc) { return ::RealizePalette(win32::Hdc(dc)); }
int32_t StretchDIBits(Dc dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                      int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                      const void* bits, const void* bitmapInfo, Uint usage, Dword rop) {
    return ::StretchDIBits(win32::Hdc(dc), xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight,
                           bits, static_cast<const BITMAPINFO*>(bitmapInfo), usage, rop);
}
Bool StretchBlt(Dc dest, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                Dc src, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, Dword rop) {
    BOOL done = ::StretchBlt(win32::Hdc(dest), xDest, yDest, destWidth, destHeight,
                             win32::Hdc(src), xSrc, ySrc, srcWidth, srcHeight, rop);
    // Runs after the real blit, whose result is already held in done, so a dump that fails or is
    // switched off does not change what the caller gets.
    win32::DumpPresentedFrame(win32::Hdc(dest), xDest, yDest, destWidth, destHeight,
                              win32::Hdc(src), xSrc, ySrc, srcWidth, srcHeight, rop);
    return done;
}
// The dump reads this mode back from the window's context, so its picture is scaled the same way
// as the present.
int32_t SetStretchBltMode(Dc dc, int32_t mode) { return ::SetStretchBltMode(win32::Hdc(dc), mode); }
Bool SetBrushOrgEx(Dc dc, int32_t x, int32_t y, Point* previous) {
    return ::SetBrushOrgEx(win32::Hdc(dc), x, y, reinterpret_cast<POINT*>(previous));
}

}  // namespace plat
