// Input, close and password handling around the saver window: the shell's
// filter in front of the scene, the default handling behind it, the password
// verifier and changer, the input-method detach and the hidden cursor.
#pragma once

#include <cstdint>

#include "host/run.h"
#include "platform/platform.h"

inline constexpr uint32_t MouseMoveThreshold = 4;
inline constexpr uint32_t ReaskInterval = 200;

// The input that ends a full-screen run, on the saver window or on a monitor's cover:
// a key, a button pressed, a move of the mouse (past MouseMoveThreshold).
inline constexpr plat::Uint CloseInputMessages[] = {plat::WM_KEYDOWN,     plat::WM_SYSKEYDOWN,   plat::WM_MOUSEMOVE,
                                                    plat::WM_LBUTTONDOWN, plat::WM_RBUTTONDOWN, plat::WM_MBUTTONDOWN};
bool IsCloseInput(plat::Uint message);

// The saver window's procedure: the window's run found, the shell's filter, then the
// scene, then the default handling (the last two take the run found).
plat::LResult SaverShellProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
plat::LResult SceneProc(SaverRun& run, plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
plat::LResult DefaultSaverProc(SaverRun& run, plat::Window window, plat::Uint message, plat::WParam wParam,
                               plat::LParam lParam);

plat::Bool VerifyClose(SaverRun& run, plat::Window window);
inline uint32_t TickElapsed(uint32_t then, uint32_t now) { return now - then; }

void LoadPasswordVerifier(SaverRun& run);
void UnloadPasswordVerifier(SaverRun& run);
void SetSaverRunning(const SaverRun& run, plat::Bool running);
void ChangeSaverPassword(plat::Window owner);
