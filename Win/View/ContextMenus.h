#pragma once
// Context menus of document windows. Menu 2 of the language module holds
// one pop-up per kind of selection (paths, text blocks, placed graphics,
// nothing selected, groups and mixed selections); it is loaded once and
// shared under a use count by the document windows. Submenus of the menu
// bar are grafted into them, their items are enabled from the selection
// before they show, and the custom views of the menu bar are appended to
// their View submenu.

#include <cstdint>
#include <vector>

#include "platform/base.h"

namespace iw {

class DocMan;
class List;
class Object;

inline constexpr int32_t kContextMenuResource = 2;
inline constexpr int32_t kContextMenuKinds = 5;
// The kinds of menu (and of selection).
inline constexpr int32_t kContextPaths = 0;
inline constexpr int32_t kContextText = 1;
inline constexpr int32_t kContextPlaced = 2;
inline constexpr int32_t kContextNothing = 3;
inline constexpr int32_t kContextMixed = 4;
// A selection (or element) of no recognised kind.
inline constexpr int32_t kContextNone = -1;
// The View submenu of each kind keeps this many items of its own.
inline constexpr int32_t kContextViewItems = 15;
// The position of the View submenu in the menu of each kind.
int32_t ContextViewPosition(int32_t kind);

// Loads the menus on the first use (0 when the resource is missing: no
// menus); every call raises the use count.
void LoadContextMenus();
// Lowers the use count; at zero the menus go (grafted submenus of the menu
// bar are taken out first, so that the bar keeps them).
void FreeContextMenus();
int32_t ContextMenuUseCount();
// The menu of a kind, 0 when not loaded.
plat::MenuId ContextMenuOfKind(int32_t kind);

int32_t ElementMenuKind(Object* element);
int32_t SelectionMenuKind(List* selection);

// The menu for the current document's selection, enabled and with the menu
// bar's dynamic items appended; 0 without menus.
plat::MenuId ChooseContextMenu();
// Enables the items of the menu of a kind from the document's selection.
void EnableContextMenu(plat::MenuId menu, int32_t kind, DocMan* doc);
// Cuts the kind's View submenu back to its own items and appends the
// custom views of the menu bar.
void AppendMenuBarItems(plat::MenuId menu, int32_t kind);

// Shows a context menu at a client point of the window: with stringId -1
// the one the selection chooses, else the menu-bar submenu whose path is
// that string. The chosen command arrives at the window as Command; the
// answer is trackPopup's (0 when nothing was chosen or shown).
uint32_t ShowContextMenu(plat::WindowId window, plat::Point client, int32_t stringId);
// Tests replace plat::trackPopup.
using ContextMenuTracker = uint32_t (*)(plat::MenuId menu, uint32_t tpm, plat::Point screen, plat::WindowId owner);
void SetContextMenuTracker(ContextMenuTracker tracker);

}  // namespace iw
