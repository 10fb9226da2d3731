/*
 * Drags the picked elements, points or handles and commits the result as a move, a copy or a plain
 * click. Taking over a track resets the shared tool and decides whether an image of the elements
 * may follow the pointer. Motions inside a small threshold are held back; later ones are snapped
 * and stored. Feedback then shows the image, the elements' own drag drawing or just a frame, and
 * the release commits from the stored points and the copy flag. The idle call, timed by the
 * double-click interval, marks a press that rested, which lowers the threshold and keeps the image
 * allowed.
 */
#include "tools/DragPartTool.h"

#include "tools/ArrowEditTools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Core/Command/TransformBuilders.h"
#include "Core/Command/XformCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Group.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/Rulers.h"
#include "Win/View/ToolPopupMenu.h"
#include "Win/View/TrkDisp.h"
#include "tools/ModifierServices.h"
#include "tools/ToolInstances.h"
#include "platform/app.h"
#include "platform/base.h"
#include "platform/gfx.h"

namespace iw {

IW_REGISTER_CLASS(DragPartTool);

namespace dragparttool_detail {

// TakeOverTrack repeats the 10 as its fallback for an unset value, so the two numbers have to
// change together.
PrefDefault gPreviewDragLimit("PreviewDragLimit", "10");
PrefDefault gEnableQuickCopy("EnableQuickCopy", "Yes");

// Holds the shared instance; Init answers it and GetDragPartTool fills it.
struct DragPartToolState : RuntimeState {
    OPtr<DragPartTool> tool;
};

DragPartToolState& TheState() {
    return Runtime::Get().State<DragPartToolState>();
}

// A preference that is "Yes" when it was never set.
bool PrefOnByDefault(std::string_view name) {
    return !GetPrefValue(name) || GetPrefBool(name);
}

// "Yes" on the document's board (the snap switches).
bool DocFlag(DocMan* doc, std::string_view key) {
    // No document, no value, or a value that is not text all read as off.
    Object* value = doc ? doc->GetValue(key) : nullptr;
    auto* text = ObjectCast<MString>(value);
    return text && MStringIsYes(text);
}

// The elements of a drag set: a list's members, or the element itself.
std::vector<Element*> ElementsOf(Object* set) {
    // Null and non-element members are skipped, so the result can be shorter than the list's own
    // count. A null set gives an empty vector.
    std::vector<Element*> out;
    if (auto* list = ObjectCast<MList>(set)) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* e = ObjectCast<Element>(list->At(i)))
                out.push_back(e);
    } else if (auto* e = ObjectCast<Element>(set)) {
        out.push_back(e);
    }
    return out;
}

// Whether the element moves as a whole: a path with some but not all of
// its points selected does not; every other element does.
bool IsWhole(Element* e) {
    auto* path = ObjectCast<Path>(e);
    if (!path)
        return true;
    return path->CountSelectedPoints() == 0 || path->IsWholeSelected();
}

bool Moved(FixedPoint a, FixedPoint b) {
    return a.x != b.x || a.y != b.y;
}

// The selection snapshot as published: rebuilt from the order list, the
// summary marked for recomputing, the change announced.
void CommitSelection(DocMan* doc) {
    // The announcement comes last, so whoever reacts to it finds the rebuilt snapshot.
    doc->SnapshotSelection(true, true);
    doc->MarkSelectionStale(true);
    doc->NotifyChanges(false);
}

// Has no notion of an empty rectangle: joining with an all-zero one would stretch the box to the
// origin. Callers therefore track whether they have a first box yet.
FixedRect Union(const FixedRect& a, const FixedRect& b) {
    return FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The sub-part code that moves a path's selected points.
constexpr int32_t kPartSelectedPoints = 0x200000;

TransformRecord Translation(FixedPoint d, uint16_t options) {
    TransformRecord record;
    MtxSetTranslate(record.matrix, d.x, d.y);
    record.options = options;
    return record;
}

}  // namespace dragparttool_detail

// --- The preview image

DragPreviewImage::~DragPreviewImage() {
    ReleaseObj(std::exchange(canvas_, nullptr));
}

