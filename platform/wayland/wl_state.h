// The Wayland display's one state: the connection, its globals, the outputs,
// the surfaces with their buffers, and where the pointer and the keyboard
// are. Start() fills it (wl_loop.cpp); Close() destroys every Wayland object
// it holds and then resets it with `state = {}`, so nothing in it outlives the
// connection. Internal to platform/wayland: the files of this folder share it
// and the small set of calls below.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/portable/surface.h"
#include "platform/wayland/wl_backend.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "wlr-output-power-management-unstable-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

struct libdecor;
struct libdecor_frame;

namespace plat::wayland {

struct Output {
    wl_output* output;
    zxdg_output_v1* xdgOutput;   // where the compositor has them: the output's place in its layout
    zwlr_output_power_v1* power; // where the compositor has it (wlroots): whether the output is on
    bool off;
    uint8_t surfaces;            // the natives on it, a bit each (by their place in the table)
    uint32_t name;
    int x, y;                    // in the compositor's layout
    int modeWidth, modeHeight;
    int scale;
    int logicalWidth, logicalHeight;   // from the xdg output; 0 when none said
};
constexpr int MaxOutputs = 8;

enum class Kind : uint8_t { Frame, FullScreen };

// A buffer is handed to the compositor at a commit and may be written again only
// after it released it. The newest picture is in the buffer committed last
// (the current one); the other keeps the list of rectangles it lacks of it, so
// that reusing it brings only those up to date. A compositor that copies a
// shared-memory buffer when it paints lets it go before the frame callback of
// its commit (mutter): until that callback no commit could be made anyway, so
// a change that finds the buffer still held waits for the next present (a
// fill, for the callback), and one buffer does. One that reads the buffer
// while it paints (wlroots' pixman renderer) holds it until the next commit,
// so frames take turns between two buffers, each lacking the rectangles of the
// frame before. Those are drawn from the playfield with the frame's own
// changes, rather than copied from the other buffer: the playfield was drawn a
// moment ago and is still in the caches, the other buffer's rows have not been
// touched for a frame. A buffer's pages are first written when it is first
// needed, so the second costs no memory where it is never used; a present that
// finds both held keeps its rectangles for the next one.
constexpr int BufferCount = 2;
constexpr int MaxWaitingFills = 4;
constexpr int MaxBufferRects = 64;
struct Buffer {
    wl_buffer* buffer;
    uint32_t* pixels;
    bool busy;
    bool all;          // lacks everything (never written yet, after SizeBuffers)
    int count;
    Rect rects[MaxBufferRects];
};

struct Native {
    bool used;
    Kind kind;
    Window owner;      // the window whose procedure hears input and draws here (none yet for a frame)
    int output;        // full screen: the output it covers
    wl_surface* surface;
    xdg_surface* xdgSurface;
    xdg_toplevel* toplevel;
    zwlr_layer_surface_v1* layer;
    zxdg_toplevel_decoration_v1* serverDecoration;   // the frame's, where the compositor draws them
    libdecor_frame* decorFrame;                      // the frame's, where libdecor does (it owns the toplevel)
    bool configured;
    int width, height;                 // the surface's size
    int pendingWidth, pendingHeight;   // a toplevel's configure, until its xdg_surface configure
    bool resized;                      // a frame's new size, handed on after the events are read
    bool closeRequested;
    Buffer buffers[BufferCount];
    int current;                       // the buffer with the newest picture; -1: none yet (black)
    int committed;                     // the buffer committed last; -1: none since the buffers were made
    bool holdsPastFrame;               // the compositor still held the committed buffer when its frame callback
                                       // came: frames take turns between the two buffers
    bool plainBlack;                   // the buffers' black is shown, and no present or other fill came since:
                                       // a black fill changes nothing (the outputs beside the playfield's)
    int fillCount;                     // fills waiting for the current buffer's release, in order
    Rect fills[MaxWaitingFills];
    uint32_t fillPixels[MaxWaitingFills];
    bool lacking;                      // the next present copies it all: a change found no free buffer and did not
                                       // fit in `missed`, or a fill left the window unlike the playfield
    int missedCount;                   // playfield rectangles that changed while no buffer could take them: the
    Rect missed[MaxBufferRects];       // next present draws them with its own
    int bufferWidth, bufferHeight;
    wl_shm_pool* pool;
    void* poolMemory;
    size_t poolBytes;
    bool damageAll;                    // since the last commit
    int damageCount;
    Rect damage[MaxBufferRects];
    wl_callback* frameCallback;        // asked with the last commit: the next one waits for it
    bool showsScene;                   // presented to each tick: it paces the run
    int presentsWaiting;               // presents since then whose picture waits for the callback
    bool motionPending;
    int motionX, motionY;
};
constexpr int MaxNatives = 8;

struct State {
    wl_display* dpy;
    wl_registry* registry;
    wl_compositor* compositor;
    wl_shm* shm;
    wl_seat* seat;
    xdg_wm_base* wmBase;
    zwlr_layer_shell_v1* layerShell;
    zxdg_output_manager_v1* outputManager;
    zwlr_output_power_manager_v1* powerManager;
    zxdg_decoration_manager_v1* decorationManager;
    libdecor* decorContext;
    wl_pointer* pointer;
    wl_keyboard* keyboard;
    xkb_context* xkb;
    xkb_keymap* keymap;
    xkb_state* keyState;

