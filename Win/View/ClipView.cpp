/*
 * Shows a document view through a movable origin and keeps that origin within reach of the
 * document and on the pixel grid. A scroll request normally passes through ConstrainScrollPoint,
 * which limits and aligns the point, then through the scroller to ScrollTo, which moves the pixels
 * already on screen and has the rest redrawn. Two small adapters tie the clip view to the scroll
 * view around it, one for each direction of calls, and both work on the clip view's own state.
 * Coordinates are 16.16 fixed point with y growing upwards, so sums that could leave that range
 * are done in 64 bits.
 */
#include "Win/View/ClipView.h"

#include <algorithm>
#include <cstdint>

#include "Core/Object/ExceptionRec.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafViewAide.h"
#include "Core/Geometry/RectHelpers.h"
#include "Win/View/ScrollView.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace clipview_detail {

// The subtraction is done in 32 bits, so the rectangle must span less than 32768 units.
Fixed Width(const FixedRect& r) {
    return r.x1 - r.x0;
}
Fixed Height(const FixedRect& r) {
    return r.y1 - r.y0;
}
// Holds a 64-bit result at the ends of the Fixed range instead of letting it wrap: a sum worth
// 40000 units becomes INT32_MAX, just under 32768.
Fixed Saturated(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The coordinate on the pixel grid through current (pixel p) that is the
// largest not more than the tolerance above proposed; false when the step
// is beyond the alignment limit.
bool AlignAxis(Fixed current, Fixed pixel, Fixed* proposed) {
    // Widened first, because the distance between two valid Fixed values can itself need 33 bits.
    const int64_t step = int64_t{*proposed} - current;
    if (step > INT32_MAX || step < INT32_MIN) {
        // A jump across more than the 16.16 range (from one end of the
        // smallest zoom to the other), counted in whole pixels in 64 bits.
        if (pixel <= 0)
            return false;
        // Half a pixel is added in the direction of the step, so that the truncating division
        // rounds to the nearest pixel for negative steps too.
        const int64_t count = (step + (step < 0 ? -pixel : pixel) / 2) / pixel;
        if (count > kClipAlignLimit || count < -kClipAlignLimit)
            return false;
        int64_t aligned = current + count * pixel;
        while (aligned > int64_t{*proposed} + kClipTolerance)
            aligned -= pixel;
        *proposed = Saturated(aligned);
        return true;
    }
    // At scale 8 a pixel is 8192 raw units: from current 0, a proposed 12000 is 1.46 pixels,
    // rounds to 1 and gives 8192.
    const Fixed count = FixedRoundWhole(FixedDiv(static_cast<Fixed>(step), pixel));
    if (count > kClipAlignLimit * kFixedOne || count < -kClipAlignLimit * kFixedOne)
        return false;
    // Rounding to nearest can land above the proposed value; the loop then steps back a pixel at a
    // time until the excess is within the tolerance.
    Fixed aligned = current + FixedMul(count, pixel);
    while (aligned > *proposed + kClipTolerance)
        aligned -= pixel;
    *proposed = aligned;
    return true;
}

}  // namespace clipview_detail

// What the scroll view asks of the clip view, answered by the clip view's
// own operations.
class ClipView::ScrollLink final : public ScrollClip {
public:
    explicit ScrollLink(ClipView* clip) : clip_(clip) {}

