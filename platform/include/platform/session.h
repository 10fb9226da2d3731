// The desktop session's end (log-off or shutdown) as the window messages
// programs expect: the session manager's request to save becomes
// QueryEndSession sent to the program's main window, then EndSession with
// its answer; an answer of 0 cancels the end of the session where the
// session manager lets the program interact.
#pragma once

#include "platform/base.h"

namespace plat {

// From now on the session manager's requests go to w (calling it again
// replaces the target; 0 stops them). False when plat is not started.
bool followSessionManager(WindowId w);

// What one request does: QueryEndSession to w, then EndSession (wparam 1 when
// the answer let the session end, else 0). The answer; true for a dead
// window.
bool endSession(WindowId w);

}  // namespace plat
