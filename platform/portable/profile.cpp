// Profile files on disk. Files are read and rewritten as byte streams, a line
// at a time, so unreadable, binary or huge files cost no more than their size
// and every line the write does not touch comes out exactly as it went in.
#include "platform/portable/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plat::portable {

namespace {

// The part of a line that is parsed; names and numbers fit well inside it.
constexpr size_t HeadSize = 512;

struct LineHead {
    char bytes[HeadSize];
    size_t length;       // bytes in `bytes`, without the line ending
    bool more;           // the line goes on past the head (not yet read)
    bool ended;          // a '\n' ended the line (read already)
    bool crlf;           // the ending was "\r\n"
    bool any;            // anything was read at all
};

// Reads up to HeadSize bytes of the next line. Call FinishLine afterwards.
void ReadHead(FILE* f, LineHead* line) {
    line->length = 0;
    line->more = line->ended = line->crlf = line->any = false;
    int c;
    while (line->length < HeadSize && (c = std::fgetc(f)) != EOF) {
        line->any = true;
        if (c == '\n') {
            line->ended = true;
            if (line->length && line->bytes[line->length - 1] == '\r') {
                line->crlf = true;
                --line->length;
            }
            return;
        }
        line->bytes[line->length++] = static_cast<char>(c);
    }
    if (line->length == HeadSize) line->more = true;
}

// Writes the head as it was read (ending included) to out, if any.
bool CopyHead(const LineHead& line, FILE* out) {
    if (line.length && std::fwrite(line.bytes, 1, line.length, out) != line.length) return false;
    if (line.crlf && std::fputc('\r', out) == EOF) return false;
    if (line.ended && std::fputc('\n', out) == EOF) return false;
    return true;
}

// Consumes the rest of a long line, copying it to out when given. Returns
// whether the line ended with '\n'.
bool FinishLine(FILE* f, const LineHead& line, FILE* out, bool* ended, bool* ok) {
    *ended = line.ended;
    if (!line.more) return true;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (out && std::fputc(c, out) == EOF) *ok = false;
        if (c == '\n') {
            *ended = true;
            break;
        }
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

struct Span {
    const char* text;
    size_t length;
};

Span Trim(const char* text, size_t length) {
    while (length && IsBlank(*text)) ++text, --length;
    while (length && IsBlank(text[length - 1])) --length;
    return Span{text, length};
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(Span a, const char* name) {
    Span b = Trim(name, std::strlen(name));
    if (a.length != b.length) return false;
    for (size_t i = 0; i < a.length; ++i)
        if (Lower(a.text[i]) != Lower(b.text[i])) return false;
    return true;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind;
    Span name;    // section or key name
    Span value;   // key value (head only)
};

ParsedLine Parse(const LineHead& line) {
    Span all = Trim(line.bytes, line.length);
    if (all.length && all.text[0] == '[') {
        const char* close = static_cast<const char*>(std::memchr(all.text + 1, ']', all.length - 1));
        size_t nameLength = close ? static_cast<size_t>(close - all.text - 1) : all.length - 1;
        return ParsedLine{LineKind::Section, Trim(all.text + 1, nameLength), {}};
    }
    const char* equals = all.length ? static_cast<const char*>(std::memchr(all.text, '=', all.length)) : nullptr;
    if (!equals) return ParsedLine{LineKind::Other, {}, {}};
    size_t keyLength = static_cast<size_t>(equals - all.text);
    return ParsedLine{LineKind::Key, Trim(all.text, keyLength), Trim(equals + 1, all.length - keyLength - 1)};
}

// The number at the start of a value, as the Win32 profile read converts it.
Uint NumberOf(Span value) {
    if (value.length >= 2 && (value.text[0] == '"' || value.text[0] == '\'') && value.text[value.length - 1] == value.text[0])
        value = Span{value.text + 1, value.length - 2};
    size_t i = 0;
    while (i < value.length && static_cast<unsigned char>(value.text[i]) <= ' ') ++i;
    bool negative = false;
    if (i < value.length && (value.text[i] == '-' || value.text[i] == '+')) negative = value.text[i++] == '-';
    Uint number = 0;
    for (; i < value.length && value.text[i] >= '0' && value.text[i] <= '9'; ++i)
        number = number * 10u + static_cast<Uint>(value.text[i] - '0');
    return negative ? 0u - number : number;
}

bool HasLineBreak(const char* text) { return text && (std::strchr(text, '\n') || std::strchr(text, '\r')); }

bool WriteText(FILE* out, const char* text, size_t length) {
    return length == 0 || std::fwrite(text, 1, length, out) == length;
}

bool WriteKeyLine(FILE* out, const char* key, const char* value, const char* ending) {
    return WriteText(out, key, std::strlen(key)) && WriteText(out, "=", 1) && WriteText(out, value, std::strlen(value)) &&
           WriteText(out, ending, std::strlen(ending));
}

// The directory part of a path, with its final '/'; "./" when there is none.
std::string DirectoryOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : std::string("./");
}

bool MakeDirectories(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i != dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name with no directory, as the profile calls expect; anything else would
// let the name pick a file outside the profile directory.
bool IsPlainFileName(const char* file) {
    return file && *file && !std::strchr(file, '/') && std::strcmp(file, ".") != 0 && std::strcmp(file, "..") != 0;
}

bool ProfilePath(const char* file, std::string* path) {
    const char* dir = ProfileDirectory();
    if (!IsPlainFileName(file) || !dir || !*dir) return false;
    *path = dir;
    if (path->back() != '/') *path += '/';
    *path += file;
    return true;
}

}  // namespace

const char* UserProfileDirectory() {
    static std::string dir;
    static bool known;
    if (known) return dir.c_str();
    known = true;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        dir = std::string(config) + "/nelisav/";
        return dir.c_str();
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : nullptr;
    }
    if (home) dir = std::string(home) + "/.config/nelisav/";
    return dir.c_str();
}

Uint ReadProfileInt(const char* path, const char* section, const char* key, int32_t defaultValue) {
    Uint fallback = static_cast<Uint>(defaultValue);
    if (!path || !section || !key) return fallback;
    FILE* f = std::fopen(path, "rb");
    if (!f) return fallback;
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return fallback;
    }
    bool inSection = false;
    Uint result = fallback;
    LineHead line;
    for (;;) {
        ReadHead(f, &line);
        if (!line.any) break;
        ParsedLine parsed = Parse(line);
        bool ended, ok = true;
        FinishLine(f, line, nullptr, &ended, &ok);
        if (parsed.kind == LineKind::Section) inSection = SameName(parsed.name, section);
        else if (parsed.kind == LineKind::Key && inSection && SameName(parsed.name, key)) {
            if (parsed.value.length) result = NumberOf(parsed.value);
            break;
        }
    }
    std::fclose(f);
    return result;
}