    MView* ClipAsView() override { return clip_; }
    MView* GetDocumentView() override { return clip_->GetDocumentView(); }
    void SetDocumentView(MView* view) override { clip_->SetDocumentView(view); }
    void GetScrollGeometry(FixedRect* interior, FixedRect* document, FixedRect* extent) override {
        // The interior is filled in even when this returns false, so only the document and the
        // extent need the fallback below.
        if (clip_->GetScrollGeometry(interior, document, extent))
            return;
        // Without a document view the document is the interior.
        FixedRect i;
        clip_->GetInterior(&i);
        if (document)
            *document = i;
        if (extent)
            *extent = i;
    }
    void ScrollTo(Fixed x, Fixed y) override { clip_->ScrollTo(x, y); }
    FixedPoint ConstrainScrollPoint(FixedPoint point) override {
        clip_->ConstrainScrollPoint(&point);
        return point;
    }
    void SetBlitScrolling(bool on) override { clip_->SetBlitScrolling(on); }
    void SetImmediateRedraw(bool on) override { clip_->SetImmediateRedraw(on); }
    // Called for its side effects; the canvas itself is not used here.
    void PrepareCanvas() override { clip_->GetCanvas(); }
    // A GrafViewAide reports its own zoom; for any other view, or none, the clip view's horizontal
    // scale stands in.
    Fixed GetDocumentZoom() override {
        MView* view = clip_->GetDocumentView();
        if (view && view->IsKindOf(classid::kGrafViewAide)) {
            Fixed zoom = kFixedOne;
            static_cast<GrafViewAide*>(view)->GetZoom(&zoom);
            return zoom;
        }
        return clip_->GetScale().x;
    }
    void ScrollDocumentBy(Fixed dx, Fixed dy) override {
        MView* view = clip_->GetDocumentView();
        if (view && view->IsKindOf(classid::kGrafViewAide)) {
            static_cast<GrafViewAide*>(view)->ScrollDocumentBy(dx, dy);
            return;
        }
        // A positive shift moves the document towards higher coordinates, so the origin goes down
        // by it: from 100 with dx 30 to 70.
        FixedRect i;
        clip_->GetInterior(&i);
        FixedPoint p{i.x0 - dx, i.y0 - dy};
        clip_->ConstrainScrollPoint(&p);
        if (ClipScroller* scroller = clip_->GetScroller()) {
            scroller->ScrollClipTo(clip_, p.x, p.y);
            scroller->SyncScrollBars();
        } else {
            clip_->ScrollTo(p.x, p.y);
        }
    }

private:
    ClipView* clip_;
};

// What the clip view asks of the scroll view around it (its superview).
class ClipView::ScrollerLink final : public ClipScroller {
public:
    explicit ScrollerLink(ClipView* clip) : clip_(clip) {}

    // With a scroll view around, the request goes through it; otherwise the clip view is scrolled
    // directly. The result is 1 either way.
    int32_t ScrollClipTo(ClipView* clip, Fixed x, Fixed y) override {
        if (ScrollView* scroll = Scroll()) {
            scroll->ScrollClipTo(clip->GetScrollClip(), x, y);
            return 1;
        }
        clip->ScrollTo(x, y);
        return 1;
    }
    int32_t SyncScrollBars() override {
        if (ScrollView* scroll = Scroll()) {
            scroll->SyncScrollBars(clip_->GetScrollClip());
            return 1;
        }
        // Zero tells the caller that there is no scroll view whose bars could be brought up to
        // date; ScrollToNow passes this on.
        return 0;
    }
    void GetLineSteps(Fixed* dx, Fixed* dy) override {
        if (ScrollView* scroll = Scroll()) {
            scroll->GetLineSteps(dx, dy);
            return;
        }
        const FixedPoint scale = clip_->GetScale();
        if (dx)
            *dx = FixedDiv(16 * kFixedOne, scale.x);
        if (dy)
            *dy = FixedDiv(16 * kFixedOne, scale.y);
    }

private:
    // Looked up anew on each call, so the link keeps no pointer to a superview that may change.
    // Null when the superview is not a scroll view.
    ScrollView* Scroll() const {
        MView* super = clip_->GetSuperview();
        return super && super->IsKindOf(classid::kScrollView) ? static_cast<ScrollView*>(super) : nullptr;
    }
    ClipView* clip_;
};

// After Dispose the field is already null, so the reference is not given up twice.
ClipView::~ClipView() {
    ReleaseObj(std::exchange(documentView_, nullptr));
}

// Both links are made together on the first call and live as long as the clip view. A scroller
// that is already set is kept. Until one is set scroller_ can be null, which is why the other
// methods test it.
ScrollClip* ClipView::GetScrollClip() {
    if (!scrollLink_) {
        scrollLink_ = std::make_unique<ScrollLink>(this);
        scrollerLink_ = std::make_unique<ScrollerLink>(this);
        if (!scroller_)
            scroller_ = scrollerLink_.get();
    }
    return scrollLink_.get();
}

void ClipView::Dispose() {
    // The document view is a subview: the view tree deletes it; then the
    // clip view's own reference goes.
    MView* view = std::exchange(documentView_, nullptr);
    // The reference taken in SetDocumentView is still held during this call, so the document
    // view's memory outlasts the teardown of the tree.
    MView::Dispose();
    ReleaseObj(view);
}

