// A Wayland server that offers only the globals named on its command line
// (wl_compositor, wl_shm, xdg_wm_base) and answers no request: a compositor
// that lacks what the saver needs. Prints its socket's name, then serves
// until it is killed. Clients find a global by its interface's name, so an
// interface without requests is enough for the bind.
#include <cstdio>
#include <cstring>

#include <wayland-server-core.h>

namespace {

const wl_interface offers[] = {
    {"wl_compositor", 4, 0, nullptr, 0, nullptr},
    {"wl_shm", 1, 0, nullptr, 0, nullptr},
    {"xdg_wm_base", 1, 0, nullptr, 0, nullptr},
};

void Bind(wl_client* client, void* data, uint32_t version, uint32_t id) {
    wl_resource_create(client, static_cast<const wl_interface*>(data), static_cast<int>(version), id);
}

}  // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_create();
    const char* socket = display ? wl_display_add_socket_auto(display) : nullptr;
    if (!socket) return 1;
    for (int i = 1; i < argc; ++i) {
        const wl_interface* chosen = nullptr;
        for (const wl_interface& offer : offers)
            if (!std::strcmp(argv[i], offer.name)) chosen = &offer;
        if (!chosen || !wl_global_create(display, chosen, chosen->version, const_cast<wl_interface*>(chosen), Bind)) {
            std::fprintf(stderr, "bare_compositor: cannot offer %s\n", argv[i]);
            return 1;
        }
    }
    std::printf("%s\n", socket);
    std::fflush(stdout);
    wl_display_run(display);
    return 0;
}
