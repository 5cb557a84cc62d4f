// The configuration dialog on GTK 3, built as the dialog module that the
// program loads for /c (dialog_module.h). The window holds what template 2003
// holds: the label, the count box with its up and down arrows, OK, Cancel and
// the line along the bottom. Every decision (what is read, clamped, written,
// where the dialog goes) is the shared dialog procedure's; this file only
// answers its calls and turns clicks and keys into the commands it expects.
#include "platform/portable/dialog_int.h"
#include "platform/desktop/dialog.h"
#include "platform/desktop/dialog_module.h"
#include "platform/desktop/i18n.h"
#include "nelisav_version.h"
#include "resources/resource_ids.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <algorithm>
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

struct Dialog {
    Window handle;             // the dialog's window in the shared table
    GtkWidget* window;
    GtkWidget* entry;
    DlgProc proc;
    IntPtr result;
    bool ended;
    int rangeLow, rangeHigh;   // the up-down's range; Win32's default is 100 down to 0
};
Dialog dialog;
bool dialogUp = false;
const char* dialogBackend = nullptr;
int screenScale = 0;   // the display's scale of the saver's pixels (0: the compositor scales)
const desktop::DialogHost* host = nullptr;   // the program's window table

Window Handle() { return dialog.handle; }

LResult DialogFrameProc(Window w, Uint message, WParam wParam, LParam lParam) {
    return host->defWindowProc(w, message, wParam, lParam);
}

// The table's record of the dialog, at GTK's size for it, placed at 0, 0 as the template says.
Window MakeDialogRecord(int width, int height) {
    WndClass wc{};
    wc.wndProc = DialogFrameProc;
    wc.className = desktop::DialogClassName;
    host->registerClass(&wc);   // fails harmlessly when a former dialog registered it
    constexpr Dword Style = NELISAV_CONFIG_DIALOG_STYLE;
    return host->createWindow(0, desktop::DialogClassName, desktop::Tr(DialogTitle), Style, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}


void Command(int id) {
    if (dialog.proc && !dialog.ended) dialog.proc(Handle(), WM_COMMAND, static_cast<WParam>(id), 0);
}

// The arrows step within the range and never beyond it; a text outside the
// range (or not a number) is first pulled into it, as the up-down control does.
void Step(int delta) {
    int lo = std::min(dialog.rangeLow, dialog.rangeHigh), hi = std::max(dialog.rangeLow, dialog.rangeHigh);
    Uint raw = 0;
    long v = portable::ParseDialogUnsigned(gtk_entry_get_text(GTK_ENTRY(dialog.entry)), &raw) ? static_cast<long>(raw) : lo;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    v += delta;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    char text[16];
    std::snprintf(text, sizeof text, "%ld", v);
    gtk_entry_set_text(GTK_ENTRY(dialog.entry), text);
    gtk_editable_set_position(GTK_EDITABLE(dialog.entry), -1);
}

void OnOk(GtkWidget*, gpointer) { Command(IDOK); }
void OnCancel(GtkWidget*, gpointer) { Command(IDCANCEL); }
void OnUp(GtkWidget*, gpointer) { Step(+1); }
// SIGTERM, SIGINT (Ctrl+C) and SIGHUP end the dialog as Cancel does: nothing stored.
gboolean OnTerminationSignal(gpointer) {
    Command(IDCANCEL);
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
    dialog.window = w;
    dialog.entry = entry;
}

bool IsDialog(Window w) { return dialogUp && w && w == dialog.handle; }

GtkWidget* ItemWidget(Window w, int id) {
    if (!IsDialog(w)) return nullptr;
    return id == EditId ? dialog.entry : nullptr;
}

void MoveNative(Window w, const Rect& screen) {
    if (!IsDialog(w)) return;
    int g = screenScale ? gtk_widget_get_scale_factor(dialog.window) : 1;
    gtk_window_move(GTK_WINDOW(dialog.window), screen.left / g, screen.top / g);
}

IntPtr DialogBox(Module, const char* templateName, Window, DlgProc proc, LParam init) {
    if (!proc || dialogUp || !IsIntResource(templateName) ||
        reinterpret_cast<uintptr_t>(templateName) != ConfigTemplate)
        return -1;
    if (dialogBackend) gdk_set_allowed_backends(dialogBackend);   // the display the program chose, not GDK's guess
    if (!gtk_init_check(nullptr, nullptr)) return -1;   // no display to show it on
    dialog = Dialog{nullptr, nullptr, nullptr, proc, 0, false, 0, 100};
    BuildDialog();
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(dialog.window)));
    gtk_widget_realize(dialog.window);
    gtk_window_move(GTK_WINDOW(dialog.window), 0, 0);
    // GTK's size is in its own unit, its scale factor (GDK_SCALE, the desktop's
    // XSETTINGS) of screen pixels; the shared procedure centres it on the
    // saver's screen, whose pixels are the display's scale of them. Where the
    // compositor scales (no display scale), GTK's unit is the saver's pixel.
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(dialog.window), &width, &height);
    int g = screenScale ? gtk_widget_get_scale_factor(dialog.window) : 1, s = screenScale ? screenScale : 1;
    dialog.handle = MakeDialogRecord((width * g + s - 1) / s, (height * g + s - 1) / s);
    if (!dialog.handle) {
        gtk_widget_destroy(dialog.window);
        return -1;
    }
    dialogUp = true;
    if (proc(Handle(), WM_INITDIALOG, 0, init)) gtk_widget_grab_focus(dialog.entry);
    if (!dialog.ended) {
        gtk_widget_show(dialog.window);
        gtk_window_present(GTK_WINDOW(dialog.window));
    }
    // GLib takes the termination signals over while the dialog is up: its loop
    // sleeps in poll() and would never see the flag the saver's handlers set.
    guint signalSources[3] = {g_unix_signal_add(SIGTERM, OnTerminationSignal, nullptr),
                              g_unix_signal_add(SIGINT, OnTerminationSignal, nullptr),
                              g_unix_signal_add(SIGHUP, OnTerminationSignal, nullptr)};
    if (host->terminationRequested()) Command(IDCANCEL);   // one came before the dialog was up
    while (!dialog.ended) gtk_main_iteration();
    for (guint source : signalSources) g_source_remove(source);
    gtk_widget_destroy(dialog.window);
    while (gtk_events_pending()) gtk_main_iteration();
    dialogUp = false;
    host->destroyWindow(dialog.handle);
    return dialog.result;
}

Bool End(Window w, IntPtr result) {
    if (!IsDialog(w)) return False;
    dialog.result = result;
    dialog.ended = true;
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
        dialog.rangeHigh = static_cast<int16_t>(lParam & 0xFFFF);
        dialog.rangeLow = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
    }
    return 0;
}

constexpr desktop::DialogModule Calls = {DialogBox, End, SetItemInt, GetItemInt, SendItemMessage, IsDialog, MoveNative};

}  // namespace
}  // namespace plat

extern "C" __attribute__((visibility("default"))) const plat::desktop::DialogModule* nelisav_dialog_module(
    const plat::desktop::DialogHost* lent, const char* backend, int screenScale) {
    plat::host = lent;
    plat::dialogBackend = backend;
    plat::screenScale = screenScale > 0 ? screenScale : 0;
    return &plat::Calls;
}
