/*
 * Turns a drag on a selected raster image into either a moved outline or a new crop. The pointer
 * base class handles the press; when it leaves a move with this tool, TakeOverTrack resets the
 * track state, TrackMove applies the start threshold, snapping and constraint, and DrawFeedback
 * paints from the resulting current_. The document changes only in TrackEnd, which calls Crop for
 * a corner drag; Crop turns the drag into raster pixels, lets CropByCorner do the integer
 * arithmetic and replaces the image with an altered clone. The flag tookOver_ ties these steps
 * together: while it is false, the overrides leave the track to the base classes.
 */
#include "tools/CropTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Core/Command/DeleteBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/Cache.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/Rulers.h"
#include "Win/View/TrkDisp.h"
#include "tools/ModifierServices.h"
#include "tools/ToolInstances.h"
#include "platform/app.h"
#include "platform/base.h"

namespace iw {

IW_REGISTER_CLASS(CropTool);

namespace croptool_detail {

// The shared tool lives in the Runtime's state rather than in a global. Init and GetCropTool both
// reach it through TheState.
struct CropToolState : RuntimeState {
    OPtr<CropTool> tool;
};

CropToolState& TheState() {
    return Runtime::Get().State<CropToolState>();
}

// The one selected element when it is a placed raster image.
ImageImport* SingleSelectedImage(DocMan* doc) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    if (!selection || selection->Count() != 1)
        return nullptr;
    return ObjectCast<ImageImport>(static_cast<Object*>(selection->At(0)));
}

// An element with no individually selected points counts as whole too, so only a partial point
// selection answers false.
bool IsWhole(Element* e) {
    return e->IsWholeSelected() || e->CountSelectedPoints() == 0;
}

// Whole raster pixels of a length, rounded to the nearest: adding 0.5 and
// taking the whole part below (cutting the fraction toward zero would make
// a drag of exactly four pixels up or left crop only three).
int32_t WholePixels(double v) {
    // A drag that comes out as -3.99 becomes -3.49 and floors to -4. Exact halves go up: 2.5 gives
    // 3 and -2.5 gives -2.
    return static_cast<int32_t>(std::floor(v + 0.5));
}

}  // namespace croptool_detail

// Only the left and bottom edges produce a shift. Crop gives the image bounds that start at (0,
// 0), its lower left corner, so moving the right or top edge just resizes the bounds, while moving
// the left or bottom edge must also move the origin. The drag is cut to what the raster allows
// before it becomes the shift, so that crop and placement describe the same move.
CropValues CropByCorner(int32_t k, int32_t dx, int32_t dy, int32_t w, int32_t h, CropValues c, int32_t* shiftX,
                        int32_t* shiftY) {
    int32_t sx = 0, sy = 0;
    const bool left = k == 1 || k == 4;
    const bool top = k == 1 || k == 2;
    if (left) {
        // The left edge stops at column 0, and at the right edge: a corner
        // dragged past the opposite edge leaves no width, never a crop that
        // starts beyond it.
        dx = std::min(dx, c.cw);
        // Dragging outwards can only bring back columns that are hidden: with ox 10, cw 50 and dx
        // -30, dx is cut to -10, giving ox 0, cw 60 and a shift of -10.
        if (c.ox + dx < 0) {
            dx = -c.ox;
            c.ox = 0;
        } else {
            c.ox += dx;
        }
        c.cw -= dx;
        sx = dx;
    } else {
        // The width can turn negative here when the right edge passes the left one (cw 50, dx -60
        // gives -10); the final limits raise it to 0.
        c.cw = std::min(c.cw + dx, w - c.ox);
    }
    if (top) {
        // A positive dy is upwards, while rows count downwards, so dragging up lowers oy. With oy
        // 10, ch 50 and dy 20, only the 10 hidden rows return: oy 0, ch 60. The old offset is kept
        // because oy is overwritten before the height needs it.
        dy = std::max(dy, -c.ch);
        const int32_t oldOy = c.oy;
        c.oy = std::max(c.oy - dy, 0);
        c.ch += std::min(oldOy, dy);
    } else {
        dy = std::min(dy, c.ch);
        c.ch -= dy;
        // The excess is given back to dy as well as taken from the height, or the image would
        // shift too far. With h 100, oy 20, ch 70 and dy -15, the height reaches 85, which is 5
        // too many; dy becomes -10 and ch 80.
        if (c.oy + c.ch > h) {
            dy += c.oy + c.ch - h;
            c.ch = h - c.oy;
        }
        sy = dy;
    }
    // The final limits.
    c.cw = std::max(c.cw, 0);
    c.ch = std::max(c.ch, 0);
    // A crop that was inside the raster on entry passes the remaining tests unchanged. They catch
    // stored values that were already out of range and fall back to the full extent of that axis.
    if (c.cw > w) {
        c.cw = w;
        c.ox = 0;
    }
    if (c.ch > h) {
        c.ch = h;
        c.oy = 0;
    }
    if (c.ox < 0 || c.ox > w) {
        c.ox = 0;
        c.cw = w;
    }
    if (c.oy < 0 || c.oy > h) {
        c.oy = 0;
        c.ch = h;
    }
    if (shiftX)
        *shiftX = sx;
    if (shiftY)
        *shiftY = sy;
    return c;
}

