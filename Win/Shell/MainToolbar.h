#pragma once
// The main toolbar: a toolbar of the panel library docked in the frame's top
// control bar, made from the language module's template 2346 (file and edit
// commands, the fill and stroke wells of the selection, and the status
// controls the tracking display and the status line write into: 654, the
// pointer position; 657, the status line).

#include <cstdint>

#include "platform/base.h"

namespace iw {

// The status controls' widths in the toolbar (pixels).
inline constexpr int32_t kMainToolbarPositionWidth = 180;
inline constexpr int32_t kMainToolbarStatusWidth = 420;

inline constexpr uint32_t kMainToolbarTemplate = 2346;

// Makes the main toolbar under the frame and docks it at the start of the
// top control bar; the toolbar's window, or 0 when it could not be made.
// A second call answers the toolbar already made while it lives.
plat::WindowId CreateMainToolbar(plat::WindowId frame);
// Docks a made toolbar at the start of the top bar as the main toolbar and
// shows it; the window, or 0 for none.
plat::WindowId DockMainToolbar(plat::WindowId frame, plat::WindowId toolbar);
// The main toolbar's window, 0 before it is made or once it is gone.
plat::WindowId MainToolbar();
// A toolbar loaded from its layout file becomes the main toolbar where it
// was saved (not docked again); the window, or 0 for none.
plat::WindowId AdoptMainToolbar(plat::WindowId toolbar);
// The control classes of the main toolbar's template (the fill and stroke
// wells), registered before a template or a layout file makes them.
void RegisterMainToolbarClasses();

}  // namespace iw
