// The desktop's scale, as GTK programs take it (GDK_SCALE, then the XSETTINGS
// manager's Gdk/WindowScalingFactor) and as Xft does (Xft.dpi in the resources).
#include "platform/x11/x11_scale.h"

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_state.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat::x11 {

namespace {
int Clamped(long v) { return v < 1 ? 0 : v > MaxScale ? MaxScale : static_cast<int>(v); }

// The XSETTINGS data is read with its own byte order, from the front, never past its end.
struct Reader {
    const unsigned char* data;
    size_t size, at;
    bool msbFirst;
    bool Has(size_t n) const { return n <= size - at; }
    uint32_t Card32() {
        const unsigned char* p = data + at;
        at += 4;
        return msbFirst ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                        : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    uint16_t Card16() {
        const unsigned char* p = data + at;
        at += 2;
        return static_cast<uint16_t>(msbFirst ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }
};
size_t Padded(size_t n) { return (n + 3) & ~size_t{3}; }
}  // namespace

int ScaleOfEnvironment(const char* gdkScale) {
    if (!gdkScale || *gdkScale < '0' || *gdkScale > '9') return 0;
    char* end = nullptr;
    long v = std::strtol(gdkScale, &end, 10);
    return *end ? 0 : Clamped(v);
}

int ScaleOfResources(const char* resources) {
    if (!resources) return 0;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db) return 0;
    char* type = nullptr;
    XrmValue value{};
    int scale = 0;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        double dpi = std::strtod(value.addr, nullptr);
        if (dpi > 0) scale = dpi >= 96.0 * MaxScale ? MaxScale : dpi >= 96 ? static_cast<int>(dpi / 96) : 1;
    }
    XrmDestroyDatabase(db);
    return scale;
}

int ScaleOfXsettings(const unsigned char* data, size_t size) {
    constexpr char Name[] = "Gdk/WindowScalingFactor";
    constexpr uint8_t IntegerType = 0, StringType = 1, ColourType = 2;
    if (!data || size < 12) return 0;
    Reader r{data, size, 4, data[0] == 1};   // byte order, then three unused bytes
    r.Card32();                               // the manager's serial
    uint32_t count = r.Card32();
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.Has(4)) return 0;
        uint8_t type = data[r.at];
        r.at += 2;
        size_t nameLength = r.Card16();
        if (!r.Has(Padded(nameLength) + 4)) return 0;
        bool wanted = nameLength == sizeof Name - 1 && std::memcmp(data + r.at, Name, nameLength) == 0;
        r.at += Padded(nameLength) + 4;   // the name, then the serial it last changed at
        if (type == IntegerType) {
            if (!r.Has(4)) return 0;
            int32_t v = static_cast<int32_t>(r.Card32());
            if (wanted) return Clamped(v);
        } else if (type == StringType) {
            if (!r.Has(4)) return 0;
            size_t length = r.Card32();
            if (!r.Has(Padded(length))) return 0;
            r.at += Padded(length);
        } else if (type == ColourType) {
            if (!r.Has(8)) return 0;
            r.at += 8;
        } else {
            return 0;   // a type this reader cannot step over
        }
    }
    return 0;
}

namespace {
// The XSETTINGS manager's property, read from its window; the window may go at any time (errors ignored).
int ScaleOfSettingsManager(::Display* dpy, int screen) {
    char name[32];
    std::snprintf(name, sizeof name, "_XSETTINGS_S%d", screen);
    ::Window owner = XGetSelectionOwner(dpy, XInternAtom(dpy, name, 0));
    if (owner == None) return 0;
    ::Atom settings = XInternAtom(dpy, "_XSETTINGS_SETTINGS", 0);
    ::Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int scale = 0;
    if (XGetWindowProperty(dpy, owner, settings, 0, LONG_MAX / 4, 0, settings, &type, &format, &count, &after, &data) ==
            Success && data && format == 8)
        scale = ScaleOfXsettings(data, count);
    if (data) XFree(data);
    return scale;
}
}  // namespace

int DesktopScale(::Display* dpy, int screen) {
    if (int s = ScaleOfEnvironment(std::getenv("GDK_SCALE"))) return s;
    // Desktops that scale only the text (Xfce's DPI setting) keep the manager's factor at 1 beside
    // an Xft.dpi of 192: that too says the screen is scaled.
    if (int s = ScaleOfSettingsManager(dpy, screen); s > 1) return s;
    if (int s = ScaleOfResources(XResourceManagerString(dpy))) return s;
    return 1;
}

int Scale() { return state.scale; }
void ForceScale(int scale) { state.forcedScale = scale > MaxScale ? MaxScale : scale < 0 ? 0 : scale; }
int ToSaverPoint(int v) { return v >= 0 ? v / state.scale : -((-v + state.scale - 1) / state.scale); }
int ToSaverLength(int v) { return v > 0 ? (v + state.scale - 1) / state.scale : 0; }

}  // namespace plat::x11
