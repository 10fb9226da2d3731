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

}  // namespace iw
