#pragma once
// The small option menus of panels: a button of a panel dialog pops up the
// first submenu of a menu resource of the language module. The menus share
// one brush of the system menu colour and take the system font for their
// buttons; the brush lives while any option menu is loaded.

#include <cstdint>

#include "platform/base.h"

namespace plat {
struct Brush;
}

namespace iw {

// Loads menu resource menuId (0 when the language module has none) and
// gives the dialog's button the system font. The first load makes the
// shared brush; every load counts one use.
plat::MenuId LoadPanelMenu(plat::WindowId dialog, uint32_t buttonId, int32_t menuId);
// Pops up the menu's first submenu, owned by the dialog, with the left
// button: at the packed dialog-client point (x low word, y high word), or
// with packedPoint 0 at the button's lower-left corner one pixel higher.
// Nothing when the button is disabled, when the point lies outside the
// button or when the menu has no submenu.
void TrackPanelMenu(plat::WindowId dialog, uint32_t buttonId, plat::MenuId menu, uint32_t packedPoint);
// One use less: the brush goes with the last; the menu is destroyed.
void FreePanelMenu(plat::MenuId menu);
// The brush made again from the current menu colour (after a change of the
// system colours); nothing while no option menu is loaded.
void RefreshPanelMenuBrush();
// The shared brush, null while no option menu is loaded; the use count.
const plat::Brush* GetPanelMenuBrush();
int32_t PanelMenuUseCount();

}  // namespace iw
