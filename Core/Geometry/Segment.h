#pragma once
// Cubic segment geometry used by every path operation: splitting, the power
// basis, root solving, cross-product signs, offsets along a direction, length
// estimates, points on a segment, and SegmentIntersect, which finds one
// crossing of two segments and splits both there. Real-valued work is done in
// doubles; results go back to 16.16.

#include <bit>
#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/CubicSegment.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

// The piece [t0, t1] of a full segment (the whole is [0, 1.0]).
struct SegmentRange {
    CubicSegment seg;
    Fixed t0 = 0;
    Fixed t1 = 0x10000;
};

// x(t) = a t^3 + b t^2 + c t + d in units, for one coordinate.
struct PowerCubic {
    double a = 0, b = 0, c = 0, d = 0;
};

// (x, y) -> (m0 x + m1 y + tx, m2 x + m3 y + ty).
struct ShapeTransform {
    double m0 = 1, m1 = 0, m2 = 0, m3 = 1, tx = 0, ty = 0;
};

// Where SegmentIntersect split its operands: 0 and 0x10000 mean the crossing
// lies at that end of the segment.
struct SegmentCrossing {
    Fixed tA = 0;
    Fixed tB = 0;
    // Both segments are lines split strictly inside, each in two lines in
    // line form (control points on the ends) that keep the segment's ends
    // and meet at the one common point: what a caller would find out by
    // comparing the points, known here without it.
    bool linesInside = false;
    // Set where SegmentIntersect answers false because its halving search
    // ran out of steps, not because it found the two apart.
    bool ranOut = false;
};

// Both coordinates of b - a strictly within limit (every caller's is
// positive). Each test is one unsigned compare: a difference d (below 2^32
// either way) lies strictly within limit exactly when d + limit - 1 lies in
// [0, 2 limit - 2].
inline bool PointsNear(const FixedPoint& a, const FixedPoint& b, int64_t limit) {
    const auto within = [limit](int64_t d) {
        return static_cast<uint64_t>(d + (limit - 1)) < static_cast<uint64_t>(2 * limit - 1);
    };
    return within(int64_t{a.x} - b.x) && within(int64_t{a.y} - b.y);
}

// The stored straight form: c1 = c2 = end.
inline bool SegmentIsStraight(const CubicSegment& s) { return PointsEqual(s.c1, s.c2) && PointsEqual(s.c2, s.p3); }
// The geometry's line form: c1 = start, c2 = end.
inline bool SegmentIsLineForm(const CubicSegment& s) { return PointsEqual(s.c1, s.p0) && PointsEqual(s.c2, s.p3); }

