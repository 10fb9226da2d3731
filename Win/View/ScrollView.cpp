/*
 * Scrolls a document inside a window and keeps scroll bars, rulers and the zoom combo in step with
 * it. Bar messages enter at HandleScrollBar, become a new origin in ScrollToBarPosition and reach
 * the clip through ScrollOriginTo; the clip view defined here then calls back ScrollClipTo and
 * SyncScrollBars. IWScrollView extends those two for its rulers and combo, and also looks after
 * the font list and the cached elements. The y axis runs upwards while the vertical bar runs
 * downwards, so vertical positions are mirrored. InitScrollView has to come first, as it creates
 * the clip and the rulers.
 */
#include "Win/View/ScrollView.h"

#include "Win/View/ClipView.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/Canvas.h"
#include "Core/Db/FontNameList.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/MApp.h"
#include "Win/View/IWWindow.h"
#include "Win/View/Rulers.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(ScrollView);
IW_REGISTER_CLASS(IWScrollView);

namespace scrollview_detail {

// The least clip view: a view whose interior is the visible part of the
// document (its scale is the zoom) and whose one subview is the document
// view, framed by the document's rectangle. Scrolling moves its origin.
class StandInClipView : public MView, public ScrollClip {
public:
    MView* ClipAsView() override { return this; }
    MView* GetDocumentView() override { return documentView_; }
    void SetDocumentView(MView* view) override {
        if (view == documentView_)
            return;
        // The pointer is cleared before the old view leaves the tree, because the subview list is
        // what holds the view and it may be gone after the removal.
        if (MView* old = std::exchange(documentView_, nullptr))
            old->RemoveFromSuperview();
        documentView_ = view;
        if (view)
            AddSubview(view);
    }
    // Each output may be null. The bar code in this file passes null for the extent and works it
    // out in 64 bits through AxisOf.
    void GetScrollGeometry(FixedRect* interior, FixedRect* document, FixedRect* extent) override {
        FixedRect i, d{0, 0, 0, 0};
        GetInterior(&i);
        if (documentView_)
            documentView_->GetFrame(&d);
        Fixed w = i.x1 - i.x0, h = i.y1 - i.y0;
        if (interior)
            *interior = i;
        if (document)
            *document = d;
        if (extent)
            *extent = {d.x0 - w, d.y0 - h, d.x1 + w, d.y1 + h};
    }
    void ScrollTo(Fixed x, Fixed y) override {
        FixedRect i;
        GetInterior(&i);
        // An unchanged origin returns early and so costs no repaint; a changed one refreshes the
        // whole view.
        if (i.x0 == x && i.y0 == y)
            return;
        SetOrigin(x, y);
        Refresh(nullptr);
    }
    FixedPoint ConstrainScrollPoint(FixedPoint p) override { return p; }
    void SetBlitScrolling(bool on) override { blit_ = on; }
    void SetImmediateRedraw(bool on) override { immediate_ = on; }
    void PrepareCanvas() override { GetCanvas(); }
    Fixed GetDocumentZoom() override { return GetScale().x; }
    // Moves the document by the given distance, so the origin moves the opposite way: with the
    // origin at 100, a dx of 30 gives 70. The move goes through the scroll view when there is one,
    // so that its overrides can update rulers and bars. The superview is cast unchecked, so this
    // view may be added only to a ScrollView.
    void ScrollDocumentBy(Fixed dx, Fixed dy) override {
        auto* scroll = static_cast<ScrollView*>(GetSuperview());
        FixedRect i;
        GetInterior(&i);
        if (scroll) {
            scroll->ScrollClipTo(this, i.x0 - dx, i.y0 - dy);
            scroll->SyncScrollBars(this);
        } else {
            ScrollTo(i.x0 - dx, i.y0 - dy);
        }
    }

protected:
    void Dispose() override {
        documentView_ = nullptr;
        MView::Dispose();
    }

private:
    MView* documentView_ = nullptr;  // held by the subview list
    bool blit_ = false;
    bool immediate_ = false;
};

ScrollClip* NewStandInClip(const FixedRect& frame) {
    auto* clip = new StandInClipView();
    try {
        clip->InitView(MView::kClassId, &frame);
    } catch (...) {
        if (clip->GetRefCount() > 0)
            clip->Delete();
        else
            delete clip;
        throw;
    }
    return clip;
}

struct ScrollShared : RuntimeState {
    ClipViewFactory factory = nullptr;
    MagnificationCheckHook checkHook = nullptr;
    ZoomComboHooks comboHooks;
    // The font and the brush are handed to the combo by address, so they must outlive it; that is
    // why they are kept here and not as locals.
    plat::Font comboFont;  // a copy of the dialog font, shared by every combo
    plat::Brush comboBrush;
};

ScrollShared& Shared() {
    return Runtime::Get().State<ScrollShared>();
}

bool AppIsActive() {
    return plat::activeWindow() != 0;
}

// One axis of the scroll geometry, worked out in 64 bits: at the smallest
// zooms the extent (the document grown by one visible width or height on each
// side) spans more than the 16.16 range, so its size cannot be taken as a
// Fixed difference. The halves that the bar arithmetic works on always fit.
struct BarAxis {
    int64_t start = 0;       // the extent's low edge
    int64_t distance = 0;    // extent - visible, the scroll distance
    Fixed halfVisible = 0;
    Fixed halfExtent = 0;
    Fixed halfDistance = 0;
    Fixed halfOffset = 0;    // half the way from the extent's low edge to the interior's
};

// Halving brings a 64-bit distance back into 16.16. Callers double the result again after
// multiplying, or divide two halves, where the factor cancels out.
Fixed HalfOf(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v / 2, INT32_MIN, INT32_MAX));
}

