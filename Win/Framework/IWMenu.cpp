/*
 * Sets up the menu bar by binding its command ids to the responder action, and rebuilds the
 * submenus that follow the document or the fonts: custom views, perspective grids and font names.
 * The rebuild functions work on the current bar, kept as an unretained pointer in the runtime's
 * state, and return early when there is none. Each finds its submenu through a path read from the
 * language strings, trims the old items, adds the new ones, then clears the path cache and marks
 * and flushes the bar.
 */
#include "Win/Framework/IWMenu.h"

#include <array>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/CustomViews.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/resources.h"

namespace iw {

IW_REGISTER_CLASS(IWMenu);

namespace iwmenu_detail {

// The commands the responder chain handles, in the order they are bound.
constexpr std::pair<int32_t, int32_t> kCommandRanges[] = {
    {257, 261}, {263, 287}, {288, 306}, {309, 311}, {314, 330}, {333, 334}, {336, 340}, {342, 347},
    {388, 391}, {396, 402}, {404, 405}, {412, 417}, {419, 426}, {428, 429}, {432, 445}, {454, 465},
    {468, 470}, {479, 489}, {493, 493}, {495, 504}, {508, 510}, {518, 519}, {521, 522}, {527, 527}, {532, 533},
    {535, 535}, {537, 537}, {539, 546}, {548, 557}, {559, 564}, {567, 578}, {585, 587}, {589, 589},
    {595, 596}, {604, 609}, {621, 641}, {649, 650}, {658, 661}, {664, 666}, {668, 678}, {680, 683},
    {690, 691}, {693, 728}, {730, 739}, {746, 755}, {762, 775}, {782, 784}, {788, 792}, {794, 798},
    {800, 805}, {807, 818}, {820, 824}, {826, 826}, {828, 828},
    // The symbol files (the Library panel's import and export, offered on
    // the Symbol menu until the panel is built).
    {829, 830},
};

// Flattens the ranges into single ids at compile time. The array size must equal the number of ids
// in the table, now 379: one more would write past the end and stop the build, one fewer would
// leave a trailing 0 that Init would bind as a command. Change it together with the ranges.
constexpr auto BuildCommandIds() {
    std::array<int32_t, 379> ids{};
    size_t n = 0;
    for (const auto& [first, last] : kCommandRanges)
        for (int32_t id = first; id <= last; ++id)
            ids[n++] = id;
    return ids;
}
constexpr auto kCommandIds = BuildCommandIds();
constexpr int32_t kDoubleByteCommands[] = {590, 591, 592, 593};
// Edit > Find & Replace: the find panel's way in from the Edit menu, bound
// beside the table (whose ids the menu manager's tables list).
constexpr int32_t kFindReplaceCommand = 505;
// The action that sends a command along the responder chain.
constexpr int32_t kResponderAction = 1;

struct MenuBarState : RuntimeState {
    IWMenu* current = nullptr;  // not retained
};
MenuBarState& TheMenuBarState() {
    return Runtime::Get().State<MenuBarState>();
}

// Removes the last items of a submenu until `keep` remain.
void TrimSubmenu(IWMenu* bar, plat::MenuId submenu, int32_t keep) {
    // Removes from the end, so the positions of the kept items do not move: with 7 items and 4 to
    // keep, positions 6, 5 and 4 go. A refused removal must end the loop, since the count would no
    // longer fall.
    while (plat::menuItemCount(submenu) > keep)
        if (!bar->RemoveItemAt(submenu, plat::menuItemCount(submenu) - 1))
            break;
}

}  // namespace iwmenu_detail

std::span<const int32_t> MenuCommandIds() {
    return iwmenu_detail::kCommandIds;
}

std::span<const int32_t> CjkCommandIds() {
    return iwmenu_detail::kDoubleByteCommands;
}

void IWMenu::Init(int32_t classId, int32_t resourceId) {
    MMenu::Init(classId, resourceId);
    LoadCheckBitmap(2);
    auto bind = [this](int32_t id) {
        // Skips an id only when this bar has no item for it and the id dictionary already has it
        // in use. An id unknown to both is still bound.
        if (!FindItem(id) && GetMenuIdDict()->IsUsed(id))
            return;  // registered twice: nothing changes
        SetCommand(id, iwmenu_detail::kResponderAction);
    };
    for (int32_t id : iwmenu_detail::kCommandIds)
        bind(id);
    bind(iwmenu_detail::kFindReplaceCommand);
    // These commands are bound only in a nonzero language mode.
    if (GetLanguageMode() != 0)
        for (int32_t id : iwmenu_detail::kDoubleByteCommands)
            bind(id);
}

void IWMenu::Installed() {
    SetInstalledMenuBar(this);
    MakeCurrent();
    // There may be no aide at this point; the bar is installed and current all the same.
    if (MApp* aide = GetCurrentAide())
        aide->SetMenuBar(this);
}

IWMenu::~IWMenu() {
    // The comparison matters when another bar has already become current: destroying the old one
    // must not clear the new one.
    if (iwmenu_detail::TheMenuBarState().current == this)
        iwmenu_detail::TheMenuBarState().current = nullptr;
}

// Counts a flush only when something was marked since the last one, so repeated calls without a
// change add nothing.
void IWMenu::FlushChanges() {
    if (!IsChanged())
        return;
    ++flushes_;
    MarkChanged(false);
}

intptr_t IWMenu::DispatchCommand(int32_t id) {
    const intptr_t result = Dispatch(id);
    // Marked after the command has run, because its effects are what the menus have to reflect,
    // and only while some bar is current.
    if (GetCurrentMenuBar())
        MarkChanged(true);
    return result;
}

void IWMenu::MakeCurrent() {
    iwmenu_detail::TheMenuBarState().current = this;
}

bool IWMenu::IsCurrent() const {
    return iwmenu_detail::TheMenuBarState().current == this;
}

void IWMenu::MarkChanged(bool changed) {
    // Bit 0 is the changed mark and the other bits are kept: flags of 6 become 7 when set and 6
    // again when cleared.
    flags_ = changed ? uint16_t(flags_ | 1) : uint16_t(flags_ & ~1);
}

// The caller receives a bar that is initialised but not yet current; Installed does that. If Init
// throws, the half-built bar is deleted and the exception goes on to the caller.
IWMenu* NewIWMenu() {
    auto* menu = new IWMenu();
    try {
        menu->Init(IWMenu::kClassId, kMenuBarResource);
    } catch (...) {
        delete menu;
        throw;
    }
    return menu;
}

IWMenu* GetCurrentMenuBar() {
    // Looks without creating the state, so asking before any bar was made current simply gives
    // null.
    auto* state = Runtime::Get().StateIfPresent<iwmenu_detail::MenuBarState>();
    return state ? state->current : nullptr;
}

// The string resource numbered like the command holds the item's path, its parts separated by
// backslashes. Without a language module the path is empty.
std::string MenuItemPath(int32_t id) {
    std::string path;
    if (const plat::Module* module = GetLanguageModule())
        module->string(uint32_t(id), path);
    return path;
}

void RebuildCustomViewsMenu(Block* block) {
    IWMenu* bar = GetCurrentMenuBar();
    if (!bar)
        return;
    const std::string path = MenuItemPath(kCustomViewsMenuPath);
    const plat::MenuId submenu = FindSubMenuByPath(bar->GetHMENU(), path, 0);
    // A result equal to the bar itself counts as not found; trimming it would remove the top-level
    // menus.
    if (!submenu || submenu == bar->GetHMENU())
        return;
    // The fixed count includes the separator. After a rebuild without views the submenu is one
    // item shorter, so the equality test below fails the next time and no real item is removed in
    // the separator's place.
    iwmenu_detail::TrimSubmenu(bar, submenu, kCustomViewsFixedItems);
    // The separator before the list goes with the list.
    if (plat::menuItemCount(submenu) == kCustomViewsFixedItems)
        bar->RemoveItemAt(submenu, kCustomViewsFixedItems - 1);
    MList* views = block ? block->GetCustomViews() : nullptr;
    if (views && views->Count() > 0) {
        bar->AddAliasItem(path, -1, "-", 0, 0);
        for (int32_t i = 0; i < views->Count(); ++i) {
            std::string name;
            GetCustomViewName(static_cast<MString*>(views->At(i)), &name);
            bar->AddNamedAliasItem(path, -1, name, kCustomViewItemCommand, 0);
        }
    }
    // The items have changed, so remembered path lookups are dropped before anyone searches again.
    ClearMenuPathCache();
    bar->MarkChanged(true);
    bar->FlushChanges();
}

void RebuildPerspectiveGridMenu(DocMan* document, Block* block) {
    IWMenu* bar = GetCurrentMenuBar();
    if (!bar)
        return;
    const std::string path = MenuItemPath(kPerspectiveGridMenuPath);
    const plat::MenuId submenu = FindSubMenuByPath(bar->GetHMENU(), path, 0);
    if (!submenu || submenu == bar->GetHMENU())
        return;
    iwmenu_detail::TrimSubmenu(bar, submenu, kPerspectiveGridFixedItems);
    // Without a block the submenu stays trimmed to its fixed items, and the states of 794 and 796
    // are not touched.
    if (block) {
        MList* grids = block->GetPerspectiveGrids(document);
        PerspectiveGrid* current = block->GetFirstPerspectiveGrid(document);
        for (int32_t i = 0; grids && i < grids->Count(); ++i) {
            auto* grid = static_cast<PerspectiveGrid*>(grids->At(i));
            const int32_t id = bar->AddNamedAliasItem(path, -1, grid->GetName(), kPerspectiveGridItemCommand, 0);
            // A grid that could not be added has no id to check and is passed over. The first
            // perspective grid of the block is the one that gets the check mark.
            if (id != kMenuAddFailed)
                plat::checkMenuItem(submenu, uint32_t(id),
                                    plat::MF_BYCOMMAND | (grid == current ? plat::MF_CHECKED : plat::MF_UNCHECKED));
        }
        const bool shown = document && document->PerspectiveGridShown();
        bar->CheckItem(MenuItemPath(794), shown ? 1 : 0, 794);
        // Command 796 is enabled only while the active grid differs from the block's first one.
        bar->EnableItem(MenuItemPath(796), block->GetActivePerspectiveGrid(document) != current, 796);
    }
    ClearMenuPathCache();
    bar->MarkChanged(true);
    bar->FlushChanges();
}

// The two exact heights are tested first. A height of 480 gives 20, 600 gives 30, 720 gives 20,
// and 768 or more gives 40.
int32_t FontMenuLimit(int32_t screenHeight) {
    if (screenHeight == 600)
        return 30;
    if (screenHeight == 768)
        return 40;
    return screenHeight < 768 ? 20 : 40;
}

plat::MenuId FontSubmenu() {
    IWMenu* bar = GetCurrentMenuBar();
    if (!bar)
        return 0;
    const std::string item = MenuItemPath(kFontMenuItemCommand);
    // Cuts the item's own name off its path: "Text\Font\Name" leaves "Text\Font". A path with no
    // parent part gives 0.
    const size_t last = item.rfind('\\');
    if (last == std::string::npos || last == 0)
        return 0;
    const plat::MenuId submenu = FindSubMenuByPath(bar->GetHMENU(), item.substr(0, last), 0);
    return submenu == bar->GetHMENU() ? 0 : submenu;
}

std::vector<int32_t> RebuildFontMenuEntries(const std::vector<FontMenuEntry>& entries) {
    std::vector<int32_t> ids;
    IWMenu* bar = GetCurrentMenuBar();
    const plat::MenuId submenu = FontSubmenu();
    // An empty list leaves the menu as it stands rather than clearing it.
    if (!bar || !submenu || entries.empty())
        return ids;
    const std::string item = MenuItemPath(kFontMenuItemCommand);
    const std::string path = item.substr(0, item.rfind('\\'));
    // The first entry stays until the new ones are in: an item's record
    // takes its place in the bar's records from the items beside it.
    iwmenu_detail::TrimSubmenu(bar, submenu, 1);
    // Normally 1, the old entry kept by the trim, or 0 when the submenu was empty.
    const int32_t before = plat::menuItemCount(submenu);
    for (const FontMenuEntry& entry : entries) {
        if (entry.separator) {
            // A separator takes a 0 in the result, keeping the ids in step with the entries that
            // were added. Entries that fail to be added leave no slot.
            if (bar->AddAliasItem(path, -1, "-", kFontMenuItemCommand, 0) != kMenuAddFailed)
                ids.push_back(0);
            continue;
        }
        const int32_t id = bar->AddNamedAliasItem(path, -1, entry.text, kFontMenuItemCommand, 0);
        if (id == kMenuAddFailed)
            continue;
        ids.push_back(id);
        // The record's wanted state and the visible menu item are set together so that the two
        // agree.
        if (!entry.enabled) {
            if (MMItem* record = bar->FindItem(id))
                record->SetEnableWanted(false);
            plat::enableMenuItem(submenu, uint32_t(id), plat::MF_BYCOMMAND | plat::MF_GRAYED);
        }
    }
    // The old first entry goes only when at least one new item arrived; if every addition failed
    // it stays, and the menu is not left empty.
    if (plat::menuItemCount(submenu) > before && before > 0)
        bar->RemoveItemAt(submenu, 0);
    ClearMenuPathCache();
    bar->MarkChanged(true);
    bar->FlushChanges();
    return ids;
}

int32_t RebuildFontMenu(const std::vector<std::string>& families) {
    std::vector<FontMenuEntry> entries;
    // The limit follows the screen height: 60 families on a screen 768 high give 40 entries, taken
    // in the order given.
    const int32_t limit = FontMenuLimit(plat::screenSize().cy);
    for (const std::string& family : families) {
        if (int32_t(entries.size()) >= limit)
            break;
        entries.push_back(FontMenuEntry{family, true, false});
    }
    // Counts the items that were added, which can be fewer than the entries asked for.
    return int32_t(RebuildFontMenuEntries(entries).size());
}

}  // namespace iw