// Rewrites a segment whose control points coincide with each other and with
// an end into the line form.
void SegmentToLineForm(CubicSegment& s);
// de Casteljau at t; exact halving at one half; line forms split as lines.
void SegmentSplit(Fixed t, const CubicSegment& s, CubicSegment& first, CubicSegment& second);
void SegmentSplitAtReal(double t, const CubicSegment& s, CubicSegment& first, CubicSegment& second);
void SegmentToPower(const CubicSegment& s, PowerCubic& px, PowerCubic& py);
double PowerAt(const PowerCubic& p, double t);
double PowerSlopeAt(const PowerCubic& p, double t);
double VectorLengthReal(double dx, double dy);
// Sign of u.y v.x - u.x v.y: +1 when v turns clockwise from u (y up).
int CrossSign(double ux, double uy, double vx, double vy);
int CrossSignTolerant(double ux, double uy, double vx, double vy);
// (x, y) moved by dist along (dx, dy); unchanged when the vector is not longer
// than the tolerance.
FixedPoint OffsetAlongVector(Fixed dx, Fixed dy, Fixed dist, Fixed x, Fixed y);
// Octagonal estimate of the distance of two points.
int32_t ApproxDistance(const FixedPoint& a, const FixedPoint& b);
int32_t SegmentApproxLength(const CubicSegment& s);
// Roots as 16.16, only those of magnitude below 16000.0; returns the count.
int SolveQuadratic(double a, double b, double c, Fixed roots[2]);
// Roots as 16.16, unsorted; returns the count.
int SolveCubic(double a, double b, double c, double d, Fixed roots[3]);
// The same in doubles (no range limit).
int SolveCubicReal(double a, double b, double c, double d, double roots[3]);
double CubeRoot(double x);
// Whether (x, y) lies on the piece; on success the piece is narrowed around
// the point. At depth 0 points within 3 tolerances of either end do not count.
bool SegmentFindPoint(SegmentRange& range, Fixed x, Fixed y, int depth);
// SegmentFindPoint's answer on the whole segment (0 to 1.0), without the
// piece; lines are mostly answered from their distance to the point.
bool SegmentHasPoint(const CubicSegment& s, const FixedPoint& p, int depth);
// A point near the end of s, about distance away from it (a straight segment
// answers its start).
FixedPoint PointNearEnd(const CubicSegment& s, int32_t distance);
CubicSegment SegmentReversed(const CubicSegment& s);
// The point at parameter t (0..1), rounded.
FixedPoint SegmentPointAt(const CubicSegment& s, double t);
// The box of the four points.
// Inline: the crossing searches and point searches take it at every step of
// their halving.
inline FixedRect SegmentHullBox(const CubicSegment& s) {
    const auto lo = [](Fixed a, Fixed b) { return a < b ? a : b; };
    const auto hi = [](Fixed a, Fixed b) { return a < b ? b : a; };
    return FixedRect{lo(lo(s.p0.x, s.c1.x), lo(s.c2.x, s.p3.x)), lo(lo(s.p0.y, s.c1.y), lo(s.c2.y, s.p3.y)),
                     hi(hi(s.p0.x, s.c1.x), hi(s.c2.x, s.p3.x)), hi(hi(s.p0.y, s.c1.y), hi(s.c2.y, s.p3.y))};
}
// Boxes that touch overlap.
// Inline: the crossing search of the booleans asks it for every pair of
// candidate edges.
inline bool BoxesOverlap(const FixedRect& a, const FixedRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The subdivision steps one SegmentIntersect may take before it gives up:
// bounds the search on near-tangent or overlapping curves.
inline constexpr int kSegmentSearchSteps = 600;

// Finds one crossing of A and B; on success A is split into A1 and A2 and B
// into B1 and B2 at one common point. Meetings of end points, coinciding
// segments and segments that only touch report false.
// work, when given, caps the subdivision steps of the search and is lowered
// by the steps taken (a caller bounds the total work of many searches).
// apart, when given (with work, at kSegmentSearchSteps or more), asks that
// the steps of a search answered without running it (two straight
// segments whose boxes overlap but which stay apart) be left to the caller:
// it is set, work is left as it is, and the answer is false; the steps are
// SegmentApartSteps(A, B). Counting them is the dearest part of such a
// pair, and a caller whose work is far from running out never needs them.
bool SegmentIntersect(const CubicSegment& A, const CubicSegment& B, CubicSegment& A1, CubicSegment& A2,
                      CubicSegment& B1, CubicSegment& B2, SegmentCrossing* where = nullptr, int64_t* work = nullptr,
                      bool* apart = nullptr);
// SegmentIntersect for segments whose boxes (SegmentHullBox) the caller
// has already found to overlap: the same answer, without taking the boxes
// again.
bool SegmentIntersectOverlapping(const CubicSegment& A, const CubicSegment& B, CubicSegment& A1, CubicSegment& A2,
                                 CubicSegment& B1, CubicSegment& B2, SegmentCrossing* where = nullptr,
                                 int64_t* work = nullptr, bool* apart = nullptr);
// SegmentIntersect's halving search again, granted 16 times the steps, for
// two segments (not both lines) on which it ran out of steps
// (SegmentCrossing::ranOut), or which share both ends (which it answers
// apart at once; here each half of A is searched against B). Two curves
// that run close together for a stretch (a curve doubling back along its
// neighbour, the halves of a curve that loops over itself) can take the
// search's steps there before it reaches a crossing further on. Only a
// crossing counts here: Newton's steps from the pieces found must settle
// on a point strictly inside both, more than 3 tolerances from every end,
// where the two cross at an angle (not where they touch or run along each
// other); the split is then as SegmentIntersect's. work, when given, caps
// the steps and is lowered by them.
bool SegmentIntersectFurther(const CubicSegment& A, const CubicSegment& B, CubicSegment& A1, CubicSegment& A2,
                             CubicSegment& B1, CubicSegment& B2, SegmentCrossing* where = nullptr,
                             int64_t* work = nullptr);
// The parameters t1 < t2, both strictly inside (0, 1), at which a cubic
// passes twice through one point, where it loops over itself; false for
// segments that do not (lines, curves that fold back along their own line).
bool SegmentSelfCrossing(const CubicSegment& s, double& t1, double& t2);
// The steps SegmentIntersect takes from work (at kSegmentSearchSteps or
// more) on a pair it set apart for; A and B as it was given them.
int SegmentApartSteps(const CubicSegment& A, const CubicSegment& B);
// The halving search SegmentIntersect falls back on when Newton steps do not
// settle inside both segments: narrows a and b (whole segments, 0 to 1.0) to
// pieces that meet, in at most budget steps; false when none is found.
bool SegmentHalvingCrossing(SegmentRange& a, SegmentRange& b, int budget);
// For the tests: with plain set, SegmentIntersect runs its full search on
// every pair and PointNearEnd finds every point of its bisection, the
// references their shortcuts are checked against.
void SegmentSetPlainSearch(bool plain);
bool SegmentsCoincide(const CubicSegment& a, const CubicSegment& b);
bool SegmentsOnlyTouch(const CubicSegment& a, const CubicSegment& b);
// SegmentsCoincide(a, b) || SegmentsOnlyTouch(a, b) for two segments in
// line form that share exactly one end, answered from the integer
// directions at that end: 1 true, 0 false, -1 when the closed form does not
// decide (other segments, a far end near the other line, long lines). When
// it answers 1, each far end lies behind the common end as seen along the
// other segment, or more than a tolerance from the other's line.
int LinesSharingEndTouch(const CubicSegment& a, const CubicSegment& b);
// LinesSharingEndTouch of the line forms of a and b (SegmentToLineForm), so
// that straight segments stored with both control points at the end are
// answered too.
int StraightSharingEndTouch(const CubicSegment& a, const CubicSegment& b);

namespace segment_detail {

// The limit behind the common end, in raw units, of far ends within 2^15 of
// it (see SharedEndLinesTouchGeneral): twice the sum of 2, half a path
// tolerance and 16 units of rounding, and 2.
inline constexpr int64_t kSharedEndLimitRest = 366;

// SharedEndLinesTouch for the directions u and v from the common end to the
// far ends, which are not equal: the test at any coordinates.
int SharedEndLinesTouchGeneral(int64_t ux, int64_t uy, int64_t vx, int64_t vy);

// LinesSharingEndTouch on lines from p to aFar and from p to bFar that share
// no other end. Inline: the crossing search of the booleans asks it of
// every pair of edges that share an end (most of them pieces in a row or
// around a crossing), and the pairs it answers here cost a few dozen
// instructions.
[[gnu::always_inline]] inline int SharedEndLinesTouch(FixedPoint p, FixedPoint aFar, FixedPoint bFar) {
    // Any other pair of equal ends makes a far end equal p or the other far
    // end. Without one, both have nonzero length and share p alone, so
    // SegmentsCoincide is false and SegmentsOnlyTouch asks LinesTouchAt at
    // p alone. A far end at p gives a zero direction, which the tests
    // answer -1 (its length is 0, and it is at no angle to the other), so
    // that only equal far ends are asked for here.
    if (PointsEqual(aFar, bFar)) return -1;
    const int64_t ux = int64_t{aFar.x} - p.x;
    const int64_t uy = int64_t{aFar.y} - p.y;
    const int64_t vx = int64_t{bFar.x} - p.x;
    const int64_t vy = int64_t{bFar.y} - p.y;
    // With every coordinate difference within 2^25 each limit of the general
    // test is at most kWide, and the lengths and products are exact in 64
    // bits. Lines turning away from each other (a dot product at most 0, as
    // for pieces in a row and the sides of a flattened curve) are answered
    // here as the general test answers them: at once where both are longer
    // than the widest limit, else from the limits themselves. Lines well
    // apart in direction are answered 1; the others go to the general test.
    constexpr int64_t kSpan = int64_t{1} << 25;
    if ((((ux + kSpan) | (uy + kSpan) | (vx + kSpan) | (vy + kSpan)) >> 26) == 0) {
        constexpr int64_t kWide = (kSpan >> 15) + kSharedEndLimitRest;
        const int64_t uLen2 = ux * ux + uy * uy;
        const int64_t vLen2 = vx * vx + vy * vy;
        if (ux * vx + uy * vy <= 0) {
            if ((uLen2 < vLen2 ? uLen2 : vLen2) > kWide * kWide) return 1;
            const auto larger = [](int64_t x, int64_t y) {
                x = x < 0 ? -x : x;
                y = y < 0 ? -y : y;
                return x < y ? y : x;
            };
            const int64_t uMax = larger(ux, uy);
            const int64_t vMax = larger(vx, vy);
            const int64_t limitOnU = (uMax >> 15) + kSharedEndLimitRest;
            const int64_t limitOnV = (vMax >> 15) + kSharedEndLimitRest;
            return uLen2 > limitOnV * limitOnV && vLen2 > limitOnU * limitOnU ? 1 : -1;
        }
        // |cross| < 2^51 is exact in a double and so is each length; the
        // margin covers the rounding of the two products.
        const double cross = static_cast<double>(uy * vx - ux * vy);
        constexpr double kWide2 = static_cast<double>(kWide * kWide) * 1.001;
        if (cross * cross > kWide2 * static_cast<double>(uLen2 < vLen2 ? vLen2 : uLen2)) return 1;
    }
    return SharedEndLinesTouchGeneral(ux, uy, vx, vy);
}

// Whether SegmentToLineForm leaves s in line form: c1 at the start and c2
// at the end, or both control points on one end.
inline bool LineFormOf(const CubicSegment& s) {
    const uint64_t c1 = std::bit_cast<uint64_t>(s.c1);
    const uint64_t c2 = std::bit_cast<uint64_t>(s.c2);
    if (c1 == c2) return c1 == std::bit_cast<uint64_t>(s.p0) || c1 == std::bit_cast<uint64_t>(s.p3);
    return c1 == std::bit_cast<uint64_t>(s.p0) && c2 == std::bit_cast<uint64_t>(s.p3);
}

}  // namespace segment_detail

// StraightSharingEndTouch(a, b) for a caller that found an end p common to
// both, aFar and bFar their other ends. Segments with more than one pair of
// equal ends are answered -1 whichever common end is given, so that the
// caller may give any: whichever pair is taken, a far end is p or the two
// far ends are equal, which SharedEndLinesTouch answers -1, as
// StraightSharingEndTouch's own choice is answered.
inline int StraightSharingEndTouchAt(const CubicSegment& a, const CubicSegment& b, FixedPoint p, FixedPoint aFar,
                                     FixedPoint bFar) {
    if (!segment_detail::LineFormOf(a) || !segment_detail::LineFormOf(b)) return -1;
    return segment_detail::SharedEndLinesTouch(p, aFar, bFar);
}

}  // namespace iw
