// Profile files on disk. A file is taken in whole (up to MaxProfileBytes), as
// bytes; a UTF-16 file is turned into UTF-8 first, one sequence per code unit,
// so that it comes back out exactly. Every line a write does not touch comes
// out as it went in, and a write goes back in the file's own encoding.
#include "platform/portable/profile.h"
#include "platform/portable/texts.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace plat::portable {

namespace {

// ---- the file's text ---------------------------------------------------

enum class Encoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };

struct Document {
    Encoding encoding = Encoding::Bytes;
    std::string text;       // the lines, as UTF-8 for a UTF-16 file; no byte-order mark
    bool tooLarge = false;  // the file goes on past MaxProfileBytes (only the start is in text)
    bool oddByte = false;   // a UTF-16 file ending in half a code unit
};

// Reads at most limit + 1 bytes, so that a larger file shows as larger.
bool ReadBounded(int fd, size_t limit, std::string* bytes) {
    bytes->clear();
    char chunk[65536];
    while (bytes->size() <= limit) {
        size_t want = std::min(sizeof chunk, limit + 1 - bytes->size());
        ssize_t got = ::read(fd, chunk, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        bytes->append(chunk, static_cast<size_t>(got));
    }
    return true;
}

void AppendUnit(std::string* out, unsigned unit) {
    if (unit < 0x80) {
        *out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        *out += static_cast<char>(0xC0 | (unit >> 6));
        *out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {   // surrogates too, each on its own, so that unpaired ones survive
        *out += static_cast<char>(0xE0 | (unit >> 12));
        *out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The inverse of AppendUnit. A byte that starts no such sequence (it can only
// come from the caller's own text) stands for the code unit of the same value.
std::string ToUtf16(const std::string& text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2 + 2);
    auto put = [&](unsigned unit) {
        char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    put(0xFEFF);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        if (c >= 0xC0 && c < 0xE0 && i + 1 < n && IsContinuation(s[i + 1])) {
            put(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c < 0xF0 && i + 2 < n && IsContinuation(s[i + 1]) && IsContinuation(s[i + 2])) {
            put(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            put(c);
            ++i;
        }
    }
    return out;
}

Document Decode(std::string bytes) {
    Document doc;
    if (bytes.size() > MaxProfileBytes) {
        doc.tooLarge = true;
        bytes.resize(MaxProfileBytes);
    }
    auto starts = [&](const char* mark, size_t length) { return bytes.compare(0, length, mark, length) == 0; };
    if (starts("\xEF\xBB\xBF", 3)) {
        doc.encoding = Encoding::Utf8Bom;
        doc.text = bytes.substr(3);
    } else if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        bool big = bytes[0] == '\xFE';
        doc.encoding = big ? Encoding::Utf16Be : Encoding::Utf16Le;
        doc.oddByte = bytes.size() % 2 != 0;
        doc.text.reserve(bytes.size());
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            AppendUnit(&doc.text, big ? (a << 8 | b) : (b << 8 | a));
        }
    } else {
        doc.text = std::move(bytes);
    }
    return doc;
}

std::string Encode(const Document& doc, const std::string& text) {
    switch (doc.encoding) {
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + text;
    case Encoding::Utf16Le: return ToUtf16(text, false);
    case Encoding::Utf16Be: return ToUtf16(text, true);
    case Encoding::Bytes: break;
    }
    return text;
}

// Opens a regular file for reading without ever waiting: a FIFO or device at
// the path is not opened at all, and O_NONBLOCK covers a swap in between.
// Returns -1 with errno set, and *notRegular when something other than a
// regular file is there.
int OpenRegular(const char* path, bool* notRegular, struct stat* st) {
    *notRegular = false;
    if (::stat(path, st) != 0) return -1;
    if (!S_ISREG(st->st_mode)) {
        *notRegular = true;
        errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        *notRegular = true;
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// ---- lines -------------------------------------------------------------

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

struct Line {
    Span body;     // without its ending
    Span ending;   // "\r\n", "\n", or nothing for a last line without one
    Span whole;    // body and ending
};

bool NextLine(const std::string& text, size_t* pos, Line* line) {
    if (*pos >= text.size()) return false;
    const char* start = text.data() + *pos;
    size_t left = text.size() - *pos;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', left));
    size_t length = newline ? static_cast<size_t>(newline - start) + 1 : left;
    size_t body = newline ? length - 1 : length;
    size_t ending = newline ? 1 : 0;
    if (newline && body && start[body - 1] == '\r') --body, ++ending;
    *line = Line{{start, body}, {start + body, ending}, {start, length}};
    *pos += length;
    return true;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind;
    Span name;    // section or key name
    Span value;   // key value
};

ParsedLine Parse(Span text) {
    Span all = Trim(text.text, text.length);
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

Uint FindNumber(const std::string& text, const char* section, const char* key, Uint fallback) {
    bool inSection = false;
    size_t pos = 0;
    Line line;
    while (NextLine(text, &pos, &line)) {
        ParsedLine parsed = Parse(line.body);
        if (parsed.kind == LineKind::Section) inSection = SameName(parsed.name, section);
        else if (parsed.kind == LineKind::Key && inSection && SameName(parsed.name, key))
            return parsed.value.length ? NumberOf(parsed.value) : fallback;
    }
    return fallback;
}

void Put(std::string* out, Span s) { out->append(s.text, s.length); }

void PutKeyLine(std::string* out, const char* key, const char* value, const char* ending) {
    *out += key;
    *out += '=';
    *out += value;
    *out += ending;
}

// The new text of the file: the key's first line in the first matching
// section replaced (or removed, with a null value, every copy; with a null key
// the whole section), or added at the end of that section, or a new section at
// the end. Everything else is copied as it stands.
std::string Edit(const std::string& text, const char* section, const char* key, const char* value) {
    std::string out;
    out.reserve(text.size() + 64);
    bool sawLine = false, crlf = false, lastEnded = true;
    bool writtenEnded = true;   // the last line written so far ended with a line break
    bool inTarget = false, sectionFound = false, done = false;
    std::string heldBlanks;     // blank lines at the end of the target section, written after the new key
    auto ending = [&] { return crlf ? "\r\n" : "\n"; };
    auto flushBlanks = [&] {
        out += heldBlanks;
        heldBlanks.clear();
    };
    auto addKeyHere = [&] {
        if (!done && key && value) {
            if (!writtenEnded) out += ending();
            PutKeyLine(&out, key, value, ending());
            writtenEnded = true;
        }
        done = true;
    };
    size_t pos = 0;
    Line line;
    while (NextLine(text, &pos, &line)) {
        bool ended = line.ending.length != 0;
        if (!sawLine) crlf = line.ending.length == 2, sawLine = true;
        ParsedLine parsed = Parse(line.body);
        if (parsed.kind == LineKind::Section) {
            if (inTarget) {
                addKeyHere();
                flushBlanks();
            }
            inTarget = !done && SameName(parsed.name, section);
            if (inTarget) sectionFound = true;
        }
        bool drop = inTarget && !key;   // removing the whole section
        // Only the first copy of the key is the one read, so only it changes.
        bool replace = inTarget && key && parsed.kind == LineKind::Key && SameName(parsed.name, key) &&
                       (!value || !done);
        bool blank = inTarget && Trim(line.body.text, line.body.length).length == 0;
        if (replace) {
            flushBlanks();
            if (value) {
                out += key;
                out += '=';
                out += value;
                Put(&out, line.ending);
                writtenEnded = ended;
            }
            done = true;
            lastEnded = value ? ended : true;
            continue;
        }
        if (drop) continue;
        if (blank && !done) {
            Put(&heldBlanks, line.whole);
            lastEnded = ended;
            continue;
        }
        flushBlanks();
        Put(&out, line.whole);
        lastEnded = writtenEnded = ended;
    }
    if (inTarget) addKeyHere();
    if (!sectionFound && key && value) {
        if (!lastEnded) out += ending();
        flushBlanks();
        out += '[';
        out += section;
        out += ']';
        out += ending();
        PutKeyLine(&out, key, value, ending());
    }
    flushBlanks();
    return out;
}

bool HasLineBreak(const char* text) { return text && (std::strchr(text, '\n') || std::strchr(text, '\r')); }

// ---- writing -----------------------------------------------------------

// Follows symbolic links at the path itself (not its directories) to the file
// they name, which need not exist yet.
bool ResolveLinks(const std::string& path, std::string* target) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        char link[4096];
        ssize_t n = ::readlink(current.c_str(), link, sizeof link);
        if (n < 0) return false;
        if (n == static_cast<ssize_t>(sizeof link)) {
            errno = ENAMETOOLONG;
            return false;
        }
        link[n] = '\0';
        if (link[0] == '/') {
            current = link;
        } else {
            size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
    }
    errno = ELOOP;
    return false;
}

std::string DirectoryPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* TempMark = ".saving-";   // the name of a save's temporary file: the file's + this + 6 characters
constexpr int LockTries = 500;                  // 10 ms apart: five seconds for other saves to finish
                                                // (a lock polled for is not handed out in turn, so
                                                // a few busy writers can keep one waiting a while)

// Another save holds the lock only for the moment it takes to write; one that
// holds it longer is not waited for.
int TakeLock(const std::string& target, const char** why) {
    std::string lockPath = target + ".lock";
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        *why = N_("its lock file is not a regular file");
        return -1;
    }
    if (fd < 0) {
        static std::string reason;
        reason = std::string("its lock file cannot be opened (") + std::strerror(errno) + ")";
        *why = reason.c_str();
        return -1;
    }
    for (int i = 0; i < LockTries; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *why = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::close(fd);
    *why = N_("another program is saving it");
    return -1;
}

bool IsTempSuffix(const char* s) {
    if (std::strlen(s) != 6) return false;
    for (; *s; ++s)
        if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9'))) return false;
    return true;
}

// Temporary files that earlier saves left when they were killed half-way.
// Called under the lock, so no save of ours is writing one now.
void RemoveLeftovers(const std::string& target) {
    std::string prefix = NamePart(target) + TempMark;
    DIR* dir = ::opendir(DirectoryPart(target).c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0 || !IsTempSuffix(e->d_name + prefix.size()))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The read-modify-write itself, under the lock.
// Why a file that is there (st from stat) cannot be saved over; null when it can.
const char* WhyNotWritable(const std::string& target, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return N_("it is a directory");
    if (!S_ISREG(st.st_mode)) return N_("it is not a regular file");
    if ((st.st_mode & 0222) == 0) return N_("it is read-only");   // the user's own choice, which even root honours here
    if (::access(target.c_str(), W_OK) != 0) return std::strerror(errno);
    return nullptr;
}

// The same file, unchanged, or still no file: what a writer that does not take
// the lock (an editor) would change.
bool SameFile(bool existed, const struct stat& was, const std::string& target) {
    struct stat now {};
    bool exists = ::stat(target.c_str(), &now) == 0;
    if (!existed || !exists) return existed == exists;
    return now.st_dev == was.st_dev && now.st_ino == was.st_ino && now.st_size == was.st_size &&
           now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec;
}

enum class Outcome { Saved, Failed, ChangedMeanwhile };

Outcome Rewrite(const std::string& target, const char* section, const char* key, const char* value, const char** why) {
    struct stat st {};
    bool notRegular = false;
    int in = OpenRegular(target.c_str(), &notRegular, &st);
    bool exists = in >= 0;
    if (!exists && (notRegular || errno != ENOENT)) {
        *why = notRegular ? (errno == EISDIR ? N_("it is a directory") : N_("it is not a regular file")) : std::strerror(errno);
        return Outcome::Failed;
    }
    if (exists && (*why = WhyNotWritable(target, st))) {
        ::close(in);
        return Outcome::Failed;
    }
    std::string bytes;
    if (exists) {
        bool read = ReadBounded(in, MaxProfileBytes, &bytes);
        int error = errno;
        ::close(in);
        if (!read) {
            *why = std::strerror(error);
            return Outcome::Failed;
        }
    }
    Document doc = Decode(std::move(bytes));
    if (doc.tooLarge) {
        *why = N_("it is larger than a settings file can be (32 MiB)");
        return Outcome::Failed;
    }
    if (doc.oddByte) {
        *why = N_("it is UTF-16 but ends in half a character");
        return Outcome::Failed;
    }
    std::string out = Encode(doc, Edit(doc.text, section, key, value));

    std::string temp = target + TempMark + "XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return Outcome::Failed;
    }
    ::fchmod(fd, exists ? (st.st_mode & 0777) : 0600);
    bool ok = WriteAll(fd, out) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (profileBeforeReplace) profileBeforeReplace(target.c_str());
    if (ok && !SameFile(exists, st, target)) {
        ::unlink(temp.c_str());
        *why = N_("another program kept changing it while it was saved");
        return Outcome::ChangedMeanwhile;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0) return Outcome::Saved;
    if (ok) error = errno;
    ::unlink(temp.c_str());
    *why = std::strerror(error ? error : EIO);
    return Outcome::Failed;
}

bool MakeDirectories(const std::string& dir, const char** why) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i != dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    *why = N_("its folder is not a directory");
    return false;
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

void (*profileBeforeReplace)(const char* path) = nullptr;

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
    struct stat st {};
    bool notRegular = false;
    int fd = OpenRegular(path, &notRegular, &st);
    if (fd < 0) return fallback;
    std::string bytes;
    bool read = ReadBounded(fd, MaxProfileBytes, &bytes);
    ::close(fd);
    if (!read) return fallback;
    return FindNumber(Decode(std::move(bytes)).text, section, key, fallback);
}

bool WriteProfileString(const char* path, const char* section, const char* key, const char* value, const char** why) {
    const char* ignored = nullptr;
    if (!why) why = &ignored;
    *why = N_("the entry cannot be written as a line of the file");
    if (!path || !section || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    if (std::strchr(section, ']') || (key && std::strchr(key, '='))) return false;
    if (!Trim(section, std::strlen(section)).length || (key && !Trim(key, std::strlen(key)).length)) return false;

    std::string target;
    if (!ResolveLinks(path, &target)) {
        *why = std::strerror(errno);
        return false;
    }
    // What cannot be saved at all is refused before a lock file appears beside it.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && (*why = WhyNotWritable(target, st))) return false;
    int lock = TakeLock(target, why);
    if (lock < 0) return false;
    RemoveLeftovers(target);
    // A change by a writer that does not take the lock is read again rather than lost.
    Outcome outcome = Outcome::ChangedMeanwhile;
    for (int tries = 0; tries < 3 && outcome == Outcome::ChangedMeanwhile; ++tries)
        outcome = Rewrite(target, section, key, value, why);
    bool ok = outcome == Outcome::Saved;
    ::close(lock);   // releases the lock; the lock file stays for the next save
    if (ok) *why = nullptr;
    return ok;
}

}  // namespace plat::portable

namespace plat {
namespace {

using portable::Tr;

// One line on stderr in the user's language; the format is a translated text with one or two %s.
void Complain(const char* format, const char* first, const char* second) {
    std::fputs("nelisav: ", stderr);
    std::fprintf(stderr, format, first, second);
    std::fputc('\n', stderr);
}

}  // namespace

Uint GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue, const char* file) {
    Uint value = 0;
    if (portable::ProfileIntOverride(section, key, defaultValue, &value)) return value;
    std::string path;
    if (!portable::ProfilePath(file, &path)) return static_cast<Uint>(defaultValue);
    return portable::ReadProfileInt(path.c_str(), section, key, defaultValue);
}

Bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
    std::string path;
    if (!portable::ProfilePath(file, &path)) {
        const char* dir = portable::ProfileDirectory();
        if (portable::IsPlainFileName(file) && (!dir || !*dir))
            Complain(Tr("cannot write the settings file %s: there is no folder for it (neither $XDG_CONFIG_HOME "
                        "nor a home directory); the setting was not saved"), file, nullptr);
        return False;
    }
    const char* why = nullptr;
    if (portable::MakeDirectories(portable::DirectoryPart(path), &why) &&
        portable::WriteProfileString(path.c_str(), section, key, value, &why))
        return True;
    // The dialog does not look at the result, as on Windows; the user still hears of it.
    Complain(Tr("cannot write the settings file %s: %s; the setting was not saved"), path.c_str(),
             Tr(why && *why ? why : N_("unknown reason")));
    return False;
}

}  // namespace plat
