#include "Win/Framework/MView.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Win/Framework/MWindow.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(MView);

namespace mview_detail {

// The views focused for drawing, bottom entry empty.
struct FocusStack : RuntimeState {
    MView* entries[kFocusStackSize] = {};
    int top = 0;  // index of the top entry; 0 is the permanent bottom
};

FocusStack& Focus() {
    return Runtime::Get().State<FocusStack>();
}

// Points are carried as 32.32 values through chains of views.
using Wide = __int128;

Wide Widen(Fixed v) {
    return static_cast<Wide>(v) << 16;
}

struct WidePoint {
    Wide x, y;
};

// A point of the superview's coordinates into the view's local ones.
WidePoint ToLocal(const FixedRect& frame, FixedPoint origin, FixedPoint scale, WidePoint p) {
    Wide sx = scale.x ? scale.x : 1, sy = scale.y ? scale.y : 1;
    return {(p.x - Widen(frame.x0)) * 65536 / sx + Widen(origin.x), (p.y - Widen(frame.y0)) * 65536 / sy + Widen(origin.y)};
}

WidePoint ToSuper(const FixedRect& frame, FixedPoint origin, FixedPoint scale, WidePoint p) {
    return {(p.x - Widen(origin.x)) * scale.x / 65536 + Widen(frame.x0),
            (p.y - Widen(origin.y)) * scale.y / 65536 + Widen(frame.y0)};
}

bool Narrow(WidePoint p, FixedPoint* out) {
    out->x = static_cast<Fixed>(static_cast<int64_t>(p.x >> 16));
    out->y = static_cast<Fixed>(static_cast<int64_t>(p.y >> 16));
    Wide ix = p.x >> 32, iy = p.y >> 32;
    return ix >= -32767 && ix <= 32767 && iy >= -32767 && iy <= 32767;
}

// A device rectangle as 64-bit 16.16 values.
struct WideRect {
    int64_t x0, y0, x1, y1;
};

// The view's local rectangle in device coordinates, without narrowing.
WideRect ToDevice(const MView* view, const FixedRect& r) {
    WidePoint a{Widen(r.x0), Widen(r.y0)}, b{Widen(r.x1), Widen(r.y1)};
    for (const MView* u = view; u; u = u->GetSuperview()) {
        FixedRect frame;
        u->GetFrame(&frame);
        a = ToSuper(frame, u->GetOrigin(), u->GetScale(), a);
        b = ToSuper(frame, u->GetOrigin(), u->GetScale(), b);
    }
    return {static_cast<int64_t>(a.x >> 16), static_cast<int64_t>(a.y >> 16), static_cast<int64_t>(b.x >> 16),
            static_cast<int64_t>(b.y >> 16)};
}

// FixedDiv of a 64-bit dividend: rounded to nearest, halves away from
// zero, saturated to the 16.16 range.
Fixed WideFixedDiv(int64_t a, Fixed b) {
    if (b == 0)
        return a < 0 ? INT32_MIN : INT32_MAX;
    const Wide n = static_cast<Wide>(a) * kFixedOne;
    Wide q = n / b;
    const Wide r = n % b;
    if (2 * (r < 0 ? -r : r) >= (b < 0 ? -static_cast<Wide>(b) : b))
        q += ((n < 0) != (b < 0)) ? -1 : 1;
    return static_cast<Fixed>(std::clamp<Wide>(q, INT32_MIN, INT32_MAX));
}

// The views from the root down to v.
std::vector<MView*> ChainOf(MView* v) {
    std::vector<MView*> chain;
    for (; v; v = v->GetSuperview())
        chain.push_back(v);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

}  // namespace mview_detail

MView::~MView() {
    ReleaseObj(std::exchange(subviews_, nullptr));
    ReleaseObj(std::exchange(canvas_, nullptr));
}

void MView::Dispose() {
    if (MList* list = std::exchange(subviews_, nullptr)) {
        std::vector<MView*> views;
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* v = static_cast<MView*>(list->At(i)))
                views.push_back(v);
        for (MView* v : views) {
            v->superview_ = nullptr;
            v->Delete();
        }
        list->Release();
    }
    ReleaseObj(std::exchange(canvas_, nullptr));
    window_ = nullptr;
    superview_ = nullptr;
}

void MView::InitView(int32_t classId, const FixedRect* frame) {
    MRespond::Init(classId);
    scale_ = {kFixedOne, kFixedOne};
    flags_ = kVisible | kAutoRefresh;
    RecomputeInterior();
    if (frame)
        SetFrame(*frame);
}