BarAxis AxisOf(Fixed interior0, Fixed interior1, Fixed document0, Fixed document1) {
    const int64_t visible = int64_t{interior1} - interior0;
    const int64_t extent = (int64_t{document1} - document0) + 2 * visible;
    BarAxis axis;
    axis.start = int64_t{document0} - visible;
    axis.distance = extent - visible;
    axis.halfVisible = HalfOf(visible);
    axis.halfExtent = HalfOf(extent);
    axis.halfDistance = HalfOf(axis.distance);
    axis.halfOffset = HalfOf(int64_t{interior0} - axis.start);
    return axis;
}

}  // namespace scrollview_detail

void SetClipViewFactory(ClipViewFactory factory) {
    scrollview_detail::Shared().factory = factory;
}

void SetMagnificationCheckHook(MagnificationCheckHook hook) {
    scrollview_detail::Shared().checkHook = hook;
}

// --- ScrollView

ScrollView::~ScrollView() = default;

void ScrollView::Dispose() {
    // The clip is held by the subview list, which the base class takes down next; clearing the
    // pointer first keeps the methods here from reaching a view that is gone.
    clip_ = nullptr;
    MView::Dispose();
}

void ScrollView::InitScrollView(int32_t classId, const FixedRect* frame) {
    InitView(classId, frame);
    SetFlag1(true);
    SetFlag4(true);
    FixedRect interior;
    GetInterior(&interior);
    // The clip gets the interior as its frame, so InitView has to come before this. An installed
    // factory takes precedence over the clip view above, and a null result from it is raised as a
    // memory error.
    ClipViewFactory factory = scrollview_detail::Shared().factory;
    ScrollClip* clip = factory ? factory(interior) : scrollview_detail::NewStandInClip(interior);
    if (!clip)
        Raise(err::kMemory);
    AddSubview(clip->ClipAsView());
    // The pointer is set last, so until the clip is in the tree the other methods find null and do
    // nothing.
    clip_ = clip;
}

MView* ScrollView::GetClipView() const {
    return clip_ ? clip_->ClipAsView() : nullptr;
}

void ScrollView::DrawSelf(const FixedRect*, int32_t) {
    if (clip_)
        clip_->PrepareCanvas();
}

void ScrollView::SuperFrameChanged(Fixed oldWidth, Fixed oldHeight) {
    (void)oldWidth, (void)oldHeight;
    Layout();
    // The visible size changed the scroll distance and the visible
    // fractions; a smaller window exposes nothing, so no paint would bring
    // the thumbs in step before the next scroll-bar message reads them.
    if (clip_)
        SyncScrollBars(clip_);
}

// Tracking and the mouse release are passed to the document view with the coordinates unchanged.
void ScrollView::Track(int16_t phase, Fixed x, Fixed y) {
    if (MView* doc = GetDocumentView())
        doc->Track(phase, x, y);
}

void ScrollView::MouseUp(Fixed x, Fixed y) {
    if (MView* doc = GetDocumentView())
        doc->MouseUp(x, y);
}

MView* ScrollView::GetDocumentView() {
    return clip_ ? clip_->GetDocumentView() : nullptr;
}

void ScrollView::SetBlitScrolling(bool on) {
    if (clip_)
        clip_->SetBlitScrolling(on);
}

void ScrollView::SetImmediateRedraw(bool on) {
    if (clip_)
        clip_->SetImmediateRedraw(on);
}

void ScrollView::SetDocumentView(MView* view) {
    if (clip_)
        clip_->SetDocumentView(view);
}

void ScrollView::SetLiveScrolling(bool on) {
    options_ = on ? options_ | kLiveScrolling : options_ & static_cast<uint16_t>(~kLiveScrolling);
}

// Zero for a bar means that no separate control exists; the window's own scroll bar is used then,
// and Layout reserves no room for it.
void ScrollView::SetBarControls(plat::WindowId horizontal, plat::WindowId vertical, plat::WindowId sizeBox) {
    hBar_ = horizontal;
    vBar_ = vertical;
    sizeBox_ = sizeBox;
}

plat::WindowId ScrollView::BarWindow() const {
    MWindow* w = GetWindow();
    return w ? w->GetHWND() : 0;
}

int32_t ScrollView::GetBarPosition(bool vertical) const {
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    plat::WindowId control = vertical ? vBar_ : hBar_;
    bool ok = control ? plat::scrollInfo(control, plat::SB_CTL, info)
                      : plat::scrollInfo(BarWindow(), vertical ? plat::SB_VERT : plat::SB_HORZ, info);
    // A bar that cannot be read counts as position 0.
    return ok ? info.pos : 0;
}

void ScrollView::SetBarPosition(bool vertical, int32_t position) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    info.pos = position;
    plat::WindowId control = vertical ? vBar_ : hBar_;
    if (control)
        plat::setScroll(control, plat::SB_CTL, info, true);
    else if (plat::WindowId w = BarWindow())
        plat::setScroll(w, vertical ? plat::SB_VERT : plat::SB_HORZ, info, true);
}

// The bar gets its fixed range and a centred thumb without a redraw. SyncScrollBars puts the thumb
// in its real place once there is a document view.
void ScrollView::SetupHorizontalBar(intptr_t) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    info.min = 0;
    info.max = kScrollBarRange;
    info.pos = kScrollBarRange / 2;
    if (hBar_)
        plat::setScroll(hBar_, plat::SB_CTL, info, false);
    else if (plat::WindowId w = BarWindow())
        plat::setScroll(w, plat::SB_HORZ, info, false);
}

void ScrollView::SetupVerticalBar(intptr_t) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    info.min = 0;
    info.max = kScrollBarRange;
    info.pos = kScrollBarRange / 2;
    if (vBar_)
        plat::setScroll(vBar_, plat::SB_CTL, info, false);
    else if (plat::WindowId w = BarWindow())
        plat::setScroll(w, plat::SB_VERT, info, false);
}

