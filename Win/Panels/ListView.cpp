/*
 * Runs a list window that lays rows out in a column or a grid, together with the aide through
 * which a panel drives it. Window events enter at Proc, which scrolls, paints or hit-tests and
 * asks the owner first; the view's own click handling applies when the owner declines. Rows live
 * in one list and the selected objects in another, so marks can be restored when rows are rebuilt.
 * A rebuild runs RemoveAllRows, SetRow per row, then Refresh, the first and last opening and
 * closing the owner's update. Row drags use one state shared by the views, so a drag in one
 * affects what the others accept.
 */
#include "Win/Panels/ListView.h"

#include <algorithm>
#include <string>

#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace listview_detail {

// One row drag at a time: the state every list view shares.
struct ListDragState {
    // Set from BeginRowDrag to EndRowDrag; mouse moves go to DragMouseMoved meanwhile.
    bool dragging = false;
    // True only while the owner's ListRowMoved runs. SetRow and RemoveAllRows then do nothing,
    // because the drag has already put the rows in their new order.
    bool moveReported = false;
    // Set by a swap or by the drag timer. HandleButton reads it to tell a real drag from a short
    // click.
    bool moved = false;
    // The row where the drag began and, below, the row it has reached; the owner is told only when
    // they differ at the end.
    int16_t start = 0;
    int16_t index = 0;
    // When set, it takes over the drag: rows are not swapped here and ListRowMoved is not called.
    LayerRowTracking* tracker = nullptr;
    // Set when an object is dropped on a list, so that the next left or right button release is
    // not also taken as a click.
    bool swallowUp = false;
};

ListDragState& TheListDragState() {
    static ListDragState state;
    return state;
}

bool& ListViewClassRegistered() {
    static bool registered = false;
    return registered;
}

// Reads the name from tag 801, which may hold either string class. A null object or a value of
// another type gives an empty string, because the buffer starts zeroed.
std::string RowObjectName(Object* object) {
    if (!object)
        return {};
    TagValue v;
    object->GetTag(801, &v);
    char buffer[260] = {};
    if (auto* m = ObjectCast<MString>(v.AsObject()))
        m->GetCString(buffer, sizeof buffer);
    else if (auto* u = ObjectCast<UString>(v.AsObject()))
        u->GetCString(buffer, sizeof buffer);
    return buffer;
}

// Right and bottom are outside the box: with left 0 and right 20, x runs from 0 to 19, so boxes
// that touch never share a point.
bool Contains(const plat::Rect& r, plat::Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void RegisterListViewClass() {
    plat::WindowClass wc;
    // The flag alone is not enough; the platform must still know the class, otherwise it is
    // registered again.
    if (ListViewClassRegistered() && plat::classInfo(kListViewClass, wc))
        return;
    wc.name = kListViewClass;
    wc.style = plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    wc.cursor = plat::IDC_ARROW;
    wc.background = plat::COLOR_WINDOW + 1;
    // Events that arrive before Init binds the view, or after the destructor unbinds it, find no
    // view and get the default handling.
    wc.proc = [](plat::Event& e) -> intptr_t {
        if (auto* view = ObjectCast<ListView>(GetWindowObject(e.window)))
            return view->Proc(e);
        return plat::defaultProc(e);
    };
    // A refused registration still counts as done when the class turns out to exist.
    ListViewClassRegistered() = plat::registerClass(wc) || plat::classInfo(kListViewClass, wc);
}

}  // namespace listview_detail

// ---- ListElement ----

ListElement* ListElement::Init(int32_t classId, Object* object, int16_t value) {
    Object::Init(classId);
    object_ = object;
    value_ = value;
    flags_ = 0;
    return this;
}

ListElement* NewListElement(Object* object, int16_t value) {
    ListElement* e = new ListElement();
    if (!e)
        Raise(-108);
    return e->Init(kListElementClassId, object, value);
}

// ---- ListPanelAide ----

ListPanelAide::~ListPanelAide() {
    if (ownsView_)
        delete listView_;
    listView_ = nullptr;
}

VeltoAide* ListPanelAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    SetListView(nullptr, false);
    lockCount_ = 0;
    firstRowId_ = 0xFF00;
    return this;
}

// Replaces the view and deletes the former one if it was owned. Passing the current view again
// changes only the ownership; without that early return an owned view would be deleted and then
// stored.
void ListPanelAide::SetListView(ListView* view, bool owned) {
    if (listView_ == view) {
        ownsView_ = owned;
        return;
    }
    if (ownsView_)
        delete listView_;
    listView_ = view;
    ownsView_ = owned;
}

// Null when the manager does not implement the slots, so callers test the answer before use.
ListPanelSlots* ListPanelAide::GetSlots() const {
    return dynamic_cast<ListPanelSlots*>(GetManager());
}

// Updates nest. After two BeginUpdate calls the first end takes the count from 2 to 1 and answers
// false, the second reaches 0, turns drawing on and answers true. A surplus call leaves the count
// at 0 and acts like an outermost end.
bool ListPanelAide::EndUpdate(bool redraw) {
    if (lockCount_ > 0)
        --lockCount_;
    if (lockCount_ > 0)
        return false;
    if (listView_ && plat::isWindow(listView_->GetWindow())) {
        // Drawing is turned on even when no redraw is wanted; the flag only decides about the
        // immediate repaint.
        SetRedrawTree(listView_->GetWindow(), true);
        if (redraw) {
            plat::invalidate(listView_->GetWindow(), static_cast<const plat::Rect*>(nullptr), true);
            plat::update(listView_->GetWindow());
        }
    }
    return true;
}