void DiscardHalfMadeView(MView* view) {
    if (view->GetRefCount() > 0)
        view->Delete();
    else
        delete view;
}

MView* NewMView(const FixedRect* frame) {
    auto* view = new MView();
    try {
        view->InitView(MView::kClassId, frame);
    } catch (...) {
        DiscardHalfMadeView(view);
        throw;
    }
    return view;
}

int FocusedViewCount() {
    return mview_detail::Focus().top;
}

void MView::RecomputeInterior() {
    interior_.x0 = origin_.x;
    interior_.y0 = origin_.y;
    interior_.x1 = origin_.x + FixedDiv(frame_.x1 - frame_.x0, scale_.x);
    interior_.y1 = origin_.y + FixedDiv(frame_.y1 - frame_.y0, scale_.y);
}

void MView::Changed() {
    flags_ |= kMappingStale;
    if (subviews_)
        for (int32_t i = 0; i < subviews_->Count(); ++i)
            if (auto* v = static_cast<MView*>(subviews_->At(i)))
                v->Changed();
}

void MView::AddSubview(MView* view) {
    if (!view)
        return;
    if (!subviews_) {
        subviews_ = NewMList(classid::kMView);
        subviews_->Retain();
    }
    view->Attach(window_, this);
    subviews_->Append(view);
    if (view->flags_ & kAutoRefresh)
        view->Refresh(nullptr);
}

void MView::Attach(MWindow* window, MView* superview) {
    MCanvas* canvas = nullptr;
    if (window)
        if (MCanvas* wc = window->GetCanvas())
            canvas = static_cast<MCanvas*>(wc->Clone());
    RetainObj(canvas);
    ReleaseObj(std::exchange(canvas_, canvas));
    window_ = window;
    superview_ = superview;
    flags_ |= kMappingStale;
    SetNextResponder(superview ? static_cast<MRespond*>(superview) : static_cast<MRespond*>(window));
    if (subviews_)
        for (int32_t i = 0; i < subviews_->Count(); ++i)
            if (auto* v = static_cast<MView*>(subviews_->At(i)))
                v->Attach(window, this);
}

void MView::RemoveFromSuperview() {
    MView* super = superview_;
    if (!super)
        return;
    Retain();
    if (super->subviews_)
        super->subviews_->Remove(this);
    if (flags_ & kAutoRefresh)
        Refresh(nullptr);
    Attach(nullptr, nullptr);
    Release();
}