void ScrollView::GetLineSteps(Fixed* dx, Fixed* dy) {
    using scrollview_detail::AxisOf;
    if (!clip_)
        return;
    FixedRect i, d;
    clip_->GetScrollGeometry(&i, &d, nullptr);
    // A step is an eighth of the visible fraction, applied to the scroll distance. With a fraction
    // of 1/6 and a distance of 500 this gives about 10.4 units. A fraction below 8 raw units would
    // divide to zero, so 8192, an eighth in 16.16, takes its place. The output is left untouched
    // when there is no distance to scroll.
    auto step = [](Fixed fraction, const scrollview_detail::BarAxis& axis, Fixed* out) {
        if (axis.distance <= 0 || !out)
            return;
        Fixed g = fraction > 7 ? fraction / 8 : 8192;
        *out = 2 * FixedMul(g, axis.halfDistance);
    };
    step(hFraction_, AxisOf(i.x0, i.x1, d.x0, d.x1), dx);
    step(vFraction_, AxisOf(i.y0, i.y1, d.y0, d.y1), dy);
}

// Sets both thumbs from the clip's geometry and stores the visible fractions that HandleScrollBar
// and GetLineSteps take their steps from. It has to run after a change of size, zoom or origin, or
// the next step is computed from the old fraction.
void ScrollView::SyncScrollBars(ScrollClip* clip) {
    using scrollview_detail::AxisOf;
    if (!clip || !clip->GetDocumentView())
        return;
    FixedRect i, d;
    clip->GetScrollGeometry(&i, &d, nullptr);
    const scrollview_detail::BarAxis h = AxisOf(i.x0, i.x1, d.x0, d.x1), v = AxisOf(i.y0, i.y1, d.y0, d.y1);
    if (h.halfExtent != 0)
        hFraction_ = FixedDiv(h.halfVisible, h.halfExtent);
    if (h.halfDistance > 0) {
        // The fraction is 16.16, and shifting it right by three makes 1.0 into 8192. An offset of
        // 100 in a distance of 500 is 0.2, raw 13107, which gives position 1638. An origin outside
        // the extent is clamped to an end of the bar.
        int32_t pos = FixedDiv(h.halfOffset, h.halfDistance) >> 3;
        SetBarPosition(false, std::clamp(pos, 0, kScrollBarRange));
    }
    if (v.halfExtent != 0)
        vFraction_ = FixedDiv(v.halfVisible, v.halfExtent);
    if (v.halfDistance > 0) {
        // The vertical bar counts from the top while y grows upwards, hence the subtraction from
        // the range.
        int32_t pos = kScrollBarRange - (FixedDiv(v.halfOffset, v.halfDistance) >> 3);
        SetBarPosition(true, std::clamp(pos, 0, kScrollBarRange));
    }
}

void ScrollView::ScrollClipTo(ScrollClip* clip, Fixed x, Fixed y) {
    if (clip)
        clip->ScrollTo(x, y);
}

// Scrolls one axis to bar position p. A from of zero or more is the position the bar had before
// and asks for a relative move in whole pixels; a negative one places the origin directly from p.
void ScrollView::ScrollToBarPosition(bool vertical, int32_t p, int32_t from) {
    using scrollview_detail::AxisOf;
    if (!clip_)
        return;
    FixedRect i, d;
    clip_->GetScrollGeometry(&i, &d, nullptr);
    const scrollview_detail::BarAxis axis = vertical ? AxisOf(i.y0, i.y1, d.y0, d.y1) : AxisOf(i.x0, i.x1, d.x0, d.x1);
    if (axis.distance <= 0)
        return;
    // The inverse of the mapping in SyncScrollBars: multiplying by 8 turns a position back into a
    // 16.16 fraction of the distance. The sum is made in 64 bits and clamped to the Fixed range.
    const auto originAt = [&](int32_t position) {
        const Fixed t = (vertical ? kScrollBarRange - position : position) * 8;
        return std::clamp<int64_t>(axis.start + 2 * int64_t{FixedMul(t, axis.halfDistance)}, INT32_MIN, INT32_MAX);
    };
    FixedPoint target{i.x0, i.y0};
    Fixed& moved = vertical ? target.y : target.x;
    // From a known bar position the origin moves by the bars' difference
    // rounded to whole device pixels: the pixels on screen move by exactly
    // that much, and a step back by the same bar distance lands on the
    // same origin. Alignment to the pixel grid alone takes the grid point
    // below the target, which loses a pixel on every step down and back up
    // at zooms whose pixel is not a whole number of units.
    bool relative = from >= 0;
    if (relative) {
        const int64_t delta = originAt(p) - originAt(from);
        const MView* view = clip_->ClipAsView();
        const Fixed scale = view ? (vertical ? view->GetScale().y : view->GetScale().x) : kFixedOne;
        // A product of two 16.16 numbers has 32 fraction bits, so adding a half and shifting by 32
        // rounds to whole pixels. Negative values are rounded by magnitude, which keeps both
        // directions equal. At scale 2.0 a delta of 10.3 units is 20.6 pixels, rounded to 21, and
        // the origin moves 10.5 units.
        const int64_t scaled = delta * scale;
        const int64_t half = int64_t{1} << 31;
        int64_t pixels = scaled >= 0 ? (scaled + half) >> 32 : -((-scaled + half) >> 32);
        // A bar step smaller than half a pixel still moves the document by one pixel; otherwise
        // repeated small steps would move the thumb and not the page.
        if (pixels == 0 && delta != 0)
            pixels = delta > 0 ? 1 : -1;
        const Fixed pixel = FixedDiv(kFixedOne, scale);
        relative = scale > 0 && pixel > 0 && pixels <= kClipAlignLimit && pixels >= -kClipAlignLimit;
        if (relative)
            moved = static_cast<Fixed>(
                std::clamp<int64_t>(int64_t{moved} + pixels * pixel, INT32_MIN, INT32_MAX));
    }
    // Moves beyond kClipAlignLimit, and scales that give no usable pixel size, fall back to the
    // direct position.
    if (!relative)
        moved = static_cast<Fixed>(originAt(p));
    // Read before the scroll, because the scroll may resynchronise both bars and so shift the one
    // that was not touched.
    const int32_t other = GetBarPosition(!vertical);
    ScrollOriginTo(i, target);
    // The bars stay where they were: recomputing them from the pixel-aligned
    // origin could land one unit off and make the next step uneven.
    if (relative && clip_->ConstrainScrollPoint(target) == target) {
        SetBarPosition(vertical, p);
        SetBarPosition(!vertical, other);
    }
}

