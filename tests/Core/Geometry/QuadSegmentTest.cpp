/*
 * Checks the vector helpers, quadratic segments and the conversion of cubics to quadratics, partly
 * with hand-computed integers and partly against the same formulas in doubles. Cases with
 * coordinates of 1 or 2 pin the rounding to the last unit; larger ones allow some slack.
 * Parameters are 16.16, so 0x10000 is the end of a segment. A segment carries a straight flag next
 * to its three points, and the flag decides whether the control point counts at all. The last test
 * repeats evaluation, splitting, flatness, offsetting and conversion with coordinates near the
 * 32-bit limits.
 */
#include "Core/Geometry/QuadSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace iw {
namespace {

bool SameQuadPoint(const FixedPoint& a, const FixedPoint& b) { return a.x == b.x && a.y == b.y; }

double Exact(const FixedPoint& a, const FixedPoint& b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

TEST(VectorHelpers, ScaleAndLerpRoundToNearest) {
    FixedPoint out;
    VectorScale(FixedPoint{3, -3}, 0x8000, out);  // 1.5 rounds up, -1.5 rounds up too
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, -1);
    VectorScale(FixedPoint{0x10000, 100}, 0xA0000, out);
    EXPECT_EQ(out.x, 0xA0000);
    EXPECT_EQ(out.y, 1000);
    // The parameter weighs the first argument: 1.0 gives the first point and 0 the second, so
    // swapping the arguments reverses the direction of travel.
    PointLerp(FixedPoint{10, 10}, FixedPoint{0, 0}, 0, out);
    EXPECT_TRUE(SameQuadPoint(out, FixedPoint{0, 0}));
    PointLerp(FixedPoint{10, 10}, FixedPoint{0, 0}, 0x10000, out);
    EXPECT_TRUE(SameQuadPoint(out, FixedPoint{10, 10}));
    // Each axis is compared on its own and the limit is included: (4, -4) passes at 4 although it
    // lies about 5.7 away.
    EXPECT_TRUE(PointsWithin(FixedPoint{0, 0}, FixedPoint{4, -4}, 4));
    EXPECT_FALSE(PointsWithin(FixedPoint{0, 0}, FixedPoint{5, 0}, 4));
}

TEST(VectorHelpers, OctagonalAndTableLengths) {
    // Half the shorter side, truncated, is taken off the sum: 3 / 2 = 1 leaves 6, against an exact
    // 5.
    EXPECT_EQ(OctagonalLength(FixedPoint{3, -4}), 3 + 4 - 1);
    EXPECT_EQ(OctagonalDistance(FixedPoint{0, 0}, FixedPoint{-10, 0}), 10);
    EXPECT_EQ(VectorLength(FixedPoint{0, 0}), 0);
    EXPECT_EQ(VectorLength(FixedPoint{-7, 0}), 7);
    std::mt19937 rng(1);
    // Components stay below 2^30, so the longest vector is about 1.52e9 and its length still fits
    // a signed 32-bit result.
    std::uniform_int_distribution<int32_t> d(-0x3FFFFFFF, 0x3FFFFFFF);
    for (int i = 0; i < 20000; ++i) {
        const FixedPoint v{d(rng), d(rng)};
        const double exact = std::hypot(double(v.x), double(v.y));
        ASSERT_NEAR(VectorLength(v), exact, exact * 4e-5 + 1) << v.x << ", " << v.y;
    }
}

TEST(VectorHelpers, PointToSegmentAndRect) {
    FixedPoint n;
    // Beyond the end the nearest point is the end.
    EXPECT_EQ(PointToSegmentDistance({0, 0}, {100, 0}, {130, 40}, &n), VectorLength({30, 40}));
    EXPECT_TRUE(SameQuadPoint(n, FixedPoint{100, 0}));
    EXPECT_EQ(PointToSegmentDistance({0, 0}, {100, 100}, {100, 0}, &n), VectorLength({50, 50}));
    EXPECT_TRUE(SameQuadPoint(n, FixedPoint{50, 50}));
    // Nearly axis-parallel: projected along the other axis.
    EXPECT_EQ(PointToSegmentDistance({0, 0}, {1000, 1}, {500, 20}, &n), 20);
    EXPECT_EQ(n.x, 500);
    // A segment without length counts as its point: an offset of (3, 4) gives 5. The nearest-point
    // argument may be left out.
    EXPECT_EQ(PointToSegmentDistance({5, 5}, {5, 5}, {8, 9}), 5);
    const BoundsBox box{0, 10, 0, 10};
    EXPECT_EQ(PointToRectDistance(box, {10, 0}), 0);
    EXPECT_EQ(PointToRectDistance(box, {13, 14}), 5);
    Fixed s = 0;
    Fixed u = 0;
    // The first segment runs 4 units along x; the second crosses it at x = 1, halfway along
    // itself. That makes 1/4 and 1/2.
    EXPECT_TRUE(SegmentIntersectParams({0, 0}, {0x40000, 0}, {0x10000, -0x10000}, {0x10000, 0x10000}, s, u));
    EXPECT_EQ(s, 0x4000);
    EXPECT_EQ(u, 0x8000);
    EXPECT_FALSE(SegmentIntersectParams({0, 0}, {10, 0}, {0, 5}, {10, 5}, s, u));   // parallel
    EXPECT_FALSE(SegmentIntersectParams({0, 0}, {10, 0}, {20, -5}, {20, 5}, s, u));  // beyond the end
}

TEST(QuadSegment, EvaluateAndSplitUseTheStatedRounding) {
    QuadSegment q;
    QuadSegmentSet({0, 0}, {1, 1}, {2, 1}, q);
    FixedPoint p;
    QuadSegmentEvaluate(q, 0x8000, p);
    EXPECT_TRUE(SameQuadPoint(p, FixedPoint{1, 0}));  // (2 + 2 + 0) / 4 = 1, (1 + 2 + 0) / 4 = 0
    QuadSegment a;
    QuadSegment b;
    QuadSegmentSet({0, 0}, {1, 0}, {2, 0}, q);
    // Averages are floored: start and control give 0.5, stored as 0, control and end 1.5, stored
    // as 1, and the joint, the average of these two, is 0 again.
    QuadSegmentSplitHalf(q, a, b);
    EXPECT_TRUE(SameQuadPoint(a.start, FixedPoint{0, 0}) && SameQuadPoint(a.control, FixedPoint{0, 0}) && SameQuadPoint(a.end, FixedPoint{0, 0}));
    EXPECT_TRUE(SameQuadPoint(b.start, FixedPoint{0, 0}) && SameQuadPoint(b.control, FixedPoint{1, 0}) && SameQuadPoint(b.end, FixedPoint{2, 0}));
    // A negative coordinate tells flooring from truncation: -0.5 must become -1, not 0.
    QuadSegmentSet({-1, 0}, {0, 0}, {0, 0}, q);
    QuadSegmentSplitHalf(q, a, b);
    EXPECT_EQ(a.control.x, -1);  // avg(-1, 0) = -1
    // Evaluation elsewhere matches the exact curve to a unit or so.
    QuadSegmentSet({0, 0}, {0x100000, 0x200000}, {0x300000, 0}, q);
    for (Fixed t = 0; t <= 0x10000; t += 0x1000) {
        QuadSegmentEvaluate(q, t, p);
        const double tt = t / 65536.0;
        const double x = 2 * tt * (1 - tt) * 0x100000 + tt * tt * 0x300000;
        const double y = 2 * tt * (1 - tt) * 0x200000;
        EXPECT_NEAR(p.x, x, 2.0);
        EXPECT_NEAR(p.y, y, 2.0);
    }
    QuadSegmentSplitAt(q, 0x4000, a, b);
    QuadSegmentEvaluate(q, 0x4000, p);
    EXPECT_NEAR(a.end.x, p.x, 2);
    // The joint must match bit for bit, or a gap would open between the halves; against the
    // evaluated point a difference of two units is allowed.
    EXPECT_TRUE(SameQuadPoint(a.end, b.start));
}

TEST(QuadSegment, StraightSegmentsAndFlatness) {
    QuadSegment line;
    QuadSegmentSetLine({0, 0}, {10, 5}, line);
    EXPECT_EQ(line.straight, 1);
    EXPECT_TRUE(SameQuadPoint(line.control, FixedPoint{5, 2}));
    EXPECT_EQ(QuadSegmentFlatness(line), 0);
    EXPECT_FALSE(QuadSegmentNeedsSplit(line));
    // Puts the control far off the chord of a segment marked straight: the flag must win over the
    // stored point.
    line.control = {500, 500};
    BoundsBox box;
    QuadSegmentBounds(line, box);
    EXPECT_EQ(box.maxX, 10);  // the control point of a straight segment is ignored
    QuadSegment q;
    // Chord midpoint (10, 0): control 6 octagonal units away is not enough.
    QuadSegmentSet({0, 0}, {10, 6}, {20, 0}, q);
    EXPECT_FALSE(QuadSegmentNeedsSplit(q));
    QuadSegmentSet({0, 0}, {6, 7}, {13, 0}, q);  // dev 7, chord 13 < 14
    EXPECT_TRUE(QuadSegmentNeedsSplit(q));
    // With a deviation of 7 the chord decides: 13 is under twice the deviation and splits, 14 is
    // not and stays whole.
    QuadSegmentSet({0, 0}, {7, 7}, {14, 0}, q);  // chord 14
    EXPECT_FALSE(QuadSegmentNeedsSplit(q));
    QuadSegmentSet({0, 0}, {50, 3}, {100, 0}, q);
    QuadSegmentStraighten(q);
    EXPECT_EQ(q.straight, 1);
    EXPECT_TRUE(SameQuadPoint(q.control, FixedPoint{50, 0}));
    QuadSegmentSet({0, 0}, {50, 30}, {100, 0}, q);
    QuadSegmentReverse(q, q);
    EXPECT_TRUE(SameQuadPoint(q.start, FixedPoint{100, 0}));
}

TEST(QuadSegment, NearestParameter) {
    QuadSegment line;
    QuadSegmentSetLine({0, 0}, {1000, 0}, line);
    FixedPoint p{-1, -1};
    // A miss returns -1.0, outside the 0 to 1.0 of a real parameter, and leaves p alone. A
    // distance equal to the tolerance is already a miss.
    EXPECT_EQ(QuadSegmentNearestParam(line, {500, 10}, 10, &p), -0x10000);  // exactly at the tolerance
    EXPECT_TRUE(SameQuadPoint(p, FixedPoint{-1, -1}));
    EXPECT_EQ(QuadSegmentNearestParam(line, {250, 9}, 10, &p), 0x4000);
    EXPECT_TRUE(SameQuadPoint(p, FixedPoint{250, 0}));

    QuadSegment q;
    QuadSegmentSet({0, 0}, {0x200000, 0x400000}, {0x400000, 0}, q);
    FixedPoint target;
    QuadSegmentEvaluate(q, 0x5000, target);
    const Fixed t = QuadSegmentNearestParam(q, target, 0x1000, &p);
    // After a miss p would still hold the point found on the line, so the distance check below
    // means something only once t is known to be a hit.
    ASSERT_GE(t, 0);
    EXPECT_LT(Exact(p, target), 0x200);
    // The curve rises only to half its control height, 0x200000, so a point at 0x800000 is far
    // beyond the tolerance.
    EXPECT_EQ(QuadSegmentNearestParam(q, {0, 0x800000}, 0x1000), -0x10000);
}

TEST(QuadSegment, OffsetKeepsTheLongerLeg) {
    QuadSegment q;
    QuadSegmentSet({0, 0}, {10, 100}, {100, 0}, q);
    QuadSegment out;
    // The new chord is as long as the old one, so the legs keep their size: (0, 10) + (10, 100)
    // and (100, 10) + (-90, 100) both give (10, 110).
    QuadSegmentOffset(q, {0, 10}, {100, 10}, out);
    EXPECT_EQ(out.straight, 0);
    EXPECT_TRUE(SameQuadPoint(out.control, FixedPoint{10, 110}));  // start leg is longer; ratio 1.0
    QuadSegmentSet({0, 0}, {90, 100}, {100, 0}, q);
    QuadSegmentOffset(q, {0, 0}, {200, 0}, out);
    EXPECT_TRUE(SameQuadPoint(out.control, FixedPoint{180, 200}));  // end leg, doubled
    QuadSegmentSet({5, 5}, {9, 9}, {5, 5}, q);
    // Old and new chord are both empty, so the ratio of their lengths would be 0 / 0; taking 1.0
    // keeps the control at its offset of (4, 4).
    QuadSegmentOffset(q, {0, 0}, {0, 0}, out);  // zero chord: ratio 1.0
    EXPECT_TRUE(SameQuadPoint(out.control, FixedPoint{4, 4}));
}

// Takes 201 points of the cubic, finds for each the nearest of 101 samples on each quad, and
// returns the largest of these distances. It needs at least one quad: with n = 0 the starting
// value 1e300 would come back.
double MaxDeviation(const CubicSegment& c, const QuadSegment* quads, int n) {
    double worst = 0;
    for (int i = 0; i <= 200; ++i) {
        const double t = i / 200.0, u = 1 - t;
        const double x = u * u * u * c.p0.x + 3 * u * u * t * c.c1.x + 3 * u * t * t * c.c2.x + t * t * t * c.p3.x;
        const double y = u * u * u * c.p0.y + 3 * u * u * t * c.c1.y + 3 * u * t * t * c.c2.y + t * t * t * c.p3.y;
        double best = 1e300;
        for (int k = 0; k < n; ++k) {
            for (int j = 0; j <= 100; ++j) {
                const double s = j / 100.0, v = 1 - s;
                const QuadSegment& q = quads[k];
                // A straight quad is followed along its chord, as its control point carries no
                // meaning.
                const double qx = q.straight ? v * q.start.x + s * q.end.x
                                             : v * v * q.start.x + 2 * v * s * q.control.x + s * s * q.end.x;
                const double qy = q.straight ? v * q.start.y + s * q.end.y
                                             : v * v * q.start.y + 2 * v * s * q.control.y + s * s * q.end.y;
                best = std::min(best, std::hypot(qx - x, qy - y));
            }
        }
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(CubicToQuads, StaysWithinTheCapacityAndNearTheCurve) {
    QuadSegment out[32];
    const CubicSegment s{{0, 0}, {0x10000, 0x20000}, {0x30000, 0x20000}, {0x40000, 0}};
    const int n = CubicToQuads(s, out, 32, 64);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 32);
    EXPECT_LT(MaxDeviation(s, out, n), 0x400);
    EXPECT_TRUE(SameQuadPoint(out[0].start, s.p0));
    EXPECT_TRUE(SameQuadPoint(out[n - 1].end, s.p3));
    // Controls within the tolerance of the chord: one straight segment.
    const CubicSegment flat{{0, 0}, {0x10000, 10}, {0x20000, -10}, {0x30000, 0}};
    EXPECT_EQ(CubicToQuads(flat, out, 32, 64), 1);
    EXPECT_EQ(out[0].straight, 1);
    // A loop whose tangents never meet, with room for one segment: a line.
    const CubicSegment loop{{0, 0}, {0x40000, 0x40000}, {-0x40000, 0x40000}, {0, 1}};
    EXPECT_EQ(CubicToQuads(loop, out, 1, 64), 1);
    EXPECT_EQ(out[0].straight, 1);
    EXPECT_EQ(CubicToQuads(loop, out, 0, 64), 0);
    CubicSegment a;
    CubicSegment b;
    CubicSplitHalf(CubicSegment{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, a, b);
    EXPECT_TRUE(SameQuadPoint(a.p3, b.p0));
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// Coordinates across the whole 32-bit range, where two of them differ by
// more than 32 bits hold: every point agrees with the same arithmetic done
// in doubles.
TEST(QuadSegment, WholeRangeCoordinates) {
    const double big = 2.0e9;
    // Neighbouring y values differ by up to 4e9, past the 2,147,483,647 of a signed 32-bit value,
    // so plain 32-bit differences would wrap.
    const QuadSegment seg{{-2000000000, -2000000000}, {2000000000, 1900000000}, {1800000000, -2100000000}, 0};
    for (const Fixed t : {Fixed{0x4000}, Fixed{0x8000}, Fixed{0xC000}, Fixed{0x1000}}) {
        const double u = t / 65536.0;
        auto at = [&](double s, double c, double e) { return (1 - u) * (1 - u) * s + 2 * u * (1 - u) * c + u * u * e; };
        FixedPoint p;
        QuadSegmentEvaluate(seg, t, p);
        EXPECT_NEAR(p.x, at(seg.start.x, seg.control.x, seg.end.x), 4) << t;
        EXPECT_NEAR(p.y, at(seg.start.y, seg.control.y, seg.end.y), 4) << t;
        QuadSegment first;
        QuadSegment second;
        QuadSegmentSplitAt(seg, t, first, second);
        EXPECT_NEAR(first.end.x, p.x, 4) << t;
        EXPECT_NEAR(first.end.y, p.y, 4) << t;
        EXPECT_EQ(second.end.x, seg.end.x);
    }
    // The flatness of a curve whose control point lies 2e9 from the chord's
    // middle saturates instead of wrapping.
    const QuadSegment bent{{-2000000000, 0}, {0, 2000000000}, {2000000000, 0}, 0};
    EXPECT_EQ(QuadSegmentFlatness(bent), 2000000000);
    // The chord's middle is (0, -2e9) and the control (2.1e9, 2.1e9): differences of 2.1e9 and
    // 4.1e9 make an octagonal length of about 5.15e9, more than 32 bits hold.
    const QuadSegment far{{-2000000000, -2000000000}, {2100000000, 2100000000}, {2000000000, -2000000000}, 0};
    EXPECT_EQ(QuadSegmentFlatness(far), INT32_MAX);
    // Offsetting scales a leg of 3e9 by the chord ratio (one half) and puts
    // it on the new end.
    const QuadSegment arch{{-1000000000, -1500000000}, {0, 1500000000}, {1000000000, -1500000000}, 0};
    QuadSegment moved;
    // The leg (1e9, 3e9) halved is (5e8, 1.5e9); set on the new start (-5e8, -1.5e9) it lands on
    // the origin, and the mirrored leg from the other end does too.
    QuadSegmentOffset(arch, {-500000000, -1500000000}, {500000000, -1500000000}, moved);
    EXPECT_NEAR(moved.control.x, 0, 4);
    EXPECT_NEAR(moved.control.y, 0, 4);
    // Tenfold tangents far beyond the range are clamped, not wrapped: the
    // conversion still ends where the cubic does and stays near it.
    const CubicSegment cubic{{-2000000000, -2000000000}, {-1000000000, 2000000000}, {1000000000, 2000000000},
                             {2000000000, -2000000000}};
    QuadSegment quads[16];
    const int32_t n = CubicToQuads(cubic, quads, 16, 1 << 20);
    ASSERT_GE(n, 1);
    EXPECT_EQ(quads[0].start.x, cubic.p0.x);
    EXPECT_EQ(quads[n - 1].end.x, cubic.p3.x);
    EXPECT_EQ(quads[n - 1].end.y, cubic.p3.y);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_LE(std::fabs(static_cast<double>(quads[i].control.y)), big * 1.2) << i;
    }
}

}  // namespace
}  // namespace iw
