/*
 * Implements the tool that selects, moves, duplicates, resizes, turns and deletes the pages of a
 * document. A press picks a mode from what lies under it, each move turns the pointer into an
 * adjusted current_ point or a pending_ rectangle, and the release resets the mode and then
 * commits through document commands. The selected pages live in pages_, and PublishPageSelection
 * mirrors them into the document's own selection after changes. Hovering and handle hit tests
 * share handle_, handlePage_ and reference_ with the track, so idle hit tests must not run while a
 * track is under way. Changes to several pages are gathered into one MultiCmd, which is rolled
 * back if a step throws.
 */
#include "tools/PageTool.h"

#include "Core/Db/ConstrainPoint.h"

#include "tools/PlaceTool.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Command/PageCmd.h"
#include "Core/Object/UserAbort.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Render/DrawEnv.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Db/DrawEnvZero.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/Rulers.h"
#include "Win/Framework/StatusText.h"
#include "Win/View/TrkDisp.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Object/VDict.h"
#include "platform/window.h"

namespace iw {

namespace pagetool_detail {

// Holds the one tool instance per Runtime; the slot stays empty until GetPageTool first fills it.
struct PageToolState : RuntimeState {
    OPtr<PageTool> tool;
};

// Strict overlap: touching edges do not overlap.
bool Overlap(const FixedRect& a, const FixedRect& b) {
    // Strictness lets pages sit edge to edge: with a common vertical span, a page starting at x0 =
    // 100 beside one ending at x1 = 100 is accepted, while one starting at 99 is an overlap.
    // FitMovedPage relies on this after it has snapped a page exactly onto a neighbour's edge.
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Both edges of an axis get the same amount, so width and height are kept. The additions are not
// clamped here; limiting the displacement is left to the caller.
FixedRect Offset(FixedRect r, Fixed dx, Fixed dy) {
    r.x0 += dx;
    r.x1 += dx;
    r.y0 += dy;
    r.y1 += dy;
    return r;
}

// The subtraction is done in 64 bits so that coordinates far apart with opposite signs cannot wrap
// into a small distance, and the result is capped before it is narrowed.
Fixed Distance(Fixed a, Fixed b) {
    const int64_t d = int64_t{a} - b;
    return static_cast<Fixed>(std::min<int64_t>(d < 0 ? -d : d, kMaxPageCoordinate));
}

// Without a frame aide the answer is 0, which the callers treat as no modifier held.
uint16_t Keys() {
    MApp* app = GetFrameAide();
    return app ? app->GetKeyState() : 0;
}

// The window's ruler manager while it shows the rulers.
RulerMgr* RulersOf(GrafView* view) {
    auto* rulers = ObjectCast<RulerMgr>(view->GetValue(MNameIntern("RulerMgr")));
    return rulers && rulers->RulersShown() ? rulers : nullptr;
}

// Searches the bleed rectangle rather than the page rectangle, so artwork lying only in the bleed
// counts too. Hits removed by DropMasterLayerInstances do not count, and a document without an
// order list has nothing to find.
bool HoldsArtwork(DocMan* doc, Object* page) {
    FixedRect bleed{};
    PageGetBleedRect(page, &bleed);
    OrderList* order = doc->GetOrderList();
    if (!order)
        return false;
    OPtr<List> found(order->HitTest(bleed, false, false, false, false, true, nullptr));
    if (!found)
        return false;
    DropMasterLayerInstances(found.get());
    return found->Count() > 0;
}

// Snap requests: the press, the dragged point (moving pages or not), and
// the moved selection's corners.
constexpr int32_t kSnapPress = 76;
constexpr int32_t kSnapMovingPages = 64;
// TrackMove adds 1 to the request for a handle drag, so handles send 73 and the marquee sends 72.
constexpr int32_t kSnapOtherDrag = 72;
constexpr int32_t kSnapCorners = 9;
// The outlines' colour in a double-buffered view.
constexpr uint16_t kOutlineColor[3] = {0x0000, 0xB000, 0xFFFF};

void PublishUndrawSelection(DocMan* doc) {
    doc->SetValue("UndrawSelection", nullptr);
}

// Widened before the negation, because the most negative Fixed has no positive counterpart in its
// own type.
int64_t Magnitude(Fixed v) {
    return v < 0 ? -int64_t{v} : int64_t{v};
}

// Of the two corners' corrections the smaller nonzero one (the second when
// the first is zero or they are as large).
Fixed SmallerCorrection(Fixed first, Fixed second) {
    // A zero correction means that corner did not snap, so it must not beat a real one.
    // Corrections 5 and 0 give 5, 5 and -3 give -3, and 4 and -4 give -4.
    if (first == 0 || (second != 0 && Magnitude(second) <= Magnitude(first)))
        return second;
    return first;
}

// Callers do their sums in 64 bits and pass them here, so an overflowing sum ends at the
// coordinate limit instead of wrapping when narrowed.
Fixed Clamp(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, -int64_t{kMaxPageCoordinate}, kMaxPageCoordinate));
}

// The point pulled back by the rectangle's overshoot of the bounds.
FixedPoint ClampToDocument(const FixedRect& moved, const FixedRect& bounds, FixedPoint point) {
    // With bounds starting at 0, a rectangle whose x0 has reached -20 moves a point at x = 50 to
    // 70. The low edge is tested first, so a rectangle that overshoots on both sides is aligned to
    // the low bound.
    if (moved.y0 < bounds.y0)
        point.y = Clamp(int64_t{point.y} - (int64_t{moved.y0} - bounds.y0));
    else if (moved.y1 > bounds.y1)
        point.y = Clamp(int64_t{point.y} - (int64_t{moved.y1} - bounds.y1));
    if (moved.x0 < bounds.x0)
        point.x = Clamp(int64_t{point.x} - (int64_t{moved.x0} - bounds.x0));
    else if (moved.x1 > bounds.x1)
        point.x = Clamp(int64_t{point.x} - (int64_t{moved.x1} - bounds.x1));
    return point;
}

// Shift keeps only the larger displacement from the reference.
FixedPoint OneAxis(FixedPoint point, FixedPoint reference) {
    // Equal displacements keep x: a point 10 to the right and 10 along y from the reference
    // becomes a purely horizontal move of 10.
    if (Magnitude(point.x - reference.x) >= Magnitude(point.y - reference.y))
        point.y = reference.y;
    else
        point.x = reference.x;
    return point;
}

// Pages are at least this wide and high after a handle drag.
constexpr Fixed kMinPageSide = 0x90000;

// Within t of (x, y) on both axes.
bool Near(FixedPoint p, Fixed x, Fixed y, Fixed t) {
    // The zone is a square with its border included, not a circle, so a point t away on both axes
    // still counts as near.
    return Magnitude(p.x - x) <= t && Magnitude(p.y - y) <= t;
}

FixedRect Normalized(FixedRect r) {
    if (r.x0 > r.x1)
        std::swap(r.x0, r.x1);
    if (r.y0 > r.y1)
        std::swap(r.y0, r.y1);
    return r;
}

// The product is formed in 64 bits before dividing. A zero divisor gives 0, so a page without
// width or height gets no proportional change instead of a division by zero.
Fixed MulDivOf(Fixed a, Fixed b, Fixed c) {
    return c == 0 ? 0 : Clamp(int64_t{a} * b / c);
}

// A missing preference gives 3 pixels. Text that does not start with a number reads as 0 through
// atoi, and negative values are raised to 0.
Fixed PickDistancePixels() {
    MString* pick = GetPrefValue("PickDistance");
    return pick ? std::max(0, std::atoi(pick->GetString().c_str())) : 3;
}

}  // namespace pagetool_detail

