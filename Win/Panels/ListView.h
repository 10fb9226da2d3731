#pragma once
// The list view of the panels and dialogs: an owner-drawn list of rows in
// its own window ("IWListViewClass") that takes the place of a placeholder
// item of a dialog. It keeps the rows (ListElement, each pointing at the
// object it shows), a separate selection of objects, scrolls by whole rows
// or lines, lays rows out one per line or as a grid of cells, shows the row
// object's name as a tooltip, lets a row be dragged to a new position and
// takes dropped objects. All drawing and all meaning belong to the owner,
// which implements the list owner operations (ListOwner).
//
// Rows and cells are 2 pixels apart. Row i of a list-mode view lies at
// y = (i - top) (row height + 2).

#include <cstdint>
#include <memory>
#include <string>

#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"
#include "Win/Framework/DialogAide.h"
#include "platform/base.h"
#include "platform/event.h"

namespace plat {
class DC;
}

namespace iw {

class MList;
class ListView;

inline constexpr int32_t kListElementClassId = 471;
inline constexpr int32_t kListViewClassId = 213;
inline constexpr char kListViewClass[] = "IWListViewClass";
inline constexpr uint16_t kListRowSelected = 0x80;
inline constexpr uint32_t kRowDragTimer = 61440;

// Event codes of HandleListEvent.
inline constexpr int32_t kListLeftDown = 1;
inline constexpr int32_t kListDoubleClick = 2;
inline constexpr int32_t kListRightDown = 3;
inline constexpr int32_t kListRightUp = 6;
inline constexpr int32_t kListCancel = 8;
inline constexpr int32_t kListShiftDown = 16;
inline constexpr int32_t kListControlDown = 32;
inline constexpr int32_t kListLeftUp = 64;
inline constexpr int32_t kListShiftUp = 512;
inline constexpr int32_t kListControlUp = 1024;
inline constexpr int32_t kListShiftDouble = 4096;
inline constexpr int32_t kListControlDouble = 8192;

// Row drawing states of DrawListRow.
inline constexpr int32_t kRowDrawNormal = 1;
inline constexpr int32_t kRowDrawMarking = 2;

// One row: the object it shows (not retained), owner flags (0x80: marked
// selected) and an owner value.
class ListElement : public Object {
    IW_OBJECT_CLASS(ListElement, kListElementClassId)
    IW_CLONEABLE(ListElement)
public:
    ListElement() = default;
    using Object::Init;
    virtual void ClearFlags(uint16_t mask) { flags_ = uint16_t(flags_ & ~mask); }
    virtual Object* GetObject() const { return object_; }
    virtual uint16_t GetFlags() const { return flags_; }
    virtual void SetObject(Object* object) { object_ = object; }
    virtual void AddFlags(uint16_t mask) { flags_ = uint16_t(flags_ | mask); }
    virtual void SetFlags(uint16_t flags) { flags_ = flags; }
    // True when every bit of the mask is set.
    virtual bool HasFlags(uint16_t mask) const { return (flags_ & mask) == mask; }
    virtual ListElement* Init(int32_t classId, Object* object, int16_t value);
    int16_t GetValue() const { return value_; }

protected:
    ListElement(const ListElement&) = default;

private:
    Object* object_ = nullptr;  // not retained
    uint16_t flags_ = 0;
    int16_t value_ = 0;
};

// A new row (count 0); -108 when it cannot be made.
ListElement* NewListElement(Object* object, int16_t value);

// The list owner operations: what a list view asks of the object that owns
// it. By default they do nothing and the questions answer false.
class ListOwner {
public:
    virtual ~ListOwner() = default;
    // Draws row index (state 1 normal paint, 2 after a marking change) with
    // ListView::GetDrawDC; only called while CanDrawList is true.
    virtual void DrawListRow(int32_t /*index*/, int32_t /*state*/) {}
    // Every button message other than a left press or double click, outside
    // a row drag, before the event is dispatched.
    virtual void ListMouseUp() {}
    // A mouse event on a row (codes above); true when handled.
    virtual bool HandleListEvent(int32_t /*index*/, int32_t /*code*/, int32_t /*x*/, int32_t /*y*/) { return false; }
    // An object dropped on the view, at the client point.
    virtual void DropOnList(int32_t /*index*/, int32_t /*x*/, int32_t /*y*/, Object* /*object*/) {}
    virtual void ListMouseMoved() {}
    virtual void EndListRowEdit(int32_t /*index*/) {}
    virtual bool CanDrawList() { return false; }
    virtual bool EndListUpdate(bool /*redraw*/) { return false; }
    virtual bool BeginListUpdate() { return false; }
    // A row drag moved the row from start to end.
    virtual void ListRowMoved(int32_t /*start*/, int32_t /*end*/) {}
    // The dialog that receives the context-help request 0x8001 (owners that
    // are dialog aides); 0 for none.
    virtual plat::WindowId ListHelpDialog() const { return 0; }
};

// The layers panel's row tracking: while a layers-list row is dragged with
// layer tracking on, the panel follows the row under the mouse itself and
// finishes the move at the button-up.
class LayerRowTracking {
public:
    virtual ~LayerRowTracking() = default;
    virtual void TrackLayerRow(ListView* view, int32_t row) = 0;
    virtual void FinishLayerRowTracking(ListView* view) = 0;
};

// What a list panel's manager offers its aide (the colour list's ColorLP
// and the layers panel's LayerMgr): the edits of the rows, by list index or
// row. The defaults do nothing.
class ListPanelSlots {
public:
    virtual ~ListPanelSlots() = default;
    virtual void ApplyItem() {}
    virtual void DuplicateItem() {}
    virtual void NewItem() {}
    virtual void MoveItem(int32_t from, int32_t to) { (void)from, (void)to; }
    virtual void RemoveCurrentItem() {}
    virtual void RemoveItems(MList* list) { (void)list; }
    virtual void RenameItem(int32_t index, const std::string& text) { (void)index, (void)text; }
    virtual void SelectItem(int32_t index) { (void)index; }
    virtual void SetPendingItem(Object* item) { (void)item; }
};

// The list panels' aide: a dialog aide that owns the list view of its
// sheet. Its update depth counts open BeginUpdate brackets: the list view's
// window tree does not redraw and no row is drawn while it is above 0.
// The list view's owner operations arrive at the aide's row operations
// (DrawRow, RowEvent, DropOnRow, MoveRow ...); moves and renames go to the
// manager (the aide's manager, a ListPanelSlots).
class ListPanelAide : public DialogAide, public ListOwner {
    IW_OBJECT_CLASS(ListPanelAide, classid::kListPanelAide)
public:
    ListPanelAide() = default;
    ~ListPanelAide() override;
    // Dialog-aide initialisation, then no list view, depth 0 and the first
    // row id 0xFF00.
    VeltoAide* InitAide(int32_t classId) override;
    // A list view the aide does not own (tests), or one it owns.
    void SetListView(ListView* view) { SetListView(view, false); }
    void SetListView(ListView* view, bool owned);
    ListView* GetListView() const { return listView_; }
    uint16_t GetFirstRowId() const { return firstRowId_; }
    ListPanelSlots* GetSlots() const;

