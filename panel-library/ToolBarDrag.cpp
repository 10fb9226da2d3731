// Dragging toolbars and their controls: a toolbar dragged by its container's
// caption or its own background docks into the control bar it is released
// over or floats; in customising mode (or with Alt) its controls are dragged
// with a drag frame into other toolbars, off every toolbar or onto
// themselves to add or remove a separator. Toolbars are drop targets for
// both kinds of drag.
#include "panel-library/ToolBarMessages.h"

#include <algorithm>
#include <memory>
#include <strings.h>
#include <vector>

#include "panel-library/ControlBar.h"
#include "panel-library/DragWindow.h"
#include "panel-library/LibraryFrame.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dnd.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace {

// The property a host sets on the controls it makes for toolbars: a
// function (source, clone) run right after a drop cloned the control.
constexpr char kCloneHookProperty[] = "_X_TOOLBAR_CLONE_CALLBACK_PROPERTY_X_";
using CloneHook = void (*)(plat::WindowId source, plat::WindowId clone);

// Shared by all toolbar drags: the bar whose docking outline the dragged
// toolbar drew last, the rectangle it was drawn for, and the last effect a
// target reported other than "moved".
struct ToolBarDragState {
    // Null when the last feedback found no control bar near the pointer.
    CControlBar* bar = nullptr;
    plat::Rect barRect{};
    uint32_t lastEffect = 0;
    // The cursor GiveFeedback chose last; LastDragCursor returns it.
    plat::CursorId cursor = 0;
    // Made when the first floating outline is drawn and kept for later drags.
    std::unique_ptr<plat::ScreenOverlay> overlay;
    // One entry per floating outline now on screen, added and removed together with the drawing.
    std::vector<std::pair<const CToolBar*, plat::Rect>> shown;
};

// Allocated once and never freed, so the overlay is not destroyed among the other statics when the
// program ends.
ToolBarDragState& DS() {
    static ToolBarDragState* s = new ToolBarDragState();
    return *s;
}

int32_t FrameWidth() { return std::max(1, plat::sysMetric(plat::SM_CXFRAME) / 2); }

// Cut to 16 bits, the width in which the ids are compared below.
uint16_t ControlId(plat::WindowId w) { return uint16_t(plat::windowLong(w, plat::GWL_ID)); }

plat::Rect RectIn(plat::WindowId parent, plat::WindowId w) {
    plat::Rect r = plat::windowRect(w);
    ScreenToClient(parent, &r);
    // In the client coordinates of the parent, so it can be compared with drop points and passed
    // to InsertWindow.
    return r;
}

// The bar at the point, or 8 pixels up and left of it, or 8 down and right.
CControlBar* BarNear(plat::Point p) {
    if (CControlBar* b = CControlBar::ControlBarFromPoint(p))
        return b;
    if (CControlBar* b = CControlBar::ControlBarFromPoint({p.x - 8, p.y - 8}))
        return b;
    return CControlBar::ControlBarFromPoint({p.x + 8, p.y + 8});
}

// Half the vertical dialog base unit (the height of the dialog font).
int32_t HalfBaseUnit() {
    // Stands in for the font height when there is no DC, giving 8. A measured height of 13 gives
    // 6.
    int32_t h = 16;
    if (auto dc = plat::DC::screenInfo()) {
        dc->setFont(plat::stockFont(plat::DEFAULT_GUI_FONT));
        plat::TextMetrics tm = dc->textMetrics();
        if (tm.height > 0)
            h = tm.height;
    }
    return std::max(1, h / 2);
}

}  // namespace

uint32_t CToolBar::ToolBarChildFormat() { return CDragWindow::WindowFormat(); }

std::vector<plat::Rect> CToolBar::ShownDragOutlines() {
    std::vector<plat::Rect> out;
    for (auto& [bar, r] : DS().shown)
        out.push_back(r);
    return out;
}

plat::CursorId CToolBar::LastDragCursor() { return DS().cursor; }

// The callbacks capture this, so the registration must not outlive the toolbar.
void CToolBar::_RegisterDropTarget() {
    plat::DropTarget t;
    t.enter = [this](const plat::DragData& data, plat::Point client, uint32_t keys, uint32_t) {
        return DragEnter(data, keys, client);
    };
    t.over = [this](plat::Point client, uint32_t keys, uint32_t) { return DragOver(keys, client); };
    t.leave = [this] { DragLeave(); };
    t.drop = [this](const plat::DragData& data, plat::Point client, uint32_t keys, uint32_t) {
        return Drop(data, keys, client);
    };
    plat::registerDropTarget(GetHandle(), std::move(t));
}

