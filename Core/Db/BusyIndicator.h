#pragma once
// The busy indicator that long searches show while they run. The
// application has no indicator of its own yet: showing it only polls for an
// abort, and stopping it has nothing to take down.

#include "Core/Object/UserAbort.h"

namespace iw {

// Shows (or keeps showing) the busy indicator and answers whether the user
// asked to abort.
inline bool PollAbortShowBusy() {
    return UserAbortRequested();
}

// Takes the busy indicator down.
inline void StopBusyIndicator() {}

}  // namespace iw
