/*
 * Does the arithmetic behind interactive editing in 16.16 fixed point. A dragged point is first
 * constrained and then turned into a rectangle and a scaling about the anchor; curves are split or
 * evaluated, boxes are probed point by point, and widths and axes are carried through a matrix.
 * PolyPointAt needs coefficients made by BezierToPoly, SegmentsCross rests on the collinear
 * answers of Orientation3, and curve splitting and box probing share Mid.
 */
#include "Core/Geometry/EditGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace iw {

namespace edit_geometry_detail {

inline constexpr Fixed kSnapTolerance = 655;  // 0.01
inline constexpr Fixed kTan22_5 = 25080;      // 0.3827

Fixed Sign(Fixed v, Fixed magnitude) {
    return v < 0 ? -magnitude : magnitude;
}

FixedPoint Mid(FixedPoint a, FixedPoint b, Fixed t) {
    // One half gets its own branch: the 64-bit sum cannot overflow, and the shift rounds down, so
    // raw values 1 and 2 give 1. For other t the difference b - a must itself fit in a Fixed.
    if (t == kFixedHalf)
        return FixedPoint{static_cast<Fixed>((static_cast<int64_t>(a.x) + b.x) >> 1),
                          static_cast<Fixed>((static_cast<int64_t>(a.y) + b.y) >> 1)};
    return FixedPoint{a.x + FixedMul(t, b.x - a.x), a.y + FixedMul(t, b.y - a.y)};
}

}  // namespace edit_geometry_detail

// --- Dragging

FixedPoint ConstrainDragRectMin(FixedPoint a, FixedPoint o, FixedPoint p, bool square, bool proportional,
                                bool axisLock, bool fromCentre, FixedRect* outRect, FixedMatrix* outMatrix,
                                Fixed minSize) {
    using namespace edit_geometry_detail;
    const Fixed dx = p.x - a.x;
    const Fixed dy = p.y - a.y;
    FixedPoint corner = p;
    // The lock measures movement from the start corner o, not from the anchor, and replaces the
    // square or proportional rule. Set alone, it has no effect.
    if (axisLock && (square || proportional)) {
        if (std::abs(p.x - o.x) < std::abs(p.y - o.y))
            corner = FixedPoint{o.x, p.y};
        else
            corner = FixedPoint{p.x, o.y};
    } else if (square) {
        const Fixed m = std::max(std::abs(dx), std::abs(dy));
        corner = FixedPoint{a.x + Sign(dx, m), a.y + Sign(dy, m)};
    } else if (proportional) {
        const Fixed spanX = std::abs(a.x - o.x);
        const Fixed spanY = std::abs(a.y - o.y);
        // The larger ratio to the original rectangle drives the other axis. With a = (0, 0), o =
        // (100, 50) and p = (150, 60), fx is 1.5 and fy 1.2, so the corner becomes (150, 75).
        const Fixed fx = FixedDiv(std::abs(dx), spanX);
        const Fixed fy = FixedDiv(std::abs(dy), spanY);
        if (fy < fx)
            corner.y = a.y + Sign(dy, FixedMul(fx, spanY));
        else
            corner.x = a.x + Sign(dx, FixedMul(fy, spanX));
    }
    if (outRect) {
        if (fromCentre) {
            const Fixed hx = std::max(std::abs(corner.x - a.x), minSize);
            const Fixed hy = std::max(std::abs(corner.y - a.y), minSize);
            *outRect = FixedRect{a.x - hx, a.y - hy, a.x + hx, a.y + hy};
        } else {
            // The minimum grows the rectangle to the right and bottom, leaving left and top in
            // place. The returned corner and the matrix do not include it.
            const Fixed left = std::min(a.x, corner.x);
            const Fixed top = std::min(a.y, corner.y);
            *outRect = FixedRect{left, top, std::max({a.x, corner.x, left + minSize}),
                                 std::max({a.y, corner.y, top + minSize})};
        }
    }
    if (outMatrix) {
        // A side that started with zero length has no ratio and keeps scale 1. Dragging past the
        // anchor mirrors: a.x = 10, o.x = 30 and corner.x = -10 give -1.
        const Fixed sx = o.x != a.x ? FixedDiv(corner.x - a.x, o.x - a.x) : kFixedOne;
        const Fixed sy = o.y != a.y ? FixedDiv(corner.y - a.y, o.y - a.y) : kFixedOne;
        FixedMatrix toOrigin, scale, back;
        MtxSetTranslate(toOrigin, -a.x, -a.y);
        MtxSetScale(scale, sx, sy);
        MtxSetTranslate(back, a.x, a.y);
        // MtxConcat leaves the product in its second argument, so back ends up holding all three
        // steps. The two moves keep the anchor fixed while scaling.
        MtxConcat(toOrigin, scale);
        MtxConcat(scale, back);
        MtxClassify(back);
        *outMatrix = back;
    }
    return corner;
}

