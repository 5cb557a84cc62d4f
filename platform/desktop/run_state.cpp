/*
 * Defines the one zero-initialised RunState and lends it out by reference.
 */
#include "platform/desktop/run_state.h"

namespace plat::desktop {
namespace {
RunState run;
}  // namespace

RunState& TheRun() { return run; }

}  // namespace plat::desktop
