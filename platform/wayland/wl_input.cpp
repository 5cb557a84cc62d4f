// The seat's pointer and keyboard turned into the window messages the saver
// host reads: moves and buttons over a full-screen saver surface, keys
// through the compositor's keymap; Escape and q close the -window frame.
#include <sys/mman.h>
#include <unistd.h>

#include <linux/input-event-codes.h>

#include "platform/portable/windows.h"
#include "platform/wayland/wl_state.h"

namespace plat::wayland {
namespace {

// A surface knows where the pointer is only over itself; a full-screen one lies at its output's place.
void PointerAt(Native& n, wl_fixed_t sx, wl_fixed_t sy) {
    int x = wl_fixed_to_int(sx), y = wl_fixed_to_int(sy);
    n.motionX = x;
    n.motionY = y;
    if (n.kind == Kind::FullScreen && n.output < state.outputCount) {
        x += state.outputs[n.output].x;
        y += state.outputs[n.output].y;
    }
    state.pointerX = x;
    state.pointerY = y;
    if (!state.pointerSeen) {
        state.pointerSeen = true;
        state.pointerFirstX = x;
        state.pointerFirstY = y;
    }
}

void OnPointerEnter(void*, wl_pointer* p, uint32_t serial, wl_surface* s, wl_fixed_t sx, wl_fixed_t sy) {
    Native* over = state.pointerOver = NativeOfSurface(s);
    if (!over) return;
    PointerAt(*over, sx, sy);
    if (over->kind == Kind::FullScreen) wl_pointer_set_cursor(p, serial, nullptr, 0, 0);   // hidden
    if (TakesInput(over)) desktop::SendSetCursor(over->owner, WM_MOUSEMOVE);
}
void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) { state.pointerOver = nullptr; }
void OnPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
    if (!state.pointerOver) return;
    PointerAt(*state.pointerOver, sx, sy);
    state.pointerOver->motionPending = true;   // the newest position goes out once, after the read
}
void OnPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t pressed) {
    Native* over = state.pointerOver;
    if (!TakesInput(over)) return;
    int which = button == BTN_LEFT ? 1 : button == BTN_MIDDLE ? 2 : button == BTN_RIGHT ? 3 : 0;
    desktop::PostMouseButton(over->owner, which, pressed == WL_POINTER_BUTTON_STATE_PRESSED, over->motionX,
                              over->motionY);
}
// The wheel ends a saver as a button does.
void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t value) {
    Native* over = state.pointerOver;
    if (!TakesInput(over) || value == 0) return;
    desktop::PostMouseButton(over->owner, 0, true, over->motionX, over->motionY);
    desktop::PostMouseButton(over->owner, 0, false, over->motionX, over->motionY);
}
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener pointerListener = {OnPointerEnter, OnPointerLeave, OnPointerMotion, OnPointerButton,
                                             OnPointerAxis, OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop,
                                             OnPointerAxisDiscrete, OnPointerAxisDiscrete};

void DropKeymap() {
    if (state.keyState) xkb_state_unref(state.keyState);
    if (state.keymap) xkb_keymap_unref(state.keymap);
    state.keyState = nullptr;
    state.keymap = nullptr;
}

void OnKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            xkb_keymap* k = xkb_keymap_new_from_string(state.xkb, static_cast<const char*>(text),
                                                      XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            if (k) {
                DropKeymap();
                state.keymap = k;
                state.keyState = xkb_state_new(k);
            }
        }
    }
    close(fd);
}
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface* s, wl_array*) {
    state.keyboardOn = NativeOfSurface(s);
    if (TakesInput(state.keyboardOn)) SendMessageA(state.keyboardOn->owner, WM_ACTIVATEAPP, 1, 0);
}
void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface* s) {
    if (Native* n = NativeOfSurface(s); n && n == state.keyboardOn) state.focusLeft = n;
    state.keyboardOn = nullptr;
}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t pressed) {
    Native* on = state.keyboardOn;
    if (!on || !state.keyState) return;
    uint32_t sym = xkb_state_key_get_one_sym(state.keyState, key + 8);
    bool down = pressed == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (on->kind == Kind::Frame) {
        // The -window frame closes on Escape and q; the saver inside it ignores input, as a preview does.
        if (down && desktop::IsCloseKey(sym)) on->closeRequested = true;
        return;
    }
    if (!TakesInput(on)) return;
    bool alt = xkb_state_mod_name_is_active(state.keyState, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    desktop::PostKey(on->owner, sym, key, alt, down);
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    if (state.keyState) xkb_state_update_mask(state.keyState, depressed, latched, locked, 0, 0, group);
}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers,
                                               OnRepeatInfo};

void OnSeatCapabilities(void*, wl_seat* s, uint32_t caps) {
    bool hasPointer = caps & WL_SEAT_CAPABILITY_POINTER, hasKeyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (hasPointer && !state.pointer) {
        state.pointer = wl_seat_get_pointer(s);
        wl_pointer_add_listener(state.pointer, &pointerListener, nullptr);
    } else if (!hasPointer && state.pointer) {
        wl_pointer_release(state.pointer);
        state.pointer = nullptr;
        state.pointerOver = nullptr;
    }
    if (hasKeyboard && !state.keyboard) {
        state.keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(state.keyboard, &keyboardListener, nullptr);
    } else if (!hasKeyboard && state.keyboard) {
        // The last keyboard went (a virtual one ended): no one took the focus from the saver.
        wl_keyboard_release(state.keyboard);
        state.keyboard = nullptr;
        state.keyboardOn = nullptr;
    }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {OnSeatCapabilities, OnSeatName};

}  // namespace

// The first seat only: the saver answers one user's input.
void BindSeat(wl_registry* r, uint32_t name, uint32_t version) {
    if (state.seat) return;
    state.seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, version < 5 ? version : 5));
    wl_seat_add_listener(state.seat, &seatListener, nullptr);
}

bool TakesInput(const Native* n) { return n && n->kind == Kind::FullScreen && n->owner; }

void DestroyInput() {
    if (state.pointer) wl_pointer_release(state.pointer);
    if (state.keyboard) wl_keyboard_release(state.keyboard);
    if (state.seat) wl_seat_destroy(state.seat);
    DropKeymap();
}

// Counted from where the pointer was first seen over the saver: Wayland tells
// a client where the pointer is only over its own surfaces, and the close rule
// wants only how far it went.
bool CursorPosHook(Point* p) {
    *p = state.pointerSeen ? Point{state.pointerX - state.pointerFirstX, state.pointerY - state.pointerFirstY}
                           : Point{0, 0};
    return true;
}

}  // namespace plat::wayland
