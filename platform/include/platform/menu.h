// Menus, the menu bar and the system menu, pop-up menus, and accelerator
// tables with the names of keys.
//
// A menu is plat's own list of items, each addressed by position
// (MF_BYPOSITION) or by command id (MF_BYCOMMAND, searched through the
// submenus too); a submenu may sit in several menus. Texts keep Windows'
// form: '&' marks the mnemonic, and what follows a tab is drawn right-aligned
// as the shortcut text; it never becomes a shortcut of its own. Menus are
// shown with Qt's menus while they are tracked.
//
// Tracking a menu (trackPopup, a click on the menu bar, F10 or Alt with a
// mnemonic, Alt+Space for the system menu) is a modal loop: the owner gets
// EnterMenuLoop, InitMenu (the menu bar), InitMenuPopup for each pop-up as
// it opens, MenuSelect as items are highlighted and when the menu closes,
// and ExitMenuLoop. Meanwhile plat's queue keeps running: posted events,
// paints and timers are handled, each passing the message filters
// (MSGF_MENU) first; keys posted to any window go to the open menu; the
// owner gets EnterIdle (MSGF_MENU) when the queue is empty.
#pragma once

#include "platform/base.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/resources.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// An accelerator table, built at run time or loaded from resources.
using AccelTable = std::vector<Accel>;

// ---- menus ----

MenuId createMenu();       // a menu bar
MenuId createPopupMenu();  // a pop-up menu
// LoadMenuIndirect: a menu bar built from a resource menu.
MenuId loadMenu(const std::vector<MenuItem>& items);
// DestroyMenu: the menu and its submenus. False for an unknown menu.
bool destroyMenu(MenuId menu);
bool isMenu(MenuId menu);

// GetMenuItemCount; -1 for an unknown menu.
int32_t menuItemCount(MenuId menu);
// GetMenuItemID: 0xFFFFFFFF for a submenu or a position out of range.
uint32_t menuItemId(MenuId menu, int32_t pos);
// GetSubMenu: 0 when the item is not a submenu.
MenuId subMenu(MenuId menu, int32_t pos);
// GetMenuState: the item's MF_ state bits; for a submenu also MF_POPUP and
// its item count in the high byte of the low word. 0xFFFFFFFF when absent.
uint32_t menuState(MenuId menu, uint32_t item, uint32_t flags);
// GetMenuString: the item's text; empty when absent.
std::string menuString(MenuId menu, uint32_t item, uint32_t flags);

// InsertMenu, AppendMenu and ModifyMenu: `flags` holds MF_BYPOSITION or not
// and the new item's MF_ flags; `newItem` is the command id, or the submenu
// with MF_POPUP. Inserting at a position past the end appends. False when the
// menu or the item is absent.
bool insertMenu(MenuId menu, uint32_t item, uint32_t flags, uintptr_t newItem, std::string_view text);
bool appendMenu(MenuId menu, uint32_t flags, uintptr_t newItem, std::string_view text);
bool modifyMenu(MenuId menu, uint32_t item, uint32_t flags, uintptr_t newItem, std::string_view text);
// RemoveMenu keeps a submenu; DeleteMenu destroys it.
bool removeMenu(MenuId menu, uint32_t item, uint32_t flags);
bool deleteMenu(MenuId menu, uint32_t item, uint32_t flags);
// EnableMenuItem (MF_ENABLED, MF_GRAYED, MF_DISABLED) and CheckMenuItem
// (MF_CHECKED, MF_UNCHECKED): the previous state, 0xFFFFFFFF when absent.
uint32_t enableMenuItem(MenuId menu, uint32_t item, uint32_t flags);
uint32_t checkMenuItem(MenuId menu, uint32_t item, uint32_t flags);
// CheckMenuRadioItem: marks the items first..last as radio items and checks
// only `check`.
bool checkMenuRadioItem(MenuId menu, uint32_t first, uint32_t last, uint32_t check, uint32_t flags);
// SetMenuItemBitmaps: the marks drawn for the unchecked and checked states
// (empty bitmaps: none and the standard check).
bool setMenuItemBitmaps(MenuId menu, uint32_t item, uint32_t flags, const Bitmap& unchecked, const Bitmap& checked);

// ---- window menus ----

// SetMenu: the window's menu bar (0 removes it); the client area shrinks by
// the bar's height. False for a child window or an unknown menu.
bool setMenu(WindowId w, MenuId menu);
MenuId menuOf(WindowId w);
// DrawMenuBar: shows the bar's items as the menu now holds them.
bool drawMenuBar(WindowId w);
// GetSystemMenu: the window's own copy of the system menu (Restore, Move,
// Size, Minimize, Maximize, Close), made at the first call; with revert the
// copy is destroyed and 0 answered. Its items are chosen as SysCommand.
MenuId systemMenu(WindowId w, bool revert);

// TrackPopupMenu: tracks the pop-up at the screen point, aligned by the
// TPM_ flags, owned by `owner`. With TPM_RETURNCMD it answers the chosen
// command id; otherwise it sends the owner Command (or SysCommand for the
// system menu) and answers 1. 0 when the menu was dismissed. TPM_NONOTIFY
// leaves out the menu-loop events and the Command.
uint32_t trackPopup(MenuId menu, uint32_t tpm, Point screen, WindowId owner);
// EndMenu: closes the menu being tracked.
bool endMenu();
// The menu holding the item the latest menu tracking (of a pop-up or of the
// menu bar) chose, when that item's command is `id`; 0 when it chose none
// or another command. Commands of the same id from different menus (the
// window menu's list of children and an item of another menu) are told
// apart so.
MenuId menuOfChosenItem(uint32_t id);

// ---- accelerators ----

// TranslateAccelerator: when the key event (KeyDown or SysKeyDown with a
// virtual key; Char or SysChar for character entries) matches an entry
// (the modifier keys of the event exactly as the entry has them), sends
// `w` Command with the entry's command and 1 in the high word, or
// SysCommand for an item of the system menu, and answers true: the key is
// eaten. The event may be aimed at any window. For an item of the window's
// menu bar InitMenu and InitMenuPopup come first (not with FNOINVERT), and
// a greyed or disabled item gives no Command. While the mouse is captured,
// or `w` is disabled, a match gives no Command (the key is still eaten).
bool translateAccelerator(WindowId w, const AccelTable& table, Event& e);

// MapVirtualKey (to the scan code of the US layout); 0 when the key has none.
uint32_t scanCode(uint32_t vk);
// GetKeyNameText: the key's name ("Page Up", "Num /", "F5", "A"); extended
// keys are those of the navigation block and the keypad's divide and Enter.
// Empty when the key has no name.
std::string keyNameOfScan(uint32_t scan, bool extended);
std::string keyName(uint32_t vk, bool extended);

}  // namespace plat
