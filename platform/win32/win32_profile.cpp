// The saver's settings file through the system's profile calls. The 32-bit
// build keeps NELISAV.INI in the Windows folder, which modern Windows
// virtualises for it, through the ANSI calls its callers rely on (the 95
// family has no other). A 64-bit program gets no virtualisation: for a
// standard user the Windows folder is not writable, so the 64-bit build keeps
// a profile named without a folder in the user's application data folder
// (nelisav\ there), reading the Windows folder's file while it has none of its
// own, and does all of it through the wide calls, so a profile folder in any
// script works under any code page.
//
// The profile calls load a whole file, and rewrite it whole from what they
// loaded: a file they cannot load would be replaced by the one section the
// saver writes. So a file larger than a settings file can be, or one that
// cannot be opened for reading, is read only up to that bound by the saver
// itself and never written; OK says why in a message box.
#include "platform/platform.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

namespace {

constexpr bool ProfilesInAppData = sizeof(void*) == 8;
// The bound the Linux side keeps too.
constexpr DWORD MaxProfileBytes = 32u << 20;
constexpr const char* MessageTitle = "Neli Screen Saver";
constexpr const char* NotSavedText = "The number of monsters could not be saved to";
constexpr const char* TooLargeReason =
    "The file is larger than a settings file can be (32 MiB). It was left as it is.";

bool HasFolder(const char* file) { return std::strpbrk(file, "\\/:") != nullptr; }

// ---- a file too large for the profile calls: the key read from its start ------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A copy of text[0, length) without surrounding blanks compared to name, without regard to ASCII case.
bool SameName(const char* text, size_t length, const char* name) {
    while (length > 0 && IsBlank(*text)) ++text, --length;
    while (length > 0 && IsBlank(text[length - 1])) --length;
    if (std::strlen(name) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char a = text[i], b = name[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

// The number at the start of a value, as the profile read converts it: blanks, an opening quote and a sign
// skipped, decimal digits wrapping at 32 bits; 0 without digits.
plat::Uint ValueNumber(const char* value, size_t length) {
    size_t i = 0;
    while (i < length && IsBlank(value[i])) ++i;
    if (i < length && value[i] == '"') ++i;
    bool negative = false;
    if (i < length && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    uint32_t n = 0;
    for (; i < length && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10u + static_cast<uint32_t>(value[i] - '0');
    return negative ? 0u - n : n;
}

// One line of the file, read as a stream: the part of it that can matter (a section name, a key and the
// start of its value) is kept, the rest of a long line skipped.
struct LineScan {
    const char* section;
    const char* key;
    bool inSection;
    bool found;
    plat::Uint value;
    bool empty;
    char line[512];
    size_t length;
};

void ScanLine(LineScan& scan) {
    const char* text = scan.line;
    size_t length = scan.length;
    while (length > 0 && IsBlank(*text)) ++text, --length;
    if (length > 0 && *text == '[') {
        const char* close = static_cast<const char*>(std::memchr(text, ']', length));
        size_t nameLength = close ? static_cast<size_t>(close - text - 1) : length - 1;
        scan.inSection = SameName(text + 1, nameLength, scan.section);
        return;
    }
    if (!scan.inSection) return;
    const char* equals = static_cast<const char*>(std::memchr(text, '=', length));
    if (!equals || !SameName(text, static_cast<size_t>(equals - text), scan.key)) return;
    const char* value = equals + 1;
    size_t valueLength = length - static_cast<size_t>(value - text);
    while (valueLength > 0 && (IsBlank(value[valueLength - 1]) || value[valueLength - 1] == '\r')) --valueLength;
    scan.found = true;
    scan.empty = valueLength == 0;
    scan.value = ValueNumber(value, valueLength);
}

plat::Uint ReadIntFromStart(HANDLE file, const char* section, const char* key, int32_t defaultValue) {
    LineScan scan{section, key, false, false, 0, false, {}, 0};
    char chunk[16384];
    DWORD total = 0, got = 0;
    bool first = true;
    while (!scan.found && total < MaxProfileBytes &&
           ::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        if (got > MaxProfileBytes - total) got = MaxProfileBytes - total;
        total += got;
        DWORD i = 0;
        if (first && got >= 3 && std::memcmp(chunk, "\xEF\xBB\xBF", 3) == 0) i = 3;   // a UTF-8 mark
        first = false;
        for (; i < got && !scan.found; ++i) {
            if (chunk[i] == '\n') {
                ScanLine(scan);
                scan.length = 0;
            } else if (scan.length < sizeof scan.line) {
                scan.line[scan.length++] = chunk[i];
            }
        }
    }
    if (!scan.found && scan.length > 0) ScanLine(scan);
    return scan.found && !scan.empty ? scan.value : static_cast<plat::Uint>(defaultValue);
}

// ---- whether the profile calls may have the file -------------------------------------------------

enum class FileState { Missing, Usable, TooLarge, Unreadable };

struct OpenedFile {
    HANDLE handle;
    FileState state;
    DWORD error;   // why it could not be opened, when Unreadable
};

OpenedFile Judge(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {handle, missing ? FileState::Missing : FileState::Unreadable, error};
    }
    DWORD high = 0;
    DWORD low = ::GetFileSize(handle, &high);   // the 95 family has no GetFileSizeEx
    return {handle, high != 0 || low > MaxProfileBytes ? FileState::TooLarge : FileState::Usable, 0};
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
OpenedFile OpenProfile(const char* path) {
    return Judge(::CreateFileA(path, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}
OpenedFile OpenProfile(const wchar_t* path) {
    return Judge(::CreateFileW(path, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void Close(OpenedFile& file) {
    if (file.handle != INVALID_HANDLE_VALUE) ::CloseHandle(file.handle);
    file.handle = INVALID_HANDLE_VALUE;
}

// The system's words for an error, without the line break they end with.
void ErrorText(DWORD error, wchar_t* out, DWORD size) {
    out[0] = L'\0';
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, out, size, nullptr);
    for (size_t end = ::lstrlenW(out); end > 0 && (out[end - 1] == L'\r' || out[end - 1] == L'\n');) out[--end] = L'\0';
}
void ErrorText(DWORD error, char* out, DWORD size) {
    out[0] = '\0';
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, out, size, nullptr);
    for (size_t end = std::strlen(out); end > 0 && (out[end - 1] == '\r' || out[end - 1] == '\n');) out[--end] = '\0';
}

// Why a file is left alone, in the words of the message box; empty when it may be written.
template <typename Char>
bool RefusalReason(const OpenedFile& file, Char* reason, DWORD size) {
    if (file.state == FileState::TooLarge) {
        for (DWORD i = 0; i < size; ++i)
            if ((reason[i] = static_cast<Char>(TooLargeReason[i])) == 0) break;
        reason[size - 1] = 0;
        return true;
    }
    if (file.state != FileState::Unreadable) return false;
    ErrorText(file.error, reason, size);
    return true;
}

// OK must not look like a save when nothing was saved: the user hears why, and where.
void TellNotSaved(const wchar_t* path, const wchar_t* reason) {
    wchar_t text[MAX_PATH + 600];
    ::wsprintfW(text, L"%hs\r\n%s\r\n\r\n%s", NotSavedText, path, reason);
    wchar_t title[64];
    ::wsprintfW(title, L"%hs", MessageTitle);
    ::MessageBoxW(::GetActiveWindow(), text, title, MB_OK | MB_ICONEXCLAMATION);
}
void TellNotSaved(const char* path, const char* reason) {
    char text[MAX_PATH + 600];
    ::wsprintfA(text, "%s\r\n%s\r\n\r\n%s", NotSavedText, path, reason);
    ::MessageBoxA(::GetActiveWindow(), text, MessageTitle, MB_OK | MB_ICONEXCLAMATION);
}

// ---- where the file is -------------------------------------------------------------------------

// The file the 32-bit calls use: a bare name is in the Windows folder.
bool AnsiProfilePath(const char* file, char* path) {
    if (HasFolder(file)) return ::lstrcpynA(path, file, MAX_PATH) != nullptr;
    UINT n = ::GetWindowsDirectoryA(path, MAX_PATH);
    if (n == 0 || n + 2 + std::strlen(file) > MAX_PATH) return false;
    ::wsprintfA(path + n, path[n - 1] == '\\' ? "%s" : "\\%s", file);
    return true;
}

// The user's own copy of a bare profile name, its folder, and the Windows folder's file.
struct WideProfile {
    wchar_t folder[MAX_PATH];
    wchar_t own[MAX_PATH];
    wchar_t windows[MAX_PATH];
};

bool WideProfilePaths(const char* file, WideProfile& p) {
    wchar_t name[MAX_PATH];
    if (!::MultiByteToWideChar(CP_ACP, 0, file, -1, name, MAX_PATH)) return false;
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, p.folder))) return false;
    UINT w = ::GetWindowsDirectoryW(p.windows, MAX_PATH);
    size_t folderLength = ::lstrlenW(p.folder), nameLength = ::lstrlenW(name);
    if (w == 0 || w + 2 + nameLength > MAX_PATH || folderLength + 10 + nameLength > MAX_PATH) return false;
    ::wsprintfW(p.windows + w, p.windows[w - 1] == L'\\' ? L"%s" : L"\\%s", name);
    ::lstrcatW(p.folder, L"\\nelisav");
    ::wsprintfW(p.own, L"%s\\%s", p.folder, name);
    return true;
}

// The calls' section, key and value are ASCII names and numbers.
struct Wide {
    wchar_t text[256];
    const wchar_t* Of(const char* s) {
        if (!s) return nullptr;
        if (!::MultiByteToWideChar(CP_ACP, 0, s, -1, text, 256)) text[0] = L'\0';
        return text;
    }
};

plat::Uint ReadInt(OpenedFile file, const char* section, const char* key, int32_t defaultValue,
                   plat::Uint (*viaProfileCall)(const char*, const char*, int32_t, const void*), const void* path) {
    plat::Uint value = static_cast<plat::Uint>(defaultValue);
    if (file.state == FileState::TooLarge)
        value = ReadIntFromStart(file.handle, section, key, defaultValue);
    else if (file.state == FileState::Usable || file.state == FileState::Missing)
        value = viaProfileCall(section, key, defaultValue, path);
    Close(file);
    return value;
}

plat::Uint AnsiProfileInt(const char* section, const char* key, int32_t defaultValue, const void* path) {
    return ::GetPrivateProfileIntA(section, key, defaultValue, static_cast<const char*>(path));
}
plat::Uint WideProfileInt(const char* section, const char* key, int32_t defaultValue, const void* path) {
    Wide s, k;
    return ::GetPrivateProfileIntW(s.Of(section), k.Of(key), defaultValue, static_cast<const wchar_t*>(path));
}

}  // namespace

namespace plat {

Uint GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue, const char* file) {
    if (!file) return static_cast<Uint>(defaultValue);
    if constexpr (ProfilesInAppData) {
        WideProfile p;
        if (!HasFolder(file) && WideProfilePaths(file, p)) {
            OpenedFile own = OpenProfile(p.own);
            if (own.state != FileState::Missing) return ReadInt(own, section, key, defaultValue, WideProfileInt, p.own);
            return ReadInt(OpenProfile(p.windows), section, key, defaultValue, WideProfileInt, p.windows);
        }
    }
    char path[MAX_PATH];
    if (!AnsiProfilePath(file, path)) return ::GetPrivateProfileIntA(section, key, defaultValue, file);
    return ReadInt(OpenProfile(path), section, key, defaultValue, AnsiProfileInt, path);
}

Bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    if (!file) return False;
    if constexpr (ProfilesInAppData) {
        WideProfile p;
        if (!HasFolder(file) && WideProfilePaths(file, p)) {
            ::CreateDirectoryW(p.folder, nullptr);   // already there is fine
            OpenedFile own = OpenProfile(p.own);
            wchar_t reason[400];
            bool refused = RefusalReason(own, reason, 400);
            Close(own);
            if (refused) {
                TellNotSaved(p.own, reason);
                return False;
            }
            Wide s, k, v;
            if (::WritePrivateProfileStringW(s.Of(section), k.Of(key), v.Of(value), p.own)) return True;
            ErrorText(::GetLastError(), reason, 400);
            TellNotSaved(p.own, reason);
            return False;
        }
    }
    char path[MAX_PATH];
    char reason[400];
    if (AnsiProfilePath(file, path)) {
        OpenedFile existing = OpenProfile(path);
        bool refused = RefusalReason(existing, reason, 400);
        Close(existing);
        if (refused) {
            TellNotSaved(path, reason);
            return False;
        }
    } else {
        ::lstrcpynA(path, file, MAX_PATH);
    }
    if (::WritePrivateProfileStringA(section, key, value, file)) return True;
    ErrorText(::GetLastError(), reason, 400);
    TellNotSaved(path, reason);
    return False;
}

}  // namespace plat
