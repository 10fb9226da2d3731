/*
 * Converts cubics to power form, bounds contours by their points and splits segments for the path
 * operations. The functions share no state; FixedPowerOf prepares the coefficients that
 * FixedPowerAt evaluates.
 */
#include "Core/Geometry/PathGeometryUtil.h"

#include <algorithm>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/Segment.h"

namespace iw {

FixedPower FixedPowerOf(Fixed p0, Fixed c1, Fixed c2, Fixed p3) {
    // Three times a coordinate difference can exceed 32 bits, and a is built from the unclamped b
    // and c. Raw values 0, 0, 30, 30 give c = 0, b = 90, a = -60.
    const int64_t c = 3 * (int64_t{c1} - p0);
    const int64_t b = 3 * (int64_t{c2} - c1) - c;
    const int64_t a = int64_t{p3} - b - c - p0;
    return FixedPower{Clamp64(a), Clamp64(b), Clamp64(c), p0};
}

Fixed FixedPowerAt(const FixedPower& p, Fixed t) {
    Fixed v = Clamp64(int64_t{FixedMul(p.a, t)} + p.b);
    v = Clamp64(int64_t{FixedMul(v, t)} + p.c);
    return Clamp64(int64_t{FixedMul(v, t)} + p.d);
}

void ContourRecomputeBounds(PContour* c) {
    // The contour needs a head node. Control points count too, so the box encloses the curves but
    // may be larger.
    FixedRect b{c->head->anchor.x, c->head->anchor.y, c->head->anchor.x, c->head->anchor.y};
    for (const PNode* n = c->head; n; n = n->next) {
        for (const FixedPoint& p : {n->c1, n->c2, n->anchor}) {
            b.x0 = std::min(b.x0, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.x1 = std::max(b.x1, p.x);
            b.y1 = std::max(b.y1, p.y);
        }
    }
    c->bounds = b;
}

void SegmentSpeedQuartic(const CubicSegment& s, double q[5]) {
    PowerCubic px;
    PowerCubic py;
    SegmentToPower(s, px, py);
    // Sums the squares of x' and y', each 3a t^2 + 2b t + c.
    q[4] = 9 * (px.a * px.a + py.a * py.a);
    q[3] = 12 * (px.a * px.b + py.a * py.b);
    q[2] = 6 * (px.a * px.c + py.a * py.c) + 4 * (px.b * px.b + py.b * py.b);
    q[1] = 4 * (px.b * px.c + py.b * py.c);
    q[0] = px.c * px.c + py.c * py.c;
}

PNode* ContourSplitNode(PContour* contour, PNode* prev, PNode* node, Fixed t) {
    CubicSegment s = ContourSegment(prev, node);
    const bool straight = PointsEqual(s.c2, s.p3) && (PointsEqual(s.c1, s.c2) || PointsEqual(s.c1, s.p0));
    if (straight) {
        s.c1 = s.p0;
        s.c2 = s.p3;
    }
    CubicSegment first;
    CubicSegment second;
    SegmentSplit(t, s, first, second);
    // Puts both controls on each half's end, a form the straight test above accepts again.
    if (straight) {
        first.c1 = first.c2 = first.p3;
        second.c1 = second.c2 = second.p3;
    }
    ContourInsertSplit(contour, prev, node, first, second, t);
    return node->next;
}

}  // namespace iw
