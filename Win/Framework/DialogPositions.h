#pragma once
// Dialog positions: a window's top-left screen position kept under a name
// in the user-interface settings store, and the centring of a window over
// the frame window.

#include <string_view>
#include <vector>

#include "platform/base.h"

namespace iw {

// Restoring moves the window to the stored position when its rectangle
// then stays visible on the screen, else centres it on the frame window;
// the size and z-order never change.
void RestoreWindowPos(plat::WindowId window, std::string_view name);
void SaveWindowPos(plat::WindowId window, std::string_view name);
// Centres the window over the frame window (over the screen without one),
// kept on the screen, without activating it.
void CenterWindowOnFrame(plat::WindowId window);
// Places a floating panel shown for the first time inside the frame's work
// area (its document area, below the menu bar and clear of the toolbars
// docked along the frame): along the area's right edge, below the panels
// placed so before it that are still shown, then in a column to their left;
// kept inside the area as far as the panel's size allows; the rectangles
// of avoid (screen) are kept clear as the shown panels are. Without a frame
// the panel is only kept on its monitor. The size and z-order never change.
void PlacePanelInFrame(plat::WindowId panel, const std::vector<plat::Rect>& avoid = {});

}  // namespace iw