// Aligns both axes or neither: if either axis refuses, the point stays as it was passed in. The
// grid is counted from the current origin, so the result depends on where the view is now.
void ClipView::AlignToPixels(FixedPoint* point) const {
    const FixedPoint origin = GetOrigin();
    const FixedPoint scale = GetScale();
    const Fixed px = FixedDiv(kFixedOne, scale.x);
    const Fixed py = FixedDiv(kFixedOne, scale.y);
    FixedPoint p = *point;
    if (!clipview_detail::AlignAxis(origin.x, px, &p.x))
        return;
    if (!clipview_detail::AlignAxis(origin.y, py, &p.y))
        return;
    *point = p;
}

// ScrollTo bypasses this override and takes its point as given, so a caller that needs alignment
// runs ConstrainScrollPoint first, as ScrollDocumentBy does.
void ClipView::SetOrigin(Fixed x, Fixed y) {
    FixedPoint p{x, y};
    AlignToPixels(&p);
    MView::SetOrigin(p.x, p.y);
}

MCanvas* ClipView::GetCanvas() {
    // Read before the base call, so that the test reflects the state the call found; a stale
    // mapping means that the scroll bars need to follow.
    const bool stale = (GetFlags() & kMappingStale) != 0;
    MCanvas* canvas = MView::GetCanvas();
    if (stale && canvas && scroller_)
        scroller_->SyncScrollBars();
    return canvas;
}

// Paints only the area the document does not cover, as up to four strips. The top and bottom
// strips take the full visible width and the side strips the full height, so corners may be
// painted twice.
void ClipView::DrawSelf(const FixedRect*, int32_t) {
    if (!documentView_)
        return;
    FixedRect visible{};
    GetVisibleRect(&visible);
    FixedRect frame;
    documentView_->GetFrame(&frame);
    if (RectInside(visible, frame))
        return;
    FocusDraw();
    try {
        PortSetGray(kClipBackgroundGrey);
        // The max and min keep a strip within the visible area when the frame lies wholly outside
        // it. With 0 to 100 visible and a frame from 20 to 60, the strips are 60 to 100 and 0 to
        // 20.
        if (visible.y1 > frame.y1)
            PortFillRect(FixedRect{visible.x0, std::max(frame.y1, visible.y0), visible.x1, visible.y1});
        if (visible.y0 < frame.y0)
            PortFillRect(FixedRect{visible.x0, visible.y0, visible.x1, std::min(frame.y0, visible.y1)});
        if (visible.x0 < frame.x0)
            PortFillRect(FixedRect{visible.x0, visible.y0, std::min(frame.x0, visible.x1), visible.y1});
        if (visible.x1 > frame.x1)
            PortFillRect(FixedRect{std::max(frame.x1, visible.x0), visible.y0, visible.x1, visible.y1});
    } catch (const ExceptionRec&) {
        // Balances FocusDraw before the exception goes on.
        Unfocus();
        throw;
    }
    Unfocus();
}

// Scrolls with immediate redraw switched on for this call only. The whole option word is put back
// on both exits, so an option changed during the call does not survive it. The result is that of
// SyncScrollBars, or 0 without a scroller.
int32_t ClipView::ScrollToNow(Fixed x, Fixed y) {
    const uint16_t saved = options_;
    options_ |= kClipImmediateRedraw;
    int32_t result = 0;
    try {
        if (scroller_) {
            scroller_->ScrollClipTo(this, x, y);
            result = scroller_->SyncScrollBars();
        } else {
            ScrollTo(x, y);
        }
    } catch (...) {
        options_ = saved;
        throw;
    }
    options_ = saved;
    return result;
}

// The extent is the document widened by one interior size on each side: a document from 0 to 600
// seen through 200 gives -200 to 800. Any output may be null. False means no document view, with
// only the interior written.
bool ClipView::GetScrollGeometry(FixedRect* interior, FixedRect* document, FixedRect* extent) {
    FixedRect i;
    GetInterior(&i);
    if (interior)
        *interior = i;
    if (!documentView_)
        return false;
    FixedRect d;
    documentView_->GetFrame(&d);
    if (document)
        *document = d;
    if (extent) {
        // At the smallest zooms the extent can pass the 16.16 range; it is
        // held at the range's ends (the scroll bars work it out in 64 bits).
        const int64_t w = clipview_detail::Width(i), h = clipview_detail::Height(i);
        *extent = FixedRect{clipview_detail::Saturated(d.x0 - w), clipview_detail::Saturated(d.y0 - h),
                            clipview_detail::Saturated(d.x1 + w), clipview_detail::Saturated(d.y1 + h)};
    }
    return true;
}

