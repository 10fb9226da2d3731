#pragma once
// The plug-in dialog layer as plug-ins reach it: the slots 3 to 43 of
// IPexEUI (Core/Mutant/sdk/PexCallbacks.h). Each slot checks its window
// (-3 and a zero answer for one that is not a window), does its operation
// through the layer's classes (PexDialogLayer.h) and leaves its result as
// the layer's last error, which slot 13 reads: 0 success, -3 not a window,
// -4 destroying failed, -6 a gadget of the name exists, -7 no gadget of
// the name, -8 out of memory or no user data, -9 the operation does not
// apply to the kind, -10 the value is not available or the layer's state
// is wrong, -11 the selector does not apply to the kind. No slot lets an
// error out into the plug-in: an exception inside answers the slot's
// failure value.

#include <cstddef>
#include <cstdint>

#include "Core/Mutant/EuiItems.h"
#include "Core/Mutant/sdk/PexSdk.h"

namespace iw {

// Texts plug-ins hand in are read up to these many bytes (a longer text is
// cut there): gadget names and window-menu requests, and item texts.
inline constexpr size_t kEuiNameMax = 259;
inline constexpr size_t kEuiTextMax = 32767;
// The largest user data block a window can have.
inline constexpr int32_t kEuiMaxUserData = 64 * 1024 * 1024;

// Writes the layer's operations into the table (the host's IPexEUI slots;
// tests fill a table of their own).
void FillPexEuiSlots(IPexEUIVtbl& table);
// EUISetItemRect: selector 1 sizes the window so that its client area has
// the rectangle's size, 2 also moves it there (the item first answers 1054
// selector 24 and may adjust the rectangle); -10 as last error when it
// cannot be placed.
void EuiSetItemRectBySelector(plat::WindowId w, int32_t selector, const PexRect32& rect);
// Fault injection: every slot's body raises inside (off: false).
void SetEuiSlotsFailForTesting(bool on);
// The UI list reader's item services through the same operations.
EuiItemServices PexEuiItemServices();

// Slot 43's answers to messages of the layer: the rectangle, rolled-up
// rectangle, visibility and rolled-up state of a plug-in dialog under the
// preference prefix ("WinPos", "ZoomPos", "Vis", "Zoom").
inline constexpr char kEuiPrefWinPos[] = "WinPos";
inline constexpr char kEuiPrefZoomPos[] = "ZoomPos";
inline constexpr char kEuiPrefVis[] = "Vis";
inline constexpr char kEuiPrefZoom[] = "Zoom";

}  // namespace iw