// Expects the interior as it was before the move, and a clip that exists; callers check the
// latter. The difference is interior minus target, since ScrollDocumentBy lowers the origin by
// what it is given.
void ScrollView::ScrollOriginTo(const FixedRect& interior, FixedPoint target) {
    target = clip_->ConstrainScrollPoint(target);
    // From one end of a very small zoom to the other the move can exceed the
    // 16.16 range: it is then made in steps that each fit.
    int64_t dx = int64_t{interior.x0} - target.x, dy = int64_t{interior.y0} - target.y;
    // Going from 30000 to -30000 is a move of 60000 units: the first pass takes just under 32768
    // and the second the rest. The lower limit is -INT32_MAX, so that each step can be negated
    // without overflow.
    while (dx != 0 || dy != 0) {
        const Fixed sx = static_cast<Fixed>(std::clamp<int64_t>(dx, -INT32_MAX, INT32_MAX));
        const Fixed sy = static_cast<Fixed>(std::clamp<int64_t>(dy, -INT32_MAX, INT32_MAX));
        clip_->ScrollDocumentBy(sx, sy);
        dx -= sx;
        dy -= sy;
    }
}

// A line is an eighth of the visible size. Positive counts scroll down or to the right, so on the
// vertical axis they lower the origin.
void ScrollView::ScrollLines(bool vertical, int32_t lines) {
    if (!clip_ || lines == 0)
        return;
    FixedRect i;
    clip_->GetScrollGeometry(&i, nullptr, nullptr);
    int64_t line = (vertical ? int64_t{i.y1} - i.y0 : int64_t{i.x1} - i.x0) / 8;
    // A line of whole device pixels: the pixels on screen move by exactly
    // the line, and a line back returns to the same origin.
    if (const MView* view = clip_->ClipAsView()) {
        const Fixed scale = vertical ? view->GetScale().y : view->GetScale().x;
        const Fixed pixel = scale > 0 ? FixedDiv(kFixedOne, scale) : 0;
        if (pixel > 0) {
            // Rounded to the nearest pixel, with at least one. For 100 visible units at scale 1.5
            // the line is 12.5 units or 18.75 pixels; it becomes 19 pixels, about 12.67 units.
            const int64_t pixels = std::max<int64_t>(1, (line * scale + (int64_t{1} << 31)) >> 32);
            if (pixels <= kClipAlignLimit)
                line = pixels * pixel;
        }
    }
    const auto moved = [](Fixed from, int64_t by) {
        return static_cast<Fixed>(std::clamp<int64_t>(from + by, INT32_MIN, INT32_MAX));
    };
    FixedPoint target{i.x0, i.y0};
    if (vertical)
        target.y = moved(i.y0, -line * lines);
    else
        target.x = moved(i.x0, line * lines);
    ScrollOriginTo(i, target);
}

// Takes the standard scroll codes: 0 and 1 are a line back and forward, 2 and 3 a page, 4 the
// released thumb and 5 the thumb while dragged. The bar is moved first, and the document follows
// from what the bar then reports.
void ScrollView::HandleScrollBar(bool vertical, int16_t code, int32_t thumb) {
    const size_t bar = vertical ? 1 : 0;
    const int32_t old = GetBarPosition(vertical);
    int32_t position = old;
    bool scroll = false;
    switch (code) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // With a visible fraction of 1/6, a line is 1365 raw, or 170 bar units, and a page is
            // the fraction less one line, 1194 bar units. Keeping that line back leaves a strip of
            // the old page in view.
            Fixed f = vertical ? vFraction_ : hFraction_;
            Fixed line = f / 8;
            Fixed step = code == 0 ? -line : code == 1 ? line : code == 2 ? -(f - line) : f - line;
            // The same number of units forward and back, so that a step
            // back undoes a step.
            position = old + (step >= 0 ? step >> 3 : -((-step) >> 3));
            // At high zooms the step can shift down to nothing; one unit is then the least
            // movement.
            if (position == old)
                position = (code == 0 || code == 2) ? old - 1 : old + 1;
            // As an unsigned 16-bit number a negative position becomes a large one, so this single
            // test catches both ends. Position 3 less 170 wraps to 65369 and is set to 0.
            if (static_cast<uint16_t>(position) > kScrollBarRange)
                position = (code == 0 || code == 2) ? 0 : kScrollBarRange;
            SetBarPosition(vertical, position);
            scroll = true;
            break;
        }
        case 5:
            if (options_ & kLiveScrolling) {
                position = thumb;
                SetBarPosition(vertical, position);
                scroll = true;
            } else {
                // Without live scrolling only the thumb follows the mouse. The flag records that
                // the bar no longer matches the document, so its position cannot serve as the
                // start of a relative move.
                SetBarPosition(vertical, thumb);
                thumbMoved_[bar] = true;
            }
            break;
        case 4:
            position = thumb;
            SetBarPosition(vertical, position);
            scroll = true;
            break;
        default:
            break;
    }
    if (!scroll)
        return;
    // The position is read back because the bar may have limited it. After a drag without live
    // scrolling it equals the old one although the document has not moved, so the flag overrules
    // the comparison and asks for a direct placement.
    const int32_t shown = GetBarPosition(vertical);
    const bool unknown = std::exchange(thumbMoved_[bar], false);
    if (!unknown && shown == old)
        return;
    ScrollToBarPosition(vertical, shown, unknown ? -1 : old);
}

