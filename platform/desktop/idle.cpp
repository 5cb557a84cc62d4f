// The idle loop: signals arrive through a signalfd (they stay blocked in this
// process and are unblocked in the saver child), so the watcher, the saver's
// end and a request to stop all wake the one poll.
#include "platform/desktop/idle.h"
#include "platform/desktop/display.h"
#include "platform/desktop/i18n.h"
#include "platform/desktop/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat::desktop {

namespace {

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};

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
    int err = posix_spawn(&pid, "/proc/self/exe", nullptr, &attr, const_cast<char* const*>(args), environ);
    posix_spawnattr_destroy(&attr);
    if (err) {
        std::fprintf(stderr, Tr("nelisav: cannot start the saver: %s\n"), std::strerror(err));
        return -1;
    }
    return pid;
}

// Ends a running saver with the signal this process was sent. The deadline is armed
// first: a saver (or this process's own display) that does not end within it is
// killed, and this process leaves as a stuck one does.
void EndSaver(pid_t pid, int signo) {
    ArmDeadline(128 + signo, pid);
    kill(pid, signo);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// Waits for the saver to end; false when a stop signal came first (the saver is then ended).
bool AwaitSaver(pid_t pid, int sigFd) {
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ReportEnd(status);
            return true;
        }
        if (done < 0 && errno != EINTR) return true;
        pollfd p{sigFd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return true;
        int signo = SIGTERM;
        if (ReadSignals(sigFd, &signo) == Woke::Stop) {
            EndSaver(pid, signo);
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
        if (pid > 0 && !AwaitSaver(pid, sigFd)) break;
    }
    close(sigFd);
    return result;
}

}  // namespace plat::desktop
