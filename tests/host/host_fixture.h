// Shared set-up for the host tests: a fresh headless system and run, and a
// saver window made the way the saver run makes it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/run.h"
#include "platform/headless/control.h"
#include "platform/platform.h"

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The run of the test: its windows are made with it, and it outlives them.
    SaverRun run{};
    // Tears down a scene still set up in run and starts the run afresh.
    void ResetRun();

    // Registers the saver class and creates a full-screen window of run (or of
    // another), or a preview inside parent; WM_CREATE builds the scene.
    plat::Window MakeSaverWindow(plat::Window parent = nullptr, SaverRun* of = nullptr);
    // Dispatches what is queued now, without letting time pass, up to a quit.
    void DispatchQueued();
    // Queued messages of one kind for a window.
    int Queued(plat::Window w, plat::Uint message);
    // A fresh directory for profile files, removed after the test.
    const std::string& TempDir();

private:
    std::string tempDir;
};

plat::Window AsWindow(uint32_t handle);
uint32_t HandleValue(plat::Window w);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
