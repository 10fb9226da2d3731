#pragma once
// The panels' part in plug-in dialogs: the colour list, mixer and tints
// panels stay usable (and tab-locked) while a modal plug-in dialog runs,
// and the colour well ("IWColorWell") is the host's own gadget that plug-in
// dialogs name in a custom gadget item. InstallPexDialogs starts the dialog
// layer with both at program start; ShutDownPexDialogs ends it.

#include <cstdint>

struct IPexUnknown;
struct PexGuid;
struct PexSession;

namespace iw {

// Enables panels 78, 460 and 424 and locks their tabs (running), or
// releases the lock and disables them.
void ColorPanelsForPexModal(bool running);
// A new counted gadget procedure for the class id: the colour well, else
// what the running plug-in session makes of the class (the frame and tab
// gadgets come from plug-in libraries); null when nothing makes it.
IPexUnknown* MakeBuiltInGadget(const PexGuid& classId);
// The session's instance of the class as an IPexUiProc (counted); null
// without a session or when the session cannot make one.
IPexUnknown* MakeSessionGadget(PexSession* session, const PexGuid& classId);
void InstallPexDialogs();
void ShutDownPexDialogs();

}  // namespace iw
