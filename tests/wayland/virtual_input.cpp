// Input devices for a compositor that has none (sway's headless backend):
// makes one virtual pointer and one virtual keyboard on the seat, says "ready"
// on stdout and stays until its stdin closes or it is killed. Lines on stdin
// move the virtual pointer and press and release its left button (Obey,
// below), each answered "done" once the compositor has seen it: a drag whose
// steps the test times by what the clients do. With them the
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

// The left button of the virtual pointer, and its moves to a point of a
// layout width x height, each seen by the compositor (a round trip) before the
// answer. Times are a device's: a click near time 0 would be a double click
// after the "last" one at 0.
struct Hand {
    wl_display* display;
    zwlr_virtual_pointer_v1* pointer;
    uint32_t time;

    void Sent() {
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    }
    void At(int x, int y, int width, int height) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, time += 10, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        Sent();
    }
    void Button(bool pressed) {
        constexpr uint32_t Left = 0x110;   // BTN_LEFT
        zwlr_virtual_pointer_v1_button(pointer, time += 10, Left,
                                       pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        Sent();
    }
};

// One line of stdin: "at X Y WIDTH HEIGHT", "press" or "release"; false for anything else.
bool Obey(Hand& hand, const char* line) {
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(line, "at %d %d %d %d", &x, &y, &width, &height) == 4) hand.At(x, y, width, height);
    else if (!std::strncmp(line, "press", 5)) hand.Button(true);
    else if (!std::strncmp(line, "release", 7)) hand.Button(false);
    else return false;
    return true;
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
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    Hand hand{display, zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat),
              static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000)};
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
            if (!std::fgets(line, sizeof line, stdin)) break;   // stdin closed: the test is done with it
            std::puts(Obey(hand, line) ? "done" : "unknown");
            std::fflush(stdout);
            continue;
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) break;
        if (wl_display_dispatch(display) < 0) break;
    }
    wl_display_disconnect(display);
    return 0;
}
