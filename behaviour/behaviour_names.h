// Behaviour names, for the trace and for debugging.
#pragma once

#include "engine/actor.h"

const char* BehaviourName(BehaviourFn fn);   // "?" for an unknown function