void ScrollView::RefreshCanvas() {
    if (clip_)
        clip_->PrepareCanvas();
}

void ScrollView::SetClipFrameKeepingTopLeft(const FixedRect& frame) {
    MView* clipView = GetClipView();
    if (!clipView)
        return;
    FixedRect old;
    clipView->GetInterior(&old);
    clipView->SetFrame(frame);
    FixedRect now;
    clipView->GetInterior(&now);
    // The origin is the lower left corner, so a new height would move the top edge. If the
    // interior shows 0..100 and shrinks to a height of 80, the origin becomes 20 and the top stays
    // at 100.
    clipView->SetOrigin(old.x0, old.y1 - (now.y1 - now.y0));
}

// Places the bar controls at the window's right and bottom edges and gives the clip what is left.
// Controls are placed in window coordinates, with y downwards, while the frame has y upwards, so
// the bottom bar cuts y0.
void ScrollView::Layout() {
    MView* clipView = GetClipView();
    if (!clipView)
        return;
    FixedRect interior;
    GetInterior(&interior);
    FixedRect frame = interior;
    plat::WindowId window = BarWindow();
    plat::Rect client = window ? plat::clientRect(window) : plat::Rect{};
    const int32_t cy = std::max(20, plat::sysMetric(plat::SM_CYHSCROLL));
    // Each bar reaches one pixel past the client edge, which is why the clip gives up one pixel
    // less than the bar's thickness.
    const Fixed cut = (cy - 1) * kFixedOne;
    const uint32_t swp = plat::SWP_NOREDRAW | plat::SWP_NOZORDER;
    if (hBar_) {
        plat::setPos(hBar_, 0, {client.left - 1, client.bottom - cy + 1, client.left - 1 + client.right - client.left + 3 - cy,
                                client.bottom + 1},
                     swp);
        if (sizeBox_)
            plat::setPos(sizeBox_, 0, {client.right + 1 - cy, client.bottom - cy + 1, client.right + 1, client.bottom + 1}, swp);
        frame.y0 += cut;
    }
    if (vBar_) {
        plat::setPos(vBar_, 0, {client.right - cy + 1, client.top - 1, client.right + 1, client.top - 1 + client.bottom - client.top - cy + 3},
                     swp);
        frame.x1 -= cut;
    }
    SetClipFrameKeepingTopLeft(frame);
}

// --- IWScrollView

IWScrollView::~IWScrollView() {
    ReleaseLists();
}

void IWScrollView::ReleaseLists() {
    ReleaseObj(std::exchange(fontNames_, nullptr));
    ReleaseObj(std::exchange(cachedElements_, nullptr));
}

// The rulers and the origin box are made here but stay out of the view tree until ShowRulers adds
// them. This view owns them and deletes them in Dispose.
void IWScrollView::InitScrollView(int32_t classId, const FixedRect* frame) {
    ScrollView::InitScrollView(classId, frame);
    FixedRect interior;
    GetInterior(&interior);
    hRuler_ = NewIWRulerView(&interior);
    vRuler_ = NewIWRulerView(&interior);
    vRuler_->SetVertical(true);
    originBox_ = NewIWOriginView(&interior);
    // A negative zoom matches no real one, so the first SyncScrollBars sees a change.
    lastZoom_ = -kFixedOne;
    lastOriginX_ = lastOriginY_ = -30000 * kFixedOne;
}

IWScrollView* NewIWScrollView(const FixedRect* frame) {
    auto* view = new IWScrollView();
    try {
        view->InitScrollView(IWScrollView::kClassId, frame);
    } catch (...) {
        DiscardHalfMadeView(view);
        throw;
    }
    return view;
}

void IWScrollView::Dispose() {
    // The rulers are owned: out of the view tree first when they are shown.
    for (MView* v : {static_cast<MView*>(hRuler_), static_cast<MView*>(vRuler_), static_cast<MView*>(originBox_)}) {
        if (!v)
            continue;
        if (v->GetSuperview())
            v->RemoveFromSuperview();
        v->Delete();
    }
    hRuler_ = vRuler_ = nullptr;
    originBox_ = nullptr;
    // The combo's procedure captures this view, so the combo must go before the view does. Its
    // parent may have destroyed the window already, hence the check.
    if (zoomCombo_ && plat::isWindow(zoomCombo_))
        plat::destroy(zoomCombo_);
    zoomCombo_ = 0;
    // The pointers are left null, so the second call from the destructor finds nothing to release.
    ReleaseLists();
    ReleaseSharedFontNameList();
    ScrollView::Dispose();
}

void IWScrollView::DrawSelf(const FixedRect* rects, int32_t count) {
    if (scrollview_detail::AppIsActive())
        ScrollView::DrawSelf(rects, count);
}

void IWScrollView::ShowRulers(bool show) {
    if (show == rulersShown_)
        return;
    rulersShown_ = show;
    if (show) {
        AddSubview(vRuler_);
        AddSubview(hRuler_);
        AddSubview(originBox_);
        if (MView* clipView = GetClipView()) {
            FixedRect i;
            clipView->GetInterior(&i);
            hRuler_->SetRulerOrigin(i.x0);
            vRuler_->SetRulerOrigin(i.y0);
        }
    } else {
        for (MView* v : {static_cast<MView*>(vRuler_), static_cast<MView*>(hRuler_), static_cast<MView*>(originBox_)}) {
            // The refresh comes before the removal, while the view still has a place in the window
            // whose area can be marked.
            v->Refresh(nullptr);
            v->RemoveFromSuperview();
        }
    }
    if (MView* clipView = GetClipView())
        clipView->Refresh(nullptr);
    Layout();
}

