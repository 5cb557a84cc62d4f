// A small Wayland compositor that stands for a wlroots one on real outputs
// (sway on DRM), whose output power the headless backend cannot change: it
// shows full-screen xdg toplevels on its outputs (640x480 each, given on the
// command line as their count), tells a client whether each output is on
// through wlroots' output power protocol, and, as sway headless does, keeps
// answering every frame callback 16 ms after the commit whatever the power.
// Prints its socket's name, then reads commands on stdin, one a line:
// "off N" / "on N" (output N, from 1, turned off or on: said to every
// client), "commits" (prints the number of commits that brought a buffer).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <wayland-server.h>

#include "wlr-output-power-management-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace {

// Runs on one libwayland event loop in a single thread: client requests, a repeating timer and
// stdin all work on the global c, so nothing needs a lock. Surface requests only gather state in a
// Surface slot until Commit applies it; frame callbacks then move from the surface's own list to
// the shared one, which Tick empties. Each Output lists the resources clients made for it, and
// ReadCommand walks that list to tell of a power change. Power takes no part in the commit and
// tick path, so an output that is off still gets its frames answered. The list heads must be set
// up before the loop runs.
constexpr int OutputWidth = 640, OutputHeight = 480, MaxOutputs = 4, MaxSurfaces = 64;

struct Output {
    wl_global* global;
    wl_list resources;   // wl_output resources, for the surface's enter
    wl_list powers;      // zwlr_output_power_v1 resources
    bool off;
};

struct Surface {
    wl_resource* resource;
    wl_resource* pending;     // the buffer attached since the last commit
    bool attached;
    wl_resource* shown;       // the committed buffer, released at the next one
    wl_list callbacks;        // asked since the last commit
    wl_resource* xdgSurface;
    wl_resource* toplevel;
    int output;               // where it is full screen (0 unless set_fullscreen said)
    // Both are set once and never cleared: a surface gets one configure and one round of enter
    // events in its life.
    bool configured, entered;
};

struct Compositor {
    wl_display* display;
    Output outputs[MaxOutputs];
    Surface surfaces[MaxSurfaces];   // never reused: a resource ended in any order finds its surface still there
    int surfaceCount;
    int outputCount;
    wl_list frameCallbacks;   // committed, answered by the next tick
    wl_event_source* tick;
    long commits;
    // Raised before each configure, so the first one sent carries 1. AckConfigure ignores what
    // comes back.
    uint32_t serial;
} c;

void Destroy(wl_client*, wl_resource* r) { wl_resource_destroy(r); }
void NoRegion(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
// libwayland calls requests by their position in such a table, so the entries here and in the
// tables below must keep the protocol's order. NoRegion serves both add and subtract.
const struct wl_region_interface regionImpl = {Destroy, NoRegion, NoRegion};

// ---- surfaces ----
void Attach(wl_client*, wl_resource* r, wl_resource* buffer, int32_t, int32_t) {
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(r));
    // Only noted here; the flag is needed because a null buffer is a valid attach, which takes the
    // content away, and differs from no attach at all.
    s->pending = buffer;
    s->attached = true;
}
void Damage(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
// A callback may sit in its surface's list or in c.frameCallbacks when it ends. Removing the link
// works for either, so a client that disconnects leaves no dead entry for Tick.
void UnlinkCallback(wl_resource* r) { wl_list_remove(wl_resource_get_link(r)); }
void Frame(wl_client* client, wl_resource* r, uint32_t id) {
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(r));
    wl_resource* cb = wl_resource_create(client, &wl_callback_interface, 1, id);
    wl_resource_set_implementation(cb, nullptr, nullptr, UnlinkCallback);
    // Inserting after prev appends at the tail, so callbacks are answered in the order they were
    // asked for.
    wl_list_insert(s->callbacks.prev, wl_resource_get_link(cb));
}
void SetRegion(wl_client*, wl_resource*, wl_resource*) {}
void SendConfigure(Surface* s) {
    wl_array states;
    wl_array_init(&states);
    *static_cast<uint32_t*>(wl_array_add(&states, sizeof(uint32_t))) = XDG_TOPLEVEL_STATE_FULLSCREEN;
    // The toplevel's size and state come first, since the xdg_surface configure below closes the
    // sequence and makes the client act on it. The array can be released in between because
    // sending has already copied it.
    xdg_toplevel_send_configure(s->toplevel, OutputWidth, OutputHeight, &states);
    wl_array_release(&states);
    xdg_surface_send_configure(s->xdgSurface, ++c.serial);
    s->configured = true;
}
void Commit(wl_client* client, wl_resource* r) {
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(r));
    // The client's first commit after making its toplevel, still without a buffer, is what asks
    // for a configure; xdg-shell lets it attach a buffer only after that.
    if (s->toplevel && !s->configured) SendConfigure(s);
    if (s->attached) {
        // The old buffer goes back to the client only when another one, or none, takes its place.
        // Attaching the same buffer again sends no release, as it is still shown.
        if (s->shown && s->shown != s->pending) wl_buffer_send_release(s->shown);
        s->shown = s->pending;
        s->attached = false;
        // Commits that only carry damage or a frame request do not count, nor does one that
        // attaches null. Attaching the same buffer again does count.
        if (s->shown) ++c.commits;
    }
    // Waits for the first buffer, by which time SetFullscreen can have chosen the output. Enter
    // must name the client's own wl_output resource, so other clients' resources are skipped; a
    // client that bound the output twice hears it for both.
    if (s->shown && !s->entered) {
        wl_resource* output;
        wl_resource_for_each(output, &c.outputs[s->output].resources) {
            if (wl_resource_get_client(output) == client) wl_surface_send_enter(r, output);
        }
        s->entered = true;
    }
    wl_list_insert_list(c.frameCallbacks.prev, &s->callbacks);
    // wl_list_insert_list leaves the emptied list's head pointing at entries that now belong to
    // the other list. Without this init the next Frame would link into the wrong one.
    wl_list_init(&s->callbacks);
}
void SetInt(wl_client*, wl_resource*, int32_t) {}
void Offset(wl_client*, wl_resource*, int32_t, int32_t) {}
const struct wl_surface_interface surfaceImpl = {Destroy, Attach, Damage, Frame, SetRegion, SetRegion, Commit,
                                                  SetInt, SetInt, Damage, Offset};