void ClipView::ConstrainScrollPoint(FixedPoint* point) {
    if (!documentView_ || !point)
        return;
    FixedRect interior, document;
    GetScrollGeometry(&interior, &document, nullptr);
    // The interior's far edge (origin + visible size) must stay inside the
    // 16.16 range too, which at the smallest zooms is nearer than the
    // document's far edge; the pixel alignment below may still add its
    // tolerance.
    auto constrain = [](Fixed* origin, int64_t visible, Fixed low, Fixed high) {
        // The visible size is passed as int64_t so that neither this nor the sum below can
        // overflow. For a document from 0 to 600 and a visible 200, the origin is held between
        // -200 and 600, so at the limits the document just touches the edge.
        const int64_t highest = std::min<int64_t>(high, INT32_MAX - visible - kClipTolerance);
        if (*origin + visible < low)
            *origin = clipview_detail::Saturated(low - visible);
        else if (*origin > highest)
            *origin = clipview_detail::Saturated(highest);
    };
    constrain(&point->x, clipview_detail::Width(interior), document.x0, document.x1);
    constrain(&point->y, clipview_detail::Height(interior), document.y0, document.y1);
    AlignToPixels(point);
}

// For use when the limits may have changed under an unchanged origin. The origin is settled before
// the bars are synced, since they show its position.
void ClipView::ReconstrainOrigin() {
    FixedPoint origin = GetOrigin();
    ConstrainScrollPoint(&origin);
    SetOrigin(origin.x, origin.y);
    if (scroller_)
        scroller_->SyncScrollBars();
    Refresh(nullptr);
}

// The direction bits are 1 for lower x, 2 for higher x, 4 for lower y and 8 for higher y; opposite
// bits cancel out. False means there is nowhere to go, either because the whole document is
// visible or because the limits bring the point back to the origin.
bool ClipView::LineScrollPoint(int32_t directions, FixedPoint* out) {
    if (!documentView_ || !out)
        return false;
    FixedRect interior, document;
    GetScrollGeometry(&interior, &document, nullptr);
    RectOutset(interior, kClipTolerance);
    RectOutset(document, kClipTolerance);
    if (RectInside(document, interior))
        return false;
    Fixed dx = 0, dy = 0;
    if (scroller_) {
        scroller_->GetLineSteps(&dx, &dy);
    } else {
        // Sixteen pixels expressed in document units, the same step as the scroller's own
        // fallback: 2 units at scale 8.
        const FixedPoint scale = GetScale();
        dx = FixedDiv(16 * kFixedOne, scale.x);
        dy = FixedDiv(16 * kFixedOne, scale.y);
    }
    // This corner was moved outwards by the tolerance above. The alignment accepts a grid value up
    // to the tolerance higher, so an axis without a direction comes back to the origin and the
    // final comparison works.
    FixedPoint p{interior.x0, interior.y0};
    if (directions & 1)
        p.x -= dx;
    if (directions & 2)
        p.x += dx;
    if (directions & 4)
        p.y -= dy;
    if (directions & 8)
        p.y += dy;
    ConstrainScrollPoint(&p);
    *out = p;
    return !(p == GetOrigin());
}

// Gives the next origin while a point is held outside the visible area. Each step is about an
// eighth of the visible size, so 800 units move by 100, and a point past a corner moves both axes.
bool ClipView::AutoscrollPoint(Fixed x, Fixed y, FixedPoint* out) {
    if (!documentView_ || !out)
        return false;
    FixedRect test, document;
    GetScrollGeometry(&test, &document, nullptr);
    RectOutset(test, kClipTolerance);
    RectOutset(document, kClipTolerance);
    const FixedPoint origin = GetOrigin();
    // No window reports a drag of its own here, so the directions come from
    // the point.
    if (FixedRectContains(test, x, y) || RectInside(document, test))
        return false;
    const bool right = x > test.x1;
    const bool left = x < origin.x;
    const bool up = y > test.y1;
    const bool down = y < origin.y;
    const Fixed stepX = (test.x1 - origin.x) / 8;
    const Fixed stepY = (test.y1 - origin.y) / 8;
    FixedPoint p = origin;
    if (right)
        p.x += stepX;
    else if (left)
        p.x -= stepX;
    if (up)
        p.y += stepY;
    else if (down)
        p.y -= stepY;
    ConstrainScrollPoint(&p);
    *out = p;
    return !(p == origin);
}

