#pragma once
// The DXF import options dialog (dialog 25501), which the file dialog's
// Options button opens for the DXF data type through the reader's hook.

#include <cstdint>

#include "platform/window.h"

namespace iw {

// Runs the dialog over the owner: its check boxes set from "DXFPrefs" when
// it opens, "DXFPrefs" written from them by OK; Cancel changes nothing.
// Answers the button that ended it (1 OK, 2 Cancel), 0 without the template.
intptr_t RunDXFOptionsDialog(plat::WindowId owner);
// Installs it as the DXF reader's options dialog, over the frame window.
void InstallDXFOptionsDialog();

}  // namespace iw
