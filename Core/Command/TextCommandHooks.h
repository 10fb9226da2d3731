#pragma once
// The text services that the document model and the editing commands reach
// through hooks of their own: the fonts a text uses, the bounds of a text
// block's selected characters, the attributes of selected texts, and the
// making of text effects and hanging-punctuation settings.

namespace iw {

// Installs every hook of the list above; the application's start-up calls
// it once.
void InstallTextCommandHooks();

}  // namespace iw