// The base class first gives the clip the full area, then the rulers take a strip from its top and
// left. Both steps keep the top left document point, so repeating the layout does not make the
// document drift.
void IWScrollView::Layout() {
    ScrollView::Layout();
    MView* clipView = GetClipView();
    if (!rulersShown_ || !clipView)
        return;
    FixedRect c;
    clipView->GetFrame(&c);
    const bool active = scrollview_detail::AppIsActive();
    // For a clip frame of 0..400 by 0..300 and a ruler size r, the top ruler runs from r to 400,
    // the left one from 0 to 300 - r, and the box fills the corner between them.
    hRuler_->SetFrame({c.x0 + kRulerSize, c.y1 - kRulerSize, c.x1, c.y1});
    vRuler_->SetFrame({c.x0, c.y0, c.x0 + kRulerSize, c.y1 - kRulerSize});
    originBox_->SetFrame({c.x0, c.y1 - kRulerSize, c.x0 + kRulerSize, c.y1});
    if (active) {
        hRuler_->Refresh(nullptr);
        vRuler_->Refresh(nullptr);
        originBox_->Refresh(nullptr);
    }
    SetClipFrameKeepingTopLeft({c.x0 + kRulerSize, c.y0, c.x1, c.y1 - kRulerSize});
    FixedRect i;
    clipView->GetInterior(&i);
    hRuler_->SetRulerOrigin(i.x0);
    vRuler_->SetRulerOrigin(i.y0);
    if (active)
        clipView->Refresh(nullptr);
}

void IWScrollView::ScrollClipTo(ScrollClip* clip, Fixed x, Fixed y) {
    ScrollView::ScrollClipTo(clip, x, y);
    if (!rulersShown_ || !clip)
        return;
    // The interior is read back instead of using x and y, because the clip may have settled on
    // another origin. The rulers are drawn at once, so that they keep up with the document.
    FixedRect i;
    clip->ClipAsView()->GetInterior(&i);
    for (auto [ruler, origin] : {std::pair{hRuler_, i.x0}, std::pair{vRuler_, i.y0}}) {
        ruler->SetRulerOrigin(origin);
        if (ruler->IsOnScreen())
            ruler->Draw(nullptr, 0);
    }
}

void IWScrollView::SyncScrollBars(ScrollClip* clip) {
    ScrollView::SyncScrollBars(clip);
    if (!clip || !clip->GetDocumentView())
        return;
    // The zoom text is written only when zoom or origin changed, which spares the combo a repaint
    // on each call. The rulers get their values even while hidden and are therefore right when
    // shown.
    Fixed zoom = clip->GetDocumentZoom();
    FixedRect i;
    clip->ClipAsView()->GetInterior(&i);
    if ((zoom != lastZoom_ || i.x0 != lastOriginX_ || i.y0 != lastOriginY_) && zoomCombo_)
        plat::setText(zoomCombo_, FormatZoomText(zoom));
    lastZoom_ = zoom;
    lastOriginX_ = i.x0;
    lastOriginY_ = i.y0;
    hRuler_->SetRulerOrigin(i.x0);
    hRuler_->SetRulerScale(zoom);
    vRuler_->SetRulerOrigin(i.y0);
    vRuler_->SetRulerScale(zoom);
    if (MagnificationCheckHook hook = scrollview_detail::Shared().checkHook)
        hook(MagnificationItemOfZoom(zoom));
}

void IWScrollView::RefreshCanvas() {
    ScrollView::RefreshCanvas();
    if (rulersShown_ && scrollview_detail::AppIsActive()) {
        if (hRuler_->IsOnScreen())
            hRuler_->Draw(nullptr, 0);
        if (vRuler_->IsOnScreen())
            vRuler_->Draw(nullptr, 0);
    }
}

// Returns the existing combo if there is one, and 0 when the window has no parent to put it in or
// the control cannot be created.
plat::WindowId IWScrollView::CreateZoomCombo() {
    if (zoomCombo_)
        return zoomCombo_;
    MWindow* window = GetWindow();
    plat::WindowId parent = window ? plat::parent(window->GetHWND()) : 0;
    if (!parent)
        return 0;
    scrollview_detail::ScrollShared& shared = scrollview_detail::Shared();
    if (shared.comboFont.empty())
        shared.comboFont = GetDialogFont(1);
    // Dialog base units: 6 x 13 pixels for 4 x 8 units.
    const int32_t bx = 6, by = 13;
    const bool cjk = IsCJKEdition();
    // Text that is not a number reads as 0, so width and line count are kept at 1 or more.
    const int32_t width = bx * std::max(1, std::atoi(LoadListString(24412, 3).c_str()));
    const int32_t lines = std::max(1, std::atoi(LoadListString(24412, 5).c_str()));
    const int32_t fontHeight = shared.comboFont.empty() ? 13 : std::abs(shared.comboFont.metrics().height);
    plat::CreateSpec spec;
    spec.cls = "ComboBox";
    spec.style = plat::WS_CHILD | plat::CBS_DROPDOWNLIST;
    spec.parent = parent;
    spec.id = kZoomComboId;
    // The offsets are dialog units turned into pixels: 24 * 6 / 4 is 36 across and 97 * 13 / 8 is
    // 157 down, or 39 and 130 in the CJK edition. The height includes the dropped-down list.
    const int32_t x = cjk ? bx * 26 / 4 : bx * 24 / 4, y = cjk ? by * 80 / 8 : by * 97 / 8;
    spec.rect = {x, y, x + width, y + lines * (fontHeight + 5)};
    plat::WindowId combo = plat::create(spec);
    if (!combo)
        return 0;
    zoomCombo_ = combo;
    // The old procedure is known only once setProc returns, after the lambda has been made, so
    // both share a slot that is filled afterwards.
    auto previous = std::make_shared<plat::WndProc>();
    *previous = plat::setProc(combo, [this, previous](plat::Event& e) -> intptr_t {
        // A selection change is dealt with here and goes no further; the focus message below only
        // sets the text limit and still reaches the old procedure.
        if (e.kind == plat::Ev::Command && plat::hiWord(e.wparam) == plat::CBN_SELCHANGE) {
            intptr_t index = plat::send(e.window, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
            ZoomComboChosen(this, e.window, static_cast<int32_t>(index));
            return 0;
        }
        if (e.kind == plat::Ev::Command && plat::hiWord(e.wparam) == plat::CBN_SETFOCUS)
            plat::send(e.window, plat::Ev::Control, plat::CB_LIMITTEXT, 10, 0);
        if (e.kind == plat::Ev::CtlColor) {
            if (auto* dc = reinterpret_cast<plat::DC*>(e.wparam)) {
                dc->setBkMode(plat::TRANSPARENT);
                dc->setBkColor(plat::sysColor(plat::COLOR_WINDOW));
                dc->setTextColor(plat::sysColor(plat::COLOR_WINDOWTEXT));
            }
            scrollview_detail::ScrollShared& s = scrollview_detail::Shared();
            s.comboBrush = plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW));
            return reinterpret_cast<intptr_t>(&s.comboBrush);
        }
        return *previous ? (*previous)(e) : plat::defaultProc(e);
    });
    plat::send(combo, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&shared.comboFont), 0);
    // The entries come from a string list that starts at 1 and ends at the first empty text. Their
    // order must match the table in ZoomComboMenuCommand, which is indexed by entry.
    for (int32_t item = 1;; ++item) {
        std::string text = LoadListString(24413, item);
        if (text.empty())
            break;
        plat::send(combo, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    }
    // Posted, not sent, so the first entry is selected when the message loop next runs, after this
    // method has returned.
    plat::post(combo, plat::Ev::Control, plat::CB_SETCURSEL, 0, 0);
    return combo;
}

