#pragma once
// Whether the user asks to stop drawing now: Escape held down, which long
// drawing such as a text run checks before it starts. The application
// aide's IsEscapePressed answers the same.

namespace iw {

// Whether Escape is down at this moment (the platform's asynchronous key
// state, not the queued key events).
bool IsEscapeKeyDown();

}  // namespace iw
