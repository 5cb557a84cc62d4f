// The -window frame's title bar and borders, so that it can be moved,
// resized and closed with the mouse. libdecor makes the frame's xdg toplevel
// and settles who draws them: the compositor, where it offers server-side
// decorations (xdg-decoration) and says it draws them, else libdecor itself,
// on surfaces of its own; a compositor may change its answer while the window
// is up (sway's `border csd`), and libdecor follows it at the next configure.
// Only where libdecor cannot be had is the frame a plain toplevel, which asks
// the compositor for its decorations. The full-screen saver never gets any.
#include <libdecor.h>

#include "platform/wayland/wl_state.h"

namespace plat::wayland {
namespace {

void OnDecorError(libdecor*, libdecor_error, const char* message) { SayFailed("%s", message); }
libdecor_interface decorInterface = {OnDecorError, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

// The compositor's size (none: the one it has), given to libdecor, which acks it; then shown as any frame's.
void OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    auto* n = static_cast<Native*>(data);
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height) || width <= 0 || height <= 0) {
        width = n->width;
        height = n->height;
    }
    libdecor_state* content = libdecor_state_new(width, height);
    libdecor_frame_commit(frame, content, configuration);
    libdecor_state_free(content);
    FrameConfigured(*n, width, height);
}
void OnFrameClose(libdecor_frame*, void* data) { static_cast<Native*>(data)->closeRequested = true; }
// The decorations changed, on subsurfaces that follow the frame's own commits.
void OnFrameCommit(libdecor_frame*, void* data) { wl_surface_commit(static_cast<Native*>(data)->surface); }
void OnDismissPopup(libdecor_frame*, const char*, void*) {}
libdecor_frame_interface frameInterface = {OnFrameConfigure, OnFrameClose, OnFrameCommit, OnDismissPopup,
                                           {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

}  // namespace

void BindDecorationManager(wl_registry* r, uint32_t name) {
    state.decorationManager = static_cast<zxdg_decoration_manager_v1*>(
        wl_registry_bind(r, name, &zxdg_decoration_manager_v1_interface, 1));
}

void DestroyDecorationManager() {
    if (state.decorationManager) zxdg_decoration_manager_v1_destroy(state.decorationManager);
    state.decorationManager = nullptr;
}

void AskServerDecorations(Native& n) {
    if (!state.decorationManager || !n.toplevel) return;
    n.serverDecoration = zxdg_decoration_manager_v1_get_toplevel_decoration(state.decorationManager, n.toplevel);
    zxdg_toplevel_decoration_v1_set_mode(n.serverDecoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}

bool MakeDecoratedFrame(Native& n, const char* title) {
    if (!state.decorContext) state.decorContext = libdecor_new(state.dpy, &decorInterface);
    if (!state.decorContext) return false;
    n.decorFrame = libdecor_decorate(state.decorContext, n.surface, &frameInterface, &n);
    if (!n.decorFrame) return false;
    libdecor_frame_set_app_id(n.decorFrame, "nelisav");
    libdecor_frame_set_title(n.decorFrame, title && *title ? title : "nelisav");
    libdecor_frame_set_min_content_size(n.decorFrame, 64, 64);
    libdecor_frame_map(n.decorFrame);
    return true;
}

// Before the surface goes: libdecor's toplevel and surfaces with the frame, its
// connection state once no frame is left (only one -window frame is ever made).
void DropDecorations(Native& n) {
    if (n.serverDecoration) zxdg_toplevel_decoration_v1_destroy(n.serverDecoration);
    n.serverDecoration = nullptr;
    if (!n.decorFrame) return;
    libdecor_frame_unref(n.decorFrame);
    n.decorFrame = nullptr;
    for (const Native& other : state.natives)
        if (other.used && other.decorFrame) return;
    libdecor_unref(state.decorContext);
    state.decorContext = nullptr;
}

}  // namespace plat::wayland