void SetZoomComboHooks(const ZoomComboHooks& hooks) {
    scrollview_detail::Shared().comboHooks = hooks;
}

// Turns an entry's index into a menu command; entry 6, for example, gives 437. Zero means no
// command, which also covers -1 for no selection and anything past the table.
int32_t ZoomComboMenuCommand(int32_t index) {
    static constexpr int32_t kCommands[26] = {388, 275, 433, 434, 435, 436, 437, 438, 439, 440, 441, 442, 443,
                                              0,   0,   388, 275, 0,   433, 434, 435, 436, 437, 438, 439, 0};
    return index >= 0 && index < 26 ? kCommands[index] : 0;
}

void ZoomComboChosen(ScrollView* view, plat::WindowId combo, int32_t index) {
    const ZoomComboHooks& hooks = scrollview_detail::Shared().comboHooks;
    plat::WindowId parent = plat::parent(combo);
    // In the arrowhead editor the choice acts on the given view through the hooks, with entry 0
    // fitting everything and 1 to 8 giving commands 436 to 443. Elsewhere it goes through the menu
    // bar like a menu choice.
    if (hooks.isArrowheadEditor && hooks.isArrowheadEditor(parent)) {
        static constexpr int32_t kZoomCommands[9] = {0, 436, 437, 438, 439, 440, 441, 442, 443};
        if (index == 0 && hooks.zoomToFitAll)
            hooks.zoomToFitAll(view);
        else if (index > 0 && index < 9 && hooks.zoomToCommand)
            hooks.zoomToCommand(view, kZoomCommands[index]);
    } else {
        if (int32_t command = ZoomComboMenuCommand(index))
            MenuBarDispatch(static_cast<uintptr_t>(command));
        if (index > 12)
            plat::send(combo, plat::Ev::Control, plat::CB_SETCURSEL, static_cast<uintptr_t>(index), 0);
    }
    // Focus goes back to the parent, so that the next keys do not change the combo's selection.
    if (parent)
        plat::setFocus(parent);
}

// --- Free functions

std::string FormatZoomText(Fixed zoom) {
    // The percentage rounded half up: zoom x 100 in 16.16, plus a half.
    int64_t v = (int64_t{zoom} * 100 + 0x8000) >> 16;
    char buffer[32];
    // Up to 6400 the value is shown in percent, above that as a factor with trailing zeros
    // dropped. Zoom 1.5 gives "150%", 64 gives "6400%", 65.5 gives "65.5x" and 128 gives "128x".
    if (v <= 6400) {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        return std::string(buffer, end) + "%";
    }
    std::string text = std::to_string(v / 100);
    int64_t cents = v % 100;
    if (cents != 0) {
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0)
            text += static_cast<char>('0' + cents % 10);
    }
    return text + "x";
}

uint16_t MagnificationItemOfZoom(Fixed zoom) {
    // Commands 436 .. 439 (items 3 .. 6): the zoom of command 433 + i is 2 to
    // the power i - 4.
    for (uint16_t item = 3; item <= 6; ++item)
        if (((kFixedOne << item) >> 4) == zoom)
            return item;
    // The match is exact: 0.5 is item 3 and 4.0 is item 6, while 0.51 belongs to no item and gives
    // 0xffff.
    return 0xffff;
}

