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
// Called by the input poll for a press that aborts without latching (the
// document layer's abort-on-click mode): answered true until the reset.
void NoteAbortByClick();

// The input poll: looks at the event queue for the user's abort request
// (Escape, a click on the busy indicator) and answers whether it found one,
// latching it. The application shell installs it at start-up; without it
// UserAbortRequested answers the flags alone.
using UserAbortPollHook = bool (*)();
void SetUserAbortPollHook(UserAbortPollHook hook);

// The document layer's abort-on-click mode: while it is on, a left-button
// press anywhere counts as an abort by click.
void SetAbortOnClickMode(bool on);
bool AbortOnClickMode();

// False while abort checks are switched off; else the user-abort test.
// The switch is process state that a runtime reset turns back on.
bool CheckUserAbort();
void SetAbortChecks(bool on);

}  // namespace iw