// Each copy holds its own reference to both cursors, matching the releases in the destructor. The
// track state and the preview are not copied; they start from their default member values.
CropTool::CropTool(const CropTool& other)
    : PointerTool(other), cropCursor_(other.cropCursor_), handleCursor_(other.handleCursor_) {
    RetainObj(cropCursor_);
    RetainObj(handleCursor_);
}

CropTool::~CropTool() {
    ReleaseObj(std::exchange(cropCursor_, nullptr));
    ReleaseObj(std::exchange(handleCursor_, nullptr));
}

Object* CropTool::Init(int32_t classId) {
    croptool_detail::CropToolState& state = croptool_detail::TheState();
    // GetCropTool fills the slot only after Init has returned, so the first tool passes this test
    // and initialises itself. A later instance gets the shared tool back and stays without
    // cursors, so callers must use the returned object.
    if (classId == classid::kCropTool && state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = PointerTool::Init(classId);
    auto load = [](MCursor*& slot, const char* name) {
        MCursor* cursor = LoadToolCursorQuietly(name);
        // Retaining the new cursor before releasing the old one keeps it alive if a repeated Init
        // loads the same object.
        RetainObj(cursor);
        ReleaseObj(std::exchange(slot, cursor));
    };
    load(cropCursor_, "croptool");
    load(handleCursor_, "cropHandle");
    SetDefaultCursor(cropCursor_);
    return self;
}

// The result numbers corners in source rectangle order, which differs from the k of CropByCorner:
// 1 is (x0, y0) here, the lower left, but k 1 is the upper left. Do not pass one for the other.
int32_t CropTool::HitCropCorner(DocMan* doc, Fixed x, Fixed y) const {
    ImageImport* image = croptool_detail::SingleSelectedImage(doc);
    if (!image)
        return 0;
    // The tolerance scales with pixelSize_, and falls back to 10 units if the product is not
    // positive.
    Fixed c = 4 * pixelSize_ * snapDistance_;
    if (c <= 0)
        c = 10 * kFixedOne;
    FixedMatrix m = kIdentityMatrix;
    FixedRect r{};
    image->GetRect(&m, &r);
    const FixedPoint corners[4] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}};
    for (int32_t i = 0; i < 4; ++i) {
        const FixedPoint p = MtxTransformPoint(m, corners[i].x, corners[i].y);
        // The hit area is a square around each placed corner, and on a tiny image where the
        // squares overlap the first corner in the list wins. The 64-bit difference cannot wrap for
        // coordinates that lie far apart.
        if (std::abs(int64_t(x) - p.x) <= c && std::abs(int64_t(y) - p.y) <= c)
            return i + 1;
    }
    return 0;
}

void CropTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    PointerTool::Hover(x, y, doc, view, env);
    // Set after the base class has run, so that this cursor replaces whatever the pointer's hover
    // chose.
    SetTrackCursor(HitCropCorner(doc, x, y) ? handleCursor_ : cropCursor_);
}

