// The compositor's outputs: where each lies in its layout and at what size,
// from wl_output and, where the compositor has it, the xdg output (whose
// position is the real one on compositors that leave wl_output's at 0, 0);
// whether each is on (wlroots' output power), and which of the saver's
// surfaces are on it.
#include "platform/wayland/wl_state.h"

namespace plat::wayland {
namespace {

void OnOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {
    auto* o = static_cast<Output*>(data);
    o->x = x;
    o->y = y;
}
void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    auto* o = static_cast<Output*>(data);
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    o->modeWidth = width;
    o->modeHeight = height;
}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = factor; }
void OnOutputText(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale, OnOutputText,
                                           OnOutputText};

// wl_output's own position is 0, 0 on some compositors (sway): the xdg output has the real one.
void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->x = x;
    o->y = y;
}
void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->logicalWidth = width;
    o->logicalHeight = height;
}
void OnXdgOutputDone(void*, zxdg_output_v1*) {}
void OnXdgOutputText(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgOutputDone, OnXdgOutputText,
                                                   OnXdgOutputText};

// A wlroots compositor says here when an output goes off or comes back: the
// run is held while its scene is only on outputs that are off, whatever frame
// callbacks the compositor still sends.
void OnPowerMode(void* data, zwlr_output_power_v1*, uint32_t mode) {
    static_cast<Output*>(data)->off = mode == ZWLR_OUTPUT_POWER_V1_MODE_OFF;
}
// Another client controls the output's power, or it went: its power is no longer told.
void OnPowerFailed(void* data, zwlr_output_power_v1* power) {
    auto* o = static_cast<Output*>(data);
    zwlr_output_power_v1_destroy(power);
    o->power = nullptr;
    o->off = false;
}
const zwlr_output_power_v1_listener powerListener = {OnPowerMode, OnPowerFailed};

void FollowOutput(Output& o) {
    if (state.powerManager && !o.power) {
        o.power = zwlr_output_power_manager_v1_get_output_power(state.powerManager, o.output);
        zwlr_output_power_v1_add_listener(o.power, &powerListener, &o);
    }
    if (!state.outputManager || o.xdgOutput) return;
    o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(state.outputManager, o.output);
    zxdg_output_v1_add_listener(o.xdgOutput, &xdgOutputListener, &o);
}

void DestroyOutput(Output& o) {
    if (o.power) zwlr_output_power_v1_destroy(o.power);
    if (o.xdgOutput) zxdg_output_v1_destroy(o.xdgOutput);
    if (o.output) wl_output_destroy(o.output);
}

}  // namespace

// The size the compositor lays the output out at (else the current mode over the scale).
int LogicalWidth(const Output& o) { return o.logicalWidth ? o.logicalWidth : o.modeWidth / (o.scale > 0 ? o.scale : 1); }
int LogicalHeight(const Output& o) {
    return o.logicalHeight ? o.logicalHeight : o.modeHeight / (o.scale > 0 ? o.scale : 1);
}

void AddOutput(wl_registry* r, uint32_t name, uint32_t version) {
    if (state.outputCount == MaxOutputs) return;
    Output& o = state.outputs[state.outputCount++];
    o = Output{};
    o.name = name;
    o.scale = 1;
    o.output = static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, version < 2 ? version : 2));
    wl_output_add_listener(o.output, &outputListener, &o);
    FollowOutput(o);
}

void FollowOutputs() {
    for (int k = 0; k < state.outputCount; ++k) FollowOutput(state.outputs[k]);
}

// An output unplugged: its saver surface gets its layer's "closed"; here it leaves the list.
void RemoveOutput(uint32_t name) {
    Output* outputs = state.outputs;
    for (int i = 0; i < state.outputCount; ++i) {
        if (outputs[i].name != name) continue;
        DestroyOutput(outputs[i]);
        for (int j = i; j + 1 < state.outputCount; ++j) {
            outputs[j] = outputs[j + 1];
            wl_output_set_user_data(outputs[j].output, &outputs[j]);   // the listeners' data moved with it
            if (outputs[j].xdgOutput) zxdg_output_v1_set_user_data(outputs[j].xdgOutput, &outputs[j]);
            if (outputs[j].power) zwlr_output_power_v1_set_user_data(outputs[j].power, &outputs[j]);
        }
        --state.outputCount;
        for (Native& n : state.natives)
            if (n.used && n.kind == Kind::FullScreen && n.output > i) --n.output;
        return;
    }
}

