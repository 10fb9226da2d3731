#pragma once
// Utilities the dialogs, inspector pages and panels share: reading numbers
// from dialog items with clamping, centring a child window, and the round
// angle dial whose angle lives as text in its sibling item 2201.

#include <cstdint>
#include <functional>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "platform/base.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

class Object;
class UnitHandler;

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
// A measure typed in the handler's unit, in 16.16 points: kind 0 an x and
// kind 1 a y coordinate (the handler's origin of that axis added), any
// other kind a plain length; rounded to 0.0001 point and kept within
// +-16164 points before the clamping. Without a handler the text is a sum
// in points. Text that does not parse gives low; a value too large for the
// handler to read gives high (too small, low).
Fixed ParseMeasureText(std::string_view text, Fixed low, Fixed high, const UnitHandler* units, int32_t kind);
// ParseMeasureText of the item's text (at most 259 characters).
Fixed ReadItemMeasure(plat::WindowId dialog, uint32_t item, Fixed low, Fixed high, const UnitHandler* units,
                      int32_t kind);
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

// The customisation sheet: keyboard shortcuts (page template 30800) and
// toolbars (30850) in a modal sheet titled by item 9 of string list 25050,
// without an apply button, owned by the frame; it opens on the first page
// for command 595 and on the second otherwise, with the application's
// other windows disabled. Nothing while toolbar customisation runs (-1);
// otherwise the page it opened on.
inline constexpr uint32_t kCustomizeKeysCommand = 595;
inline constexpr uint32_t kCustomizeTabFirst = 1001;
int32_t RunCustomizeSheet(uint32_t command);
// The toolbar page's dialog procedure (the toolbars install it; without one
// the page only shows its template). The shortcuts page's is
// ShortcutsPageProc.
void SetToolbarPageProc(std::function<intptr_t(plat::Event&)> proc);
// Toolbar customisation in progress (the toolbars set it).
void SetToolbarCustomizing(bool on);
bool IsToolbarCustomizing();

}  // namespace iw
