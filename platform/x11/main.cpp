// nelisav: the saver on a Linux desktop. The run modes and exit codes are the
// saver shell's; this file only translates the desktop's conventions into its
// argument text first:
//   -window-id ID, or XSCREENSAVER_WINDOW with -root: draw into that window, as a preview;
//   -root: draw into the root window, as a preview;
//   -window: a plain 800x600 window to try the saver in, which can be resized;
// in these three the playfield is the window's own size, as a hack's is;
//   -count N: this run's monster count, the settings file untouched;
//   --backend x11|wayland: the display to run on (else Wayland when WAYLAND_DISPLAY is set, X11 otherwise);
//   --idle SECONDS: no saver yet, but a watcher that starts "/s" after that
//   many seconds without input, again and again (platform/portable/idle.h);
// and X window ids in "/p ID" become the window table's handles.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/settings.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "platform/portable/desktop.h"
#include "platform/portable/idle.h"
#include "platform/portable/test_run.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_dialog.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_i18n.h"
#include "platform/x11/x11_idle.h"
#include "platform/x11/x11_kernel.h"
#include "platform/x11/x11_profile.h"
#include "nelisav_version.h"
#if NELISAV_WAYLAND
#include "platform/wayland/wayland_idle.h"
#include "platform/wayland/wl_backend.h"
#endif

namespace {

constexpr int32_t InvalidArguments = -1;
// A bad --idle: the usual status of a command given wrong arguments, as it is started from a session's scripts.
constexpr int32_t InvalidIdle = 2;
// No X display, or the server went away: distinct from the dialog's OK (1).
constexpr int32_t NoDisplay = plat::portable::LostDisplayStatus;
// --backend names no display this program has, or the one it names cannot be reached.
constexpr int32_t BadBackend = 2;
constexpr int TrialWidth = 800, TrialHeight = 600;

const char Usage[] = N_(
    "usage: nelisav [-root | -window-id ID | -window] [-count N]\n"
    "       nelisav [/s | /p ID | /c] [-count N]\n"
    "       nelisav --idle SECONDS [-count N]\n"
    "\n"
    "  -root           draw into $XSCREENSAVER_WINDOW, or the root window\n"
    "  -window-id ID   draw into the X window ID (decimal, or hex after 0x)\n"
    "  -window         run in an 800x600 window of its own\n"
    "  -count N        this run's number of monsters, 1 to 6, not saved\n"
    "  /s              full screen; any input ends it\n"
    "  /p ID           draw into the X window ID (decimal), as a preview\n"
    "  /c              the settings dialog (also with no arguments)\n"
    "  --idle SECONDS  stay in the background and start /s after SECONDS\n"
    "                  (1 to 86400) without input, each time\n"
    "  -h, --help      this text\n"
    "  --backend B     the display: x11 or wayland (else wayland when\n"
    "                  WAYLAND_DISPLAY is set, x11 otherwise)\n"
    "  --version       the version\n");

int32_t Rejected(const char* what, const char* argument, int32_t status = InvalidArguments) {
    std::fprintf(stderr, plat::x11::Tr("nelisav: %s: '%s' (try 'nelisav --help')\n"), plat::x11::Tr(what), argument);
    return status;
}

using plat::portable::DesktopDisplay;

// The displays this program can run on, by the names --backend takes.
const DesktopDisplay* DisplayNamed(const char* name) {
    if (!std::strcmp(name, "x11")) return &plat::x11::Display();
#if NELISAV_WAYLAND
    if (!std::strcmp(name, "wayland")) return &plat::wayland::Display();
#endif
    return nullptr;
}

const DesktopDisplay& ChosenDisplay(const char* forced) {
    if (forced) return *DisplayNamed(forced);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const DesktopDisplay* native = wayland && *wayland ? DisplayNamed("wayland") : nullptr;
    return native ? *native : plat::x11::Display();
}

// An X window id as the desktop writes it: decimal, or hexadecimal after 0x; 0 when it is neither.
unsigned long ParseXid(const char* text) {
    if (!text || !*text) return 0;
    int base = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
    const char* digits = base == 16 ? text + 2 : text;
    if (!*digits) return 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(digits, &end, base);
    if (*end || digits[0] == '-' || digits[0] == '+' || v > 0xFFFFFFFFull) return 0;
    return static_cast<unsigned long>(v);
}

bool ParseCount(const char* text, int32_t* count) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*end) return false;
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    if (v < -0x7FFFFFFFLL - 1) v = -0x7FFFFFFFLL - 1;
    *count = static_cast<int32_t>(v);
    return true;
}

