#include "Core/Db/InvalList.h"

#include <algorithm>

#include "Core/Object/ExceptionRec.h"
#include "Win/Code/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(InvalList);

namespace invallist_detail {

double AreaOf(const FixedRect& r) {
    return (static_cast<double>(r.x1) - r.x0) * (static_cast<double>(r.y1) - r.y0);
}

FixedRect UnionOf(const FixedRect& a, const FixedRect& b) {
    return FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

FixedRect Grown(const FixedRect& r, Fixed outset) {
    return FixedRect{r.x0 - outset, r.y0 - outset, r.x1 + outset, r.y1 + outset};
}

}  // namespace invallist_detail

void InvalList::Add(const FixedRect& rect) {
    using namespace invallist_detail;
    if (rect.x1 < rect.x0 || rect.y1 < rect.y0)
        return;
    if (count_ <= 0) {
        bounds_ = rect;
        rects_[0] = rect;
        count_ = 1;
        return;
    }
    const double added = AreaOf(rect);
    for (int16_t i = 0; i < count_; ++i) {
        const FixedRect joined = UnionOf(rects_[i], rect);
        if ((AreaOf(rects_[i]) + added) * 1.15 > AreaOf(joined)) {
            rects_[i] = joined;
            bounds_ = UnionOf(bounds_, joined);
            return;
        }
    }
    bounds_ = UnionOf(bounds_, rect);
    if (count_ < kMaxRects) {
        rects_[count_++] = rect;
        return;
    }
    Collapse();
}

void InvalList::Collapse() {
    rects_[0] = bounds_;
    count_ = 1;
    full_ = true;
}

int16_t InvalList::Clip(FixedRect* bounds, FixedRect* rects, Fixed outset) {
    using namespace invallist_detail;
    if (count_ > kMaxRects)
        Collapse();
    if (bounds)
        *bounds = FixedRect{};
    PortNewPath();
    for (int16_t i = 0; i < count_; ++i) {
        const FixedRect r = Grown(rects_[i], outset);
        PortMoveTo(r.x1, r.y1);
        PortLineTo(r.x0, r.y1);
        PortLineTo(r.x0, r.y0);
        PortLineTo(r.x1, r.y0);
        PortClosePath();
        if (bounds)
            *bounds = i == 0 ? r : UnionOf(*bounds, r);
        if (rects)
            rects[i] = r;
    }
    if (count_ > 0) {
        PortClip();
        PortNewPath();
    }
    if (const int16_t code = PortLastError(); code != 0) {
        PortLastError() = 0;
        Raise(code);
    }
    return count_;
}

int16_t InvalList::GetRects(FixedRect* rects, Fixed outset) {
    if (count_ > kMaxRects)
        Collapse();
    if (rects)
        for (int16_t i = 0; i < count_; ++i)
            rects[i] = invallist_detail::Grown(rects_[i], outset);
    return count_;
}

void InvalList::Clear() {
    count_ = 0;
    full_ = false;
    bounds_ = FixedRect{};
}

InvalList* NewInvalList() {
    return NewObject<InvalList>();
}

}  // namespace iw
