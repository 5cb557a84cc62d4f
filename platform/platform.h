// The platform seam: the window-manager, GDI, kernel and registry operations the
// scene and the saver host call, with the names, arguments and results of the
// Win32 calls they stand for. Code above the platform includes only this header.
//
// Layers, each using only those before it: platform (this seam), engine/ (the
// Scene object, its actor pool and random source), render/ (sprite data and the
// compositor), behaviour/ (hero, spell, monsters), driver/ (setting a scene up,
// ticking it, tearing it down), host/ (the saver run and its window procedure),
// and the entry points (platform/win32/win32_main.cpp, platform/desktop/main.cpp,
// tools/).
//
// How a backend plugs in: exactly one implements this header per program, chosen
// at link time (every program names its backend last, see nelisav_link_backend
// in the top CMakeLists.txt):
//   platform/win32/     forwards to the real Win32 calls (the .scr);
//   platform/headless/  memory only, no display, scriptable (trace, render, tests);
//   platform/desktop/   the Linux desktop program and what its displays share,
//   platform/x11/       its X11 display, and
//   platform/wayland/   its Wayland display, linked into the same program.
// The Linux backends share platform/portable/ (memory drawing contexts, the
// window core, profile files, resources embedded in the binary). Where that
// shared code needs something of its backend it uses one of two things, and
// nothing else: a function it declares in its headers and every Linux backend
// defines (PresentToWindow, FillWindowRect, ProfileDirectory, ProfileIntOverride,
// FindLoadedModule), or the backend's one table of hooks, portable::BackendHooks
// (windows.h), which the backend sets when it starts.
//
// The desktop program has two displays in one binary, which never use each
// other. What does not depend on the display (the dialog on GTK, the kernel
// and profile calls, the translations, the termination signals, the input
// posting) is platform/desktop/'s and serves both; what does is reached
// through the hook table: platform/desktop/display.cpp answers the seam's
// display calls (GetCursorPos, SetCursor, GetSystemMetrics, the monitor calls,
// the presents) through hooks, and each display fills the table with its own
// when it starts. main() (platform/desktop/main.cpp) picks the display once,
// Wayland when WAYLAND_DISPLAY is set and X11 otherwise, or the one --backend
// names, and then talks to it only through its desktop::DesktopDisplay
// (display.h): start, the -window frame, adopting a native window, the
// single-instance claim of /s.
//
// This header must be included before <windows.h> in the Win32 backend: the
// constants below carry the Win32 names, which <windows.h> defines as macros.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using Bool = int32_t;
using Uint = uint32_t;
using Dword = uint32_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
using IntPtr = intptr_t;
using LongPtr = intptr_t;
using Atom = uint16_t;

constexpr Bool True = 1;
constexpr Bool False = 0;

// Opaque handles. On Win32 each is the system handle of the same kind.
struct WindowTag;   using Window = WindowTag*;
struct DcTag;       using Dc = DcTag*;
struct GdiTag;      using GdiObject = GdiTag*;   // bitmap, brush or palette
using Bitmap = GdiObject;
using Brush = GdiObject;
using Palette = GdiObject;
struct ModuleTag;   using Module = ModuleTag*;
struct ResInfoTag;  using ResourceInfo = ResInfoTag*;   // HRSRC
struct ResDataTag;  using ResourceData = ResDataTag*;   // HGLOBAL of a resource
struct IconTag;     using Icon = IconTag*;
struct CursorTag;   using Cursor = CursorTag*;
struct HeapTag;     using Heap = HeapTag*;
struct RegKeyTag;   using RegKey = RegKeyTag*;
struct ImeTag;      using ImeContext = ImeTag*;
struct ProcTag;     using FarProc = ProcTag*;       // an export found by GetProcAddress
struct MonitorTag;  using Monitor = MonitorTag*;    // HMONITOR

struct Rect { int32_t left, top, right, bottom; };
struct Point { int32_t x, y; };

struct Msg {
    Window window;
    Uint message;
    WParam wParam;
    LParam lParam;
    Dword time;
    Point pt;
};

// CREATESTRUCTA, what WM_CREATE's lParam points to (the system's own on Win32).
struct CreateStruct {
    void* createParams;         // CreateWindowExA's last argument
    Module instance;
    void* menu;
    Window parent;
    int32_t cy, cx, y, x;
    int32_t style;
    const char* name;
    const char* className;
    Dword exStyle;
};