namespace {
// Stays null until a dialog is installed; TrackCleanup checks it before calling.
PageSizeDialogHook g_pageSizeDialog = nullptr;
}  // namespace

void SetPageSizeDialogHook(PageSizeDialogHook hook) { g_pageSizeDialog = hook; }
PageSizeDialogHook GetPageSizeDialogHook() { return g_pageSizeDialog; }

PageTool::PageTool() {
}

PageTool::~PageTool() {
    // Drops the references Init took. Each slot is emptied before its release, so no slot is left
    // holding a released pointer.
    for (MCursor*& cursor : cursors_)
        ReleaseObj(std::exchange(cursor, nullptr));
}

const char* PageTool::CursorName(int16_t index) {
    // The order must match the kCursor indices: Init stores the cursor loaded from name i in slot
    // i, and the rest of the tool picks slots by those constants.
    static constexpr const char* kNames[kCursorCount] = {
        "pagetool",   "pagemovewithout", "pagedup",    "scalehndu",  "scalehndd",
        "scalehndy",  "scalehndx",       "rotatehnd1", "rotatehnd2", "rotatehnd3",
        "rotatehnd4", "rotatehnd5",      "rotatehnd6", "rotatehnd7", "rotatehnd8"};
    return index >= 0 && index < kCursorCount ? kNames[index] : nullptr;
}

Object* PageTool::Init(int32_t classId) {
    Object* self = PointerTool::Init(classId);
    // Loading a cursor shows it in an active document window; the cursor
    // shown stays what it was until the tool is used.
    const plat::CursorId shown = plat::cursor();
    for (int16_t i = 0; i < kCursorCount; ++i) {
        MCursor* cursor = LoadMCursor(classid::kMCursor, CursorName(i));
        // Retained before the slot's former cursor is released, so a repeated Init that gets the
        // same object back does not drop its last reference in between.
        RetainObj(cursor);
        ReleaseObj(std::exchange(cursors_[static_cast<size_t>(i)], cursor));
    }
    SetDefaultCursor(cursors_[kCursorPage]);
    if (shown && plat::cursor() != shown)
        plat::setCursor(shown);
    return self;
}

MCursor* PageTool::GetNamedCursor(int16_t index) const {
    return index >= 0 && index < kCursorCount ? cursors_[static_cast<size_t>(index)] : nullptr;
}

// During a track the choice depends only on the mode and the keys, with Alt winning over Ctrl.
// When idle it runs HitTestHandles, which overwrites handle_ and handlePage_, and reference_ on a
// hit. A null result tells the callers to leave the cursor as it is.
MCursor* PageTool::CursorAt(DocMan* doc, FixedPoint point) {
    const uint16_t keys = pagetool_detail::Keys();
    switch (mode_) {
    case kMovingPages:
        if (keys & kModAlt)
            return GetNamedCursor(kCursorDuplicate);
        return GetNamedCursor(keys & kModCtrl ? kCursorMoveWithout : kCursorPage);
    case kHandleDrag:
        // The cursor chosen while hovering over the handle stays for the whole drag.
        return nullptr;
    case kMarquee:
        return GetNamedCursor(kCursorPage);
    case kIdle:
        break;
    }
    if (!doc || !HitTestHandles(doc, point))
        return GetNamedCursor(kCursorPage);
    // The cursor of each handle code: the edges' and corners' sizing
    // cursors, then the turn cursors by the zone's place around the page.
    static constexpr int16_t kByCode[17] = {
        kCursorPage,    kCursorScaleY,  kCursorScaleY,  kCursorScaleX,  kCursorScaleX,  kCursorScaleU,
        kCursorScaleU,  kCursorScaleD,  kCursorScaleD,  kCursorRotate1, kCursorRotate5, kCursorRotate7,
        kCursorRotate3, kCursorRotate8, kCursorRotate4, kCursorRotate2, kCursorRotate6};
    // Codes 1 to 8 are sizing handles and 9 to 16 turn zones; code 0 and codes outside the table
    // give the page cursor.
    return GetNamedCursor(handle_ >= 0 && handle_ <= 16 ? kByCode[handle_] : int16_t{kCursorPage});
}

void PageTool::UpdateHoverCursor(DocMan* doc, GrafView* view) {
    MCursor* cursor = CursorAt(doc, current_);
    if (!cursor)
        return;
    SetDefaultCursor(cursor);
    // Without a view the active one is looked up; if that fails too, the default cursor is still
    // updated but no view is told.
    if (!view) {
        BlackBoard* app = GetAppBoard();
        view = app ? dynamic_cast<GrafView*>(app->Lookup(MNameIntern("ActiveView"))) : nullptr;
    }
    // The base class version is named on purpose: this class's own GetCursor would run the hit
    // test a second time.
    if (GrafViewAide* aide = view ? view->GetViewAide() : nullptr)
        aide->SetToolCursor(Tool::GetCursor());
}

MCursor* PageTool::GetCursor() {
    return GetCursorFor(GetCurrentDocMan());
}

MCursor* PageTool::GetCursorFor(DocMan* doc) {
    // The hit test of an idle tool changes the handle state, which a track
    // under way still needs.
    if (!tracking_ || mode_ != kIdle)
        if (MCursor* cursor = CursorAt(tracking_ ? nullptr : doc, current_))
            SetDefaultCursor(cursor);
    return Tool::GetCursor();
}

void PageTool::Hover(DocMan* doc, GrafView* view, FixedPoint point) {
    // A hover during a track would replace current_ and the handle state that the drag is measured
    // from.
    if (tracking_ || !doc)
        return;
    pixel_ = view ? view->GetPixelSize() : kFixedOne;
    // The pick and drag distances are multiples of pixel_, so zero or a negative size would
    // collapse them.
    if (pixel_ <= 0)
        pixel_ = kFixedOne;
    SetHoverCursor(nullptr);
    doc->SnapPoint(&point, pixel_, 0x57);
    current_ = point;
    state_ = kHovering;
    UpdateHoverCursor(doc, view);
}

void PageTool::ShowRulerPosition(RulerMgr* rulers, int16_t mode) {
    if (rulers && mode_ == kMovingPages && tracking_ && state_ != kEnded && pages_ && pages_->Count() > 0) {
        // bounds_ is recorded at the press and not shifted during the drag, so the whole
        // displacement is applied afresh each time and cannot add up from one call to the next.
        const Fixed dx = pagetool_detail::Clamp(int64_t{current_.x} - reference_.x);
        const Fixed dy = pagetool_detail::Clamp(int64_t{current_.y} - reference_.y);
        rulers->SetRangeMarks(pagetool_detail::Offset(bounds_, dx, dy));
        return;
    }
    Tool::ShowRulerPosition(rulers, mode);
}

void PageTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering)
        return;
    // A handle drag reports the width and height of pending_, the rectangle last worked out for
    // the page, while the other modes report the vector from the reference point.
    if (mode_ == kHandleDrag)
        display->ShowRect(current_.x, current_.y, pending_.x1 - pending_.x0, pending_.y1 - pending_.y0);
    else
        display->ShowDragVector(current_.x, current_.y, reference_.x, reference_.y);
}

// The tool is created on first use. The returned pointer carries no ownership; the runtime's slot
// keeps the object alive.
PageTool* GetPageTool() {
    OPtr<PageTool>& slot = Runtime::Get().State<pagetool_detail::PageToolState>().tool;
    if (!slot)
        slot = NewObject<PageTool>();
    return slot.get();
}

bool PageToolIsCurrent(DocMan* doc) {
    Object* tool = doc ? doc->GetValue("CurrentTool") : nullptr;
    return tool && tool->GetClassId() == classid::kPageTool;
}

void PageToolDeleteKey(DocMan* doc) {
    try {
        // DeleteSelectedPages has already rolled back its batch when it throws, so only the report
        // is left to do. Exceptions of other types pass through.
        GetPageTool()->DeleteSelectedPages(doc);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kDeletePagesItem));
    }
}

void PageToolNudgeKey(DocMan* doc, Fixed dx, Fixed dy) {
    BlackBoard* app = GetAppBoard();
    auto* view = app ? dynamic_cast<GrafView*>(app->Lookup(MNameIntern("ActiveView"))) : nullptr;
    const Fixed pixel = view ? view->GetPixelSize() : kFixedOne;
    MString* snap = GetPrefValue("SnapDistance");
    const int32_t pixels = snap ? std::max(0, std::atoi(snap->GetString().c_str())) : 3;
    try {
        // Must come before the move, since FitMovedPage compares distances with this tolerance. A
        // preference of 0 turns the snapping to neighbours off, because no distance is smaller
        // than 0.
        GetPageTool()->SetSnapTolerance(static_cast<Fixed>(std::min<int64_t>(int64_t{pixels} * pixel, kMaxPageCoordinate)));
        GetPageTool()->MoveSelectedPages(doc, dx, dy);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kMovePagesItem));
    }
}

// Clears only the tool's own list; the document's selection stays until PublishPageSelection is
// called.
void PageTool::ClearPageSelection() {
    pages_.reset();
}

// Null entries and repeats are left out, so each page appears once and a later move or delete
// handles it once. The new list is not published to the document.
void PageTool::SelectPages(const std::vector<Object*>& pages) {
    OPtr<MList> list(NewMList());
    for (Object* page : pages)
        if (page && list->IndexOf(page) < 0)
            list->Append(page);
    pages_ = list;
}

// Gives the union of the selected pages' rectangles. With nothing selected it returns false and
// still writes an all-zero rectangle.
bool PageTool::GetSelectionBounds(FixedRect* out) const {
    FixedRect bounds{};
    bool any = false;
    for (int32_t i = 0; pages_ && i < pages_->Count(); ++i) {
        const FixedRect r = PageGetRect(pages_->At(i));
        if (!any)
            bounds = r;
        else
            bounds = FixedRect{std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0), std::max(bounds.x1, r.x1),
                               std::max(bounds.y1, r.y1)};
        any = true;
    }
    if (out)
        *out = bounds;
    return any;
}

// Works out where one page would land and changes nothing in the document. The displacement in
// fitted may differ from dx and dy through snapping or Shift, and it is written only when the
// result is true.
bool PageTool::FitMovedPage(DocMan* doc, Object* page, Fixed dx, Fixed dy, bool duplicate, bool constrain,
                            FixedPoint* fitted) const {
    using namespace pagetool_detail;
    MList* all = doc->GetPageList();
    const FixedRect old = PageGetRect(page);
    FixedRect moved = Offset(old, dx, dy);
    auto selected = [this](Object* p) { return pages_ && pages_->IndexOf(p) >= 0; };
    // With several pages selected no snapping is done, since each page is fitted separately and
    // could otherwise get its own displacement and lose its place relative to the others.
    if (pages_ && pages_->Count() == 1) {
        // A lone page abuts the nearest edge of a neighbour beside it...
        for (int32_t i = 0; all && i < all->Count(); ++i) {
            Object* other = all->At(i);
            if (selected(other))
                continue;
            const FixedRect o = PageGetRect(other);
            // Only pages sharing some vertical extent with the moved page count as beside it.
            if (!(moved.y0 < o.y1 && o.y0 < moved.y1))
                continue;
            // With a tolerance of 3, x0 = 102 and a neighbour ending at 100, the page shifts by
            // -2. The first page in list order that is close enough ends the search.
            if (Distance(moved.x0, o.x1) < snap_) {
                moved = Offset(moved, o.x1 - moved.x0, 0);
                break;
            }
            if (Distance(moved.x1, o.x0) < snap_) {
                moved = Offset(moved, o.x0 - moved.x1, 0);
                break;
            }
        }
        // ... and above or below it.
        for (int32_t i = 0; all && i < all->Count(); ++i) {
            Object* other = all->At(i);
            if (selected(other))
                continue;
            const FixedRect o = PageGetRect(other);
            if (!(moved.x0 < o.x1 && o.x0 < moved.x1))
                continue;
            if (Distance(moved.y0, o.y1) < snap_) {
                moved = Offset(moved, 0, o.y1 - moved.y0);
                break;
            }
            if (Distance(moved.y1, o.y0) < snap_) {
                moved = Offset(moved, 0, o.y0 - moved.y1);
                break;
            }
        }
        // With Shift the move keeps one axis: the corners are held to the
        // axes and diagonals through their old places, then the smaller
        // displacement of the far corner goes back to the old position.
        if (constrain) {
            const FixedPoint c0 = ConstrainPoint(FixedPoint{old.x0, old.y0}, FixedPoint{moved.x0, moved.y0});
            const FixedPoint c1 = ConstrainPoint(FixedPoint{old.x1, old.y1}, FixedPoint{moved.x1, moved.y1});
            moved = FixedRect{c0.x, c0.y, c1.x, c1.y};
            // Both edges of an axis go back together, which restores the old size on that axis. A
            // constrained displacement of (30, 0) keeps the 30 along x; equal displacements such
            // as (20, 20) put x back and move along y only.
            if (Distance(c1.y, old.y1) < Distance(c1.x, old.x1)) {
                moved.y0 = old.y0;
                moved.y1 = old.y1;
            } else {
                moved.x0 = old.x0;
                moved.x1 = old.x1;
            }
        }
    }
    for (int32_t i = 0; all && i < all->Count(); ++i) {
        Object* other = all->At(i);
        // Selected pages are ignored in a move because they move as well. A duplicate leaves the
        // originals where they are, so they count as obstacles, the source page included: copying
        // a page 100 wide by 40 sideways alone is refused.
        if (!duplicate && selected(other))
            continue;
        if (other == page && !duplicate)
            continue;
        if (Overlap(moved, PageGetRect(other)))
            return false;
    }
    *fitted = FixedPoint{moved.x0 - old.x0, moved.y0 - old.y0};
    return true;
}

