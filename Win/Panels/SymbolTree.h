#pragma once
// The symbol tree: one symbol library (normally a document's root library)
// shown on a plat tree list. Each row holds one library item (the item
// pointer is the row's value): folders (libraries), symbols and master
// pages, with the item's name, its use count (symbols and master pages:
// instances plus brush uses, "%d  ") and its modification date. The tree
// listens to the library, so insertions, removals, renamings and count
// changes show at once; it writes a folder's expanded flag when the user
// opens or closes its row. The Library panel (SymbolLibraryPanel.h) creates
// it on its tree control and runs the commands.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/SymbolEvents.h"
#include "Core/Object/Object.h"
#include "platform/base.h"

namespace iw {

class MList;
class SymbolLibrary;

inline constexpr int32_t kSymbolTreeColumnList = 25373;
inline constexpr int32_t kSymbolTreeNameWidth = 120, kSymbolTreeCountWidth = 50;
// The notification code the parent receives (WM_COMMAND) when a selected
// row's item went away or changed.
inline constexpr uint32_t kSymbolTreeSelectionNote = 5;

class SymbolTree : public ISymbolNotify {
public:
    SymbolTree() = default;
    ~SymbolTree() override;
    SymbolTree(const SymbolTree&) = delete;
    SymbolTree& operator=(const SymbolTree&) = delete;

    // Takes the tree-list window: three columns, several selected rows.
    void Attach(plat::WindowId tree);
    void Detach();
    plat::WindowId Window() const { return tree_; }

    // Shows the library (retained; null empties the tree): its top-level
    // items in list order with their folders' contents, then everything
    // sorted when sorting is on.
    void SetLibrary(SymbolLibrary* library);
    SymbolLibrary* GetLibrary() const { return library_; }
    // Sorting by name: off keeps the library's order.
    void SetSorted(bool sorted);
    bool IsSorted() const { return sorted_; }
    // The children of the row's item (the top level for null) in name order
    // when sorting is on; with recursive every folder below too.
    void SortRows(Object* folder, bool recursive);

    // Selection (rows selected in the control).
    std::vector<Object*> GetSelectedItems() const;
    MList* GetSelectedList() const;  // a new list, element class 272
    Object* GetSelectedItem() const;
    SymbolLibrary* GetSelectedLibrary() const;
    int32_t GetSelectionCount() const;
    void SelectItems(const std::vector<Object*>& items);
    void DeselectAll();

    // The row of an item (0 when it has none) and the items of the rows in
    // the order shown (open folders' contents included).
    uintptr_t FindRow(Object* item) const;
    std::vector<Object*> ShownItems() const;
    // The cell texts of an item's row: 0 name, 1 count, 2 date.
    std::string CellText(Object* item, int32_t column) const;

    // Opens the editing window of every selected symbol and master page.
    void EditSelected();
    // Flips the current folder's expanded flag; rows follow.
    void ToggleCurrentFolder();
    // Renaming in place: an edit box over the current row's label; Return
    // or losing the focus keeps the text (RenameSymbolItem), Escape drops it.
    void BeginRename(bool select);
    void EndRename(bool cancel);
    plat::WindowId RenameEdit() const { return edit_; }

    // The control's notifications, forwarded by the panel; true when taken.
    bool OnNotify(uint32_t code, intptr_t lparam);

    // Following the library.
    void SymbolAdded(Object* library, Object* item) override;
    void SymbolRemoved(Object* library, Object* item) override;
    void SymbolRenamed(Object* item) override;
    void SymbolUseCountChanged(Object* symbol, int32_t count) override;
    void SymbolInfoChanged(Object* item) override;
    void SymbolChanged(Object* symbol) override;
    void SymbolDidChange(Object* symbol) override;

private:
    uintptr_t AddRows(Object* item, uintptr_t parent, uintptr_t after);
    void RestoreExpansion(SymbolLibrary* library);
    void FillCells(Object* item, uintptr_t row);
    void NotifyParent();
    void Listen(bool on);

    plat::WindowId tree_ = 0;
    SymbolLibrary* library_ = nullptr;  // retained
    plat::WindowId edit_ = 0;
    bool sorted_ = true;
    bool showGraphics_ = true, showMasterPages_ = true;
    int32_t removing_ = 0;
};

// The texts a row shows for an item: its name, its use count ("%d  ",
// empty for a folder) and its date.
std::string SymbolItemName(Object* item);
std::string SymbolItemCount(Object* item);
std::string SymbolItemDate(Object* item);

}  // namespace iw