void MView::PrepareCanvas() {
    if (!canvas_)
        return;
    // The device rectangle is kept at full width: a zoomed document view's
    // interior reaches far beyond the 16.16 range of device coordinates
    // (the pasteboard at 400 %), and only its part inside the superview's
    // clip has to fit.
    const mview_detail::WideRect device = mview_detail::ToDevice(this, interior_);
    FixedPoint effective = scale_;
    FixedRect bounds{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    if (superview_) {
        if (MCanvas* sc = superview_->GetCanvas()) {
            FixedPoint superScale{kFixedOne, kFixedOne};
            sc->GetMapping(nullptr, &superScale, nullptr, &bounds);
            effective = {FixedMul(scale_.x, superScale.x), FixedMul(scale_.y, superScale.y)};
        }
    }
    // The device rectangle intersected with the superview's clip, each side
    // held inside that clip (an empty intersection stays empty).
    auto within = [](int64_t v, Fixed lo, Fixed hi) { return static_cast<Fixed>(std::clamp<int64_t>(v, lo, std::max(lo, hi))); };
    const FixedRect clip{within(std::max<int64_t>(device.x0, bounds.x0), bounds.x0, bounds.x1),
                         within(std::max<int64_t>(device.y0, bounds.y0), bounds.y0, bounds.y1),
                         within(std::min<int64_t>(device.x1, bounds.x1), bounds.x0, bounds.x1),
                         within(std::min<int64_t>(device.y1, bounds.y1), bounds.y0, bounds.y1)};
    Fixed ox = origin_.x + mview_detail::WideFixedDiv(clip.x0 - device.x0, effective.x);
    Fixed oy = origin_.y + mview_detail::WideFixedDiv(clip.y0 - device.y0, effective.y);
    canvas_->SetMapping(ox, oy, effective.x, effective.y, clip, clip);
    flags_ &= ~kMappingStale;
}

MCanvas* MView::GetCanvas() {
    if (!window_ || !canvas_)
        return nullptr;
    if (flags_ & kMappingStale)
        PrepareCanvas();
    return canvas_;
}

bool MView::GetVisibleRect(FixedRect* out) {
    FixedRect clip{};
    if (MCanvas* c = GetCanvas())
        c->GetMapping(nullptr, nullptr, nullptr, &clip);
    ConvertRectFrom(nullptr, clip, out);
    return !FixedRectIsEmpty(*out);
}

bool MView::IsOnScreen() {
    if (!(flags_ & kVisible))
        return false;
    MCanvas* c = GetCanvas();
    if (!c || !plat::isWindow(c->GetHWND()))
        return false;
    FixedRect clip;
    c->GetMapping(nullptr, nullptr, nullptr, &clip);
    plat::Rect client = plat::clientRect(c->GetHWND());
    int32_t h = client.height();
    plat::Rect pixels{FixedToInt(clip.x0), h - FixedToInt(clip.y1), FixedToInt(clip.x1), h - FixedToInt(clip.y0)};
    return std::max(pixels.left, client.left) < std::min(pixels.right, client.right) &&
           std::max(pixels.top, client.top) < std::min(pixels.bottom, client.bottom);
}

MView* MView::FindSubviewAt(Fixed x, Fixed y) {
    if (!IsOnScreen())
        return nullptr;
    FixedRect clip;
    GetCanvas()->GetMapping(nullptr, nullptr, nullptr, &clip);
    if (x < clip.x0 || x > clip.x1 || y < clip.y0 || y > clip.y1)
        return nullptr;
    if (subviews_)
        for (int32_t i = subviews_->Count() - 1; i >= 0; --i)
            if (auto* v = static_cast<MView*>(subviews_->At(i)))
                if (MView* hit = v->FindSubviewAt(x, y))
                    return hit;
    return this;
}

void MView::Refresh(const FixedRect* local) {
    if (!IsOnScreen())
        return;
    FixedRect device;
    ConvertRectTo(nullptr, local ? *local : interior_, &device);
    if (device.x0 > device.x1)
        std::swap(device.x0, device.x1);
    if (device.y0 > device.y1)
        std::swap(device.y0, device.y1);
    GetCanvas()->InvalidateArea(device);
}

void MView::Draw(const FixedRect* rects, int32_t count) {
    if (!IsOnScreen())
        return;
    FocusDraw();
    try {
        DrawSelf(rects, count);
    } catch (const ExceptionRec&) {
        Unfocus();
        throw;
    }
    Unfocus();
    if (!subviews_)
        return;
    for (int32_t i = 0; i < subviews_->Count(); ++i) {
        auto* v = static_cast<MView*>(subviews_->At(i));
        if (!v)
            continue;
        if (rects && count > 0) {
            int32_t n = count > kMaxUpdateRects ? 1 : count;
            FixedRect local[kMaxUpdateRects];
            for (int32_t k = 0; k < n; ++k)
                v->ConvertRectFrom(this, rects[k], &local[k]);
            v->Draw(local, n);
        } else {
            v->Draw(nullptr, 0);
        }
    }
}

void MView::DrawFromTop(const FixedRect* rects, int32_t count) {
    GetTopView()->Draw(rects, count);
}

void MView::DrawSelf(const FixedRect* rects, int32_t count) {
    if (drawCallback_)
        drawCallback_(this, rects, count);
}

bool MView::FocusDraw() {
    mview_detail::FocusStack& st = mview_detail::Focus();
    if (st.top + 1 >= kFocusStackSize)
        Raise(kErrFocusStackFull);
    PortPush();
    PortSetCanvas(GetCanvas());
    st.entries[++st.top] = this;
    return true;
}

void MView::Unfocus() {
    mview_detail::FocusStack& st = mview_detail::Focus();
    if (st.top == 0)
        Raise(kErrFocusStackEmpty);
    if (st.entries[st.top] != this)
        Raise(kErrNotFocusedView);
    st.entries[st.top--] = nullptr;
    PortPop();
}

void MView::MoveBy(Fixed dx, Fixed dy) {
    MoveTo(frame_.x0 + dx, frame_.y0 + dy);
}

void MView::MoveTo(Fixed x, Fixed y) {
    if (frame_.x0 == x && frame_.y0 == y)
        return;
    bool autoRefresh = (flags_ & kAutoRefresh) != 0;
    if (autoRefresh)
        Refresh(nullptr);
    Fixed w = frame_.x1 - frame_.x0, h = frame_.y1 - frame_.y0;
    frame_ = {x, y, x + w, y + h};
    RecomputeInterior();
    Changed();
    if (autoRefresh)
        Refresh(nullptr);
}

MView* MView::GetTopView() {
    MView* v = this;
    for (; v; v = v->superview_)
        if (v->IsTopView())
            return v;
    v = this;
    while (v->superview_)
        v = v->superview_;
    return v;
}

bool MView::ConvertPointFrom(MView* other, Fixed x, Fixed y, FixedPoint* out) {
    mview_detail::WidePoint p{mview_detail::Widen(x), mview_detail::Widen(y)};
    if (other == this)
        return mview_detail::Narrow(p, out);
    std::vector<MView*> chain = mview_detail::ChainOf(this);
    size_t start = 0;
    auto ancestor = other ? std::find(chain.begin(), chain.end(), other) : chain.end();
    if (other && ancestor != chain.end()) {
        start = static_cast<size_t>(ancestor - chain.begin()) + 1;
    } else if (other) {
        for (MView* u = other; u; u = u->superview_)
            p = mview_detail::ToSuper(u->frame_, u->origin_, u->scale_, p);
    }
    for (size_t i = start; i < chain.size(); ++i)
        p = mview_detail::ToLocal(chain[i]->frame_, chain[i]->origin_, chain[i]->scale_, p);
    return mview_detail::Narrow(p, out);
}

bool MView::ConvertPointTo(MView* other, Fixed x, Fixed y, FixedPoint* out) {
    mview_detail::WidePoint p{mview_detail::Widen(x), mview_detail::Widen(y)};
    if (other == this)
        return mview_detail::Narrow(p, out);
    MView* u = this;
    for (; u && u != other; u = u->superview_)
        p = mview_detail::ToSuper(u->frame_, u->origin_, u->scale_, p);
    if (other && u != other)
        for (MView* v : mview_detail::ChainOf(other))
            p = mview_detail::ToLocal(v->frame_, v->origin_, v->scale_, p);
    return mview_detail::Narrow(p, out);
}

bool MView::ConvertRectFrom(MView* other, const FixedRect& rect, FixedRect* out) {
    FixedPoint a, b;
    bool okA = ConvertPointFrom(other, rect.x0, rect.y0, &a);
    bool okB = ConvertPointFrom(other, rect.x1, rect.y1, &b);
    *out = {a.x, a.y, b.x, b.y};
    return okA && okB;
}

bool MView::ConvertRectTo(MView* other, const FixedRect& rect, FixedRect* out) {
    FixedPoint a, b;
    bool okA = ConvertPointTo(other, rect.x0, rect.y0, &a);
    bool okB = ConvertPointTo(other, rect.x1, rect.y1, &b);
    *out = {a.x, a.y, b.x, b.y};
    return okA && okB;
}

bool MView::ConvertDeltaFrom(MView* other, Fixed dx, Fixed dy, FixedPoint* out) {
    mview_detail::WidePoint d{mview_detail::Widen(dx), mview_detail::Widen(dy)};
    auto up = [&d](const MView* v) {
        d.x = d.x * v->scale_.x / 65536;
        d.y = d.y * v->scale_.y / 65536;
    };
    auto down = [&d](const MView* v) {
        const mview_detail::Wide sx = v->scale_.x ? v->scale_.x : 1;
        const mview_detail::Wide sy = v->scale_.y ? v->scale_.y : 1;
        d.x = d.x * 65536 / sx;
        d.y = d.y * 65536 / sy;
    };
    if (other != this) {
        std::vector<MView*> chain = mview_detail::ChainOf(this);
        size_t start = 0;
        auto ancestor = other ? std::find(chain.begin(), chain.end(), other) : chain.end();
        if (other && ancestor != chain.end())
            start = static_cast<size_t>(ancestor - chain.begin()) + 1;
        else if (other)
            for (MView* u = other; u; u = u->superview_)
                up(u);
        for (size_t i = start; i < chain.size(); ++i)
            down(chain[i]);
    }
    return mview_detail::Narrow(d, out);
}

void MView::ScaleBy(Fixed mx, Fixed my) {
    SetScale(FixedMul(scale_.x, mx), FixedMul(scale_.y, my));
}

void MView::SetFlag8(bool on) {
    flags_ = on ? flags_ | kAutoRefresh : flags_ & ~kAutoRefresh;
}

void MView::SetFlag4(bool on) {
    flags_ = on ? flags_ | kFollowResize : flags_ & ~kFollowResize;
}

void MView::SetFlag1(bool on) {
    flags_ = on ? flags_ | kTopView : flags_ & ~kTopView;
}

void MView::SetOrigin(Fixed x, Fixed y) {
    origin_ = {x, y};
    RecomputeInterior();
    Changed();
}

void MView::SetScale(Fixed sx, Fixed sy) {
    scale_ = {sx, sy};
    RecomputeInterior();
    Changed();
}

void MView::SetFrame(const FixedRect& frame) {
    MoveTo(frame.x0, frame.y0);
    ResizeTo(frame.x1 - frame.x0, frame.y1 - frame.y0);
}

void MView::SetVisible(bool on) {
    if (((flags_ & kVisible) != 0) == on)
        return;
    bool autoRefresh = (flags_ & kAutoRefresh) != 0;
    if (autoRefresh)
        Refresh(nullptr);
    flags_ = on ? flags_ | kVisible : flags_ & ~kVisible;
    if (autoRefresh)
        Refresh(nullptr);
}

void MView::ResizeBy(Fixed dw, Fixed dh) {
    ResizeTo(frame_.x1 - frame_.x0 + dw, frame_.y1 - frame_.y0 + dh);
}

void MView::ResizeTo(Fixed width, Fixed height) {
    Fixed oldW = frame_.x1 - frame_.x0, oldH = frame_.y1 - frame_.y0;
    if (width == oldW && height == oldH)
        return;
    // Strips are refreshed in the superview, or in this view at the root
    // (whose frame is in device coordinates).
    MView* refresher = superview_ ? superview_ : this;
    bool refresh = (refresher->flags_ & kAutoRefresh) != 0;
    auto refreshStrip = [&](const FixedRect& strip) {
        if (superview_) {
            refresher->Refresh(&strip);
        } else {
            FixedRect local;
            ConvertRectFrom(nullptr, strip, &local);
            Refresh(&local);
        }
    };
    const FixedRect old = frame_;
    if (refresh) {
        if (width < oldW)
            refreshStrip({old.x0 + width, old.y0, old.x1, old.y1});
        if (height < oldH)
            refreshStrip({old.x0, old.y0 + height, old.x1, old.y1});
    }
    frame_.x1 = frame_.x0 + width;
    frame_.y1 = frame_.y0 + height;
    RecomputeInterior();
    Changed();
    if (refresh) {
        if (width > oldW)
            refreshStrip({old.x0 + oldW, old.y0, frame_.x1, frame_.y1});
        if (height > oldH)
            refreshStrip({old.x0, old.y0 + oldH, frame_.x1, frame_.y1});
    }
    if (flags_ & kFollowResize)
        SuperFrameChanged(oldW, oldH);
}

void MView::ScrollBy(Fixed dx, Fixed dy) {
    SetOrigin(origin_.x - dx, origin_.y - dy);
}

void MView::SuperFrameChanged(Fixed oldWidth, Fixed oldHeight) {
    if (!subviews_)
        return;
    for (int32_t i = 0; i < subviews_->Count(); ++i)
        if (auto* v = static_cast<MView*>(subviews_->At(i)))
            v->AdaptToSuperFrame(oldWidth, oldHeight);
}

void MView::AdaptToSuperFrame(Fixed oldWidth, Fixed oldHeight) {
    if (binding_ == 0 || !superview_)
        return;
    FixedRect sf;
    superview_->GetFrame(&sf);
    // One axis: the low bit is the near margin, then the size, then the far
    // margin; each flexible part takes an equal whole share of the change.
    auto adapt = [](unsigned bits, Fixed change, Fixed& pos, Fixed& size) {
        int n = (bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1);
        if (n == 0)
            return;
        Fixed share = FixedRoundWhole(change / n);
        if (bits & 1)
            pos += share;
        if (bits & 2)
            size += share;
    };
    Fixed x = frame_.x0, y = frame_.y0;
    Fixed w = frame_.x1 - frame_.x0, h = frame_.y1 - frame_.y0;
    adapt(binding_ & 7u, (sf.x1 - sf.x0) - oldWidth, x, w);
    adapt((binding_ >> 4) & 7u, (sf.y1 - sf.y0) - oldHeight, y, h);
    MoveTo(x, y);
    ResizeTo(w, h);
}

}  // namespace iw
