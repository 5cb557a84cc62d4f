// The configuration dialog on GTK 3, built as the dialog module that the
// program loads for /c (dialog_module.h). The window holds what template 2003
// holds: the label, the count box with its up and down arrows, OK, Cancel and
// the line along the bottom. Every decision (what is read, clamped, written,
// where the dialog goes) is the shared dialog procedure's; this file only
// answers its calls and turns clicks and keys into the commands it expects.
#include "platform/portable/dialog_int.h"
#include "platform/desktop/dialog.h"
#include "platform/desktop/dialog_module.h"
#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "nelisav_version.h"
#include "resources/resource_ids.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace plat {
namespace {

constexpr int EditId = NELISAV_COUNT_EDIT;
constexpr int UpDownId = NELISAV_COUNT_SPIN;
// English here; the Japanese texts (the .scr's own) come from po/ja.po.
constexpr const char* DialogTitle = N_("NELI: Knock Out the Monsters");
constexpr const char* CountLabel = N_("Number of monsters");
constexpr const char* CancelText = N_("Cancel");
constexpr const char* BottomLine = NELISAV_CREDIT_LINE;
constexpr uintptr_t ConfigTemplate = NELISAV_CONFIG_DIALOG;
// What GTK takes as it starts (its wake-up pipes, the display's and the
// fonts' files; its libraries' memory), which it aborts without: checked
// before it is started, so that a run short of them says so and ends.
constexpr int DescriptorsForGtk = 8;
constexpr size_t MemoryForGtk = size_t{28} << 20;
// The fonts' configuration parser recurses deeply: the dialog runs on a stack
// of this size whatever the process's own stack limit is, and GTK's helper
// threads get the second (not the stack limit, which may be far smaller or
// larger); all share one malloc arena rather than reserving 64 MiB each.
constexpr size_t DialogStack = size_t{8} << 20;
constexpr size_t HelperStack = size_t{2} << 20;

struct Dialog {
    Window handle;             // the dialog's window in the shared table
    GtkWidget* window;
    GtkWidget* entry;
    DlgProc proc;
    IntPtr result;
    bool ended;
    int rangeLow, rangeHigh;   // the up-down's range; Win32's default is 100 down to 0
};
// Everything the module keeps, in one place: the dialog on screen (made anew
// for each one shown) and what the program told the module when it loaded it.
struct ModuleState {
    Dialog dialog;
    bool up;
    bool logWatched;                  // GLib takes one log writer per process
    const char* backend;
    int screenScale;                  // the display's scale of the saver's pixels (0: the compositor scales)
    const desktop::DialogHost* host;  // the program's window table
};
ModuleState module;

Window Handle() { return module.dialog.handle; }

LResult DialogFrameProc(Window w, Uint message, WParam wParam, LParam lParam) {
    return module.host->defWindowProc(w, message, wParam, lParam);
}

// The table's record of the dialog, at GTK's size for it, placed at 0, 0 as the template says.
Window MakeDialogRecord(int width, int height) {
    WndClass wc{};
    wc.wndProc = DialogFrameProc;
    wc.className = desktop::DialogClassName;
    module.host->registerClass(&wc);   // fails harmlessly when a former dialog registered it
    constexpr Dword Style = NELISAV_CONFIG_DIALOG_STYLE;
    return module.host->createWindow(0, desktop::DialogClassName, desktop::Tr(DialogTitle), Style, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}


void Command(int id) {
    if (module.dialog.proc && !module.dialog.ended) module.dialog.proc(Handle(), WM_COMMAND, static_cast<WParam>(id), 0);
}

// The arrows step within the range and never beyond it; a text outside the
// range (or not a number) is first pulled into it, as the up-down control does.
void Step(int delta) {
    int lo = std::min(module.dialog.rangeLow, module.dialog.rangeHigh), hi = std::max(module.dialog.rangeLow, module.dialog.rangeHigh);
    Uint raw = 0;
    long v = portable::ParseDialogUnsigned(gtk_entry_get_text(GTK_ENTRY(module.dialog.entry)), &raw) ? static_cast<long>(raw) : lo;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    v += delta;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    char text[16];
    std::snprintf(text, sizeof text, "%ld", v);
    gtk_entry_set_text(GTK_ENTRY(module.dialog.entry), text);
    gtk_editable_set_position(GTK_EDITABLE(module.dialog.entry), -1);
}

void OnOk(GtkWidget*, gpointer) { Command(IDOK); }
void OnCancel(GtkWidget*, gpointer) { Command(IDCANCEL); }
void OnUp(GtkWidget*, gpointer) { Step(+1); }
// SIGTERM, SIGINT (Ctrl+C) and SIGHUP end the dialog as Cancel does: nothing stored.
// The program's handlers wake the loop through the pipe watched here.
gboolean OnWake(gint, GIOCondition, gpointer) {
    module.host->clearWake();
    if (module.host->terminationRequested()) Command(IDCANCEL);
    return G_SOURCE_CONTINUE;
}
void OnDown(GtkWidget*, gpointer) { Step(-1); }
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
    Command(IDCANCEL);   // the close box is Cancel
    return TRUE;         // the window goes only through EndDialog
}
gboolean OnWindowKey(GtkWidget*, GdkEventKey* e, gpointer) {
    if (e->keyval == GDK_KEY_Escape) {
        Command(IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
gboolean OnEntryKey(GtkWidget*, GdkEventKey* e, gpointer) {
    if (e->keyval == GDK_KEY_Up || e->keyval == GDK_KEY_KP_Up) { Step(+1); return TRUE; }
    if (e->keyval == GDK_KEY_Down || e->keyval == GDK_KEY_KP_Down) { Step(-1); return TRUE; }
    return FALSE;
}

GtkWidget* ArrowButton(const char* icon, GCallback onClick) {
    GtkWidget* b = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
    gtk_widget_set_can_focus(b, FALSE);   // the template's up-down has no tab stop
    gtk_style_context_add_class(gtk_widget_get_style_context(b), "updown");
    g_signal_connect(b, "clicked", onClick, nullptr);
    return b;
}

void ApplyStyle() {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
        "window { font-family: \"ＭＳ Ｐゴシック\", \"IPAPGothic\", sans-serif; font-size: 9pt; }\n"
        "button.updown { padding: 0 2px; min-height: 8px; min-width: 12px; }\n"
        ".bottomline { font-size: 8pt; }\n", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

void BuildDialog() {
    ApplyStyle();
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), desktop::Tr(DialogTitle));
    gtk_window_set_resizable(GTK_WINDOW(w), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(w), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_NONE);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 8);

    GtkWidget* label = gtk_label_new(desktop::Tr(CountLabel));
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 4);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    g_signal_connect(entry, "key-press-event", G_CALLBACK(OnEntryKey), nullptr);

    GtkWidget* arrows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(arrows), ArrowButton("pan-up-symbolic", G_CALLBACK(OnUp)), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(arrows), ArrowButton("pan-down-symbolic", G_CALLBACK(OnDown)), TRUE, TRUE, 0);
    GtkWidget* countRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(countRow), entry, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(countRow), arrows, FALSE, FALSE, 0);

    GtkWidget* ok = gtk_button_new_with_label("OK");
    GtkWidget* cancel = gtk_button_new_with_label(desktop::Tr(CancelText));
    gtk_widget_set_can_default(ok, TRUE);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnOk), nullptr);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnCancel), nullptr);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
    gtk_box_pack_start(GTK_BOX(buttons), ok, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), cancel, TRUE, TRUE, 0);

    GtkWidget* bottom = gtk_label_new(BottomLine);
    gtk_style_context_add_class(gtk_widget_get_style_context(bottom), "bottomline");
    gtk_label_set_justify(GTK_LABEL(bottom), GTK_JUSTIFY_CENTER);

    gtk_grid_attach(GTK_GRID(grid), label, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), countRow, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), buttons, 0, 1, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), bottom, 0, 2, 2, 1);
    gtk_container_add(GTK_CONTAINER(w), grid);
    gtk_window_set_default(GTK_WINDOW(w), ok);

    g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), nullptr);
    g_signal_connect(w, "key-press-event", G_CALLBACK(OnWindowKey), nullptr);
    module.dialog.window = w;
    module.dialog.entry = entry;
}