    // ---- the row operations (empty in the base unless said)
    virtual void AddRow(Object* object, int32_t index) { (void)object, (void)index; }
    virtual void DrawRow(int32_t index, int32_t mode) { (void)index, (void)mode; }
    virtual void MouseReleased() {}
    virtual bool RowEvent(int32_t index, int32_t event, int32_t x, int32_t y) {
        (void)index, (void)event, (void)x, (void)y;
        return false;
    }
    virtual void DropOnRow(int32_t index, int32_t x, int32_t y, Object* object) { (void)index, (void)x, (void)y, (void)object; }
    virtual void RemoveCurrentRow() {}
    virtual void DragRowOut(int32_t index) { (void)index; }
    virtual void MouseMoved() {}
    virtual void ActivateRow(int32_t index) { (void)index; }
    virtual bool IsDrawingEnabled() const { return lockCount_ == 0; }
    // One bracket less (never below 0); false while brackets stay open; at
    // 0 the list window redraws again and, with redraw, is repainted.
    virtual bool EndUpdate(bool redraw);
    virtual void BeginUpdate();
    // Clears the list view (which opens a bracket); the count is not used.
    virtual void ResetRows(int32_t count);
    // Marks the row current, then ends the fill (closing the bracket).
    virtual void ShowCurrent(int32_t index);
    virtual int32_t GetRowCount() const;
    virtual int32_t GetSelectedCount() const;
    virtual void MoveRow(int32_t from, int32_t to);
    virtual void RenameRow(int32_t index, const std::string& text);
    virtual void UpdateMenus() {}
    // The row becomes current, scrolled into view.
    virtual void MarkCurrentRow(int32_t index, bool pending);
    virtual void SetItem(int32_t index, Object* object) { AddRow(object, index); }

