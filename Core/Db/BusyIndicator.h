#pragma once
// The busy indicator that long operations show while they run, and the
// abort poll they call. The application shell installs the indicator (the
// wait cursor and the animated frames on the status toolbar); without it
// showing the indicator only polls for an abort, and stopping it has
// nothing to take down.

#include "Core/Object/UserAbort.h"

namespace iw {

// What the shell installs: its PollAbortShowBusy (true when the user asked
// to abort; otherwise shows the busy state when it is not shown yet and
// answers false) and its StopBusyIndicator (the busy state ends).
struct BusyIndicatorHooks {
    bool (*pollShowBusy)() = nullptr;
    void (*stop)() = nullptr;
};
void SetBusyIndicatorHooks(const BusyIndicatorHooks& hooks);

// Shows (or keeps showing) the busy indicator and answers whether the user
// asked to abort.
bool PollAbortShowBusy();

// Takes the busy indicator down and resets the abort state.
void StopBusyIndicator();

// The indicator-enable flag: while it is set, showing the busy state also
// enables the indicator's control. The filers clear it for the length of a
// transfer; stopping the indicator clears it as well.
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
