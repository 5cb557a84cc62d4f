// The desktop program's command line: the option table, the number syntaxes
// it takes, and the usage text, which is written from the limits it states.
// What is left over (/s, /p ID, /c) is the saver shell's mode text.
#pragma once

#include <cstdint>
#include <string>

namespace plat::desktop {

// The -window frame's size when it first opens.
constexpr int TrialWidth = 800, TrialHeight = 600;

// The most screen pixels a saver pixel may take (-scale, and the desktop's scale on X11).
constexpr int32_t MaxScale = 8;

// Exit statuses of the program itself (the runs' own are the shell's).
constexpr int32_t InvalidArguments = -1;   // 255
// A bad --idle, or a --backend that names no display or one that cannot be
// reached: the usual status of a command given wrong arguments, as it is
// started from a session's scripts.
constexpr int32_t BadSessionArgument = 2;

struct Options {
    bool help = false, version = false;
    const char* windowId = nullptr;   // -window-id ID, as given
    const char* backend = nullptr;    // --backend NAME, a name DisplayNamed knows
    bool root = false, trial = false;
    bool countGiven = false;
    int32_t count = 0;                // -count N, in the monster range
    const char* countText = nullptr;  // as given, for the saver the idle timer starts
    bool idleGiven = false;
    int32_t idleSeconds = 0;
    int32_t scale = 0;                // -scale N, 1 to MaxScale; 0: the desktop's
    const char* scaleText = nullptr;  // as given, for the saver the idle timer starts
    std::string rest;                 // every other argument, blank-separated: the shell's mode text
};

// Reads argv through the option table. knowsBackend says whether a --backend
// name is a display of this program. On a rejected argument prints one line
// on stderr and returns false with *status set.
bool ReadOptions(int argc, char** argv, bool (*knowsBackend)(const char*), Options* out, int32_t* status);

// One line on stderr naming the argument and pointing at --help; returns status.
int32_t Rejected(const char* why, const char* argument, int32_t status = InvalidArguments);

// A plain decimal number: digits only (no sign, no blanks); false for
// anything else. Values above 32 bits all read as TooLarge.
constexpr uint64_t TooLarge = uint64_t{1} << 32;
bool ParseUnsignedDecimal(const char* text, uint64_t* value);
// An X window id as the desktop writes it: decimal, or hexadecimal after 0x,
// at most 32 bits; 0 when it is neither.
unsigned long ParseXid(const char* text);

// The usage text in the user's language, its numbers filled in.
void PrintUsage();

}  // namespace plat::desktop
