// Xlib for the backend's own files. Xlib's Bool, True, False and Status are
// macros that would break the seam's names of the same spelling; after this
// header they are gone, and X types are written with :: (::Window, ::Atom, ::Cursor).
#pragma once

#include "platform/platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

#undef Bool
#undef True
#undef False
#undef Status

namespace plat::x11 {
// Whether the server has answered or passed every request sent so far, so that
// any error they caused has been handled already: a sync would learn nothing.
inline bool NothingOutstanding(::Display* d) { return NextRequest(d) - 1 == LastKnownRequestProcessed(d); }
}  // namespace plat::x11
