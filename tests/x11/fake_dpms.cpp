// Xvfb has no DPMS extension: this stands in for libXext's DPMS calls when
// preloaded (LD_PRELOAD), so a test can power the monitor down and up again.
// The power level is the first word of the file FAKE_DPMS_FILE names:
// "on", "standby", "suspend" or "off" (a missing file is "on").
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
CARD16 Level() {
    const char* path = std::getenv("FAKE_DPMS_FILE");
    std::FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return DPMSModeOn;
    char word[16] = {};
    if (std::fscanf(f, "%15s", word) != 1) word[0] = 0;
    std::fclose(f);
    if (!std::strcmp(word, "standby")) return DPMSModeStandby;
    if (!std::strcmp(word, "suspend")) return DPMSModeSuspend;
    if (!std::strcmp(word, "off")) return DPMSModeOff;
    return DPMSModeOn;
}
}  // namespace

extern "C" {
Bool DPMSQueryExtension(Display*, int* event, int* error) {
    *event = *error = 0;
    return True;
}
Bool DPMSCapable(Display*) { return True; }
Status DPMSInfo(Display* dpy, CARD16* level, BOOL* enabled) {
    XSync(dpy, False);   // the real call's round trip
    *level = Level();
    *enabled = True;
    return 1;
}
}
