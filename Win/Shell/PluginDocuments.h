#pragma once
// The document services plug-ins reach through the callback interfaces
// (Core/Mutant/CallbackDocuments.h): opening a binding as a document with
// or without its window, the file a document is saved as, the
// new-document template, bringing a window to the front and closing a
// document's windows, all through the shell's own document operations.

namespace iw {

// Installed once at start-up, before the plug-in host starts.
void InstallPluginDocumentServices();

}  // namespace iw
