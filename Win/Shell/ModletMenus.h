#pragma once
// The plug-in menus: the plug-in menu's category submenus and the items in
// them, items placed in a fixed host menu, the repeat entry (command 508)
// and the plug-in manager entry (518), and the manager dialog that switches
// plug-in items on and off (dialog 30400). InstallModletShell hands these to
// the component host (Core/Mutant/ModletHost.h) and the menu layer.
//
// Every operation quietly does nothing without a menu bar or when a path is
// not found.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Mutant/ModletHost.h"
#include "platform/base.h"

namespace iw {

// Command ids of the plug-in menu.
inline constexpr int32_t kRepeatModletCommand = 508;
inline constexpr int32_t kModletWindowCommandA = 509;
inline constexpr int32_t kModletWindowCommandB = 510;
inline constexpr int32_t kModletManagerCommand = 518;
inline constexpr int32_t kModletMenuList = 20900;
inline constexpr int32_t kWindowMenuTitleString = 490;
inline constexpr int32_t kModletMenuString = 491;
inline constexpr int32_t kModletManagerDialog = 30400;
inline constexpr int32_t kModletManagerMenu = 30401;

// Installs the menus, the manager and the shell services in the host, and
// the plug-in items' command hook in the menu layer.
void InstallModletShell();

// The registry cache path (settings folder + list item 11); builds the
// repeat entry on first use.
std::string GetModletCachePath();
// The plug-ins' swatch drag of a colour: without drop coordinates a drop on
// a document view applies the colour there; with them the view's click is
// held back and the drop point (document units) written instead, and the
// answer says whether the swatch landed on a view.
bool DragSwatchForModlet(Object* color, int32_t* dropX, int32_t* dropY);
void AddModletMenuItem(const char* category, const char* name, IPexDictionary* entry, bool native,
                       ModletItemRecord* out);
void AddModletFixedMenuItem(const char* name, IPexDictionary* entry, ModletItemRecord* out);
void ResetModletMenus();
void SortModletMenus();
void RebuildRepeatItem();
void EnableModletMenuItem(const ModletItemRecord& record, bool enabled);
// Runs a chosen plug-in entry: kind 5 the item (no data: the repeat entry),
// kind 6 a plug-in window entry. The item's result.
intptr_t DoModletMenuCommand(int16_t kind, intptr_t data, int32_t id);
// The number of submenus the plug-in menus made and keep.
size_t ModletSubmenuCount();

// Plug-in windows in the host's menus: a request names the menu (and
// optionally its submenu), the entry and its position. Adding an entry
// that exists checks or unchecks it; a new entry named like list item 5 or
// 6 takes the special command 509 or 510 (once each) with its shortcut
// text; the entry's record is kind 6 with the window as data. Removing the
// last entry of a submenu leaves the menu layer's greyed placeholder.
struct WindowMenuRequest {
    const char* menuTitle = nullptr;
    const char* submenuTitle = nullptr;
    const char* name = nullptr;
    int32_t position = 0;
};
void SetWindowMenuEntry(bool add, bool checked, plat::WindowId window, const WindowMenuRequest& request);
// The same in the Window menu (string 490), at position 0.
void SetWindowMenuEntryByTitle(bool add, const char* name, bool checked, plat::WindowId window);
// Hiding all panels hides the plug-in windows whose entries are checked and
// remembers them (their entries keep a check mark); showing brings exactly
// those back.
void HideShowModletWindows(bool show);
std::string CleanWindowMenuText(std::string_view text);

// Lookups of the plug-in menu's paths: "&" dropped, cut at a tab, "^" or
// "..", trailing blanks removed.
std::string CleanModletMenuText(std::string_view text);

// The plug-in manager command: reads the enable list, runs dialog 30400 and
// on OK saves the list and restarts the component system.
void RunModletManager();

}  // namespace iw
