/*
 * Holds one abort state for the whole program: either flag counts as a request, UserAbortLatched
 * reads only the latch, and ResetUserAbort clears both.
 */
#include "Core/Other/UserAbort.h"

namespace iw {

namespace {
struct AbortState {
    bool latched = false;
    bool clickSeen = false;
};
AbortState& State() {
    static AbortState state;
    return state;
}
}  // namespace

bool UserAbortRequested() { return State().latched || State().clickSeen; }
bool ForwardUserAbortCheck() { return UserAbortRequested(); }
void ResetUserAbort() { State() = AbortState{}; }
bool UserAbortLatched() { return State().latched; }
void LatchUserAbort() { State().latched = true; }

}  // namespace iw
