// The idle loop: signals arrive through a signalfd (they stay blocked in this
// process and are unblocked in the saver child), so the watcher, the saver's
// end and a request to stop all wake the one poll.
#include "platform/desktop/idle.h"
#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "platform/desktop/signals.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat::desktop {

namespace {

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How long a saver the watcher asks to end (SIGTERM) gets before it is killed.
constexpr int SaverEndMs = 3000;

enum class Woke { Nothing, Stop, ChildChanged };

// Reads every pending signal; Stop (its signal in *stopSignal) wins over a child's change.
Woke ReadSignals(int fd, int* stopSignal) {
    Woke woke = Woke::Nothing;
    signalfd_siginfo info;
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGCHLD) {
            if (woke == Woke::Nothing) woke = Woke::ChildChanged;
        } else {
            woke = Woke::Stop;
            *stopSignal = static_cast<int>(info.ssi_signo);
        }
    }
    return woke;
}

void ReportEnd(int status) {
    if (WIFSIGNALED(status))
        std::fprintf(stderr, Tr("nelisav: the saver ended by signal %d; still watching\n"), WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        std::fprintf(stderr, Tr("nelisav: the saver ended with status %d; still watching\n"), WEXITSTATUS(status));
    clearerr(stderr);   // a report nobody can read any more is dropped, and the watching goes on
}

// The saver is this very program. Run through /proc/self/exe it would be
// named "exe" in ps and top (the kernel names a process after the file it
// runs), so it runs by the path that link names, as long as that path is
// still this program's file; once an upgrade has replaced the file, only
// /proc/self/exe still is.
const char* SaverPath(char (&path)[PATH_MAX]) {
    constexpr const char* Self = "/proc/self/exe";
    ssize_t n = readlink(Self, path, sizeof path - 1);
    if (n <= 0) return Self;
    path[n] = '\0';
    struct stat self, named;
    if (stat(Self, &self) != 0 || stat(path, &named) != 0) return Self;
    return self.st_dev == named.st_dev && self.st_ino == named.st_ino ? path : Self;
}

pid_t StartSaver(const char* const* args) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    char path[PATH_MAX];
    int err = posix_spawn(&pid, SaverPath(path), nullptr, &attr, const_cast<char* const*>(args), environ);
    posix_spawnattr_destroy(&attr);
    if (err) {
        std::fprintf(stderr, Tr("nelisav: cannot start the saver: %s\n"), std::strerror(err));
        return -1;
    }
    return pid;
}

// Ends a running saver: SIGTERM, then SIGKILL when it has not gone within
// SaverEndMs. Whether a stop signal came meanwhile.
bool EndSaver(pid_t pid, int sigFd) {
    kill(pid, SIGTERM);
    bool stop = false;
    for (int waited = 0; waited < SaverEndMs; waited += 100) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return stop;
        pollfd p{sigFd, POLLIN, 0};
        poll(&p, 1, 100);
        int ignored = 0;
        if (ReadSignals(sigFd, &ignored) == Woke::Stop) stop = true;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return stop;
}

// Ends a running saver, as this process is asked to end, with the signal it was
// sent. The deadline is armed first: a saver (or this process's own display)
// that does not end within it is killed, and this process leaves as a stuck one does.
void StopSaver(pid_t pid, int signo) {
    ArmDeadline(128 + signo, pid);
    kill(pid, signo);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// Waits for the saver to end; false when a stop signal came first (the saver is
// then ended). One the watcher asks to end is ended, and the watching goes on.
bool AwaitSaver(IdleWatcher& watcher, pid_t pid, int sigFd) {
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ReportEnd(status);
            return true;
        }
        if (done < 0 && errno != EINTR) return true;
        if (watcher.WaitWhileSaverRuns(sigFd)) return !EndSaver(pid, sigFd);
        int signo = SIGTERM;
        if (ReadSignals(sigFd, &signo) == Woke::Stop) {
            StopSaver(pid, signo);
            return false;
        }
    }
}

}  // namespace

int RunIdleLoop(IdleWatcher& watcher, const char* const* saverArgs, int lostStatus) {
    sigset_t taken;
    sigemptyset(&taken);
    for (int s : StopSignals) sigaddset(&taken, s);
    sigaddset(&taken, SIGCHLD);
    sigprocmask(SIG_BLOCK, &taken, nullptr);
    int sigFd = signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
    if (sigFd < 0) {
        std::fprintf(stderr, Tr("nelisav: cannot watch for signals: %s\n"), std::strerror(errno));
        return ResourceStatus;
    }
    int result = 0;
    for (;;) {
        // One that came while the watcher was set up, before the signals were taken here.
        if (TerminationRequested()) {
            ArmDeadline(128 + SIGTERM, 0);
            break;
        }
        IdleWait wait = watcher.WaitForIdle(sigFd);
        if (wait == IdleWait::Lost) {
            std::fputs(Tr("nelisav: the display went away\n"), stderr);
            result = lostStatus;
            break;
        }
        if (wait == IdleWait::Woken) {
            int signo = SIGTERM;
            if (ReadSignals(sigFd, &signo) == Woke::Stop) {
                ArmDeadline(128 + signo, 0);   // closing the display's connection must not hang either
                break;
            }
            continue;
        }
        pid_t pid = StartSaver(saverArgs);
        if (pid > 0 && !AwaitSaver(watcher, pid, sigFd)) break;
    }
    close(sigFd);
    return result;
}

}  // namespace plat::desktop