FixedPoint ConstrainDragRect(FixedPoint anchor, FixedPoint start, FixedPoint current, bool square,
                             bool proportional, bool axisLock, bool fromCentre, FixedRect* outRect,
                             FixedMatrix* outMatrix) {
    return ConstrainDragRectMin(anchor, start, current, square, proportional, axisLock, fromCentre, outRect,
                                outMatrix, kMinDragSize);
}

Fixed ConstrainTo45(FixedPoint s, FixedPoint e, FixedPoint* out) {
    using namespace edit_geometry_detail;
    const Fixed dx = e.x - s.x;
    const Fixed dy = e.y - s.y;
    const Fixed ax = std::abs(dx);
    const Fixed ay = std::abs(dy);
    FixedPoint p;
    // The larger extent keeps its length. If the smaller one exceeds 0.3827 of it the end goes to
    // the diagonal, otherwise to the axis: from (0, 0), (100, 30) becomes (100, 0) and (100, 40)
    // becomes (100, 100).
    if (ay < ax) {
        p = ay > FixedMul(ax, kTan22_5) ? FixedPoint{e.x, s.y + Sign(dy, ax)} : FixedPoint{e.x, s.y};
    } else {
        p = ax > FixedMul(ay, kTan22_5) ? FixedPoint{s.x + Sign(dx, ay), e.y} : FixedPoint{s.x, e.y};
    }
    if (out)
        *out = p;
    return FixedVectorLength(p.x - s.x, p.y - s.y);
}

Fixed ProjectedLength(Fixed s, FixedPoint v, FixedPoint d) {
    const Fixed length = FixedVectorLength(d.x, d.y);
    if (length == 0)
        return 0;
    const int64_t dot = WideAdd(WideMultiply(v.x, d.x), WideMultiply(v.y, d.y));
    // dot / |d| keeps 16 fraction bits when dot is taken with 16 of its 32.
    const Fixed projected = WideDivide(dot, length);
    const Fixed scaled = FixedMul(projected, s);
    return scaled < 0 ? 0 : scaled;
}

// --- Curves and vectors

void BezierSplitAt(const CubicSegment& s, Fixed t, CubicSegment* first, CubicSegment* second) {
    using namespace edit_geometry_detail;
    // Both results get the same mid, so they join without a gap. Either output may be null, but
    // first must not refer to s when second is also wanted, because s.p3 is read after first is
    // written.
    const FixedPoint p01 = Mid(s.p0, s.c1, t);
    const FixedPoint p12 = Mid(s.c1, s.c2, t);
    const FixedPoint p23 = Mid(s.c2, s.p3, t);
    const FixedPoint p012 = Mid(p01, p12, t);
    const FixedPoint p123 = Mid(p12, p23, t);
    const FixedPoint mid = Mid(p012, p123, t);
    if (first)
        *first = CubicSegment{s.p0, p01, p012, mid};
    if (second)
        *second = CubicSegment{mid, p123, p23, s.p3};
}

// The coefficients build on each other, so c, b, a must be computed in that order. They sum to p3,
// the value at t = 1: for 0, 0, 1, 1 they are d = 0, c = 0, b = 3, a = -2.
void BezierToPoly(const CubicSegment& s, PolySegment* poly) {
    auto axis = [](Fixed p0, Fixed c1, Fixed c2, Fixed p3, Fixed* a, Fixed* b, Fixed* c, Fixed* d) {
        *d = p0;
        *c = 3 * (c1 - p0);
        *b = 3 * (c2 - c1) - *c;
        *a = p3 - p0 - *c - *b;
    };
    axis(s.p0.x, s.c1.x, s.c2.x, s.p3.x, &poly->a.x, &poly->b.x, &poly->c.x, &poly->d.x);
    axis(s.p0.y, s.c1.y, s.c2.y, s.p3.y, &poly->a.y, &poly->b.y, &poly->c.y, &poly->d.y);
}

