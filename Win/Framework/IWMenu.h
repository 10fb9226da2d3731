#pragma once
// IWMenu: the program's menu bar. It loads menu 1 of the language module,
// binds every command the responder chain handles to its id (an id the menu
// does not show becomes an accelerator-only item), keeps a "changed" mark
// that FlushChanges clears, and is the application-wide current menu bar
// through which the rest of the program enables, checks and renames items.
// It also rebuilds the two dynamic submenus: the custom views (four fixed
// items, then a separator and one command-667 item per view) and the
// perspective grids (seven fixed items, then one command-799 item per
// grid).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Win/Framework/MMenu.h"

namespace iw {

class Block;
class DocMan;

// Commands of the items added at run time.
inline constexpr int32_t kCustomViewItemCommand = 667;
inline constexpr int32_t kPerspectiveGridItemCommand = 799;
// The string ids whose texts are the paths of the two dynamic submenus.
inline constexpr int32_t kCustomViewsMenuPath = 663;
// The command of the Font menu's entries (and the path of its first item).
inline constexpr int32_t kFontMenuItemCommand = 315;
inline constexpr int32_t kPerspectiveGridMenuPath = 793;
inline constexpr int32_t kCustomViewsFixedItems = 4;
inline constexpr int32_t kPerspectiveGridFixedItems = 7;

class IWMenu : public MMenu {
    IW_OBJECT_CLASS(IWMenu, classid::kIWMenu)
public:
    IWMenu() = default;
    ~IWMenu() override;
    IWMenu(const IWMenu& other) = delete;

    // Loads the bar, its radio check mark (bitmap 2 of the script module)
    // and binds every command of the responder chain to its id.
    void Init(int32_t classId, int32_t resourceId) override;
    // Installing the bar on the frame also makes it current.
    void Installed() override;

    // The base flush (which has nothing further to do) and the mark cleared,
    // when the mark is set.
    virtual void FlushChanges();
    // The menu's dispatch; afterwards, with a current menu bar, the mark is
    // set on this one.
    virtual intptr_t DispatchCommand(int32_t id);
    virtual void MakeCurrent();
    virtual bool IsCurrent() const;
    virtual void MarkChanged(bool changed);
    // An item of the bar that no command is bound to does nothing when
    // chosen: it is shown grey.
    bool GreysPlainItems() const override { return true; }
    bool IsChanged() const { return (flags_ & 1) != 0; }
    int32_t FlushCount() const { return flushes_; }

private:
    uint16_t flags_ = 0;
    int32_t flushes_ = 0;
};

// The menu bar of menu 1 of the language module; -108 when it cannot be
// made, 0 when the resource is missing.
IWMenu* NewIWMenu();

// The current menu bar (null before one is made current, and after it is
// destroyed).
IWMenu* GetCurrentMenuBar();

// The ids of the command table, in its order (the symbol-file commands 829
// and 830 last; the CJK editions add
// CjkCommandIds).
std::span<const int32_t> MenuCommandIds();
std::span<const int32_t> CjkCommandIds();

// The path of an item: the text of the string whose id is the item's id
// (empty when the language module has none).
std::string MenuItemPath(int32_t id);

// Rebuilds the custom views submenu from the block's list (only the fixed
// items without a block or views).
void RebuildCustomViewsMenu(Block* block);
// Rebuilds the perspective grids submenu from the block's grids (only the
// fixed items without a block).
void RebuildPerspectiveGridMenu(DocMan* document, Block* block);
// Rebuilds the Font submenu (the menu of item 315) with one entry per
// family, in the order given, as many as the screen's height allows (30 at
// exactly 600 pixels, 40 at exactly 768, else 20 up to 768 and 40 above).
// Each entry is an alias of command 315, which applies its text as the
// family. No families leave the submenu as it is; answers the entries made.
int32_t RebuildFontMenu(const std::vector<std::string>& families);
// The number of Font menu entries a screen of that height holds.
int32_t FontMenuLimit(int32_t screenHeight);

// One entry of the Font menu as the font manager lays it out: a family
// (enabled or shown grey), a separator, or the closing entry that opens the
// type page instead of choosing a family.
struct FontMenuEntry {
    std::string text;
    bool enabled = true;
    bool separator = false;
};
// Replaces the Font submenu's items by the entries, in order (the entries
// are taken as given: the caller applies the screen's limit). Each item is
// an alias of command 315; a grey entry stays grey whatever the handler
// pass asks. Answers the ids of the items made (0 for a separator), or
// nothing without a menu bar, a Font submenu or entries (the submenu then
// as it was).
std::vector<int32_t> RebuildFontMenuEntries(const std::vector<FontMenuEntry>& entries);
// The Font submenu of the current bar, or 0.
plat::MenuId FontSubmenu();

}  // namespace iw