void FreeSurface(wl_resource* r) {
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(r));
    wl_resource *cb, *next;
    // Only callbacks not yet committed are left here; those already handed to c.frameCallbacks
    // still get their answer from Tick. Each destroy unlinks its entry, hence the safe form of the
    // loop.
    wl_resource_for_each_safe(cb, next, &s->callbacks) wl_resource_destroy(cb);
}

void CreateSurface(wl_client* client, wl_resource* r, uint32_t id) {
    // Slots are counted over the whole run and all clients, so the 65th surface gets a no-memory
    // error even if earlier ones are gone.
    if (c.surfaceCount == MaxSurfaces) {
        wl_client_post_no_memory(client);
        return;
    }
    Surface* s = &c.surfaces[c.surfaceCount++];
    s->resource = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(r), id);
    // The slot is otherwise zero from static storage, which means no buffer, no toplevel and
    // output 0. A list head must point at itself, so it needs this before Frame or Commit touches
    // it.
    wl_list_init(&s->callbacks);
    wl_resource_set_implementation(s->resource, &surfaceImpl, s, FreeSurface);
}
void CreateRegion(wl_client* client, wl_resource* r, uint32_t id) {
    wl_resource* region = wl_resource_create(client, &wl_region_interface, wl_resource_get_version(r), id);
    wl_resource_set_implementation(region, &regionImpl, nullptr, nullptr);
}
const struct wl_compositor_interface compositorImpl = {CreateSurface, CreateRegion};

// ---- xdg shell: full-screen toplevels only ----
void NoString(wl_client*, wl_resource*, const char*) {}
void NoObject(wl_client*, wl_resource*, wl_resource*) {}
void NoSize(wl_client*, wl_resource*, int32_t, int32_t) {}
void NoRequest(wl_client*, wl_resource*) {}
void ShowMenu(wl_client*, wl_resource*, wl_resource*, uint32_t, int32_t, int32_t) {}
void Move(wl_client*, wl_resource*, wl_resource*, uint32_t) {}
void Resize(wl_client*, wl_resource*, wl_resource*, uint32_t, uint32_t) {}
void SetFullscreen(wl_client*, wl_resource* r, wl_resource* output) {
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(r));
    // Finds the output by the Output pointer BindOutput stored in the resource. A null output,
    // where the client leaves the choice to the compositor, skips the loop and keeps the present
    // one.
    for (int i = 0; i < c.outputCount && output; ++i)
        if (wl_resource_get_user_data(output) == &c.outputs[i]) s->output = i;
}
const struct xdg_toplevel_interface toplevelImpl = {Destroy,  NoObject, NoString,     NoString,      ShowMenu,
                                                     Move,     Resize,   NoSize,       NoSize,        NoRequest,
                                                     NoRequest, SetFullscreen, NoRequest, NoRequest};
