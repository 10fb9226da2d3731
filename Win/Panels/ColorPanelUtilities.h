#pragma once
// Utilities for the colour panels (the colour list 77/78, the mixer 460,
// the tints 423/424), which are sheets of tabbed panels: finding a sheet's
// aide, locking and enabling the panels, sending the colour list commands
// and bringing the panels forward together.

#include <cstdint>

#include "platform/base.h"

namespace iw {

class Object;

// A colour's value on the display (its drawing RGB), as its swatches show
// it; white for no colour or an object that is not one.
plat::Color SwatchColor(Object* color);

// The aide of the class's sheet when its sheet is open with a live window.
Object* FindSheetAide(int32_t classId);
// Unless allowed: the colour list and mixer sheets become current in their
// panels (only the list's when one panel holds both); then dragging sheets
// out by their tabs and selecting sheets by their tabs is allowed or
// forbidden in both panels.
void LockColorPanels(bool allow);
// Enables or disables the panel holding the sheet; false when it is not
// open.
bool EnableColorMixerPanel(bool flag);
bool EnableColorListPanel(bool flag);
bool EnableTintsPanel(bool flag);

// Opens the colour list (panel 77) when it is not open, then sends it
// Command 201 (or 215 with the value as lparam).
void SendColorListCommand();
void SendColorListValueCommand(intptr_t value);
// Bringing one colour panel forward: an unopened panel is opened (the list
// and the tints through the application's ShowPanel, the mixer as a new
// ColorMixerSwitcher), true; a sheet that is not current becomes current
// (its panel restored when rolled up), true; a current sheet's rolled-up
// panel is restored (true), otherwise the panel closes (false) unless the
// styles panel's edit dialog is open (true).
bool BringColorListForward();
// Then the mixer's edited colour goes to the tints panel.
bool BringTintsForward();
// Then the colour (when given) goes to the mixer and the tints dialog.
bool BringColorMixerForward(Object* color);
// Brings the colour list, the mixer (with the colour) and the tints panel
// forward together; when all three are already in front in separate
// panels, toggles them away instead, except the requester's own panel
// (0 none, 1 colour list, 2 colour mixer, 3 tints).
bool ShowColorPanels(Object* color, int32_t requester);
// How the colour list (77) and the tints (423) panels are opened; the
// application's ShowPanel by default.
using ColorPanelOpener = void (*)(int32_t panelId);
void SetColorPanelOpener(ColorPanelOpener opener);

}  // namespace iw
