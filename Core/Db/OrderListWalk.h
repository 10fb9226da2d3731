#pragma once
// The tree walks and element tests shared by redraw tracking, painting,
// picking and snapping of the order list.

#include <cstdint>

#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/MList.h"
#include "Core/Geometry/FixedRect.h"

namespace iw::orderlist_walk {

// What a visit answers: go below the element, stay at its level, or stop.
enum class Step : uint8_t { kDescend, kSkip, kStop };

// Depth-first walk of the members of container, at most depthLimit levels
// below it (1: its own members only); false when the visitor stopped.
template <class Visit>
bool Members(Element* container, int32_t depthLimit, bool topDown, Visit& visit) {
    if (depthLimit <= 0 || !container)
        return true;
    const int16_t count = container->GetCount();
    for (int16_t k = 0; k < count; ++k) {
        Element* child = container->GetElem(topDown ? static_cast<int16_t>(count - 1 - k) : k);
        if (!child)
            continue;
        const Step answer = visit(child);
        if (answer == Step::kStop)
            return false;
        if (answer == Step::kDescend && child->GetCount() > 0 && !Members(child, depthLimit - 1, topDown, visit))
            return false;
    }
    return true;
}

inline bool Meets(const FixedRect& a, const FixedRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

inline bool Overlaps(const FixedRect& a, const FixedRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

inline FixedRect Union(const FixedRect& a, const FixedRect& b) {
    return FixedRect{a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
                     a.y1 > b.y1 ? a.y1 : b.y1};
}

inline FixedRect Grow(const FixedRect& r, Fixed d) {
    return FixedRect{r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d};
}

inline bool IsEmptyRect(const FixedRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

inline FixedRect VisualBox(Element* element) {
    FixedRect box;
    element->GetBBox(5, &box);
    return box;
}

// Whether the element carries a lens fill, or is an instance whose symbol's
// contents carry one (it shows what lies beneath it as a lens does).
inline bool HasLensFill(Element* element) {
    if (element && element->IsKindOf(classid::kSymbolInstance))
        return static_cast<SymbolInstance*>(element)->ContentsHaveLensFill();
    Object* fill = element ? element->GetFill() : nullptr;
    return fill && fill->IsKindOf(classid::kLensFill);
}

// Hidden, or under a hidden element up its parent chain.
inline bool IsHiddenInChain(Element* element) {
    for (Object* e = element; e;) {
        auto* el = ObjectCast<Element>(e);
        if (!el)
            break;
        if (el->IsHidden())
            return true;
        e = el->GetParent();
    }
    return false;
}

// The layers of a list, as layers.
inline Layer* LayerAt(MList* layers, int32_t i) {
    return layers ? ObjectCast<Layer>(layers->At(i)) : nullptr;
}

}  // namespace iw::orderlist_walk
