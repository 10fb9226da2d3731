#pragma once
// Utilities the dialogs, inspector pages and panels share: reading numbers
// from dialog items with clamping, centring a child window, and the round
// angle dial whose angle lives as text in its sibling item 2201.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "platform/base.h"
#include "platform/window.h"

namespace iw {

class Object;

// The sibling item holding a dial's angle in degrees, and the command the
// dial sends its dialog when a drag ends.
inline constexpr uint32_t kDialAngleItem = 2201;
inline constexpr uint32_t kDialChangedCommand = 2202;

// Each clamps its result to [low, high], the upper bound winning when
// low > high.
// The item's text as a sum (limited to +-32767) in 16.16; low when it does
// not parse.
Fixed ReadItemFixed(plat::WindowId dialog, uint32_t item, Fixed low, Fixed high);
// ReadItemFixed divided by 100: with fractionBounds the bounds are
// fractions and the division comes before the clamping, otherwise the
// bounds are percentages and it comes after.
Fixed ReadItemPercent(plat::WindowId dialog, uint32_t item, Fixed low, Fixed high, bool fractionBounds);
// The text as a 16-bit integer; low when it does not parse.
int16_t ReadItemShort(plat::WindowId dialog, uint32_t item, int16_t low, int16_t high);

// Centres the child horizontally within the parent's window rectangle,
// keeping its top, width and height.
void CentreChildHorizontally(plat::WindowId parent, plat::WindowId child);

// The in-place edit field that renames a row of a list panel (one at a
// time): an "EDIT" child (id 7935) of the parent at the rectangle, with the
// dialog font, the length limit and the text selected; shown and focused.
// Losing the focus posts Command 1 to the parent (which ends the row edit),
// except in a double-byte edition, where an input method takes the focus.
// Null when it cannot be made.
inline constexpr uint32_t kInPlaceEditId = 7935;
inline constexpr char kInPlaceEditProp[] = "_XLVPX_";
plat::WindowId CreateInPlaceEdit(Object* ownerAide, plat::WindowId parent, int32_t x, int32_t y, int32_t width,
                                 int32_t height, int32_t maxLength, const char* text);
// The aide that owns the in-place edit (null when none is open).
Object* GetInPlaceEditOwner();

// The angle in whole degrees (0 to 359, counter-clockwise from the right)
// of the offset (dx right, dy up) from the dial's centre; with snap the
// nearer multiple of 45 (the lower one on a tie), modulo 360.
int32_t DialAngle(int32_t dx, int32_t dy, bool snap);
// The window procedure of a dial item: paints the dial with its knob at the
// angle of item 2201; a press captures the mouse and every move writes the
// new angle there ("%d", Shift snapping to 45 degrees); the release sends
// Command 2202 to the dialog.
intptr_t AngleDialProc(plat::Event& e);

// ---- the colour panels (the colour list 77/78, the mixer 460, the tints
// 423/424), sheets of tabbed panels ----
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

// The customisation sheet: keyboard shortcuts (page template 30800) and
// toolbars (30850) in a modal sheet titled by item 9 of string list 25050,
// without an apply button, owned by the frame; it opens on the first page
// for command 595 and on the second otherwise, with the application's
// other windows disabled. Nothing while toolbar customisation runs (-1);
// otherwise the page it opened on.
inline constexpr uint32_t kCustomizeKeysCommand = 595;
inline constexpr uint32_t kCustomizeTabFirst = 1001;
int32_t RunCustomizeSheet(uint32_t command);
// Toolbar customisation in progress (the toolbars set it).
void SetToolbarCustomizing(bool on);
bool IsToolbarCustomizing();

}  // namespace iw