// The watcher of the display the session runs on: the Wayland compositor's
// where there is one, else the X server's.
std::unique_ptr<plat::portable::IdleWatcher> OpenIdleWatcher(int32_t seconds, const DesktopDisplay& display) {
#if NELISAV_WAYLAND
    if (!std::strcmp(display.name, "wayland")) return plat::wayland::OpenIdleWatcher(seconds);
#endif
    return plat::x11::OpenIdleWatcher(seconds);
}

// The saver each idle period starts is this program with /s on the display
// that is watched (and this run's -count).
int32_t RunIdleTimer(int32_t seconds, const char* count, const char* backend) {
    const DesktopDisplay& display = ChosenDisplay(backend);
    std::unique_ptr<plat::portable::IdleWatcher> watcher = OpenIdleWatcher(seconds, display);
    if (!watcher) return backend ? BadBackend : NoDisplay;
    const char* args[] = {"nelisav", "--backend", display.name, "/s", count ? "-count" : nullptr, count, nullptr};
    return plat::portable::RunIdleLoop(*watcher, args, NoDisplay);
}

std::string PreviewText(plat::Window w) {
    return "/p " + std::to_string(reinterpret_cast<uintptr_t>(w));
}

// Where the mode letter stands, skipping what the shell skips before it.
size_t ModeLetterAt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '-' || text[i] == '/')) ++i;
    return i;
}

char ModeLetter(const std::string& text) {
    size_t i = ModeLetterAt(text);
    return i < text.size() ? static_cast<char>(text[i] | 0x20) : '\0';
}

// "/p ID" names an X window; the shell wants a handle of the window table.
// The digits are read as the shell reads them (wrapping at 32 bits) and
// replaced; an id that names no window becomes 0, which the shell refuses.
std::string TranslatePreviewHandle(const std::string& text) {
    size_t i = ModeLetterAt(text);
    if (i >= text.size() || (ModeLetter(text) != 'p' && ModeLetter(text) != 'l')) return text;
    size_t start = i + 1;
    while (start < text.size() && text[start] == ' ') ++start;
    const char* digits = text.c_str() + start;
    const char* after = digits;
    uint32_t xid = ParseDecimal(digits, &after);
    size_t end = start + static_cast<size_t>(after - digits);
    if (end == start) return text;
    plat::Window w = xid ? plat::x11::AdoptForeignWindow(xid) : nullptr;
    return text.substr(0, start) + std::to_string(reinterpret_cast<uintptr_t>(w)) + text.substr(end);
}

}  // namespace