bool IsDialog(Window w) { return module.up && w && w == module.dialog.handle; }

GtkWidget* ItemWidget(Window w, int id) {
    if (!IsDialog(w)) return nullptr;
    return id == EditId ? module.dialog.entry : nullptr;
}

void MoveNative(Window w, const Rect& screen) {
    if (!IsDialog(w)) return;
    int g = module.screenScale ? gtk_widget_get_scale_factor(module.dialog.window) : 1;
    gtk_window_move(GTK_WINDOW(module.dialog.window), screen.left / g, screen.top / g);
}

// The display going away ends the dialog as it ends a saver: one line and
// the lost-display status, never GDK's own exit with the OK status.
int OnLostX(::Display*) {
    module.host->exitOnLostDisplay(N_("lost the connection to the X display"));
    return 0;   // never reached: the call leaves the process
}
GLogWriterOutput OnLogMessage(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    // GDK's Wayland side says "Error ... display ..." and leaves; anything else is written as GLib would.
    const char* domain = nullptr;
    const char* text = nullptr;
    for (gsize i = 0; i < count; ++i) {
        if (!std::strcmp(fields[i].key, "GLIB_DOMAIN")) domain = static_cast<const char*>(fields[i].value);
        if (!std::strcmp(fields[i].key, "MESSAGE")) text = static_cast<const char*>(fields[i].value);
    }
    if (domain && !std::strcmp(domain, "Gdk") && text && g_str_has_prefix(text, "Error") && std::strstr(text, "display"))
        module.host->exitOnLostDisplay(N_("lost the connection to the Wayland display"));
    return g_log_writer_default(level, fields, count, data);
}

