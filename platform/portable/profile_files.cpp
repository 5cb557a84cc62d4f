// Profile files on disk: read whole (up to MaxProfileBytes) without ever
// waiting on what is not a regular file, and saved by a locked, atomic
// read-modify-write that keeps links, permissions and other writers' changes.
#include "platform/portable/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/portable/ini_codec.h"
#include "platform/portable/profile_files.h"
#include "platform/portable/texts.h"

namespace plat::portable {

namespace {

using ini::Document;

// Reads at most limit + 1 bytes, so that a larger file shows as larger. The
// bytes go straight into the string, grown as they come: no buffer on the
// stack, which may be small (a run reads its file once, at the start).
bool ReadBounded(int fd, size_t limit, std::string* bytes) {
    constexpr size_t FirstRead = 4096;
    size_t have = 0;
    bytes->clear();
    while (have <= limit) {
        if (have == bytes->size()) bytes->resize(std::min(limit + 1, std::max(FirstRead, 2 * have)));
        ssize_t got = ::read(fd, bytes->data() + have, bytes->size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    bytes->resize(have);
    return true;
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

std::string NamePart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* TempMark = ".saving-";   // the name of a save's temporary file: the file's + this + 6 characters
constexpr int LockPollMs = 10;                  // a lock polled for is not handed out in turn, so a
                                                // few busy writers can keep one waiting a while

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
    for (int waited = 0;; waited += LockPollMs) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *why = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        if (waited >= profileLockWaitMs) break;
        timespec pause{0, LockPollMs * 1000 * 1000};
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
    Document doc = ini::Decode(std::move(bytes));
    if (doc.tooLarge) {
        *why = N_("it is larger than a settings file can be (32 MiB)");
        return Outcome::Failed;
    }
    if (doc.oddByte) {
        *why = N_("it is UTF-16 but ends in half a character");
        return Outcome::Failed;
    }
    std::string out = ini::Encode(doc, ini::Edit(doc.text, section, key, value));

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

}  // namespace

void (*profileBeforeReplace)(const char* path) = nullptr;
int profileLockWaitMs = 5000;

std::string DirectoryPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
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
    return ini::FindNumber(ini::Decode(std::move(bytes)).text, section, key, fallback);
}

bool WriteProfileString(const char* path, const char* section, const char* key, const char* value, const char** why) {
    const char* ignored = nullptr;
    if (!why) why = &ignored;
    *why = N_("the entry cannot be written as a line of the file");
    if (!path || !ini::CanHold(section, key, value)) return false;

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
