// Input, close and password handling around the saver window: the shell's
// filter in front of the scene, the default handling behind it, the password
// verifier and changer, the input-method detach and the hidden cursor.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern plat::Point cursorStart;
inline constexpr uint32_t mouseMoveThreshold = 4;
extern bool closeAllowed;
extern bool verifying;
extern uint32_t lastVerifyTick;
inline constexpr uint32_t NeverVerified = 0xFFFFFFFFu;
inline constexpr uint32_t ReaskInterval = 200;
extern plat::Module passwordModule;
extern plat::FarProc verifier;
extern plat::Module imeModule;
extern plat::FarProc immAssociateContext;
extern plat::ImeContext savedImeContext;

plat::LResult SaverShellProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);
plat::LResult DefaultSaverProc(plat::Window window, plat::Uint message, plat::WParam wParam, plat::LParam lParam);

plat::Bool VerifyClose(plat::Window window);
inline uint32_t TickElapsed(uint32_t then, uint32_t now) { return now - then; }

void LoadPasswordVerifier();
void UnloadPasswordVerifier();
void SetSaverRunning(plat::Bool running);
void ChangeSaverPassword(plat::Window owner);

// Back to the start values of a fresh process, for tests.
void ResetInputState();
