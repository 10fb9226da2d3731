#include "Core/Object/UserAbort.h"

#include "Core/Object/Runtime.h"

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

namespace user_abort_detail {
struct AbortCheckState : RuntimeState {
    bool abortChecks = true;
};
AbortCheckState& TheAbortCheckState() {
    return Runtime::Get().State<AbortCheckState>();
}
}  // namespace user_abort_detail

bool CheckUserAbort() {
    return user_abort_detail::TheAbortCheckState().abortChecks && UserAbortRequested();
}

void SetAbortChecks(bool on) {
    user_abort_detail::TheAbortCheckState().abortChecks = on;
}

}  // namespace iw
