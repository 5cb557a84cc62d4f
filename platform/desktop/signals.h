// The termination signals (SIGTERM, SIGINT, SIGHUP) of the desktop program,
// the wake-up pipe through which a signal ends whichever display's wait is
// under way, and the deadline that ends the process when that wait never
// comes back (a display that stopped answering). Shared by both displays,
// the dialog and the idle timer.
#pragma once

#include <sys/types.h>

namespace plat::desktop {

// Run first, before any file or connection is opened: a closed 0, 1 or 2
// gets /dev/null, so that no display connection or file lands on a standard
// descriptor and takes what is written there; SIGPIPE is ignored, so a
// reader of stderr that went away costs a lost line, never the process.
void GuardStandardStreams();

// Takes the signals and sets up the wake-up: a pipe that a display's wait
// polls beside its connection. Each signal also arms the deadline: a second
// later the process leaves with _exit, whatever it is blocked in. False (and
// errno says why) when the pipe or the handlers cannot be had.
bool InstallTerminationHandlers();
// Set by the termination signals; the window core checks it after each wait.
bool TerminationRequested();
// Wakes a wait from a signal handler (async-signal-safe).
void WakeFromSignal();
int WakeFd();       // -1 when there is none
void ClearWake();   // after the wait saw it readable

// The status the deadline leaves with: 128 + the signal unless one is set
// here (the dialog's Cancel, which the dialog ends with anyway).
void SetDeadlineStatus(int status);
// Arms the deadline now (the idle timer, whose signals come through a
// signalfd): in a second the process leaves with status, after a SIGKILL to
// victim when it is above 0.
void ArmDeadline(int status, pid_t victim);

// How long a termination may take before the deadline ends the process.
constexpr unsigned DeadlineSeconds = 1;

}  // namespace plat::desktop
