// The menu model shared by the menu functions and the accelerators.
// Internal to iwplat.
#pragma once

#include "platform/menu.h"

#include "winsys.h"

#include <map>
#include <unordered_map>
#include <string>
#include <vector>

namespace plat::win {

struct MenuItemRecord {
  uint32_t flags = 0;  // MF_ state and type bits (MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED ...)
  uint32_t id = 0;
  MenuId sub = 0;
  std::string text;  // code-page text, '&' and '\t' kept
  Bitmap unchecked;
  Bitmap checked;
};

struct MenuRecord {
  bool popup = false;
  std::vector<MenuItemRecord> items;
};

struct MenuState {
  // Looked up for every item a menu search or update reads (a hash: the
  // records are never walked in order); records stay where they are as
  // others come and go.
  std::unordered_map<MenuId, MenuRecord> menus;
  MenuId nextMenu = 0x100;
  bool tracking = false;  // a menu is being tracked
  bool endRequested = false;
  // The item the latest tracking chose (0, 0: none): its menu tells a
  // window-menu entry from another menu's item with the same command id.
  MenuId chosenMenu = 0;
  uint32_t chosenId = 0;
};

MenuState& menuState();
MenuRecord* menuRecord(MenuId menu);
// Finds an item by position or by command (through submenus): the menu that
// holds it and its position there.
bool findMenuItem(MenuId menu, uint32_t item, uint32_t flags, MenuId& holder, size_t& pos);
// The position of the menu bar's item whose submenu holds the command
// (directly or deeper); -1 when none.
int barPositionOf(MenuId bar, MenuId holder);

}  // namespace plat::win
