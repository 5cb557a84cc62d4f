// nelisav: the saver on a Linux desktop. The run modes and exit codes are the
// saver shell's; this file only translates the desktop's conventions into its
// argument text first (the options are options.h's):
//   -window-id ID, or XSCREENSAVER_WINDOW with -root: draw into that window, as a preview;
//   -root: draw into the root window, as a preview;
//   -window: a plain window to try the saver in, which can be resized;
// in these three the playfield is the window's own size, as a hack's is;
//   -count N: this run's monster count, the settings file untouched;
//   -scale N: on X11, N x N screen pixels for each of the scene's (else the desktop's scale, x11_scale.h);
//   --backend x11|wayland: the display to run on (else Wayland when WAYLAND_DISPLAY is set, X11 otherwise);
//   --idle SECONDS: no saver yet, but a watcher that starts "/s" after that
//   many seconds without input, again and again (platform/desktop/idle.h);
// and native window ids in "/p ID" become the window table's handles.
// Every display call goes through the chosen display's table (display.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/settings.h"
#include "host/shell.h"
#include "platform/desktop/dbus/idle_guard.h"
#include "platform/desktop/dialog.h"
#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "platform/desktop/idle.h"
#include "platform/desktop/options.h"
#include "platform/desktop/profile_calls.h"
#include "platform/desktop/signals.h"
#include "platform/desktop/test_run.h"
#include "platform/platform.h"
#include "platform/x11/x11_backend.h"
#include "nelisav_version.h"
#if NELISAV_WAYLAND
#include "platform/wayland/wl_backend.h"
#endif

namespace {

using plat::desktop::DesktopDisplay;
using plat::desktop::Options;
using plat::desktop::Rejected;

// No display, or it went away: distinct from the dialog's OK (1).
constexpr int32_t NoDisplay = plat::desktop::LostDisplayStatus;

// The displays this program can run on, by the names --backend takes.
const DesktopDisplay* DisplayNamed(const char* name) {
    if (!std::strcmp(name, "x11")) return &plat::x11::Display();
#if NELISAV_WAYLAND
    if (!std::strcmp(name, "wayland")) return &plat::wayland::Display();
#endif
    return nullptr;
}

bool KnowsDisplay(const char* name) { return DisplayNamed(name) != nullptr; }

const DesktopDisplay& ChosenDisplay(const char* forced) {
    if (forced) return *DisplayNamed(forced);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const DesktopDisplay* native = wayland && *wayland ? DisplayNamed("wayland") : nullptr;
    return native ? *native : plat::x11::Display();
}

// The display the session runs on is watched (the Wayland compositor where
// there is one, else the X server), and the saver each idle period starts is
// this program with /s on that display (and this run's -count and -scale).
int32_t RunIdleTimer(const Options& o) {
    // A termination signal while the watcher is still being set up (a display
    // that does not answer) ends the timer within the deadline, as one while
    // it watches does; the loop takes the signals over once it runs.
    if (!plat::desktop::InstallTerminationHandlers()) {
        std::fprintf(stderr, plat::desktop::Tr("nelisav: cannot watch for signals: %s\n"), std::strerror(errno));
        return plat::desktop::ResourceStatus;
    }
    const DesktopDisplay& display = ChosenDisplay(o.backend);
    std::unique_ptr<plat::desktop::IdleWatcher> watcher = display.openIdleWatcher(o.idleSeconds);
    if (!watcher) return o.backend ? plat::desktop::BadSessionArgument : NoDisplay;
    watcher = plat::dbus::GuardIdleWatcher(std::move(watcher));
    const char* args[9] = {"nelisav", "--backend", display.name, "/s"};
    int n = 4;
    if (o.countText) args[n++] = "-count", args[n++] = o.countText;
    if (o.scaleText) args[n++] = "-scale", args[n++] = o.scaleText;
    return plat::desktop::RunIdleLoop(*watcher, args, NoDisplay);
}

std::string HandleText(plat::Window w) { return std::to_string(reinterpret_cast<uintptr_t>(w)); }

// The native window the run is to draw into, from -window-id, -root or -window: 0 when none.
unsigned long AliasTarget(const Options& o, const DesktopDisplay& display) {
    if (o.windowId) return plat::desktop::ParseXid(o.windowId);
    if (o.root) {
        const char* given = std::getenv("XSCREENSAVER_WINDOW");
        return given && *given ? plat::desktop::ParseXid(given) : display.rootWindow();
    }
    return display.trialFrame(plat::desktop::TrialWidth, plat::desktop::TrialHeight, "nelisav");
}

}  // namespace