bool WriteProfileString(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !section || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    if (std::strchr(section, ']') || (key && std::strchr(key, '='))) return false;
    if (!Trim(section, std::strlen(section)).length || (key && !Trim(key, std::strlen(key)).length)) return false;

    FILE* in = std::fopen(path, "rb");
    struct stat st {};
    if (!in && errno != ENOENT) return false;   // there, but unreadable: keep it whole
    if (in && (::fstat(::fileno(in), &st) != 0 || !S_ISREG(st.st_mode))) {
        std::fclose(in);
        return false;
    }

    std::string temp = std::string(path) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (in) std::fclose(in);
        return false;
    }
    ::fchmod(fd, in ? (st.st_mode & 0777) : 0600);
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        ::unlink(temp.c_str());
        if (in) std::fclose(in);
        return false;
    }

    bool ok = true;
    bool sawLine = false, crlf = false, lastEnded = true;
    bool writtenEnded = true;   // the last line written so far ended with a line break
    bool inTarget = false, sectionFound = false, done = false;
    std::string heldBlanks;   // blank lines at the end of the target section, written after the new key
    auto ending = [&] { return crlf ? "\r\n" : "\n"; };
    auto addKeyHere = [&] {
        if (!done && key && value) {
            if (!writtenEnded) ok = ok && WriteText(out, ending(), std::strlen(ending()));
            ok = ok && WriteKeyLine(out, key, value, ending());
            writtenEnded = true;
        }
        done = true;
    };
    LineHead line;
    while (in) {
        ReadHead(in, &line);
        if (!line.any) break;
        if (!sawLine) crlf = line.crlf, sawLine = true;
        ParsedLine parsed = Parse(line);
        bool ended = line.ended;
        if (parsed.kind == LineKind::Section) {
            if (inTarget) {
                addKeyHere();
                ok = ok && WriteText(out, heldBlanks.data(), heldBlanks.size());
                heldBlanks.clear();
            }
            inTarget = !done && SameName(parsed.name, section);
            if (inTarget) sectionFound = true;
        }
        bool drop = inTarget && !key;   // removing the whole section
        bool replace = inTarget && key && parsed.kind == LineKind::Key && SameName(parsed.name, key);
        bool blank = inTarget && !line.more && Trim(line.bytes, line.length).length == 0;
        if (replace) {
            ok = ok && WriteText(out, heldBlanks.data(), heldBlanks.size());
            heldBlanks.clear();
            FinishLine(in, line, nullptr, &ended, &ok);
            if (value) {
                ok = ok && WriteKeyLine(out, key, value, ended ? (line.crlf ? "\r\n" : "\n") : "");
                writtenEnded = ended;
            }
            done = true;
            if (!value) ended = true;
            lastEnded = ended;
            continue;
        }
        if (drop) {
            FinishLine(in, line, nullptr, &ended, &ok);
            continue;
        }
        if (blank && !done) {
            heldBlanks.append(line.bytes, line.length);
            if (line.crlf) heldBlanks += '\r';
            if (line.ended) heldBlanks += '\n';
            lastEnded = line.ended;
            continue;
        }
        ok = ok && WriteText(out, heldBlanks.data(), heldBlanks.size()) && CopyHead(line, out);
        heldBlanks.clear();
        FinishLine(in, line, out, &ended, &ok);
        lastEnded = writtenEnded = ended;
    }
    bool readFailed = in && std::ferror(in);
    if (in) std::fclose(in);
    if (inTarget) addKeyHere();
    if (!sectionFound && key && value) {
        if (!lastEnded) ok = ok && WriteText(out, ending(), std::strlen(ending()));
        ok = ok && WriteText(out, heldBlanks.data(), heldBlanks.size());
        heldBlanks.clear();
        ok = ok && WriteText(out, "[", 1) && WriteText(out, section, std::strlen(section)) && WriteText(out, "]", 1) &&
             WriteText(out, ending(), std::strlen(ending())) && WriteKeyLine(out, key, value, ending());
    }
    ok = ok && WriteText(out, heldBlanks.data(), heldBlanks.size());
    ok = ok && !readFailed && std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    ok = (std::fclose(out) == 0) && ok;
    if (ok && std::rename(temp.c_str(), path) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

}  // namespace plat::portable

namespace plat {

Uint GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue, const char* file) {
    Uint value = 0;
    if (portable::ProfileIntOverride(section, key, defaultValue, &value)) return value;
    std::string path;
    if (!portable::ProfilePath(file, &path)) return static_cast<Uint>(defaultValue);
    return portable::ReadProfileInt(path.c_str(), section, key, defaultValue);
}

Bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    std::string path;
    if (!portable::ProfilePath(file, &path)) return False;
    errno = 0;
    if (portable::MakeDirectories(portable::DirectoryOf(path.c_str())) &&
        portable::WriteProfileString(path.c_str(), section, key, value))
        return True;
    // The dialog does not look at the result, as on Windows; the user still hears of it.
    int error = errno;
    std::fprintf(stderr, "nelisav: cannot write the settings file %s%s%s\n", path.c_str(), error ? ": " : "",
                 error ? std::strerror(error) : "");
    return False;
}

}  // namespace plat