void ListPanelAide::BeginUpdate() {
    // Only the step from 0 to 1 turns drawing off. The count rises even when there is no view or
    // window yet, so calls to EndUpdate still pair up.
    if (lockCount_++ == 0 && listView_ && plat::isWindow(listView_->GetWindow()))
        SetRedrawTree(listView_->GetWindow(), false);
}

void ListPanelAide::ResetRows(int32_t count) {
    (void)count;
    // RemoveAllRows also opens an update on the owner, which stays open until the view's Refresh
    // closes it.
    if (listView_)
        listView_->RemoveAllRows();
}

void ListPanelAide::ShowCurrent(int32_t index) {
    if (!listView_)
        return;
    // The current row is set before Refresh, so the redraw that closes the owner's update already
    // shows it.
    MarkCurrentRow(index, false);
    listView_->Refresh();
}

int32_t ListPanelAide::GetRowCount() const { return listView_ ? listView_->GetRowCount() : 0; }

int32_t ListPanelAide::GetSelectedCount() const { return listView_ ? listView_->GetSelectionCount() : 0; }

void ListPanelAide::MoveRow(int32_t from, int32_t to) {
    if (!listView_)
        return;
    // The view's rows are not touched here; the move goes to the manager's slots, and nothing
    // happens when it has none.
    if (ListPanelSlots* slots = GetSlots())
        slots->MoveItem(from, to);
}

void ListPanelAide::RenameRow(int32_t index, const std::string& text) {
    if (!listView_)
        return;
    if (ListPanelSlots* slots = GetSlots())
        slots->RenameItem(index, text);
}

void ListPanelAide::MarkCurrentRow(int32_t index, bool pending) {
    (void)pending;
    if (listView_)
        listView_->SetCurrentRow(index, true);
}

// ---- ListView ----

ListView* NewListView(ListOwner* owner, plat::WindowId dialog, uint32_t item, int16_t h, int16_t cell) {
    ListView* view = new ListView();
    if (!view)
        Raise(-108);
    // Init can fail halfway, for instance when the window is not created. The destructor tests
    // each member before letting it go, so the partly built view can be deleted here.
    try {
        return view->Init(kListViewClassId, owner, dialog, item, h, cell);
    } catch (...) {
        delete view;
        throw;
    }
}

ListView* ListView::Init(int32_t classId, ListOwner* owner, plat::WindowId dialog, uint32_t item, int16_t h,
                         int16_t cell) {
    // The dialog's placeholder control only supplies position and size. It is destroyed before the
    // list window is created under the same id.
    plat::WindowId placeholder = plat::child(dialog, item);
    plat::Rect r;
    if (placeholder) {
        r = plat::windowRect(placeholder);
        plat::Point tl = plat::fromScreen(dialog, {r.left, r.top});
        plat::Point br = plat::fromScreen(dialog, {r.right, r.bottom});
        r = {tl.x, tl.y, br.x, br.y};
        plat::destroy(placeholder);
    }
    Object::Init(classId);
    dialog_ = dialog;
    // The frame is a pixel larger on the left, right and bottom: a placeholder at 10, 20, 110, 220
    // gives 9, 20, 111, 221.
    frame_ = {r.left - 1, r.top, r.right + 1, r.bottom + 1};
    // Rows are laid out rowHeight_ + 2 apart: h = 16 gives a row height of 17 and a new row every
    // 19 pixels.
    rowHeight_ = int16_t(h + 1);
    cellWidth_ = cellHeight_ = cell;
    // Top and bottom are both 0 for an empty list as well as for a single row, which is why loops
    // over the range also check the row count.
    top_ = bottom_ = current_ = 0;
    owner_ = owner;
    // Holds the rows' objects, not the row elements, so the selection outlives a rebuild of the
    // rows.
    selection_ = NewMList(classid::kObject);
    selection_->Retain();
    grid_ = false;
    tooltips_ = false;
    listview_detail::RegisterListViewClass();
    plat::CreateSpec spec;
    spec.cls = kListViewClass;
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_BORDER | plat::WS_VSCROLL;
    spec.exStyle = plat::WS_EX_CLIENTEDGE;
    spec.parent = dialog;
    spec.rect = frame_;
    spec.id = item;
    window_ = plat::create(spec);
    if (!window_)
        Raise(-108);
    rows_ = NewMList(kListElementClassId);
    rows_->Retain();
    // Bound only now that the row and selection lists exist, as Proc uses both.
    SetWindowObject(window_, this);
    UpdateScrollBar(true);
    // Comes after the window is created, since the tooltip takes it as parent.
    EnableTooltips(true);
    return this;
}

ListView::~ListView() {
    if (selection_)
        selection_->Release();
    selection_ = nullptr;
    if (rows_) {
        // Emptied before the release, so that anyone still holding the list does not keep the row
        // elements alive through it.
        rows_->RemoveAll();
        rows_->Release();
    }
    rows_ = nullptr;
    if (tooltip_ && plat::isWindow(tooltip_))
        plat::destroy(tooltip_);
    if (window_ && plat::isWindow(window_)) {
        // Unbound first: the events sent while the window is destroyed must not reach a view that
        // is already being torn down.
        ClearWindowObject(window_);
        plat::destroy(window_);
    }
}

