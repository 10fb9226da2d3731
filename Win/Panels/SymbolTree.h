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
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/SymbolEvents.h"
#include "Core/Object/Object.h"
#include "platform/base.h"
#include "platform/window.h"

namespace plat {
class DragData;
}

namespace iw {

class DocMan;
class MList;
class SymbolClass;
class SymbolLibrary;

inline constexpr int32_t kSymbolTreeColumnList = 25373;
inline constexpr int32_t kSymbolTreeNameWidth = 120, kSymbolTreeCountWidth = 50;
// The notification code the parent receives (WM_COMMAND) when a selected
// row's item went away or changed.
inline constexpr uint32_t kSymbolTreeSelectionNote = 5;
// The question asked when artwork is dropped on a symbol (1 a new symbol
// beside it, 2 the symbol redefined keeping its instances, 3 redefined
// after they are released), the choices of a right-button drop, and the
// tool tips of the column titles (items 4, 5 and 6).
inline constexpr int32_t kSymbolDropQuestion = 25062, kSymbolDropChoiceList = 25391, kSymbolTipList = 25390;
// Elements dropped this close to a row's upper or lower edge have no row.
inline constexpr int32_t kSymbolDropEdge = 3;

// The clipboard format that marks items dragged out of the Library panel,
// "_SymbolPanel10Format_", registered on first use.
uint32_t SymbolPanelClipFormat();

// The document view's side of dragging symbols: the formats document
// elements are dragged in (the drag export types), and writing elements in
// one of them as a drag out of a document writes its selection. Installed
// by the shell; without it nothing is dragged as elements.
struct SymbolDragHooks {
    std::vector<uint32_t> (*elementFormats)() = nullptr;
    bool (*renderElements)(DocMan* document, MList* elements, uint32_t format, std::vector<uint8_t>& out) = nullptr;
};
void SetSymbolDragHooks(const SymbolDragHooks& hooks);
const SymbolDragHooks& GetSymbolDragHooks();

// Answers the drop question (25062) or the right-button menu (25391) in
// place of the user: the dialog's result or the chosen item (0 none).
void SetSymbolDropChoiceForTesting(std::function<int32_t(int32_t which)> choose);

class SymbolTree : public ISymbolNotify {
public:
    SymbolTree() = default;
    ~SymbolTree() override;
    SymbolTree(const SymbolTree&) = delete;
    SymbolTree& operator=(const SymbolTree&) = delete;

    // Takes the tree-list window: three columns, several selected rows, the
    // item bitmaps of the image list; the tree becomes a drop target for
    // items dragged in itemFormat and for document elements, keeps the two
    // scroll bars in step and shows the column titles' tool tips.
    void Attach(plat::WindowId tree, uint32_t itemFormat = 0, plat::WindowId vScroll = 0,
                plat::WindowId hScroll = 0, uint32_t images = 0);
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

    // The scroll bars follow the shown rows (vertical: rows of open
    // folders, a page of the rows that fit) and the columns' width
    // (horizontal: a page of the control's width); a bar whose content fits
    // is disabled and the rows go back to the start.
    void UpdateScrollBars();
    // The row with that shown index becomes the top row.
    void ScrollTo(int32_t index);
    // The rows are drawn from that horizontal offset.
    void HScrollTo(int32_t x);
    // The tool tip of the column titles (items 4 to 6 of list 25390).
    void SetTooltipsActive(bool on);
    plat::WindowId Tooltip() const { return tooltip_; }
    std::string TooltipText() const { return tipText_; }

    // Dropping onto the tree. Enter takes items of the panel's format and
    // document elements (effect copy with Control, else move); over picks
    // the target row (for elements only rows the point lies at least 3
    // pixels inside); drop moves or copies the selected items into the
    // target folder, or turns the document's selection into a symbol, or
    // redefines the symbol dropped on, after asking. The effects answered.
    uint32_t DragEnter(const plat::DragData& data, uint32_t keyState);
    uint32_t DragOver(uint32_t keyState, plat::Point client);
    void DragLeave();
    uint32_t Drop(uint32_t keyState);
    Object* DropTargetItem() const;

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
    intptr_t TreeEvent(plat::Event& e, const plat::WndProc& old);
    void UpdateTooltip(plat::Point client);
    void DropElementsOnSymbol(DocMan* document, SymbolClass* symbol);

    plat::WindowId tree_ = 0;
    plat::WindowId vScroll_ = 0, hScroll_ = 0, tooltip_ = 0;
    uint32_t itemFormat_ = 0;
    std::string tipText_;
    bool updatingBars_ = false;
    // The selection of the library shown before, while none is (compared,
    // never used as pointers).
    const void* keptLibrary_ = nullptr;
    std::vector<Object*> kept_;
    bool dropRegistered_ = false;
    // The drag over the tree: one of ours or elements, with the right button.
    bool dragging_ = false, ownItems_ = false, elements_ = false, rightButton_ = false;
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
