// Input, close and password handling around the saver window: the shell's
// filter in front of the scene, the default handling behind it, the password
// verifier and changer, the input-method detach and the hidden cursor.
#pragma once

#include <cstdint>

#include "host/run.h"
#include "platform/platform.h"

inline constexpr uint32_t MouseMoveThreshold = 4;
inline constexpr uint32_t ReaskInterval = 200;

// The saver window's procedure: the shell's filter, then the scene, then the default handling.
plat::LResult SaverShellProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
plat::LResult SceneProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
plat::LResult DefaultSaverProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);

plat::Bool VerifyClose(plat::Window window);
inline uint32_t TickElapsed(uint32_t then, uint32_t now) { return now - then; }

void LoadPasswordVerifier();
void UnloadPasswordVerifier();
void SetSaverRunning(plat::Bool running);
void ChangeSaverPassword(plat::Window owner);
