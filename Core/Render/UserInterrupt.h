#pragma once
// Whether the user asks to stop drawing now: Escape held down, which long
// drawing such as a text run checks before it starts. The application
// aide's IsEscapePressed answers the same.

namespace iw {

// Whether Escape is down at this moment (the platform's asynchronous key
// state, not the queued key events). A press is also latched as the user's
// abort request (UserAbort.h), so that the drawing pass under way stops and
// redraws its area later; the application's idle step clears it.
bool IsEscapeKeyDown();

}  // namespace iw
