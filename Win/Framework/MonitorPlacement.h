#pragma once
// Keeping windows on a screen the user can see. The platform has one
// monitor, the whole screen; its work area is the screen less the desktop's
// panels (plat::workArea).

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
// The rectangle a window takes with the window manager's frame around it
// (margins: left, top = the title bar, right, bottom).
plat::Rect OuterRect(const plat::Rect& window, const plat::Rect& margins);
// Fits the rectangle into the area: each side longer than the area's is
// cut to it, then the rectangle is moved onto the area (ClampRectToArea).
void FitRectToArea(const plat::Rect& area, plat::Rect& rect);
// The window rectangle whose outer rectangle (the frame's margins around
// it) lies wholly in the area, title bar included: the outer rectangle
// fitted to the area, less the margins.
plat::Rect FitWindowToArea(const plat::Rect& area, const plat::Rect& window, const plat::Rect& margins);
// Places the main frame before it is first shown: its rectangle, with the
// window manager's frame, fitted into the monitor's work area.
void PlaceFrameInWorkArea(plat::WindowId frame);

// Whether any part of the rectangle lies on the screen.
bool IsRectOnScreen(const plat::Rect& rect);
bool IsWindowOnScreen(plat::WindowId window);
// Moves a window lying entirely off the screen back onto it (no
// activation, size and z-order kept).
void EnsureWindowOnScreen(plat::WindowId window);

}  // namespace iw
