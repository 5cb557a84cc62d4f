// A signal handler may touch only these two: its flag and the pipe's write end.
#include "platform/desktop/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace plat::desktop {
namespace {

int wakePipe[2] = {-1, -1};
volatile sig_atomic_t terminationFlag = 0;

void EnsureWakePipe() {
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
}

void OnTerminationSignal(int) {
    terminationFlag = 1;
    WakeFromSignal();
}

}  // namespace

void WakeFromSignal() {
    if (wakePipe[1] >= 0) {
        int saved = errno;
        ssize_t ignored = write(wakePipe[1], "w", 1);
        (void)ignored;
        errno = saved;
    }
}

bool TerminationRequested() { return terminationFlag != 0; }

int WakeFd() { return wakePipe[0]; }

void ClearWake() {
    char buf[16];
    while (wakePipe[0] >= 0 && read(wakePipe[0], buf, sizeof buf) > 0) {}
}

void InstallTerminationHandlers() {
    EnsureWakePipe();
    struct sigaction sa{};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace plat::desktop
