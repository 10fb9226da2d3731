#pragma once
// What the popup colour wells get from the shell: the current tool's
// cursors swapped for the eyedropper while a popup is open, the colour
// panels and the colour mixer.

namespace iw {

// Installs the services (the application's start-up calls it once).
void InstallColorWellServices();

}  // namespace iw
