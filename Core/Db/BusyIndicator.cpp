/*
 * Forwards the busy poll and the stop to hooks kept in one function-local static; without a poll
 * hook, polling falls back to UserAbortRequested.
 */
#include "Core/Db/BusyIndicator.h"

namespace iw {

namespace {
BusyIndicatorHooks& TheBusyHooks() {
    static BusyIndicatorHooks hooks;
    return hooks;
}
}  // namespace

void SetBusyIndicatorHooks(const BusyIndicatorHooks& hooks) { TheBusyHooks() = hooks; }

bool PollAbortShowBusy() {
    if (auto poll = TheBusyHooks().pollShowBusy)
        return poll();
    return UserAbortRequested();
}

void StopBusyIndicator() {
    if (auto stop = TheBusyHooks().stop)
        stop();
}

}  // namespace iw
