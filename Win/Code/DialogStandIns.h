#pragma once
// Least forms of services the dialog code needs from parts of the program
// built elsewhere, with their owners' names and signatures; each grows (or
// is replaced) when its owner lands:
// - CheckMenuPathItem: the menu bar's check of an item named by a menu path
//   (the menu manager); here only the state is recorded.
// - ModalDisableWindows: the application window list's modal disabling;
//   here the frame window alone is disabled and enabled again.
// - ParseDlgItemFixed, GetDlgItemFixed, GetDlgItemShort: the dialog-control
//   helpers' item readers, over the expression reader.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "platform/base.h"

namespace iw {

// Checks or unchecks the menu item whose path is string `stringId` of the
// language module's string table.
void CheckMenuPathItem(int32_t stringId, bool checked);
bool IsMenuPathItemChecked(int32_t stringId);

// With disable set: disables the frame window (when enabled) and remembers
// it with the dialog as one set; with it clear: enables the windows of the
// last set again (those still alive). Without force, nothing is disabled
// for a dialog that is missing or no longer a window.
void ModalDisableWindows(plat::WindowId dialog, bool disable, bool force = false);

// The item's text (at most 260 bytes) evaluated as a sum; a zero result is
// a number only for texts of blanks, zeros and minus signs. The value is
// clamped to -32767 .. 32767. False (out unchanged) when not a number.
bool ParseDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed* out);
bool GetDlgItemFixed(plat::WindowId dialog, uint32_t id, Fixed* out);
// The text as a 16-bit integer (the sum truncated); false when not a number.
bool GetDlgItemShort(plat::WindowId dialog, uint32_t id, int16_t* out);

}  // namespace iw