// Draws the elements once into an off-screen canvas that can then be moved as a block. The old
// image goes first, so a failure leaves none. Answers false when no element has a usable box, the
// pixel size is not positive or the image would be too large; an exception from drawing is passed
// on.
bool DragPreviewImage::Build(Object* elements, Fixed pixelSize, bool previewMode) {
    using namespace dragparttool_detail;
    ReleaseObj(std::exchange(canvas_, nullptr));
    width_ = height_ = 0;
    const std::vector<Element*> list = ElementsOf(elements);
    FixedRect box{};
    bool any = false;
    for (Element* e : list) {
        FixedRect r{};
        if (!e->GetBBox(3, &r) || r.x1 < r.x0 || r.y1 < r.y0)
            continue;
        box = any ? Union(box, r) : r;
        any = true;
    }
    if (!any || pixelSize <= 0)
        return false;
    // Whole pixels around the box, one more on each side for the strokes'
    // anti-aliased edges.
    const double px = FixedToDouble(pixelSize);
    // A box 100 units wide at a pixel size of 0.5 takes 200 pixels plus 2, so 202.
    const double w = std::ceil((FixedToDouble(box.x1) - FixedToDouble(box.x0)) / px) + 2;
    const double h = std::ceil((FixedToDouble(box.y1) - FixedToDouble(box.y0)) / px) + 2;
    // Compared as doubles, before the casts, so a huge box cannot overflow the integers.
    if (w > kMaxSide || h > kMaxSide)
        return false;
    width_ = static_cast<int32_t>(w);
    height_ = static_cast<int32_t>(h);
    // The box grows to match the canvas: x from 100 to 200 at pixel size 0.5 becomes 99.5 to
    // 200.5, which is the 202 pixels computed above.
    box.x0 -= pixelSize;
    box.y0 -= pixelSize;
    box.x1 = box.x0 + DoubleToFixed(w * px);
    box.y1 = box.y0 + DoubleToFixed(h * px);
    // Pixels per document unit, so a pixel size of 0.5 gives a scale of 2.
    const Fixed scale = FixedDiv(kFixedOne, pixelSize);
    OffscreenCanvas* canvas = NewOffscreenCanvas(FixedPoint{box.x0, box.y0}, FixedPoint{scale, scale},
                                                 FixedRect{0, 0, width_ * kFixedOne, height_ * kFixedOne}, 32);
    OPtr<OffscreenCanvas> hold(canvas);
    // Each path out of the drawing pops this port again, the exception path included; otherwise
    // later drawing would land in the preview canvas.
    PortPush();
    try {
        PortSetCanvas(canvas);
        PortForceFocus();
        // White has all its bits set, which an and-combination leaves unchanged, so the area
        // around the elements does not cover the view when the image is drawn with
        // kSourceAndDestination.
        if (plat::DC* dc = canvas->GetHDC())
            dc->fillRect(plat::Rect{0, 0, width_, height_}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        DrawInfo info;
        info.boundsFilter = box;
        info.drawMode = previewMode ? kDrawPreview : kDrawKeyline;
        // Elements without a usable box were left out of the measuring but are still drawn,
        // clipped to the canvas.
        for (Element* e : list)
            e->Draw(info);
    } catch (...) {
        PortPop();
        width_ = height_ = 0;
        throw;
    }
    PortPop();
    // The local holder gives up its reference at the end of the method; the member needs its own,
    // which the destructor or the next Build releases.
    canvas_ = hold.get();
    RetainObj(canvas_);
    bounds_ = box;
    mode_ = previewMode;
    return true;
}

void DragPreviewImage::DeviceTopLeft(Fixed dx, Fixed dy, int32_t* x, int32_t* y) const {
    // The port's user matrix maps document points to the canvas's pixels
    // (the canvas's own mapping is part of it).
    FixedPoint topLeft{};
    // Uses the box's y1 because document y grows upwards and the image is placed by its top edge.
    // The port drawn to must be current, since its matrix does the mapping. The result is rounded
    // so that the image lands on whole pixels.
    PortTransformPoint(bounds_.x0 + dx, bounds_.y1 + dy, topLeft);
    *x = FixedRoundWhole(topLeft.x) >> 16;
    *y = FixedRoundWhole(topLeft.y) >> 16;
}

void DragPreviewImage::DrawMoved(Fixed dx, Fixed dy, int16_t mode) const {
    // The port's own clip on the device first.
    PortForceFocus();
    MCanvas* target = PortGetCanvas();
    if (!canvas_ || !target || !target->GetHDC())
        return;
    int32_t x = 0, y = 0;
    DeviceTopLeft(dx, dy, &x, &y);
    canvas_->BlitTo(target, 0, 0, width_, height_, x, y, mode);
}

// With a DrawEnvDouble the image is simply drawn. Otherwise the calls work in pairs: the first at
// an offset saves the pixels below and draws, the second at the same offset puts them back. Calls
// at (10, 0), (10, 0), (12, 0) thus draw, erase and draw again. The caller has to erase the old
// offset before passing a new one, because only a matching offset restores anything.
void DrawPreviewFeedback(const DragPreviewImage& image, GrafView*, DrawEnvZero* env, FixedPoint d, bool moved,
                         Fixed, PreviewOnScreen* state) {
    constexpr int16_t kCopy = 0, kSourceAndDestination = 2;
    if (!env || !state)
        return;
    if (ObjectCast<DrawEnvDouble>(env)) {
        if (moved)
            image.DrawMoved(d.x, d.y, kSourceAndDestination);
        return;
    }
    PortForceFocus();
    MCanvas* target = PortGetCanvas();
    if (!target || !target->GetHDC())
        return;
    // Comes before the test of moved, so an image on screen can be erased whatever that flag says.
    if (state->shown && state->offset.x == d.x && state->offset.y == d.y) {
        if (auto* under = ObjectCast<MCanvas>(state->under.get()))
            under->BlitTo(target, 0, 0, image.GetWidth(), image.GetHeight(), state->x, state->y, kCopy);
        state->shown = false;
        return;
    }
    if (!moved)
        return;
    // Made once and reused for later positions. It has the image's size, which is why DropPreview
    // discards both together.
    if (!state->under) {
        OffscreenCanvas* under = NewOffscreenCanvas(
            FixedPoint{0, 0}, FixedPoint{kFixedOne, kFixedOne},
            FixedRect{0, 0, image.GetWidth() * kFixedOne, image.GetHeight() * kFixedOne}, 32);
        state->under = OPtr<Object>(under);
    }
    auto* under = ObjectCast<MCanvas>(state->under.get());
    if (!under)
        return;
    // The pixel position is kept in the state, so the restoring call writes back to exactly where
    // the pixels came from.
    image.DeviceTopLeft(d.x, d.y, &state->x, &state->y);
    // Has to run before the image is drawn, or the saved pixels would contain the image itself.
    target->BlitTo(under, state->x, state->y, image.GetWidth(), image.GetHeight(), 0, 0, kCopy);
    image.DrawMoved(d.x, d.y, kSourceAndDestination);
    state->shown = true;
    state->offset = d;
}

// --- DragPartTool

DragPartTool::DragPartTool(const DragPartTool& other)
    : PointerTool(other),
      dragBounds_(other.dragBounds_),
      previewBounds_(other.previewBounds_),
      arrowCursor_(other.arrowCursor_),
      moveCursor_(other.moveCursor_),
      quickCopyCursor_(other.quickCopyCursor_),
      previewLimit_(other.previewLimit_),
      holdState_(other.holdState_),
      previewAllowed_(other.previewAllowed_),
      wholeDrag_(other.wholeDrag_),
      copy_(other.copy_) {
    // The copy shares the cursors and takes its own references. The preview image and the saved
    // screen pixels are not copied; they belong to the running drag.
    RetainObj(arrowCursor_);
    RetainObj(moveCursor_);
    RetainObj(quickCopyCursor_);
}

DragPartTool::~DragPartTool() {
    ReleaseObj(std::exchange(arrowCursor_, nullptr));
    ReleaseObj(std::exchange(moveCursor_, nullptr));
    ReleaseObj(std::exchange(quickCopyCursor_, nullptr));
}

Object* DragPartTool::Init(int32_t classId) {
    dragparttool_detail::DragPartToolState& state = dragparttool_detail::TheState();
    // Answers the shared tool when this is a second instance, so the caller must use the returned
    // pointer. While the getter is still making the first one, the slot is empty and this test
    // fails.
    if (classId == classid::kDragPartTool && state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = PointerTool::Init(classId);
    // Retains the new cursor before releasing the old, which also covers loading the same cursor
    // twice.
    auto load = [](MCursor*& slot, const char* name) {
        MCursor* cursor = LoadToolCursorQuietly(name);
        RetainObj(cursor);
        ReleaseObj(std::exchange(slot, cursor));
    };
    load(arrowCursor_, "arrow");
    load(moveCursor_, "move");
    load(quickCopyCursor_, "quickcopy");
    SetDefaultCursor(arrowCursor_);
    return self;
}

int32_t DragPartTool::DragSetCount() const {
    return static_cast<int32_t>(dragparttool_detail::ElementsOf(dragSet_.get()).size());
}

// The right button counts as a copy key whatever the preference says; only Alt depends on it.
bool DragPartTool::CopyKeysDown() {
    using namespace dragparttool_detail;
    // Inside the arrowhead editor Alt does not copy.
    const bool alt = IsModifierDown(kModAlt) && PrefOnByDefault("EnableQuickCopy") && !ArrowheadEditorRunning();
    return alt || IsModifierDown(kModRightButton);
}

// Document distance that equals a fixed number of screen pixels at any zoom: 4.5 pixels at first,
// 2.5 once the press has rested. At a pixel size of 0.5 that is 2.25 and 1.25 units.
Fixed DragPartTool::Threshold() const {
    return idleSeen_ ? pixelSize_ * 5 / 2 : pixelSize_ * 9 / 2;
}

// The saved pixels only fit the image they were taken for, so image, screen state and bounds are
// cleared together.
void DragPartTool::DropPreview() {
    preview_.reset();
    onScreen_ = PreviewOnScreen{};
    previewBounds_ = FixedRect{};
}

void DragPartTool::TrackCleanup() {
    DropPreview();
    PointerTool::TrackCleanup();
}

void DragPartTool::TakeOverTrack(Fixed, Fixed, DocMan*, int32_t clickInfo, GrafView* view) {
    using namespace dragparttool_detail;
    // The instance is shared, so everything the last drag left behind is reset before the new one
    // is examined.
    started_ = idleSeen_ = selectionErased_ = previewFailed_ = false;
    altAtFirstMotion_ = firstMotionSeen_ = altReleased_ = committedCommand_ = false;
    copy_ = false;
    menuChoice_ = 0;
    dragView_ = view;
    const int32_t limit = GetPrefValue("PreviewDragLimit") ? GetPrefInteger("PreviewDragLimit") : 10;
    // Clamped before it is narrowed, so 100000 becomes 32767 instead of wrapping. A limit of 0
    // rules out the image for any non-empty set, unless releasing Alt asks for it later.
    previewLimit_ = static_cast<int16_t>(std::clamp<int32_t>(limit, INT16_MIN, INT16_MAX));
    clickInfo_ = static_cast<int16_t>(clickInfo);
    DropPreview();
    previewAllowed_ = wholeDrag_ = previewToggled_ = false;
    previewMode_ = false;
    dragBounds_ = FixedRect{};
    if (dragSet_) {
        const std::vector<Element*> elements = ElementsOf(dragSet_.get());
        // Collects the joint box and checks that no path is only partly selected. With the limit
        // at 10, ten whole elements may use the image and eleven may not. The permission is
        // provisional: TrackMove withdraws it when the drag starts too quickly.
        if (partCode_ == kPartWholeSelection && !handleFlag_) {
            bool any = false;
            bool whole = true;
            for (Element* e : elements) {
                FixedRect r{};
                if (e->GetBBox(0, &r)) {
                    dragBounds_ = any ? Union(dragBounds_, r) : r;
                    any = true;
                }
                whole = whole && IsWhole(e);
            }
            wholeDrag_ = whole;
            previewAllowed_ = whole && static_cast<int32_t>(elements.size()) <= previewLimit_;
        } else if (partCode_ == kPartOwnHandle) {
            // Counts as a whole drag although the bounds stay empty; code that needs a box tests
            // for that separately.
            wholeDrag_ = true;
        }
    }
    SetDefaultCursor(arrowCursor_);
    RepublishActiveTool();
    // Zero means that no press is waiting, so a clock that happens to read 0 is stored as 1.
    pressTime_ = plat::tickCount();
    if (pressTime_ == 0)
        pressTime_ = 1;
    // A group, blend or composite path waits for its first motion.
    Element* single = ObjectCast<Element>(dragSet_.get());
    if (auto* list = ObjectCast<MList>(dragSet_.get()); list && list->Count() == 1)
        single = ObjectCast<Element>(list->At(0));
    // Only a lone collector starts in the waiting state; a list with one member counts as that
    // member.
    holdState_ = single && single->IsKindOf(classid::kCollector) ? kHoldCollector : kHoldMoved;
    // Idle is wanted once the press has lasted a double-click interval; TrackEnd sets the timer
    // back to 0.
    if (view)
        view->SetIdleTimer(static_cast<int32_t>(plat::doubleClickTime()));
}

// Answers where the pointer counts as being after snapping. It relies on the modifier word and on
// the handle point and bounds fixed at the press, so TrackMove has to read the modifiers first.
FixedPoint DragPartTool::SnapMotion(DocMan* doc, FixedPoint p) {
    if (!doc)
        return p;
    // The perspective grid, while shown with "SnapToGrid" on: a whole drag
    // snaps the moved box's (x0, y1) corner to the grid and moves the point
    // with it, a partial drag the point itself; the ordinary snap runs only
    // when the grid did not snap.
    if (PerspectiveSnapEnabled(doc))
        if (PerspectiveGrid* grid = doc->GetActivePerspectiveGrid()) {
            Object* page = doc->GetValue("CurrentPage");
            // Without a current page the grid is laid out on a default rectangle of 612 by 792
            // units.
            const FixedRect pageRect = page ? PageGetRect(page) : FixedRect{0, 0, 612 * kFixedOne, 792 * kFixedOne};
            PageGridRec geometry;
            grid->GetGeometry(pageRect, &geometry);
            GridLineCache& lines = EnsureGridLineCache(geometry, SnapTolerance());
            if (wholeDrag_) {
                // The corner is where the box would be with the unsnapped point. If it snaps from
                // (100, 200) to (103, 198), the pointer is moved by the same (3, -2).
                const FixedPoint corner{dragBounds_.x0 + p.x - handlePoint_.x, dragBounds_.y1 + p.y - handlePoint_.y};
                FixedPoint snapped = corner;
                if (lines.Snap(&snapped))
                    return FixedPoint{p.x + snapped.x - corner.x, p.y + snapped.y - corner.y};
            } else if (lines.Snap(&p)) {
                return p;
            }
        }
    doc->SnapPoint(&p, pixelSize_, wholeDrag_ ? 0x4F : 0x47);
    if (!wholeDrag_)
        return p;
    const bool relative = dragparttool_detail::DocFlag(doc, "RelativeGrid");
    // Constrained before the corners are worked out, so they are snapped from the place Shift
    // allows. It is applied again at the end, because the snap can pull the point off that
    // direction.
    if (modifiers_ & kToolModConstrain)
        p = ConstrainPoint(handlePoint_, p);
    FixedRect moved = dragBounds_;
    FixedRectOffset(moved, p.x - handlePoint_.x, p.y - handlePoint_.y);
    FixedPoint c0{moved.x0, moved.y0};
    FixedPoint c1{moved.x1, moved.y1};
    const FixedPoint before0 = c0, before1 = c1;
    doc->SnapPoint(&c0, pixelSize_, relative ? 0x82 : 0x83);
    doc->SnapPoint(&c1, pixelSize_, relative ? 0x8A : 0x8B);
    // One correction is chosen per axis. In x the x0 edge wins and the x1 edge counts only when x0
    // did not snap; in y the y1 edge wins over y0. If x0 snaps by 2 and x1 by -1, the box moves by
    // 2 and keeps its size.
    const Fixed dx = c0.x != before0.x ? c0.x - before0.x : c1.x - before1.x;
    const Fixed dy = c1.y != before1.y ? c1.y - before1.y : c0.y - before0.y;
    p.x += dx;
    p.y += dy;
    if (relative) {
        // The grid counts from where the drag began: the handle point's own
        // distance from the grid is taken back.
        FixedPoint h = handlePoint_;
        // If the handle point at 103 snaps to 100, its distance is -3, and subtracting that turns
        // a pointer at 120 into 123. The offset from the handle is then 20, so the elements move
        // by whole grid steps from where they were.
        doc->SnapPoint(&h, pixelSize_, 0x81);
        p.x -= h.x - handlePoint_.x;
        p.y -= h.y - handlePoint_.y;
    }
    if (modifiers_ & kToolModConstrain)
        p = ConstrainPoint(handlePoint_, p);
    return p;
}

// A cursor that failed to load is null and leaves the current one showing. The tool is republished
// only on a real change, as this runs on every motion.
void DragPartTool::SetCursorIfChanged(MCursor* cursor) {
    if (!cursor || cursor == GetDefaultCursor())
        return;
    SetDefaultCursor(cursor);
    RepublishActiveTool();
}

int32_t DragPartTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    using namespace dragparttool_detail;
    // The raw point first, which reads the modifier word.
    const FixedPoint last = current_;
    Tool::TrackMove(x, y, doc);
    // A choice made in the drop menu overrides the keys from then on.
    const bool copy = menuChoice_ ? menuChoice_ == kCopyChoice : CopyKeysDown();
    const bool copyChanged = copy != copy_;
    copy_ = copy;
    if (!started_) {
        const Fixed t = Threshold();
        // Both axes must stay within the threshold. At a pixel size of 1, a motion of (4, 4) is
        // held back and (5, 0) starts the drag; once Idle has run, 3 is enough. The widening to 64
        // bits keeps the subtraction from overflowing.
        if (std::abs(int64_t(x) - start_.x) <= t && std::abs(int64_t(y) - start_.y) <= t) {
            // Inside the threshold the drag stays where it began.
            current_ = last;
            return modifiers_;
        }
        started_ = true;
        // Settles the provisional permission once, as the drag starts: the image stays allowed
        // only if the press rested for the double-click interval. A quick whole drag falls back to
        // the frame.
        if (pressTime_ != 0 && previewAllowed_)
            previewAllowed_ = idleSeen_ || plat::tickCount() - pressTime_ > plat::doubleClickTime();
        pressTime_ = 0;
    }
    // A collector that rested long enough is already in kHoldStill and keeps that state for the
    // whole drag; only one still waiting changes here.
    if (holdState_ == kHoldCollector && Moved(FixedPoint{x, y}, start_))
        holdState_ = kHoldMoved;
    const bool alt = IsModifierDown(kModAlt);
    if (!firstMotionSeen_) {
        firstMotionSeen_ = true;
        altAtFirstMotion_ = alt;
    } else if (altAtFirstMotion_ && !alt && !altReleased_) {
        altReleased_ = true;
        previewToggled_ = true;
    }
    ReleaseObj(ExchangeHoverCursor(nullptr));
    const FixedPoint p = SnapMotion(doc, FixedPoint{x, y});
    // Puts back the last accepted point, so the second base call sees the previous snapped
    // position and not the raw one passed at the top.
    current_ = last;
    Tool::TrackMove(p.x, p.y, doc);
    const bool moved = dragparttool_detail::Moved(current_, start_);
    MCursor* shown = GetDefaultCursor();
    // The copy cursor waits for real motion of a whole selection. Without copying, a move cursor
    // already showing is left alone, which preserves the one Idle may have set.
    if (copy_) {
        if (moved && partCode_ == kPartWholeSelection && shown != quickCopyCursor_)
            SetCursorIfChanged(quickCopyCursor_);
    } else if (moved && !handleFlag_ && previewAllowed_) {
        SetCursorIfChanged(moveCursor_);
    } else if (shown != moveCursor_) {
        SetCursorIfChanged(arrowCursor_);
    }
    // A copy acts on the document's selection, a move on the drag set. When their counts differ,
    // or the set is not a list, the image may show the wrong elements and is dropped; the next
    // feedback can build another.
    if (copyChanged && preview_) {
        List* selection = doc ? doc->GetSelection() : nullptr;
        auto* list = ObjectCast<MList>(dragSet_.get());
        if (!list || !selection || list->Count() != selection->Count())
            DropPreview();
    }
    return modifiers_;
}

// Runs while the button is held. A press time that is not zero means the threshold has not been
// passed, so the move cursor tells the user that the drag will carry the image.
void DragPartTool::Idle() {
    MCursor* candidate = nullptr;
    const bool still = !dragparttool_detail::Moved(current_, start_);
    if (pressTime_ != 0 && previewAllowed_ && !handleFlag_ && still)
        candidate = moveCursor_;
    idleSeen_ = true;
    if (still && holdState_ == kHoldCollector) {
        holdState_ = kHoldStill;
        candidate = moveCursor_;
    }
    if (candidate)
        SetCursorIfChanged(candidate);
}

void DragPartTool::BuildPreview(bool mode) {
    // The selection is what copies; a clip group's clipping path stays out
    // of its image (its members are drawn).
    Object* source = dragSet_.get();
    OPtr<MList> members;
    // Works on a temporary list, so the drag set keeps its clip groups whole. A drag set that is a
    // bare element is passed on as it is.
    if (auto* list = ObjectCast<MList>(source)) {
        members = NewMList(classid::kElement);
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* e = ObjectCast<Element>(list->At(i));
            if (auto* clip = ObjectCast<ClipGroup>(e)) {
                for (int16_t k = 1; k < clip->GetCount(); ++k)
                    members->Append(clip->GetElem(k));
            } else if (e) {
                members->Append(e);
            }
        }
        source = members.get();
    }
    auto image = std::make_unique<DragPreviewImage>();
    try {
        if (!image->Build(source, pixelSize_, mode)) {
            // Remembered until the next drag, so feedback does not repeat a failing build on every
            // motion.
            previewFailed_ = true;
            DropPreview();
            return;
        }
    } catch (const ExceptionRec&) {
        previewFailed_ = true;
        DropPreview();
        return;
    }
    // Replaces the previous image only after the new one has been built completely.
    preview_ = std::move(image);
    previewBounds_ = preview_->GetBounds();
}