using WndProc = LResult (*)(Window, Uint, WParam, LParam);
using DlgProc = IntPtr (*)(Window, Uint, WParam, LParam);

struct WndClass {
    Uint style;
    WndProc wndProc;
    int32_t clsExtra;
    int32_t wndExtra;
    Module instance;
    Icon icon;
    Cursor cursor;
    Brush background;
    const char* menuName;
    const char* className;
};

struct OsVersionInfo {          // OSVERSIONINFOA, 148 bytes on Win32
    Dword osVersionInfoSize;
    Dword majorVersion;
    Dword minorVersion;
    Dword buildNumber;
    Dword platformId;
    char csdVersion[128];
};

struct PaletteEntry { uint8_t red, green, blue, flags; };
struct LogPalette {
    uint16_t version;
    uint16_t numEntries;
    PaletteEntry entries[1];    // numEntries of them, in a buffer of 4 + 4 * numEntries bytes
};

struct MonitorInfo {            // MONITORINFO, 40 bytes on Win32
    Dword size;
    Rect monitor;               // in virtual-screen pixels; the primary monitor starts at 0, 0
    Rect work;
    Dword flags;
};
using MonitorEnumProc = Bool (*)(Monitor monitor, Dc dc, Rect* rect, LParam data);

// A resource name or type given by number, as MAKEINTRESOURCEA does.
inline const char* MakeIntResource(uintptr_t id) { return reinterpret_cast<const char*>(id); }
inline bool IsIntResource(const char* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// ---- messages ---------------------------------------------------------------
constexpr Uint WM_NULL = 0x0000;
constexpr Uint WM_CREATE = 0x0001;
constexpr Uint WM_DESTROY = 0x0002;
constexpr Uint WM_SETTEXT = 0x000C;
constexpr Uint WM_PAINT = 0x000F;
constexpr Uint WM_CLOSE = 0x0010;
constexpr Uint WM_QUIT = 0x0012;
constexpr Uint WM_ERASEBKGND = 0x0014;
constexpr Uint WM_SHOWWINDOW = 0x0018;
constexpr Uint WM_ACTIVATEAPP = 0x001C;
constexpr Uint WM_SETCURSOR = 0x0020;
constexpr Uint WM_HELP = 0x0053;
constexpr Uint WM_CONTEXTMENU = 0x007B;
constexpr Uint WM_KEYDOWN = 0x0100;
constexpr Uint WM_KEYUP = 0x0101;
constexpr Uint WM_CHAR = 0x0102;
constexpr Uint WM_SYSKEYDOWN = 0x0104;
constexpr Uint WM_SYSKEYUP = 0x0105;
constexpr Uint WM_INITDIALOG = 0x0110;
constexpr Uint WM_COMMAND = 0x0111;
constexpr Uint WM_SYSCOMMAND = 0x0112;
constexpr Uint WM_TIMER = 0x0113;
constexpr Uint WM_MOUSEMOVE = 0x0200;
constexpr Uint WM_LBUTTONDOWN = 0x0201;
constexpr Uint WM_LBUTTONUP = 0x0202;
constexpr Uint WM_RBUTTONDOWN = 0x0204;
constexpr Uint WM_RBUTTONUP = 0x0205;
constexpr Uint WM_MBUTTONDOWN = 0x0207;
constexpr Uint WM_MBUTTONUP = 0x0208;
constexpr Uint WM_MOUSEWHEEL = 0x020A;
constexpr Uint WM_APP = 0x8000;
// Never sent on Windows: the Linux backend's word to a window drawn at the size of the window it
// lives in (an XScreenSaver window) that this window, and with it the window's own size, changed.
// lParam: the new width (low word) and height (high word).
constexpr Uint WM_PLAYFIELDSIZE = WM_APP + 1;

constexpr WParam SC_NEXTWINDOW = 0xF040;
constexpr WParam SC_PREVWINDOW = 0xF050;
constexpr WParam SC_CLOSE = 0xF060;
constexpr WParam SC_SCREENSAVE = 0xF140;

constexpr Uint PM_NOREMOVE = 0x0000;
constexpr Uint PM_REMOVE = 0x0001;
constexpr Uint PM_NOYIELD = 0x0002;

// ---- window styles and class styles -------------------------------------------
constexpr Uint CS_VREDRAW = 0x0001;
constexpr Uint CS_HREDRAW = 0x0002;
constexpr Uint CS_DBLCLKS = 0x0008;
constexpr Uint CS_OWNDC = 0x0020;
constexpr Dword WS_POPUP = 0x80000000u;
constexpr Dword WS_CHILD = 0x40000000u;
constexpr Dword WS_VISIBLE = 0x10000000u;
constexpr Dword WS_CLIPSIBLINGS = 0x04000000u;
constexpr Dword WS_CLIPCHILDREN = 0x02000000u;
constexpr Dword WS_EX_TOPMOST = 0x00000008u;
constexpr Dword WS_EX_TOOLWINDOW = 0x00000080u;
constexpr Dword MONITORINFOF_PRIMARY = 0x00000001u;
// The pointer-sized value every window keeps for its program (GWL_USERDATA on 32-bit Windows).
constexpr int GWLP_USERDATA = -21;

// ---- dialogs -----------------------------------------------------------------
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr Uint UDM_SETRANGE = 0x0465;

// ---- metrics, GDI ------------------------------------------------------------
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int BLACK_BRUSH = 4;
constexpr Dword SRCCOPY = 0x00CC0020u;
constexpr Dword SRCPAINT = 0x00EE0086u;
constexpr Dword SRCAND = 0x008800C6u;
constexpr Uint DIB_RGB_COLORS = 0;
constexpr int32_t BLACKONWHITE = 1;   // stretch modes: the default, which ANDs the pixels that meet
constexpr int32_t COLORONCOLOR = 3;   // keeps one of them
constexpr int32_t HALFTONE = 4;       // averages them; NT family only
inline const char* const RT_BITMAP = MakeIntResource(2);

// ---- kernel, registry, system parameters ---------------------------------------
constexpr Dword VER_PLATFORM_WIN32s = 0;
constexpr Dword VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr Dword VER_PLATFORM_WIN32_NT = 2;
constexpr Uint SPI_SCREENSAVERRUNNING = 97;
constexpr int32_t ERROR_SUCCESS = 0;
inline RegKey HkeyCurrentUser() { return reinterpret_cast<RegKey>(uintptr_t{0x80000001u}); }

// ======================= operations =============================================
// Window manager
Atom RegisterClassA(const WndClass* wc);
Window CreateWindowExA(Dword exStyle, const char* className, const char* title, Dword style,
                       int32_t x, int32_t y, int32_t width, int32_t height,
                       Window parent, void* menu, Module instance, void* param);
Bool DestroyWindow(Window w);
Bool IsWindow(Window w);
Window GetParent(Window w);
// The window that is the whole desktop; null where there is none to refuse (the X root is an ordinary parent).
Window GetDesktopWindow();
Window GetForegroundWindow();
Bool SetForegroundWindow(Window w);
Window FindWindowA(const char* className, const char* title);
Bool GetClientRect(Window w, Rect* r);
Bool GetWindowRect(Window w, Rect* r);
Bool MoveWindow(Window w, int32_t x, int32_t y, int32_t width, int32_t height, Bool repaint);
// index GWLP_USERDATA only; 32-bit Windows has them as SetWindowLongA / GetWindowLongA (Windows 95 has those).
LongPtr SetWindowLongPtrA(Window w, int index, LongPtr value);   // the previous value
LongPtr GetWindowLongPtrA(Window w, int index);
Bool GetCursorPos(Point* p);
Cursor SetCursor(Cursor c);
Icon LoadIconA(Module instance, const char* name);
int32_t GetSystemMetrics(int index);

Bool GetMessageA(Msg* msg, Window w, Uint filterMin, Uint filterMax);   // 0 on WM_QUIT
Bool PeekMessageA(Msg* msg, Window w, Uint filterMin, Uint filterMax, Uint removeFlags);
Bool TranslateMessage(const Msg* msg);
LResult DispatchMessageA(const Msg* msg);
Bool PostMessageA(Window w, Uint message, WParam wParam, LParam lParam);
LResult SendMessageA(Window w, Uint message, WParam wParam, LParam lParam);
LResult DefWindowProcA(Window w, Uint message, WParam wParam, LParam lParam);
void PostQuitMessage(int32_t exitCode);
uintptr_t SetTimer(Window w, uintptr_t id, Uint periodMs, void* timerProc);
Bool KillTimer(Window w, uintptr_t id);

// Dialogs and common controls
IntPtr DialogBoxParamA(Module instance, const char* templateName, Window owner, DlgProc proc, LParam init);
Bool EndDialog(Window dialog, IntPtr result);
Bool SetDlgItemInt(Window dialog, int id, Uint value, Bool isSigned);
Uint GetDlgItemInt(Window dialog, int id, Bool* translated, Bool isSigned);
LResult SendDlgItemMessageA(Window dialog, int id, Uint message, WParam wParam, LParam lParam);
void InitCommonControls();

// GDI
Dc CreateDCA(const char* driver, const char* device, const char* output, const void* initData);
Dc CreateCompatibleDC(Dc dc);
Bitmap CreateCompatibleBitmap(Dc dc, int32_t width, int32_t height);
GdiObject SelectObject(Dc dc, GdiObject obj);
Bool DeleteDC(Dc dc);
Bool DeleteObject(GdiObject obj);
GdiObject GetStockObject(int index);
int32_t FillRect(Dc dc, const Rect* r, Brush brush);
Dc GetDC(Window w);
int32_t ReleaseDC(Window w, Dc dc);
Palette CreatePalette(const LogPalette* lp);
Palette SelectPalette(Dc dc, Palette pal, Bool forceBackground);
Uint RealizePalette(Dc dc);
int32_t StretchDIBits(Dc dc, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                      int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight,
                      const void* bits, const void* bitmapInfo, Uint usage, Dword rop);
Bool StretchBlt(Dc dest, int32_t xDest, int32_t yDest, int32_t destWidth, int32_t destHeight,
                Dc src, int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, Dword rop);
int32_t SetStretchBltMode(Dc dc, int32_t mode);              // the previous mode, 0 on failure
Bool SetBrushOrgEx(Dc dc, int32_t x, int32_t y, Point* previous);   // previous may be null

// Kernel
const char* GetCommandLineA();
const char* CharNextA(const char* p);
Module GetModuleHandleA(const char* name);
[[noreturn]] void ExitProcess(Uint exitCode);
Bool GetVersionExA(OsVersionInfo* info);
Dword GetTickCount();
void Sleep(Dword ms);
Module LoadLibraryA(const char* name);     // system modules: resolved in the system directory only
Bool FreeLibrary(Module m);
FarProc GetProcAddress(Module m, const char* name);
ResourceInfo FindResourceA(Module m, const char* name, const char* type);
ResourceData LoadResource(Module m, ResourceInfo info);
const void* LockResource(ResourceData data);
Heap GetProcessHeap();
void* HeapAlloc(Heap heap, Dword flags, size_t bytes);
Bool HeapFree(Heap heap, Dword flags, void* mem);
Uint GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue, const char* file);
Bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);
int wsprintfA(char* out, const char* format, ...);   // output buffer of at least 1024 bytes; Linux: "%ld" only
void OutputDebugStringA(const char* text);           // Linux: "nelisav: text" as one line on stderr

