// Input devices for a compositor that has none (sway's headless backend):
// makes one virtual pointer and one virtual keyboard on the seat, says "ready"
// on stdout and stays until its stdin closes or it is killed. A line
// "drag X0 Y0 X1 Y1 WIDTH HEIGHT" on stdin drags with the left button from
// (X0, Y0) to (X1, Y1) of a layout WIDTH x HEIGHT, in steps the compositor
// sees one by one, and is answered "dragged". With them the
// seat has a pointer and a keyboard from the start, so a client binds both
// before the test moves and presses the seat's cursor ("swaymsg seat -
// cursor ...") or types with wtype, whose own keyboard lives only for its
// keys and would otherwise come and go before a client could bind it.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstring>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace {

zwlr_virtual_pointer_manager_v1* pointers = nullptr;
zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
wl_seat* seat = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

// The keyboard needs a keymap before the compositor counts it: the default one.
bool SendKeymap(zwp_virtual_keyboard_v1* keyboard) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{};
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    bool sent = false;
    if (text) {
        size_t size = std::strlen(text) + 1;
        int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
            sent = true;
        }
        if (fd >= 0) close(fd);
        free(text);
    }
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    return sent;
}

// A press, the moves and the release as a hand makes them: each step is
// seen by the compositor (a round trip) before the next, at a hand's pace, so
// that a client that answers the press by asking the compositor to move its
// window (a title bar) does so while the button is still down.
void Drag(wl_display* display, zwlr_virtual_pointer_v1* pointer, const int (&a)[6]) {
    constexpr uint32_t Left = 0x110;   // BTN_LEFT
    constexpr int Steps = 10;
    // Times as a device gives them: a click near time 0 would be a double click after the "last" one at 0.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint32_t time = static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
    auto at = [&](int x, int y) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, time += 10, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                static_cast<uint32_t>(a[4]), static_cast<uint32_t>(a[5]));
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    };
    auto button = [&](bool pressed) {
        zwlr_virtual_pointer_v1_button(pointer, time += 10, Left,
                                       pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    };
    constexpr useconds_t StepUs = 30000;
    at(a[0], a[1]);
    button(true);
    for (int i = 1; i <= Steps; ++i) {
        usleep(StepUs);
        at(a[0] + (a[2] - a[0]) * i / Steps, a[1] + (a[3] - a[1]) * i / Steps);
    }
    usleep(StepUs);
    button(false);
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual_input: cannot connect to the Wayland display\n");
        return 3;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!pointers || !keyboards || !seat) {
        std::fprintf(stderr, "virtual_input: the compositor has no virtual pointers or keyboards\n");
        return 4;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
    if (!SendKeymap(keyboard)) {
        std::fprintf(stderr, "virtual_input: no keymap\n");
        return 4;
    }
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) {
            char line[128];
            int a[6];
            if (!std::fgets(line, sizeof line, stdin)) break;   // stdin closed: the test is done with it
            if (std::sscanf(line, "drag %d %d %d %d %d %d", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]) == 6) {
                Drag(display, pointer, a);
                std::printf("dragged\n");
                std::fflush(stdout);
            }
            continue;
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) break;
        if (wl_display_dispatch(display) < 0) break;
    }
    wl_display_disconnect(display);
    return 0;
}
