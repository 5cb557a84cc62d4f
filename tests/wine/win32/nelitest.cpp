// The Wine suite's window probe. Each subcommand prints key=value lines (text in
// UTF-8) and exits 0, or 1 when what it looks for is not there:
//   find CLASS [TITLE]        a top-level window by class (and title)
//   children HWND             the child windows of a window
//   dialog                    the first top-level dialog (class #32770) and its controls
//   post HWND MSG [WP [LP]]   post a message
//   parent W H                host a preview parent of client size W x H until it gets WM_CLOSE
//   version                   what GetVersionExA reports
//   dirs                      the system and Windows folders
//   cursor                    where the system puts the cursor
//   foreground                the foreground window
//   monitors                  how many monitors the system reports, and the virtual screen
//   all CLASS                 every top-level window of a class
//   activate HWND             make a window the foreground window
//   hold PATH                 open a file as a program in use keeps it (shared for reading only),
//                             print held=1 and wait to be ended
//   spawn HEX [MS [APP]]      run the command line given as hex bytes, exactly as it stands
//                             (and the program APP, for lines the system could not split);
//                             prints its exit code (or running=1 after MS ms, default 15000)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs one subcommand per process: main picks a handler by name and returns its result as the exit
// code, where 2 means an unknown command or too few arguments and 3 means Spawn gave up waiting.
// Handlers that describe a window go through PrintWindow, which ends in PrintText, so their output
// has the same keys. Window handles pass from one run to the next as plain numbers, printed by
// Handle and read back by ToHwnd. The one piece of shared state is childIndex, which numbers the
// children and then serves as their count.
unsigned long Handle(HWND w) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w)); }
// Base 0 accepts the decimal form that Handle prints as well as 0x hex. Text that is no number
// becomes a null handle.
HWND ToHwnd(const char* text) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(text, nullptr, 0))); }

void PrintText(const char* key, HWND w) {
    // WM_GETTEXT, not GetWindowText: the latter gives only the stored caption of another process's control.
    wchar_t wide[512] = {};
    DWORD_PTR copied = 0;
    // The 2 second limit and the hung check keep the probe from blocking on a window whose thread
    // does not answer. In that case the buffer stays zeroed and an empty value is printed.
    SendMessageTimeoutW(w, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG, 2000, &copied);
    // At most 511 UTF-16 units arrive, each needing no more than 3 bytes in UTF-8, so 1533 bytes
    // and the terminator fit.
    char utf8[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s=%s\n", key, utf8);
}

// The prefix goes before each key: an empty one gives "hwnd=", while "child0." gives
// "child0.hwnd=", so several windows can share one output.
void PrintWindow(const char* prefix, HWND w) {
    char klass[256] = {};
    GetClassNameA(w, klass, sizeof klass);
    RECT r{};
    GetWindowRect(w, &r);
    RECT c{};
    GetClientRect(w, &c);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    std::printf("%shwnd=%lu\n%sclass=%s\n%srect=%ld %ld %ld %ld\n%sclient=%ld %ld\n", prefix, Handle(w), prefix, klass,
                prefix, r.left, r.top, r.right, r.bottom, prefix, c.right, c.bottom);
    // The control id is narrowed to 16 signed bits, so an id of -1 that is stored as 0xFFFF prints
    // as -1 and not 65535.
    std::printf("%sstyle=0x%08lX\n%sexstyle=0x%08lX\n%sparent=%lu\n%svisible=%d\n%sid=%ld\n%spid=%lu\n", prefix,
                static_cast<unsigned long>(GetWindowLongA(w, GWL_STYLE)), prefix,
                static_cast<unsigned long>(GetWindowLongA(w, GWL_EXSTYLE)), prefix, Handle(GetParent(w)), prefix,
                IsWindowVisible(w) ? 1 : 0, prefix, static_cast<long>(static_cast<short>(GetDlgCtrlID(w))), prefix,
                static_cast<unsigned long>(pid));
    char key[64];
    std::snprintf(key, sizeof key, "%stitle", prefix);
    PrintText(key, w);
}

int Monitors() {
    std::printf("monitors=%d\nvirtual=%d %d %d %d\n", GetSystemMetrics(80 /* SM_CMONITORS */),
                GetSystemMetrics(76 /* SM_XVIRTUALSCREEN */), GetSystemMetrics(77 /* SM_YVIRTUALSCREEN */),
                GetSystemMetrics(78 /* SM_CXVIRTUALSCREEN */), GetSystemMetrics(79 /* SM_CYVIRTUALSCREEN */));
    return 0;
}

int windowIndex;
const char* wantedClass;
BOOL CALLBACK PrintOfClass(HWND w, LPARAM) {
    char klass[256] = {};
    GetClassNameA(w, klass, sizeof klass);
    if (std::strcmp(klass, wantedClass) != 0) return TRUE;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "window%d.", windowIndex++);
    PrintWindow(prefix, w);
    return TRUE;
}

