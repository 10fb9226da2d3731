/*
 * Keeps the current lock count and a running total in one state record held by the Runtime.
 */
#include "Win/Shell/ServerLock.h"

#include "Core/Object/Runtime.h"

namespace iw {

namespace serverlock_detail {

struct LockState : RuntimeState {
    int32_t count = 0;
    int32_t taken = 0;
};

LockState& St() {
    return Runtime::Get().State<LockState>();
}

}  // namespace serverlock_detail

void ServerLock() {
    ++serverlock_detail::St().count;
    // Unlocking never lowers this total: lock, unlock, lock leaves count 1 and taken 2.
    ++serverlock_detail::St().taken;
}

void ServerUnlock() {
    // An unlock at 0 is ignored, so the count cannot go negative and swallow a later lock.
    if (serverlock_detail::St().count > 0)
        --serverlock_detail::St().count;
}

int32_t ServerLockCount() {
    return serverlock_detail::St().count;
}

int32_t ServerLocksTaken() {
    return serverlock_detail::St().taken;
}

}  // namespace iw