// Descriptors free below the process's limit (those of the first 64Ki counted).
int FreeDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return DescriptorsForGtk;
    int top = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
    int used = 0;
    for (int fd = 0; fd < top; ++fd) used += fcntl(fd, F_GETFD) >= 0;
    return top - used;
}

bool MemoryForGtkFree() {
    void* room = mmap(nullptr, MemoryForGtk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return false;
    munmap(room, MemoryForGtk);
    return true;
}

// 0 when GTK can start; else the status, its one line said.
IntPtr WhatGtkLacks() {
    if (FreeDescriptors() < DescriptorsForGtk) return module.host->shortOf(N_("file descriptors for the dialog"), EMFILE);
    if (!MemoryForGtkFree()) return module.host->shortOf(N_("memory for the dialog"), ENOMEM);
    return 0;
}

IntPtr RunDialog(DlgProc proc, LParam init) {
    if (IntPtr lack = WhatGtkLacks()) return lack;
    if (!module.logWatched) g_log_set_writer_func(OnLogMessage, nullptr, nullptr);
    module.logWatched = true;
    if (module.backend) gdk_set_allowed_backends(module.backend);   // the display the program chose, not GDK's guess
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "nelisav: %s\n", desktop::Tr(N_("cannot show the dialog on the display")));
        return desktop::LostDisplayStatus;
    }
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(OnLostX);
    module.dialog = Dialog{nullptr, nullptr, nullptr, proc, 0, false, 0, 100};
    BuildDialog();
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(module.dialog.window)));
    gtk_widget_realize(module.dialog.window);
    gtk_window_move(GTK_WINDOW(module.dialog.window), 0, 0);
    // GTK's size is in its own unit, its scale factor (GDK_SCALE, the desktop's
    // XSETTINGS) of screen pixels; the shared procedure centres it on the
    // saver's screen, whose pixels are the display's scale of them. Where the
    // compositor scales (no display scale), GTK's unit is the saver's pixel.
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(module.dialog.window), &width, &height);
    int g = module.screenScale ? gtk_widget_get_scale_factor(module.dialog.window) : 1, s = module.screenScale ? module.screenScale : 1;
    module.dialog.handle = MakeDialogRecord((width * g + s - 1) / s, (height * g + s - 1) / s);
    if (!module.dialog.handle) {
        gtk_widget_destroy(module.dialog.window);
        return -1;
    }
    module.up = true;
    if (proc(Handle(), WM_INITDIALOG, 0, init)) gtk_widget_grab_focus(module.dialog.entry);
    if (!module.dialog.ended) {
        gtk_widget_show(module.dialog.window);
        gtk_window_present(GTK_WINDOW(module.dialog.window));
    }
    int wakeFd = module.host->wakeFd();
    guint wake = wakeFd >= 0 ? g_unix_fd_add(wakeFd, G_IO_IN, OnWake, nullptr) : 0;
    if (module.host->terminationRequested()) Command(IDCANCEL);   // one came before the dialog was up
    while (!module.dialog.ended) gtk_main_iteration();
    if (wake) g_source_remove(wake);
    gtk_widget_destroy(module.dialog.window);
    while (gtk_events_pending()) gtk_main_iteration();
    module.up = false;
    module.host->destroyWindow(module.dialog.handle);
    return module.dialog.result;
}