FixedPoint PolyPointAt(const PolySegment& p, Fixed t) {
    return FixedPoint{FixedMul(FixedMul(FixedMul(p.a.x, t) + p.b.x, t) + p.c.x, t) + p.d.x,
                      FixedMul(FixedMul(FixedMul(p.a.y, t) + p.b.y, t) + p.c.y, t) + p.d.y};
}

void RectCornerPair(const FixedRect& r, int32_t handle, FixedPoint* corner, FixedPoint* opposite) {
    FixedPoint c, o;
    switch (handle) {
    case 1:
        c = {r.x1, r.y0};
        o = {r.x0, r.y1};
        break;
    case 2:
        c = {r.x0, r.y0};
        o = {r.x1, r.y1};
        break;
    case 3:
        c = {r.x0, r.y1};
        o = {r.x1, r.y0};
        break;
    case 4:
        c = {r.x1, r.y1};
        o = {r.x0, r.y0};
        break;
    default:
        return;
    }
    if (corner)
        *corner = c;
    if (opposite)
        *opposite = o;
}

void RectAroundPoint(Fixed x, Fixed y, Fixed half, FixedRect* out) {
    *out = FixedRect{x - half, y - half, x + half, y + half};
}

int32_t TestRectPoints(const FixedRect& r, const FixedMatrix* matrix, RectPointTest test, bool midpoints,
                       void* user) {
    using namespace edit_geometry_detail;
    FixedPoint c[4] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
    if (matrix)
        MtxTransformRect(*matrix, r.x0, r.y0, r.x1, r.y1, c);
    for (const FixedPoint& p : c)
        if (int32_t answer = test(p, user))
            return answer;
    if (midpoints) {
        const int pairs[4][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
        for (const auto& pair : pairs)
            if (int32_t answer = test(Mid(c[pair[0]], c[pair[1]], kFixedHalf), user))
                return answer;
    }
    const FixedPoint centre{Mid(c[0], c[2], kFixedHalf).x, Mid(c[1], c[3], kFixedHalf).y};
    return test(centre, user);
}

bool IsNearLine(FixedPoint s, FixedPoint e, FixedPoint p) {
    // The shift keeps three fraction bits, so these values count eighths, and differences must
    // stay within about 4096 units to fit 16 bits.
    const auto vx = static_cast<int16_t>((e.x - s.x) >> 13);
    const auto vy = static_cast<int16_t>((e.y - s.y) >> 13);
    const auto wx = static_cast<int16_t>((p.x - s.x) >> 13);
    const auto wy = static_cast<int16_t>((p.y - s.y) >> 13);
    if ((vx == 0 && vy == 0) || (wx == 0 && wy == 0) || (wx == vx && wy == vy))
        return false;
    // This is distance < length / 100 with both sides multiplied by the length. From (0, 0) to
    // (100, 0) the bound is 6400: (50, 0.5) gives 3200 and passes, (50, 1) gives 6400 and fails.
    // The position along the line is not tested, so points beyond the ends can pass.
    const int32_t cross = std::abs(ShortMul(vx, wy) - ShortMul(vy, wx));
    return cross < (ShortSquare(vx) + ShortSquare(vy)) / 100;
}

// The cross product decides the turn; on a common line the answer orders c instead. With a = (0,
// 0) and b = (2, 0), c at (1, 0) gives 0, (3, 0) gives 1 and (-1, 0) gives -1.
int32_t Orientation3(FixedPoint a, FixedPoint b, FixedPoint c) {
    const Fixed dx1 = b.x - a.x, dy1 = b.y - a.y;
    const Fixed dx2 = c.x - a.x, dy2 = c.y - a.y;
    const Fixed p = FixedMul(dx1, dy2);
    const Fixed q = FixedMul(dy1, dx2);
    if (p > q)
        return 1;
    if (p < q)
        return -1;
    // Collinear: 0 when c lies between a and b, else by which is farther.
    if (FixedMul(dx1, dx2) < 0 || FixedMul(dy1, dy2) < 0)
        return -1;
    if (FixedMul(dx1, dx1) + FixedMul(dy1, dy1) < FixedMul(dx2, dx2) + FixedMul(dy2, dy2))
        return 1;
    return 0;
}

// A product of 1 means both ends lie on the same side. On a shared line, 0 to 2 against 1 to 3
// meets a 0 and counts as crossing, while 0 to 2 against 3 to 5 gives 1 * 1 and does not. Touching
// ends count.
bool SegmentsCross(FixedPoint a0, FixedPoint a1, FixedPoint b0, FixedPoint b1) {
    return Orientation3(a0, a1, b0) * Orientation3(a0, a1, b1) <= 0 &&
           Orientation3(b0, b1, a0) * Orientation3(b0, b1, a1) <= 0;
}

void OffsetPointShort(const int16_t vector[2], const int16_t point[2], int16_t out[2]) {
    const int16_t length = ShortVectorLength(vector[0], vector[1]);
    if (length == 0) {
        out[0] = point[0];
        out[1] = point[1];
        return;
    }
    out[0] = static_cast<int16_t>(point[0] + ShortMulDiv(vector[0], length, length));
    out[1] = static_cast<int16_t>(point[1] + ShortMulDiv(vector[1], length, length));
}

void GradientAxisVector(const FixedMatrix& m, Fixed angle, FixedPoint* out) {
    // When a and d share a sign, the axis is transformed a quarter turn ahead and the result is
    // turned back by (y, -x) below; the two steps must stay paired.
    const bool quarter = (m.a > 0 && m.d > 0) || (m.a < 0 && m.d < 0);
    if (quarter)
        angle += kFixed90;
    const Fixed cosine = FixedCos(angle);
    const Fixed sine = FixedSin(angle);
    // The probe measures how far the matrix enlarges this direction. If its larger component grows
    // to 20, the length is halved, so the transformed vector still peaks near 23169 and stays
    // within the 16.16 range.
    const FixedPoint probe = MtxTransformDelta(m, FixedMul(cosine, 10 * kFixedOne), FixedMul(sine, 10 * kFixedOne));
    const Fixed largest = std::max(std::abs(probe.x), std::abs(probe.y));
    const Fixed length = largest <= 10 * kFixedOne ? 23169 * kFixedOne
                                                   : FixedMulDiv(23169 * kFixedOne, 10 * kFixedOne, largest);
    FixedPoint v = MtxTransformDelta(m, FixedMul(cosine, length), FixedMul(sine, length));
    if (quarter)
        v = FixedPoint{v.y, -v.x};
    *out = v;
}

Fixed ScaleLineWidth(const FixedMatrix& m, Fixed width) {
    using namespace edit_geometry_detail;
    constexpr uint16_t kScaleBits = kMtxANonZero | kMtxBNonZero | kMtxCNonZero | kMtxDNonZero;
    if ((m.flags & kMtxIdentity) || !(m.flags & kScaleBits) || MtxIsRectilinear(m))
        return width;
    auto snap = [](Fixed v) {
        const Fixed whole = FixedRoundWhole(v);
        return std::abs(v - whole) <= kSnapTolerance ? whole : v;
    };
    const FixedPoint ex = MtxTransformDelta(m, 64 * kFixedOne, 0);
    const FixedPoint ey = MtxTransformDelta(m, 0, 64 * kFixedOne);
    const Fixed sx = snap(FixedVectorLength(ex.x, ex.y));
    const Fixed sy = snap(FixedVectorLength(ey.x, ey.y));
    Fixed factor;
    // Below 127 the product stays under 16129 and fits 16.16. The root of a raw 16.16 value has 8
    // fraction bits; the shift by 2 restores 16 and also divides out the 64 of the test vectors.
    // For sx = sy = 64 the root is 16384 and the factor 65536, which is 1.0.
    if (sx < 127 * kFixedOne && sy < 127 * kFixedOne)
        factor = static_cast<Fixed>(static_cast<uint16_t>(LongSqrt(static_cast<uint32_t>(FixedMul(sx, sy))))) << 2;
    else
        factor = DoubleToFixed(std::sqrt(FixedToDouble(sx) * FixedToDouble(sy)) / 64.0);
    const Fixed scaled = FixedMul(width, factor);
    if (std::abs(scaled - width) <= kSnapTolerance)
        return width;
    return snap(scaled);
}

void MtxConcatCopy(const FixedMatrix& a, const FixedMatrix& b, FixedMatrix* out) {
    // Working on a copy of b lets out refer to a or b.
    FixedMatrix result = b;
    MtxConcat(a, result);
    *out = result;
}

}  // namespace iw
