// The floors' pace: 60 wakes a second on the monotonic clock, without drift.
#pragma once

#include <time.h>

// Sleeps until a sixtieth of a second after *next, and moves *next there.
inline void SleepUntilNextSixtieth(timespec* next) {
    next->tv_nsec += 1000000000L / 60;
    if (next->tv_nsec >= 1000000000L) {
        next->tv_nsec -= 1000000000L;
        ++next->tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, nullptr);
}
