#pragma once
// The panels' part in plug-in dialogs: the colour list, mixer and tints
// panels stay usable (and tab-locked) while a modal plug-in dialog runs,
// and the colour well ("IWColorWell") is the host's own gadget that plug-in
// dialogs name in a custom gadget item. InstallPexDialogs starts the dialog
// layer with both at program start; ShutDownPexDialogs ends it.

#include <cstdint>

struct IPexUnknown;
struct PexGuid;

namespace iw {

// Enables panels 78, 460 and 424 and locks their tabs (running), or
// releases the lock and disables them.
void ColorPanelsForPexModal(bool running);
// A new counted gadget procedure for the class id; null for a class the
// host does not build.
IPexUnknown* MakeBuiltInGadget(const PexGuid& classId);
void InstallPexDialogs();
void ShutDownPexDialogs();

}  // namespace iw
