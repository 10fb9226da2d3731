/*
 * Keeps toolbars docked in strips along the edges of a parent window. The bars share one state
 * with the list of bars and the single drag outline; a bar itself holds its ordered toolbars and
 * the feedback rectangle of the last drag. DragEnter and DragOver store a snapped place there, and
 * Drop erases the outline and has InsertToolBar sort the toolbar in, reflow the stored rectangles
 * and call Update, which moves the windows. Whatever rectangle is asked for a bar, the
 * WindowPosChanging handler replaces it with the snapped one, and much of the layout code relies
 * on that.
 */
#include "panel-library/ControlBar.h"

#include <algorithm>
#include <memory>

#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"

namespace iw {

namespace controlbar_detail {

// One instance serves the whole process, so a single outline is tracked for the four sides.
// drawnOutline is the clipped screen rectangle, since erasing means toggling exactly what was
// drawn.
struct BarState {
    std::vector<CControlBar*> list;  // newest first
    bool outlineDrawn = false;       // shared by all bars
    plat::Rect drawnOutline{};
    std::unique_ptr<plat::ScreenOverlay> overlay;
};
BarState& Bars() {
    static BarState state;
    return state;
}

bool Visible(const CControlBar* bar) {
    return bar && bar->GetHandle() && (plat::style(bar->GetHandle()) & plat::WS_VISIBLE) != 0;
}

// The docking outline's width: half a sizing frame.
int32_t OutlineWidth() { return std::max(1, plat::sysMetric(plat::SM_CXFRAME) / 2); }

bool Empty(const plat::Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The bar's right click: the header and the point in its client area.
struct BarClick {
    // The header has to stay first: the parent receives the struct's address as a notification
    // header and learns from the code that a point follows.
    plat::NotifyHeader hdr;
    int32_t x = 0;
    int32_t y = 0;
};

}  // namespace controlbar_detail

using namespace controlbar_detail;

CControlBar::CControlBar() = default;

// Clears what would point at a dead bar: the shared list, the toolbars' back pointers and the drop
// target, whose callbacks captured this. The toolbars themselves are not deleted.
CControlBar::~CControlBar() {
    auto& list = Bars().list;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    for (CToolBar* t : toolbars_)
        if (t)
            t->SetControlBar(nullptr);
    if (GetHandle())
        plat::revokeDropTarget(GetHandle());
}

const std::vector<CControlBar*>& CControlBar::List() { return Bars().list; }

void CControlBar::GetWndClassEx(plat::WindowClass& cls) {
    AWindow::GetWndClassEx(cls);
    cls.name = kControlBarClass;
}

// Can be called again: a side that has a bar with a window is skipped, whatever its parent. A
// window that fails doesn't stop the loop; the remaining sides are still tried.
bool CControlBar::CreateControlBars(plat::WindowId parent) {
    kui::Attach();
    bool ok = true;
    for (SNAP_SIDE side : {SNAP_TOP, SNAP_BOTTOM, SNAP_LEFT, SNAP_RIGHT}) {
        if (GetControlBar(side))
            continue;
        plat::CreateSpec spec;
        spec.cls = kControlBarClass;
        spec.style = plat::WS_CHILD | plat::WS_BORDER;
        spec.parent = parent;
        spec.rect = {0, 0, 200, 200};
        plat::WindowId w = plat::create(spec);
        if (!w) {
            ok = false;
            continue;
        }
        // The class makes no object of its own: this one is bound to the
        // new window, which then takes the library's procedure.
        auto* bar = new CControlBar;
        plat::setWindowLong(w, plat::GWL_USERDATA, reinterpret_cast<intptr_t>(bar));
        // Both the handle and the procedure must be in place before OnCreate, which registers the
        // drop target on the handle and makes the first setPos, and that request has to reach
        // _Dispatch to be snapped.
        bar->SetHandle(w);
        plat::setProc(w, kui::CommonWindowProc);
        bar->OnCreate(side);
    }
    return ok;
}

CControlBar* CControlBar::GetControlBar(SNAP_SIDE side) {
    for (CControlBar* bar : Bars().list)
        if (bar->side_ == side && bar->GetHandle())
            return bar;
    return nullptr;
}

CControlBar* CControlBar::GetObjectPtr(plat::WindowId window) {
    return dynamic_cast<CControlBar*>(AWindow::FromWindow(window));
}

void CControlBar::GetUnionArea(plat::Rect& r) {
    for (CControlBar* bar : Bars().list) {
        if (!Visible(bar))
            continue;
        switch (bar->side_) {
            case SNAP_LEFT: r.left += bar->GetWidth(); break;
            case SNAP_TOP: r.top += bar->GetHeight(); break;
            case SNAP_RIGHT: r.right -= bar->GetWidth(); break;
            case SNAP_BOTTOM: r.bottom -= bar->GetHeight(); break;
        }
    }
}

void CControlBar::UpdateControlBars() {
    // A copy is walked because setPos runs window handlers inside the loop, and a change to the
    // shared list there would invalidate its iterators.
    const std::vector<CControlBar*> bars = Bars().list;
    for (CControlBar* bar : bars) {
        plat::WindowId w = bar->GetHandle();
        if (!w)
            continue;
        plat::Rect now = plat::windowRect(w);
        if (plat::WindowId parent = plat::parent(w))
            ScreenToClient(parent, &now);
        plat::Rect snapped = now;
        bar->_SnapToParent(snapped);
        if (!(snapped == now))
            plat::setPos(w, 0, snapped, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    }
}

CControlBar* CControlBar::ControlBarFromPoint(const plat::Point& screen) {
    for (CControlBar* bar : Bars().list)
        if (bar->IsPointInBar(screen))
            return bar;
    return nullptr;
}

int32_t CControlBar::GetHeight() const { return Height(plat::windowRect(GetHandle())); }
int32_t CControlBar::GetWidth() const { return Width(plat::windowRect(GetHandle())); }

int32_t CControlBar::IsPointInBar(const plat::Point& p) const {
    if (!GetHandle())
        return 0;
    const plat::Rect r = plat::windowRect(GetHandle());
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom ? 1 : 0;
}

int32_t CControlBar::Step() const {
    return IsHorizontal() ? CToolBar::GetDefaultHeight() : CToolBar::GetDefaultWidth();
}

// Rows count from 1 here but from 0 in PlaceInRow. With a default height of 24, top 24 gives 25 /
// 24 + 1 = 2, and the added 1 lets top 23 count as row 2 as well. Negative tops divide toward
// zero: -24 gives row 0, while -10 still gives row 1. The -998 stays above the -999 from which the
// numbering loops start, so an empty first rectangle still opens a row.
int32_t CControlBar::_CalcToolBarRow(const plat::Rect& r) const {
    if (Empty(r))
        return -998;
    if (IsHorizontal())
        return (r.top >= 0 ? r.top + 1 : r.top) / CToolBar::GetDefaultHeight() + 1;
    return (r.left >= 0 ? r.left + 1 : r.left) / CToolBar::GetDefaultWidth() + 1;
}

// A step of 24 turns 50 into 48, -10 into -24 and -30 into -48. The extra step below 1 makes a
// place ahead of the first row possible: top -24 is row 0 for _CalcToolBarRow.
int32_t CControlBar::GridPosition(int32_t c, int32_t s, bool hidden) {
    if (hidden || s <= 0)
        return 0;
    if (c >= 1)
        return (c / s) * s;
    return (c / s) * s - s;
}

// Along is the bar's long axis: x for top and bottom bars, y for side bars. Written in these
// terms, the packing code serves both orientations.
int32_t CControlBar::Along(const plat::Rect& r, bool end) const {
    if (IsHorizontal())
        return end ? r.right : r.left;
    return end ? r.bottom : r.top;
}

namespace controlbar_detail {
void Offset(plat::Rect& r, bool inX, int32_t by) {
    if (inX) {
        r.left += by;
        r.right += by;
    } else {
        r.top += by;
        r.bottom += by;
    }
}
}  // namespace controlbar_detail

void CControlBar::MoveAlong(plat::Rect& r, int32_t by) const { Offset(r, IsHorizontal(), by); }
void CControlBar::MoveAcross(plat::Rect& r, int32_t by) const { Offset(r, !IsHorizontal(), by); }

// With a step of 24, row 2 starts at 48, which _CalcToolBarRow reports as 3. The thickness is kept
// even if it differs from the step.
void CControlBar::PlaceInRow(plat::Rect& r, int32_t row) const {
    // Row 0 across the bar starts at 0; the extent along is kept.
    const int32_t across = row * Step();
    if (IsHorizontal()) {
        const int32_t h = r.bottom - r.top;
        r.top = across;
        r.bottom = across + h;
    } else {
        const int32_t w = r.right - r.left;
        r.left = across;
        r.right = across + w;
    }
}

ptrdiff_t CControlBar::IndexOf(const CToolBar& toolbar) const {
    auto it = std::find(toolbars_.begin(), toolbars_.end(), &toolbar);
    return it == toolbars_.end() ? -1 : it - toolbars_.begin();
}

// With a parent, only the extents of r matter and its position is discarded. The thickness is
// raised to at least one docked cell plus the window's border, so a zero rectangle still gives a
// usable bar. In an 800 by 600 parent a top bar 30 high becomes {0, 0, 800, 30}, and while visible
// it makes a left bar start at 30.
void CControlBar::_SnapToParent(plat::Rect& r) const {
    plat::WindowId w = GetHandle();
    plat::WindowId parent = w ? plat::parent(w) : 0;
    if (!parent)
        return;
    const plat::Rect P = plat::clientRect(parent);
    plat::Rect cell{0, 0, CToolBar::GetDefaultWidth(), CToolBar::GetDefaultHeight()};
    plat::adjustRect(cell, plat::style(w), false, static_cast<uint32_t>(plat::windowLong(w, plat::GWL_EXSTYLE)));
    const int32_t width = std::max(r.right - r.left, cell.right - cell.left);
    const int32_t height = std::max(r.bottom - r.top, cell.bottom - cell.top);
    switch (side_) {
        case SNAP_TOP: r = {P.left, P.top, P.right, P.top + height}; break;
        case SNAP_BOTTOM: r = {P.left, P.bottom - height, P.right, P.bottom}; break;
        case SNAP_LEFT: r = {P.left, P.top, P.left + width, P.bottom}; break;
        case SNAP_RIGHT: r = {P.right - width, P.top, P.right, P.bottom}; break;
    }
    if (!IsHorizontal()) {
        // Side bars fit between the top and bottom bars.
        if (CControlBar* top = GetControlBar(SNAP_TOP); Visible(top))
            r.top += top->GetHeight();
        if (CControlBar* bottom = GetControlBar(SNAP_BOTTOM); Visible(bottom))
            r.bottom -= bottom->GetHeight();
    }
}

intptr_t CControlBar::OnCreate(intptr_t side) {
    side_ = side >= SNAP_LEFT && side <= SNAP_BOTTOM ? static_cast<SNAP_SIDE>(side) : SNAP_TOP;
    // The bar takes toolbars dropped on it.
    plat::DropTarget target;
    target.enter = [this](const plat::DragData& data, plat::Point client, uint32_t, uint32_t) {
        return DragEnter(data, client);
    };
    target.over = [this](plat::Point client, uint32_t, uint32_t) { return DragOver(client); };
    target.leave = [this] { DragLeave(); };
    target.drop = [this](const plat::DragData& data, plat::Point client, uint32_t, uint32_t) {
        return Drop(data, client);
    };
    plat::registerDropTarget(GetHandle(), std::move(target));
    Bars().list.insert(Bars().list.begin(), this);
    // The zero rectangle is a mere trigger: WindowPosChanging swaps it for the snapped edge, one
    // cell thick. The snap reads the side and the handle, so both must be set by now.
    plat::setPos(GetHandle(), 0, {0, 0, 0, 0}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    return 1;
}

intptr_t CControlBar::_Dispatch(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::Size:
            _NotifyParent();
            return DefaultDispatch(e);
        case plat::Ev::ShowWindow: {
            DefaultDispatch(e);
            // The other bars see the new state at once.
            const uint32_t style = plat::style(GetHandle());
            // The style bit is written here so that Visible gives the new answer during the update
            // that follows; otherwise side bars would still leave room for a top bar that has just
            // been hidden.
            plat::setWindowLong(GetHandle(), plat::GWL_STYLE,
                                e.wparam ? (style | plat::WS_VISIBLE) : (style & ~uint32_t(plat::WS_VISIBLE)));
            _UpdateAllControlBars();
            _NotifyParent();
            return 0;
        }
        case plat::Ev::WindowPosChanging: {
            auto* pos = reinterpret_cast<plat::WindowPos*>(e.lparam);
            if (pos) {
                // Under SWP_NOSIZE cx and cy carry no meaning, so the present size stands in for
                // them. x and y need no such care, since snapping to a parent ignores them.
                plat::Rect r{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
                if (pos->flags & plat::SWP_NOSIZE) {
                    const plat::Rect now = plat::windowRect(GetHandle());
                    r.right = r.left + Width(now);
                    r.bottom = r.top + Height(now);
                }
                _SnapToParent(r);
                pos->x = r.left;
                pos->y = r.top;
                pos->cx = Width(r);
                pos->cy = Height(r);
                // The flag is dropped so that the snapped place takes effect even when the caller
                // asked for a new size alone, as Update does.
                pos->flags &= ~uint32_t(plat::SWP_NOMOVE);
                if (!Empty(r))
                    pos->flags &= ~uint32_t(plat::SWP_NOSIZE);
            }
            return DefaultDispatch(e);
        }
        case plat::Ev::Notify:
        case plat::Ev::Command:
            // Docked toolbars are reparented to the bar, so their notifications and commands
            // arrive here; the frame gets them unchanged and its answer goes back to the sender.
            return plat::send(plat::parent(GetHandle()), e.kind, e.code, e.wparam, e.lparam);
        case plat::Ev::ButtonDown:
            if (e.code == plat::VK_RBUTTON) {
                BarClick click;
                click.hdr.from = GetHandle();
                click.hdr.id = uintptr_t(plat::windowLong(GetHandle(), plat::GWL_ID));
                click.hdr.code = kTBNRightClick;
                click.x = plat::xOf(e.lparam);
                click.y = plat::yOf(e.lparam);
                return plat::send(plat::parent(GetHandle()), plat::Ev::Notify, uint32_t(click.hdr.id), click.hdr.id,
                                  reinterpret_cast<intptr_t>(&click));
            }
            return DefaultDispatch(e);
        default:
            return AWindow::_Dispatch(e);
    }
}

void CControlBar::_NotifyParent() {
    plat::WindowId w = GetHandle();
    plat::WindowId parent = w ? plat::parent(w) : 0;
    if (!parent)
        return;
    plat::NotifyHeader header;
    header.from = w;
    header.id = 0;
    header.code = kCBNLayoutChanged;
    plat::send(parent, plat::Ev::Notify, 0, 0, reinterpret_cast<intptr_t>(&header));
}

// Asks the other bars for the rectangle they already have. The request passes through their
// WindowPosChanging handler, where the snap takes in this bar's new height or visibility.
void CControlBar::_UpdateAllControlBars() {
    const std::vector<CControlBar*> bars = Bars().list;
    for (CControlBar* bar : bars) {
        if (bar == this || !bar->GetHandle())
            continue;
        plat::Rect r = plat::windowRect(bar->GetHandle());
        if (plat::WindowId parent = plat::parent(bar->GetHandle()))
            ScreenToClient(parent, &r);
        plat::setPos(bar->GetHandle(), 0, r, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    }
}

// Update closes the rows of hidden toolbars on the screen, but the stored rectangles keep them, so
// a place picked on the screen has to be converted. Visible toolbars in rows 1 and 4 give 4 - 1 -
// 1 = 2 blank rows, hence two steps.
void CControlBar::_AdjustForBlankRows(plat::Rect& r) const {
    // The rows skipped between one visible toolbar and the next (counting
    // from row 0) move the new place that many cell steps across.
    int32_t previous = 0, blank = 0;
    for (CToolBar* t : toolbars_) {
        if (!t->GetHandle() || !plat::isVisible(t->GetHandle()))
            continue;
        const int32_t row = _CalcToolBarRow(t->GetDockedRect());
        if (row - previous > 1)
            blank += row - previous - 1;
        previous = std::max(previous, row);
    }
    MoveAcross(r, blank * Step());
}

void CControlBar::InsertToolBar(CToolBar& toolbar, const plat::Rect* rect, int32_t flag) {
    toolbar.SetDockingStatus(IsHorizontal() ? CToolBar::DOCKED_HORIZONTAL : CToolBar::DOCKED_VERTICAL);
    plat::Rect r = rect ? *rect : feedback_;
    if (flag == 1)
        _AdjustForBlankRows(r);
    // A node the toolbar had in this bar goes first.
    if (ptrdiff_t old = IndexOf(toolbar); old >= 0)
        toolbars_.erase(toolbars_.begin() + old);
    const int32_t row = _CalcToolBarRow(r);
    const int32_t centre = (Along(r, false) + Along(r, true)) / 2;
    size_t at = toolbars_.size();
    for (size_t i = 0; i < toolbars_.size(); ++i) {
        const plat::Rect& d = toolbars_[i]->GetDockedRect();
        const int32_t dr = _CalcToolBarRow(d);
        // Keeps the list in row order and, within a row, ordered by centre: 100 goes between 50
        // and 150, and an equal centre goes after the one already there. The reflow and numbering
        // loops depend on this order.
        if (dr > row || (dr == row && (Along(d, false) + Along(d, true)) / 2 > centre)) {
            at = i;
            break;
        }
    }
    toolbars_.insert(toolbars_.begin() + static_cast<ptrdiff_t>(at), &toolbar);
    toolbar.SetControlBar(this);
    toolbar.Reparent(GetHandle(), r);
    _Reflow(at, flag);
    Update();
}

int32_t CControlBar::RemoveToolBar(CToolBar& toolbar) {
    const ptrdiff_t at = IndexOf(toolbar);
    if (at >= 0) {
        toolbars_.erase(toolbars_.begin() + at);
        if (toolbar.GetControlBar() == this)
            toolbar.SetControlBar(nullptr);
    }
    // The stored rows close up here, but no window moves until Update is called.
    _UpdateToolBarsDockedRect();
    return at >= 0 ? 1 : 0;
}

void CControlBar::Reflow(CToolBar& toolbar) {
    const ptrdiff_t at = IndexOf(toolbar);
    if (at < 0)
        return;
    _Reflow(static_cast<size_t>(at), 1);
}

// Makes room around one toolbar in two passes. Up to node, predecessors give way toward the start
// of the row; the distance they cannot give comes back as a negative number, and the toolbar
// itself moves that far toward the end. After that, node and its successors are pushed toward the
// end. Flag 1 then renumbers the stored rows without gaps.
void CControlBar::_Reflow(size_t node, int32_t flag) {
    plat::Rect previous{};
    for (size_t i = 0; i <= node && i < toolbars_.size(); ++i) {
        CToolBar* t = toolbars_[i];
        if (!t->GetHandle() || !(plat::style(t->GetHandle()) & plat::WS_VISIBLE))
            continue;
        plat::Rect r = t->GetDockedRect();
        const int32_t v = _ShiftToolBarsLeft(i, r, previous);
        if (v < 0)
            MoveAlong(r, -v);
        t->SetDockedRect(r);
        // previous must stay the rectangle before node, because the second pass compares node with
        // it.
        if (i != node)
            previous = r;
    }
    if (node < toolbars_.size()) {
        CToolBar* t = toolbars_[node];
        if (t->GetHandle() && (plat::style(t->GetHandle()) & plat::WS_VISIBLE))
            _ShiftToolBarsRight(node, t->GetDockedRect(), previous);
    }
    if (flag == 1)
        _UpdateToolBarsDockedRect();
}

// Returns 0, or the missing distance as a negative number. With previous at 0..100 and r starting
// at 60 the overlap is -40: previous would land at -40..60, is set back to 0..100, and -40 tells
// the caller to move r to 100. With previous at 30..130 and r starting at 110, previous moves to
// 10..110 and the result is 0.
int32_t CControlBar::_ShiftToolBarsLeft(size_t node, plat::Rect r, plat::Rect& previous) {
    if (node == 0 || Empty(previous) || _CalcToolBarRow(r) != _CalcToolBarRow(previous))
        return 0;
    const int32_t overlap = Along(r, false) - Along(previous, true);
    if (overlap >= 0)
        return 0;
    CToolBar* predecessor = toolbars_[node - 1];
    MoveAlong(previous, overlap);
    int32_t result = 0;
    if (node >= 2) {
        plat::Rect before = toolbars_[node - 2]->GetDockedRect();
        // The recursion gets the already shifted previous; a shortfall nearer the start moves it
        // forward again, so it doesn't cover its own predecessor.
        result = _ShiftToolBarsLeft(node - 1, previous, before);
        toolbars_[node - 2]->SetDockedRect(before);
        MoveAlong(previous, -result);
    }
    if (Along(previous, false) < 0) {
        const int32_t start = Along(previous, false);
        MoveAlong(previous, -start);
        result = start;
    }
    predecessor->SetDockedRect(previous);
    return result;
}

// Walks to the end of the list and moves a toolbar that overlaps the one before it: after 0..100,
// 80..180 becomes 100..200. Wrapping is decided by the start, so a toolbar that merely sticks out
// past the bar's end stays in its row.
void CControlBar::_ShiftToolBarsRight(size_t node, plat::Rect r, plat::Rect previous) {
    for (;;) {
        CToolBar* t = toolbars_[node];
        if (!Empty(previous) && _CalcToolBarRow(r) == _CalcToolBarRow(previous) &&
            Along(previous, true) > Along(r, false)) {
            MoveAlong(r, Along(previous, true) - Along(r, false));
            t->SetDockedRect(r);
        }
        plat::Rect area = plat::clientRect(GetHandle());
        if (Empty(area) && plat::parent(GetHandle()))
            area = plat::clientRect(plat::parent(GetHandle()));
        const int32_t end = IsHorizontal() ? area.right : area.bottom;
        if (Along(r, false) > end) {
            _ShiftToolBarsDown(node, r);
            return;
        }
        if (node + 1 >= toolbars_.size())
            return;
        previous = r;
        ++node;
        r = toolbars_[node]->GetDockedRect();
    }
}

// Moves this toolbar and the rest of its row to a new row, packed from 0: widths 60 and 40 land at
// 0..60 and 60..100. _InsertRow must run first, or they would mix with the toolbars of the next
// row.
void CControlBar::_ShiftToolBarsDown(size_t node, plat::Rect r) {
    const int32_t row = _CalcToolBarRow(r);
    _InsertRow(row);
    int32_t start = 0;
    for (size_t i = node; i < toolbars_.size(); ++i) {
        CToolBar* t = toolbars_[i];
        plat::Rect d = t->GetDockedRect();
        if (_CalcToolBarRow(d) != row)
            continue;
        MoveAcross(d, Step());
        MoveAlong(d, start - Along(d, false));
        start = Along(d, true);
        t->SetDockedRect(d);
    }
}

void CControlBar::_InsertRow(int32_t row) {
    for (CToolBar* t : toolbars_) {
        plat::Rect d = t->GetDockedRect();
        if (_CalcToolBarRow(d) > row) {
            MoveAcross(d, Step());
            t->SetDockedRect(d);
        }
    }
}

// Closes gaps between rows in the stored rectangles, hidden toolbars included: rows 1, 3, 3, 6 are
// placed in 0, 1, 1, 2. Neighbours are compared, so the list must be in row order.
void CControlBar::_UpdateToolBarsDockedRect() {
    int32_t counter = -1, last = -999;
    for (CToolBar* t : toolbars_) {
        plat::Rect d = t->GetDockedRect();
        const int32_t row = _CalcToolBarRow(d);
        if (row > last)
            ++counter;
        last = row;
        PlaceInRow(d, counter);
        t->SetDockedRect(d);
    }
}

// Numbers the rows of visible toolbars alone and works on copies of their rectangles. A hidden
// toolbar's row thus closes up on the screen while its stored place survives.
void CControlBar::Update() {
    plat::WindowId w = GetHandle();
    if (!w)
        return;
    const plat::DeferId batch = plat::beginDeferPos(static_cast<int>(toolbars_.size()) + 1);
    int32_t counter = -1, last = -999, extent = 0;
    bool any = false, failed = false;
    for (CToolBar* t : toolbars_) {
        plat::WindowId tw = t->GetHandle();
        // The toolbar's own style bit decides, not whether it can be seen: a toolbar in a still
        // hidden bar has to count, since that is what makes the bar show.
        if (!tw || !(plat::style(tw) & plat::WS_VISIBLE))
            continue;
        plat::Rect d = t->GetDockedRect();
        const int32_t row = _CalcToolBarRow(d);
        if (row > last)
            ++counter;
        last = row;
        PlaceInRow(d, counter);
        // A failed deferPos loses the batch, so endDeferPos must then be skipped. The loop goes on
        // because the bar's thickness still comes from the last visible toolbar.
        if (!failed && !plat::deferPos(batch, tw, 0, d, plat::SWP_SHOWWINDOW | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE))
            failed = true;
        extent = IsHorizontal() ? d.bottom : d.right;
        any = true;
    }
    if (!failed)
        plat::endDeferPos(batch);
    if (any) {
        plat::Rect frame{0, 0, IsHorizontal() ? 0 : extent, IsHorizontal() ? extent : 0};
        plat::adjustRect(frame, plat::style(w), false, static_cast<uint32_t>(plat::windowLong(w, plat::GWL_EXSTYLE)));
        const plat::Rect now = plat::windowRect(w);
        const int32_t cx = IsHorizontal() ? Width(now) : Width(frame);
        const int32_t cy = IsHorizontal() ? Height(frame) : Height(now);
        plat::setPos(w, 0, {0, 0, cx, cy}, plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        if (!plat::isVisible(w))
            plat::show(w, plat::SW_SHOWNA);
    } else if (plat::style(w) & plat::WS_VISIBLE) {
        plat::show(w, plat::SW_HIDE);
    }
    _UpdateAllControlBars();
}

// ---- the docking outline ----

bool CControlBar::IsOutlineDrawn() { return Bars().outlineDrawn; }

std::vector<plat::Rect> CControlBar::ShownOutlines() {
    return Bars().overlay ? Bars().overlay->shown() : std::vector<plat::Rect>{};
}

// Along the bar the outline follows the pointer by the mouse offset; across, it jumps between grid
// rows. In a visible top bar with a step of 24, a 100 by 24 toolbar with offset 20 and the pointer
// at (130, 30) gives {110, 24, 210, 48}.
void CControlBar::_SnapToolRectInContainer(CToolBar& toolbar, plat::Rect& r, plat::Point client) const {
    toolbar.GetRect(r, IsHorizontal() ? CToolBar::DOCKED_HORIZONTAL : CToolBar::DOCKED_VERTICAL);
    const int32_t w = Width(r), h = Height(r);
    r = {client.x, client.y, client.x + w, client.y + h};
    const plat::Size offset = toolbar.GetMouseOffset();
    const int32_t ox = std::clamp(offset.cx, 0, w), oy = std::clamp(offset.cy, 0, h);
    const bool hidden = !plat::isVisible(GetHandle());
    if (!IsHorizontal()) {
        r.top -= oy;
        r.bottom -= oy;
        const int32_t x = GridPosition(client.x, CToolBar::GetDefaultWidth(), hidden);
        r.right = x + w;
        r.left = x;
    } else {
        r.left -= ox;
        r.right -= ox;
        const int32_t y = GridPosition(client.y, CToolBar::GetDefaultHeight(), hidden);
        r.bottom = y + h;
        r.top = y;
    }
}

void CControlBar::_DrawFrame(const plat::Rect& r) {
    // In screen coordinates, clipped along the bar to the parent's client
    // extent; drawing the same outline again takes it away.
    BarState& st = Bars();
    if (!st.overlay)
        st.overlay = std::make_unique<plat::ScreenOverlay>();
    plat::Rect screen = r;
    ClientToScreen(GetHandle(), &screen);
    if (plat::WindowId parent = plat::parent(GetHandle())) {
        plat::Rect p = plat::clientRect(parent);
        ClientToScreen(parent, &p);
        if (IsHorizontal()) {
            screen.left = std::max(screen.left, p.left);
            screen.right = std::min(screen.right, p.right);
        } else {
            screen.top = std::max(screen.top, p.top);
            screen.bottom = std::min(screen.bottom, p.bottom);
        }
    }
    st.overlay->toggle(screen, OutlineWidth());
    // Remembered because computing it again after the bar or parent has moved would toggle a
    // different rectangle and leave the old outline on the screen.
    st.drawnOutline = screen;
}

void CControlBar::DrawDraggingToolBar(CToolBar& toolbar, const plat::Point* screen, int32_t flag) {
    BarState& st = Bars();
    plat::Rect candidate{};
    if (screen) {
        const plat::Point client = plat::fromScreen(GetHandle(), *screen);
        _SnapToolRectInContainer(toolbar, candidate, client);
        if (flag == 1 && st.outlineDrawn && candidate == feedback_)
            return;
    }
    // The erase uses the shared record, so it also removes an outline that another bar drew.
    if (flag == 1 && st.outlineDrawn && st.overlay) {
        st.overlay->toggle(st.drawnOutline, OutlineWidth());
        st.outlineDrawn = false;
    }
    // Without a point feedback_ keeps the last place, and Drop relies on this: it erases first and
    // docks afterwards.
    if (screen) {
        feedback_ = candidate;
        _DrawFrame(feedback_);
        st.outlineDrawn = true;
    }
}

uint32_t CControlBar::DragEnter(const plat::DragData& data, plat::Point client) {
    dragged_ = CToolBar::FromDragData(data);
    if (!dragged_)
        return 0;
    const plat::Point screen = plat::toScreen(GetHandle(), client);
    DrawDraggingToolBar(*dragged_, &screen, 1);
    return 2;
}

uint32_t CControlBar::DragOver(plat::Point client) {
    if (!dragged_)
        return 0;
    const plat::Point screen = plat::toScreen(GetHandle(), client);
    DrawDraggingToolBar(*dragged_, &screen, 1);
    return 2;
}

void CControlBar::DragLeave() {
    if (dragged_)
        DrawDraggingToolBar(*dragged_, nullptr, 1);
}

uint32_t CControlBar::Drop(const plat::DragData& data, plat::Point client) {
    CToolBar* toolbar = dragged_ ? dragged_ : CToolBar::FromDragData(data);
    if (!toolbar)
        return 0;
    if (!dragged_) {
        // A drop without an enter first: the place from the drop point.
        const plat::Point screen = plat::toScreen(GetHandle(), client);
        _SnapToolRectInContainer(*toolbar, feedback_, plat::fromScreen(GetHandle(), screen));
    }
    // The outline goes before docking resizes the bar. InsertToolBar then gets a null rectangle
    // and docks at feedback_, so after a normal drag the toolbar lands where the outline last was,
    // not at the drop point.
    DrawDraggingToolBar(*toolbar, nullptr, 1);
    dragged_ = nullptr;
    InsertToolBar(*toolbar, nullptr, 1);
    Update();
    return 2;
}

}  // namespace iw
