// The invisible cursor over the full-screen windows. Xlib hands every new
// bitmap and bitmap cursor to libXcursor first, loading it for that (and it
// reads the icon themes' files), so the bitmap and the cursor are asked for
// here with the requests Xlib itself would send. Xlib's own request header,
// so no seam names in this file.
#include <X11/Xlibint.h>

namespace plat::x11 {

unsigned long BlankCursorOn(Display* dpy, unsigned long root) {
    LockDisplay(dpy);
    xCreatePixmapReq* pixmapReq;
    GetReq(CreatePixmap, pixmapReq);
    Pixmap p = XAllocID(dpy);
    pixmapReq->depth = 1;
    pixmapReq->pid = p;
    pixmapReq->drawable = root;
    pixmapReq->width = pixmapReq->height = 1;
    UnlockDisplay(dpy);
    SyncHandle();
    // A new pixmap's pixel is undefined: cleared, the mask shows nothing.
    XGCValues values{};
    values.foreground = 0;
    GC gc = XCreateGC(dpy, p, GCForeground, &values);
    XFillRectangle(dpy, p, gc, 0, 0, 1, 1);
    XFreeGC(dpy, gc);
    LockDisplay(dpy);
    xCreateCursorReq* req;
    GetReq(CreateCursor, req);
    Cursor c = XAllocID(dpy);
    req->cid = c;
    req->source = p;
    req->mask = p;
    req->foreRed = req->foreGreen = req->foreBlue = 0;
    req->backRed = req->backGreen = req->backBlue = 0;
    req->x = req->y = 0;
    UnlockDisplay(dpy);
    SyncHandle();
    XFreePixmap(dpy, p);   // the cursor keeps what it needs
    return c;
}

}  // namespace plat::x11