// Runs in two passes: first every page is tested, then the commands are built and run. The
// modifiers are read from the keyboard here, so a nudge with Alt duplicates, Shift constrains, and
// Ctrl leaves the elements behind.
void PageTool::MoveSelectedPages(DocMan* doc, Fixed dx, Fixed dy) {
    using namespace pagetool_detail;
    if (!doc || !pages_ || pages_->Count() == 0)
        return;
    const uint16_t keys = Keys();
    const bool duplicate = keys & kModAlt;
    const bool constrain = keys & kModShift;
    const bool withElements = !(keys & kModCtrl);
    // Every page must fit before anything moves.
    for (int32_t i = 0; i < pages_->Count(); ++i) {
        FixedPoint fitted{};
        if (!FitMovedPage(doc, pages_->At(i), dx, dy, duplicate, constrain, &fitted)) {
            // A refused move still publishes, since the drag may have asked for the highlight to
            // be undrawn.
            PublishPageSelection(doc);
            return;
        }
    }
    MName* name = GetCommandName(duplicate ? kDuplicatePagesItem : kMovePagesItem);
    OPtr<MultiCmd> batch(MultiCmd::Create(doc, GetCommandName(kMovePagesItem)));
    // The document is in its batch-building state from here on, so every way out, the exception
    // path included, has to reset it to null.
    DocSetBuildingMultiCmd(doc, batch.get());
    try {
        // The steps run over a copy of the list, so a change of pages_ while a command runs cannot
        // disturb the loop.
        OPtr<MList> pages(NewMList());
        for (int32_t i = 0; i < pages_->Count(); ++i)
            pages->Append(pages_->At(i));
        for (int32_t i = 0; i < pages->Count(); ++i) {
            Object* page = pages->At(i);
            FixedPoint fitted{};
            // Fitted again because earlier steps have already changed the document; a page that no
            // longer fits is skipped and the rest go on.
            if (!FitMovedPage(doc, page, dx, dy, duplicate, constrain, &fitted))
                continue;
            // A press released without any displacement ends here: no command is made, and the
            // page just becomes the current one.
            if (fitted.x == 0 && fitted.y == 0) {
                doc->SetValue("CurrentPage", page);
                continue;
            }
            OPtr<Command> step;
            if (duplicate)
                step = DuplicatePageBy(doc, name, page, fitted.x, fitted.y, withElements, nullptr);
            else
                step = MovePageCmd(doc, name, page, fitted.x, fitted.y, withElements, nullptr);
            if (!step)
                continue;
            // Added before it runs, so a step that throws halfway is already part of the batch
            // when the handler rolls it back.
            batch->Add(step.get());
            step->Do();
            // An abort stops further steps but does not undo the finished ones; they are still
            // handed to the document as one command below.
            if (UserAbortRequested())
                break;
        }
    } catch (...) {
        DocSetBuildingMultiCmd(doc, nullptr);
        if (batch->HasParts())
            batch->Rollback();
        throw;
    }
    DocSetBuildingMultiCmd(doc, nullptr);
    if (batch->HasParts())
        doc->DoCommand(batch.get());
    PublishPageSelection(doc);
    doc->SetValue("ObjectPicked", nullptr);
}

// A document never loses its last page here. If all pages are selected, one is kept: the current
// page if it is selected, otherwise the first selected one. With pages A, B and C selected and B
// current, A and C go; a document with a single page is left alone.
void PageTool::DeleteSelectedPages(DocMan* doc) {
    using namespace pagetool_detail;
    MList* all = doc ? doc->GetPageList() : nullptr;
    if (!all || !pages_ || pages_->Count() == 0)
        return;
    Object* keep = nullptr;
    bool everyPage = true;
    for (int32_t i = 0; i < all->Count() && everyPage; ++i)
        everyPage = pages_->IndexOf(all->At(i)) >= 0;
    if (everyPage) {
        if (all->Count() <= 1)
            return;
        Object* current = doc->GetValue("CurrentPage");
        keep = current && pages_->IndexOf(current) >= 0 ? current : pages_->At(0);
    }
    for (int32_t i = pages_->Count() - 1; i >= 0; --i) {
        Object* page = pages_->At(i);
        if (page == keep || !HoldsArtwork(doc, page))
            continue;
        // Asked at most once, at the first doomed page found to hold artwork. A refusal returns
        // before any command exists, so nothing has changed by then.
        if (!AskYesNo(kDeletePagesWithArtQuestion, nullptr, false))
            return;
        break;
    }
    MName* name = GetCommandName(kDeletePagesItem);
    OPtr<MultiCmd> batch(MultiCmd::Create(doc, name));
    OPtr<MList> doomed(NewMList());
    DocSetBuildingMultiCmd(doc, batch.get());
    try {
        for (int32_t i = pages_->Count() - 1; i >= 0; --i) {
            Object* page = pages_->At(i);
            if (page == keep)
                continue;
            OPtr<AssocCmd> step = DeletePageCmd(doc, name, page, true);
            if (!step)
                continue;
            batch->Add(step.get());
            step->Do();
            doomed->Append(page);
        }
    } catch (...) {
        DocSetBuildingMultiCmd(doc, nullptr);
        if (batch->HasParts())
            batch->Rollback();
        throw;
    }
    DocSetBuildingMultiCmd(doc, nullptr);
    // The selection is trimmed only after all steps have succeeded; if one throws, pages_ still
    // lists every page.
    for (int32_t i = 0; i < doomed->Count(); ++i)
        pages_->Remove(doomed->At(i));
    if (batch->HasParts()) {
        // The new current page is the first one in the list that was not deleted. It is recorded
        // in the batch rather than set directly, so the change of CurrentPage belongs to the same
        // command as the deletions.
        Object* survivor = nullptr;
        for (int32_t i = 0; i < all->Count() && !survivor; ++i)
            if (doomed->IndexOf(all->At(i)) < 0)
                survivor = all->At(i);
        batch->RecordDocValue(MNameIntern("CurrentPage"), survivor);
        doc->DoCommand(batch.get());
    }
    PublishPageSelection(doc);
}

// With no pages selected this sets bounds_ to all zeros.
void PageTool::RecomputeBounds() {
    GetSelectionBounds(&bounds_);
}

