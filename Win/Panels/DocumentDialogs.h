#pragma once
// The document dialogs the view's commands open (DocumentDialogHooks,
// ViewCommands.h): the custom units (EditUnits), the perspective grids'
// definitions (RunDefineGridDialog) and the links (RunLinksDialog); and the
// envelope dialogs the envelope commands ask for (EnvelopeDialogs.h), and the
// dialogs of the path operations (PathOpDialogs.h), the output options
// (command 299) and the page tool's page setup (SetPageSizeDialogHook). The
// program's start-up installs them once.

namespace iw {

void InstallDocumentDialogs();

}  // namespace iw
