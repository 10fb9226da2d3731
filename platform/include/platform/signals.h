// Termination signals as events: SIGTERM and SIGINT (and any other signal
// given) are written by their handler to a self-pipe, and the loop posts the
// event asked for, so that the program ends through its own close path.
#pragma once

#include "platform/base.h"
#include "platform/event.h"

#include <cstdint>
#include <initializer_list>

namespace plat {

// From now on each of the signals posts (w, kind, code, 0, 0). Calling it
// again replaces the target. False when plat is not started or the pipe
// cannot be made.
bool postOnSignals(std::initializer_list<int> which, WindowId w, Ev kind, uint32_t code);
// Puts the signals' previous handling back.
void stopPostingSignals();

}  // namespace plat