// Leaves its result in handle_ and handlePage_, and on a hit puts the exact handle position in
// reference_. Each selected page offers eight spots: within t of one is a sizing hit, and outside
// the page but within three times t is a turn zone. At a pick distance of 3 pixels, that is 3 and
// 9 pixels. The document must not be null.
bool PageTool::HitTestHandles(DocMan* doc, FixedPoint point) {
    using namespace pagetool_detail;
    handle_ = 0;
    handlePage_ = nullptr;
    const Fixed t = Clamp(int64_t{PickDistancePixels()} * pixel_);
    const Fixed t3 = Clamp(int64_t{t} * 3);
    const bool editable = doc->IsEditable();
    struct Spot {
        int16_t editable, other;
    };
    for (int32_t i = 0; pages_ && i < pages_->Count() && handle_ == 0; ++i) {
        Object* page = pages_->At(i);
        const FixedRect r = PageGetRect(page);
        // Each edge is halved before adding so that the sum cannot overflow; two odd values lose
        // one unit, as 5 and 3 give 3.
        const Fixed cx = r.x1 / 2 + r.x0 / 2;
        const Fixed cy = r.y1 / 2 + r.y0 / 2;
        const FixedPoint spots[8] = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0},
                                     {r.x0, cy},   {cx, r.y1},   {r.x1, cy},   {cx, r.y0}};
        // Each pair is the code for an editable document and for any other. In the latter the
        // sizing codes offered are 1, 4 and 7, which move only x1 and y1; the remaining spots give
        // turn codes. The corner (x0, y0), for instance, sizes with 8 or turns with 16.
        static constexpr Spot kHandles[8] = {{8, 16}, {5, 1}, {7, 7}, {6, 4}, {3, 11}, {1, 1}, {4, 4}, {2, 10}};
        static constexpr int16_t kTurns[8] = {16, 13, 15, 14, 11, 9, 12, 10};
        for (int32_t k = 0; k < 8 && handle_ == 0; ++k)
            if (Near(point, spots[k].x, spots[k].y, t)) {
                handle_ = editable ? kHandles[k].editable : kHandles[k].other;
                reference_ = spots[k];
                handlePage_ = page;
            }
        const FixedRect grown{Clamp(int64_t{r.x0} - t3), Clamp(int64_t{r.y0} - t3), Clamp(int64_t{r.x1} + t3),
                              Clamp(int64_t{r.y1} + t3)};
        // Points inside the page are left out, so a press just within an edge but beyond the
        // sizing zone still moves the page.
        if (handle_ == 0 && !FixedRectContains(r, point.x, point.y) && FixedRectContains(grown, point.x, point.y))
            for (int32_t k = 0; k < 8 && handle_ == 0; ++k)
                if (Near(point, spots[k].x, spots[k].y, t3)) {
                    handle_ = kTurns[k];
                    reference_ = spots[k];
                    handlePage_ = page;
                }
    }
    // A page with a master page applied keeps its size: its handles and
    // turn zones are not offered.
    if (handlePage_)
        if (PageElem* element = FindPageElemOf(doc, handlePage_); element && element->GetMasterPage()) {
            handle_ = 0;
            handlePage_ = nullptr;
        }
    return handle_ != 0;
}

// Codes 2, 3 and 8 move only the x0 or y0 edges, which are not open to dragging in a document that
// is not editable, where ApplyHandleDrag puts the page back at the origin.
bool PageTool::HandleUsable(DocMan* doc) const {
    return handle_ != 0 && (doc->IsEditable() || (handle_ != 2 && handle_ != 3 && handle_ != 8));
}

// Computes the new rectangle from the page's stored one and the total displacement since the
// press. Repeated calls during a drag therefore do not accumulate. The parameter d is the distance
// a turn needs before it takes effect; sizing codes ignore it.
FixedRect PageTool::ApplyHandleDrag(bool editable, FixedRect r, int16_t code, Fixed dx, Fixed dy,
                                    uint16_t modifiers, Fixed d) {
    using namespace pagetool_detail;
    const Fixed w = Clamp(int64_t{r.x1} - r.x0);
    const Fixed h = Clamp(int64_t{r.y1} - r.y0);
    // Positive for a portrait page and negative for a landscape one; a square gives 0 and is
    // treated as portrait.
    const Fixed m = Clamp(int64_t{h} - w);
    const bool landscape = m < 0;
    const bool proportional = modifiers & kModShift;
    const auto add = [](Fixed& v, Fixed by) { v = Clamp(int64_t{v} + by); };
    // Width and height exchanged, the corner (right?, top?) kept.
    const auto turnAt = [&](bool right, bool top) {
        // For a page from (0, 0) to (100, 200), keeping x0 and y0 gives (0, 0) to (200, 100).
        // Keeping the right edge instead puts x0 at -100 and leaves x1 at 100.
        FixedRect t = r;
        if (right)
            t.x0 = Clamp(int64_t{r.x1} - h);
        else
            t.x1 = Clamp(int64_t{r.x0} + h);
        if (top)
            t.y0 = Clamp(int64_t{r.y1} - w);
        else
            t.y1 = Clamp(int64_t{r.y0} + w);
        r = t;
    };
    switch (code) {
    case 1:
        add(r.y1, dy);
        // On a page 200 wide and 100 high, a dy of 10 adds 20 to the width, giving 220 by 110 and
        // the same 2 to 1 ratio.
        if (proportional)
            add(r.x1, MulDivOf(dy, w, h));
        break;
    case 2:
        add(r.y0, dy);
        // Moving y0 up the axis shrinks the page, hence the opposite sign for the width; code 3
        // does the same with x0 and the height.
        if (proportional)
            add(r.x1, -MulDivOf(dy, w, h));
        break;
    case 3:
        add(r.x0, dx);
        if (proportional)
            add(r.y1, -MulDivOf(dx, h, w));
        break;
    case 4:
        add(r.x1, dx);
        if (proportional)
            add(r.y1, MulDivOf(dx, h, w));
        break;
    case 5:
    case 6:
    case 7:
    case 8: {
        // A corner: the edges it moves, and whether keeping the proportions
        // moves x against y (the corners on the rising diagonal).
        struct Corner {
            bool right, top, against;
        };
        // Rows for codes 5 to 8 in order, where top stands for the y1 edge. Codes 5 and 6 join x0
        // with y1 and x1 with y0, so growing the page moves x and y in opposite directions.
        static constexpr Corner kCorners[4] = {
            {false, true, true}, {true, false, true}, {true, true, false}, {false, false, false}};
        const Corner& c = kCorners[code - 5];
        // The pointer's own dx is discarded here and derived from dy alone, so the ratio stays
        // fixed whichever way the corner is pulled.
        if (proportional)
            dx = c.against ? -MulDivOf(dy, w, h) : MulDivOf(dy, w, h);
        add(c.right ? r.x1 : r.x0, dx);
        add(c.top ? r.y1 : r.y0, dy);
        break;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
        const Fixed v = code <= 10 ? dx : dy;
        // The page turns about its centre once the drag along the edge passes d in either
        // direction. With m = 100, a page from (0, 0) to (100, 200) becomes (-50, 50) to (150,
        // 150), still centred on (50, 100).
        if (v < -d || v > d) {
            add(r.x0, -(m / 2));
            add(r.x1, m / 2);
            add(r.y0, m / 2);
            add(r.y1, -(m / 2));
        }
        break;
    }
    case 13:
    case 14:
    case 15:
    case 16: {
        // The first row of the code whose drag condition holds names the
        // corner kept: (right, top) for a landscape and for a portrait page.
        struct Row {
            int16_t code;
            int16_t condition;
            bool landscapeRight, landscapeTop, portraitRight, portraitTop;
        };
        static constexpr Row kRows[8] = {
            {13, 0, true, false, false, false}, {13, 1, true, true, true, false},
            {14, 2, false, true, true, true},   {14, 3, false, false, false, true},
            {15, 4, false, false, true, false}, {15, 5, false, true, false, false},
            {16, 6, true, true, false, true},   {16, 7, true, false, true, true},
        };
        // The two conditions belonging to one code exclude each other, so at most one row applies.
        // If neither holds, as when both displacements are within d, the page keeps its rectangle.
        const bool conditions[8] = {dx > d && dy > -d,  dy < -d && dx < d, dx < -d && dy < d, dy > d && dx > -d,
                                    dx < -d && dy > -d, dy < -d && dx > -d, dx > d && dy < d,  dy > d && dx < d};
        for (const Row& row : kRows)
            if (row.code == code && conditions[row.condition]) {
                if (landscape)
                    turnAt(row.landscapeRight, row.landscapeTop);
                else
                    turnAt(row.portraitRight, row.portraitTop);
                break;
            }
        break;
    }
    default:
        break;
    }
    // A handle pulled past the opposite edge leaves the edges reversed: x0 = 120 with x1 = 100
    // becomes 100 to 120.
    r = Normalized(r);
    // The result is shifted back so that its low corner lies at (0, 0), keeping the new size.
    if (!editable)
        r = Offset(r, Clamp(-int64_t{r.x0}), Clamp(-int64_t{r.y0}));
    return r;
}

