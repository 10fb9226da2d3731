#pragma once
// The controls of plug-in dialogs beyond the platform's own: the latching
// icon button, the scrolling group, the dial, list and combo boxes that
// take the layer's list events, the command menu, the radio group, the
// divider text and the custom gadget's window, and the gadgets the host
// registers itself. Each class procedure runs after the layer's skeleton
// (PexDialogLayer.h).

#include <cstdint>
#include <string_view>

#include "platform/base.h"
#include "platform/event.h"
#include "platform/window.h"

struct IPexUnknown;
struct PexGuid;

namespace plat {
class DC;
}

namespace iw {

struct DialProps;

intptr_t IconButtonProc(plat::Event& e);
intptr_t ScrollGroupProc(plat::Event& e);
intptr_t DialProc(plat::Event& e);
intptr_t PlixListBoxProc(plat::Event& e, const plat::WndProc& systemProc);
intptr_t PlixComboBoxProc(plat::Event& e, const plat::WndProc& systemProc);
intptr_t CmdMenuProc(plat::Event& e);
intptr_t RadioGroupProc(plat::Event& e);
intptr_t DividerTextProc(plat::Event& e);
intptr_t CustomGadgetProc(plat::Event& e);

// Scrolls a scroll group by a scroll request (code low, position high) on
// SB_HORZ or SB_VERT.
void ScrollGroupScroll(plat::WindowId group, uintptr_t packed, int32_t bar);

// The dial's square: the client rectangle shortened to its shorter side.
plat::Rect DialSquare(plat::WindowId dial);
// Where the knob's box starts for an angle (degrees, counter-clockwise
// from the right).
plat::Point DialKnobPoint(const plat::Rect& square, int32_t angle);
// The angle of a point in the square.
int32_t DialAngleAt(const plat::Rect& square, plat::Point p);
void DrawDialKnob(plat::DC& dc, const plat::Rect& square, int32_t angle, bool draw);
// With a range of no width the angle is 0 and the value the minimum.
int32_t DialAngleToValue(const DialProps& dial);
int32_t DialValueToAngle(const DialProps& dial);

void DestroyIconButtonIcon(plat::WindowId button);

// Makes a "MenuButton" window a command menu: its popup menu, the title
// block, and the command-menu procedure in front of its own.
void SubclassCommandMenu(plat::WindowId w, std::string_view title);
// Appends an entry (its command id is its 1-based number); the count.
int32_t CmdMenuAppend(plat::WindowId w, std::string_view text);

// The host's own gadgets, created through the component session by class
// id ("IWColorWell" only: the frame and tab gadgets are not built) and
// registered under their names; the maker answers a counted object or null.
using BuiltInGadgetMaker = IPexUnknown* (*)(const PexGuid& classId);
void SetBuiltInGadgetMaker(BuiltInGadgetMaker maker);
int32_t RegisterBuiltInGadgets();
void UnregisterBuiltInGadgets();

}  // namespace iw
