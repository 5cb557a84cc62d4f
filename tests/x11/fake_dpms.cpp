// Xvfb has no DPMS extension: this stands in for libXext's DPMS calls when
// preloaded (LD_PRELOAD), so a test can power the monitor down and up again.
// The power level is the first word of the file FAKE_DPMS_FILE names:
// "on", "standby", "suspend" or "off" (a missing file is "on"); a level forced
// (DPMSForceLevel) is written there. FAKE_DPMS_TIMEOUTS holds the standby,
// suspend and off timeouts in seconds ("8 0 0"; none set: all 0).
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
Status DPMSGetTimeouts(Display*, CARD16* standby, CARD16* suspend, CARD16* off) {
    unsigned s = 0, u = 0, o = 0;
    if (const char* t = std::getenv("FAKE_DPMS_TIMEOUTS")) std::sscanf(t, "%u %u %u", &s, &u, &o);
    *standby = static_cast<CARD16>(s), *suspend = static_cast<CARD16>(u), *off = static_cast<CARD16>(o);
    return 1;
}
// Written beside and renamed into place: a test polling the file never reads it half written.
Status DPMSForceLevel(Display*, CARD16 level) {
    const char* path = std::getenv("FAKE_DPMS_FILE");
    if (!path) return 0;
    char next[4096];
    if (std::snprintf(next, sizeof next, "%s.new", path) >= static_cast<int>(sizeof next)) return 0;
    std::FILE* f = std::fopen(next, "w");
    if (!f) return 0;
    const char* word = level == DPMSModeStandby ? "standby" : level == DPMSModeSuspend ? "suspend"
                       : level == DPMSModeOff   ? "off" : "on";
    std::fprintf(f, "%s\n", word);
    bool written = std::fclose(f) == 0;
    return written && std::rename(next, path) == 0;
}
}