bool ListView::IsRowDragging() { return listview_detail::TheListDragState().dragging; }
bool ListView::IsMoveBeingReported() { return listview_detail::TheListDragState().moveReported; }
void ListView::SetLayerTracking(LayerRowTracking* tracker) { listview_detail::TheListDragState().tracker = tracker; }

int32_t ListView::IndexOfSelected(Object* object) const {
    return object && selection_ ? selection_->IndexOf(object) : -1;
}

// Replaces the row at an existing index and inserts for any other. The selected mark is derived
// from the selection list again, overriding what the element carried.
void ListView::SetRow(ListElement* element, int32_t index) {
    if (IsMoveBeingReported() || !element || !rows_)
        return;
    if (IndexOfSelected(element->GetObject()) >= 0)
        element->AddFlags(kListRowSelected);
    else
        element->ClearFlags(kListRowSelected);
    if (index >= 0 && index < rows_->Count()) {
        rows_->SetAt(index, element);
    } else {
        rows_->InsertAt(index, element);
        int32_t added = rows_->Count() - 1;
        // The visible range is stretched to the newest row. With room for 5 rows, the sixth sets
        // bottom_ to 5; 5 - 0 + 1 is more than 5, so top_ becomes 1.
        bottom_ = int16_t(added);
        // Keep the newest row in sight: a range fuller than the view moves
        // down one line.
        if (bottom_ - top_ + 1 > GetVisibleRowCount())
            top_ = int16_t(top_ + GetRowsPerLine());
    }
    RefreshTooltips();
}

void ListView::RemoveAllRows() {
    if (IsMoveBeingReported() || !plat::isWindow(window_))
        return;
    // Opened here and closed by Refresh, so the rows filled in between need not be shown one at a
    // time.
    if (owner_)
        owner_->BeginListUpdate();
    if (rows_)
        rows_->RemoveAll();
    top_ = bottom_ = 0;
    // With no current row, the next SetCurrentRow counts as a change even for the index that was
    // current before. The selection list is left alone so that SetRow can mark the rows again.
    current_ = -1;
}

void ListView::Show(bool flag) {
    for (plat::WindowId c : plat::children(window_))
        plat::show(c, flag ? plat::SW_SHOW : plat::SW_HIDE);
    plat::show(window_, flag ? plat::SW_SHOW : plat::SW_HIDE);
}

void ListView::Refresh() {
    // While a move is reported the swaps have already drawn the rows, so the owner's update is
    // closed without a redraw and any pending paint is dropped.
    if (IsMoveBeingReported()) {
        if (owner_)
            owner_->EndListUpdate(false);
        plat::validate(window_, nullptr);
        return;
    }
    UpdateScrollBar(true);
    if (owner_)
        owner_->EndListUpdate(true);
}

// Answers the row's offset from the top row and its box in client coordinates, or -1 and an empty
// box outside the visible range. The row count is not checked: index 0 has a box even in an empty
// list.
int16_t ListView::GetRowRect(int32_t index, plat::Rect* out) const {
    plat::Rect r{0, 0, 0, 0};
    int16_t k = -1;
    if (index >= 0 && index >= top_ && index <= bottom_) {
        k = int16_t(index - top_);
        if (grid_) {
            int32_t p = GetRowsPerLine();
            r.top = (k / p) * (cellHeight_ + 2) + 1;
            r.bottom = r.top + cellHeight_;
            r.left = (k % p) * (cellWidth_ + 2);
            r.right = r.left + cellWidth_;
        } else {
            // Client coordinates of the view: its rows start at its left edge.
            r.top = k * (rowHeight_ + 2);
            r.bottom = r.top + rowHeight_;
            r.left = 0;
            r.right = GetColumnWidth() - 1;
        }
    }
    if (out)
        *out = r;
    return k;
}

// Null for any index outside the list, so answers such as -1 from HitTest can be passed straight
// in.
ListElement* ListView::GetRow(int32_t index) const {
    if (!rows_ || index < 0 || index >= rows_->Count())
        return nullptr;
    return ObjectCast<ListElement>(rows_->At(index));
}

// Answers null, not an empty list, when there are no rows; CopySelection does the same for an
// empty selection.
MList* ListView::CopyRows() const {
    if (!rows_ || rows_->Count() == 0)
        return nullptr;
    return ObjectCast<MList>(rows_->Clone());
}

int32_t ListView::GetColumnWidth() const { return grid_ ? cellWidth_ : GetRowWidth(); }

void ListView::GetCellSize(int32_t* width, int32_t* height) const {
    if (width)
        *width = cellWidth_;
    if (height)
        *height = cellHeight_;
}

// Tests the exact boxes, so a point in a gap between rows misses and gives bottom_ + 1. HitTest in
// column layout counts the gap to the row above it.
int16_t ListView::RowAtPoint(plat::Point p) const {
    for (int32_t i = top_; i <= bottom_; ++i) {
        plat::Rect r;
        if (GetRowRect(i, &r) >= 0 && listview_detail::Contains(r, p))
            return int16_t(i);
    }
    return int16_t(bottom_ + 1);
}

int16_t ListView::GetRowCount() const { return rows_ ? int16_t(rows_->Count()) : 0; }

