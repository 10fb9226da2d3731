#pragma once
// Installs what the plug-in text operations (Core/Mutant/CallbackText.h)
// need of the editing view; done with the document views at start-up.

namespace iw {

void InstallPluginTextEditing();

}  // namespace iw
