#pragma once
// Least forms of services the dialog code needs from parts of the program
// built elsewhere, with their owners' names and signatures; each grows (or
// is replaced) when its owner lands:
// - CheckMenuPathItem: the menu bar's check of an item named by a menu path
//   (the menu manager); here only the state is recorded.
// - The file dialogs' remembered settings (ReadDialogPosition ...
//   WriteDialogFilterIndex), over the user-interface settings store.
// - ShowTextBox: the system's message box; a plain box with an OK button.
// - SetViewerFilePath: the external viewer's file; here only recorded.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "Win/Framework/AppWindowList.h"   // ModalDisableWindows, which the dialogs call
#include "Win/Framework/DialogControls.h"  // the item readers the dialogs call
#include "platform/base.h"

namespace iw {

// Checks or unchecks the menu item whose path is string `stringId` of the
// language module's string table.
void CheckMenuPathItem(int32_t stringId, bool checked);
bool IsMenuPathItemChecked(int32_t stringId);

// The file dialogs' remembered settings: position (suffix 1), folder (2),
// extension (3) and filter index (4).
bool ReadDialogPosition(std::string_view key, int32_t* x, int32_t* y);
void WriteDialogPosition(std::string_view key, int32_t x, int32_t y);
bool ReadDialogFolder(std::string_view key, std::string* folder);
void WriteDialogFolder(std::string_view key, std::string_view folder);
bool ReadDialogExtension(std::string_view key, std::string* extension);
void WriteDialogExtension(std::string_view key, std::string_view extension);
bool ReadDialogFilterIndex(std::string_view key, int32_t* index);
void WriteDialogFilterIndex(std::string_view key, int32_t index);

// ---- alerts and dialog positions ----
// (MoveWindowOrCentre is the placement service itself, complete here; the
// placement preferences that use it are in WindowPlacementPrefs.h.)
// A modal box with the text, the caption and an OK button over the owner
// (the system's message box); the id of the button that ended it.
int32_t ShowTextBox(std::string_view text, std::string_view caption, plat::WindowId owner);
// Moves the window's top-left corner to (x, y) on the screen, keeping its
// size and Z order, when the window then lies on the screen; otherwise
// centres it on the frame, so that a position stored on a larger screen
// never leaves the window out of reach.
void MoveWindowOrCentre(plat::WindowId window, int32_t x, int32_t y);
void SetViewerFilePath(std::string_view path);
const std::string& GetViewerFilePath();

}  // namespace iw
