/*
 * Compares, combines and maps rectangles by plain corner arithmetic. RectIsInverted is the shared
 * test for emptiness: intersection reports through it, while union and growing use it to ignore
 * empty input. The bounds of a mapped rectangle are gathered from its four corners, starting from
 * the inverted empty rectangle.
 */
#include "Core/Geometry/RectHelpers.h"

#include <algorithm>
#include <utility>

#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"

namespace iw {

bool RectEqual(const FixedRect& a, const FixedRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// A negative d larger than half a side inverts the rectangle: 0..10 with d = -6 becomes 6..4,
// which RectIsInverted reports.
FixedRect& RectOutset(FixedRect& rect, Fixed d) {
    rect.x0 -= d;
    rect.y0 -= d;
    rect.x1 += d;
    rect.y1 += d;
    return rect;
}

bool RectInside(const FixedRect& a, const FixedRect& b) {
    return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
}

bool RectIsInverted(const FixedRect& rect) {
    return rect.x1 < rect.x0 || rect.y1 < rect.y0;
}

// out is written even when the answer is false and then holds the inverted rectangle.
bool RectIntersect(const FixedRect& a, const FixedRect& b, FixedRect* out) {
    *out = FixedRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return !RectIsInverted(*out);
}

bool RectsOverlap(const FixedRect& a, const FixedRect& b) {
    bool horizontal = false;
    if (IsRightToLeftEdition()) {
        const auto [alo, ahi] = std::minmax(a.x0, a.x1);
        const auto [blo, bhi] = std::minmax(b.x0, b.x1);
        horizontal = ahi > bhi ? alo <= bhi : ahi >= blo;
    } else {
        // The rectangle reaching farther must begin before the other ends. 0..10 and 10..20 do not
        // overlap here but do in the closed test above; a zero-width rectangle strictly inside
        // another does overlap.
        horizontal = a.x1 > b.x1 ? a.x0 < b.x1 : a.x1 > b.x0;
    }
    // The vertical test stays open and unordered in both editions.
    const bool vertical = a.y1 > b.y1 ? a.y0 < b.y1 : a.y1 > b.y0;
    return horizontal && vertical;
}

// A null list or a count of 0 or less gives false. The first element is tested like the rest, so
// in a region list with a count above 1 a hit on the bounding box is enough.
bool RectOverlapsAny(const FixedRect& rect, const FixedRect* rects, int16_t count) {
    for (int16_t i = 0; rects && i < count; ++i)
        if (RectsOverlap(rect, rects[i]))
            return true;
    return false;
}

// When both are inverted the result is b, still inverted.
void RectUnion(const FixedRect& a, const FixedRect& b, FixedRect* out) {
    if (RectIsInverted(a)) {
        *out = b;
        return;
    }
    if (RectIsInverted(b)) {
        *out = a;
        return;
    }
    *out = FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

FixedRect& RectIncludePoint(FixedPoint point, FixedRect& rect) {
    rect.x0 = std::min(rect.x0, point.x);
    rect.y0 = std::min(rect.y0, point.y);
    rect.x1 = std::max(rect.x1, point.x);
    rect.y1 = std::max(rect.y1, point.y);
    return rect;
}

void RectGrowBy(const FixedRect& a, FixedRect* out) {
    // Without this test a rectangle running from x0 = 10 to x1 = 5 could still pull out's left
    // side down to 10.
    if (RectIsInverted(a))
        return;
    out->x0 = std::min(out->x0, a.x0);
    out->y0 = std::min(out->y0, a.y0);
    out->x1 = std::max(out->x1, a.x1);
    out->y1 = std::max(out->y1, a.y1);
}

void RectTransform(const FixedMatrix* matrix, const FixedRect& r, FixedRect* out) {
    // The everything rectangle stands for no limit, so it must come through unchanged for later
    // comparisons to recognise it.
    const bool everything = r.x0 == kEverythingRect.x0 && r.y0 == kEverythingRect.y0 &&
                            r.x1 == kEverythingRect.x1 && r.y1 == kEverythingRect.y1;
    if (!matrix || (matrix->flags & kMtxIdentity) || everything) {
        *out = r;
        return;
    }
    FixedPoint c[4];
    try {
        MtxTransformRect(*matrix, r.x0, r.y0, r.x1, r.y1, c);
    } catch (const ExceptionRec&) {
        *out = r;
        return;
    }
    FixedRect box = kEmptyRect;
    // Under a rotation any corner can supply any side, so all four are taken into each minimum and
    // maximum.
    for (const FixedPoint& p : c) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    *out = box;
}

FixedRect RectTransform(const FixedMatrix& m, const FixedRect& r) {
    FixedRect out;
    RectTransform(&m, r, &out);
    return out;
}

}  // namespace iw