int All(int argc, char** argv) {
    if (argc < 3) return 2;
    wantedClass = argv[2];
    EnumWindows(PrintOfClass, 0);
    std::printf("count=%d\n", windowIndex);
    return windowIndex > 0 ? 0 : 1;
}

int Find(int argc, char** argv) {
    if (argc < 3) return 2;
    // A null title matches any caption; a given one has to match the whole caption.
    HWND w = FindWindowA(argv[2], argc > 3 ? argv[3] : nullptr);
    if (w == nullptr) return 1;
    PrintWindow("", w);
    std::printf("screen=%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return 0;
}

// Never set back to zero: the count is right because a process runs just one subcommand and
// enumerates once.
int childIndex;
BOOL CALLBACK PrintChild(HWND w, LPARAM) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "child%d.", childIndex++);
    PrintWindow(prefix, w);
    return TRUE;
}

int Children(int argc, char** argv) {
    if (argc < 3) return 2;
    HWND w = ToHwnd(argv[2]);
    // This also turns away handle 0, for which EnumChildWindows would list the top-level windows
    // instead.
    if (!IsWindow(w)) return 1;
    // The enumeration descends into grandchildren too, so the numbering and the count cover all
    // levels below the window.
    EnumChildWindows(w, PrintChild, 0);
    std::printf("count=%d\n", childIndex);
    return childIndex > 0 ? 0 : 1;
}

