#include "Core/Object/UserAbort.h"

namespace iw {

namespace {
struct AbortState {
    bool latched = false;
    bool clickSeen = false;
};
AbortState& TheAbortState() {
    static AbortState state;
    return state;
}
}  // namespace

bool UserAbortRequested() { return TheAbortState().latched || TheAbortState().clickSeen; }
bool ForwardUserAbortCheck() { return UserAbortRequested(); }
void ResetUserAbort() { TheAbortState() = AbortState{}; }
bool UserAbortLatched() { return TheAbortState().latched; }
void LatchUserAbort() { TheAbortState().latched = true; }

}  // namespace iw
