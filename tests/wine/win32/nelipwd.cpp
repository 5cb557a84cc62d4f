// A password verifier for the tests, exported as the system's one is. It logs
// every load and call to C:\nelitest\verifier.log and answers from
// C:\nelitest\answer.txt: "1" lets the saver close, anything else refuses;
// the word "close" makes it post WM_CLOSE to the saver just before it returns.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

void Log(const char* line) {
    CreateDirectoryA("C:\\nelitest", nullptr);
    FILE* f = std::fopen("C:\\nelitest\\verifier.log", "a");
    if (f == nullptr) return;
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
}

// Stands in for the prompt's own message loop: the saver's timer and input
// messages are dispatched while the verifier is being asked.
void RunPrompt(DWORD ms) {
    DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < ms) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(module, path, MAX_PATH);
        char line[MAX_PATH + 16];
        std::snprintf(line, sizeof line, "loaded %s", path);
        Log(line);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI VerifyScreenSavePwd(HWND window) {
    char answer[64] = {};
    if (FILE* f = std::fopen("C:\\nelitest\\answer.txt", "r")) {
        std::fgets(answer, sizeof answer, f);
        std::fclose(f);
    }
    char line[128];
    std::snprintf(line, sizeof line, "verify %lu %s", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)),
                  answer[0] == '1' ? "accept" : "refuse");
    Log(line);
    RunPrompt(300);
    if (std::strstr(answer, "close") != nullptr) PostMessageA(window, WM_CLOSE, 0, 0);
    return answer[0] == '1';
}
