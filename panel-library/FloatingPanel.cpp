/*
 * Runs floating panels: creating their windows, dragging them with snapping, docking them in
 * groups and rolling them up. Events enter through _Dispatch, whose handlers answer 1 to let
 * default handling follow and 0 to stop it. A panel knows its group only through the wedges in
 * wedges_, and passes group work to the first of them, or acts alone when the list is empty. A
 * move runs its own event loop on an outline; the windows move, and a new wedge is made, only
 * after that loop ends. Rolling up and unrolling go through deferred position batches, with undo_
 * keeping what a failed batch must put back.
 */
#include "panel-library/FloatingPanel.h"

#include <algorithm>
#include <vector>

#include "panel-library/DockWedge.h"
#include "platform/monitor.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"

namespace iw {

// Panels enter this list at the end of a successful Create and leave it in the destructor. It
// supplies the snap targets, and OnScMove uses it to tell whether a target still exists.
OrderedPtrArray KUIPanel::m_PanelList;

namespace {

// Rectangles meet when they share an area (edges alone do not).
bool Meet(const plat::Rect& a, const plat::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

plat::Rect Inflated(const plat::Rect& r, int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

void ShiftTo(plat::Rect& r, int32_t left, int32_t top) {
    // The size is read first because the assignment below overwrites the edges it comes from.
    int32_t w = r.width(), h = r.height();
    r = {left, top, left + w, top + h};
}

// The comparison is strict: an edge exactly the snap distance away is not caught.
bool Within(int32_t a, int32_t b) { return std::abs(a - b) < kKUISnapDistance; }

}  // namespace

namespace {

// Where one edge of the moving rectangle is caught (at) and where it then
// goes (to).
struct EdgeSnap {
    int32_t at, to;
};

// Shifts the moving rectangle so that its left edge goes to left.to when it
// lies within the snap distance of left.at, else its right edge to right.to
// when within reach of right.at; the same for top and bottom. Answers 1 when
// it moved.
int32_t SnapEdges(plat::Rect& moving, EdgeSnap left, EdgeSnap right, EdgeSnap top, EdgeSnap bottom) {
    int32_t snapped = 0;
    if (Within(moving.left, left.at)) {
        ShiftTo(moving, left.to, moving.top);
        snapped = 1;
    } else if (Within(moving.right, right.at)) {
        ShiftTo(moving, right.to - moving.width(), moving.top);
        snapped = 1;
    }
    if (Within(moving.top, top.at)) {
        ShiftTo(moving, moving.left, top.to);
        snapped = 1;
    } else if (Within(moving.bottom, bottom.at)) {
        ShiftTo(moving, moving.left, bottom.to - moving.height());
        snapped = 1;
    }
    return snapped;
}

}  // namespace

int32_t _SnapOutsideRect(const plat::Rect& fixed, plat::Rect& moving, int32_t gap) {
    // SnapEdges compares each axis on its own, so without this test a panel far below the fixed
    // one would still snap sideways whenever their left and right edges lined up.
    if (!Meet(Inflated(fixed, kKUISnapDistance), moving))
        return 0;
    // Opposite edges are paired, with the gap left between them: with fixed.right at 200 and a gap
    // of 8, a left edge caught near 200 goes to 208.
    return SnapEdges(moving, {fixed.right, fixed.right + gap}, {fixed.left, fixed.left - gap},
                     {fixed.bottom, fixed.bottom + gap}, {fixed.top, fixed.top - gap});
}

int32_t _SnapOutsideRectSP(const plat::Rect& fixed, plat::Rect& moving, int32_t gap) {
    (void)gap;
    if (!Meet(Inflated(fixed, kKUISnapDistance), moving))
        return 0;
    // Here like edges are paired, so the moving rectangle lines up with the fixed one, left to
    // left or top to top. It runs after _SnapOutsideRect has put the two side by side.
    return SnapEdges(moving, {fixed.left, fixed.left}, {fixed.right, fixed.right}, {fixed.top, fixed.top},
                     {fixed.bottom, fixed.bottom});
}

int32_t _SnapInsideRect(const plat::Rect& container, plat::Rect& moving, int32_t gap) {
    // There is no meeting test here: an edge near the container's line is caught even when the
    // rectangle lies elsewhere along that line.
    return SnapEdges(moving, {container.left, container.left + gap}, {container.right, container.right - gap},
                     {container.top, container.top + gap}, {container.bottom, container.bottom - gap});
}

// ---- life ----

KUIPanel::KUIPanel() = default;

// The result of Create is dropped, so a caller learns of a failure only by finding that the panel
// has no window.
KUIPanel::KUIPanel(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module) {
    Create(tmpl, data, parent, module);
}

KUIPanel::~KUIPanel() {
    // Set first, so that a RemoveDock arriving while the panel goes does not try to move it back
    // on screen.
    dying_ = 1;
    if (!destroyFlag_) {
        destroyFlag_ = 1;
        if (plat::WindowId w = GetHandle()) {
            if (FromWindow(w) == this)
                plat::setWindowLong(w, plat::GWL_USERDATA, 0);
            if (KUIGetCurrentDialog() == w)
                KUISetCurrentDialog(0);
            plat::destroy(w);
        }
    }
    // The panel leaves the shared list before its group is taken down, so nothing that runs
    // meanwhile can find it there.
    _RemoveHandleFromList(this);
    DestroyDockedPanels();
}

intptr_t KUIPanel::DefaultDispatch(plat::Event& e) { return plat::defDlgProc(e); }

void KUIPanel::GetWndClassEx(plat::WindowClass& cls) {
    AWindow::GetWndClassEx(cls);
    cls.name = kKUIPanelClass;
    cls.windowExtra = 30;
    cls.drawnFrame = true;
}

void KUIPanel::_VerifyPanelTemplate(plat::DlgTemplate* tmpl) {
    if (!tmpl)
        return;
    tmpl->exStyle |= plat::WS_EX_CONTROLPARENT;
    // The mask clears 0xC0C00014 and the second step sets 0x80C00014. The net effect is that
    // 0x40000000 is always off, the other bits of that set are always on, and the rest of the
    // template's style is kept.
    tmpl->style = (tmpl->style & 0x3F3FFFEBu) | 0x80C00014u;
    // A template that names no class still makes a panel, so that it binds.
    if (tmpl->cls.empty())
        tmpl->cls = kKUIPanelClass;
}

int32_t KUIPanel::Create(const plat::ResId& tmpl, void* data, plat::WindowId parent, const plat::Module* module) {
    kui::Attach();
    if (!module)
        module = kui::TemplateModule();
    if (!parent)
        parent = kui::FrameWindow();
    else if (!plat::isWindow(parent))
        return 0;
    // A panel object can have one window at a time, so a second Create fails while the first
    // window lives.
    if (!module || GetHandle())
        return 0;
    const plat::DlgTemplate* found = module->dialog(tmpl);
    if (!found)
        return 0;
    // The changes go into a copy; the module's template stays as it was for the next panel made
    // from it.
    plat::DlgTemplate copy = *found;
    const uint32_t kept = copy.style;
    _VerifyPanelTemplate(&copy);
    // The record carries this object into createDialog, so that the new window can be bound to it
    // while it is being created.
    KUICreationRecord record{data, this};
    kui::RecordInFlight keep(&record, true);
    plat::WindowId w = plat::createDialog(copy, parent, [](plat::Event&) -> intptr_t { return 0; },
                                          reinterpret_cast<intptr_t>(&record));
    // A window that was created but did not bind to this object counts as a failure.
    if (!w || GetHandle() != w)
        return 0;
    if (kept & plat::WS_THICKFRAME)
        SetSizeable(1);
    _AddHandleToList(this);
    if ((kept & plat::WS_THICKFRAME) && parent && !(plat::style(parent) & plat::WS_THICKFRAME))
        plat::setWindowLong(parent, plat::GWL_STYLE, intptr_t(plat::style(parent) | plat::WS_THICKFRAME));
    return 1;
}

void KUIPanel::_AddHandleToList(KUIPanel* panel) {
    if (m_PanelList.find(panel) < 0)
        m_PanelList.add(panel);
}

void KUIPanel::_RemoveHandleFromList(KUIPanel* panel) { m_PanelList.remove(panel); }

int32_t KUIPanel::GetFrameWidth() const {
    // Without a window there is no style to read, so the panel is taken to have a thick frame.
    uint32_t st = GetHandle() ? plat::style(window_) : plat::WS_THICKFRAME;
    if (st & plat::WS_THICKFRAME)
        return plat::sysMetric(plat::SM_CXFRAME);
    if ((st & plat::WS_DLGFRAME) || (st & plat::DS_MODALFRAME))
        return plat::sysMetric(plat::SM_CXDLGFRAME);
    return plat::sysMetric(plat::SM_CXBORDER);
}

// ---- events ----

intptr_t KUIPanel::_Dispatch(plat::Event& e) {
    // The value decides what follows the switch: nonzero goes on to DefaultDispatch, 0 ends the
    // event here. A handler that throws counts as 0.
    intptr_t r = 1;
    try {
        switch (e.kind) {
        case plat::Ev::Size:
            r = OnSize();
            break;
        case plat::Ev::Activate:
            r = OnActivate(plat::loWord(e.wparam), plat::hiWord(e.wparam), plat::WindowId(e.lparam));
            break;
        case plat::Ev::ShowWindow:
            r = OnShowWindow(int32_t(e.wparam), int32_t(e.lparam));
            break;
        case plat::Ev::NcButtonDown:
            if (e.code != plat::VK_LBUTTON)
                return AWindow::_Dispatch(e);
            r = OnNCLButtonDown(uint32_t(e.wparam), plat::pointOf(e.lparam));
            break;
        case plat::Ev::SysCommand:
            r = OnSysCommand(e.code ? e.code : uint32_t(e.wparam), plat::xOf(e.lparam), plat::yOf(e.lparam));
            if (!r)
                return 0;  // the object may be gone (SC_CLOSE)
            break;
        default:
            return AWindow::_Dispatch(e);
        }
    } catch (...) {
        r = 0;
    }
    return r ? DefaultDispatch(e) : 0;
}

intptr_t KUIPanel::OnSize() {
    // A rolled-up panel has a false size, and fitting the wedges to it would pull the group apart.
    // The test also holds while a panel is being unrolled.
    if (!IsPanelMinimized())
        for (int32_t i = 0; i < wedges_.count(); ++i)
            static_cast<ADockWedge*>(wedges_.get(i))->PanelSized(this);
    return 1;
}

intptr_t KUIPanel::OnActivate(uint32_t state, int32_t minimized, plat::WindowId other) {
    (void)minimized, (void)other;
    if (state != 0) {
        if (auto* first = static_cast<ADockWedge*>(wedges_.get(0)))
            first->ActivateAllPanels(this);
        // The activated panel becomes the current dialog after its group has been brought forward,
        // so it is the one that stays registered.
        KUISetCurrentDialog(GetHandle());
    } else if (GetHandle() && KUIGetCurrentDialog() == GetHandle()) {
        KUISetCurrentDialog(0);
    }
    return 1;
}

intptr_t KUIPanel::OnShowWindow(int32_t show, int32_t status) {
    (void)status;
    bool rolled = IsPanelMinimized();
    for (int32_t i = 0; i < wedges_.count(); ++i) {
        auto* w = static_cast<ADockWedge*>(wedges_.get(i));
        if ((w->IsVisible() != 0) == (show != 0))
            continue;
        // The wedges of a rolled-up panel stay hidden when the panel itself is shown again.
        if (show && rolled)
            continue;
        w->Show(show ? 1 : 0);
    }
    return 1;
}

intptr_t KUIPanel::OnNCLButtonDown(uint32_t hit, plat::Point at) {
    (void)at;
    // A caption press with Ctrl held breaks the docks first. The answer 1 then lets the default
    // handling start the move, which now carries this panel alone.
    if (hit == plat::HTCAPTION && plat::keyState(plat::VK_CONTROL, true) < 0)
        UnDockAllPanels();
    return 1;
}

intptr_t KUIPanel::OnSysCommand(uint32_t command, int32_t x, int32_t y) {
    // The system uses the low four bits of a system command itself, so they are masked off before
    // comparing. Maximize and restore both lead to unrolling.
    switch (command & 0xFFF0) {
    case plat::SC_MOVE:
        return OnScMove(x, y);
    case plat::SC_MINIMIZE:
        return OnScMinimize();
    case plat::SC_MAXIMIZE:
    case plat::SC_RESTORE:
        return OnScMaximize();
    case plat::SC_CLOSE:
        return AWindow::OnSysCommand(command, x, y);
    default:
        return 1;
    }
}

// ---- docking ----

int32_t KUIPanel::DockKUIPanel(KUIPanel* other) {
    if (!other || other == this || !GetHandle() || !other->GetHandle())
        return 0;
    try {
        // Creator throws when the two windows are too far apart, and the catch turns that into 0
        // with neither list changed.
        ADockWedge* wedge = ADockWedge::Creator(this, other);
        wedges_.add(wedge);
        other->wedges_.add(wedge);
        return 1;
    } catch (...) {
        kui::DebugLine(kKUIExceptionLine);
        return 0;
    }
}

void KUIPanel::RemoveDock(ADockWedge* wedge) {
    wedges_.remove(wedge);
    // With one dock fewer the panel may belong to a smaller group that lies off the screen, so its
    // place is checked again.
    if (!dying_)
        _AdjustPanelOnScreen();
}

void KUIPanel::UnDockAllPanels() {
    if (wedges_.count() == 0)
        return;
    _AdjustPanelOnScreen();
    // Nothing in this loop shortens the list itself; it relies on each deleted wedge being taken
    // off wedges_ as it goes.
    while (wedges_.count() > 0)
        delete static_cast<ADockWedge*>(wedges_.get(wedges_.count() - 1));
}

void KUIPanel::DestroyDockedPanels() {
    // Each wedge may take others from this list as the group goes.
    while (wedges_.count() > 0) {
        auto* wedge = static_cast<ADockWedge*>(wedges_.get(0));
        // The wedge is taken off before the call, so the loop advances and this panel no longer
        // leads to it.
        wedges_.remove(0);
        wedge->PanelDestroyed(this);
    }
}

void KUIPanel::AdjustAllDockingWedges() {
    // Counting down keeps the remaining indexes right if the wedge just handled drops out of the
    // list.
    for (int32_t i = wedges_.count() - 1; i >= 0; --i)
        if (auto* w = static_cast<ADockWedge*>(wedges_.get(i)))
            w->AdjustDockingWedge(this);
}

void KUIPanel::SetPanelDockable(int32_t on) {
    if (!on)
        UnDockAllPanels();
    dockable_ = on;
}

void KUIPanel::GetPanelDockList(OrderedPtrArray* list) {
    if (!list)
        return;
    for (int32_t i = wedges_.count() - 1; i >= 0; --i) {
        // Only direct neighbours are gathered here; GetDockingGroupList follows the wedges to the
        // whole group.
        KUIPanel* c = static_cast<ADockWedge*>(wedges_.get(i))->GetCompanion(this);
        if (c && c != this)
            list->add(c);
    }
}

void KUIPanel::GetDockingGroupList(OrderedPtrArray* list) {
    if (!list)
        return;
    if (auto* first = static_cast<ADockWedge*>(wedges_.get(0)))
        first->CreateComprehensiveDockList(this, list, nullptr);
    else
        list->add(this);
}

void KUIPanel::CalcDockedRect(plat::Rect* r) {
    if (!r)
        return;
    if (auto* first = static_cast<ADockWedge*>(wedges_.get(0)))
        first->CalculateDockRect(this, r);
    else
        *r = plat::windowRect(GetHandle());
}

void KUIPanel::UpdateDockedPanels(const plat::Size* by, AWindow* except) {
    // The chain remembers which windows have moved, so a ring of wedges that leads back here does
    // not move a panel twice.
    KUIMoveChain chain(this);
    for (int32_t i = 0; i < wedges_.count(); ++i) {
        auto* w = static_cast<ADockWedge*>(wedges_.get(i));
        if (w != except)
            w->UpdatePanels(this, by);
    }
}

void KUIPanel::UpdateAllDockedPanels(const plat::Size* by, AWindow* except) {
    (void)except;
    if (auto* first = static_cast<ADockWedge*>(wedges_.get(0)))
        first->UpdateAllDockedPanels(this, by);
}

// ---- keeping on screen ----

void KUIPanel::_AdjustPanelOnScreen() {
    if (!GetHandle())
        return;
    plat::Rect g;
    CalcDockedRect(&g);
    // The work area of the monitor the group lies on most, so that a panel
    // on a second screen stays there and one left on a removed screen
    // comes back.
    plat::Rect area = plat::monitorFromRect(g).work;
    // The right limit is applied first and the left last, so a group wider than the area keeps its
    // left edge visible. In an area from 0 to 1920, a group 300 wide at 1800 goes to 1620, a shift
    // of -180.
    int32_t left = std::max(area.left, std::min(g.left, area.right - g.width()));
    int32_t top = std::max(area.top, std::min(g.top, area.bottom - g.height()));
    if (left == g.left && top == g.top)
        return;
    plat::Size by{left - g.left, top - g.top};
    // This panel moves by itself first, because the group call below moves every member but this
    // one.
    OffsetWindow(&by);
    UpdateAllDockedPanels(&by, nullptr);
}

// ---- roll-up ----

int32_t KUIPanel::IsPanelMinimized() const {
    if (!GetHandle())
        return 0;
    // restoring_ keeps the answer at 1 while a panel is being unrolled, although its rolled-up
    // style is already gone.
    if (plat::isIconic(window_) || restoring_ == 1 || (plat::style(window_) & kKUIRolledUpStyle))
        return 1;
    return 0;
}

void KUIPanel::GetRestoreRect(plat::Rect* r) {
    if (r)
        *r = restore_;
}

void KUIPanel::SetRestoreRect(const plat::Rect* r) {
    if (r)
        restore_ = *r;
}

void KUIPanel::GetMinimizeRect(plat::Rect* r) {
    if (!r)
        return;
    *r = plat::windowRect(GetHandle());
    // No height is left, so the rolled size comes from what adjustRect adds for the style.
    r->bottom = r->top;
}

void KUIPanel::GetMinimizeDockPosition(plat::Point* at) { (void)at; }

// Puts one step of a roll-up into the batch. On entry limit->cx is the right end of the row; on
// success limit becomes the rolled size and position moves on past this panel. The answer is 1
// only when the batch refuses the window; a missing window or argument gives 0, as success does.
int32_t KUIPanel::MinimizePanel(plat::DeferId batch, plat::Point* rowStart, plat::Point* position, plat::Size* limit) {
    plat::WindowId w = GetHandle();
    if (!w || !rowStart || !position || !limit)
        return 0;
    plat::Rect wr = plat::windowRect(w);
    uint32_t st = plat::style(w);
    uint32_t rolled = st;
    if (IsSizeable() == 1)
        rolled &= ~plat::WS_THICKFRAME;
    rolled = (rolled & ~kKUINormalStyle) | kKUIRolledUpStyle;
    plat::Rect mr;
    GetMinimizeRect(&mr);
    plat::Rect sized{0, 0, mr.width(), mr.height()};
    plat::adjustRect(sized, rolled, false, uint32_t(plat::windowLong(w, plat::GWL_EXSTYLE)));
    plat::Size size{sized.width(), sized.height()};
    // A panel that would pass the end of the row goes to the row start: at x = 700 with a width of
    // 200 and a limit of 800, 900 is too far.
    if (position->x + size.cx > limit->cx)
        *position = *rowStart;
    // The window's place goes into the batch before its style changes, so a
    // batch that fails here leaves the panel as it was.
    plat::Rect to{position->x, position->y, position->x + size.cx, position->y + size.cy};
    if (!plat::deferPos(batch, w, 0, to, plat::SWP_FRAMECHANGED | plat::SWP_NOZORDER))
        return 1;
    undo_ = {true, st, restore_};
    // The first two fields are offsets from the rolled-up place and the last two are width and
    // height, so this is not a screen rectangle. A 200 by 150 panel at (100, 80) rolled up to
    // (300, 50) stores {-200, 30, 200, 150}.
    restore_ = {wr.left - position->x, wr.top - position->y, wr.width(), wr.height()};
    plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(rolled));
    position->x += size.cx;
    *limit = size;
    return 0;
}

int32_t KUIPanel::MaximizePanel(plat::DeferId batch) {
    plat::WindowId w = GetHandle();
    if (!w)
        return 0;
    uint32_t st = plat::style(w);
    uint32_t normal = st;
    if (IsSizeable() == 1)
        normal |= plat::WS_THICKFRAME;
    normal = (normal & ~kKUIRolledUpStyle) | kKUINormalStyle;
    plat::Rect rr;
    GetRestoreRect(&rr);
    plat::Rect wr = plat::windowRect(w);
    // Offsets are added to where the rolled panel is now, so it may have been moved meanwhile.
    // With {-200, 30, 200, 150} and the panel at (400, 60), it opens from (200, 90) to (400, 240).
    plat::Rect to{wr.left + rr.left, wr.top + rr.top, wr.left + rr.left + rr.right, wr.top + rr.top + rr.bottom};
    if (!plat::deferPos(batch, w, 0, to, plat::SWP_FRAMECHANGED | plat::SWP_NOZORDER))
        return 1;
    undo_ = {true, st, restore_};
    plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(normal));
    // From here IsPanelMinimized answers 1 despite the normal style, so size events from the batch
    // do not refit the wedges halfway.
    restoring_ = 1;
    return 0;
}

// Only the style, restore_ and restoring_ go back; the window's place was merely entered in the
// batch. Clearing valid makes a second call do nothing.
void KUIPanel::_UndoRollStep() {
    if (!undo_.valid)
        return;
    if (GetHandle())
        plat::setWindowLong(window_, plat::GWL_STYLE, intptr_t(undo_.style));
    restore_ = undo_.restore;
    restoring_ = 0;
    undo_.valid = false;
}

intptr_t KUIPanel::OnScMinimize() {
    plat::WindowId w = GetHandle();
    if (!w || (plat::style(w) & kKUIRolledUpStyle))
        return 0;
    if (auto* first = static_cast<ADockWedge*>(wedges_.get(0))) {
        first->MinimizeAllPanels(this);
    } else {
        plat::DeferId batch = plat::beginDeferPos(20);
        plat::Rect mr;
        GetMinimizeRect(&mr);
        plat::Point at{mr.left, mr.top};
        plat::Size limit{0, 0};
        // An old record must not be applied here: a step that fails in deferPos writes no new one,
        // and the undo then changes nothing.
        undo_.valid = false;
        // A lone panel rolls up where it stands. Both points are the same variable, so going to
        // the row start leaves the position unchanged.
        if (MinimizePanel(batch, &at, &at, &limit) == 0)
            plat::endDeferPos(batch);
        else
            _UndoRollStep();
    }
    if (plat::WindowId frame = kui::FrameWindow())
        plat::activate(frame);
    return 0;
}

intptr_t KUIPanel::OnScMaximize() {
    plat::WindowId w = GetHandle();
    if (!w || !(plat::style(w) & kKUIRolledUpStyle))
        return 0;
    if (auto* first = static_cast<ADockWedge*>(wedges_.get(0))) {
        first->MaximizeAllPanels(this);
    } else {
        plat::DeferId batch = plat::beginDeferPos(20);
        undo_.valid = false;
        if (MaximizePanel(batch) == 0)
            plat::endDeferPos(batch);
        else
            _UndoRollStep();
        SetMaximizeFlag(0);
    }
    if (GetHandle())
        plat::activate(GetHandle());
    return 0;
}

// ---- the move loop ----

int32_t KUIPanel::_DragWindowSetup(plat::ScreenOverlay& overlay) {
    overlay.clear();
    return 1;
}

int32_t KUIPanel::_DragWindowCleanup(plat::ScreenOverlay& overlay) {
    overlay.clear();
    return 1;
}

void KUIPanel::_DragUserFeedback(plat::ScreenOverlay& overlay, const plat::Rect* outline) {
    if (outline)
        overlay.toggle(*outline, GetFrameWidth());
}

intptr_t KUIPanel::OnScMove(int32_t x, int32_t y) {
    plat::WindowId w = GetHandle();
    if (!w)
        return 0;
    plat::setCapture(w);
    plat::Rect outline;
    CalcDockedRect(&outline);
    // The outline covers the whole group, so two offsets are kept: the pointer's within the
    // outline, and this panel's within the outline.
    plat::Point grab{x - outline.left, y - outline.top};
    plat::Rect mine = plat::windowRect(w);
    plat::Point own{mine.left - outline.left, mine.top - outline.top};

    // The targets: every other live, visible panel outside this group, then
    // the frame window.
    OrderedPtrArray group;
    GetDockingGroupList(&group);
    std::vector<KUIDRAGINFO> targets;
    // Panels whose window has gone are dropped first, counting down so that a removal does not
    // skip an entry.
    for (int32_t i = m_PanelList.count() - 1; i >= 0; --i) {
        auto* p = static_cast<KUIPanel*>(m_PanelList.get(i));
        if (!p->GetHandle())
            m_PanelList.remove(i);
    }
    for (int32_t i = 0; i < m_PanelList.count(); ++i) {
        auto* p = static_cast<KUIPanel*>(m_PanelList.get(i));
        // The rectangles are taken once, before the loop, so a panel that moves during the drag is
        // still snapped to at its old place.
        if (p != this && group.find(p) < 0 && p->IsVisible())
            targets.push_back({p, plat::windowRect(p->GetHandle())});
    }
    if (plat::WindowId frame = kui::FrameWindow())
        targets.push_back({nullptr, plat::windowRect(frame)});

    KUIPanel* target = nullptr;
    DRAGPANELRESULT result;
    {
        plat::ScreenOverlay overlay;
        _DragWindowSetup(overlay);
        result = _DragWindowAction(overlay, &grab, &outline, targets.data(), int32_t(targets.size()), &target);
        _DragWindowCleanup(overlay);
    }
    lastDrag_ = result;
    if (result != DRAGPANEL_CANCEL && GetHandle()) {
        // The panel's place is recovered from the outline: if it sat 150 right of the outline's
        // left edge and that edge is now at 300, the panel goes to 450.
        plat::Point to{outline.left + own.x, outline.top + own.y};
        plat::Size by{to.x - mine.left, to.y - mine.top};
        if (by.cx || by.cy) {
            Move(&to);
            UpdateAllDockedPanels(&by, nullptr);
        }
        // Docking comes after the move because the wedge needs the windows in their new places.
        // The loop dispatched other events, so the target may have been destroyed and is looked up
        // first.
        if (result == DRAGPANEL_DOCK && target && m_PanelList.find(target) >= 0)
            DockKUIPanel(target);
        if (GetHandle())
            plat::activate(GetHandle());
    }
    // The capture is given back only if this window still holds it.
    if (plat::capture() == w)
        plat::releaseCapture();
    return 0;
}

DRAGPANELRESULT KUIPanel::_DragWindowAction(plat::ScreenOverlay& overlay, plat::Point* grab, plat::Rect* outline,
                                            KUIDRAGINFO* targets, int32_t count, KUIPanel** target) {
    // If the left button is up at the start, the move was begun from the keyboard: arrow keys then
    // steer and mouse moves are ignored.
    const bool keyboard = plat::keyState(plat::VK_LBUTTON, true) >= 0;
    DRAGPANELRESULT result = DRAGPANEL_MOVED;
    if (target)
        *target = nullptr;
    plat::Point cursor{outline->left + grab->x, outline->top + grab->y};
    _DragUserFeedback(overlay, outline);
    auto moveTo = [&](const plat::Rect& next) {
        if (next == *outline)
            return;
        // The old outline is toggled off and the new one on; an unchanged rectangle is left alone.
        _DragUserFeedback(overlay, outline);
        *outline = next;
        _DragUserFeedback(overlay, outline);
    };
    plat::WindowId self = GetHandle();
    for (;;) {
        // Events dispatched below may destroy the window, so this is tested on each turn. The
        // outline left on the screen is cleared by the caller's cleanup.
        if (!GetHandle() || GetHandle() != self)
            return DRAGPANEL_CANCEL;
        plat::Event e;
        // Mouse events are looked for first, then keys, then anything else; the loop sleeps only
        // when all three find nothing.
        if (!plat::peekEvent(e, 0, plat::Ev::MouseMove, plat::Ev::ButtonDblClk) &&
            !plat::peekEvent(e, 0, plat::KeyFirst, plat::KeyLast) && !plat::peekEvent(e)) {
            plat::waitEvent();
            continue;
        }
        if (e.kind == plat::Ev::Quit) {
            // The quit event was taken from the queue here, so it is posted again for the loop
            // outside.
            plat::postQuit(int(e.wparam));
            result = DRAGPANEL_CANCEL;
            break;
        }
        if (e.kind == plat::Ev::KeyDown) {
            uint32_t vk = e.code;
            if (vk == plat::VK_ESCAPE) {
                result = DRAGPANEL_CANCEL;
                break;
            }
            if (vk == plat::VK_RETURN)
                break;
            if (keyboard && (vk == plat::VK_LEFT || vk == plat::VK_UP || vk == plat::VK_RIGHT || vk == plat::VK_DOWN)) {
                // An arrow key moves the outline 8 pixels without snapping, so a keyboard move
                // ends as moved or cancelled.
                cursor.x += vk == plat::VK_LEFT ? -8 : vk == plat::VK_RIGHT ? 8 : 0;
                cursor.y += vk == plat::VK_UP ? -8 : vk == plat::VK_DOWN ? 8 : 0;
                plat::Rect next = *outline;
                ShiftTo(next, cursor.x - grab->x, cursor.y - grab->y);
                moveTo(next);
                plat::setCursorPos(cursor);
            }
            continue;
        }
        if (e.kind >= plat::KeyFirst && e.kind <= plat::KeyLast)
            continue;
        if (e.kind == plat::Ev::ButtonUp && e.code == plat::VK_LBUTTON)
            break;
        if (e.kind != plat::Ev::MouseMove) {
            // Other windows keep getting their events during the drag, while stray mouse events
            // are swallowed.
            if (e.kind < plat::MouseFirst || e.kind > plat::MouseLast) {
                plat::translate(e);
                plat::dispatch(e);
            }
            continue;
        }
        if (keyboard)
            continue;
        // A move without the button means the release was missed, and the drag ends as if it had
        // been seen.
        if (!(e.wparam & plat::MK_LBUTTON))
            break;
        cursor = plat::toScreen(e.window, plat::pointOf(e.lparam));
        plat::Rect next = *outline;
        // The place is worked out from the pointer, not from the snapped outline, so a snap lets
        // go once the pointer has gone far enough.
        ShiftTo(next, cursor.x - grab->x, cursor.y - grab->y);
        const bool shift = (e.wparam & plat::MK_SHIFT) != 0, ctrl = (e.wparam & plat::MK_CONTROL) != 0;
        KUIPanel* hit = nullptr;
        result = DRAGPANEL_MOVED;
        // Shift alone turns snapping off; with Ctrl held as well it stays on.
        if (!shift || ctrl) {
            int32_t gap = ctrl && dockable_ ? kKUIDockGap : kKUISnapGap;
            // Panels are tried before the frame window and the first one in reach wins, even if a
            // later one is nearer.
            for (int32_t i = 0; i < count && !hit; ++i) {
                if (!targets[i].panel)
                    continue;
                if (_SnapOutsideRect(targets[i].rect, next, gap)) {
                    _SnapOutsideRectSP(targets[i].rect, next, gap);
                    hit = targets[i].panel;
                }
            }
            if (hit) {
                // Snapping needs no consent, but docking needs Ctrl, both panels dockable and
                // neither rolled up; otherwise the result is a plain snap.
                bool dock = ctrl && !hit->IsPanelMinimized() && !IsPanelMinimized() && dockable_ && hit->dockable_;
                result = dock ? DRAGPANEL_DOCK : DRAGPANEL_SNAPPED;
            } else {
                bool inside = false;
                for (int32_t i = 0; i < count && !inside; ++i)
                    if (!targets[i].panel)
                        inside = _SnapInsideRect(targets[i].rect, next, gap) != 0;
                // The main screen's edges are tried only when no panel and no frame edge caught
                // the outline.
                if (!inside)
                    inside = _SnapInsideRect(
                                 {0, 0, plat::sysMetric(plat::SM_CXSCREEN), plat::sysMetric(plat::SM_CYSCREEN)}, next,
                                 gap) != 0;
                if (inside)
                    result = DRAGPANEL_SNAPPED;
            }
        }
        if (target)
            *target = hit;
        moveTo(next);
    }
    // The last toggle takes away the outline still showing; the rectangle itself stays in *outline
    // for the caller.
    _DragUserFeedback(overlay, outline);
    return result;
}

}  // namespace iw