    // ---- the list view's owner operations
    void DrawListRow(int32_t index, int32_t state) override { DrawRow(index, state); }
    void ListMouseUp() override { MouseReleased(); }
    bool HandleListEvent(int32_t index, int32_t code, int32_t x, int32_t y) override {
        return RowEvent(index, code, x, y);
    }
    void DropOnList(int32_t index, int32_t x, int32_t y, Object* object) override { DropOnRow(index, x, y, object); }
    void ListMouseMoved() override { MouseMoved(); }
    void EndListRowEdit(int32_t index) override { ActivateRow(index); }
    bool CanDrawList() override { return IsDrawingEnabled(); }
    bool EndListUpdate(bool redraw) override { return EndUpdate(redraw); }
    bool BeginListUpdate() override {
        BeginUpdate();
        return true;
    }
    void ListRowMoved(int32_t start, int32_t end) override { MoveRow(start, end); }
    plat::WindowId ListHelpDialog() const override { return GetDialogWindow(); }
    int32_t GetLockCount() const { return lockCount_; }

private:
    ListView* listView_ = nullptr;
    bool ownsView_ = false;
    int32_t lockCount_ = 0;
    uint16_t firstRowId_ = 0xFF00;
};

class ListView : public Object {
    IW_OBJECT_CLASS(ListView, kListViewClassId)
public:
    ListView() = default;
    ~ListView() override;
    using Object::Init;

    // ---- operations in slot order ----
    virtual void SetRow(ListElement* element, int32_t index);
    virtual void RemoveAllRows();
    virtual void Show(bool flag);
    virtual void Refresh();
    virtual int16_t GetCurrentRow() const { return current_; }
    // The row's rectangle in client coordinates and its position counted
    // from top; an empty rectangle and -1 outside top..bottom.
    virtual int16_t GetRowRect(int32_t index, plat::Rect* out) const;
    virtual ListElement* GetRow(int32_t index) const;
    virtual int32_t GetRowHeight() const { return grid_ ? cellHeight_ : rowHeight_; }
    virtual MList* CopyRows() const;
    virtual int32_t GetColumnWidth() const;
    virtual bool IsGrid() const { return grid_; }
    virtual void GetCellSize(int32_t* width, int32_t* height) const;
    virtual int32_t GetViewHeight() const { return frame_.bottom - frame_.top; }
    virtual int16_t RowAtPoint(plat::Point p) const;
    virtual int16_t GetRowHeightSetting() const { return rowHeight_; }
    virtual plat::WindowId GetWindow() const { return window_; }
    virtual int32_t GetColumnCount() const { return GetRowsPerLine(); }
    virtual int16_t GetRowCount() const;
    virtual int16_t GetLineCount() const;
    virtual int16_t GetSelectionCount() const;
    virtual int16_t GetVisibleRowCount() const;
    virtual int16_t GetRowsPerLine() const;
    virtual int16_t GetVisibleLineCount() const;
    virtual MList* CopySelection() const;
    virtual bool TooltipsEnabled() const { return tooltips_; }
    virtual int32_t GetRowWidth() const;
    virtual void BeginRowDrag(int32_t index);
    virtual bool HasMultipleSelection() const { return GetSelectionCount() > 1; }
    virtual void RefreshTooltips();
    virtual void FitToDialog(int32_t ignored, bool width, bool height);
    virtual void ToggleRowSelection(int32_t index);
    virtual void SetCurrentRow(int32_t index, bool scroll);
    virtual void SetGrid(bool grid) { grid_ = grid; }
    virtual void SetCellSize(int32_t width, int32_t height);
    virtual void SetRowHeight(int16_t height) { rowHeight_ = height; }
    virtual void SetSelection(MList* list);
    virtual void EnableTooltips(bool flag);
    virtual void EndRowEdit(int32_t index);
    virtual void EndCurrentRowEdit();
    virtual ListView* Init(int32_t classId, ListOwner* owner, plat::WindowId dialog, uint32_t item, int16_t h,
                           int16_t cell);
    virtual bool IsRowSelected(int32_t index) const;
    virtual int16_t HitTest(plat::Point p, bool nearest) const;