int16_t ListView::GetLineCount() const {
    int32_t p = GetRowsPerLine();
    // Rounded up so that a partly filled line counts: 10 rows at 4 per line are 13 / 4 = 3 lines.
    return int16_t((GetRowCount() + p - 1) / p);
}

int16_t ListView::GetSelectionCount() const { return selection_ ? int16_t(selection_->Count()) : 0; }

int16_t ListView::GetVisibleRowCount() const { return int16_t(GetVisibleLineCount() * GetRowsPerLine()); }

int16_t ListView::GetRowsPerLine() const {
    if (!grid_)
        return 1;
    // At least 1 even when a cell is wider than the view, because callers divide by it. A width of
    // 100 with cells of 20 gives 100 / 22 = 4.
    return int16_t(std::max(1, GetRowWidth() / (cellWidth_ + 2)));
}

// Whole lines only; a line cut off at the bottom is not counted.
int16_t ListView::GetVisibleLineCount() const { return int16_t(GetViewHeight() / (GetRowHeight() + 2)); }

MList* ListView::CopySelection() const {
    if (!selection_ || selection_->Count() == 0)
        return nullptr;
    return ObjectCast<MList>(selection_->Clone());
}

int32_t ListView::GetRowWidth() const {
    int32_t width = frame_.right - frame_.left;
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE;
    // The scroll bar's width is taken off only while it has a range, so in a grid a change of the
    // scroll range can change the number of cells per line.
    if (plat::isWindow(window_) && plat::scrollInfo(window_, plat::SB_VERT, info) && info.max > info.min)
        width -= plat::sysMetric(plat::SM_CXVSCROLL);
    return width;
}

void ListView::SetCellSize(int32_t width, int32_t height) {
    // Only stores the size; the visible range, scroll bar and tooltips keep their former layout
    // until they are updated.
    cellWidth_ = int16_t(width);
    cellHeight_ = int16_t(height);
}

// Without nearest, a point off the visible rows gives -1. With it, the answer may lie past the
// last row, which a drop can use as a position, or be top_ - 1 for a point above a column list.
int16_t ListView::HitTest(plat::Point p, bool nearest) const {
    int32_t result;
    if (grid_) {
        // The visible rows from the top row on; with nearest, as many as the
        // view can show, so that a scrolled view answers the row under the
        // point (or the index after the last visible one).
        int32_t last = nearest ? top_ + GetVisibleRowCount() - 1 : bottom_;
        result = last + 1;
        for (int32_t i = top_; i <= last; ++i) {
            int32_t k = i - top_, per = GetRowsPerLine();
            plat::Rect r;
            r.top = (k / per) * (cellHeight_ + 2) + 1;
            r.bottom = r.top + cellHeight_;
            r.left = (k % per) * (cellWidth_ + 2);
            r.right = r.left + cellWidth_;
            if (listview_detail::Contains(r, p)) {
                result = i;
                break;
            }
        }
    } else {
        // The horizontal position does not matter in a column. With a row height of 17 and top_ at
        // 3, y = 40 gives 3 + 40 / 19 = 5.
        result = top_ + (p.y >= 0 ? p.y / (rowHeight_ + 2) : -1);
    }
    if (!nearest && (result < top_ || result > bottom_ || p.y < 0))
        return -1;
    return int16_t(result);
}

void ListView::DrawRow(int32_t index, int32_t state) {
    if (!owner_ || !owner_->CanDrawList() || !plat::isWindow(window_))
        return;
    // A context is already in use when the call comes from within Paint or another DrawRow; it is
    // shared instead of opening a second.
    if (drawDC_) {
        owner_->DrawListRow(index, state);
        return;
    }
    std::unique_ptr<plat::DC> dc = plat::DC::window(window_);
    if (!dc)
        return;
    drawDC_ = dc.get();
    try {
        owner_->DrawListRow(index, state);
    } catch (...) {
        // The context dies with this function, so the member must be cleared on a throw too, or
        // later drawing would use a dead pointer.
        drawDC_ = nullptr;
        throw;
    }
    drawDC_ = nullptr;
}

// Changes the row's mark only; the selection list and the screen are left to the caller.
void ListView::MarkRow(int32_t index, bool on) {
    if (ListElement* row = GetRow(index)) {
        if (on)
            row->AddFlags(kListRowSelected);
        else
            row->ClearFlags(kListRowSelected);
    }
}

// Changes the selection list and the row's mark together so that they agree. A row without an
// object cannot be in the list and is ignored.
void ListView::ToggleRowSelection(int32_t index) {
    ListElement* row = GetRow(index);
    if (!row || !row->GetObject())
        return;
    Object* object = row->GetObject();
    if (IndexOfSelected(object) < 0) {
        selection_->Append(object);
        row->AddFlags(kListRowSelected);
    } else {
        selection_->Remove(object);
        row->ClearFlags(kListRowSelected);
    }
    DrawRow(index, kRowDrawMarking);
    // The row was just drawn directly, so the pending paint of the view is dropped.
    plat::validate(window_, nullptr);
}

// Goes by the selection list, not the mark: a row without an object answers false even when it is
// marked.
bool ListView::IsRowSelected(int32_t index) const {
    ListElement* row = GetRow(index);
    return row && row->GetObject() && IndexOfSelected(row->GetObject()) >= 0;
}