void ForgetToplevel(wl_resource* r) {
    // Commit tests this pointer before it sends a configure, so it must not outlive the resource.
    if (auto* s = static_cast<Surface*>(wl_resource_get_user_data(r))) s->toplevel = nullptr;
}

void GetToplevel(wl_client* client, wl_resource* r, uint32_t id) {
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(r));
    s->toplevel = wl_resource_create(client, &xdg_toplevel_interface, 1, id);
    wl_resource_set_implementation(s->toplevel, &toplevelImpl, s, ForgetToplevel);
}
void GetPopup(wl_client*, wl_resource* r, uint32_t, wl_resource*, wl_resource*) {
    // A protocol error ends the client's connection, so no resource has to be made for the new id.
    wl_resource_post_error(r, XDG_WM_BASE_ERROR_ROLE, "no popups here");
}
void SetGeometry(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}
void AckConfigure(wl_client*, wl_resource*, uint32_t) {}
const struct xdg_surface_interface xdgSurfaceImpl = {Destroy, GetToplevel, GetPopup, SetGeometry, AckConfigure};

void CreatePositioner(wl_client*, wl_resource* r, uint32_t) {
    wl_resource_post_error(r, XDG_WM_BASE_ERROR_ROLE, "no positioners here");
}
void GetXdgSurface(wl_client* client, wl_resource*, uint32_t id, wl_resource* surface) {
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(surface));
    s->xdgSurface = wl_resource_create(client, &xdg_surface_interface, 1, id);
    wl_resource_set_implementation(s->xdgSurface, &xdgSurfaceImpl, s, nullptr);
}
void Pong(wl_client*, wl_resource*, uint32_t) {}
const struct xdg_wm_base_interface wmBaseImpl = {Destroy, CreatePositioner, GetXdgSurface, Pong};

// ---- outputs and their power ----
void UnlinkResource(wl_resource* r) { wl_list_remove(wl_resource_get_link(r)); }
void BindOutput(wl_client* client, void* data, uint32_t version, uint32_t id) {
    auto* o = static_cast<Output*>(data);
    wl_resource* r = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, nullptr, o, UnlinkResource);
    wl_list_insert(&o->resources, wl_resource_get_link(r));
    // Outputs stand side by side from left to right: the first has x 0, the second 640, the third
    // 1280.
    wl_output_send_geometry(r, static_cast<int32_t>(o - c.outputs) * OutputWidth, 0, 0, 0, 0, "test", "test", 0);
    // The refresh rate is in millihertz, so 60000 is 60 Hz.
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, OutputWidth, OutputHeight, 60000);
    // Scale and done exist only from version 2 of wl_output; a client that bound version 1 must
    // not be sent them.
    if (version >= 2) {
        wl_output_send_scale(r, 1);
        wl_output_send_done(r);
    }
}

// A client's wish to change the power is ignored; only the commands on stdin change it.
void SetMode(wl_client*, wl_resource*, uint32_t) {}
const struct zwlr_output_power_v1_interface powerImpl = {SetMode, Destroy};
void GetOutputPower(wl_client* client, wl_resource*, uint32_t id, wl_resource* output) {
    auto* o = static_cast<Output*>(wl_resource_get_user_data(output));
    wl_resource* r = wl_resource_create(client, &zwlr_output_power_v1_interface, 1, id);
    wl_resource_set_implementation(r, &powerImpl, o, UnlinkResource);
    wl_list_insert(&o->powers, wl_resource_get_link(r));
    // The present mode is said at once, so a client that asks after an "off" still learns of it.
    // Later changes reach it through the list it was just put in.
    zwlr_output_power_v1_send_mode(r, o->off ? ZWLR_OUTPUT_POWER_V1_MODE_OFF : ZWLR_OUTPUT_POWER_V1_MODE_ON);
}
const struct zwlr_output_power_manager_v1_interface powerManagerImpl = {GetOutputPower, Destroy};

// Pairs an interface with its request table. The table is untyped, so nothing checks that the two
// belong together.
struct Offer {
    const wl_interface* interface;
    const void* implementation;
};
const Offer offers[] = {{&wl_compositor_interface, &compositorImpl},
                        {&xdg_wm_base_interface, &wmBaseImpl},
                        {&zwlr_output_power_manager_v1_interface, &powerManagerImpl}};
