#pragma once
// The user-abort check that long operations poll. The application's input
// poll latches an abort when the user presses Escape (or clicks the busy
// indicator); the check keeps answering true until the abort is reset.

namespace iw {

// True when an abort was latched or an abort-by-click was seen.
bool UserAbortRequested();
// Forwards to UserAbortRequested; the form installed into the path library.
bool ForwardUserAbortCheck();
// Clears both abort flags.
void ResetUserAbort();
bool UserAbortLatched();
// Called by the input poll when it sees the abort request.
void LatchUserAbort();

// False while abort checks are switched off; else the user-abort test.
// The switch is process state that a runtime reset turns back on.
bool CheckUserAbort();
void SetAbortChecks(bool on);

}  // namespace iw