Tool* CropTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    // Cleared before the base call, so a press that ends up as anything but a move cannot inherit
    // the takeover of the previous track.
    tookOver_ = false;
    Tool* tracker = PointerTool::TrackBegin(x, y, doc, clickInfo, view);
    // The pointer keeps a move or corner drag with the crop tool itself.
    if (tracker == this && dragKind_ == kDragMove)
        TakeOverTrack(current_.x, current_.y, doc, clickInfo, view);
    return tracker;
}

void CropTool::TakeOverTrack(Fixed, Fixed, DocMan* doc, int32_t, GrafView* view) {
    using namespace croptool_detail;
    if (!SingleSelectedImage(doc)) {
        // Anything but one image: the select tool takes the selection.
        SetSelectedTool(GetPointerTool());
        return;
    }
    tookOver_ = true;
    started_ = selectionErased_ = altSeen_ = altReleased_ = false;
    const int32_t limit = GetPrefValue("PreviewDragLimit") ? GetPrefInteger("PreviewDragLimit") : 10;
    // The preference is a 32-bit value but the member holds 16 bits; clamping keeps a huge setting
    // from wrapping to a negative limit.
    previewLimit_ = static_cast<int16_t>(std::clamp<int32_t>(limit, INT16_MIN, INT16_MAX));
    previewAllowed_ = previewOn_ = previewToggled_ = previewFailed_ = false;
    preview_.reset();
    onScreen_ = PreviewOnScreen{};
    dragView_ = view;
    movingBody_ = false;
    elementBounds_ = FixedRect{};
    // The drag set may be a list or a single element, and both go through the same lambda. An
    // element without a bounding box adds nothing to the union but still counts towards the
    // preview limit, and a single partly selected element rules out both the body move and the
    // preview.
    if (partCode_ == kPartWholeSelection) {
        bool any = false;
        bool whole = true;
        int32_t count = 0;
        auto take = [&](Element* e) {
            FixedRect r{};
            if (e->GetBBox(0, &r)) {
                elementBounds_ = any ? FixedRect{std::min(elementBounds_.x0, r.x0), std::min(elementBounds_.y0, r.y0),
                                                 std::max(elementBounds_.x1, r.x1), std::max(elementBounds_.y1, r.y1)}
                                     : r;
                any = true;
            }
            whole = whole && IsWhole(e);
            ++count;
        };
        if (auto* list = ObjectCast<MList>(dragSet_.get())) {
            for (int32_t i = 0; i < list->Count(); ++i)
                if (auto* e = ObjectCast<Element>(list->At(i)))
                    take(e);
        } else if (auto* e = ObjectCast<Element>(dragSet_.get())) {
            take(e);
        }
        movingBody_ = whole;
        previewAllowed_ = whole && count <= previewLimit_;
    } else if (partCode_ == -7) {
        movingBody_ = true;
    }
    RepublishActiveTool();
    pressTime_ = plat::tickCount();
    if (view)
        view->SetIdleTimer(static_cast<int32_t>(plat::doubleClickTime()));
}

