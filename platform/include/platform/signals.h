// Signals as events of the program's loop. The handlers only write the
// signal's number to a self-pipe (and, for the end of the session, arm a
// watchdog); a notifier on the pipe's reading end acts on it from the event
// loop, whichever loop runs: the main loop, a dialog's, a menu's or one of
// Qt's own (file chooser, drag).
#pragma once

#include "platform/base.h"
#include "platform/event.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace plat {

// From now on each of the signals posts (w, kind, code, 0, 0). Calling it
// again replaces the target. False when plat is not started or the pipe
// cannot be made.
bool postOnSignals(std::initializer_list<int> which, WindowId w, Ev kind, uint32_t code);

// The end of the session: the first of the signals calls ended(signal) once
// from the event loop (later ones are ignored). ended is expected to end the
// process. When the process still runs graceSeconds after the first signal
// (no loop comes to the pipe because the program is busy, or ended takes
// too long), the watchdog ends it with exit code 128 + the signal's number.
// A signal also given to postOnSignals belongs to the one called last.
// False when plat is not started or the pipe cannot be made.
bool onSessionEndSignals(std::initializer_list<int> which, std::function<void(int signal)> ended,
                         unsigned graceSeconds);

// Puts the signals' previous handling back (and stops a watchdog).
void stopPostingSignals();

}  // namespace plat
