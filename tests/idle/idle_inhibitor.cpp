// A Wayland client that keeps the compositor from going idle, as a video
// player does: a mapped xdg_toplevel (a small grey window) with a
// zwp_idle_inhibitor_v1 on its surface. Compositors that honour an inhibitor
// only while its surface is visible (KWin) need the window mapped, so the
// inhibitor is made once the first configure is acknowledged and a buffer
// shown. Prints "ready" then, and holds it until stdin closes.
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace {

constexpr int Size = 64;

// Global fills the four pointers during main's first roundtrip, and one that stays null means the
// compositor did not announce that interface. SurfaceConfigure sets configured, which ends main's
// wait before it attaches a buffer.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
    bool configured = false;
};

// Runs once for each global the compositor announces and binds the four that matter by interface
// name. Each is bound at version 1, so the compositor sends only events that version 1 has.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto& c = *static_cast<Client*>(data);
    if (!std::strcmp(interface, wl_compositor_interface.name))
        c.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (!std::strcmp(interface, wl_shm_interface.name))
        c.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (!std::strcmp(interface, xdg_wm_base_interface.name))
        c.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (!std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name))
        c.inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener = {Ping};

// The acknowledgement has to go out before the commit that attaches the first buffer, so main
// waits for this flag.
void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener SurfaceListener = {SurfaceConfigure};

// The suggested sizes are ignored, so the window stays Size x Size. A close request is ignored
// too: only the loop in main decides when the window goes.
void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener ToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

// A grey Size x Size buffer in shared memory.
wl_buffer* GreyBuffer(wl_shm* shm) {
    // Four bytes a pixel: a row is 64 * 4 = 256 bytes, the whole picture 256 * 64 = 16384.
    int stride = Size * 4, bytes = stride * Size;
    int fd = memfd_create("idle-inhibitor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, bytes) < 0) return nullptr;
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return nullptr;
    // The same byte everywhere gives red, green and blue 0x80 each, a mid grey; XRGB8888 ignores
    // the fourth byte.
    std::memset(pixels, 0x80, bytes);
    // The pixels live in the memfd, not in this mapping, so they outlast it.
    munmap(pixels, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, bytes);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, Size, Size, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
    // request was queued, so both can go here.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "idle_inhibitor: no Wayland display\n");
        return 1;
    }
    Client c;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &c);
    // Returns once the compositor has announced its globals, so a pointer still null after it is
    // truly not on offer.
    wl_display_roundtrip(display);
    if (!c.compositor || !c.shm || !c.wmBase || !c.inhibitManager) {
        std::fprintf(stderr, "idle_inhibitor: the compositor offers no xdg-shell or no idle inhibitor\n");
        return 1;
    }
    xdg_wm_base_add_listener(c.wmBase, &WmBaseListener, nullptr);
    wl_surface* surface = wl_compositor_create_surface(c.compositor);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(c.wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &SurfaceListener, &c);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &ToplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, "idle inhibitor");
    xdg_toplevel_set_app_id(toplevel, "nelisav-idle-inhibitor");
    // This commit carries no buffer: it asks for the first configure, and xdg-shell makes
    // attaching a buffer before that a protocol error.
    wl_surface_commit(surface);
    while (!c.configured && wl_display_dispatch(display) >= 0) {}
    wl_buffer* buffer = GreyBuffer(c.shm);
    if (!buffer) {
        std::fprintf(stderr, "idle_inhibitor: no shared memory for the window\n");
        return 1;
    }
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, Size, Size);
    wl_surface_commit(surface);
    zwp_idle_inhibitor_v1* inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(c.inhibitManager, surface);
    // Ensures the compositor has processed the buffer and the inhibitor before "ready" is printed.
    wl_display_roundtrip(display);
    std::printf("ready\n");
    // Into a pipe stdout is block buffered, so without the flush a waiting reader would not see
    // the line.
    std::fflush(stdout);
    // Pings are answered while the inhibitor is held, so the compositor does
    // not take the window for a hung one.
    int fd = wl_display_get_fd(display);
    for (;;) {
        // select overwrites the set with what is ready, so it is rebuilt on every turn.
        fd_set in;
        FD_ZERO(&in);
        FD_SET(0, &in);
        FD_SET(fd, &in);
        // Sends the pongs queued by the last dispatch before select sleeps.
        wl_display_flush(display);
        if (select(fd + 1, &in, nullptr, nullptr, nullptr) < 0) break;
        if (FD_ISSET(fd, &in) && wl_display_dispatch(display) < 0) break;
        if (FD_ISSET(0, &in)) {
            char ch;
            // Input bytes are discarded one per turn; 0 means stdin was closed.
            if (read(0, &ch, 1) <= 0) break;
        }
    }
    // Torn down from the inside out: xdg-shell wants the toplevel gone before its xdg_surface, and
    // that before the wl_surface.
    zwp_idle_inhibitor_v1_destroy(inhibitor);
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(xdgSurface);
    wl_surface_destroy(surface);
    wl_buffer_destroy(buffer);
    wl_display_disconnect(display);
    return 0;
}