int32_t CropTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const FixedPoint last = current_;
    Tool::TrackMove(x, y, doc);
    if (!tookOver_)
        return modifiers_;
    if (!started_) {
        // Until the pointer is more than two and a half screen pixels from the press on either
        // axis, the move is undone by restoring current_, so a slightly shaky click does not
        // become a crop.
        const Fixed t = pixelSize_ * 5 / 2;
        if (std::abs(int64_t(x) - start_.x) <= t && std::abs(int64_t(y) - start_.y) <= t) {
            current_ = last;
            return modifiers_;
        }
        started_ = true;
    }
    // The time runs from the press, and movement does not restart it. Zeroing pressTime_ makes
    // this a single switch for the track.
    if (previewAllowed_ && pressTime_ != 0 && plat::tickCount() - pressTime_ > plat::doubleClickTime()) {
        previewOn_ = true;
        pressTime_ = 0;
    }
    const bool alt = IsModifierDown(kModAlt);
    if (alt) {
        altSeen_ = true;
    } else if (altSeen_ && !altReleased_) {
        // Only the first press and release of Alt in a track counts. The built preview is dropped
        // so that DrawFeedback builds it again in the other mode.
        altReleased_ = true;
        previewToggled_ = true;
        preview_.reset();
        onScreen_ = PreviewOnScreen{};
    }
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    if (doc)
        doc->SnapPoint(&p, pixelSize_, movingBody_ ? 71 : 79);
    if (movingBody_ && doc) {
        if (modifiers_ & kToolModConstrain)
            p = ConstrainPoint(handlePoint_, p);
        // Besides the pointer, two opposite corners of the moved bounds are snapped, and the
        // distance they jump is added to the pointer. If the left edge lands at 147 and snaps to
        // 150, p.x grows by 3. Horizontally the x0 edge has priority, vertically the y1 edge; the
        // other one is used only when the first did not snap.
        FixedRect moved = elementBounds_;
        FixedRectOffset(moved, p.x - handlePoint_.x, p.y - handlePoint_.y);
        FixedPoint c0{moved.x0, moved.y0}, c1{moved.x1, moved.y1};
        const FixedPoint b0 = c0, b1 = c1;
        doc->SnapPoint(&c0, pixelSize_, 131);
        doc->SnapPoint(&c1, pixelSize_, 139);
        const Fixed dx = c0.x != b0.x ? c0.x - b0.x : c1.x - b1.x;
        const Fixed dy = c1.y != b1.y ? c1.y - b1.y : c0.y - b0.y;
        p.x += dx;
        p.y += dy;
        // The corner correction can push the point off the constrained direction, so the
        // constraint is applied a second time.
        if (modifiers_ & kToolModConstrain)
            p = ConstrainPoint(handlePoint_, p);
    }
    // The first base call used the raw pointer position. Going back to the earlier point lets the
    // second call step from there straight to the snapped one.
    current_ = last;
    Tool::TrackMove(p.x, p.y, doc);
    if ((current_.x != start_.x || current_.y != start_.y) && previewAllowed_)
        RepublishActiveTool();
    return modifiers_;
}

void CropTool::DrawFeedback(GrafView* view, DrawEnvZero* env) {
    if (!env || !tookOver_ || !started_ || (state_ != kMoving && state_ != kHovering))
        return;
    DocMan* doc = view ? view->GetDocMan() : nullptr;
    // The selection marks are taken off once per track; selectionErased_ also tells TrackEnd that
    // they may have to be put back.
    if (!selectionErased_ && doc) {
        doc->SetValue("UndrawSelection", nullptr);
        selectionErased_ = true;
    }
    const FixedPoint d{current_.x - handlePoint_.x, current_.y - handlePoint_.y};
    if (partCode_ != kPartWholeSelection) {
        // A corner: the image draws its own corner feedback.
        if (auto* e = ObjectCast<Element>(dragSet_.get())) {
            TransformRecord move;
            MtxSetTranslate(move.matrix, d.x, d.y);
            e->DrawPartDrag(partCode_, modifiers_, move, env, false);
        }
        return;
    }
    if (previewOn_ && !previewFailed_ && view == dragView_) {
        // The moved artwork itself, in the view's display mode (the other
        // one after an Alt press and release); built once a track.
        if (!preview_) {
            auto image = std::make_unique<DragPreviewImage>();
            // The two tests are exact opposites, so the toggle always selects the mode the view is
            // not using.
            const bool mode = previewToggled_ ? viewDrawFlags_ < 2 : viewDrawFlags_ > 1;
            try {
                if (image->Build(dragSet_.get(), pixelSize_, mode))
                    preview_ = std::move(image);
                else
                    previewFailed_ = true;
            } catch (const ExceptionRec&) {
                // Remembering the failure stops a new attempt at every redraw; the track then
                // falls through to the plain outline below.
                previewFailed_ = true;
            }
        }
        if (preview_) {
            DrawPreviewFeedback(*preview_, view, env, d, current_.x != start_.x || current_.y != start_.y,
                                pixelSize_, &onScreen_);
            return;
        }
    }
    FixedRect moved = elementBounds_;
    FixedRectOffset(moved, d.x, d.y);
    // With either side under two screen pixels a frame would collapse onto itself, so a single
    // diagonal line stands for it.
    if (moved.x1 - moved.x0 < 2 * pixelSize_ || moved.y1 - moved.y0 < 2 * pixelSize_) {
        env->DrawLine(moved.x0, moved.y0, moved.x1, moved.y1, false);
        return;
    }
    const FixedPoint corners[4] = {{moved.x0, moved.y0}, {moved.x1, moved.y0}, {moved.x1, moved.y1},
                                   {moved.x0, moved.y1}};
    env->FramePolygon(corners, 4);
}

