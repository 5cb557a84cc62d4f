// The floor of the Wayland CPU comparison: what the saver's full-screen run
// cannot do without, and nothing more. A black overlay-layer surface on the
// first output (one buffer, committed once), then 60 times a second a wake and
// a commit of an empty damage, which the compositor acknowledges without
// drawing anything.
//
// With --damage it damages, each commit, three boxes the size of the saver's
// sprites moving as they do (the buffer stays black, nothing is drawn): what a
// compositor spends to show changes that small, whatever its client does.
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include <wayland-client.h>

#include "sixty.h"
#include "wlr-layer-shell-unstable-v1-client.h"

namespace {

wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
wl_output* output = nullptr;
zwlr_layer_shell_v1* layerShell = nullptr;
uint32_t width = 0, height = 0;
bool configured = false;

void OnGlobal(void*, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
    if (!std::strcmp(interface, wl_compositor_interface.name))
        compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
    else if (!std::strcmp(interface, wl_shm_interface.name))
        shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
    else if (!std::strcmp(interface, wl_output_interface.name) && !output)
        output = static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 1));
    else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name))
        layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(r, name, &zwlr_layer_shell_v1_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

void OnConfigure(void*, zwlr_layer_surface_v1* s, uint32_t serial, uint32_t w, uint32_t h) {
    zwlr_layer_surface_v1_ack_configure(s, serial);
    width = w;
    height = h;
    configured = true;
}
void OnClosed(void*, zwlr_layer_surface_v1*) { _exit(0); }
const zwlr_layer_surface_v1_listener layerListener = {OnConfigure, OnClosed};

// Three sprite-sized boxes walking across the output, 8 pixels a frame each,
// about the 9000 pixels the saver damages a frame.
void DamageBoxes(wl_surface* surface, uint32_t frame) {
    constexpr int32_t Boxes[3][2] = {{52, 72}, {38, 64}, {60, 46}};
    for (int32_t i = 0; i < 3; ++i) {
        int32_t span = static_cast<int32_t>(width) - Boxes[i][0];
        int32_t x = span > 0 ? static_cast<int32_t>((frame * 8 + static_cast<uint32_t>(i) * 500) % static_cast<uint32_t>(span)) : 0;
        int32_t y = static_cast<int32_t>(height) / 4 * (i + 1);
        wl_surface_damage_buffer(surface, x, y, Boxes[i][0], Boxes[i][1]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool damage = argc > 1 && !std::strcmp(argv[1], "--damage");
    wl_display* dpy = wl_display_connect(nullptr);
    if (!dpy) return 1;
    wl_registry* registry = wl_display_get_registry(dpy);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(dpy);
    if (!compositor || !shm || !output || !layerShell) return 2;
    wl_surface* surface = wl_compositor_create_surface(compositor);
    zwlr_layer_surface_v1* layer =
        zwlr_layer_shell_v1_get_layer_surface(layerShell, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "floor");
    zwlr_layer_surface_v1_add_listener(layer, &layerListener, nullptr);
    zwlr_layer_surface_v1_set_anchor(layer, 15);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(dpy) < 0) return 3;
    size_t bytes = size_t{width} * height * 4;
    int fd = memfd_create("floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return 4;   // fresh memory: black
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                                  static_cast<int32_t>(width * 4), WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    wl_surface_commit(surface);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (uint32_t frame = 0;; ++frame) {
        SleepUntilNextSixtieth(&next);
        if (damage) DamageBoxes(surface, frame);
        else wl_surface_damage_buffer(surface, 0, 0, 0, 0);
        wl_surface_commit(surface);
        // What the compositor said meanwhile (a ping, mostly nothing) is read without waiting.
        while (wl_display_prepare_read(dpy) != 0) wl_display_dispatch_pending(dpy);
        if (wl_display_flush(dpy) < 0) return 5;
        pollfd fds = {wl_display_get_fd(dpy), POLLIN, 0};
        if (poll(&fds, 1, 0) > 0) wl_display_read_events(dpy);
        else wl_display_cancel_read(dpy);
        if (wl_display_dispatch_pending(dpy) < 0) return 5;
    }
}