// Shows the outline if it is hidden and hides it if it is shown. Callers therefore check
// floatingShown_ first; an extra call would leave an outline on the screen.
void CToolBar::_ToggleFloatingOutline() {
    ToolBarDragState& s = DS();
    if (!s.overlay)
        s.overlay = std::make_unique<plat::ScreenOverlay>();
    if (floatingShown_) {
        s.overlay->toggle(floatingDrawn_, FrameWidth());
        floatingShown_ = false;
        std::erase_if(s.shown, [this](auto& e) { return e.first == this; });
    } else {
        // The drawn rectangle is kept apart from dragRect_, which moves on with the pointer,
        // because hiding must toggle exactly the pixels that were drawn.
        floatingDrawn_ = dragRect_;
        s.overlay->toggle(floatingDrawn_, FrameWidth());
        floatingShown_ = true;
        s.shown.emplace_back(this, floatingDrawn_);
    }
}

// Returns when the drag is over. The block is captured by reference, so it has to live until then.
// Only a move is offered, since a toolbar is not copied.
uint32_t CToolBar::DoDragDrop(uint32_t format, const std::vector<uint8_t>& block) {
    plat::DragSpec spec;
    spec.formats = {format};
    spec.render = [format, &block](uint32_t f, std::vector<uint8_t>& out) {
        if (f != format)
            return false;
        out = block;
        return true;
    };
    spec.allowed = plat::DROPEFFECT_MOVE;
    spec.feedback = [this](uint32_t effect) { GiveFeedback(effect); };
    // Both states show the same cursor, because a place that refuses the drop is still valid: the
    // toolbar floats there. GiveFeedback sets the cursor that tells docking from floating.
    spec.moveCursor = LibraryCursor(103);
    spec.refusedCursor = LibraryCursor(103);
    return plat::doDragDrop(GetHandle(), spec);
}