// Resets the former track before the document check, so a press without a document leaves the tool
// idle. It then brings pages_ and the document's selection into line, updates the selection for
// the press and sets the mode the later moves depend on.
void PageTool::TrackBegin(DocMan* doc, GrafView* view, FixedPoint point, uint16_t modifiers, int16_t clicks) {
    using namespace pagetool_detail;
    mode_ = kIdle;
    openPageSetup_ = false;
    tracking_ = false;
    dragStarted_ = false;
    selectionErased_ = false;
    invertedShown_ = false;
    outlines_.clear();
    if (!doc)
        return;
    view_ = view;
    pixel_ = view ? view->GetPixelSize() : kFixedOne;
    if (pixel_ <= 0)
        pixel_ = kFixedOne;
    SetHoverCursor(nullptr);
    doc->SnapPoint(&point, pixel_, kSnapPress);
    press_ = current_ = point;
    tracking_ = true;
    state_ = kBegun;
    const bool shift = modifiers & kModShift;
    List* selection = doc->GetSelection();
    // The document's selection decides: if it is empty, pages still listed by the tool are stale
    // and are dropped. If its first element is not a page element, that selection is cleared so
    // that pages and other elements are not selected together.
    if ((!selection || selection->Count() == 0) && pages_ && pages_->Count() > 0) {
        pages_->RemoveAll();
        PublishPageSelection(doc);
    } else if (selection && selection->Count() > 0 && !ObjectCast<PageElem>(selection->At(0))) {
        PublishUndrawSelection(doc);
        OPtr<MList> none(NewMList());
        doc->SetSelection(none.get(), true);
    }
    Object* page = FindPageAt(doc->GetPageList(), point, true);
    if (!shift)
        PublishUndrawSelection(doc);
    // Set before the hit test, which replaces it with the handle's exact position on a hit. A
    // handle drag is then measured from the handle itself, not from a press a pixel or two beside
    // it.
    reference_ = press_;
    pending_ = FixedRect{};
    // Kept for DrawFeedback, which gets no document to ask.
    editable_ = doc->IsEditable();
    const bool handleHit = HitTestHandles(doc, point) && HandleUsable(doc);
    // In a document that takes no elements the mode stays kIdle, so the moves and the release that
    // follow commit nothing.
    if (doc->AcceptsElements()) {
        if (page) {
            if (!pages_)
                pages_ = OPtr<MList>(NewMList());
            // In a document that is not editable, a press can still change the selection, but no
            // move begins.
            if (doc->IsEditable())
                mode_ = kMovingPages;
            // An unselected page joins the selection with Shift or replaces it without. On a page
            // already selected, a handle takes precedence over the move, and Shift without a
            // handle deselects it.
            if (pages_->IndexOf(page) < 0) {
                if (shift)
                    PublishUndrawSelection(doc);
                else
                    pages_->RemoveAll();
                pages_->Append(page);
            } else if (handleHit) {
                mode_ = kHandleDrag;
                // Starting from the page's present rectangle means a release without a drag finds
                // nothing changed in CommitHandleDrag.
                pending_ = PageGetRect(handlePage_);
            } else if (shift) {
                pages_->Remove(page);
                PublishUndrawSelection(doc);
            }
            PublishPageSelection(doc);
        } else if (handleHit) {
            // The handle zones reach beyond the page, so a handle can be hit where no page lies
            // under the pointer.
            mode_ = kHandleDrag;
            pending_ = PageGetRect(handlePage_);
            PublishPageSelection(doc);
        } else {
            if (!shift && pages_)
                pages_->RemoveAll();
            PublishUndrawSelection(doc);
            mode_ = kMarquee;
        }
    }
    RecomputeBounds();
    // Only noted here; TrackCleanup opens the dialog once the track is over.
    openPageSetup_ = clicks >= 2 && (modifiers & kModAlt);
}

// Corrects the dragged point in a fixed order: Shift's axis lock, snapping of the selection's
// corners, then the document bounds. Displacements are taken from press_, the position that
// bounds_ belongs to.
FixedPoint PageTool::AdjustPageDrag(DocMan* doc, FixedPoint point, uint16_t modifiers) const {
    using namespace pagetool_detail;
    const bool shift = modifiers & kModShift;
    if (shift)
        point = OneAxis(point, press_);
    const Fixed dx = Clamp(int64_t{point.x} - press_.x);
    const Fixed dy = Clamp(int64_t{point.y} - press_.y);
    FixedRect moved = Offset(bounds_, dx, dy);
    // Two opposite corners are snapped separately and the smaller real correction is used per
    // axis: if the low corner would shift x by 4 and the high one by -2, the point moves by -2.
    FixedPoint low{moved.x0, moved.y0};
    FixedPoint high{moved.x1, moved.y1};
    doc->SnapPoint(&low, pixel_, kSnapCorners);
    doc->SnapPoint(&high, pixel_, kSnapCorners);
    const Fixed cx = SmallerCorrection(low.x - moved.x0, high.x - moved.x1);
    const Fixed cy = SmallerCorrection(low.y - moved.y0, high.y - moved.y1);
    point.x = Clamp(int64_t{point.x} + cx);
    point.y = Clamp(int64_t{point.y} + cy);
    FixedRect area{};
    doc->GetBounds(&area);
    moved = Offset(bounds_, Clamp(int64_t{point.x} - press_.x), Clamp(int64_t{point.y} - press_.y));
    point = ClampToDocument(moved, area, point);
    // Snapping and clamping may have moved the point off the locked axis, so the lock is applied
    // again.
    if (shift)
        point = OneAxis(point, press_);
    return point;
}