// An index past the end is ignored; a negative one clears the selection and leaves no current row.
// With scroll set, a row outside the visible range is brought into it.
void ListView::SetCurrentRow(int32_t index, bool scroll) {
    if (index >= GetRowCount())
        return;
    if (index < 0)
        SetSelection(nullptr);
    // During a move report the marking, scrolling and drawing of the change are skipped, but
    // current_ is still updated below.
    if (!IsMoveBeingReported() && index != current_) {
        if (index < 0) {
            MarkRow(current_, false);
            DrawRow(current_, kRowDrawMarking);
        } else {
            int32_t per = GetRowsPerLine();
            if (scroll && index < top_)
                ScrollRows(plat::SB_THUMBPOSITION, index / per);
            else if (scroll && index > bottom_)
                ScrollRows(plat::SB_THUMBPOSITION, (index - GetVisibleRowCount() + 1 + per - 1) / per);
            MarkRow(current_, false);
            DrawRow(current_, kRowDrawNormal);
            MarkRow(index, true);
            DrawRow(index, kRowDrawMarking);
            plat::validate(window_, nullptr);
        }
    }
    if (index >= 0) {
        ListElement* row = GetRow(index);
        if (row && row->GetObject() && IndexOfSelected(row->GetObject()) < 0)
            ToggleRowSelection(index);
    }
    // Assigned last, because the steps above still need the former current row to unmark and
    // redraw it.
    current_ = int16_t(index);
}

// Null clears the selection; an empty list, or the one already in use, changes nothing. Another
// list is shared, not copied, so later toggles alter the caller's list as well. The rows' marks
// are not adjusted to a new list here.
void ListView::SetSelection(MList* list) {
    if (!list) {
        for (int32_t i = 0; i < GetRowCount(); ++i) {
            // The current row is not toggled here; SetCurrentRow unmarks and redraws it when it is
            // called with a negative index.
            if (i == current_)
                continue;
            ListElement* row = GetRow(i);
            if (!row)
                continue;
            if (row->GetObject()) {
                if (IndexOfSelected(row->GetObject()) >= 0)
                    ToggleRowSelection(i);
            } else if (row->HasFlags(kListRowSelected)) {
                DrawRow(i, kRowDrawMarking);
            }
        }
        if (selection_)
            selection_->RemoveAll();
        return;
    }
    if (list->Count() == 0 || list == selection_)
        return;
    // The new list is retained before the old one is released, as the old one could hold the last
    // reference that keeps it alive.
    list->Retain();
    if (selection_)
        selection_->Release();
    selection_ = list;
}

// Acts only on presses with Shift or Control; a plain click has no default effect, so the owner
// has to handle it.
void ListView::DefaultClick(int32_t row, int32_t code) {
    if (code == kListShiftDown) {
        int32_t c = current_;
        int32_t low = std::min(c, row), high = std::max(c, row);
        for (int32_t i = 0; i < GetRowCount(); ++i) {
            if (i == c)
                continue;
            // With row 3 current and a click on 6, rows 4 to 6 become selected and the others
            // outside the range are deselected. Row 3 keeps its state and stays current, so the
            // next Shift click measures from it again.
            bool want = row != c && i >= low && i <= high;
            if (want != IsRowSelected(i))
                ToggleRowSelection(i);
        }
    } else if (code == kListControlDown) {
        bool wasSelected = IsRowSelected(row);
        // A selected row is toggled off only when HasMultipleSelection answers true.
        if (!wasSelected || HasMultipleSelection())
            ToggleRowSelection(row);
        if (!wasSelected) {
            ListElement* element = GetRow(row);
            // ToggleRowSelection ignores a row without an object, so its mark is set and drawn
            // here.
            if (element && !element->GetObject()) {
                element->AddFlags(kListRowSelected);
                DrawRow(row, kRowDrawMarking);
            }
            current_ = int16_t(row);
        }
    }
}

// Works out the new visible range, clamps it to the rows, then moves the scroll bar and the
// window's content. The position counts lines and is used only by the thumb codes.
void ListView::ScrollRows(int32_t code, int32_t position) {
    int32_t last = GetRowCount() - 1, v = GetVisibleRowCount(), p = GetRowsPerLine(), s = bottom_ - top_;
    int32_t top = top_, bottom = bottom_, oldTop = top_;
    switch (code) {
    case plat::SB_LINEUP:
        if (top > 0) {
            top -= p;
            bottom = top + v;
        } else {
            top = 0;
            bottom = v;
        }
        break;
    case plat::SB_LINEDOWN:
        if (bottom < last) {
            top += p;
            bottom += p;
        } else {
            top = last - v + 1;
            bottom = last;
        }
        break;
    case plat::SB_PAGEUP:
        if (top == 0)
            return;
        top = std::max(0, top - v);
        bottom = top + v;
        break;
    case plat::SB_PAGEDOWN:
        if (bottom == last)
            return;
        // Advances by the span of the range, so the last row of the old page opens the new one: 0
        // to 9 becomes 9 to 18.
        bottom += s;
        top = bottom - s;
        if (bottom > last) {
            bottom = last;
            top = last - s + ((last + 1) % p ? p : 0);
        }
        break;
    case plat::SB_TOP:
        top = 0;
        bottom = s;
        break;
    case plat::SB_BOTTOM:
        top = std::max(0, last - s);
        bottom = last;
        break;
    case plat::SB_THUMBPOSITION:
    case plat::SB_THUMBTRACK:
        top = position < 0 ? 0 : position * p;
        bottom = top + v;
        break;
    default:
        return;
    }
    if (top < 0) {
        top = 0;
        bottom = v;
    }
    if (code != plat::SB_BOTTOM)
        bottom = std::min(bottom, last);
    top_ = int16_t(top);
    // An empty list has -1 as its last index; the range still stays at 0.
    bottom_ = int16_t(std::max(bottom, 0));
    if (!plat::isWindow(window_))
        return;
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    // The scroll bar counts lines, while top_ counts rows.
    info.pos = top_ / p;
    plat::setScroll(window_, plat::SB_VERT, info, true);
    int32_t moved = top_ - oldTop;
    if (moved != 0 && moved % p == 0) {
        // Existing pixels are shifted and only the uncovered strip needs painting. In a column
        // with a row height of 17, top_ going from 0 to 3 shifts the content by -3 * 19 = -57.
        plat::scroll(window_, 0, -(moved / p) * (GetRowHeight() + 2));
        plat::update(window_);
    }
    RefreshTooltips();
}

