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
#include <vector>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class CComponent;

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

// The plug-in area (control 601 of a panel): a button per plug-in command
// of the category, made from the prototypes of template 23460 (2 for an
// operation, 1 for a tool) and laid out left to right in rows across the
// area (less a vertical scroll bar's width), each row 6 pixels below the
// tallest button of the one before. The host may make the buttons itself
// (the toolbars' own plug-in buttons, with their icons and clone hook);
// without a maker the palette copies the prototype, with the component's
// id, name and icon.
inline constexpr uint32_t kPalettePluginTemplate = 23460, kPaletteToolPrototype = 1, kPaletteOperationPrototype = 2;
inline constexpr int32_t kPalettePluginRowGap = 6;
using PalettePluginButtonMaker = plat::WindowId (*)(CComponent* component, plat::WindowId parent,
                                                     plat::WindowId prototype);
void SetPalettePluginButtonMaker(PalettePluginButtonMaker maker);
// Fills the area with the buttons of the plug-in commands listed under the
// tree item (the child items' numbers are component ids); answers how many
// were made.
int32_t FillPalettePluginArea(plat::WindowId area, const std::vector<int32_t>& componentIds);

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
