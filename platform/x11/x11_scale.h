// How many screen pixels the desktop gives each of its pixels: a HiDPI
// screen runs the saver's playfield at the smaller, logical size, shown
// that many times larger. The readers of each way a desktop says so are
// kept apart from the connection, so they can be checked on their own.
#pragma once

#include <cstddef>

#include "platform/desktop/options.h"
#include "platform/x11/x11_xlib.h"

namespace plat::x11 {

// No scale beyond -scale's largest is taken from anywhere.
constexpr int MaxScale = desktop::MaxScale;

// GDK_SCALE as GTK reads it: a whole number from 1; 0 when unset or not one.
int ScaleOfEnvironment(const char* gdkScale);
// Xft.dpi in a resource string (the RESOURCE_MANAGER text): dots per inch over
// 96, its whole part, so below 192 nothing is scaled; 0 when it is not there.
int ScaleOfResources(const char* resources);
// The integer Gdk/WindowScalingFactor in an _XSETTINGS_SETTINGS property (the
// XSETTINGS format, either byte order); 0 when it is not there or the data is cut short.
int ScaleOfXsettings(const unsigned char* data, size_t size);

// The desktop's scale on this screen: GDK_SCALE, else XSETTINGS's above 1, else Xft.dpi; 1 when none says.
int DesktopScale(::Display* dpy, int screen);

}  // namespace plat::x11
