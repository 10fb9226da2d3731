#pragma once
// Whether the user asks to stop drawing now (Escape held down), which long
// drawing such as text runs checks before it starts. The application aide
// decides it (IwAppAide::IsEscapePressed); the application's start-up
// installs that check. Without a check nothing interrupts.

namespace iw {

using UserInterruptCheck = bool (*)();
void SetUserInterruptCheck(UserInterruptCheck check);
// The installed check's answer; false without one.
bool UserInterruptRequested();

}  // namespace iw
