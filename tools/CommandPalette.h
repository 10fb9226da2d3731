#pragma once
// The commands page of the Customize sheet (template 30850): the toolbar
// commands of the menu bar by category in a tree, a panel with the command
// buttons of the selected category, and dragging a button out of the panel
// onto a toolbar, which clones it there (the drag frame of the panel
// library). While the page is active the frame window takes clicks and
// drops and the process-wide customising flag is set; leaving the page
// disables the frame again and recomputes the toolbar controls' states.

#include <cstdint>
#include <functional>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

inline constexpr int32_t kCommandPalettePage = 30850, kPaletteFirstCategory = 30851, kPaletteLastCategory = 30862;
inline constexpr uint32_t kPaletteTree = 1000, kPaletteItemText = 1011, kPaletteReset = 1015, kPalettePlugins = 601;
inline constexpr uint32_t kPaletteStatusControl = 657;

// The page's dialog procedure (the Customize sheet's second page).
intptr_t CommandPalettePageProc(plat::Event& e);
// Installs the page procedure into the Customize sheet.
void InstallCommandPalette();

// What the host does for the page: reset the toolbars to the layouts the
// page saved as it opened, and recompute the toolbar controls' enabled
// states from the commands' states. Either may be empty.
struct CommandPaletteHooks {
    std::function<void()> saveLayouts;
    std::function<void()> resetLayouts;
    std::function<void()> refreshStates;
};
void SetCommandPaletteHooks(CommandPaletteHooks hooks);

// The page as it stands (for tests): the shown panel, its category, the
// control outlined last.
struct CommandPaletteView {
    plat::WindowId page = 0;
    plat::WindowId panel = 0;
    int32_t category = 0;
    uint32_t outlined = 0;
};
CommandPaletteView CommandPaletteState();
// Selects the tree item carrying the number (a category or a command),
// searched depth-first; false when none does.
bool SelectPaletteItem(intptr_t number);

}  // namespace iw