    Output outputs[MaxOutputs];
    int outputCount;

    Native natives[MaxNatives];
    Native* screenFrame;   // the -window frame the run is drawn at the size of

    Native* pointerOver;
    Native* keyboardOn;
    Native* focusLeft;     // left during this read; lost unless it came back to one of ours
    bool pointerSeen;
    int pointerFirstX, pointerFirstY;   // where it was first seen, in the layout
    int pointerX, pointerY;             // where it is now, in the layout
};
extern State state;

// ---- the loop, and the ties to the parts shared with the X11 display (wl_loop.cpp) ----
// The compositor went away: one line, and the lost-display status.
[[noreturn]] void LostDisplay();
// The compositor cannot run the saver (it lacks what it needs): one line naming what, and the same status.
[[noreturn]] void Unusable(const char* why, const char* detail = nullptr);
// One line on stderr, in the user's language, naming what failed (detail fills the text's %s).
void SayFailed(const char* text, const char* detail = nullptr);
// The shared settings dialog's window: given its slot (true) when w is it; moved where the window core says.
bool AdoptDialog(Window w, const char* className);
void MoveDialog(Window w, const Rect& screen);

// ---- outputs (wl_outputs.cpp) ----
int LogicalWidth(const Output& o);
int LogicalHeight(const Output& o);
void AddOutput(wl_registry* r, uint32_t name, uint32_t version);
void FollowOutputs();                      // the xdg output manager came: every output asks it for its place
void RemoveOutput(uint32_t name);
int OutputAt(const Rect& screen);          // the output at a window's top left corner, else the first
void BindPowerManager(wl_registry* r, uint32_t name);   // and every output asks it whether it is on
void FollowSurfaceOutputs(Native& n);      // which outputs the surface is on, from its enter and leave
void ForgetSurfaceOutputs(const Native& n);
bool ScenesOnDarkOutputs();                // every surface showing the scene is only on outputs that are off
void DestroyOutputs();
void ScreenSizeHook(int32_t* width, int32_t* height);
int MonitorsHook(Rect* out, int max);

// ---- buffers and the present (wl_present.cpp) ----
bool SizeBuffers(Native& n);
void DropBuffers(Native& n);
void ShowAfterConfigure(Native& n);
void PresentHook(Window w, const portable::Surface& src, const Rect& srcRect, const Rect& dstRect,
                 const portable::Damage& damage);
void FillHook(Window w, const Rect& r, uint32_t pixel);
bool TimersHeldHook();
void StopPacing(Native& n);   // the surface is hidden or going: no callback is awaited

// ---- shell surfaces (wl_shell.cpp) ----
void BindWmBase(wl_registry* r, uint32_t name);
Native* NativeOfWindow(Window w);
Native* NativeOfSurface(wl_surface* s);
uintptr_t SlotOf(const Native& n);
void DestroySurface(Native& n);
bool CreateNativeHook(Window w);
void DestroyNativeHook(Window w);
void ShowNativeHook(Window w, bool visible);
void MoveNativeHook(Window w, const Rect& screen);
unsigned long TrialFrame(int width, int height, const char* title);
Window Adopt(unsigned long id, const char** why);
void UseAsScreen(unsigned long id);

void FrameConfigured(Native& n, int width, int height);   // a frame's configure, at its new size (0: unchanged)

// ---- the -window frame's decorations (wl_decor.cpp) ----
void BindDecorationManager(wl_registry* r, uint32_t name);
void DestroyDecorationManager();
void AskServerDecorations(Native& n);                      // before the toplevel's first commit
bool MakeDecoratedFrame(Native& n, const char* title);     // false: none by libdecor here, make a plain toplevel
void DropDecorations(Native& n);

// ---- input (wl_input.cpp) ----
void BindSeat(wl_registry* r, uint32_t name, uint32_t version);
bool TakesInput(const Native* n);
void DestroyInput();   // pointer, keyboard, seat and the keymap
bool CursorPosHook(Point* p);

}  // namespace plat::wayland