int Dialog() {
    HWND w = FindWindowA("#32770", nullptr);
    if (w == nullptr) return 1;
    PrintWindow("", w);
    std::printf("screen=%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // The answer packs the maximum in the low word and the minimum in the high word, hence HIWORD
    // is printed first. If the dialog has no such control the result is 0 and the line reads "0
    // 0".
    LRESULT range = SendDlgItemMessageA(w, 1037, UDM_GETRANGE, 0, 0);
    std::printf("updown.range=%d %d\n", static_cast<int>(HIWORD(range)), static_cast<int>(LOWORD(range)));
    EnumChildWindows(w, PrintChild, 0);
    std::printf("count=%d\n", childIndex);
    return 0;
}

int Post(int argc, char** argv) {
    if (argc < 4) return 2;
    WPARAM wp = argc > 4 ? std::strtoul(argv[4], nullptr, 0) : 0;
    LPARAM lp = argc > 5 ? std::strtol(argv[5], nullptr, 0) : 0;
    // Exit code 0 only says that the message was queued; the target may not have handled it yet.
    return PostMessageA(ToHwnd(argv[2]), std::strtoul(argv[3], nullptr, 0), wp, lp) ? 0 : 1;
}

// WM_CLOSE has no case of its own: DefWindowProcA answers it by destroying the window, WM_DESTROY
// then posts the quit message, and that ends the loop in Parent.
LRESULT CALLBACK ParentProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    if (message == WM_CONTEXTMENU || message == WM_HELP) {
        std::printf("parent.got=%u %lu\n", message, static_cast<unsigned long>(wParam));
        // The process lives on after this line, so without the flush a reader on a pipe would not
        // see it until the end.
        std::fflush(stdout);
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

int Parent(int argc, char** argv) {
    if (argc < 4) return 2;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = "NeliTestParent";
    RegisterClassA(&wc);
    RECT r{0, 0, std::atoi(argv[2]), std::atoi(argv[3])};
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN;
    // Grows the client rectangle to the outer one. Left and top become negative, so the size below
    // is taken as differences: with a 3 pixel border, width W runs from -3 to W + 3, which is W +
    // 6.
    AdjustWindowRect(&r, style, FALSE);
    HWND w = CreateWindowExA(0, wc.lpszClassName, "Preview parent", style, 40, 40, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (w == nullptr) return 1;
    std::printf("hwnd=%lu\n", Handle(w));
    std::fflush(stdout);
    MSG msg;
    // Comparing with 0 also leaves the loop on -1, which GetMessageA returns for an error.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    std::printf("parent.closed=1\n");
    return 0;
}

int Version() {
    OSVERSIONINFOA info{};
    // The size has to be filled in before the call, since GetVersionExA uses it to tell which
    // structure it was given.
    info.dwOSVersionInfoSize = sizeof info;
    BOOL ok = GetVersionExA(&info);
    std::printf("ok=%d\nplatform=%lu\nmajor=%lu\nminor=%lu\n", ok, info.dwPlatformId, info.dwMajorVersion,
                info.dwMinorVersion);
    return 0;
}

int Dirs() {
    char system[MAX_PATH] = {}, windows[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::printf("system=%s\nwindows=%s\n", system, windows);
    return 0;
}

int Cursor() {
    POINT p{};
    GetCursorPos(&p);
    std::printf("cursor=%ld %ld\n", p.x, p.y);
    return 0;
}

int Foreground() {
    HWND w = GetForegroundWindow();
    // There can be no foreground window for a moment, for instance while activation moves between
    // windows.
    if (w == nullptr) return 1;
    PrintWindow("", w);
    return 0;
}

int AppData() {
    char path[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("APPDATA", path, MAX_PATH)) return 1;
    std::printf("appdata=%s\n", path);
    return 0;
}

int Hold(int argc, char** argv) {
    if (argc < 3) return 2;
    HANDLE file = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::printf("held=1\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}

int Desktop() {
    std::printf("desktop=%lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetDesktopWindow())));
    return 0;
}

int Activate(int argc, char** argv) {
    if (argc < 3) return 2;
    return SetForegroundWindow(ToHwnd(argv[2])) ? 0 : 1;
}

int Spawn(int argc, char** argv) {
    if (argc < 3) return 2;
    static char line[4096];
    size_t n = 0;
    // Takes two digits per byte, so "612062" becomes "a b". An odd last digit is dropped, and the
    // bound keeps one place for the terminator, so at most 4095 bytes are used.
    for (const char* h = argv[2]; h[0] && h[1] && n + 1 < sizeof line; h += 2) {
        char pair[3] = {h[0], h[1], 0};
        line[n++] = static_cast<char>(std::strtoul(pair, nullptr, 16));
    }
    line[n] = 0;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // With a null application the system takes the program name from the start of the line itself.
    const char* application = argc > 4 ? argv[4] : nullptr;
    if (!CreateProcessA(application, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("started=0\n");
        return 1;
    }
    DWORD wait = WaitForSingleObject(pi.hProcess, argc > 3 ? std::strtoul(argv[3], nullptr, 0) : 15000);
    // A child that is still running is ended here so that it does not outlive the test.
    if (wait != WAIT_OBJECT_0) {
        std::printf("running=1\n");
        TerminateProcess(pi.hProcess, 0);
        return 3;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("exit=%lu\n", static_cast<unsigned long>(code));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* command = argv[1];
    int result = 2;
    if (!std::strcmp(command, "find")) result = Find(argc, argv);
    else if (!std::strcmp(command, "children")) result = Children(argc, argv);
    else if (!std::strcmp(command, "dialog")) result = Dialog();
    else if (!std::strcmp(command, "post")) result = Post(argc, argv);
    else if (!std::strcmp(command, "parent")) result = Parent(argc, argv);
    else if (!std::strcmp(command, "version")) result = Version();
    else if (!std::strcmp(command, "dirs")) result = Dirs();
    else if (!std::strcmp(command, "cursor")) result = Cursor();
    else if (!std::strcmp(command, "spawn")) result = Spawn(argc, argv);
    else if (!std::strcmp(command, "foreground")) result = Foreground();
    else if (!std::strcmp(command, "monitors")) result = Monitors();
    else if (!std::strcmp(command, "all")) result = All(argc, argv);
    else if (!std::strcmp(command, "activate")) result = Activate(argc, argv);
    else if (!std::strcmp(command, "desktop")) result = Desktop();
    else if (!std::strcmp(command, "appdata")) result = AppData();
    else if (!std::strcmp(command, "hold")) result = Hold(argc, argv);
    std::fflush(stdout);
    return result;
}