int main(int argc, char** argv) {
    plat::desktop::GuardStandardStreams();
    plat::desktop::StartTranslations();
    Options o;
    int32_t status = 0;
    if (!plat::desktop::ReadOptions(argc, argv, KnowsDisplay, &o, &status)) return status;
    if (o.version) {
        std::printf("nelisav %s\n", NELISAV_VERSION);
        return 0;
    }
    if (o.help) {
        plat::desktop::PrintUsage();
        return 0;
    }
    if (o.idleGiven) {
        const char* mode = !o.rest.empty() ? o.rest.c_str()
                           : o.trial       ? "-window"
                           : o.root        ? "-root"
                           : o.windowId    ? "-window-id"
                                           : nullptr;
        if (mode)
            return Rejected(plat::desktop::Tr(N_("--idle takes no mode but -count")), mode,
                            plat::desktop::BadSessionArgument);
        return RunIdleTimer(o);
    }
    bool aliasMode = o.windowId || o.root || o.trial;
    // The shell's own scan of the mode text, read once here and again by the shell as it runs it.
    ModeScan scan = ScanRunMode(o.rest.c_str(), false);
    if (!aliasMode && scan.mode == RunMode::Invalid)
        return Rejected(plat::desktop::Tr(N_("not a mode (/s, /p ID or /c)")), o.rest.c_str());
    const DesktopDisplay& display = ChosenDisplay(o.backend);
    plat::desktop::SetDialogBackend(display.dialogBackend);
    if (o.scale && display.forceScale) display.forceScale(o.scale);
    // A signal that finds the display stuck ends the dialog as Cancel would.
    if (!aliasMode && scan.mode == RunMode::Configure) plat::desktop::SetDeadlineStatus(plat::desktop::CancelStatus);
    if (!plat::desktop::InstallTerminationHandlers())
        return plat::desktop::ShortOf(N_("the termination signals"), errno);
    if (!display.start()) {
        if (plat::desktop::OutOfDescriptors())
            return plat::desktop::ShortOf(N_("a file descriptor for the display connection"), EMFILE);
        std::fprintf(stderr, "nelisav: %s\n", plat::desktop::Tr(display.unreachable));
        return o.backend ? plat::desktop::BadSessionArgument : NoDisplay;
    }
    plat::desktop::SetDialogScreenScale(display.scale ? display.scale() : 0);
    plat::desktop::StartTestRun();

    std::string text = o.rest;
    if (aliasMode || scan.mode == RunMode::Preview) {
        plat::Window host = nullptr;
        const char* why = N_("names no X window");
        if (aliasMode) {
            unsigned long id = AliasTarget(o, display);
            host = id ? display.adopt(id, &why) : nullptr;
            // Drawn at the window's own size: nothing is squeezed into a window smaller than the screen.
            if (host) display.useAsScreen(id);
            text = "/p " + HandleText(host);
        } else {
            // "/p ID" names a native window; the shell wants a handle of the window table. The
            // digits are read as the shell reads them (wrapping at 32 bits) and replaced.
            const char* after = scan.handleText;
            uint32_t id = ParseDecimal(scan.handleText, &after);
            host = id ? display.adopt(id, &why) : nullptr;
            size_t start = static_cast<size_t>(scan.handleText - o.rest.c_str());
            size_t end = static_cast<size_t>(after - o.rest.c_str());
            if (end != start) text = o.rest.substr(0, start) + HandleText(host) + o.rest.substr(end);
        }
        if (!host) {
            const char* given = o.windowId ? o.windowId : o.trial ? "-window" : o.root ? "-root" : o.rest.c_str();
            display.close();
            return Rejected(plat::desktop::Tr(o.trial ? N_("cannot make a window") : why), given);
        }
    } else if (scan.mode == RunMode::FullScreen) {
        // A saver already up in another process: it stays, and this run ends at once.
        if (!display.claimSaver(SaverClassName, FullScreenTitle)) return 0;
    }
    // The dialog shows and stores what the file holds; only saver runs take the run's count.
    if (o.countGiven && (aliasMode || scan.mode != RunMode::Configure))
        plat::desktop::SetProfileIntForRun(SettingsSection, SettingsKey, o.count);

    SaverRun run{};
    int32_t result = SaverMain(run, plat::GetModuleHandleA(nullptr), text.c_str());
    display.close();
    // The shell's failed run, when what failed was a memory request (its line already said which).
    if (result == plat::desktop::InvalidArguments && plat::desktop::MemoryWasShort()) return plat::desktop::ResourceStatus;
    return result;
}
