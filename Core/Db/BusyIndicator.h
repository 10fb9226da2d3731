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

// The indicator-enable flag: while it is set, showing the busy state also
// enables the indicator's control. The filers clear it for the length of a
// transfer.
inline bool& BusyFlagSlot() {
    static bool flag = true;
    return flag;
}
inline void SetBusyFlag(bool flag) {
    BusyFlagSlot() = flag;
}
inline bool BusyFlag() {
    return BusyFlagSlot();
}

}  // namespace iw
