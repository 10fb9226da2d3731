#pragma once
// The monitors of the desktop (MonitorFromWindow, MonitorFromRect,
// GetMonitorInfo): every screen the display reports, with its whole
// rectangle and its work area (the screen less the desktop's panels and
// docks), in virtual-desktop coordinates. There is always at least one
// monitor: without a display, a single 1920 by 1080 screen.

#include <cstddef>
#include <vector>

#include "platform/base.h"

namespace plat {

struct Monitor {
  Rect rect;     // the whole screen
  Rect work;     // the part windows may take
  bool primary = false;
};

// The monitors, the primary one first, then in the order the display lists
// them.
std::vector<Monitor> monitors();

// The index in monitors() of the monitor nearest to a rectangle
// (MONITOR_DEFAULTTONEAREST): the one sharing the largest area with it; when
// it touches none, the one whose rectangle is closest; ties go to the
// earlier monitor. An empty rectangle counts as its top-left point.
size_t nearestMonitorIndex(const std::vector<Monitor>& all, const Rect& r);
Monitor monitorFromRect(const Rect& r);
Monitor monitorFromPoint(Point p);
// The monitor nearest to a window's rectangle (its top-level window's for a
// child); the primary monitor for a dead window.
Monitor monitorFromWindow(WindowId w);

// Tests replace the display's monitors with their own list (the first given
// is the primary one); an empty list gives the display's back.
void overrideMonitors(std::vector<Monitor> list);

}  // namespace plat