    // ---- the rest ----
    // Scrolls with a scroll-bar code (SB_LINEUP ... SB_BOTTOM) and a thumb
    // position.
    void ScrollRows(int32_t code, int32_t position);
    void UpdateScrollBar(bool redraw);
    int16_t GetTopRow() const { return top_; }
    int16_t GetBottomRow() const { return bottom_; }
    plat::Rect GetFrame() const { return frame_; }
    plat::WindowId GetDialog() const { return dialog_; }
    ListOwner* GetOwner() const { return owner_; }
    plat::WindowId GetTooltipWindow() const { return tooltip_; }
    // Redraws the row with the state through the owner (when it can draw).
    void DrawRow(int32_t index, int32_t state);
    // The drawing context of the row being drawn (valid inside DrawListRow).
    plat::DC* GetDrawDC() const { return drawDC_; }
    // The in-place edit field of a row, forgotten when the edit ends.
    void SetRowEdit(plat::WindowId edit) { rowEdit_ = edit; }

    // The window procedure of "IWListViewClass".
    intptr_t Proc(plat::Event& e);

    // The state shared by all list views.
    static bool IsRowDragging();
    static bool IsMoveBeingReported();
    // The layers panel turns tracking on while its rows are dragged.
    static void SetLayerTracking(LayerRowTracking* tracker);

private:
    int16_t HitRowOf(plat::Point p, bool nearest) const;
    void DefaultClick(int32_t row, int32_t code);
    void DragMouseMoved(int32_t y);
    void EndRowDrag();
    void SwapRows(int32_t a, int32_t b);
    void HandleDrop(intptr_t lparam);
    void HandleButton(plat::Event& e);
    void Paint();
    void MarkRow(int32_t index, bool on);
    int32_t IndexOfSelected(Object* object) const;

    ListOwner* owner_ = nullptr;  // not retained
    MList* rows_ = nullptr;       // owned
    int16_t top_ = 0;
    int16_t bottom_ = 0;
    int16_t current_ = -1;
    plat::WindowId window_ = 0;
    plat::WindowId dialog_ = 0;
    plat::Rect frame_;
    MList* selection_ = nullptr;  // owned; the objects retained
    bool grid_ = false;
    int16_t rowHeight_ = 0;
    int16_t cellWidth_ = 0;
    int16_t cellHeight_ = 0;
    bool tooltips_ = false;
    plat::WindowId tooltip_ = 0;
    plat::WindowId rowEdit_ = 0;
    plat::DC* drawDC_ = nullptr;
    std::string tipText_;  // the last tooltip text, valid after the request returns
};

// A new list view over the dialog's item (which it replaces); -108 when it
// cannot be made; an exception during Init deletes the view and passes on.
ListView* NewListView(ListOwner* owner, plat::WindowId dialog, uint32_t item, int16_t h, int16_t cell);

}  // namespace iw