void DragPartTool::DrawFeedback(GrafView* view, DrawEnvZero* env) {
    using namespace dragparttool_detail;
    if (!env)
        return;
    // Both sides must be empty: a horizontal line, with width but no height, still gets feedback.
    const bool emptyBounds = dragBounds_.x1 <= dragBounds_.x0 && dragBounds_.y1 <= dragBounds_.y0;
    if (partCode_ == kPartWholeSelection && !handleFlag_ && emptyBounds)
        return;
    if (!started_ || (state_ != kMoving && state_ != kHovering))
        return;
    DocMan* doc = view ? view->GetDocMan() : nullptr;
    // Done once per drag, at the first feedback that has a document. TrackEnd uses the flag to
    // decide whether the selection must be drawn again.
    if (!selectionErased_ && doc) {
        doc->SetValue("UndrawSelection", nullptr);
        selectionErased_ = true;
    }
    // The view's drawing flags choose between the two image modes, and a released Alt inverts the
    // choice. When the wanted mode changes, the image is built again.
    if (previewAllowed_) {
        bool wanted = viewDrawFlags_ > 1;
        if (previewToggled_)
            wanted = viewDrawFlags_ < 2;
        previewMode_ = wanted;
        if ((!preview_ || preview_->GetMode() != wanted) && !previewFailed_)
            BuildPreview(wanted);
    } else if (previewToggled_ && (!preview_ || !preview_->GetMode()) && !previewFailed_) {
        previewMode_ = true;
        BuildPreview(true);
    }
    const FixedPoint d = GetOffset();
    // The pixels saved below the image belong to one view, so other views take the paths below.
    if (preview_ && view == dragView_) {
        DrawPreviewFeedback(*preview_, view, env, d, dragparttool_detail::Moved(current_, start_), pixelSize_,
                            &onScreen_);
        return;
    }
    // Elements draw themselves here when the image could not be built, when this is another view,
    // or when the drag is partial. What remains for the frame is a whole drag that was refused the
    // image.
    if (partCode_ == kPartOwnHandle || previewAllowed_ || !wholeDrag_ || previewToggled_) {
        const TransformRecord move = Translation(d, 0);
        std::vector<Element*> elements = ElementsOf(dragSet_.get());
        for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
            Element* e = *it;
            int32_t part = partCode_;
            const bool pathLike = e->IsKindOf(classid::kPath) || IsPathLike(e);
            // Adapts the part to each element: one that is not path-like has no points to drag and
            // moves whole, while a partly selected path within a whole selection moves only its
            // selected points.
            if (!pathLike && part > 0 && (part & 0x200000))
                part = kPartWholeSelection;
            else if (part == kPartWholeSelection && !IsWhole(e))
                part = kPartSelectedPoints;
            e->DrawPartDrag(part, modifiers_, move, env, holdState_ == kHoldStill);
        }
        return;
    }
    FixedRect moved = dragBounds_;
    FixedRectOffset(moved, d.x, d.y);
    // A box under two pixels in either direction would draw as a doubled line. At a pixel size of
    // 1, a box of 1.5 by 40 becomes one line between its opposite corners.
    if (moved.x1 - moved.x0 < 2 * pixelSize_ || moved.y1 - moved.y0 < 2 * pixelSize_) {
        env->DrawLine(moved.x0, moved.y0, moved.x1, moved.y1, false);
        return;
    }
    const FixedPoint corners[4] = {{moved.x0, moved.y0}, {moved.x1, moved.y0}, {moved.x1, moved.y1},
                                   {moved.x0, moved.y1}};
    env->FramePolygon(corners, 4);
}