// Registry and system parameters
int32_t RegOpenKeyA(RegKey root, const char* subKey, RegKey* result);
int32_t RegQueryValueExA(RegKey key, const char* name, Dword* reserved, Dword* type, uint8_t* data, Dword* size);
int32_t RegCloseKey(RegKey key);
Bool SystemParametersInfoA(Uint action, Uint uiParam, void* pvParam, Uint winIni);

// Calls through exports found with GetProcAddress, in the exports' own calling convention.
Bool CallVerifyScreenSavePwd(FarProc fn, Window w);                       // "VerifyScreenSavePwd"
Dword CallPwdChangePasswordA(FarProc fn, const char* provider, Window owner, Dword reserved1, Dword reserved2);
ImeContext CallImmAssociateContext(FarProc fn, Window w, ImeContext ctx);  // "ImmAssociateContext"
// The monitor exports of "USER32.DLL" (none on Windows 95): proc is called once per monitor.
Bool CallEnumDisplayMonitors(FarProc fn, Dc dc, const Rect* clip, MonitorEnumProc proc, LParam data);
Bool CallGetMonitorInfoA(FarProc fn, Monitor monitor, MonitorInfo* info);   // "GetMonitorInfoA"

// The fault guard: runs body(arg); when a processor or system fault escapes it and the
// platform's last-chance judgement is that the fault is handled here, calls onFault(arg)
// and the run ends with faultResult (the backend may end the process with it directly).
int32_t RunUnderFaultGuard(int32_t (*body)(void*), void* arg, void (*onFault)(void*), int32_t faultResult);

}  // namespace plat
