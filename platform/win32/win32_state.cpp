// The Win32 backend's one state object.
#include "platform/win32/win32_state.h"

namespace win32 {
BackendState state;
}  // namespace win32