// Leaves the last offset under "XformMove" for others to read, on the board GetBoard answers or
// else as text on the application's. With neither board it is dropped.
void DragPartTool::PublishOffset(FixedPoint offset) {
    Object* key = MNameIntern("XformMove");
    if (GetBoard()) {
        SetFixedPair(key, offset.x, offset.y);
    } else if (BlackBoard* app = GetAppBoard()) {
        OPtr<MString> text(FixedPointToMString(offset.x, offset.y));
        app->Set(key, text.get());
    }
}

// Handles a release without effective motion. Ordinary clicks only publish the selection; the two
// special cases concern a drag set that is a bare element picked by its own handle.
void DragPartTool::CommitClick(DocMan* doc) {
    using namespace dragparttool_detail;
    if (partCode_ == kPartOwnHandle && ClickCount(clickInfo_) == 1 && (modifiers_ & kToolModConstrain)) {
        // Shift on a lens's centre handle: the centre goes to the middle of
        // the handle point and the figure's corner.
        auto* figure = ObjectCast<Figure>(dragSet_.get());
        auto* lens = figure ? ObjectCast<LensFill>(figure->GetFill()) : nullptr;
        FixedPoint centre{};
        if (lens && lens->HasCenterPoint(&centre)) {
            FixedRect box{};
            figure->GetBBox(3, &box);
            // With the handle at (100, 100) and the box's (x0, y0) at (40, 60), the target is (70,
            // 80). A centre at (100, 100) is then moved by (-30, -20).
            const FixedPoint target{handlePoint_.x + (box.x0 - handlePoint_.x) / 2,
                                    handlePoint_.y + (box.y0 - handlePoint_.y) / 2};
            const FixedPoint t{target.x - centre.x, target.y - centre.y};
            OPtr<MList> list(NewMList(classid::kElement));
            list->Append(figure);
            TransformOptions options;
            options.mode = kPartOwnHandle;
            options.flags = modifiers_;
            options.tolerance = SnapTolerance();
            TransformOrRepeat(doc, CommandName(kMoveCommandItem), list.get(), Translation(t, TransformPreferenceBits()),
                              options, nullptr, nullptr, 0);
            committedCommand_ = true;
            PublishOffset(t);
        }
    }
    // Several clicks on a clip group's handle select its contents instead of the group. Member 0,
    // the clipping path, is left out. The old selection is undrawn first, while the document still
    // knows it.
    if (partCode_ == kPartOwnHandle && ClickCount(clickInfo_) > 1)
        if (auto* clip = ObjectCast<ClipGroup>(dragSet_.get())) {
            if (!selectionErased_) {
                doc->SetValue("UndrawSelection", nullptr);
                selectionErased_ = true;
            }
            if (OrderList* order = doc->GetOrderList()) {
                order->SelectAll(false);
                for (int16_t k = 1; k < clip->GetCount(); ++k)
                    order->SetSelected(clip->GetElem(k), true);
            }
        }
    CommitSelection(doc);
}

