/*
 * Answers two questions about a path: which segment lies under a point, and how far a ray from a
 * point on the path travels before it meets the outline of the stroked path. FindPathPoint yields
 * a segment index and a parameter, and StrokeOutlinePoint takes the same pair back, so both must
 * number nodes alike. The ray search goes from cheap to costly: open ends are handled first, then
 * the offset of a few neighbouring segments, and at last the outline of the whole contour.
 * Crossing carries the nearest hit through these stages, and Answer turns it into a distance and a
 * point.
 */
#include "Core/Geometry/StrokePoint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathGeometryUtil.h"
#include "Core/Geometry/PathOffset.h"
#include "Core/Geometry/Segment.h"
#include "Core/Geometry/Winding.h"

namespace iw {

namespace {

// A hit must be strictly closer than this. The same value stands for "ruled out", so one
// comparison in FindPathPoint drops both cases.
constexpr double kSearchLimit = 1.0;  // units

// Straight segments are parametrised by the plain fraction of the chord, not by the cubic's own
// parameter. NearestOnSegment and StrokeOutlinePoint both branch on this test, which keeps a t
// found by one meaningful to the other.
bool StraightCubic(const CubicSegment& s) {
    return PointsEqual(s.c2, s.p3) && (PointsEqual(s.c1, s.p0) || PointsEqual(s.c1, s.c2));
}

double Ux(Fixed v) { return FixedToDouble(v); }

double Distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// Distance (units) of point from the segment and the parameter there; 1.0
// when the segment is ruled out.
double NearestOnSegment(const CubicSegment& s, const FixedPoint& p, double& bestT) {
    const FixedRect box = SegmentHullBox(s);
    if (p.x < box.x0 || p.x > box.x1 || p.y < box.y0 || p.y > box.y1) return kSearchLimit;
    const double px = Ux(p.x);
    const double py = Ux(p.y);
    // The point is compared with the chord point that shares its coordinate on the longer axis, so
    // the distance is not the perpendicular one. For a chord from (0,0) to (10,5) and the point
    // (4,2.5), t is 0.4, the chord point is (4,2) and the distance is 0.5.
    if (StraightCubic(s)) {
        const double dx = Ux(s.p3.x) - Ux(s.p0.x);
        const double dy = Ux(s.p3.y) - Ux(s.p0.y);
        double t = 0;
        // A segment of zero length would divide by zero below, so it matches just its own
        // position, with t left at 0.
        if (dx == 0 && dy == 0) {
            if (!PointsEqual(p, s.p0)) return kSearchLimit;
        } else if (std::fabs(dx) > std::fabs(dy)) {
            t = (px - Ux(s.p0.x)) / dx;
        } else {
            t = (py - Ux(s.p0.y)) / dy;
        }
        if (t < 0 || t > 1) return kSearchLimit;
        bestT = t;
        return Distance(px, py, Ux(s.p0.x) + t * dx, Ux(s.p0.y) + t * dy);
    }
    PowerCubic x;
    PowerCubic y;
    SegmentToPower(s, x, y);
    double best = kSearchLimit;
    // The candidates are the curve points that share x (first pass) or y (second pass) with the
    // point. Taking the coordinate off the constant term turns each search into finding the roots
    // of a cubic.
    for (int axis = 0; axis < 2; ++axis) {
        const PowerCubic& q = axis == 0 ? x : y;
        double roots[3];
        const int n = SolveCubicReal(q.a, q.b, q.c, q.d - (axis == 0 ? px : py), roots);
        for (int i = 0; i < n; ++i) {
            const double t = roots[i];
            // Written as a negated range so that a NaN root is skipped too.
            if (!(t >= 0 && t <= 1)) continue;
            const double d = Distance(PowerAt(x, t), PowerAt(y, t), px, py);
            if (d < best) {
                best = d;
                bestT = t;
            }
        }
    }
    return best;
}

// Both flags are needed: found without have means that the ray met the outline at its own starting
// point and nowhere else.
struct Crossing {
    bool found = false;  // met at all (at distance 0 too)
    bool have = false;   // a result at a non-zero distance
    double distance = 0;
    FixedPoint at{};
};

// Expects a point already on the ray's line, so one coordinate is enough to tell front from back.
// The starting point itself counts as ahead.
bool Ahead(double px, double py, double dx, double dy, double x, double y) {
    if (dx != 0) return dx > 0 ? x >= px : x <= px;
    return dy > 0 ? y >= py : y <= py;
}

// A hit at distance 0 is noted but gives way to a farther one. With hits at 0 and 3 the final
// answer is 3; with the hit at 0 alone it is 0.
void Offer(Crossing& best, const FixedPoint& p, double px, double py) {
    const double d = Distance(Ux(p.x), Ux(p.y), px, py);
    best.found = true;
    if (d <= 0) return;
    if (!best.have || d < best.distance) {
        best.have = true;
        best.distance = d;
        best.at = p;
    }
}

// The crossings of the ray from P along dir with one segment, offered to best.
void RaySegmentCrossing(const CubicSegment& s, const FixedPoint& P, Fixed dx, Fixed dy, Crossing& best) {
    if (dx == 0 && dy == 0) return;
    const FixedRect box = SegmentHullBox(s);
    // Rejects a box that lies wholly behind P on an axis along which the ray moves. A box that
    // just touches P's coordinate stays in.
    if ((dx > 0 && box.x1 < P.x) || (dx < 0 && box.x0 > P.x) || (dy > 0 && box.y1 < P.y) || (dy < 0 && box.y0 > P.y)) {
        return;
    }
    const double px = Ux(P.x);
    const double py = Ux(P.y);
    const double ddx = Ux(dx);
    const double ddy = Ux(dy);
    if (StraightCubic(s)) {
        FixedPoint x;
        // The sum is formed in 64 bits because a position plus a direction can leave the range of
        // Fixed.
        const FixedPoint along{Clamp64(int64_t{P.x} + dx), Clamp64(int64_t{P.y} + dy)};
        if (!LineIntersect(P, along, s.p0, s.p3, x)) return;
        // LineIntersect's result still has to be held against the segment's extent. One axis is
        // enough for a point on the line, but a vertical segment has no x extent, so y is used
        // there.
        const bool vertical = s.p0.x == s.p3.x;
        const Fixed lo = vertical ? std::min(s.p0.y, s.p3.y) : std::min(s.p0.x, s.p3.x);
        const Fixed hi = vertical ? std::max(s.p0.y, s.p3.y) : std::max(s.p0.x, s.p3.x);
        const Fixed v = vertical ? x.y : x.x;
        if (v < lo || v > hi) return;
        if (!Ahead(px, py, ddx, ddy, Ux(x.x), Ux(x.y))) return;
        Offer(best, x, px, py);
        return;
    }
    // A cubic stays within the hull of its four control points. If all four lie strictly on one
    // side of the ray's line there can be no crossing, and the root solving is skipped; a control
    // point on the line counts as a possible crossing.
    int side = 0;
    bool split = false;
    for (const FixedPoint& q : {s.p0, s.c1, s.c2, s.p3}) {
        const int sgn = CrossSign(ddx, ddy, Ux(q.x) - px, Ux(q.y) - py);
        if (sgn == 0 || (side != 0 && sgn != side)) split = true;
        side = sgn;
    }
    if (!split) return;
    PowerCubic x;
    PowerCubic y;
    SegmentToPower(s, x, y);
    // The curve expressed along the ray: the other coordinate minus the
    // ray's line through P, on the ray's dominant axis.
    double a;
    double b;
    double c;
    double d;
    // Dividing by the larger component keeps m within -1 to 1 and never divides by zero, as a zero
    // direction has already returned. For direction (4,2), m is 0.5; with P at (1,1), the curve
    // point (3,2) gives 2 - 1 - 0.5 * (3 - 1) = 0 and so lies on the line.
    if (std::fabs(ddy) < std::fabs(ddx)) {
        const double m = ddy / ddx;
        a = y.a - m * x.a;
        b = y.b - m * x.b;
        c = y.c - m * x.c;
        d = y.d - py - m * (x.d - px);
    } else {
        const double m = ddx / ddy;
        a = x.a - m * y.a;
        b = x.b - m * y.b;
        c = x.c - m * y.c;
        d = x.d - px - m * (y.d - py);
    }
    double roots[3];
    const int n = SolveCubicReal(a, b, c, d, roots);
    for (int i = 0; i < n; ++i) {
        const double t = roots[i];
        if (!(t >= 0 && t <= 1)) continue;
        const double qx = PowerAt(x, t);
        const double qy = PowerAt(y, t);
        // The roots belong to the whole line through P, so those behind P must be dropped here.
        if (!Ahead(px, py, ddx, ddy, qx, qy)) continue;
        Offer(best, FixedPoint{DoubleToFixed(qx), DoubleToFixed(qy)}, px, py);
    }
}

// side +1 includes each contour's first segment, -1 its last; all walks
// every segment.
Crossing NearestRayCrossing(PHandle* outline, const FixedPoint& P, Fixed dx, Fixed dy, int side, bool all) {
    Crossing best;
    for (const PContour* c = outline->contours; c; c = c->next) {
        int32_t k = 1;
        for (const PNode *prev = c->head, *n = prev->next; n; prev = n, n = n->next, ++k) {
            const bool first = k == 1;
            const bool last = n->next == nullptr;
            // A contour with a single segment is both first and last, so it is skipped for every
            // side unless all is set.
            if (!all && ((first && side != 1) || (last && side != -1))) continue;
            RaySegmentCrossing(ContourSegment(prev, n), P, dx, dy, best);
        }
    }
    return best;
}

// A copy of one contour in a record of its own, so that the operations
// that may split segments leave the caller's path alone.
PHandle* ContourCopy(const PContour* c) {
    // The caller owns the new record and has to release it with PHandleFree.
    PHandle* ph = PHandleNew();
    PHandleAppendContour(ph, c);
    return ph;
}

Crossing FullOutlineCrossing(const PContour* c, Fixed h, int join, Fixed miter, int cap, const FixedPoint& P, Fixed dx,
                             Fixed dy) {
    PHandle* copy = ContourCopy(c);
    PHandle* outline = PHandleNew();
    Crossing best;
    if (copy->contours) {
        ContourStrokeOutline(copy->contours, outline, h, join, miter, true, cap);
        best = NearestRayCrossing(outline, P, dx, dy, 0, true);
    }
    // Crossing holds its point by value, so the result outlives both records.
    PHandleFree(outline);
    PHandleFree(copy);
    return best;
}

// Offsets the small path through the listed nodes by h and searches it.
Crossing LocalTry(const std::vector<PNode*>& v, const std::vector<int32_t>& list, Fixed h, int join, Fixed miter,
                  const FixedPoint& P, Fixed dx, Fixed dy, int side) {
    // The list must not be empty. Each node after the first brings the control points of the
    // segment that ends at it, so the indices have to follow path order for the curves to keep
    // their shape.
    PHandle* small = PHandleNew();
    PHandleMoveTo(small, v[static_cast<size_t>(list[0])]->anchor.x, v[static_cast<size_t>(list[0])]->anchor.y);
    for (size_t i = 1; i < list.size(); ++i) {
        const PNode* n = v[static_cast<size_t>(list[i])];
        PHandleCurveTo(small, n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y);
    }
    Crossing best;
    // The opposite offset is built only when the first meets nothing. The sign of h passed in
    // therefore decides which side wins when the ray could meet both.
    for (Fixed d : {h, static_cast<Fixed>(-h)}) {
        PHandle* off = PHandleNew();
        if (small->contours) OffsetClosedContour(small->contours, off, d, join, miter, true, kOrientPositive, true);
        best = NearestRayCrossing(off, P, dx, dy, side, false);
        PHandleFree(off);
        if (best.found) break;
    }
    PHandleFree(small);
    return best;
}

// out is written only for a hit at a non-zero distance. A hit at 0 returns 0, no hit returns
// kStrokePointFar, and both leave out as it was.
Fixed Answer(const Crossing& c, FixedPoint& out) {
    if (!c.have) return c.found ? 0 : kStrokePointFar;
    out = c.at;
    return DoubleToFixed(c.distance);
}

}  // namespace

// Any value other than 0 and 1 becomes a bevel.
int StrokeJoinCode(int joinValue) {
    if (joinValue == 0) return kJoinMiter;
    if (joinValue == 1) return kJoinRound;
    return kJoinBevel;
}

// Any value other than 1 and 2 becomes a butt cap.
int StrokeCapCode(int capValue) {
    if (capValue == 1) return kCapRound;
    if (capValue == 2) return kCapSquare;
    return kCapButt;
}

// The index counts nodes across all contours from 1 and names the segment's end node. After a
// contour of 4 nodes, the first segment of the next one is number 6. On a tie the earlier segment
// stays, and without a hit segmentIndex and t are left untouched.
bool FindPathPoint(PHandle* ph, const FixedPoint& point, int32_t& segmentIndex, Fixed& t) {
    PHandleCheckLive(ph);
    double best = kSearchLimit;
    bool found = false;
    int32_t number = 0;
    for (const PContour* c = ph->contours; c; c = c->next) {
        ++number;  // the contour's first node
        for (const PNode *prev = c->head, *n = prev->next; n; prev = n, n = n->next) {
            ++number;
            double segT = 0;
            const double d = NearestOnSegment(ContourSegment(prev, n), point, segT);
            if (d < best) {
                best = d;
                found = true;
                segmentIndex = number;
                t = DoubleToFixed(segT);
            }
        }
    }
    return found;
}

Fixed StrokeOutlinePoint(PHandle* ph, Fixed strokeWidth, int join, Fixed miter, int cap, Fixed dx, Fixed dy, Fixed t,
                         int32_t segmentIndex, FixedPoint& out) {
    PHandleCheckLive(ph);
    if (t < 0 || t > kFixedOne) return kStrokePointFar;
    Fixed h = strokeWidth / 2;
    // Find the contour and the segment's end node.
    PContour* contour = nullptr;
    int32_t k = 0;
    int32_t number = 0;
    for (PContour* c = ph->contours; c && !contour; c = c->next) {
        // Undoes the numbering of FindPathPoint: index 6 after a contour of 4 nodes gives k = 6 -
        // 4 - 1 = 1, the second node.
        if (segmentIndex <= number + c->nodeCount) {
            contour = c;
            k = segmentIndex - number - 1;  // position of the node in the contour
        }
        number += c->nodeCount;
    }
    // An index past the last node leaves contour null. An index below 1 picks the first contour
    // with a negative k, so it has to be turned away before k is used.
    if (!contour || segmentIndex < 1) return 0;
    if (contour->nodeCount < 2) return 0;
    // The index of a contour's first node has no segment ending there, so it is read as the start
    // of the first segment.
    if (k == 0) {
        k = 1;
        t = 0;
    }
    std::vector<PNode*> v;
    for (PNode* n = contour->head; n; n = n->next) v.push_back(n);
    const int32_t n = contour->nodeCount;
    const CubicSegment seg = ContourSegment(v[static_cast<size_t>(k - 1)], v[static_cast<size_t>(k)]);
    const bool straight = StraightCubic(seg);
    const double tt = FixedToDouble(t);
    FixedPoint P;
    Vec2 tangent;
    if (straight) {
        P = FixedPoint{DoubleToFixed(Ux(seg.p0.x) + tt * (Ux(seg.p3.x) - Ux(seg.p0.x))),
                       DoubleToFixed(Ux(seg.p0.y) + tt * (Ux(seg.p3.y) - Ux(seg.p0.y)))};
        // Only the sign of a cross product is taken from tangent, so its length and scale do not
        // matter.
        tangent = Vec2{static_cast<double>(seg.p3.x) - seg.p0.x, static_cast<double>(seg.p3.y) - seg.p0.y};
    } else {
        PowerCubic x;
        PowerCubic y;
        SegmentToPower(seg, x, y);
        P = FixedPoint{DoubleToFixed(PowerAt(x, tt)), DoubleToFixed(PowerAt(y, tt))};
        tangent = Vec2{PowerSlopeAt(x, tt), PowerSlopeAt(y, tt)};
    }
    const bool closed = ContourIsClosed(contour);
    // At most one of the two flags is set. On a path of two nodes the single segment touches both
    // ends, and t decides: exactly 1 means the end, anything less the start.
    const bool openStart = !closed && k == 1 && !(n == 2 && t == kFixedOne);
    const bool openEnd = !closed && ((n == 2 && t == kFixedOne) || (n > 2 && k == n - 1));
    if (openStart || openEnd) {
        const FixedPoint E = openStart ? seg.p0 : seg.p3;
        Vec2 T;
        // A straight segment's control points coincide with its ends, so a control arm could have
        // zero length; the chord gives the direction instead.
        if (straight) T = Vec2{static_cast<double>(seg.p3.x) - seg.p0.x, static_cast<double>(seg.p3.y) - seg.p0.y};
        else if (openStart) T = Vec2{static_cast<double>(seg.c1.x) - seg.p0.x, static_cast<double>(seg.c1.y) - seg.p0.y};
        else T = Vec2{static_cast<double>(seg.p3.x) - seg.c2.x, static_cast<double>(seg.p3.y) - seg.c2.y};
        // The end direction turned by a quarter, so that capA and capB are the two corners of the
        // stroke at E.
        const Fixed nx = ClampFixed(-T.y);
        const Fixed ny = ClampFixed(T.x);
        const FixedPoint capA = OffsetAlongVector(nx, ny, h, E.x, E.y);
        const FixedPoint capB = OffsetAlongVector(nx, ny, -h, E.x, E.y);
        const bool atEnd = (openStart && t == 0) || (openEnd && t == kFixedOne);
        if (!(cap == kCapButt && atEnd)) {
            FixedPoint X;
            const FixedPoint along{Clamp64(int64_t{P.x} + dx), Clamp64(int64_t{P.y} + dy)};
            if (LineIntersect(P, along, capA, capB, X)) {
                const bool vertical = capA.x == capB.x;
                const Fixed v0 = vertical ? capA.y : capA.x;
                const Fixed v1 = vertical ? capB.y : capB.x;
                const Fixed v = vertical ? X.y : X.x;
                const bool between = v >= std::min(v0, v1) && v <= std::max(v0, v1);
                if (between && Ahead(Ux(P.x), Ux(P.y), Ux(dx), Ux(dy), Ux(X.x), Ux(X.y))) {
                    // A butt cap is the straight line between the corners, so X is already the
                    // answer. Other caps change the outline at this end, so the ray is run against
                    // the full outline.
                    if (cap == kCapButt) {
                        out = X;
                        return DoubleToFixed(Distance(Ux(X.x), Ux(X.y), Ux(P.x), Ux(P.y)));
                    }
                    return Answer(FullOutlineCrossing(contour, h, join, miter, cap, P, dx, dy), out);
                }
            }
        } else {
            int s = CrossSign(Ux(nx), Ux(ny), Ux(dx), Ux(dy));
            // T points into the path at its start but out of it at its end, so the sign is flipped
            // to give both ends the same meaning.
            if (openEnd) s = -s;
            if (s < 0) {
                out = P;
                return 0;
            }
            // The ray runs along the butt edge itself and leaves at a corner, half the stroke
            // width away: 2 for a width of 4. The dot product tells which corner.
            if (s == 0) {
                const bool towardA = Ux(nx) * Ux(dx) + Ux(ny) * Ux(dy) > 0;
                out = towardA ? capA : capB;
                return std::abs(h);
            }
        }
    }
    if (n > 4) {
        if (CrossSign(tangent.x, tangent.y, Ux(dx), Ux(dy)) == 1) h = -h;
        // Node indices of the small paths; on a closed contour they wrap,
        // node n - 1 standing for the start so that the segment ending there
        // keeps its control points.
        auto wrap = [&](int32_t i) -> int32_t {
            if (!closed) return i;
            if (i <= 0) return i + (n - 1);
            if (i > n - 1) return i - (n - 1);
            return i;
        };
        auto valid = [&](int32_t i) { return i >= 0 && i < n; };
        auto build = [&](int32_t from, int32_t to) {
            std::vector<int32_t> list;
            for (int32_t i = from; i <= to; ++i) {
                const int32_t w = wrap(i);
                if (valid(w)) list.push_back(w);
            }
            return list;
        };
        std::vector<int32_t> near;
        int side = 0;
        if (openStart) {
            near = build(k, k + 1);
            near.insert(near.begin(), 0);
            side = 1;
        } else {
            // Away from the open ends the list holds a neighbouring segment on each side of the
            // wanted one, and side 0 leaves the first and last offset segments out of the search.
            near = build(k - 2, openEnd ? k : k + 1);
            side = openEnd ? -1 : 0;
        }
        if (near.size() >= 2) {
            const Crossing first = LocalTry(v, near, h, join, miter, P, dx, dy, side);
            // Even a hit at distance 0 ends the search here; only a try that meets nothing goes on
            // to the second list.
            if (first.found) return Answer(first, out);
        }
        std::vector<int32_t> wide;
        if (openStart || (!closed && k == 2)) {
            wide = openStart ? near : build(k - 2, k + 1);
            if (valid(wrap(k + 2))) wide.push_back(wrap(k + 2));
            side = 1;
        } else if (openEnd || (!closed && k == n - 2)) {
            wide = build(k - 3, k);
            side = -1;
        } else {
            wide = build(k - 3, k + 2);
            side = 0;
        }
        if (wide.size() >= 2) {
            const Crossing second = LocalTry(v, wide, h, join, miter, P, dx, dy, side);
            if (second.found) return Answer(second, out);
        }
    }
    // Reached by contours of up to four nodes and when both local tries meet nothing. h may have
    // been negated for the local tries, so its magnitude is restored for the full outline.
    return Answer(FullOutlineCrossing(contour, std::abs(h), join, miter, cap, P, dx, dy), out);
}

}  // namespace iw
