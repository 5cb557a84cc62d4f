// What main() tells the kernel side of the X11 backend.
#pragma once

namespace plat::x11 {

// The whole command line, program name first, as GetCommandLineA answers it.
void SetCommandLine(const char* text);

}  // namespace plat::x11
