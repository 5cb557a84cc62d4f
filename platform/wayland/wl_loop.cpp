// The Wayland display as main() sees it: the connection and its registry,
// the read of the compositor's events between the scene's timers, what is
// handed on to the windows after each read, and the one full-screen saver
// per display. Everything the display shares with the X11 one (the wake pipe
// and the termination signals, the translations, the settings dialog) is
// reached from this file only.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/portable/texts.h"
#include "platform/portable/windows.h"
#include "platform/wayland/wl_state.h"
#include "platform/desktop/dialog.h"
#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "platform/desktop/signals.h"
#include "platform/wayland/wayland_idle.h"

namespace plat::wayland {

State state;

namespace {

void OnGlobal(void*, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
    std::string_view i(interface);
    if (i == wl_compositor_interface.name) {
        state.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(r, name, &wl_compositor_interface, version < 4 ? version : 4));
    } else if (i == wl_shm_interface.name) {
        state.shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
    } else if (i == wl_seat_interface.name) {
        BindSeat(r, name, version);
    } else if (i == xdg_wm_base_interface.name) {
        BindWmBase(r, name);
    } else if (i == zxdg_output_manager_v1_interface.name) {
        state.outputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(r, name, &zxdg_output_manager_v1_interface, 1));
        FollowOutputs();
    } else if (i == zwlr_layer_shell_v1_interface.name) {
        state.layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(r, name, &zwlr_layer_shell_v1_interface, 1));
    } else if (i == zwlr_output_power_manager_v1_interface.name) {
        BindPowerManager(r, name);
    } else if (i == zxdg_decoration_manager_v1_interface.name) {
        BindDecorationManager(r, name);
    } else if (i == wl_output_interface.name) {
        AddOutput(r, name, version);
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t name) { RemoveOutput(name); }
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

// What the events of a read left for the windows, handed on once it is over.
void HandOnEvents() {
    for (Native& n : state.natives) {
        if (!n.used) continue;
        if (n.motionPending) {
            n.motionPending = false;
            if (TakesInput(&n)) desktop::PostMouseMove(n.owner, n.motionX, n.motionY);
        }
        if (n.resized && n.kind == Kind::Frame) {
            n.resized = false;
            Window windows[1] = {n.owner};
            desktop::FollowPlayfieldWindow(portable::FindWindowBySlot(SlotOf(n)), n.width, n.height, windows,
                                            n.owner ? 1 : 0);
        }
        if (n.closeRequested) {
            n.closeRequested = false;
            if (n.kind == Kind::Frame) {
                // Closing the frame ends the saver inside it, and the run.
                if (Window frame = portable::FindWindowBySlot(SlotOf(n))) DestroyWindow(frame);
            } else if (n.owner) {
                PostMessageA(n.owner, WM_CLOSE, 0, 0);
            }
        }
    }
    // The keyboard left a saver surface and did not come to another: another program has it.
    if (state.focusLeft && !state.keyboardOn && TakesInput(state.focusLeft))
        SendMessageA(state.focusLeft->owner, WM_ACTIVATEAPP, 0, 0);
    state.focusLeft = nullptr;
}

// While a timer is due within a frame's time, what the compositor sends (the
// buffer releases of the last commit, mostly) waits for it and is read when
// the timer fires: one wake a frame, not two.
constexpr int FrameWaitMs = 20;

void ReadEvents(int timeoutMs) {
    wl_display* dpy = state.dpy;
    while (wl_display_prepare_read(dpy) != 0)
        if (wl_display_dispatch_pending(dpy) < 0) LostDisplay();
    if (wl_display_flush(dpy) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(dpy);
        LostDisplay();
    }
    bool frameSoon = timeoutMs > 0 && timeoutMs <= FrameWaitMs;
    int fd = wl_display_get_fd(dpy);
    pollfd fds[2] = {{frameSoon ? -1 : fd, POLLIN, 0}, {desktop::WakeFd(), POLLIN, 0}};
    // A look that may not wait asks nothing: a wake left unread stops the next sleep.
    int r = timeoutMs == 0 || desktop::TerminationRequested() ? 0 : poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
    if (r > 0 && (fds[1].revents & POLLIN)) desktop::ClearWake();
    // That look, and a sleep on the timer, read the socket without asking
    // first: the read does not wait, and finding nothing is no error (one
    // call, not two).
    bool readable = timeoutMs == 0 || frameSoon || (r > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)));
    if (readable) {
        if (wl_display_read_events(dpy) < 0) LostDisplay();
    } else {
        wl_display_cancel_read(dpy);
    }
    if (wl_display_dispatch_pending(dpy) < 0) LostDisplay();
}

void WaitEventsHook(int32_t timeoutMs) {
    ReadEvents(timeoutMs);
    HandOnEvents();
    if (desktop::TerminationRequested()) {
        Window handles[MaxNatives];
        int count = 0;
        for (Native& n : state.natives)
            if (n.used && n.owner) handles[count++] = n.owner;
        desktop::EndEveryWindow(handles, count);
    }
}

