// A Wayland client that keeps the compositor from going idle, as a video
// player does: a surface with a zwp_idle_inhibitor_v1 on it. Prints "ready"
// once the inhibitor is in place and holds it until stdin closes.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client.h"

namespace {

wl_compositor* compositor = nullptr;
zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (!std::strcmp(interface, wl_compositor_interface.name))
        compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (!std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name))
        inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "idle_inhibitor: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (!compositor || !inhibitManager) {
        std::fprintf(stderr, "idle_inhibitor: the compositor offers no idle inhibitor\n");
        return 1;
    }
    // A surface of no role: the compositor counts its inhibitor as active.
    wl_surface* surface = wl_compositor_create_surface(compositor);
    zwp_idle_inhibitor_v1* inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(inhibitManager, surface);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {}
    zwp_idle_inhibitor_v1_destroy(inhibitor);
    wl_surface_destroy(surface);
    wl_display_disconnect(display);
    return 0;
}
