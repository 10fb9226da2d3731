#pragma once
// Whether the program offers to send documents by mail.

namespace iw {

// Mail is offered when win.ini's "MAIL" "MAPI" is 1 and the mail call
// exists; probed by the menu manager once.
bool ProbeSimpleMapi();

}  // namespace iw
