#pragma once
// Window placements kept as preference entries: the key is the class name
// of the window's class id followed by a suffix of string list 20103.
//   kind 4  the normal rectangle, "%d %d %d %d" as top, left, bottom, right
//   kind 5  open flag, "Yes" or "No"
//   kind 6  state flag (the frame: maximised; a panel: rolled up)
//   kind 7  the alternate rectangle (falls back to kind 4 when absent)
// A rectangle of four zeros counts as absent.

#include <cstdint>

#include "platform/base.h"

namespace iw {

inline constexpr int32_t kPlacementRect = 4, kPlacementOpen = 5, kPlacementState = 6, kPlacementAltRect = 7;
inline constexpr int32_t kPlacementAll = -1;

bool ReadWindowPlacementPref(int32_t classId, int32_t kind, plat::Rect* rect);
void WriteWindowPlacementPref(int32_t classId, const plat::Rect& rect, bool open, bool state, int32_t kind);

// Floating panel windows: a window is zipped (rolled up to its title) when
// its style has bit 0x10000; the main frame never counts as zipped.
inline constexpr uint32_t kZippedStyleBit = 0x10000;
bool IsZippedWindow(plat::WindowId window);

// Storing placements follows the window while tracking is on (the normal
// state); off, only sizes are kept.
void SetPlacementTracking(bool on);
bool IsPlacementTracking();
// Stores what changed for the window of the class id: kind 4 its rectangle
// (a zipped window keeps its unzipped size, or stores kind 7 with
// "RememberZipPanelPos"), kind 5 whether it is shown (flag), kind 6 whether
// it is unzipped.
void StoreWindowPlacement(int32_t classId, plat::WindowId window, int32_t kind, bool flag);
// Applies the stored kind: 4 moves the window to its stored corner keeping
// its size (centred on the frame when that would leave the screen; false
// and centred when nothing is stored), 5 shows a window stored as shown,
// 6 zips a window stored as zipped (true when it stays unzipped).
bool ApplyWindowPlacement(int32_t classId, plat::WindowId window, int32_t kind);

}  // namespace iw
