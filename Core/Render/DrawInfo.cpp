/*
 * Decides whether a box needs drawing in a pass and gathers the area the pass covers.
 * DrawInfoMeets tests a box against the bounds filter and then the update rectangles, while
 * DrawInfoAddToPass grows passRect. A new DrawInfo points at a shared constant rectangle, which it
 * does not own.
 */
#include "Core/Render/DrawInfo.h"

#include <algorithm>

#include "Core/Render/DrawView.h"

namespace iw {

namespace drawinfo_detail {

// The one update rectangle of a default pass: the whole pasteboard.
const FixedRect kPasteboardRect{-36 * kFixedOne, -36 * kFixedOne, 16128 * kFixedOne, 16128 * kFixedOne};

bool Overlaps(const FixedRect& a, const FixedRect& b) {
    // Edges count as inside, so boxes spanning 0 to 10 and 10 to 20 overlap.
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Only inverted rectangles are empty; one with x0 equal to x1 is not.
bool IsEmpty(const FixedRect& r) { return r.x0 > r.x1 || r.y0 > r.y1; }

}  // namespace drawinfo_detail

DrawInfo::DrawInfo() : updateRects(&drawinfo_detail::kPasteboardRect), updateRectCount(1) {}

const FixedRect& DrawPasteboardRect() { return drawinfo_detail::kPasteboardRect; }

bool DrawInfoMeets(const DrawInfo& info, const FixedRect& box) {
    // An empty filter means no filter.
    if (!drawinfo_detail::IsEmpty(info.boundsFilter) && !drawinfo_detail::Overlaps(box, info.boundsFilter))
        return false;
    if (!info.updateRects)
        return true;
    // With several rectangles entry 0 is passed over: a count of 3 tests entries 1 and 2, a count
    // of 1 tests entry 0.
    const int32_t first = info.updateRectCount > 1 ? 1 : 0;
    for (int32_t i = first; i < info.updateRectCount; ++i)
        if (drawinfo_detail::Overlaps(box, info.updateRects[i]))
            return true;
    return false;
}

void DrawInfoAddToPass(DrawInfo& info, const FixedRect& box) {
    if (drawinfo_detail::IsEmpty(box))
        return;
    if (drawinfo_detail::IsEmpty(info.passRect)) {
        info.passRect = box;
        return;
    }
    info.passRect.x0 = std::min(info.passRect.x0, box.x0);
    info.passRect.y0 = std::min(info.passRect.y0, box.y0);
    info.passRect.x1 = std::max(info.passRect.x1, box.x1);
    info.passRect.y1 = std::max(info.passRect.y1, box.y1);
}

void ShowDrawProgress(DrawInfo& info) {
    if (info.view)
        info.view->ShowDrawProgress(info);
}

}  // namespace iw
