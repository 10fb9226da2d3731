/*
 * Gathers areas to redraw in two ways. InvalList merges or appends rectangles up to a fixed
 * number, then falls back to their bounds; Clip and GetRects hand them out grown by an outset
 * without emptying the list. RedrawLayers works out the rectangle a restore or update needs,
 * adjusts its areas, and only then has the copier do the pixel work.
 */
#include "Core/Render/InvalList.h"

#include <algorithm>

#include "Core/Object/ExceptionRec.h"
#include "Core/Render/DrawPort.h"

namespace iw {

namespace invallist_detail {

double Area(const FixedRect& r) {
    // Worked in double because both the extents and their product can overflow 32-bit fixed-point
    // values.
    return (static_cast<double>(r.x1) - r.x0) * (static_cast<double>(r.y1) - r.y0);
}

FixedRect Union(const FixedRect& a, const FixedRect& b) {
    return FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

FixedRect Grown(const FixedRect& r, Fixed d) {
    return FixedRect{r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d};
}

}  // namespace invallist_detail

void InvalList::Add(const FixedRect& r) {
    using invallist_detail::Area;
    using invallist_detail::Union;
    if (r.x1 < r.x0 || r.y1 < r.y0)
        return;
    if (count_ <= 0) {
        bounds_ = r;
        rects_[0] = r;
        count_ = 1;
        return;
    }
    Collapse();
    for (int16_t i = 0; i < count_; ++i) {
        const FixedRect joined = Union(rects_[i], r);
        // Two 10 x 10 squares 2 apart: 200 x 1.15 = 230 beats the union's 220, so they merge; 4
        // apart the union is 240 and they stay separate. The first match wins and the grown entry
        // is not compared with the rest, so entries may overlap.
        if ((Area(rects_[i]) + Area(r)) * kInvalMergeFactor > Area(joined)) {
            rects_[i] = joined;
            bounds_ = Union(bounds_, joined);
            return;
        }
    }
    bounds_ = Union(bounds_, r);
    if (count_ < kInvalListMax) {
        rects_[count_++] = r;
        return;
    }
    // The bounds already take in r, so a 17th rectangle that merges with none is still covered.
    rects_[0] = bounds_;
    count_ = 1;
    full_ = true;
}

void InvalList::Collapse() {
    if (count_ > kInvalListMax) {
        rects_[0] = bounds_;
        count_ = 1;
        full_ = true;
    }
}

int16_t InvalList::Clip(FixedRect* bounds, FixedRect* rects, Fixed outset) {
    using invallist_detail::Grown;
    Collapse();
    PortLastError() = 0;
    PortNewPath();
    if (bounds)
        *bounds = FixedRect{};
    for (int16_t i = 0; i < count_; ++i) {
        const FixedRect g = Grown(rects_[i], outset);
        PortMoveTo(g.x1, g.y1);
        PortLineTo(g.x0, g.y1);
        PortLineTo(g.x0, g.y0);
        PortLineTo(g.x1, g.y0);
        PortClosePath();
        if (bounds)
            *bounds = i == 0 ? g : invallist_detail::Union(*bounds, g);
        if (rects)
            rects[i] = g;
    }
    // An empty list skips this, leaving the port clip as it was.
    if (count_ > 0) {
        PortClip();
        PortNewPath();
    }
    // Reset before raising, so that this error does not linger in the port state.
    if (const int16_t error = std::exchange(PortLastError(), int16_t{0}))
        Raise(error);
    return count_;
}

int16_t InvalList::GetRects(FixedRect* rects, Fixed outset) {
    Collapse();
    if (rects)
        for (int16_t i = 0; i < count_; ++i)
            rects[i] = invallist_detail::Grown(rects_[i], outset);
    return count_;
}

InvalList* NewInvalList() {
    auto* list = new InvalList();
    list->Init(InvalList::kClassId);
    return list;
}

IW_REGISTER_CLASS(InvalList);

// ---- Redraw layers

void RedrawLayers::AddArea(FixedRect& a, const FixedRect& r) {
    if (IsEmptyArea(r))
        return;
    if (IsEmptyArea(a)) {
        // Emptying resets only x, so the stale y values of a must be replaced, not joined.
        a = r;
        return;
    }
    a = invallist_detail::Union(a, r);
}

void RedrawLayers::SetAll(const FixedRect& rect) {
    for (FixedRect& a : areas)
        a = rect;
}

void RedrawLayers::InvalLayerRect(int16_t layer, const FixedRect* rect, const FixedRect& visible) {
    if (layer < 0 || layer > 2)
        return;
    const FixedRect& r = rect ? *rect : visible;
    // Layer 2 maps to areas 0 and 1, layer 0 to areas 4 and 5.
    const int first = (2 - layer) * 2;
    AddArea(areas[first], r);
    AddArea(areas[first + 1], r);
}

void RedrawLayers::RestoreLayer(int16_t layer, LayerCopier& copier) {
    FixedRect z{};
    switch (layer) {
    case 2:
        z = areas[kL2b];
        AddArea(areas[kL0b], z);
        break;
    case 1:
        // Takes the pending area of layer 2 along with layer 1's own; L1b then carries the result
        // to the next UpdateLayer(1) or RestoreLayer(0).
        z = areas[kL1a];
        AddArea(z, areas[kL2b]);
        EmptyArea(areas[kL2b]);
        EmptyArea(areas[kL1a]);
        AddArea(areas[kL1b], z);
        break;
    case 0:
        z = areas[kL0a];
        AddArea(z, areas[kL1b]);
        EmptyArea(areas[kL1b]);
        EmptyArea(areas[kL0a]);
        break;
    default:
        break;
    }
    copier.RestoreLayerRect(layer, z);
}

void RedrawLayers::UpdateLayer(int16_t layer, LayerCopier& copier) {
    FixedRect z{};
    switch (layer) {
    case 2:
        // L1a joins the copy and is emptied with L2b, so a following RestoreLayer(1) does not
        // repeat the work.
        z = areas[kL2b];
        AddArea(z, areas[kL1a]);
        EmptyArea(areas[kL2b]);
        EmptyArea(areas[kL1a]);
        AddArea(areas[kL1b], z);
        break;
    case 1:
        z = areas[kL1b];
        AddArea(z, areas[kL0a]);
        EmptyArea(areas[kL1b]);
        EmptyArea(areas[kL0a]);
        break;
    case 0:
        z = areas[kL0b];
        EmptyArea(areas[kL0b]);
        break;
    default:
        break;
    }
    copier.CopyLayerUp(layer, z);
}

}  // namespace iw
