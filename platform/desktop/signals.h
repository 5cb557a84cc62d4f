// The termination signals (SIGTERM, SIGINT, SIGHUP) of the desktop program,
// and the wake-up pipe through which a signal ends whichever display's wait
// is under way. Shared by both displays and the dialog.
#pragma once

namespace plat::desktop {

// Takes the signals and sets up the wake-up: a pipe that a display's wait polls beside its connection.
void InstallTerminationHandlers();
// Set by the termination signals; the window core checks it after each wait.
bool TerminationRequested();
// Wakes a wait from a signal handler (async-signal-safe).
void WakeFromSignal();
int WakeFd();       // -1 when there is none
void ClearWake();   // after the wait saw it readable

}  // namespace plat::desktop