// In saver coordinates: the first output's corner is 0, 0.
int OutputAt(const Rect& screen) {
    const Output* outputs = state.outputs;
    for (int i = 0; i < state.outputCount; ++i)
        if (outputs[i].x - outputs[0].x == screen.left && outputs[i].y - outputs[0].y == screen.top) return i;
    return 0;
}

void DestroyOutputs() {
    for (int i = 0; i < state.outputCount; ++i) DestroyOutput(state.outputs[i]);
    if (state.outputManager) zxdg_output_manager_v1_destroy(state.outputManager);
    if (state.powerManager) zwlr_output_power_manager_v1_destroy(state.powerManager);
}

void BindPowerManager(wl_registry* r, uint32_t name) {
    state.powerManager = static_cast<zwlr_output_power_manager_v1*>(
        wl_registry_bind(r, name, &zwlr_output_power_manager_v1_interface, 1));
    FollowOutputs();
}

namespace {

static_assert(MaxNatives <= 8, "Output::surfaces keeps a bit per native");
uint8_t SurfaceBit(const Native& n) { return static_cast<uint8_t>(1u << (&n - state.natives)); }

Output* OutputOf(wl_output* output) {
    for (int i = 0; i < state.outputCount; ++i)
        if (state.outputs[i].output == output) return &state.outputs[i];
    return nullptr;
}

void OnSurfaceEnter(void* data, wl_surface*, wl_output* output) {
    if (Output* o = OutputOf(output)) o->surfaces |= SurfaceBit(*static_cast<Native*>(data));
}
void OnSurfaceLeave(void* data, wl_surface*, wl_output* output) {
    if (Output* o = OutputOf(output)) o->surfaces &= static_cast<uint8_t>(~SurfaceBit(*static_cast<Native*>(data)));
}
const wl_surface_listener surfaceListener = {OnSurfaceEnter, OnSurfaceLeave};

// On no output that is on. A surface the compositor has put on no output yet
// (or took off them all as it turned them off) counts as on every output.
bool OnlyOnDarkOutputs(const Native& n) {
    bool placed = false;
    for (int i = 0; i < state.outputCount; ++i) {
        if (!(state.outputs[i].surfaces & SurfaceBit(n))) continue;
        placed = true;
        if (!state.outputs[i].off) return false;
    }
    if (placed) return true;
    for (int i = 0; i < state.outputCount; ++i)
        if (!state.outputs[i].off) return false;
    return state.outputCount > 0;
}

}  // namespace

void FollowSurfaceOutputs(Native& n) { wl_surface_add_listener(n.surface, &surfaceListener, &n); }

void ForgetSurfaceOutputs(const Native& n) {
    for (int i = 0; i < state.outputCount; ++i) state.outputs[i].surfaces &= static_cast<uint8_t>(~SurfaceBit(n));
}

bool ScenesOnDarkOutputs() {
    bool any = false;
    for (const Native& n : state.natives) {
        if (!n.used || !n.showsScene) continue;
        if (!OnlyOnDarkOutputs(n)) return false;
        any = true;
    }
    return any;
}

void ScreenSizeHook(int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (state.screenFrame && state.screenFrame->used) {
        *width = state.screenFrame->width;
        *height = state.screenFrame->height;
    } else if (state.outputCount > 0) {
        *width = LogicalWidth(state.outputs[0]);
        *height = LogicalHeight(state.outputs[0]);
    }
}

int MonitorsHook(Rect* out, int max) {
    int count = state.outputCount < max ? state.outputCount : max;
    for (int i = 0; i < count; ++i) {
        const Output& o = state.outputs[i];
        out[i] = Rect{o.x, o.y, o.x + LogicalWidth(o), o.y + LogicalHeight(o)};
    }
    return count;
}

}  // namespace plat::wayland
