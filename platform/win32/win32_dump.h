// Test aid: a copy of what the saver presented, written to a file.
#pragma once

#include <windows.h>

namespace win32 {

// Reads NELISAV_TEST_DUMP; called once, before the saver starts.
void ReadDumpSwitch();
// Called after every stretch blit with the same arguments; acts only on blits
// into a window context, and only when NELISAV_TEST_DUMP names a file.
void DumpPresentedFrame(HDC windowDc, int xDest, int yDest, int destWidth, int destHeight,
                        HDC src, int xSrc, int ySrc, int srcWidth, int srcHeight, DWORD rop);

// The first tick count the program read (with the kernel calls): the scene's
// seed, which a dump carries so that a test can replay the scene it shows.
DWORD FirstTickCount();

}  // namespace win32
