// A signal handler may touch only what is here: its flags, the pipe's write end
// and the deadline's status and victim.
#include "platform/desktop/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace plat::desktop {
namespace {

// Apart from the run's state (run_state.h): signal handlers touch it, so it holds only sig_atomic_t flags and the pipe.
struct SignalState {
    int wakePipe[2] = {-1, -1};
    volatile sig_atomic_t terminated = 0;
    volatile sig_atomic_t armed = 0;
    volatile sig_atomic_t fixedStatus = -1;   // -1: 128 + the signal
    volatile sig_atomic_t exitStatus = 0;
    // Above 0, a process to SIGKILL before leaving. The test matters because kill with pid 0 would
    // signal the whole process group.
    volatile sig_atomic_t victim = 0;
};
SignalState signalState;

// Uses only kill and _exit, both async-signal-safe. _exit skips atexit handlers and stdio
// flushing, which could block on whatever hangs.
void OnDeadline(int) {
    if (signalState.victim > 0) kill(static_cast<pid_t>(signalState.victim), SIGKILL);
    _exit(signalState.exitStatus);
}

bool TakeDeadline() {
    struct sigaction sa{};
    sa.sa_handler = OnDeadline;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGALRM, &sa, nullptr) == 0;
}

void Arm(int status, pid_t victim) {
    // The first arming wins: a second signal neither pushes the alarm back nor changes the status.
    if (signalState.armed) return;
    signalState.armed = 1;
    signalState.exitStatus = status;
    signalState.victim = victim;
    alarm(DeadlineSeconds);
}

void OnTerminationSignal(int signo) {
    signalState.terminated = 1;
    WakeFromSignal();
    // With no fixed status, SIGTERM (15) leaves with 128 + 15 = 143.
    Arm(signalState.fixedStatus >= 0 ? signalState.fixedStatus : 128 + signo, 0);
}

}  // namespace

void GuardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);   // the lowest free: fd itself
        if (opened >= 0 && opened != fd) close(opened);
    }
    signal(SIGPIPE, SIG_IGN);
}

void WakeFromSignal() {
    if (signalState.wakePipe[1] >= 0) {
        // write may change errno, and the interrupted code may be about to read its own.
        int saved = errno;
        ssize_t ignored = write(signalState.wakePipe[1], "w", 1);
        (void)ignored;
        errno = saved;
    }
}

bool TerminationRequested() { return signalState.terminated != 0; }

int WakeFd() { return signalState.wakePipe[0]; }

void ClearWake() {
    char buf[16];
    // The pipe is non-blocking, so the read after the last byte fails and ends the loop instead of
    // hanging.
    while (signalState.wakePipe[0] >= 0 && read(signalState.wakePipe[0], buf, sizeof buf) > 0) {}
}

void SetDeadlineStatus(int status) { signalState.fixedStatus = status; }

void ArmDeadline(int status, pid_t victim) {
    if (TakeDeadline()) Arm(status, victim);
}

bool InstallTerminationHandlers() {
    int* wake = signalState.wakePipe;
    // A second call keeps the pipe already made, so a descriptor handed out by WakeFd stays valid.
    if (wake[0] < 0 && pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        wake[0] = wake[1] = -1;
        return false;
    }
    // SIGALRM is taken before the termination signals, because its default action would end the
    // process without the chosen status.
    if (!TakeDeadline()) return false;
    struct sigaction sa{};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGTERM, &sa, nullptr) == 0 && sigaction(SIGINT, &sa, nullptr) == 0 &&
           sigaction(SIGHUP, &sa, nullptr) == 0;
}

}  // namespace plat::desktop
