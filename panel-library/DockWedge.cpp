/*
 * Keeps two panels docked through a small window in the gap between them, and treats panels linked
 * by such wedges as one group. The links form a graph: CreateComprehensiveDockList walks it from
 * one panel, and the group operations move, roll up, restore or raise what it finds. A single move
 * spreads from wedge to companion instead, with KUIMoveChain marking the windows already moved so
 * that a ring of panels comes to rest. Geometry is read from the live windows, so a batch must be
 * finished before the next step measures them.
 */
#include "panel-library/DockWedge.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "platform/app.h"
#include "platform/constants.h"

namespace iw {

namespace {

plat::Rect Inflated(const plat::Rect& r, int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Rectangles that don't meet give an inverted result, which Empty recognises.
plat::Rect Intersection(const plat::Rect& a, const plat::Rect& b) {
    plat::Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return r;
}

bool Empty(const plat::Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// An empty operand is ignored, so a union started from {} isn't stretched to the origin.
plat::Rect Union(const plat::Rect& a, const plat::Rect& b) {
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

plat::Rect RectOf(const AWindow* w) { return plat::windowRect(w ? w->GetHandle() : 0); }

int ByLeftEdge(const void* a, const void* b) {
    auto* p = *static_cast<KUIPanel* const*>(a);
    auto* q = *static_cast<KUIPanel* const*>(b);
    int32_t l = RectOf(p).left, r = RectOf(q).left;
    return l < r ? -1 : l > r ? 1 : 0;
}

std::set<const void*>*& Moved() {
    static std::set<const void*>* moved = nullptr;
    return moved;
}

}  // namespace

// The outermost chain creates the set and its destructor deletes it; chains nested in it share the
// set. A null Moved() means that no move is under way.
KUIMoveChain::KUIMoveChain(const void* origin) : outer_(Moved() == nullptr) {
    if (outer_)
        Moved() = new std::set<const void*>;
    Moved()->insert(origin);
}

KUIMoveChain::~KUIMoveChain() {
    if (outer_) {
        delete Moved();
        Moved() = nullptr;
    }
}

// True once per window and chain; without a chain it is false.
bool KUIMoveChain::First(const void* window) { return Moved() && Moved()->insert(window).second; }

// Has three outcomes. A placed wedge is shown and returned; if its window can't be created, the
// wedge comes back without window or button; if the panels leave no common gap, it is deleted and
// 0 is thrown. In the last case the panel pointers are cleared first, so that the destructor
// doesn't call RemoveDock on the panels.
ADockWedge* ADockWedge::Creator(KUIPanel* first, KUIPanel* second) {
    auto* wedge = new ADockWedge;
    wedge->first_ = first;
    wedge->second_ = second;
    plat::WindowId panel = first ? first->GetHandle() : 0;
    plat::WindowId owner = plat::owner(panel);
    if (!wedge->Create("", plat::WS_POPUP | plat::WS_CLIPCHILDREN, -8, -8, 8, 8, owner, 0, nullptr))
        return wedge;
    plat::CreateSpec spec;
    spec.cls = "BUTTON";
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    spec.parent = wedge->GetHandle();
    spec.rect = {0, 0, 8, 8};
    spec.id = 1;
    wedge->button_ = plat::create(spec);
    if (wedge->_CalcDockingSizeAndPos()) {
        wedge->Show(1);
        return wedge;
    }
    wedge->first_ = wedge->second_ = nullptr;
    delete wedge;
    throw 0;
}

// The members are cleared before RemoveDock, so a call back into this wedge finds no panels. One
// panel on both sides is told once.
ADockWedge::~ADockWedge() {
    Show(0);
    KUIPanel* a = first_;
    KUIPanel* b = second_;
    first_ = second_ = nullptr;
    if (a)
        a->RemoveDock(this);
    if (b && b != a)
        b->RemoveDock(this);
}

intptr_t ADockWedge::_Dispatch(plat::Event& e) {
    if (e.kind == plat::Ev::Command) {
        try {
            OnCommand(plat::hiWord(e.wparam), plat::loWord(e.wparam), plat::WindowId(e.lparam));
        } catch (...) {
        }
        return 0;  // the wedge may be gone
    }
    return AWindow::_Dispatch(e);
}

intptr_t ADockWedge::OnCommand(uint32_t notification, uint32_t id, plat::WindowId control) {
    (void)control;
    // Clicking the button undocks the panels through the destructor. The wedge must therefore live
    // on the heap, and nothing may touch it after this call.
    if (notification == plat::BN_CLICKED && id == 1)
        delete this;
    return 0;
}

// A panel that isn't first_ gets first_, even if the wedge doesn't hold it, so callers must pass
// one of the two.
KUIPanel* ADockWedge::GetCompanion(const KUIPanel* panel) const {
    if (panel != first_)
        return first_;
    if (second_ == panel)
        return nullptr;
    return second_;
}

// The panel itself comes first in the list. Rings end because a panel already listed returns at
// once, and seen keeps a wedge that two panels share from being added twice. The panels array
// should come in empty: if it already holds the panel, nothing is walked.
void ADockWedge::CreateComprehensiveDockList(KUIPanel* panel, OrderedPtrArray* panels, OrderedPtrArray* wedges) const {
    if (!panel || !panels)
        return;
    std::set<const ADockWedge*> seen;
    std::vector<KUIPanel*> stack{panel};
    // Depth-first: a panel's wedges in list order, each companion explored
    // before the next wedge.
    std::function<void(KUIPanel*)> visit = [&](KUIPanel* p) {
        if (!p || panels->find(p) >= 0)
            return;
        panels->add(p);
        OrderedPtrArray* list = p->GetWedgeDockList();
        for (int32_t i = 0; i < list->count(); ++i) {
            auto* w = static_cast<ADockWedge*>(list->get(i));
            if (!w || !seen.insert(w).second)
                continue;
            if (wedges)
                wedges->add(w);
            visit(w->GetCompanion(p));
        }
    };
    visit(panel);
}

void ADockWedge::_ShowDockWedgeList(OrderedPtrArray* wedges, int32_t show) {
    if (!wedges)
        return;
    for (int32_t i = wedges->count() - 1; i >= 0; --i) {
        auto* w = static_cast<ADockWedge*>(wedges->get(i));
        w->Show(show);
        w->Enable(show);
    }
}

void ADockWedge::CalculateDockRect(KUIPanel* panel, plat::Rect* r) const {
    if (!r)
        return;
    *r = {};
    OrderedPtrArray panels;
    CreateComprehensiveDockList(panel, &panels, nullptr);
    for (int32_t i = 0; i < panels.count(); ++i)
        *r = Union(*r, RectOf(static_cast<KUIPanel*>(panels.get(i))));
}

// Carries a move across this wedge. In a ring of three panels the move comes round to a window
// already marked, and First stops it there, so none is shifted twice.
void ADockWedge::UpdatePanels(KUIPanel* moved, const plat::Size* by) {
    if (!by)
        return;
    KUIMoveChain chain(moved);
    if (!KUIMoveChain::First(this))
        return;
    OffsetWindow(by);
    KUIPanel* companion = GetCompanion(moved);
    if (companion && KUIMoveChain::First(companion)) {
        companion->OffsetWindow(by);
        companion->UpdateDockedPanels(by, this);
    }
}

// The given panel is left out of the batch, since the caller has moved it already. When deferPos
// fails the batch is lost, and the function returns without ending it.
void ADockWedge::UpdateAllDockedPanels(KUIPanel* panel, const plat::Size* by) {
    if (!by || !panel)
        return;
    try {
        OrderedPtrArray panels, wedges;
        CreateComprehensiveDockList(panel, &panels, &wedges);
        plat::DeferId batch = plat::beginDeferPos(panels.count() + wedges.count());
        auto defer = [&](AWindow* w) {
            plat::Rect r = RectOf(w);
            r = {r.left + by->cx, r.top + by->cy, r.right + by->cx, r.bottom + by->cy};
            return plat::deferPos(batch, w->GetHandle(), 0, r, plat::SWP_NOZORDER | plat::SWP_NOSIZE);
        };
        for (int32_t i = panels.count() - 1; i >= 0; --i) {
            auto* p = static_cast<KUIPanel*>(panels.get(i));
            if (p != panel && !defer(p))
                return;
        }
        for (int32_t i = wedges.count() - 1; i >= 0; --i)
            if (!defer(static_cast<ADockWedge*>(wedges.get(i))))
                return;
        plat::endDeferPos(batch);
    } catch (...) {
        kui::DebugLine(kKUIExceptionLine);
    }
}

// The wedge still has its old place, which tells on which side the companion lies. If the
// companion is on the right, the wedge's left edge is at 200 and the panel's right edge is now
// 230, dx is 30, and the wedge, the companion and what hangs on it move by that. The alignment
// then supplies the shift on the other axis.
void ADockWedge::PanelSized(KUIPanel* panel) {
    KUIPanel* c = GetCompanion(panel);
    if (!c || c->IsPanelMinimized())
        return;
    plat::Rect P = RectOf(panel), W = RectOf(this), C = RectOf(c);
    bool above = false, below = false, left = false, right = false;
    if (W.width() > kKUIDockGap && W.height() <= kKUIDockGap) {
        above = C.top < W.top;
        below = !above && W.bottom < C.bottom;
    } else if (W.width() <= kKUIDockGap) {
        left = C.left < W.left;
        right = !left && W.right < C.right;
    }
    int32_t dx = 0, dy = 0;
    if (right)
        dx = P.right - W.left;
    else if (left)
        dx = P.left - W.right;
    else if (above)
        dy = P.top - W.bottom;
    else if (below)
        dy = P.bottom - W.top;
    switch (alignment_) {
    case kLeft: dx = P.left - W.left; break;
    case kTop: dy = P.top - W.top; break;
    case kRight: dx = P.right - W.right; break;
    case kBottom: dy = P.bottom - W.bottom; break;
    // Without a shared edge a shift is needed only if the panel no longer faces its companion.
    // With the panel at 400..600 and the wedge's right edge at 300, dx = 400 + 100 - 300 = 200
    // puts that edge at the panel's middle.
    default:
        if (above || below) {
            if (C.right < P.left)
                dx = P.left + P.width() / 2 - W.right;
            else if (P.right < C.left)
                dx = P.right - P.width() / 2 - W.left;
        } else if (left || right) {
            if (C.bottom < P.top)
                dy = P.top + P.height() / 2 - W.bottom;
            else if (P.bottom < C.top)
                dy = P.bottom - P.height() / 2 - W.top;
        }
        break;
    }
    if (dx || dy) {
        plat::Size by{dx, dy};
        UpdatePanels(panel, &by);
    }
    _CalcDockingSizeAndPos();
}

// The reverse of PanelSized: the wedge and companion stay, and the panel is moved up against the
// wedge. With the wedge's left edge at 200 and the panel's right edge at 190, the panel moves by
// 10.
void ADockWedge::AdjustDockingWedge(KUIPanel* panel) {
    KUIPanel* c = GetCompanion(panel);
    if (!c)
        return;
    plat::Rect P = RectOf(panel), W = RectOf(this), C = RectOf(c);
    plat::Size by{0, 0};
    bool vertical = W.width() == kKUIDockGap && W.height() != kKUIDockGap;
    bool horizontal = W.height() == kKUIDockGap && W.width() != kKUIDockGap;
    if (vertical) {
        if (W.right == C.left)
            by.cx = W.left - P.right;
        else if (W.left == C.right)
            by.cx = W.right - P.left;
    } else if (horizontal) {
        if (W.bottom == C.top)
            by.cy = W.top - P.bottom;
        else if (W.top == C.bottom)
            by.cy = W.bottom - P.top;
    }
    if (by.cx || by.cy)
        panel->OffsetWindow(&by);
    _CalcDockingSizeAndPos();
}

// Losing one panel deletes its partner too, unless that is already being destroyed. The wedge
// leaves the partner's list first, so the partner's teardown doesn't find it there, and the
// cleared members keep the destructor from calling RemoveDock.
void ADockWedge::PanelDestroyed(KUIPanel* panel) {
    if (first_ == panel)
        first_ = nullptr;
    else if (second_ == panel)
        second_ = nullptr;
    KUIPanel* other = first_ ? first_ : second_;
    first_ = second_ = nullptr;
    if (other) {
        other->GetWedgeDockList()->remove(this);
        if (!other->dying_)
            delete other;
    }
    delete this;
}

void ADockWedge::MinimizeAllPanels(KUIPanel* panel) {
    try {
        OrderedPtrArray panels, wedges;
        CreateComprehensiveDockList(panel, &panels, &wedges);
        _ShowDockWedgeList(&wedges, 0);
        // Rolled panels are laid out in list order, so sorting by left edge keeps their order on
        // the screen.
        panels.qsort(ByLeftEdge);
        plat::Rect rect;
        panel->CalcDockedRect(&rect);
        plat::Point place{rect.left, rect.top};
        panel->GetMinimizeDockPosition(&place);
        plat::Size shift{place.x - rect.left, place.y - rect.top};
        plat::DeferId batch = plat::beginDeferPos(panels.count());
        plat::Point rowStart{rect.left, rect.top}, position = rowStart;
        int32_t d = 0;
        std::vector<KUIPanel*> done;
        bool failed = false;
        for (int32_t i = 0; i < panels.count(); ++i) {
            auto* p = static_cast<KUIPanel*>(panels.get(i));
            // The start for a wrapped row lies below the current position by the tallest panel so
            // far. limit goes in as the group's right and bottom edges, and its cy is read back as
            // a height.
            rowStart = {rect.left, position.y + d};
            plat::Size limit{rect.right, rect.bottom};
            p->undo_.valid = false;
            if (p->MinimizePanel(batch, &rowStart, &position, &limit)) {
                failed = true;
                break;
            }
            done.push_back(p);
            d = std::max(d, limit.cy);
        }
        if (failed) {
            // The batch is gone: the panels rolled so far get their styles
            // back and the wedges show again.
            for (KUIPanel* p : done)
                p->_UndoRollStep();
            _ShowDockWedgeList(&wedges, 1);
            return;
        }
        plat::endDeferPos(batch);
        // The shift waits until the batch has ended, because UpdateAllDockedPanels measures the
        // windows; it skips panel, which is therefore moved separately.
        if (shift.cx || shift.cy) {
            panel->OffsetWindow(&shift);
            UpdateAllDockedPanels(panel, &shift);
        }
    } catch (...) {
        kui::DebugLine(kKUIExceptionLine);
    }
}

void ADockWedge::MaximizeAllPanels(KUIPanel* panel) {
    try {
        OrderedPtrArray panels, wedges;
        CreateComprehensiveDockList(panel, &panels, &wedges);
        plat::Rect reported, stored = panel->restore_;
        panel->GetRestoreRect(&reported);
        plat::Size shift{reported.left - stored.left, reported.top - stored.top};
        plat::DeferId batch = plat::beginDeferPos(panels.count());
        std::vector<KUIPanel*> done;
        bool failed = false;
        for (int32_t i = 0; i < panels.count(); ++i) {
            auto* p = static_cast<KUIPanel*>(panels.get(i));
            p->undo_.valid = false;
            if (p->MaximizePanel(batch)) {
                failed = true;
                break;
            }
            done.push_back(p);
        }
        // The wedges need no undoing here, as they are shown again only after the batch has
        // succeeded.
        if (failed) {
            for (KUIPanel* p : done)
                p->_UndoRollStep();
            return;
        }
        plat::endDeferPos(batch);
        if (shift.cx || shift.cy)
            for (int32_t i = wedges.count() - 1; i >= 0; --i)
                static_cast<ADockWedge*>(wedges.get(i))->OffsetWindow(&shift);
        _ShowDockWedgeList(&wedges, 1);
        for (int32_t i = 0; i < panels.count(); ++i)
            static_cast<KUIPanel*>(panels.get(i))->SetMaximizeFlag(0);
    } catch (...) {
        kui::DebugLine(kKUIExceptionLine);
    }
}

void ADockWedge::ActivateAllPanels(KUIPanel* panel) {
    try {
        OrderedPtrArray panels, wedges;
        CreateComprehensiveDockList(panel, &panels, &wedges);
        const uint32_t flags = plat::SWP_NOACTIVATE | plat::SWP_NOMOVE | plat::SWP_NOSIZE;
        // Wedges are raised before panels, so the panels end up above them.
        for (OrderedPtrArray* list : {&wedges, &panels})
            for (int32_t i = 0; i < list->count(); ++i)
                if (plat::WindowId w = static_cast<AWindow*>(list->get(i))->GetHandle())
                    plat::setPos(w, plat::kZTop, {}, flags);
    } catch (...) {
        kui::DebugLine(kKUIExceptionLine);
    }
}

// The gap is where the two rectangles, grown by the dock gap, overlap. With a gap of 8, panels at
// x 0..200 and 208..400, both at y 0..100, overlap at x 200..208 and y -8..108; trimming the long
// side gives 0..100. Panels that meet only at a corner trim to nothing, and 0 is returned without
// moving the wedge.
int32_t ADockWedge::_CalcDockingSizeAndPos() {
    if (!first_ || !second_)
        return 0;
    plat::Rect a = RectOf(first_), b = RectOf(second_);
    // The first equal edge wins; if none is equal, the earlier alignment stays.
    if (a.top == b.top)
        alignment_ = kTop;
    else if (a.bottom == b.bottom)
        alignment_ = kBottom;
    else if (a.left == b.left)
        alignment_ = kLeft;
    else if (a.right == b.right)
        alignment_ = kRight;
    plat::Rect r = Intersection(Inflated(a, kKUIDockGap), Inflated(b, kKUIDockGap));
    if (r.width() <= kKUIDockGap) {
        r.top += kKUIDockGap;
        r.bottom -= kKUIDockGap;
    } else if (r.height() <= kKUIDockGap) {
        r.left += kKUIDockGap;
        r.right -= kKUIDockGap;
    }
    if (Empty(r))
        return 0;
    SizeAndPosition(&r);
    _CalcButtonSizeAndPos();
    return 1;
}

void ADockWedge::_CalcButtonSizeAndPos() const {
    plat::Rect r = RectOf(this);
    if (button_)
        plat::setPos(button_, 0, {0, 0, r.width(), r.height()}, plat::SWP_NOZORDER);
}

}  // namespace iw