// Applies a scroll code to a value, with line and page sizes chosen by unit, and clamps the
// result. In unit 2 a page forward from 10 gives 46, which a maximum of 40 cuts to 40. Thumb
// positions count whole units, and unknown codes leave the value as it is apart from the clamping.
Fixed StepValueByScrollCode(Fixed value, int16_t unit, int16_t code, int32_t thumb, Fixed minimum, Fixed maximum) {
    Fixed line = kFixedOne, page = 10 * kFixedOne;
    switch (unit) {
        case 1: line = kFixedOne; page = 12 * kFixedOne; break;
        case 2: line = 4 * kFixedOne + kFixedOne / 2; page = 36 * kFixedOne; break;
        case 3: line = 47185; page = 36 * kFixedOne; break;
        default: break;
    }
    // In 64 bits a step past the end of the Fixed range cannot wrap round before it is clamped.
    int64_t v = value;
    switch (code) {
        case 0: v -= line; break;
        case 1: v += line; break;
        case 2: v -= page; break;
        case 3: v += page; break;
        case 4:
        case 5: v = int64_t{thumb} * kFixedOne; break;
        default: break;
    }
    if (v < minimum)
        v = minimum;
    if (v > maximum)
        v = maximum;
    return static_cast<Fixed>(v);
}

// --- The document's printer and fonts (DocPrinter.h)

void IWScrollView::RefreshDocumentFonts(DocMan* doc, bool check) {
    MList* shared = GetSharedFontNameList();
    // Retained before the old list is released, because both can be the same object.
    RetainObj(shared);
    ReleaseObj(std::exchange(fontNames_, shared));
    const DocPrinterHooks& hooks = GetDocPrinterHooks();
    if (check && doc && hooks.checkFonts) {
        // A failed font check is swallowed, so the panel is still refreshed with the new list.
        try {
            hooks.checkFonts(doc);
        } catch (const ExceptionRec&) {
        }
    }
    if (hooks.refreshFontsPanel)
        hooks.refreshFontsPanel();
}

// Builds the shared list on first need. While one exists the document argument plays no part, so a
// change of printer has to invalidate the list first.
MList* IWScrollView::GetFontNameList(DocMan* doc) {
    if (!GetSharedFontNameList())
        BuildFontNameList(DocumentHeaderOf(doc));
    return GetSharedFontNameList();
}

void IWScrollView::ChooseDocumentPrinter() {
    DocMan* doc = GetDocument();
    const DocPrinterHooks& hooks = GetDocPrinterHooks();
    if (!doc || !hooks.choosePrinter)
        return;
    Object* header = DocumentHeaderOf(doc);
    // The name is taken before the chooser runs, since the choice is detected by comparing the
    // document's property before and after.
    const std::string before = GetDocumentPrinterProperty(header);
    if (!hooks.choosePrinter(doc, this))
        return;
    // The printer the document already names, chosen again, changes
    // nothing: the document is left as it was, not marked, and its fonts
    // are not checked again.
    if (header && GetDocumentPrinterProperty(header) == before)
        return;
    // Invalidating, rebuilding and then refreshing is the needed order: RefreshDocumentFonts takes
    // over whatever shared list it finds, and the font check runs after that.
    InvalidateFontNameList();
    BuildFontNameList(DocumentHeaderOf(doc));
    doc->SetModified(true);
    RefreshDocumentFonts(doc, true);
    doc->SetValue("DocAlterStatus", SharedYes());
}

// Brings bars, fonts and cached elements up to date when the view becomes active; deactivation
// does nothing. The flag stops a nested call made while this work runs, and it is cleared on
// errors too, or later activations would be ignored.
void IWScrollView::Activate(bool on) {
    if (activating_ || !on)
        return;
    activating_ = true;
    try {
        SyncScrollBars(GetClip());
        if (GetZoomCombo()) {
            // A view with its own zoom combo gets an empty font list and binds no printer. The
            // extra retain is for the member, as the smart pointer gives up its own reference at
            // the end of the block.
            OPtr<MList> empty(NewMList(classid::kObject));
            RetainObj(empty.get());
            ReleaseObj(std::exchange(fontNames_, empty.get()));
        } else {
            DocMan* doc = GetDocument();
            if (!cachedElements_)
                RebuildCachedElements();
            // The fonts are fetched again if the document's printer was not found or no list is
            // held yet. The font check is left out on this path.
            if (BindDocumentPrinter(DocumentHeaderOf(doc), this, doc) != kPrinterFound || !fontNames_) {
                ReleaseObj(std::exchange(fontNames_, nullptr));
                RefreshDocumentFonts(doc, false);
            }
        }
    } catch (...) {
        activating_ = false;
        throw;
    }
    activating_ = false;
}

DocMan* IWScrollView::GetDocument() const {
    MWindow* window = GetWindow();
    // The kind is tested before the cast, so a view in another sort of window, or in none, has no
    // document.
    if (!window || !window->IsKindOf(classid::kIWWindowAide))
        return nullptr;
    return DocManFromManager(static_cast<IWWindowAide*>(window)->GetManager());
}

// Has no effect until RebuildCachedElements has made the list, which then picks up the element
// itself if it is in a layer. An element is listed once.
void IWScrollView::AddCachedElement(Element* element) {
    if (cachedElements_ && element && cachedElements_->IndexOf(element) < 0)
        cachedElements_->Append(element);
}

void IWScrollView::RemoveCachedElement(Element* element) {
    if (cachedElements_ && element)
        cachedElements_->Remove(element);
}

// Gathers the contents of all layers into a new list, each object once, and swaps it in at the
// end, so an error on the way leaves the old list in place. Without a document the new list is
// empty, not null, and Activate then does not build it again.
void IWScrollView::RebuildCachedElements() {
    DocMan* doc = GetDocument();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    OPtr<MList> list(NewMList(classid::kObject));
    if (block && block->GetLayers()) {
        MList* layers = block->GetLayers();
        for (int32_t i = 0; i < layers->Count(); ++i) {
            auto* layer = ObjectCast<Element>(layers->At(i));
            if (!layer)
                continue;
            layer->ForEachContents(
                [](Object* contents, void* user) {
                    auto* out = static_cast<MList*>(user);
                    if (contents && out->IndexOf(contents) < 0)
                        out->Append(contents);
                },
                list.get());
        }
    }
    RetainObj(list.get());
    ReleaseObj(std::exchange(cachedElements_, list.get()));
}

}  // namespace iw