intptr_t CToolBar::OnLButtonDown(plat::Point screen) {
    const plat::WindowId self = GetHandle();
    if (!self || !container_)
        return 0;
    // The block: the toolbar's window in the first four bytes.
    std::vector<uint8_t> block(156, 0);
    // Lowest byte first: a handle of 0x12345 is stored as 45 23 01 00.
    for (int i = 0; i < 4; ++i)
        block[size_t(i)] = uint8_t(uint32_t(self) >> (8 * i));
    // The outline: the container sized to the toolbar's floating wrap.
    plat::Rect wrap = plat::clientRect(container_);
    _ConstrainRect(wrap, DOCKED_FLOATING);
    plat::adjustRect(wrap, plat::style(container_), false, uint32_t(plat::windowLong(container_, plat::GWL_EXSTYLE)));
    const plat::Rect at = plat::windowRect(container_);
    dragRect_ = {at.left, at.top, at.left + wrap.width(), at.top + wrap.height()};
    // The offset is taken from the toolbar when docked and from the outline when floating.
    // GiveFeedback uses it only for a floating toolbar; a docked one is centred on the pointer.
    if (docked_) {
        const plat::Rect own = plat::windowRect(self);
        mouseOffset_ = {screen.x - own.left, screen.y - own.top};
    } else {
        mouseOffset_ = {screen.x - dragRect_.left, screen.y - dragRect_.top};
    }
    ToolBarDragState& s = DS();
    // Clears what an earlier drag left behind; a stale effect other than 0 would stop GiveFeedback
    // from moving the outline.
    s.bar = nullptr;
    s.lastEffect = 0;
    if (docked_) {
        // A docked toolbar shows no floating outline at the press; the first move clears this
        // flag. A floating one shows its outline at once.
        dockedDrag_ = 1;
    } else {
        dockedDrag_ = 0;
        _ToggleFloatingOutline();
    }
    dragMoved_ = 0;
    const uint32_t result = DoDragDrop(ToolBarFormat(), block);
    const plat::Point p = plat::cursorPos();
    // No drop target took the toolbar, so the release point decides: near a control bar it docks,
    // elsewhere it floats.
    if (result == 0) {
        CControlBar* bar = BarNear(p);
        if (bar && dragMoved_) {
            // The outline for the release point, if the feedback drew none.
            if (s.bar != bar || !CControlBar::IsOutlineDrawn())
                bar->DrawDraggingToolBar(*this, &p, 1);
            // A null point takes the bar's outline away, which has to happen before the bar is
            // laid out anew.
            bar->DrawDraggingToolBar(*this, nullptr, 1);
            if (floatingShown_)
                _ToggleFloatingOutline();
            docked_ = 1;
            bar->InsertToolBar(*this, nullptr, 1);
            bar->Update();
        } else {
            if (s.bar && CControlBar::IsOutlineDrawn())
                s.bar->DrawDraggingToolBar(*this, nullptr, 1);
            if (floatingShown_)
                _ToggleFloatingOutline();
            // A press that never moved leaves the toolbar where it is.
            if (dragMoved_) {
                if (docked_) {
                    docked_ = 0;
                    // A docked toolbar released away from every bar becomes floating at the
                    // outline's place.
                    Reparent(0, dragRect_);
                    plat::show(self, plat::SW_SHOWNA);
                    plat::show(container_, plat::SW_SHOWNA);
                } else {
                    // Only the position counts here; right and bottom are 0 because SWP_NOSIZE
                    // leaves the size alone.
                    plat::setPos(container_, 0, {dragRect_.left, dragRect_.top, 0, 0},
                                 plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
                }
            }
        }
    } else if (result == plat::DRAG_CANCELLED) {
        // A cancelled drag only removes the outlines; docking state and position stay as they
        // were.
        if (s.bar && CControlBar::IsOutlineDrawn())
            s.bar->DrawDraggingToolBar(*this, nullptr, 1);
        if (floatingShown_)
            _ToggleFloatingOutline();
    } else {
        // A target docked the toolbar in its drop.
        if (floatingShown_)
            _ToggleFloatingOutline();
        docked_ = 1;
        // The floating container is not needed while the toolbar sits in a bar.
        plat::show(container_, plat::SW_HIDE);
    }
    s.bar = nullptr;
    dockedDrag_ = 0;
    return 0;
}

// Called during the drag with either a pointer move or the effect a target reports. While that
// effect is not 0, the target draws the outline in its own DragOver and this method leaves
// outlines alone. Otherwise it keeps one outline: the bar's near a bar, the floating one
// elsewhere.
int32_t CToolBar::GiveFeedback(uint32_t effect) {
    ToolBarDragState& s = DS();
    static bool busy = false;
    const FeedbackTurn turn(busy, effect);
    if (turn.Skip())
        return 0;
    if (effect == plat::DRAG_MOVED) {
        // Set even when a target is in charge; OnLButtonDown uses it to tell a real drag from a
        // mere press.
        dragMoved_ = 1;
        if (s.lastEffect == 0) {
            if (s.bar && CControlBar::IsOutlineDrawn()) {
                // The bar's outline is the current one.
            } else if (dockedDrag_) {
                dockedDrag_ = 0;
            } else if (floatingShown_) {
                _ToggleFloatingOutline();
            }
            const plat::Point p = plat::cursorPos();
            const int32_t w = dragRect_.width(), h = dragRect_.height();
            // An outline of 100 by 40 with the pointer at 300,200 runs from 250,180 to 350,220 for
            // a docked toolbar. A floating one grabbed at 10,10 has its corner at 290,190 instead.
            if (docked_)
                dragRect_ = {p.x - w / 2, p.y - h / 2, p.x - w / 2 + w, p.y - h / 2 + h};
            else
                dragRect_ = {p.x - mouseOffset_.cx, p.y - mouseOffset_.cy, p.x - mouseOffset_.cx + w,
                             p.y - mouseOffset_.cy + h};
            // An outline drawn for another rectangle is removed before the new one is drawn, and
            // clearing the bar forces the redraw below.
            if (s.bar && s.barRect != dragRect_) {
                if (CControlBar::IsOutlineDrawn())
                    s.bar->DrawDraggingToolBar(*this, nullptr, 1);
                s.bar = nullptr;
            }
            if (CControlBar* bar = BarNear(p)) {
                if (s.bar != bar || s.barRect != dragRect_ || !CControlBar::IsOutlineDrawn())
                    bar->DrawDraggingToolBar(*this, &p, 1);
                s.bar = bar;
                s.barRect = dragRect_;
                if (floatingShown_)
                    _ToggleFloatingOutline();
            } else if (!floatingShown_) {
                _ToggleFloatingOutline();
            }
        }
    } else {
        s.lastEffect = effect;
    }
    // 103 is shown away from any bar, 104 over a horizontal one and 105 over any other.
    s.cursor = !s.bar ? LibraryCursor(103) : s.bar->IsHorizontal() ? LibraryCursor(104) : LibraryCursor(105);
    if (s.cursor)
        plat::setCursor(s.cursor);
    return 0;
}

// ---- the toolbar as a drop target ----

uint32_t CToolBar::DragEnter(const plat::DragData& data, uint32_t keys, plat::Point client) {
    // The data is read as a toolbar first and only then as a control, so at most one of the two
    // members is set for DragOver and DragLeave.
    overToolBar_ = FromDragData(data);
    overControl_ = overToolBar_ ? 0 : CDragWindow::GetWindowFromDropObject(data);
    return DragOver(keys, client);
}

uint32_t CToolBar::DragOver(uint32_t keys, plat::Point client) {
    if (overToolBar_) {
        // A floating toolbar does not accept another toolbar, as it has no bar to dock it into.
        // The 0 leaves the outline to the source's GiveFeedback.
        if (!docked_ || !bar_)
            return 0;
        const plat::Point screen = plat::toScreen(GetHandle(), client);
        bar_->DrawDraggingToolBar(*overToolBar_, &screen, 1);
        return plat::DROPEFFECT_MOVE;
    }
    if (overControl_)
        return (keys & plat::MK_CONTROL) ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_MOVE;
    return 0;
}

uint32_t CToolBar::DragLeave() {
    // The outline goes before the members are cleared, since removing it needs the dragged
    // toolbar.
    if (overToolBar_ && docked_ && bar_ && CControlBar::IsOutlineDrawn())
        bar_->DrawDraggingToolBar(*overToolBar_, nullptr, 1);
    overToolBar_ = nullptr;
    overControl_ = 0;
    return 0;
}

uint32_t CToolBar::Drop(const plat::DragData& data, uint32_t keys, plat::Point client) {
    // The hover state ends with the drop; what was dropped is read again from the data below.
    overToolBar_ = nullptr;
    overControl_ = 0;
    if (CToolBar* dragged = FromDragData(data)) {
        if (!docked_ || !bar_)
            return 0;
        const plat::Point screen = plat::toScreen(GetHandle(), client);
        // The outline for the drop point, then away with it.
        if (!CControlBar::IsOutlineDrawn())
            bar_->DrawDraggingToolBar(*dragged, &screen, 1);
        bar_->DrawDraggingToolBar(*dragged, nullptr, 1);
        // Held in a local so that the insertion and the update address the same bar.
        CControlBar* bar = bar_;
        bar->InsertToolBar(*dragged, nullptr, 1);
        bar->Update();
        return plat::DROPEFFECT_MOVE;
    }
    const plat::WindowId control = CDragWindow::GetWindowFromDropObject(data);
    if (!control)
        return 0;
    if (CDragWindow* frame = CDragWindow::GetObjectPtr(control))
        if (frame->IsFrameShown())
            frame->DrawDragFrame();
    const plat::WindowId self = GetHandle();
    // Copies the control into this toolbar. The source stays, and the hook found on the source
    // runs once the copy exists and is shown.
    auto clone = [&]() -> plat::WindowId {
        plat::WindowId c = CloneControl(nullptr, control, self, ControlId(control), 0, nullptr);
        // The copy is made hidden; it shows in its new place.
        if (c)
            plat::show(c, plat::SW_SHOWNA);
        if (c)
            if (auto hook = reinterpret_cast<CloneHook>(plat::prop(control, kCloneHookProperty)))
                hook(control, c);
        return c;
    };
    uint32_t effect;
    plat::WindowId placed;
    if (keys & plat::MK_CONTROL) {
        effect = plat::DROPEFFECT_COPY;
        placed = clone();
    } else {
        effect = plat::DROPEFFECT_MOVE;
        // A control that already sits on a toolbar is moved itself. One from elsewhere is cloned
        // even though the effect is a move, so its source keeps it.
        placed = FindCtrlsToolBar(control) ? control : clone();
    }
    if (!placed)
        return effect;
    // A result of 1 means the control was dropped onto itself and only separators changed, so it
    // must not be inserted again.
    if (!_HandleSeparators(placed, client, effect))
        if (InsertWindow(placed, &client) == 0)
            effect = plat::DROPEFFECT_MOVE;
    Update();
    if (plat::isWindow(placed)) {
        plat::Rect r = RectIn(self, placed);
        plat::invalidate(self, &r, true);
    }
    plat::post(self, plat::Ev::NcPaint, 0, 0, 0);
    return effect;
}

// ---- separators ----

int32_t CToolBar::_HandleSeparators(plat::WindowId control, const plat::Point& client, uint32_t effect) {
    const plat::WindowId self = GetHandle();
    if (effect != plat::DROPEFFECT_MOVE || plat::parent(control) != self)
        return 0;
    // A control not listed yet (a fresh clone) was not dropped onto
    // itself, wherever its window happens to lie.
    auto it = std::find(children_.begin(), children_.end(), control);
    if (it == children_.end())
        return 0;
    const plat::Rect r = RectIn(self, control);
    if (!r.contains(client))
        return 0;
    // The first control has nothing before it, so no separator is added or removed.
    if (it == children_.begin()) {
        Update();
        return 1;
    }
    const plat::WindowId previous = *(it - 1);
    const bool vertical = status_ == DOCKED_VERTICAL;
    // For a control from 100 to 124 the middle is 112: a drop at 112 or beyond adds, at 111 it
    // removes. A vertical toolbar compares the height instead.
    const bool far = vertical ? client.y >= (r.top + r.bottom) / 2 : client.x >= (r.left + r.right) / 2;
    if (far) {
        // A separator already in front is not doubled.
        if (ControlId(previous) != kTBSeparator) {
            plat::Rect at = r;
            if (vertical) {
                // Moving the point 2 pixels back makes the separator land before the control
                // rather than at its own edge.
                at.top -= 2;
                at.bottom -= 2;
            } else {
                at.left -= 2;
                at.right -= 2;
            }
            _InsertSeparator(at);
        }
    } else if (ControlId(previous) == kTBSeparator) {
        // The window was copied into previous beforehand, as erasing invalidates the iterators. It
        // leaves the list and the tips before it is destroyed.
        children_.erase(it - 1);
        RemoveTip(previous);
        plat::destroy(previous);
    }
    Update();
    return 1;
}

void CToolBar::_InsertSeparator(const plat::Rect& r) {
    const int32_t side = HalfBaseUnit();
    plat::CreateSpec cs;
    cs.cls = "Static";
    cs.style = plat::WS_CHILD | plat::SS_OWNERDRAW;
    cs.parent = GetHandle();
    cs.rect = {0, 0, side, side};
    cs.id = kTBSeparator;
    const plat::WindowId sep = plat::create(cs);
    if (!sep)
        return;
    // Horizontally the point is the left edge at half the toolbar's height, vertically the top
    // right corner. InsertWindow gets it as the place for the new control.
    const plat::Point at = status_ == DOCKED_VERTICAL ? plat::Point{r.right, r.top}
                                                      : plat::Point{r.left, r.top + ToolbarHeight() / 2};
    InsertWindow(sep, &at);
}

// ---- dragging a control ----

void CToolBar::_DragControl(plat::WindowId control) {
    const uint16_t id = ControlId(control);
    if (id == kTBRotated1 || id == kTBRotated2)
        return;
    const plat::WindowId self = GetHandle();
    CDragWindow frame;
    const long result = frame.DoDrag(control, plat::DROPEFFECT_COPY | plat::DROPEFFECT_MOVE);
    // The drag runs its course inside DoDrag and the toolbar may be destroyed meanwhile, so its
    // window is checked before any member is used.
    if (!plat::isWindow(self))
        return;
    if (result == 0) {
        // Dropped where nothing took it: the control goes.
        RemoveWindow(control, 1);
        // The control is taken off the list first, then destroyed if it still exists.
        if (plat::isWindow(control))
            plat::destroy(control);
        Update();
    } else if (result == plat::DROPEFFECT_MOVE) {
        // Dropped back on this toolbar, the control keeps its parent and stays listed. It is
        // removed only when it is gone or now belongs to another window. A copy changes nothing
        // here.
        if (!plat::isWindow(control) || plat::parent(control) != self)
            RemoveWindow(control, 1);
        Update();
    }
}

}  // namespace iw
