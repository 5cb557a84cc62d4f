// Temporary: the few kernel and window services the scene needs, until the
// headless window core replaces them.
#include <cstdio>
#include <cstdlib>

#include "platform/headless/control.h"
#include "platform/headless/present.h"

namespace plat {

namespace {
int32_t screenWidth = 1024, screenHeight = 768;
uint32_t tickCount;
headless::ProfileSource profileSource = headless::ProfileSource::Absent;
int32_t profileValue;
struct TestWindow { int32_t width, height; };
// A window handle is the address of its slot here, so the slots must stay put. GetClientRect casts
// the handle straight back to read the size.
TestWindow testWindows[16];
int testWindowCount;
}  // namespace

namespace headless {
void Reset() {
    screenWidth = 1024;
    screenHeight = 768;
    tickCount = 0;
    profileSource = ProfileSource::Absent;
    // Slots are handed out again from the first one, so a handle from before the reset can equal a
    // new window's. The surfaces, which are found by handle, must therefore be dropped in the same
    // reset.
    testWindowCount = 0;
    ForgetWindowSurfaces();
}
void SetScreenSize(int32_t width, int32_t height) { screenWidth = width, screenHeight = height; }
void SetTickCount(uint32_t ms) { tickCount = ms; }
void AdvanceTicks(uint32_t ms) { tickCount += ms; }
void SetProfileSource(ProfileSource source, int32_t value) { profileSource = source, profileValue = value; }
void SetProfileDirectory(const char*) {}
Window CreateTestWindow(int32_t clientWidth, int32_t clientHeight) {
    // The limit must match the length of testWindows; the seventeenth request gets a null handle.
    if (testWindowCount == 16) return nullptr;
    testWindows[testWindowCount] = {clientWidth, clientHeight};
    return reinterpret_cast<Window>(&testWindows[testWindowCount++]);
}
}  // namespace headless

int32_t GetSystemMetrics(int index) { return index == SM_CXSCREEN ? screenWidth : index == SM_CYSCREEN ? screenHeight : 0; }
Dword GetTickCount() { return tickCount; }
// Only a source of Value changes the answer: Files behaves like Absent here and gives back the
// default. A negative result wraps into the unsigned return type.
Uint GetPrivateProfileIntA(const char*, const char*, int32_t defaultValue, const char*) {
    return static_cast<Uint>(profileSource == headless::ProfileSource::Value ? profileValue : defaultValue);
}
// A null window yields an empty rectangle and still reports success.
Bool GetClientRect(Window w, Rect* r) {
    auto* t = reinterpret_cast<TestWindow*>(w);
    *r = Rect{0, 0, t ? t->width : 0, t ? t->height : 0};
    return True;
}
uintptr_t SetTimer(Window, uintptr_t id, Uint, void*) { return id; }
Bool KillTimer(Window, uintptr_t) { return True; }
void PostQuitMessage(int32_t) {}
LResult DefWindowProcA(Window, Uint, WParam, LParam) { return 0; }

}  // namespace plat
