#include "Core/Object/UserAbort.h"

#include "Core/Object/Runtime.h"

namespace iw {

namespace {
struct AbortState {
    bool latched = false;
    bool clickSeen = false;
};
struct AbortPoll {
    UserAbortPollHook poll = nullptr;
    bool onClick = false;
    bool polling = false;
};
AbortPoll& TheAbortPoll() {
    static AbortPoll poll;
    return poll;
}
AbortState& TheAbortState() {
    static AbortState state;
    return state;
}
}  // namespace

bool UserAbortRequested() {
    if (TheAbortState().latched || TheAbortState().clickSeen)
        return true;
    AbortPoll& p = TheAbortPoll();
    // The poll may run code that polls again (a procedure it calls); the
    // inner call answers the flags alone.
    if (!p.poll || p.polling)
        return false;
    p.polling = true;
    bool asked = false;
    try {
        asked = p.poll();
    } catch (...) {
        asked = false;
    }
    p.polling = false;
    return asked || TheAbortState().latched || TheAbortState().clickSeen;
}
void NoteAbortByClick() { TheAbortState().clickSeen = true; }
void SetUserAbortPollHook(UserAbortPollHook hook) { TheAbortPoll().poll = hook; }
void SetAbortOnClickMode(bool on) { TheAbortPoll().onClick = on; }
bool AbortOnClickMode() { return TheAbortPoll().onClick; }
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