// Only a GrafViewAide keeps pending updates, so the kind test also guards the cast.
void ClipView::RedrawDocumentPending() {
    if (documentView_ && documentView_->IsKindOf(classid::kGrafViewAide))
        static_cast<GrafViewAide*>(documentView_)->UpdatePending();
}

// Moves the origin, shifts the existing pixels if blit scrolling is on, then either redraws at
// once or hands the exposed area to the document view. Without a canvas only the origin changes.
void ClipView::ScrollTo(Fixed x, Fixed y) {
    // Must be read before the origin changes, because the pixel shift is worked out from the
    // difference.
    const FixedPoint old = GetOrigin();
    MView::SetOrigin(x, y);
    MCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    FocusDraw();
    try {
        const plat::WindowId window = canvas->GetHWND();
        if ((options_ & kClipBlitScrolling) && window) {
            FixedRect visible{}, device{};
            GetVisibleRect(&visible);
            ConvertRectTo(nullptr, visible, &device);
            plat::Rect pixels;
            canvas->ToClientRect(device, pixels);
            const FixedPoint scale = GetScale();
            // A move across more than the 16.16 range takes everything out
            // of the window: the largest shift does the same.
            auto shift = [](Fixed from, Fixed to, Fixed factor) -> int32_t {
                const int64_t d = int64_t{from} - to;
                if (d > INT32_MAX || d < INT32_MIN)
                    return d > 0 ? INT16_MAX : INT16_MIN;
                return FixedToInt(FixedMul(static_cast<Fixed>(d), factor));
            };
            // The content moves against the origin: from 10 to 14 at scale 2 gives -8 pixels, a
            // shift to the left. The y shift is negated in the scroll call because client y grows
            // downwards.
            const int32_t dx = shift(old.x, GetOrigin().x, scale.x);
            const int32_t dy = shift(old.y, GetOrigin().y, scale.y);
            plat::scroll(window, dx, -dy, &pixels, &pixels, nullptr);
        }
        if (options_ & kClipImmediateRedraw) {
            RedrawDocumentPending();
            if (window)
                plat::update(window);
        } else if (window) {
            // What the window reports as needing an update is converted to document coordinates
            // and marked there, so the pending redraw covers it.
            const plat::Region region = plat::updateRegion(window);
            if (!region.empty() && documentView_) {
                const int32_t height = plat::clientRect(window).height();
                for (const plat::Rect& r : region.rects()) {
                    // Flips y from client to device coordinates: in a window 300 high, a rectangle
                    // from top 10 to bottom 40 becomes 260 to 290.
                    const FixedRect device{r.left * kFixedOne, (height - r.bottom) * kFixedOne, r.right * kFixedOne,
                                           (height - r.top) * kFixedOne};
                    FixedRect local;
                    documentView_->ConvertRectFrom(nullptr, device, &local);
                    documentView_->Refresh(&local);
                }
            }
            RedrawDocumentPending();
        }
    } catch (const ExceptionRec&) {
        Unfocus();
        throw;
    }
    Unfocus();
}

// The clip view holds its own reference besides the view tree's. Setting the same view again must
// return early, since the path below would delete the view being set. Null just removes the
// current one.
void ClipView::SetDocumentView(MView* view) {
    if (view == documentView_)
        return;
    // The new view is retained before the old one is torn down, so it survives even if the old one
    // held the last other reference to it.
    RetainObj(view);
    if (MView* old = std::exchange(documentView_, view)) {
        old->RemoveFromSuperview();
        old->Delete();
        old->Release();
    }
    if (view)
        AddSubview(view);
}

// If InitView throws, the half-made view is deleted and the exception goes on, so the caller gets
// either an initialised view or nothing to clean up.
ClipView* NewClipView(const FixedRect* frame) {
    auto* view = new ClipView();
    try {
        view->InitView(ClipView::kClassId, frame);
    } catch (...) {
        delete view;
        throw;
    }
    return view;
}

IW_REGISTER_CLASS(ClipView);

}  // namespace iw