void ListView::UpdateScrollBar(bool redraw) {
    if (!plat::isWindow(window_))
        return;
    int32_t lines = GetLineCount(), visible = GetVisibleLineCount();
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_PAGE | plat::SIF_POS;
    info.min = 0;
    // For 30 lines with 10 visible the range ends at 29 and the page is 10, so the thumb stops at
    // 29 - 10 + 1 = 20, the last useful top line. A list shorter than the view gets an empty
    // range.
    info.max = lines < visible ? 0 : std::max(0, lines - 1);
    info.page = uint32_t(std::max(visible, 0));
    info.pos = top_ / GetRowsPerLine();
    plat::setScroll(window_, plat::SB_VERT, info, redraw);
}

void ListView::FitToDialog(int32_t, bool width, bool height) {
    if (!width && !height)
        return;
    plat::Rect client = plat::clientRect(dialog_);
    if (width)
        frame_.right = client.right + 1;
    if (height)
        frame_.bottom = client.bottom;
    // The frame is updated before the rows are counted, because the number of cells per line is
    // worked out from it.
    plat::move(window_, frame_, true);
    int32_t last = GetRowCount() - 1, v = GetVisibleRowCount();
    if (GetRowCount() > v) {
        // Keeps a taller view filled to its end: 20 rows with top_ at 15 and room for 10 move top_
        // back to 10 and bottom_ to 19.
        top_ = int16_t(std::max(0, std::min<int32_t>(top_, last - v + 1)));
        bottom_ = int16_t(top_ + v - 1);
    } else {
        top_ = 0;
        bottom_ = int16_t(std::max(last, 0));
    }
    UpdateScrollBar(true);
    RefreshTooltips();
}

// Creates only the bare tooltip window or destroys it; RefreshTooltips adds an area for each
// visible row.
void ListView::EnableTooltips(bool flag) {
    tooltips_ = flag;
    if (flag) {
        if (tooltip_ && plat::isWindow(tooltip_))
            return;
        plat::CreateSpec spec;
        spec.cls = "tooltips_class32";
        spec.style = plat::WS_POPUP | plat::TTS_ALWAYSTIP;
        spec.parent = window_;
        tooltip_ = plat::create(spec);
    } else {
        if (tooltip_ && plat::isWindow(tooltip_))
            plat::destroy(tooltip_);
        tooltip_ = 0;
    }
}

void ListView::RefreshTooltips() {
    if (!tooltips_ || !plat::isWindow(window_))
        return;
    // The tooltip areas are fixed boxes, so they go stale whenever rows scroll or resize. The
    // window is destroyed and built again instead of adjusting each area.
    if (tooltip_ && plat::isWindow(tooltip_))
        plat::destroy(tooltip_);
    tooltip_ = 0;
    EnableTooltips(true);
    if (!tooltip_)
        return;
    for (int32_t i = top_; i <= bottom_ && i < GetRowCount(); ++i) {
        plat::ToolInfo tool;
        // Lets the tooltip control watch the view's mouse messages itself, so Proc need not relay
        // them.
        tool.flags = plat::TTF_SUBCLASS;
        tool.window = window_;
        tool.id = uintptr_t(i);
        GetRowRect(i, &tool.rect);
        // The text is asked for when a tip is about to show, and Proc then looks up the row under
        // the mouse.
        tool.text = plat::kTextCallback;
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
    }
}

void ListView::EndRowEdit(int32_t index) {
    if (owner_)
        owner_->EndListRowEdit(index);
    // The editor's handle is only forgotten here, after the owner has ended the edit.
    rowEdit_ = 0;
}

void ListView::EndCurrentRowEdit() { EndRowEdit(current_); }

void ListView::BeginRowDrag(int32_t index) {
    auto& drag = listview_detail::TheListDragState();
    // Capture keeps mouse moves and the release coming while the pointer is outside the view.
    plat::setCapture(window_);
    drag.dragging = true;
    drag.moved = false;
    drag.start = drag.index = int16_t(index);
    // A press held for 250 ms counts as a drag even if no row has moved; the timer event sets the
    // moved flag.
    plat::setTimer(window_, kRowDragTimer, 250);
}