// Nobody sees the scene: the compositor asks for no frames (wl_present.cpp),
// or it says every output the scene is on is off while it still asks for them.
bool TimersHeld() { return TimersHeldHook() || ScenesOnDarkOutputs(); }

void Close();

bool Start() {
    portable::BackendHooks hooks{};
    hooks.createNative = CreateNativeHook;
    hooks.destroyNative = DestroyNativeHook;
    hooks.showNative = ShowNativeHook;
    hooks.moveNative = MoveNativeHook;
    hooks.waitEvents = WaitEventsHook;
    hooks.timersHeld = TimersHeld;
    desktop::FillCommonHooks(hooks);
    hooks.cursorPos = CursorPosHook;
    hooks.screenSize = ScreenSizeHook;
    hooks.monitors = MonitorsHook;
    hooks.present = PresentHook;
    hooks.fill = FillHook;
    portable::SetBackendHooks(hooks);
    desktop::InstallTerminationHandlers();
    state.dpy = wl_display_connect(nullptr);
    if (!state.dpy) return false;
    state.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    state.registry = wl_display_get_registry(state.dpy);
    wl_registry_add_listener(state.registry, &registryListener, nullptr);
    // The globals, then what the outputs and the seat say about themselves.
    if (wl_display_roundtrip(state.dpy) < 0 || wl_display_roundtrip(state.dpy) < 0 || !state.xkb) {
        Close();
        return false;
    }
    // Reached, but without these no window can be made: said by name.
    const char* missing = !state.compositor ? wl_compositor_interface.name
                          : !state.shm      ? wl_shm_interface.name
                          : !state.wmBase   ? xdg_wm_base_interface.name
                                            : nullptr;
    if (missing) Unusable(N_("the Wayland compositor offers no %s"), missing);
    // What a compositor without the layer shell (GNOME) gets, to try on one that has it.
    if (const char* shell = std::getenv("NELISAV_WAYLAND_SHELL"); shell && !std::strcmp(shell, "xdg") && state.layerShell) {
        zwlr_layer_shell_v1_destroy(state.layerShell);
        state.layerShell = nullptr;
    }
    return true;
}

// Every Wayland object goes before the connection, and then the state as a
// whole: a Start() after this begins from nothing, as the first one did.
void Close() {
    if (!state.dpy) return;
    for (Native& n : state.natives)
        if (n.used) DestroySurface(n);
    DestroyInput();
    DestroyOutputs();
    if (state.layerShell) zwlr_layer_shell_v1_destroy(state.layerShell);
    DestroyDecorationManager();
    if (state.wmBase) xdg_wm_base_destroy(state.wmBase);
    if (state.shm) wl_shm_destroy(state.shm);
    if (state.compositor) wl_compositor_destroy(state.compositor);
    if (state.registry) wl_registry_destroy(state.registry);
    wl_display_disconnect(state.dpy);
    if (state.xkb) xkb_context_unref(state.xkb);
    state = {};
}

unsigned long NoRootWindow() { return 0; }

// One full-screen saver per Wayland display: a lock in the user's runtime
// folder, held for the life of the process (the kernel lets go of it however
// the process ends). The compositor offers no way to bring the first forward.
bool ClaimSaver(const char*, const char*) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!runtime || !*runtime) return true;   // nowhere to keep the lock: nothing to check against
    char path[512];
    const char* name = display && *display ? std::strrchr(display, '/') : nullptr;
    name = name ? name + 1 : (display && *display ? display : "wayland-0");
    if (std::snprintf(path, sizeof path, "%s/nelisav-saver-%s.lock", runtime, name) >= static_cast<int>(sizeof path))
        return true;
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;   // kept open: the lock lasts as long as the run
    close(fd);
    return false;
}

const desktop::DesktopDisplay display = {"wayland", Start, Close, TrialFrame, Adopt, UseAsScreen, NoRootWindow,
                                          ClaimSaver, "wayland", N_("cannot connect to the Wayland display"),
                                          OpenIdleWatcher, nullptr, nullptr};

}  // namespace

// The settings dialog is the shared GTK dialog's own window: in the table it only takes the dialog's slot.
bool AdoptDialog(Window w, const char* className) {
    if (std::string_view(className) != desktop::DialogClassName) return false;
    portable::SetWindowSlot(w, desktop::DialogSlot);
    return true;
}

void MoveDialog(Window w, const Rect& screen) {
    if (desktop::IsDialog(w)) desktop::MoveDialogNative(w, screen);
}

void SayFailed(const char* text, const char* detail) {
    std::fputs("nelisav: ", stderr);
    std::fprintf(stderr, desktop::Tr(text), detail ? detail : "");
    std::fputc('\n', stderr);
}

[[noreturn]] void LostDisplay() { desktop::ExitOnLostDisplay(N_("lost the connection to the Wayland display")); }

[[noreturn]] void Unusable(const char* why, const char* detail) {
    SayFailed(why, detail);
    std::_Exit(desktop::LostDisplayStatus);
}

const desktop::DesktopDisplay& Display() { return display; }

}  // namespace plat::wayland