// Works on a clone and leaves the original as it is until the command swaps them. Without usable
// pixel dimensions, a positive resolution or an invertible placement it returns with nothing
// changed.
void CropTool::Crop(DocMan* doc, ImageImport* image) {
    using namespace croptool_detail;
    OPtr<ImageImport> clone(static_cast<ImageImport*>(image->Clone()));
    Cache* preview = image->GetPreview(false);
    RasterImageInfo info{};
    CacheImageSize size{};
    if (!preview || !preview->GetImageInfo(&info) || !preview->GetImageSize(&size))
        return;
    const int32_t w = size.width, h = size.height;
    const double rx = FixedToDouble(info.pixelsPerPointX), ry = FixedToDouble(info.pixelsPerPointY);
    if (w <= 0 || h <= 0 || rx <= 0 || ry <= 0)
        return;
    FixedMatrix m = kIdentityMatrix;
    FixedRect source{};
    clone->GetRect(&m, &source);
    FixedMatrix inverse = kIdentityMatrix;
    if (!MtxInvert(m, inverse))
        return;
    // Taking the drag back through the inverse placement makes it independent of how the image is
    // scaled, rotated or flipped. At 2 pixels per point, a drag of 10.3 points in image space is
    // 20.6 pixels, rounded to 21.
    const FixedPoint a = MtxTransformDelta(inverse, current_.x - start_.x, current_.y - start_.y);
    const int32_t dx = WholePixels(FixedToDouble(a.x) * rx);
    const int32_t dy = WholePixels(FixedToDouble(a.y) * ry);
    // Which corner: the handle's place on the source rectangle (the image's
    // y axis points up: its top edge is y1).
    const FixedPoint h0 = MtxTransformPoint(inverse, handlePoint_.x, handlePoint_.y);
    // Comparing twice the coordinate with the sum of the edges tests against the middle without a
    // division, and the 64-bit sums cannot overflow.
    const bool left = int64_t(h0.x) * 2 < int64_t(source.x0) + source.x1;
    const bool top = int64_t(h0.y) * 2 > int64_t(source.y0) + source.y1;
    const int32_t k = top ? (left ? 1 : 2) : (left ? 4 : 3);
    CropValues c;
    c.ox = image->GetShortProp(PropName(Prop::kCropOffsetX), 0);
    c.oy = image->GetShortProp(PropName(Prop::kCropOffsetY), 0);
    c.cw = image->GetShortProp(PropName(Prop::kCropWidth), 0);
    c.ch = image->GetShortProp(PropName(Prop::kCropHeight), 0);
    int32_t sx = 0, sy = 0;
    const CropValues n = CropByCorner(k, dx, dy, w, h, c, &sx, &sy);
    FixedMatrix shift = kIdentityMatrix;
    // Pixels go back to image units: 20 columns cut at the left at 2 pixels per point move the
    // origin by 10. The shift must come before the placement, because it is measured along the
    // image's own axes.
    MtxSetTranslate(shift, DoubleToFixed(sx / rx), DoubleToFixed(sy / ry));
    MtxConcat(shift, m);  // m becomes the shift followed by the placement
    FixedRect oldBox{};
    image->GetBBox(3, &oldBox);
    clone->SetMatrix(m);
    clone->SetShortProp(PropName(Prop::kCropOffsetX), 0, static_cast<int16_t>(n.ox));
    clone->SetShortProp(PropName(Prop::kCropOffsetY), 0, static_cast<int16_t>(n.oy));
    clone->SetShortProp(PropName(Prop::kCropWidth), 0, static_cast<int16_t>(n.cw));
    clone->SetShortProp(PropName(Prop::kCropHeight), 0, static_cast<int16_t>(n.ch));
    clone->SetShortProp(PropName(Prop::kKeepCrop), 0, 1);
    // The visible part's size in the image's units; the preview is made
    // again for it.
    clone->SetBounds(FixedRect{0, 0, DoubleToFixed(n.cw / rx), DoubleToFixed(n.ch / ry)});
    clone->PurgeData(true);
    clone->InvalidateBBox();
    FixedRect newBox{};
    clone->GetBBox(3, &newBox);
    // Both boxes are invalidated because a corner can be dragged either way: a smaller crop
    // uncovers part of the old box, a larger one reaches beyond it.
    doc->InvalidateRect(oldBox);
    doc->InvalidateRect(newBox);
    ReplaceElementsCmd(CommandName(kCropCommandItem), doc, image, clone.get());
}

