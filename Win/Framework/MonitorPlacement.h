#pragma once
// Keeping windows on a screen the user can see. The platform has one
// monitor, the whole screen, whose work area is the screen too.

#include "platform/base.h"

namespace iw {

// The screen's rectangle.
plat::Rect ScreenRect();
// The rectangle of the monitor nearest the window (the work area with the
// flag).
plat::Rect GetWindowMonitorRect(plat::WindowId window, bool workArea);
// Moves the rectangle, keeping its size, so that it lies on the monitor:
// left = max(monitor left, min(left, monitor right - width)), the same for
// top; a rectangle larger than the monitor ends at its left and top edges.
void ClampRectToMonitor(plat::WindowId window, plat::Rect& rect, bool workArea);
void ClampRectToArea(const plat::Rect& area, plat::Rect& rect);
// Centres the rectangle on the monitor (integer halves), keeping its size.
void CenterRectOnMonitor(plat::WindowId window, plat::Rect& rect, bool workArea);
void CenterRectOnArea(const plat::Rect& area, plat::Rect& rect);
// Whether any part of the rectangle lies on the screen.
bool IsRectOnScreen(const plat::Rect& rect);
bool IsWindowOnScreen(plat::WindowId window);
// Moves a window lying entirely off the screen back onto it (no
// activation, size and z-order kept).
void EnsureWindowOnScreen(plat::WindowId window);

}  // namespace iw