void DragPartTool::CommitMove(DocMan* doc) {
    using namespace dragparttool_detail;
    // One selected path-like element: Shift constrains once more at the
    // release, and the element's own transform then needs no Shift.
    int32_t flags = modifiers_;
    List* selection = doc->GetSelection();
    Element* single = selection && selection->Count() == 1 ? ObjectCast<Element>(selection->At(0)) : nullptr;
    const bool pathLike = single && (partCode_ & 0x0F000000) && IsPathLike(single);
    // Shift is cleared from the flags once the point has been constrained, so the transform does
    // not apply it a second time.
    if ((modifiers_ & kToolModConstrain) && (pathLike || copy_)) {
        current_ = ConstrainPoint(handlePoint_, current_);
        flags &= ~kToolModConstrain;
    }
    // Taken after the constraint above, so the command and the published offset both include it.
    const FixedPoint offset = GetOffset();
    const uint16_t kinds = TransformPreferenceBits();
    TransformOptions options;
    options.mode = partCode_;
    options.flags = flags;
    options.tolerance = SnapTolerance();
    const bool wholeOrSubPart = partCode_ == kPartWholeSelection || (partCode_ > 0 && (partCode_ & 0x200000));
    OPtr<MList> list;
    // The calls below expect a list, so a bare element is wrapped in a temporary one.
    if (auto* set = ObjectCast<MList>(dragSet_.get())) {
        list = set;
    } else {
        list = NewMList(classid::kElement);
        if (auto* e = ObjectCast<Element>(dragSet_.get()))
            list->Append(e);
    }
    // Copying applies to whole selections only and works from the document's selection, not from
    // the list. A point or handle drag with Alt down is committed as a move.
    if (wholeOrSubPart && copy_ && partCode_ == kPartWholeSelection) {
        TransformSelectionBy(doc, CommandName(kCopyCommandItem), offset, false);
    } else if (partCode_ == kPartWholeSelection && !wholeDrag_) {
        // Some paths show only some of their points selected: those paths
        // move just their selected points (a sub-part move), every other
        // element moves whole, all in one command.
        const TransformRecord record = Translation(offset, kinds);
        OPtr<XformCmd> command(XformCmd::Create(doc, CommandName(kMoveCommandItem), record, nullptr, nullptr));
        for (int32_t i = list->Count() - 1; i >= 0; --i) {
            auto* e = ObjectCast<Element>(list->At(i));
            if (!e)
                continue;
            auto* path = ObjectCast<Path>(e);
            if (path && !IsWhole(path))
                path->AssocTransformCopy(command.get(), kPartSelectedPoints, record, flags, options.tolerance);
            else
                e->TransformCopy(command.get(), record, kPartWholeSelection, flags);
        }
        // Runs after all elements have been added and before the test for an empty command, which
        // keeps a drag that changed nothing from being submitted.
        command->CompleteTransform(kPartWholeSelection);
        if (!command->IsEmpty())
            doc->DoCommand(command.get());
    } else {
        TransformOrRepeat(doc, CommandName(kMoveCommandItem), list.get(), Translation(offset, kinds), options,
                          nullptr, nullptr, 0);
    }
    committedCommand_ = true;
    PublishOffset(offset);
}