int main(int argc, char** argv) {
    plat::x11::StartTranslations();
    if (argc == 2 && (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-version"))) {
        std::printf("nelisav %s\n", NELISAV_VERSION);
        return 0;
    }
    std::string rest;
    const char* windowId = nullptr;
    const char* backend = nullptr;
    bool root = false, trial = false, countGiven = false;
    int32_t count = 0;
    const char* countText = nullptr;
    bool idleGiven = false;
    int32_t idleSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help") || !std::strcmp(a, "-help")) {
            std::fputs(plat::x11::Tr(Usage), stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-window-id") || !std::strcmp(a, "--window-id")) {
            if (i + 1 >= argc) return Rejected(N_("a window id must follow"), a);
            windowId = argv[++i];
        } else if (!std::strcmp(a, "-root") || !std::strcmp(a, "--root")) {
            root = true;
        } else if (!std::strcmp(a, "-window") || !std::strcmp(a, "--window")) {
            trial = true;
        } else if (!std::strcmp(a, "--backend") || !std::strcmp(a, "-backend") || !std::strncmp(a, "--backend=", 10)) {
            const char* name = a[1] == '-' && a[9] == '=' ? a + 10 : i + 1 < argc ? argv[++i] : nullptr;
            if (!name || !DisplayNamed(name)) {
                std::fprintf(stderr, plat::x11::Tr("nelisav: not a display backend (x11 or wayland): '%s'\n"),
                             name ? name : "");
                return BadBackend;
            }
            backend = name;
        } else if (!std::strcmp(a, "-count") || !std::strcmp(a, "--count")) {
            if (i + 1 >= argc) return Rejected(N_("a number of monsters must follow"), a);
            if (!ParseCount(argv[i + 1], &count)) return Rejected(N_("not a number of monsters"), argv[i + 1]);
            countText = argv[++i];
            countGiven = true;
        } else if (!std::strcmp(a, "-idle") || !std::strcmp(a, "--idle")) {
            if (i + 1 >= argc) return Rejected(N_("a number of seconds must follow"), a, InvalidIdle);
            if (!plat::portable::ParseIdleSeconds(argv[i + 1], &idleSeconds))
                return Rejected(N_("not an idle time in whole seconds, 1 to 86400"), argv[i + 1], InvalidIdle);
            ++i;
            idleGiven = true;
        } else {
            if (!rest.empty()) rest += ' ';
            rest += a;
        }
    }
    if (idleGiven) {
        const char* mode = !rest.empty() ? rest.c_str() : trial ? "-window" : root ? "-root" : windowId ? "-window-id" : nullptr;
        if (mode) return Rejected(N_("--idle takes no mode but -count"), mode, InvalidIdle);
        return RunIdleTimer(idleSeconds, countText, backend);
    }
    bool aliasMode = windowId || root || trial;
    char letter = aliasMode ? 'p' : ModeLetter(rest);
    bool needsDisplay = aliasMode || letter == 's' || letter == 'p' || letter == 'l' || letter == 'c' || letter == '\0';
    if (!aliasMode && ScanRunMode(rest.c_str(), false).mode == RunMode::Invalid)
        return Rejected(N_("not a mode (/s, /p ID or /c)"), rest.c_str());
    const DesktopDisplay& display = ChosenDisplay(backend);
    plat::x11::SetDialogBackend(display.dialogBackend);
    if (needsDisplay && !display.start()) {
        bool x11 = !std::strcmp(display.name, "x11");
        std::fprintf(stderr, "nelisav: %s\n",
                     plat::x11::Tr(x11 ? N_("cannot open the X display") : N_("cannot connect to the Wayland display")));
        return backend ? BadBackend : NoDisplay;
    }
    plat::portable::StartTestRun();

    std::string text = rest;
    if (aliasMode) {
        unsigned long xid = 0;
        if (windowId) {
            xid = ParseXid(windowId);
        } else if (root) {
            const char* given = std::getenv("XSCREENSAVER_WINDOW");
            xid = given && *given ? ParseXid(given) : display.rootWindow();
        } else {
            xid = display.trialFrame(TrialWidth, TrialHeight, "nelisav");
        }
        plat::Window host = xid ? display.adopt(xid) : nullptr;
        // Drawn at the window's own size: nothing is squeezed into a window smaller than the screen.
        if (host) display.useAsScreen(xid);
        text = PreviewText(host);
    } else if (letter == 'p' || letter == 'l') {
        text = TranslatePreviewHandle(rest);
    }
    if (aliasMode || letter == 'p' || letter == 'l') {
        ModeScan scan = ScanRunMode(text.c_str(), false);
        if (!ParseDecimal(scan.handleText)) {
            const char* given = windowId ? windowId : trial ? "-window" : root ? "-root" : rest.c_str();
            display.close();
            return Rejected(trial ? N_("cannot make a window") : N_("names no X window"), given);
        }
    } else if (letter == 's') {
        // A saver already up in another process: it stays, and this run ends at once.
        if (!display.claimSaver(SaverClassName, FullScreenTitle)) return 0;
    }
    // The dialog shows and stores what the file holds; only saver runs take the run's count.
    if (countGiven && letter != 'c' && letter != '\0') plat::x11::SetProfileIntForRun(SettingsSection, SettingsKey, ClampMonsterCount(count));

    std::string commandLine = "nelisav";
    if (!text.empty()) commandLine += ' ' + text;
    plat::x11::SetCommandLine(commandLine.c_str());
    SaverRun run{};
    int32_t result = SaverMain(run, plat::GetModuleHandleA(nullptr), text.c_str());
    display.close();
    return result;
}