struct DialogCall {
    DlgProc proc;
    LParam init;
    IntPtr result;
};

void* RunDialogThread(void* arg) {
    auto* call = static_cast<DialogCall*>(arg);
    call->result = RunDialog(call->proc, call->init);
    return nullptr;
}

IntPtr DialogBox(Module, const char* templateName, Window, DlgProc proc, LParam init) {
    if (!proc || module.up || !IsIntResource(templateName) ||
        reinterpret_cast<uintptr_t>(templateName) != ConfigTemplate)
        return -1;
    // The caller waits: GTK runs on the one thread, this one's stack aside.
    DialogCall call{proc, init, -1};
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, HelperStack);
    pthread_setattr_default_np(&attr);
    pthread_attr_setstacksize(&attr, DialogStack);
    pthread_t thread;
    int err = pthread_create(&thread, &attr, RunDialogThread, &call);
    pthread_attr_destroy(&attr);
    if (err) return module.host->shortOf(N_("a thread for the dialog"), err);
    pthread_join(thread, nullptr);
    return call.result;
}

Bool End(Window w, IntPtr result) {
    if (!IsDialog(w)) return False;
    module.dialog.result = result;
    module.dialog.ended = true;
    return True;
}

Bool SetItemInt(Window w, int id, Uint value, Bool isSigned) {
    GtkWidget* item = ItemWidget(w, id);
    if (!item) return False;
    char text[16];
    if (isSigned) std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(value));
    else std::snprintf(text, sizeof text, "%u", value);
    gtk_entry_set_text(GTK_ENTRY(item), text);
    return True;
}

Uint GetItemInt(Window w, int id, Bool* translated, Bool isSigned) {
    GtkWidget* item = ItemWidget(w, id);
    Uint value = 0;
    bool ok = false;
    if (item) {
        const char* text = gtk_entry_get_text(GTK_ENTRY(item));
        if (isSigned && text[0] == '-') {
            Uint magnitude = 0;
            ok = portable::ParseDialogUnsigned(text + 1, &magnitude) && magnitude <= 0x80000000u;
            value = ok ? static_cast<Uint>(0u - magnitude) : 0;
        } else {
            ok = portable::ParseDialogUnsigned(text, &value) && (!isSigned || value <= 0x7FFFFFFFu);
            if (!ok) value = 0;
        }
    }
    if (translated) *translated = ok ? True : False;
    return value;
}

LResult SendItemMessage(Window w, int id, Uint message, WParam, LParam lParam) {
    if (!IsDialog(w)) return 0;
    if (id == UpDownId && message == UDM_SETRANGE) {
        module.dialog.rangeHigh = static_cast<int16_t>(lParam & 0xFFFF);
        module.dialog.rangeLow = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
    }
    return 0;
}

constexpr desktop::DialogModule Calls = {DialogBox, End, SetItemInt, GetItemInt, SendItemMessage, IsDialog, MoveNative};

}  // namespace
}  // namespace plat

extern "C" __attribute__((visibility("default"))) const plat::desktop::DialogModule* nelisav_dialog_module(
    const plat::desktop::DialogHost* lent, const char* backend, int screenScale) {
    plat::module.host = lent;
    plat::module.backend = backend;
    plat::module.screenScale = screenScale > 0 ? screenScale : 0;
    return &plat::Calls;
}