void PageTool::TrackMove(DocMan* doc, FixedPoint point, uint16_t modifiers) {
    using namespace pagetool_detail;
    if (!tracking_ || !doc)
        return;
    current_ = point;
    state_ = kMoving;
    UpdateHoverCursor(doc, view_);
    if (!dragStarted_) {
        // The pointer has to leave a zone of 4.5 pixels on at least one axis before a drag begins.
        // Once it has begun, coming back into the zone does not end it.
        const int64_t zone = int64_t{pixel_} * 9 / 2;
        if (Magnitude(point.x - press_.x) <= zone && Magnitude(point.y - press_.y) <= zone)
            return;
        dragStarted_ = true;
        // The selection's highlight goes while the outlines are shown.
        if (mode_ == kMovingPages && !std::exchange(selectionErased_, true))
            PublishUndrawSelection(doc);
    }
    SetHoverCursor(nullptr);
    const bool moving = mode_ == kMovingPages;
    const bool handles = mode_ == kHandleDrag;
    // Turn codes, those above 8, take the raw point, since only the direction and distance of the
    // drag matter to them and not an exact edge.
    if (!(handles && handle_ > 8))
        doc->SnapPoint(&point, pixel_, (moving ? kSnapMovingPages : kSnapOtherDrag) + (handles ? 1 : 0));
    if (moving && pages_ && pages_->Count() > 0)
        point = AdjustPageDrag(doc, point, modifiers);
    if (handles && handlePage_ && view_) {
        // Computed twice: this first rectangle only shows how far the page would leave the
        // document, the point is pulled back by that much, and the second call gives the rectangle
        // kept in pending_. Turns need a drag of more than 15 pixels.
        const FixedRect r = ApplyHandleDrag(doc->IsEditable(), PageGetRect(handlePage_), handle_,
                                            Clamp(int64_t{point.x} - reference_.x),
                                            Clamp(int64_t{point.y} - reference_.y), modifiers,
                                            Clamp(int64_t{pixel_} * 15));
        FixedRect area{};
        doc->GetBounds(&area);
        point = ClampToDocument(r, area, point);
        pending_ = ApplyHandleDrag(doc->IsEditable(), PageGetRect(handlePage_), handle_,
                                   Clamp(int64_t{point.x} - reference_.x), Clamp(int64_t{point.y} - reference_.y),
                                   modifiers, Clamp(int64_t{pixel_} * 15));
    }
    current_ = point;
    // Remembered so that DrawFeedback applies the same proportions as this move.
    modifiers_ = modifiers;
}

// Grows a rectangle that is too small by moving x1 and y1, then requires it to lie within the
// document and clear of the other pages. The size is raised first so that the tests see the final
// rectangle. The caller's rectangle is written only on success, and an all-zero one is rejected.
bool PageTool::PendingRectValid(DocMan* doc, FixedRect* rect) const {
    using namespace pagetool_detail;
    FixedRect r = *rect;
    if (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0)
        return false;
    if (int64_t{r.x1} - r.x0 < kMinPageSide)
        r.x1 = Clamp(int64_t{r.x0} + kMinPageSide);
    if (int64_t{r.y1} - r.y0 < kMinPageSide)
        r.y1 = Clamp(int64_t{r.y0} + kMinPageSide);
    FixedRect area{};
    doc->GetBounds(&area);
    if (!FixedRectContainsRect(area, r))
        return false;
    MList* all = doc->GetPageList();
    for (int32_t i = 0; all && i < all->Count(); ++i)
        if (all->At(i) != handlePage_ && Overlap(r, PageGetRect(all->At(i))))
            return false;
    *rect = r;
    return true;
}

// Turns pending_ into a single modify command on a clone of the page, so the page itself is not
// edited here. An invalid rectangle ends the drag without any change.
void PageTool::CommitHandleDrag(DocMan* doc) {
    FixedRect r = pending_;
    if (!handlePage_ || !PendingRectValid(doc, &r))
        return;
    Object* page = handlePage_;
    doc->SetValue("CurrentPage", page);
    const FixedRect old = PageGetRect(page);
    const Fixed oldW = old.x1 - old.x0, oldH = old.y1 - old.y0;
    const Fixed newW = r.x1 - r.x0, newH = r.y1 - r.y0;
    const bool sizeChanged = newW != oldW || newH != oldH;
    const bool swapped = newW == oldH && newH == oldW;
    const bool moved = r.x0 != old.x0 || r.y0 != old.y0;
    // A handle pressed and let go without a change writes nothing (the
    // paper kind of the page stays as it was).
    if (!sizeChanged && !moved)
        return;
    OPtr<Object> copy(page->Clone());
    // An exact exchange, such as 100 by 200 becoming 200 by 100, keeps the page kind; any other
    // outcome sets it to 0.
    if (!swapped)
        PutTagInt(copy.get(), tag::kPageKind, 0);
    if (moved) {
        const Fixed dx = r.x0 - old.x0, dy = r.y0 - old.y0;
        PutTagFixed(copy.get(), tag::kPageX, r.x0);
        PutTagFixed(copy.get(), tag::kPageY, r.y0);
        PutTagFixed(copy.get(), tag::kPagePrintX, r.x0);
        PutTagFixed(copy.get(), tag::kPagePrintY, r.y0);
        // Shifted by the move rather than set to the new corner, so a distance already present
        // between the placed position and the page is kept: 12 beside a page at 10 becomes 32 when
        // the page goes to 30.
        PutTagFixed(copy.get(), tag::kPagePlacedX, GetTagFixed(page, tag::kPagePlacedX) + dx);
        PutTagFixed(copy.get(), tag::kPagePlacedY, GetTagFixed(page, tag::kPagePlacedY) + dy);
    }
    PutTagFixed(copy.get(), tag::kPageWidth, newW);
    PutTagFixed(copy.get(), tag::kPageHeight, newH);
    OPtr<AssocCmd> command = ModifyPageCmd(doc, GetCommandName(kModifyPageItem), page, copy.get(), false);
    if (command)
        DoCommandUnlessEmpty(doc, command.get());
}

