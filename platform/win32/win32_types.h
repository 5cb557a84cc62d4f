// Conversions between the seam's handle and record types and the Win32 ones.
// Included after platform/platform.h and <windows.h>: the records are laid out
// alike, which the asserts below hold the compiler to.
#pragma once

#include <cstddef>

namespace win32 {

// Lets the seam's opaque handles and the Win32 ones stand for each other without a lookup: the
// bits stay the same and only the type changes. The named helpers fix the target type for the
// common handles. Records are passed by casting their pointers, so the asserts stop the build when
// a checked size or offset differs.
template <typename To, typename From>
inline To As(From handle) { return reinterpret_cast<To>(handle); }

inline HWND Hwnd(plat::Window w) { return As<HWND>(w); }
inline HDC Hdc(plat::Dc dc) { return As<HDC>(dc); }
inline HGDIOBJ Hgdi(plat::GdiObject obj) { return As<HGDIOBJ>(obj); }
inline HMODULE Hmodule(plat::Module m) { return As<HMODULE>(m); }
inline plat::Window Window(HWND w) { return As<plat::Window>(w); }

static_assert(sizeof(plat::Msg) == sizeof(MSG));
static_assert(offsetof(plat::Msg, message) == offsetof(MSG, message));
static_assert(offsetof(plat::Msg, wParam) == offsetof(MSG, wParam));
static_assert(offsetof(plat::Msg, lParam) == offsetof(MSG, lParam));
static_assert(offsetof(plat::Msg, time) == offsetof(MSG, time));
static_assert(offsetof(plat::Msg, pt) == offsetof(MSG, pt));
static_assert(sizeof(plat::Rect) == sizeof(RECT) && sizeof(plat::Point) == sizeof(POINT));
// 148 is five 4-byte fields plus the 128-character service pack text, the size of the ANSI form
// without the extended fields.
static_assert(sizeof(plat::OsVersionInfo) == sizeof(OSVERSIONINFOA) && sizeof(OSVERSIONINFOA) == 148);
static_assert(offsetof(plat::OsVersionInfo, platformId) == offsetof(OSVERSIONINFOA, dwPlatformId));
static_assert(sizeof(plat::PaletteEntry) == sizeof(PALETTEENTRY));
// The entries follow the header directly, so a shifted start would make GDI read wrong colours.
static_assert(offsetof(plat::LogPalette, entries) == offsetof(LOGPALETTE, palPalEntry));
static_assert(sizeof(plat::Dword) == sizeof(DWORD));
static_assert(sizeof(plat::CreateStruct) == sizeof(CREATESTRUCTA));
static_assert(offsetof(plat::CreateStruct, createParams) == offsetof(CREATESTRUCTA, lpCreateParams));
static_assert(offsetof(plat::CreateStruct, cy) == offsetof(CREATESTRUCTA, cy));
static_assert(offsetof(plat::CreateStruct, exStyle) == offsetof(CREATESTRUCTA, dwExStyle));
// Must be as wide as a pointer, 4 bytes in a 32-bit build and 8 in a 64-bit one.
static_assert(sizeof(plat::LongPtr) == sizeof(LONG_PTR));

}  // namespace win32