void CropTool::TrackCleanup() {
    preview_.reset();
    onScreen_ = PreviewOnScreen{};
    PointerTool::TrackCleanup();
}

void CropTool::TrackEnd(DocMan* doc, GrafView* view) {
    using namespace croptool_detail;
    FlagNonTextAction();
    // The code below still reads current_, start_, partCode_ and dragSet_, so it relies on the
    // base call leaving them in place.
    PointerTool::TrackEnd(doc, view);
    preview_.reset();
    onScreen_ = PreviewOnScreen{};
    if (view)
        view->SetIdleTimer(0);
    if (!doc) {
        StopBusyIndicator();
        return;
    }
    bool attempted = false;
    try {
        ImageImport* image = SingleSelectedImage(doc);
        const bool moved = current_.x != start_.x || current_.y != start_.y;
        // A body drag never gets past this test, so it ends without changing the document. The
        // drag set must also still be the very image that is selected now.
        if (tookOver_ && started_ && moved && image && partCode_ != kPartWholeSelection &&
            (partCode_ & 0x100000) && dragSet_.get() == image) {
            attempted = true;
            OPtr<ImageImport> hold(image);
            Crop(doc, image);
        }
    } catch (const ExceptionRec&) {
        // The busy indicator is stopped on this path too before the error travels on; the
        // selection updates below are then skipped.
        StopBusyIndicator();
        throw;
    }
    doc->SnapshotSelection(true, true);
    // The marks are redrawn only if this track erased them, no crop was attempted and the view is
    // not due for a redraw that would cover them anyway.
    if (selectionErased_ && !attempted && !(view && doc->ViewNeedsRedraw(view)))
        doc->SetValue("RedrawSelection", nullptr);
    doc->SetValue("ObjectPicked", nullptr);
    tookOver_ = false;
    StopBusyIndicator();
}

void CropTool::ShowRulerPosition(RulerMgr* rulers, int16_t mode) {
    // An inverted rectangle is no use as a range, so in that case, as for a corner drag, the
    // pointer's own ruler marks are shown.
    const bool valid = elementBounds_.x1 >= elementBounds_.x0 && elementBounds_.y1 >= elementBounds_.y0;
    if (rulers && movingBody_ && valid && tookOver_ && state_ != kEnded) {
        FixedRect moved = elementBounds_;
        FixedRectOffset(moved, current_.x - handlePoint_.x, current_.y - handlePoint_.y);
        rulers->SetRangeMarks(moved);
        return;
    }
    PointerTool::ShowRulerPosition(rulers, mode);
}

void CropTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    PointerTool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering || !tookOver_)
        return;
    // A whole-selection drag reports the vector from the grabbed point, a corner drag just the
    // position.
    if (partCode_ == kPartWholeSelection) {
        FixedPoint p = current_;
        if (modifiers_ & kToolModConstrain)
            p = ConstrainPoint(handlePoint_, p);
        display->ShowDragVector(p.x, p.y, handlePoint_.x, handlePoint_.y);
        return;
    }
    display->ShowPoint(current_.x, current_.y);
}

int32_t CropTool::DoContextMenu() {
    return GetSelectToolInstance()->DoContextMenu();
}

CropTool* GetCropTool() {
    OPtr<CropTool>& slot = croptool_detail::TheState().tool;
    if (!slot) {
        OPtr<CropTool> tool(NewToolObject<CropTool>());
        tool->Init(classid::kCropTool);
        // The slot is filled last, so if Init throws it stays empty and the next call starts
        // afresh.
        slot = tool;
    }
    return slot.get();
}

// Converts the result to the Tool base pointer; a function returning CropTool* has a different
// type from one returning Tool*.
static Tool* CropToolGetter() {
    return GetCropTool();
}

IW_REGISTER_TOOL_GETTER(classid::kCropTool, CropToolGetter);

}  // namespace iw