// The mode, the tracking flag and the view are taken and cleared before any commit, so a command
// that throws does not leave the tool in the middle of a track.
void PageTool::TrackEnd(DocMan* doc, uint16_t modifiers) {
    const Mode mode = mode_;
    mode_ = kIdle;
    const bool wasTracking = std::exchange(tracking_, false);
    GrafView* view = std::exchange(view_, nullptr);
    if (!wasTracking || !doc)
        return;
    // The track has ended: the status line is emptied.
    state_ = kEnded;
    SetToolbarStatusText("");
    if (mode == kMarquee) {
        // Ordered by minimum and maximum, so the marquee works whichever way it was dragged.
        const FixedRect marquee{std::min(press_.x, current_.x), std::min(press_.y, current_.y),
                                std::max(press_.x, current_.x), std::max(press_.y, current_.y)};
        OPtr<List> inside(PagesInRect(doc->GetPageList(), marquee, true));
        if (!pages_)
            pages_ = OPtr<MList>(NewMList());
        if (!(modifiers & kModShift))
            pages_->RemoveAll();
        for (int32_t i = 0; inside && i < inside->Count(); ++i) {
            Object* page = inside->At(i);
            // With Shift the pages inside are toggled: with A and B selected, a marquee over B and
            // C leaves A and C. Without it the list has just been emptied, so they are simply
            // added.
            if (!(modifiers & kModShift) || pages_->IndexOf(page) < 0)
                pages_->Append(page);
            else
                pages_->Remove(page);
        }
        PublishPageSelection(doc);
        RecomputeBounds();
    } else if (mode == kMovingPages && pages_ && pages_->Count() > 0) {
        const int64_t dx = int64_t{current_.x} - press_.x;
        const int64_t dy = int64_t{current_.y} - press_.y;
        // current_ already carries the snapping and clamping of the last move; the fit against
        // other pages is checked in this call.
        MoveSelectedPages(doc, pagetool_detail::Clamp(dx), pagetool_detail::Clamp(dy));
        RecomputeBounds();
        UpdateHoverCursor(doc, view);
    } else if (mode == kHandleDrag) {
        CommitHandleDrag(doc);
        handlePage_ = nullptr;
        PublishPageSelection(doc);
        RecomputeBounds();
    }
}

// Redraws the feedback from the current state and rebuilds outlines_ with one rectangle per
// selected page. In a handle drag the page being resized shows its new rectangle and the other
// selected pages their present ones. Page outlines wait for the drag to start; a marquee does not.
void PageTool::DrawFeedback(DrawEnvZero* env) {
    using namespace pagetool_detail;
    outlines_.clear();
    if (!env)
        return;
    if (mode_ == kMarquee) {
        const FixedRect marquee{std::min(press_.x, current_.x), std::min(press_.y, current_.y),
                                std::max(press_.x, current_.x), std::max(press_.y, current_.y)};
        env->FrameRect(marquee, 0, false);
        return;
    }
    if (!dragStarted_ || !tracking_ || !pages_ || pages_->Count() == 0 ||
        (mode_ != kMovingPages && mode_ != kHandleDrag))
        return;
    const Fixed dx = Clamp(int64_t{current_.x} - reference_.x);
    const Fixed dy = Clamp(int64_t{current_.y} - reference_.y);
    auto* twoBuffers = dynamic_cast<DrawEnvDouble*>(env);
    for (int32_t i = 0; i < pages_->Count(); ++i) {
        Object* page = pages_->At(i);
        FixedRect r = PageGetRect(page);
        if (mode_ == kMovingPages) {
            r = Offset(r, dx, dy);
        } else if (page == handlePage_) {
            r = ApplyHandleDrag(editable_, r, handle_, dx, dy, modifiers_, Clamp(int64_t{pixel_} * 15));
            pending_ = r;
        }
        outlines_.push_back(r);
        if (twoBuffers) {
            uint16_t color[3] = {kOutlineColor[0], kOutlineColor[1], kOutlineColor[2]};
            twoBuffers->AccessColor(color, false);
        }
        // When a side is under two pixels, the opposite edges would nearly coincide, so a single
        // diagonal line is drawn instead.
        if (int64_t{r.x1} - r.x0 < 2 * int64_t{pixel_} || int64_t{r.y1} - r.y0 < 2 * int64_t{pixel_}) {
            env->MoveTo(FixedPoint{r.x0, r.y0});
            env->LineTo(FixedPoint{r.x1, r.y1});
        } else {
            env->MoveTo(FixedPoint{r.x0, r.y0});
            env->LineTo(FixedPoint{r.x0, r.y1});
            env->LineTo(FixedPoint{r.x1, r.y1});
            env->LineTo(FixedPoint{r.x1, r.y0});
            env->ClosePath();
        }
        env->StrokePath();
    }
}

// Replaces the document's selection with the elements belonging to pages_; pages without an
// element are passed over. An empty list clears the document's selection.
void PageTool::PublishPageSelection(DocMan* doc) {
    if (!doc)
        return;
    OPtr<MList> elements(NewMList());
    for (int32_t i = 0; pages_ && i < pages_->Count(); ++i)
        if (Object* element = FindPageElemOf(doc, pages_->At(i)))
            elements->Append(element);
    doc->SetSelection(elements.get(), true);
    doc->SnapshotSelection(false, false);
    doc->NotifyChanges(true);
    // Read back from the document after SetSelection, so the value names the selection the
    // document now holds.
    doc->SetValue("CurrentSelection", doc->GetSelection());
}

// Ends the track without committing anything. The selected pages stay, and so does openPageSetup_,
// which TrackCleanup reads after calling this.
void PageTool::CancelTrack() {
    mode_ = kIdle;
    tracking_ = false;
    state_ = kEnded;
    view_ = nullptr;
    handlePage_ = nullptr;
    invertedShown_ = false;
    outlines_.clear();
}

// --- The tool protocol: the view's dispatch drives the page tool

Tool* PageTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    try {
        TrackBegin(doc, view, FixedPoint{x, y}, pagetool_detail::Keys(), ClickCount(clickInfo));
    } catch (...) {
        // A failed press must not leave tracking_ set, or later moves and hovers would act on a
        // half-begun track. The exception then goes on to the caller.
        CancelTrack();
        throw;
    }
    return this;
}

int32_t PageTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t word = Tool::TrackMove(x, y, doc);
    TrackMove(doc, FixedPoint{x, y}, pagetool_detail::Keys());
    return word;
}

// The ruler marks are erased before the commit, so they go even when a command fails. An
// ExceptionRec is reported here instead of passed on, and the base class still gets to finish the
// track.
void PageTool::TrackEnd(DocMan* doc, GrafView* view) {
    if (RulerMgr* rulers = view ? pagetool_detail::RulersOf(view) : nullptr)
        rulers->EraseMarks();
    try {
        TrackEnd(doc, pagetool_detail::Keys());
    } catch (const ExceptionRec& e) {
        // The page commands report under the name of the move.
        CancelTrack();
        PostError(e.code(), 0, GetCommandName(kMovePagesItem));
    }
    Tool::TrackEnd(doc, view);
}

void PageTool::TrackCleanup() {
    // A release without commit (or a failed press) gives the track up.
    if (tracking_)
        CancelTrack();
    PointerTool::TrackCleanup();
    // An Alt double-click opens the page-size dialog once the track is
    // over, except in master-page and symbol documents.
    if (std::exchange(openPageSetup_, false)) {
        DocMan* doc = GetCurrentDocMan();
        if (doc && !doc->IsKindOf(classid::kBaseDocMan) && g_pageSizeDialog) {
            const MList* pages = GetSelectedPages();
            g_pageSizeDialog(doc, pages && pages->Count() > 0 ? kPageSizeDialogSelected : kPageSizeDialogCurrent);
        }
    }
}

void PageTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    DrawFeedback(env);
}

void PageTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero*) {
    Hover(doc, view, FixedPoint{x, y});
}

}  // namespace iw