void DragPartTool::TrackEnd(DocMan* doc, GrafView* view) {
    using namespace dragparttool_detail;
    FlagNonTextAction();
    // The base finishes the track first; the image is then dropped before anything is committed,
    // as neither commit path uses it.
    PointerTool::TrackEnd(doc, view);
    DropPreview();
    if (view)
        view->SetIdleTimer(0);
    if (!doc) {
        StopBusyIndicator();
        return;
    }
    // The end points decide, so a drag brought back exactly to its start is treated as a click.
    if (!started_ || !dragparttool_detail::Moved(current_, start_))
        CommitClick(doc);
    else
        CommitMove(doc);
    // The selection has to be asked for only when feedback undrew it, no command was made and the
    // view is not due for a redraw anyway.
    if (selectionErased_ && !committedCommand_ && !(view && doc->ViewNeedsRedraw(view)))
        doc->SetValue("RedrawSelection", nullptr);
    doc->SetValue("ObjectPicked", nullptr);
    StopBusyIndicator();
}

// A whole drag marks the extent of the moved box on the rulers. Handle drags have empty bounds and
// so keep the base class's marks, as do partial ones.
void DragPartTool::ShowRulerPosition(RulerMgr* rulers, int16_t mode) {
    const bool emptyBounds = dragBounds_.x1 <= dragBounds_.x0 && dragBounds_.y1 <= dragBounds_.y0;
    if (rulers && wholeDrag_ && !emptyBounds && (state_ == kBegun || state_ == kMoving)) {
        FixedRect moved = dragBounds_;
        const FixedPoint d = GetOffset();
        FixedRectOffset(moved, d.x, d.y);
        rulers->SetRangeMarks(moved);
        return;
    }
    PointerTool::ShowRulerPosition(rulers, mode);
}

void DragPartTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    PointerTool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering)
        return;
    if (partCode_ == kPartWholeSelection || (partCode_ > 0 && (partCode_ & 0x200000))) {
        // SnapMotion leaves partial drags and points snapped to the perspective grid
        // unconstrained, so Shift is applied here for the displayed vector without changing the
        // stored point.
        FixedPoint p = current_;
        if (modifiers_ & kToolModConstrain)
            p = ConstrainPoint(handlePoint_, p);
        display->ShowDragVector(p.x, p.y, handlePoint_.x, handlePoint_.y);
        return;
    }
    // A handle or part: where the part is now.
    display->ShowPoint(current_.x, current_.y);
}

int32_t DragPartTool::DoContextMenu() {
    if (!dragparttool_detail::Moved(current_, start_)) {
        // The view has ended the drag: the right button either sends the
        // modifier state to the toolbox or opens the application's menu.
        if (GetPrefBool("WindowsRBIsMag"))
            UpdateToolboxModifiers();
        else
            return GetSelectToolInstance()->DoContextMenu();
        return 0;
    }
    // Reached only after real motion. The items offer a move or a copy for the drop.
    ToolPopupMenu menu;
    menu.Init(this);
    menu.AddItem(kMoveMenuList, kMoveChoice, 1);
    menu.AddItem(kMoveMenuList, kCopyChoice, 2);
    const auto choice = static_cast<int32_t>(menu.Show());
    // Set directly so that the commit follows the answer without another motion. If the menu is
    // dismissed the drop is no copy, and menuChoice_ stays as it was, so a later motion would not
    // take the dismissal for a choice.
    copy_ = choice == kCopyChoice;
    if (choice == kMoveChoice || choice == kCopyChoice)
        menuChoice_ = choice;
    return choice;
}

DragPartTool* GetDragPartTool() {
    // Init's result can be ignored here, as with an empty slot it answers the tool itself. An
    // exception leaves the slot empty for the next call.
    OPtr<DragPartTool>& slot = dragparttool_detail::TheState().tool;
    if (!slot) {
        OPtr<DragPartTool> tool(NewToolObject<DragPartTool>());
        tool->Init(classid::kDragPartTool);
        slot = tool;
    }
    return slot.get();
}

static Tool* DragPartToolGetter() {
    return GetDragPartTool();
}

// Only the function is registered, so the cursors are not loaded until the tool is first asked
// for.
IW_REGISTER_TOOL_GETTER(classid::kDragPartTool, DragPartToolGetter);

}  // namespace iw
