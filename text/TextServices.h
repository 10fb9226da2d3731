#pragma once
// Installs the styled text's operations where the editing commands reach
// texts through hooks (the text edit operations of the typing and
// replacement commands). Texts that are not styled texts keep the
// operations that were installed before.

namespace iw {

// Idempotent; every new styled text makes sure they are installed.
void InstallTextServices();

}  // namespace iw