void ListView::SwapRows(int32_t a, int32_t b) {
    Object* first = rows_->At(a);
    Object* second = rows_->At(b);
    // Between the two SetAt calls one element is missing from the list, so both are held until
    // each is back in place.
    first->Retain();
    second->Retain();
    rows_->SetAt(a, second);
    rows_->SetAt(b, first);
    first->Release();
    second->Release();
    // The current row follows its element to the new position.
    if (current_ == a)
        current_ = int16_t(b);
    else if (current_ == b)
        current_ = int16_t(a);
    listview_detail::TheListDragState().moved = true;
    DrawRow(a, kRowDrawMarking);
    DrawRow(b, kRowDrawMarking);
}

void ListView::DragMouseMoved(int32_t y) {
    auto& drag = listview_detail::TheListDragState();
    int32_t row;
    bool again = false;
    // Above or below the view the list scrolls one line and the drag aims at the edge row; inside,
    // the row comes from the height alone.
    if (y <= 0) {
        ScrollRows(plat::SB_LINEUP, 0);
        row = top_;
        again = true;
    } else if (y >= GetViewHeight()) {
        ScrollRows(plat::SB_LINEDOWN, 0);
        row = bottom_;
        again = true;
    } else {
        row = std::clamp<int32_t>(top_ + y / (GetRowHeight() + 2), top_, bottom_);
    }
    // In an empty list this gives -1, which the test below turns away.
    row = std::min<int32_t>(row, GetRowCount() - 1);
    if (again) {
        // Keep scrolling while the mouse rests outside the rows.
        plat::Event queued;
        // Posts a move with the same height, unless one is already queued, so that the scrolling
        // repeats without filling the queue.
        if (!plat::peekEvent(queued, window_, plat::Ev::MouseMove, plat::Ev::MouseMove, false))
            plat::post(window_, plat::Ev::MouseMove, 0, 0, plat::makeLparam(0, y));
    }
    if (row < 0 || row == drag.index)
        return;
    if (drag.tracker) {
        drag.tracker->TrackLayerRow(this, row);
    } else {
        int32_t step = row > drag.index ? 1 : -1;
        // Swapping neighbours keeps the order of the rows passed: going from 2 to 5 swaps 2 with
        // 3, 3 with 4 and 4 with 5, so each passed row moves up by one.
        for (int32_t i = drag.index; i != row; i += step)
            SwapRows(i, i + step);
    }
    drag.index = int16_t(row);
}

void ListView::EndRowDrag() {
    auto& drag = listview_detail::TheListDragState();
    plat::releaseCapture();
    drag.dragging = false;
    plat::killTimer(window_, kRowDragTimer);
    plat::setCursor(plat::loadCursor(plat::IDC_ARROW));
    if (!drag.tracker) {
        // A row brought back to where it started is not reported.
        if (drag.index != drag.start && owner_) {
            // The owner may rebuild or refresh the list while handling the move; this flag makes
            // the views ignore that, since the rows are already in order.
            drag.moveReported = true;
            try {
                owner_->ListRowMoved(drag.start, drag.index);
            } catch (...) {
                // Must be cleared on a throw as well, or every list view would go on ignoring
                // SetRow and RemoveAllRows.
                drag.moveReported = false;
                throw;
            }
            drag.moveReported = false;
        }
    } else {
        drag.tracker->FinishLayerRowTracking(this);
    }
    drag.start = drag.index = 0;
}

void ListView::HandleDrop(intptr_t lparam) {
    const auto* drop = reinterpret_cast<const DropRecord*>(lparam);
    if (!drop)
        return;
    // The record holds screen coordinates.
    plat::Point p = plat::fromScreen(window_, {drop->x, drop->y});
    int16_t row = HitTest(p, true);
    ListElement* element = GetRow(row);
    // In a grid, an object dropped on its own cell is treated as a click there, with Control and
    // Shift read from the keyboard.
    if (element && drop->object && element->GetObject() == drop->object && grid_) {
        if (plat::keyState(plat::VK_CONTROL) < 0)
            DefaultClick(row, kListControlDown);
        else if (plat::keyState(plat::VK_SHIFT) < 0)
            DefaultClick(row, kListShiftDown);
        else
            SetCurrentRow(row, false);
        return;
    }
    if (drop->object) {
        // Set before the owner is called, so that a release arriving while it handles the drop is
        // swallowed too.
        listview_detail::TheListDragState().swallowUp = true;
        if (owner_)
            owner_->DropOnList(row, p.x, p.y, drop->object);
    }
}

namespace listview_detail {

// The event code of a mouse message; Control is tested before Shift.
int32_t ListEventCode(const plat::Event& e) {
    bool control = (e.wparam & plat::MK_CONTROL) != 0, shift = (e.wparam & plat::MK_SHIFT) != 0;
    bool left = e.code == plat::VK_LBUTTON, right = e.code == plat::VK_RBUTTON;
    switch (e.kind) {
    case plat::Ev::ButtonDown:
        if (left)
            return control ? kListControlDown : shift ? kListShiftDown : kListLeftDown;
        return right ? kListRightDown : 0;
    case plat::Ev::ButtonDblClk:
        if (left)
            return control ? kListControlDouble : shift ? kListShiftDouble : kListDoubleClick;
        // Only the left button has a double click code; 0 makes HandleButton drop the event.
        return 0;
    case plat::Ev::ButtonUp:
        if (left)
            return control ? kListControlUp : shift ? kListShiftUp : kListLeftUp;
        return right ? kListRightUp : 0;
    default:
        return 0;
    }
}

}  // namespace listview_detail

