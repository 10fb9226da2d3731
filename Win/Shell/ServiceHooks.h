#pragma once
// The services that folders below the shell reach through hooks of their
// own, installed here when the application starts: questions put to the
// user (the ungroup warning), the recognition of a file's format, the
// File menu's document and mail commands of the document view, the
// recent-documents list that written documents join, the document aide's
// dialogs, and the toolbars' tool help.

namespace iw {

// Installs every hook of the list above; the application's start-up calls
// it once, and tests that need the running application's behaviour do too.
void InstallShellServiceHooks();

}  // namespace iw
