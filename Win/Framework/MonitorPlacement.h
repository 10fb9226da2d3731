#pragma once
// Keeping windows on a screen the user can see, with one monitor or several
// (plat::monitors): a window or rectangle belongs to the monitor nearest to
// it, whose whole rectangle or work area (the screen less the desktop's
// panels) the operations below use.

#include "platform/base.h"

namespace iw {

// The primary monitor's rectangle.
plat::Rect ScreenRect();
// The rectangle of the monitor nearest the window (the work area with the
// flag); the primary monitor's for a dead window.
plat::Rect GetWindowMonitorRect(plat::WindowId window, bool workArea);
// The same for the monitor nearest a rectangle.
plat::Rect GetRectMonitorRect(const plat::Rect& rect, bool workArea);
// Moves the rectangle, keeping its size, so that it lies on the monitor
// nearest the window, or without a window (0) the one nearest the rectangle:
// left = max(monitor left, min(left, monitor right - width)), the same for
// top; a rectangle larger than the monitor ends at its left and top edges.
void ClampRectToMonitor(plat::WindowId window, plat::Rect& rect, bool workArea);
void ClampRectToArea(const plat::Rect& area, plat::Rect& rect);
// Centres the rectangle on the window's monitor (without a window, the one
// nearest the rectangle): left = monitor left + (monitor width - width) / 2,
// top likewise, integer division; the size stays.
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
// The frame's first place, before the user has left it anywhere: centred
// in the work area, filling nine tenths of its width and height (the
// desktop's panels and the window's decorations stay in sight).
plat::Rect FirstFrameRect(const plat::Rect& workArea);
// Places the frame (title bar and border included) at its first place in
// the work area of its monitor.
void PlaceFrameFirstTime(plat::WindowId frame);

// Centre or clamp the second window's rectangle on the monitor of the first
// and move it there without activating it, changing its size or its
// z-order. Nothing for a dead window to move; a dead picker counts as none.
void CenterWindowOnMonitor(plat::WindowId picker, plat::WindowId window, bool workArea);
void ClampWindowToMonitor(plat::WindowId picker, plat::WindowId window, bool workArea);

// Whether any part of the rectangle lies on a monitor.
bool IsRectOnScreen(const plat::Rect& rect);
bool IsWindowOnScreen(plat::WindowId window);
// Moves a window lying entirely off every monitor into the work area of the
// nearest one (ClampWindowToMonitor of the window by itself).
void EnsureWindowOnScreen(plat::WindowId window);

}  // namespace iw