void Bind(wl_client* client, void* data, uint32_t version, uint32_t id) {
    auto* offer = static_cast<const Offer*>(data);
    wl_resource* r = wl_resource_create(client, offer->interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, offer->implementation, nullptr, nullptr);
}

// ---- the pace, and the commands ----
int Tick(void*) {
    wl_resource *cb, *next;
    // The done event ends a wl_callback, so its resource is destroyed right after, and that also
    // unlinks it from the list being walked.
    wl_resource_for_each_safe(cb, next, &c.frameCallbacks) {
        wl_callback_send_done(cb, 0);
        wl_resource_destroy(cb);
    }
    // The timer fires once per setting and must be armed again here, or all frame callbacks would
    // stop after the first tick.
    wl_event_source_timer_update(c.tick, 16);
    return 0;
}

int ReadCommand(int fd, uint32_t, void*) {
    // Keeps an unfinished line between calls, since a read may end in the middle of one. A line
    // can have at most 62 characters before its newline: with 63 bytes held and no newline, read
    // is given size 0, returns 0 and ends the server as the end of input does.
    static char line[64];
    static size_t used;
    ssize_t n = read(fd, line + used, sizeof line - 1 - used);
    if (n <= 0) {
        wl_display_terminate(c.display);
        return 0;
    }
    used += static_cast<size_t>(n);
    char* end;
    while ((end = static_cast<char*>(std::memchr(line, '\n', used)))) {
        *end = '\0';
        int which = 0;
        bool off = std::sscanf(line, "off %d", &which) == 1;
        if (off || std::sscanf(line, "on %d", &which) == 1) {
            // Commands count outputs from 1, the array from 0. A number out of range changes
            // nothing but is still answered "ok".
            if (which >= 1 && which <= c.outputCount) {
                Output& o = c.outputs[which - 1];
                o.off = off;
                wl_resource* r;
                wl_resource_for_each(r, &o.powers) {
                    zwlr_output_power_v1_send_mode(r, off ? ZWLR_OUTPUT_POWER_V1_MODE_OFF
                                                          : ZWLR_OUTPUT_POWER_V1_MODE_ON);
                }
                // Sends the events out before "ok" is printed, so whoever reads the answer knows
                // they have already been written to the clients' sockets.
                wl_display_flush_clients(c.display);
            }
            std::printf("ok\n");
        } else if (!std::strcmp(line, "commits")) {
            std::printf("%ld\n", c.commits);
        }
        std::fflush(stdout);
        // With "off 2\non" held, used is 8 and the newline is at 5, so rest is 8 - 6 = 2 and "on"
        // moves to the front to await its remainder.
        size_t rest = used - static_cast<size_t>(end + 1 - line);
        std::memmove(line, end + 1, rest);
        used = rest;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    c.display = wl_display_create();
    const char* socket = c.display ? wl_display_add_socket_auto(c.display) : nullptr;
    if (!socket) return 1;
    c.outputCount = argc > 1 ? std::atoi(argv[1]) : 1;
    // atoi gives 0 for text that is no number, so that ends here with 2 as well.
    if (c.outputCount < 1 || c.outputCount > MaxOutputs) return 2;
    wl_list_init(&c.frameCallbacks);
    // libwayland itself serves wl_shm and its buffers, which is why the offers table has no entry
    // for it.
    wl_display_init_shm(c.display);
    for (const Offer& offer : offers)
        wl_global_create(c.display, offer.interface, offer.interface == &wl_compositor_interface ? 4 : 1,
                         const_cast<Offer*>(&offer), Bind);
    for (int i = 0; i < c.outputCount; ++i) {
        Output& o = c.outputs[i];
        wl_list_init(&o.resources);
        wl_list_init(&o.powers);
        o.global = wl_global_create(c.display, &wl_output_interface, 2, &o, BindOutput);
    }
    wl_event_loop* loop = wl_display_get_event_loop(c.display);
    c.tick = wl_event_loop_add_timer(loop, Tick, nullptr);
    wl_event_source_timer_update(c.tick, 16);
    wl_event_loop_add_fd(loop, STDIN_FILENO, WL_EVENT_READABLE, ReadCommand, nullptr);
    std::printf("%s\n", socket);
    // stdout is fully buffered when it is a pipe, so without the flush the reader would wait for
    // the name while the loop runs.
    std::fflush(stdout);
    wl_display_run(c.display);
    wl_display_destroy(c.display);
    return 0;
}