void ListView::HandleButton(plat::Event& e) {
    auto& drag = listview_detail::TheListDragState();
    if (GetRowCount() == 0)
        return;
    plat::Point p = plat::pointOf(e.lparam);
    int16_t row = HitTest(p, false);
    if (e.kind == plat::Ev::ButtonUp && drag.swallowUp && (e.code == plat::VK_LBUTTON || e.code == plat::VK_RBUTTON)) {
        drag.swallowUp = false;
        return;
    }
    bool leftPress = e.code == plat::VK_LBUTTON && (e.kind == plat::Ev::ButtonDown || e.kind == plat::Ev::ButtonDblClk);
    // Any button event other than a left press ends a running drag. One that moved rows or
    // outlasted the timer stops here, while a shorter one goes on as an ordinary release.
    if (!leftPress) {
        if (drag.dragging) {
            bool moved = drag.moved;
            EndRowDrag();
            drag.moved = false;
            if (moved)
                return;
        } else if (owner_) {
            owner_->ListMouseUp();
        }
    }
    int32_t code = listview_detail::ListEventCode(e);
    if (row < 0 || code == 0)
        return;
    // The owner sees the event first; the default selection applies only when it answers false or
    // there is no owner.
    if (!owner_ || !owner_->HandleListEvent(row, code, p.x, p.y))
        DefaultClick(row, code);
}

intptr_t ListView::Proc(plat::Event& e) {
    // No exception may leave a window procedure, so a failure in any handler ends here and the
    // event is answered with 0.
    try {
        switch (e.kind) {
        case plat::Ev::Size:
            RefreshTooltips();
            break;
        case plat::Ev::Paint:
            Paint();
            return 0;
        case plat::Ev::Close:
            // The view is gone after this line, so the handler must return without touching a
            // member.
            delete this;
            return 0;
        case plat::Ev::Notify:
            if (auto* info = reinterpret_cast<plat::TtDispInfo*>(e.lparam); info && info->hdr.code == plat::TTN_GETDISPINFO) {
                plat::Point p = plat::fromScreen(window_, plat::cursorPos());
                ListElement* row = GetRow(RowAtPoint(p));
                // Kept in a member because the tooltip reads the text through the pointer after
                // this handler has returned.
                tipText_ = listview_detail::RowObjectName(row ? row->GetObject() : nullptr);
                info->text = tipText_.c_str();
                return 0;
            }
            break;
        case plat::Ev::KeyDown:
            if (e.wparam == plat::VK_F1 && plat::keyState(plat::VK_SHIFT) < 0) {
                if (plat::WindowId dialog = owner_ ? owner_->ListHelpDialog() : 0)
                    plat::post(dialog, plat::Ev::User, kMsgPanelHelp, 0, 0);
                return 0;
            }
            break;
        case plat::Ev::Command:
            if (plat::loWord(e.wparam) == 1) {
                EndCurrentRowEdit();
                return 0;
            }
            break;
        case plat::Ev::VScroll:
            // The owner gets a cancel event for the current row before scrolling moves the row
            // boxes.
            if (owner_)
                owner_->HandleListEvent(current_, kListCancel, 0, 0);
            ScrollRows(int32_t(plat::loWord(e.wparam)), int32_t(int16_t(plat::hiWord(e.wparam))));
            return 0;
        case plat::Ev::Timer:
            if (e.wparam == kRowDragTimer) {
                // The timer is needed once per drag, so it is stopped at its first event.
                plat::killTimer(window_, kRowDragTimer);
                if (!listview_detail::TheListDragState().tracker)
                    plat::setCursor(plat::loadCursor(plat::IDC_SIZENS));
                listview_detail::TheListDragState().moved = true;
                return 0;
            }
            break;
        case plat::Ev::MouseMove:
            if (listview_detail::TheListDragState().dragging)
                DragMouseMoved(plat::yOf(e.lparam));
            else if (owner_)
                owner_->ListMouseMoved();
            return 0;
        case plat::Ev::ButtonDown:
        case plat::Ev::ButtonUp:
        case plat::Ev::ButtonDblClk:
            HandleButton(e);
            return 0;
        case plat::Ev::User:
            if (e.code == kMsgColorDrop) {
                HandleDrop(e.lparam);
                return 0;
            }
            break;
        default:
            break;
        }
        return plat::defaultProc(e);
    } catch (...) {
        return 0;
    }
}

void ListView::Paint() {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(window_, area, erase);
    if (!dc || !owner_ || !owner_->CanDrawList())
        return;
    dc->fillRect(area, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    // Rows drawn by the owner during this loop share the paint context, and DrawRow uses it too.
    drawDC_ = dc.get();
    try {
        for (int32_t i = top_; i <= bottom_ && i < GetRowCount(); ++i) {
            plat::Rect r;
            GetRowRect(i, &r);
            // Rows that do not overlap the area to repaint are skipped, which keeps painting cheap
            // after a scroll.
            if (r.left < area.right && r.right > area.left && r.top < area.bottom && r.bottom > area.top)
                owner_->DrawListRow(i, kRowDrawNormal);
        }
    } catch (...) {
        drawDC_ = nullptr;
        throw;
    }
    drawDC_ = nullptr;
}

}  // namespace iw
