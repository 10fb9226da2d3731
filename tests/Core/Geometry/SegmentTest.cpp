#include "Core/Geometry/Segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>
#include <vector>

#include "Core/Geometry/PHandle.h"
#include "HalvingOracle.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

bool SameSegPoint(const FixedPoint& a, const FixedPoint& b) { return a.x == b.x && a.y == b.y; }

bool SameSegment(const CubicSegment& x, const CubicSegment& y) {
    return SameSegPoint(x.p0, y.p0) && SameSegPoint(x.c1, y.c1) && SameSegPoint(x.c2, y.c2) && SameSegPoint(x.p3, y.p3);
}

// What SegmentIntersect answers for a and b, searching the plain way or
// not: whether they cross, the pieces, where, and what is left of the work
// given (left as given where the work is not counted).
struct IntersectOutcome {
    bool crossed = false;
    CubicSegment a1{}, a2{}, b1{}, b2{};
    SegmentCrossing where{};
    int64_t work = 0;
};

IntersectOutcome IntersectAs(const CubicSegment& a, const CubicSegment& b, int64_t work, bool plain, bool counted = true) {
    SegmentSetPlainSearch(plain);
    IntersectOutcome o;
    o.work = work;
    o.crossed = SegmentIntersect(a, b, o.a1, o.a2, o.b1, o.b2, &o.where, counted ? &o.work : nullptr);
    SegmentSetPlainSearch(false);
    return o;
}

bool SamePieces(const IntersectOutcome& x, const IntersectOutcome& y) {
    return SameSegment(x.a1, y.a1) && SameSegment(x.a2, y.a2) && SameSegment(x.b1, y.b1) && SameSegment(x.b2, y.b2);
}

CubicSegment Line(double x0, double y0, double x1, double y1) {
    const FixedPoint a{F(x0), F(y0)};
    const FixedPoint b{F(x1), F(y1)};
    return CubicSegment{a, b, b, b};
}

TEST(SegmentSplit, HalvesAndLineForm) {
    const CubicSegment s{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    CubicSegment a;
    CubicSegment b;
    SegmentSplit(0x8000, s, a, b);
    EXPECT_TRUE(SameSegPoint(a.p3, b.p0));
    EXPECT_EQ(a.c1.x, 1);  // (0 + 1 + 1) >> 1
    const CubicSegment line{{0, 0}, {0, 0}, {F(10), F(20)}, {F(10), F(20)}};
    SegmentSplit(0x4000, line, a, b);
    EXPECT_TRUE(SegmentIsLineForm(a));
    EXPECT_TRUE(SegmentIsLineForm(b));
    EXPECT_TRUE(SameSegPoint(a.p3, FixedPoint{F(2.5), F(5)}));
    SegmentSplitAtReal(0.25, line, a, b);
    EXPECT_TRUE(SameSegPoint(a.p3, FixedPoint{F(2.5), F(5)}));
    CubicSegment l = Line(0, 0, 5, 5);
    SegmentToLineForm(l);
    EXPECT_TRUE(SegmentIsLineForm(l));
}

TEST(SegmentIntersect, CrossingLinesMeetOnACommonPointOnTheGrid) {
    CubicSegment a1, a2, b1, b2;
    SegmentCrossing where;
    ASSERT_TRUE(SegmentIntersect(Line(0, 0, 10, 10), Line(0, 10, 10.3, 0.01), a1, a2, b1, b2, &where));
    EXPECT_TRUE(SameSegPoint(a1.p3, a2.p0));
    EXPECT_TRUE(SameSegPoint(a1.p3, b1.p3));
    EXPECT_TRUE(SameSegPoint(b1.p3, b2.p0));
    EXPECT_EQ(a1.p3.x % 8, 0);
    EXPECT_EQ(a1.p3.y % 8, 0);
    EXPECT_NEAR(FixedToDouble(a1.p3.x), 5.07, 0.01);
    EXPECT_GT(where.tA, 0);
    EXPECT_LT(where.tA, 0x10000);
}

TEST(SegmentIntersect, CrossingNearAnEndIsFoundBySubdivision) {
    // The crossing lies 0.001 of the way along the first segment, too near
    // its end for the Newton shortcut; subdivision places it to within the
    // tolerance.
    CubicSegment a1, a2, b1, b2;
    ASSERT_TRUE(SegmentIntersect(Line(0, 0, 100, 0), Line(0.1, -5, 0.1, 5), a1, a2, b1, b2));
    EXPECT_NEAR(a1.p3.x, F(0.1), kPathTolerance);
    EXPECT_NEAR(a1.p3.y, 0, kPathTolerance);
    EXPECT_TRUE(SameSegPoint(a1.p3, b1.p3));
}

TEST(SegmentIntersect, CurveAgainstLine) {
    // A quarter-circle-like arc from (10, 0) to (0, 10) against the diagonal.
    const CubicSegment arc{{F(10), 0}, {F(10), F(5.5228)}, {F(5.5228), F(10)}, {0, F(10)}};
    CubicSegment a1, a2, b1, b2;
    ASSERT_TRUE(SegmentIntersect(arc, Line(0, 0, 10, 10), a1, a2, b1, b2));
    EXPECT_NEAR(FixedToDouble(a1.p3.x), 10 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(FixedToDouble(a1.p3.y), 10 / std::sqrt(2.0), 0.01);
    EXPECT_TRUE(SameSegPoint(a2.p3, arc.p3));
}

TEST(SegmentIntersect, NoCrossingCases) {
    struct Case {
        const char* label;
        CubicSegment a, b;
    };
    const CubicSegment arc{{0, 0}, {0, F(5)}, {F(5), F(10)}, {F(10), F(10)}};
    const Case cases[] = {
        {"shared end", Line(0, 0, 10, 0), Line(10, 0, 10, 10)},
        {"shared start, different ways", Line(0, 0, 10, 0), Line(0, 0, -3, 7)},
        {"identical", arc, arc},
        {"identical reversed", arc, SegmentReversed(arc)},
        {"apart", Line(0, 0, 10, 0), Line(0, 1, 10, 1)},
        {"boxes apart", Line(0, 0, 1, 1), Line(5, 5, 6, 7)},
    };
    for (const Case& c : cases) {
        CubicSegment a1, a2, b1, b2;
        EXPECT_FALSE(SegmentIntersect(c.a, c.b, a1, a2, b1, b2)) << c.label;
    }
    EXPECT_TRUE(SegmentsCoincide(arc, SegmentReversed(arc)));
    EXPECT_TRUE(SegmentsOnlyTouch(Line(0, 0, 10, 0), Line(10, 0, 10, 10)));
}

// Two curves leaving a common end along one tangent, on the same side of
// it, can cross further on: the wedges that hold their control hulls at the
// common end overlap even where one curve's end and first control point lie
// on the edges of the other's wedge (from a generated case where the missed
// crossing sent the boolean trace round in a circle). Mirrored to the other
// side of the tangent they only touch.
TEST(SegmentIntersect, CurvesLeavingAlongOneTangentCrossFurtherOn) {
    const CubicSegment s{{F(3), F(-14)}, {F(6.0137), F(-14.6)}, {F(9), F(-12.66375)}, {F(9), F(-8)}};
    const CubicSegment t{{F(-1), F(-18)}, {F(2.27285), F(-18.75)}, {F(9), F(-12.5228)}, {F(9), F(-8)}};
    // Independent check: sampled, the two change sides (in x at equal y)
    // away from the common end.
    const auto xAtY = [](const CubicSegment& c, double y) {
        double best = 1e9, bx = 0;
        for (int i = 0; i <= 200000; ++i) {
            const FixedPoint p = SegmentPointAt(c, i / 200000.0);
            if (std::fabs(FixedToDouble(p.y) - y) < best) {
                best = std::fabs(FixedToDouble(p.y) - y);
                bx = FixedToDouble(p.x);
            }
        }
        return bx;
    };
    EXPECT_LT((xAtY(s, -13.5) - xAtY(t, -13.5)) * (xAtY(s, -9) - xAtY(t, -9)), 0);
    CubicSegment a1, a2, b1, b2;
    SegmentCrossing where;
    EXPECT_FALSE(SegmentsOnlyTouch(s, t));
    ASSERT_TRUE(SegmentIntersect(s, t, a1, a2, b1, b2, &where));
    EXPECT_GT(where.tA, 0);
    EXPECT_LT(where.tA, 0x10000);
    EXPECT_LT(FixedToDouble(a1.p3.y), -9);
    const auto mirror = [](CubicSegment c) {
        for (FixedPoint* p : {&c.p0, &c.c1, &c.c2, &c.p3}) p->x = F(18) - p->x;
        return c;
    };
    EXPECT_TRUE(SegmentsOnlyTouch(s, mirror(t)));
    EXPECT_FALSE(SegmentIntersect(s, mirror(t), a1, a2, b1, b2));
}

// A line 300 units long crossing one of 3 units near its start: halving
// both, the long one's boxes take in much of the short one at every level
// and the search ran out of steps, leaving the crossing unsplit (a boolean
// 8 % short). Raw coordinates from the generated case.
TEST(SegmentIntersect, LongLineAgainstShortLineNearItsEnd) {
    const CubicSegment a{{42208064, 44098144}, {42208064, 44098144}, {30526640, 34201728}, {30526640, 34201728}};
    const CubicSegment b{{42069336, 44179056}, {42069336, 44179056}, {42207256, 44092432}, {42207256, 44092432}};
    // The crossing in doubles.
    const double ax = 30526640.0 - 42208064, ay = 34201728.0 - 44098144;
    const double bx = 42207256.0 - 42069336, by = 44092432.0 - 44179056;
    const double ox = 42069336.0 - 42208064, oy = 44179056.0 - 44098144;
    const double sa = (ox * by - oy * bx) / (ax * by - ay * bx);
    const double cx = 42208064 + sa * ax, cy = 44098144 + sa * ay;
    for (bool swapped : {false, true}) {
        CubicSegment a1, a2, b1, b2;
        ASSERT_TRUE(swapped ? SegmentIntersect(b, a, b1, b2, a1, a2) : SegmentIntersect(a, b, a1, a2, b1, b2));
        EXPECT_TRUE(SameSegPoint(a1.p3, b1.p3));
        EXPECT_NEAR(a1.p3.x, cx, 2 * kPathTolerance);
        EXPECT_NEAR(a1.p3.y, cy, 2 * kPathTolerance);
    }
}

TEST(SegmentIntersect, EndOnTheOtherIsTakenExactly) {
    // A T-junction: the second segment starts on the first.
    CubicSegment a1, a2, b1, b2;
    SegmentCrossing where;
    ASSERT_TRUE(SegmentIntersect(Line(0, 0, 10, 0), Line(4, 0, 4, 6), a1, a2, b1, b2, &where));
    EXPECT_EQ(where.tB, 0);
    EXPECT_TRUE(SameSegPoint(a1.p3, FixedPoint{F(4), 0}));
}

TEST(SegmentRoots, QuadraticAndCubic) {
    Fixed r[3];
    ASSERT_EQ(SolveQuadratic(1, -3, 2, r), 2);  // (t - 1)(t - 2)
    std::sort(r, r + 2);
    EXPECT_EQ(r[0], 0x10000);
    EXPECT_EQ(r[1], 0x20000);
    EXPECT_EQ(SolveQuadratic(1, 0, 1, r), 0);
    ASSERT_EQ(SolveQuadratic(0, 2, -1, r), 1);  // linear
    EXPECT_EQ(r[0], 0x8000);
    int n = SolveCubic(1, -6, 11, -6, r);  // roots 1, 2, 3
    ASSERT_EQ(n, 3);
    std::sort(std::begin(r), std::end(r));
    EXPECT_NEAR(r[0], 0x10000, 2);
    EXPECT_NEAR(r[1], 0x20000, 2);
    EXPECT_NEAR(r[2], 0x30000, 2);
    n = SolveCubic(1, 0, 0, -8, r);  // one real root 2
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(r[0], 0x20000, 2);
    n = SolveCubic(2, -3, 1, 0, r);  // 0 and the roots of 2t^2 - 3t + 1
    ASSERT_EQ(n, 3);
    EXPECT_EQ(r[0], 0);
    EXPECT_NEAR(CubeRoot(-27.0), -3.0, 1e-12);
    EXPECT_NEAR(CubeRoot(1.0000001), 1.0000000333, 1e-9);
}

TEST(SegmentMisc, DistancesAndSigns) {
    EXPECT_EQ(ApproxDistance({0, 0}, {10, 4}), 12);
    EXPECT_EQ(ApproxDistance({0, 0}, {4, -10}), 12);
    EXPECT_EQ(SegmentApproxLength(Line(0, 0, 10, 0)), F(10));
    EXPECT_EQ(CrossSign(1, 0, 0, 1), -1);
    EXPECT_EQ(CrossSign(0, 1, 1, 0), 1);
    EXPECT_EQ(CrossSign(1, 1, 2, 2), 0);
    EXPECT_EQ(CrossSignTolerant(1, 0, 1, 0.0001), 0);
    const FixedPoint p = OffsetAlongVector(F(3), F(4), F(5), F(1), F(1));
    EXPECT_NEAR(p.x, F(4), 2);
    EXPECT_NEAR(p.y, F(5), 2);
    const FixedPoint same = OffsetAlongVector(100, 100, F(5), F(1), F(1));
    EXPECT_TRUE(SameSegPoint(same, FixedPoint{F(1), F(1)}));
    SegmentRange r{Line(0, 0, 10, 0), 0, 0x10000};
    SegmentToLineForm(r.seg);
    EXPECT_TRUE(SegmentFindPoint(r, F(2.5), 0, 0));
    EXPECT_LE(r.t1 - r.t0, 1);
    EXPECT_NEAR(r.t0, 0x4000, 40);  // the point is found to within the tolerance
    SegmentRange end{Line(0, 0, 10, 0), 0, 0x10000};
    EXPECT_FALSE(SegmentFindPoint(end, 100, 0, 0));  // within 3 tolerances of the start
    const CubicSegment arc{{0, 0}, {0, F(5)}, {F(5), F(10)}, {F(10), F(10)}};
    const FixedPoint near = PointNearEnd(arc, F(1));
    EXPECT_NEAR(ApproxDistance(near, arc.p3), F(1), F(0.2));
}

// The point search by plain halving of the whole curve, as every segment
// form takes it: the oracle for the line-form search and for the distance
// answers of SegmentHasPoint.
bool HalvingFindPoint(SegmentRange& range, const FixedPoint& p, int depth) {
    const CubicSegment& s = range.seg;
    const auto near = [&](const FixedPoint& q) {
        return std::llabs(int64_t{q.x} - p.x) < 3 * kPathTolerance && std::llabs(int64_t{q.y} - p.y) < 3 * kPathTolerance;
    };
    if (depth == 0 && (near(s.p0) || near(s.p3))) return false;
    const FixedRect b = SegmentHullBox(s);
    if (int64_t{p.x} < int64_t{b.x0} - kPathTolerance / 4 || int64_t{p.x} > int64_t{b.x1} + kPathTolerance / 2 ||
        int64_t{p.y} < int64_t{b.y0} - kPathTolerance / 4 || int64_t{p.y} > int64_t{b.y1} + kPathTolerance / 2) {
        return false;
    }
    if (depth > 15) return true;
    const Fixed m = static_cast<Fixed>((int64_t{range.t0} + range.t1 + 1) >> 1);
    SegmentRange first{{}, range.t0, m};
    SegmentRange second{{}, m, range.t1};
    SegmentSplit(0x8000, s, first.seg, second.seg);
    for (SegmentRange* half : {&first, &second}) {
        if (HalvingFindPoint(*half, p, depth + 1)) {
            range = *half;
            return true;
        }
    }
    return false;
}

// SegmentFindPoint on range answers as the plain halving (want): the same
// answer and, when found, the same piece.
void ExpectFindPointAsHalving(const SegmentRange& range, const FixedPoint& p, int depth, int k, bool& want) {
    SegmentRange expected = range;
    want = HalvingFindPoint(expected, p, depth);
    SegmentRange got = range;
    ASSERT_EQ(SegmentFindPoint(got, p.x, p.y, depth), want) << "case " << k;
    if (!want) return;
    ASSERT_EQ(got.t0, expected.t0) << "case " << k;
    ASSERT_EQ(got.t1, expected.t1) << "case " << k;
    ASSERT_TRUE(SameSegPoint(got.seg.p0, expected.seg.p0) && SameSegPoint(got.seg.c1, expected.seg.c1) &&
                SameSegPoint(got.seg.c2, expected.seg.c2) && SameSegPoint(got.seg.p3, expected.seg.p3))
        << "case " << k;
}

// Seeded lines of every slope and length (a few hundredths of a unit to
// tens of thousands), with points placed about their feet across the bands
// where the answer turns: on the line, at the quarter tolerance, beyond the
// widened boxes, past the ends. Curves go through the same comparison.
TEST(SegmentFindPoint, LinesAnswerAsTheHalvingOfTheWholeCurve) {
    std::mt19937 rng(4321);
    std::uniform_real_distribution<double> unit(0, 1);
    int found = 0;
    int missed = 0;
    for (int k = 0; k < 4000; ++k) {
        const double angle = k % 8 == 0 ? (k % 16) * M_PI / 32 : unit(rng) * 2 * M_PI;
        const double length = std::exp(std::log(0.02) + unit(rng) * (std::log(30000.0) - std::log(0.02)));
        const double x0 = (unit(rng) - 0.5) * 2000;
        const double y0 = (unit(rng) - 0.5) * 2000;
        const FixedPoint a{F(x0), F(y0)};
        const FixedPoint b{F(x0 + length * std::cos(angle)), F(y0 + length * std::sin(angle))};
        CubicSegment seg{a, a, b, b};
        if (k % 10 == 9) {
            // A curve: its control points off the chord.
            seg.c1 = FixedPoint{F(x0 + length * 0.3 * std::cos(angle + 0.4)), F(y0 + length * 0.3 * std::sin(angle + 0.4))};
            seg.c2 = FixedPoint{F(x0 + length * 0.7 * std::cos(angle)), F(y0 + length * 0.7 * std::sin(angle))};
        }
        const double t = -0.02 + unit(rng) * 1.04;
        static constexpr double kBands[][2] = {{0, 40}, {40, 120}, {120, 700}, {700, 4000}};
        const auto& band = kBands[k % 4];
        const double off = (band[0] + unit(rng) * (band[1] - band[0])) * (rng() % 2 ? 1 : -1);
        const double ux = std::cos(angle);
        const double uy = std::sin(angle);
        const double fx = a.x + t * (static_cast<double>(b.x) - a.x) - off * uy;
        const double fy = a.y + t * (static_cast<double>(b.y) - a.y) + off * ux;
        const FixedPoint p{static_cast<Fixed>(std::lround(fx)), static_cast<Fixed>(std::lround(fy))};
        const int depth = k % 5 == 4 ? 1 : 0;
        bool want = false;
        ASSERT_NO_FATAL_FAILURE(ExpectFindPointAsHalving(SegmentRange{seg, 0, 0x10000}, p, depth, k, want));
        ASSERT_EQ(SegmentHasPoint(seg, p, depth), want) << "case " << k;
        (want ? found : missed) += 1;
    }
    // Both answers are well represented.
    EXPECT_GT(found, 1000);
    EXPECT_GT(missed, 1000);
}

// Two lines from one common end only touch there unless they leave it in the
// same direction or the far end of one lies on the other. Seeded pairs: any
// two directions, one direction (overlapping runs), opposite directions and
// directions a hair apart, each line given from either end; the direction
// test is decided exactly in integers.
TEST(SegmentsOnlyTouch, LinesFromOneEndTouchUnlessTheyRunTogether) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int32_t> coord(-(1 << 23), 1 << 23);
    int touching = 0;
    int together = 0;
    for (int k = 0; k < 3000; ++k) {
        const FixedPoint p{coord(rng), coord(rng)};
        const int64_t ux = coord(rng);
        const int64_t uy = coord(rng);
        int64_t vx = coord(rng);
        int64_t vy = coord(rng);
        switch (k % 4) {
            case 1: vx = ux * 2 / 3, vy = uy * 2 / 3; break;  // along the same ray
            case 2: vx = -ux / 2, vy = -uy / 2; break;        // the opposite ray
            case 3: vx = ux + 1, vy = uy; break;              // a hair apart
            default: break;
        }
        const FixedPoint qa{static_cast<Fixed>(p.x + ux), static_cast<Fixed>(p.y + uy)};
        const FixedPoint qb{static_cast<Fixed>(p.x + vx), static_cast<Fixed>(p.y + vy)};
        if (SameSegPoint(qa, p) || SameSegPoint(qb, p) || SameSegPoint(qa, qb)) continue;
        const CubicSegment a = k % 3 == 0 ? CubicSegment{qa, qa, p, p} : CubicSegment{p, p, qa, qa};
        const CubicSegment b = k % 5 == 0 ? CubicSegment{qb, qb, p, p} : CubicSegment{p, p, qb, qb};
        const __int128 cross = static_cast<__int128>(ux) * vy - static_cast<__int128>(uy) * vx;
        const __int128 dot = static_cast<__int128>(ux) * vx + static_cast<__int128>(uy) * vy;
        const bool sameRay = cross == 0 && dot > 0;
        const bool expected = !sameRay && !SegmentHasPoint(b, qa, 0) && !SegmentHasPoint(a, qb, 0);
        ASSERT_EQ(SegmentsOnlyTouch(a, b), expected) << "case " << k;
        (expected ? touching : together) += 1;
    }
    EXPECT_GT(touching, 1000);
    EXPECT_GT(together, 500);
}

// Seeded pairs of lines where the halving decides: crossings within a hair
// of an end, lines meeting or nearly meeting end to end at small angles,
// nearly parallel and collinear overlapping runs, a long line beside a short
// one, extreme coordinates, and small budgets that run out.
TEST(SegmentHalvingCrossing, LinesAnswerAsTheHalvingOfTheWholeCurve) {
    std::mt19937 rng(8642);
    std::uniform_real_distribution<double> unit(0, 1);
    int found = 0;
    int missed = 0;
    for (int k = 0; k < 6000; ++k) {
        const double scale = k % 7 == 0 ? 30000 : std::exp(std::log(0.05) + unit(rng) * std::log(2000.0 / 0.05));
        const double cx = k % 11 == 0 ? (rng() % 2 ? 32000 - scale : -32000) : (unit(rng) - 0.5) * 1000;
        const double cy = k % 13 == 0 ? (rng() % 2 ? 32000 - scale : -32000) : (unit(rng) - 0.5) * 1000;
        const double angle = k % 20 == 7 ? (2 * (rng() % 4) + 1) * M_PI / 4 : unit(rng) * 2 * M_PI;
        const double ux = std::cos(angle);
        const double uy = std::sin(angle);
        // Points in units, kept inside the coordinate range.
        auto pt = [](double x, double y) { return FixedPoint{F(std::clamp(x, -32767.0, 32767.0)), F(std::clamp(y, -32767.0, 32767.0))}; };
        const double ax3 = cx + scale * ux;
        const double ay3 = cy + scale * uy;
        const FixedPoint a0 = pt(cx, cy);
        const FixedPoint a3 = pt(ax3, ay3);
        FixedPoint b0;
        FixedPoint b3;
        const double turn = (k % 5 == 0 ? 1e-4 : k % 5 == 1 ? 0.01 : unit(rng) * M_PI) * (rng() % 2 ? 1 : -1);
        const double lenB = scale * (k % 3 == 0 ? 0.01 + unit(rng) * 0.1 : 0.2 + unit(rng));
        const double vx = std::cos(angle + turn);
        const double vy = std::sin(angle + turn);
        const double gap = (k % 4 == 0 ? 0 : unit(rng) * 3 * kPathTolerance / 65536.0) * (rng() % 2 ? 1 : -1);
        switch (k % 6) {
            case 0:  // B starts at or near A's end
                b0 = pt(ax3 + gap, ay3 - gap);
                b3 = pt(ax3 + gap + lenB * vx, ay3 - gap + lenB * vy);
                break;
            case 1: {  // B crosses A a hair from A's end
                const double t = 1 - unit(rng) * 0.004;
                const double px = cx + t * scale * ux;
                const double py = cy + t * scale * uy;
                const double s = unit(rng) * 0.004;
                b0 = pt(px - s * lenB * vx, py - s * lenB * vy);
                b3 = pt(px + (1 - s) * lenB * vx, py + (1 - s) * lenB * vy);
                break;
            }
            case 2:  // collinear overlapping run
                b0 = pt(cx + 0.5 * scale * ux, cy + 0.5 * scale * uy);
                b3 = pt(cx + 1.5 * scale * ux + gap, cy + 1.5 * scale * uy);
                break;
            case 3:  // nearly parallel, beside
                b0 = pt(cx - gap * uy, cy + gap * ux);
                b3 = pt(cx + scale * std::cos(angle + turn * 1e-2) - gap * uy,
                        cy + scale * std::sin(angle + turn * 1e-2) + gap * ux);
                break;
            case 4:  // B ends on A's start
                b3 = pt(cx + gap, cy);
                b0 = pt(cx + gap - lenB * vx, cy - lenB * vy);
                break;
            default:  // anywhere about A
                b0 = pt(cx + (unit(rng) - 0.2) * scale, cy + (unit(rng) - 0.5) * scale);
                b3 = pt(cx + (unit(rng) - 0.2) * scale, cy + (unit(rng) - 0.5) * scale);
                break;
        }
        const CubicSegment A{a0, a0, a3, a3};
        const CubicSegment B{b0, b0, b3, b3};
        const int budget = k % 9 == 0 ? 1 + static_cast<int>(rng() % 60) : 600;
        SegmentRange wantA{A, 0, 0x10000};
        SegmentRange wantB{B, 0, 0x10000};
        HalvingOracle oracle{budget};
        const bool want = oracle.Search(wantA, wantB, 0);
        SegmentRange gotA{A, 0, 0x10000};
        SegmentRange gotB{B, 0, 0x10000};
        ASSERT_EQ(SegmentHalvingCrossing(gotA, gotB, budget), want) << "case " << k;
        ASSERT_EQ(gotA.t0, wantA.t0) << "case " << k;
        ASSERT_EQ(gotA.t1, wantA.t1) << "case " << k;
        ASSERT_EQ(gotB.t0, wantB.t0) << "case " << k;
        ASSERT_EQ(gotB.t1, wantB.t1) << "case " << k;
        (want ? found : missed) += 1;
    }
    EXPECT_GT(found, 1000);
    EXPECT_GT(missed, 1000);
}

// Seeded pairs of curves, and of a curve and a line, where the halving
// decides: curves leaving a common end (or ends a hair apart) along nearly
// one tangent, a crossing a hair from an end, flat curves lying along each
// other, a loop folded back over its own chord, extreme coordinates, and
// small budgets that run out.
TEST(SegmentHalvingCrossing, CurvesAnswerAsTheHalvingOfTheWholeCurve) {
    std::mt19937 rng(9753);
    std::uniform_real_distribution<double> unit(0, 1);
    int found = 0;
    int missed = 0;
    auto pt = [](double x, double y) {
        return FixedPoint{F(std::clamp(x, -32767.0, 32767.0)), F(std::clamp(y, -32767.0, 32767.0))};
    };
    for (int k = 0; k < 3000; ++k) {
        const double scale = k % 7 == 0 ? 30000 : std::exp(std::log(0.05) + unit(rng) * std::log(2000.0 / 0.05));
        const double cx = k % 11 == 0 ? (rng() % 2 ? 32000 - scale : -32000) : (unit(rng) - 0.5) * 1000;
        const double cy = k % 13 == 0 ? (rng() % 2 ? 32000 - scale : -32000) : (unit(rng) - 0.5) * 1000;
        const double angle = unit(rng) * 2 * M_PI;
        const double bend = (unit(rng) - 0.5) * (k % 5 == 0 ? 0.02 : 1.2);
        // A curve from (x, y) along direction a, length len, its controls
        // turned by bend either way so that it bows to one side.
        auto curve = [&](double x, double y, double a, double len, double bow) {
            const FixedPoint p0 = pt(x, y);
            const FixedPoint c1 = pt(x + len / 3 * std::cos(a + bow), y + len / 3 * std::sin(a + bow));
            const FixedPoint c2 = pt(x + 2 * len / 3 * std::cos(a - bow), y + 2 * len / 3 * std::sin(a - bow));
            const FixedPoint p3 = pt(x + len * std::cos(a), y + len * std::sin(a));
            return CubicSegment{p0, c1, c2, p3};
        };
        const CubicSegment A = curve(cx, cy, angle, scale, bend);
        const double ex = FixedToDouble(A.p3.x);
        const double ey = FixedToDouble(A.p3.y);
        const double gap = (k % 4 == 0 ? 0 : unit(rng) * 3 * kPathTolerance / 65536.0) * (rng() % 2 ? 1 : -1);
        const double turn = (k % 3 == 0 ? 1e-3 : unit(rng) * M_PI) * (rng() % 2 ? 1 : -1);
        const double lenB = scale * (k % 2 == 0 ? 0.05 + unit(rng) * 0.2 : 0.5 + unit(rng));
        CubicSegment B;
        switch (k % 6) {
            case 0:  // from A's end (or a hair off it), nearly along A's last tangent
                B = curve(ex + gap, ey - gap, angle - bend + turn * 0.01, lenB, -bend);
                break;
            case 1:  // back from A's start, nearly along A's first tangent
                B = curve(cx + gap, cy, angle + bend + turn * 0.01, lenB, bend);
                break;
            case 2: {  // across A a hair from its end
                const double t = 1 - unit(rng) * 0.004;
                CubicSegment first;
                CubicSegment second;
                SegmentSplitAtReal(t, A, first, second);
                const double a = angle + turn;
                const double s = unit(rng) * 0.004 * lenB;
                B = curve(FixedToDouble(first.p3.x) - s * std::cos(a), FixedToDouble(first.p3.y) - s * std::sin(a), a,
                          lenB, bend * 0.3);
                break;
            }
            case 3:  // a flat curve along A, beside it or overlapping it
                B = curve(cx + 0.3 * scale * std::cos(angle) - gap * std::sin(angle),
                          cy + 0.3 * scale * std::sin(angle) + gap * std::cos(angle), angle + turn * 1e-2, scale,
                          bend * 0.5);
                break;
            case 4: {  // a line from A's end back over A's chord
                const FixedPoint q = pt(cx + 0.5 * scale * std::cos(angle + turn * 0.1),
                                        cy + 0.5 * scale * std::sin(angle + turn * 0.1));
                B = CubicSegment{A.p3, A.p3, q, q};
                break;
            }
            default:  // anywhere about A
                B = curve(cx + (unit(rng) - 0.2) * scale, cy + (unit(rng) - 0.5) * scale, unit(rng) * 2 * M_PI,
                          lenB, bend);
                break;
        }
        const int budget = k % 9 == 0 ? 1 + static_cast<int>(rng() % 60) : 600;
        SegmentRange wantA{A, 0, 0x10000};
        SegmentRange wantB{B, 0, 0x10000};
        HalvingOracle oracle{budget};
        const bool want = oracle.Search(wantA, wantB, 0);
        SegmentRange gotA{A, 0, 0x10000};
        SegmentRange gotB{B, 0, 0x10000};
        ASSERT_EQ(SegmentHalvingCrossing(gotA, gotB, budget), want) << "case " << k;
        ASSERT_EQ(gotA.t0, wantA.t0) << "case " << k;
        ASSERT_EQ(gotA.t1, wantA.t1) << "case " << k;
        ASSERT_EQ(gotB.t0, wantB.t0) << "case " << k;
        ASSERT_EQ(gotB.t1, wantB.t1) << "case " << k;
        ASSERT_TRUE(SameSegPoint(gotA.seg.p0, wantA.seg.p0) && SameSegPoint(gotA.seg.p3, wantA.seg.p3)) << "case " << k;
        ASSERT_TRUE(SameSegPoint(gotB.seg.p0, wantB.seg.p0) && SameSegPoint(gotB.seg.p3, wantB.seg.p3)) << "case " << k;
        (want ? found : missed) += 1;
    }
    EXPECT_GT(found, 500);
    EXPECT_GT(missed, 500);
}

// Lines where the point search on a line is most easily thrown: extreme
// coordinates, lines of no length and of a few raw units, lines along an
// axis, narrowed parameter ranges, every starting depth, and points placed a
// raw unit either side of the edges of the widened boxes of the pieces.
TEST(SegmentFindPoint, LinesAtTheEdgesAnswerAsTheHalving) {
    std::mt19937 rng(2468);
    std::uniform_real_distribution<double> unit(0, 1);
    int found = 0;
    int missed = 0;
    for (int k = 0; k < 6000; ++k) {
        const int64_t span = k % 5 == 0 ? int64_t{1} << 31 : k % 5 == 1 ? 4000 : int64_t{1} << 26;
        const auto coord = [&](int64_t centre) {
            const int64_t v = centre + static_cast<int64_t>((unit(rng) - 0.5) * static_cast<double>(span));
            return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        const int64_t cx = k % 7 == 0 ? INT32_MAX - span / 2 : k % 7 == 1 ? INT32_MIN + span / 2 : 0;
        const FixedPoint a{coord(cx), coord(-cx)};
        FixedPoint b{coord(cx), coord(-cx)};
        switch (k % 6) {
            case 0: b = a; break;                                                      // no length
            case 1: b = FixedPoint{a.x + static_cast<Fixed>(rng() % 9) - 4, a.y + static_cast<Fixed>(rng() % 9) - 4}; break;
            case 2: b.y = a.y; break;                                                  // along x
            case 3: b.x = a.x; break;                                                  // along y
            default: break;
        }
        const CubicSegment seg{a, a, b, b};
        Fixed t0 = 0;
        Fixed t1 = 0x10000;
        if (k % 4 == 3) {
            t0 = static_cast<Fixed>(rng() % 0x10000);
            t1 = t0 + 1 + static_cast<Fixed>(rng() % (0x10000 - t0));
        }
        const int depth = static_cast<int>(rng() % 18);
        // A point on the true line, a raw unit inside or outside the edge of
        // a widened box taken from it, or off the line across it.
        const double t = -0.01 + unit(rng) * 1.02;
        const double px = a.x + t * (static_cast<double>(b.x) - a.x);
        const double py = a.y + t * (static_cast<double>(b.y) - a.y);
        FixedPoint p{static_cast<Fixed>(std::clamp<int64_t>(std::llround(px), INT32_MIN, INT32_MAX)),
                     static_cast<Fixed>(std::clamp<int64_t>(std::llround(py), INT32_MIN, INT32_MAX))};
        if (k % 3 == 2) {
            // Off the line across it, by up to a few tolerances.
            const double len = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
            const double off = (unit(rng) - 0.5) * 6 * kPathTolerance;
            const double nx = len > 0 ? -(static_cast<double>(b.y) - a.y) / len : 1;
            const double ny = len > 0 ? (static_cast<double>(b.x) - a.x) / len : 0;
            p = FixedPoint{static_cast<Fixed>(std::clamp<int64_t>(std::llround(p.x + off * nx), INT32_MIN, INT32_MAX)),
                           static_cast<Fixed>(std::clamp<int64_t>(std::llround(p.y + off * ny), INT32_MIN, INT32_MAX))};
        } else if (k % 3 == 1) {
            const int64_t edge = (rng() % 2 ? kPathTolerance / 2 : -(kPathTolerance / 4)) + static_cast<int64_t>(rng() % 3) - 1;
            const auto shift = [&](Fixed v) { return static_cast<Fixed>(std::clamp<int64_t>(v + edge, INT32_MIN, INT32_MAX)); };
            if (rng() % 2) p.x = shift(p.x);
            else p.y = shift(p.y);
        }
        bool want = false;
        ASSERT_NO_FATAL_FAILURE(ExpectFindPointAsHalving(SegmentRange{seg, t0, t1}, p, depth, k, want));
        (want ? found : missed) += 1;
    }
    EXPECT_GT(found, 1000);
    EXPECT_GT(missed, 1000);
}

// Two lines where one starts about where the other ends, as the offsets of
// neighbouring segments meet at a join: turns from a hair to a fifth of a
// turn either way, B starting short of, on or past A's end, lengths about
// the one from which the search may be answered without halving, every
// direction and extreme coordinates, full and small budgets.
TEST(SegmentHalvingCrossing, LinesMeetingEndToStartAnswerAsTheHalving) {
    std::mt19937 rng(1357);
    std::uniform_real_distribution<double> unit(0, 1);
    int found = 0;
    int missed = 0;
    int longMisses = 0;
    for (int k = 0; k < 6000; ++k) {
        const double lengthA = (0.4 + unit(rng) * 3) * 1.3;
        const double lengthB = (k % 3 == 0 ? 0.02 + unit(rng) * 0.3 : 0.4 + unit(rng) * 3) * 1.3;
        const double angle = k % 8 == 0 ? (k % 16) * M_PI / 8 : unit(rng) * 2 * M_PI;
        const double turn = std::exp(std::log(1e-4) + unit(rng) * std::log(1.2e4)) * (rng() % 2 ? 1 : -1);
        const double limit = 32767 - 2 * (lengthA + lengthB);
        const double cx = k % 5 == 0 ? (rng() % 2 ? limit : -limit) : (unit(rng) - 0.5) * 200;
        const double cy = k % 5 == 0 ? (rng() % 2 ? limit : -limit) : (unit(rng) - 0.5) * 200;
        const FixedPoint a3{F(cx), F(cy)};
        const FixedPoint a0{F(cx - lengthA * std::cos(angle)), F(cy - lengthA * std::sin(angle))};
        // B's start: along A and across it by up to a little under three
        // tolerances each way.
        const double along = (unit(rng) - 0.5) * 5.5 * kPathTolerance / 65536.0;
        const double across = (unit(rng) - 0.5) * 5.5 * kPathTolerance / 65536.0;
        const double bx = cx + along * std::cos(angle) - across * std::sin(angle);
        const double by = cy + along * std::sin(angle) + across * std::cos(angle);
        const FixedPoint b0{F(bx), F(by)};
        const FixedPoint b3{F(bx + lengthB * std::cos(angle + turn)), F(by + lengthB * std::sin(angle + turn))};
        const CubicSegment A{a0, a0, a3, a3};
        const CubicSegment B{b0, b0, b3, b3};
        const int budget = k % 9 == 0 ? 1 + static_cast<int>(rng() % 60) : 600;
        SegmentRange wantA{A, 0, 0x10000};
        SegmentRange wantB{B, 0, 0x10000};
        HalvingOracle oracle{budget};
        const bool want = oracle.Search(wantA, wantB, 0);
        SegmentRange gotA{A, 0, 0x10000};
        SegmentRange gotB{B, 0, 0x10000};
        ASSERT_EQ(SegmentHalvingCrossing(gotA, gotB, budget), want) << "case " << k;
        ASSERT_EQ(gotA.t0, wantA.t0) << "case " << k;
        ASSERT_EQ(gotA.t1, wantA.t1) << "case " << k;
        ASSERT_EQ(gotB.t0, wantB.t0) << "case " << k;
        ASSERT_EQ(gotB.t1, wantB.t1) << "case " << k;
        (want ? found : missed) += 1;
        if (!want && budget - oracle.budget > 20) ++longMisses;
    }
    EXPECT_GT(found, 40);
    EXPECT_GT(missed, 4000);
    // Searches that halve at length before they find nothing.
    EXPECT_GT(longMisses, 800);
}

// SegmentIntersect on seeded pairs of lines, with its shortcuts against its
// full search (the plain way): the answer, the pieces, where they were split
// and the steps taken from the work, with work to spare, with little left
// and with none. Lines that cross, that meet end to end or nearly so, that
// pass a hair from an end of the other or cross just past it, collinear
// overlapping runs, parallel and nearly parallel lines near each other,
// lines about as far apart as the halving can still end on a pair of
// pieces, long lines at extreme coordinates, and points. With work to spare
// the steps of lines that stay apart may be left to the caller: they are
// then those the full search takes.
TEST(SegmentIntersect, LinesAnswerAsTheFullSearch) {
    std::mt19937_64 rng(24680);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto clampRaw = [](double v) { return static_cast<Fixed>(std::clamp(v, -2147483000.0, 2147483000.0)); };
    const auto point = [&](double x, double y) { return FixedPoint{clampRaw(x), clampRaw(y)}; };
    int crossed = 0;
    int apartWithSteps = 0;
    int ranOut = 0;
    int leftApart = 0;
    for (int k = 0; k < 40000; ++k) {
        // Lengths from a few raw units to most of the coordinate range.
        const double scale = k % 17 == 0 ? 4e9 * unit(rng) : std::exp(std::log(2000.0) + unit(rng) * std::log(2e7));
        const double cx = k % 7 == 0 ? (rng() % 2 ? 1 : -1) * (2.1e9 - scale) : (unit(rng) - 0.5) * 1e8;
        const double cy = k % 11 == 0 ? (rng() % 2 ? 1 : -1) * (2.1e9 - scale) : (unit(rng) - 0.5) * 1e8;
        const double angle = k % 20 == 7 ? (2 * (rng() % 4) + 1) * M_PI / 4 : unit(rng) * 2 * M_PI;
        const double ux = std::cos(angle);
        const double uy = std::sin(angle);
        const FixedPoint a0 = point(cx, cy);
        const FixedPoint a3 = point(cx + scale * ux, cy + scale * uy);
        const double turn = (k % 3 == 0 ? std::exp(std::log(1e-7) + unit(rng) * std::log(1e7)) : unit(rng) * M_PI) *
                            (rng() % 2 ? 1 : -1);
        const double vx = std::cos(angle + turn);
        const double vy = std::sin(angle + turn);
        const double lenB = scale * std::exp((unit(rng) - 0.5) * 8);
        // A gap in raw units about the distances the search turns on.
        const double gap = (rng() % 2 ? 1 : -1) * (k % 5 == 0 ? unit(rng) * 3 * kPathTolerance : unit(rng) * 4000);
        FixedPoint b0;
        FixedPoint b3;
        switch (k % 10) {
            case 0:  // crossing somewhere inside both
            case 1: {
                const double t = unit(rng);
                const double s = unit(rng);
                const double px = cx + t * scale * ux;
                const double py = cy + t * scale * uy;
                b0 = point(px - s * lenB * vx, py - s * lenB * vy);
                b3 = point(px + (1 - s) * lenB * vx, py + (1 - s) * lenB * vy);
                break;
            }
            case 2: {  // B ends about A's inside, across it by the gap
                const double t = unit(rng);
                const double px = cx + t * scale * ux - gap * uy;
                const double py = cy + t * scale * uy + gap * ux;
                b3 = point(px, py);
                b0 = point(px - lenB * vx, py - lenB * vy);
                break;
            }
            case 3: {  // the lines cross about the gap past A's end
                const double px = cx + (scale + std::fabs(gap)) * ux;
                const double py = cy + (scale + std::fabs(gap)) * uy;
                const double s = unit(rng);
                b0 = point(px - s * lenB * vx, py - s * lenB * vy);
                b3 = point(px + (1 - s) * lenB * vx, py + (1 - s) * lenB * vy);
                break;
            }
            case 4:  // collinear runs, overlapping or end to end
                b0 = point(cx + unit(rng) * scale * ux - gap * 1e-3 * uy, cy + unit(rng) * scale * uy + gap * 1e-3 * ux);
                b3 = point(cx + (1 + unit(rng)) * scale * ux, cy + (1 + unit(rng)) * scale * uy);
                break;
            case 5: {  // parallel or nearly so, the gap apart
                const double tilt = k % 4 == 0 ? 0 : turn * 1e-3;
                const double sx = cx + unit(rng) * scale * ux - gap * uy;
                const double sy = cy + unit(rng) * scale * uy + gap * ux;
                b0 = point(sx, sy);
                b3 = point(sx + lenB * std::cos(angle + tilt), sy + lenB * std::sin(angle + tilt));
                break;
            }
            case 6: {  // B starts at or within a few tolerances of an end of A
                const FixedPoint e = rng() % 2 ? a3 : a0;
                b0 = point(e.x + (unit(rng) - 0.5) * 2 * gap, e.y + (unit(rng) - 0.5) * 2 * gap);
                b3 = point(b0.x + lenB * vx, b0.y + lenB * vy);
                break;
            }
            case 7: {  // B's nearest end about the distance at which short pieces may meet
                const double t = unit(rng) * 1.2 - 0.1;
                const double d = 300 + unit(rng) * 1000 + (scale > 2e7 ? unit(rng) * scale / 65536 * 3 : 0);
                const double side = rng() % 2 ? 1 : -1;
                const double px = cx + t * scale * ux - side * d * uy;
                const double py = cy + t * scale * uy + side * d * ux;
                // Pointing away from A, at any slant; diagonal lines, whose
                // pieces' boxes reach farthest, half the time.
                const double away = angle + side * (M_PI / 2) + (unit(rng) - 0.5) * 0.99 * M_PI;
                b0 = point(px, py);
                b3 = point(px + lenB * std::cos(away), py + lenB * std::sin(away));
                break;
            }
            case 8: {  // B a point, on, near or off A
                const double t = unit(rng);
                b0 = b3 = point(cx + t * scale * ux - gap * uy, cy + t * scale * uy + gap * ux);
                break;
            }
            default:  // anywhere about A
                b0 = point(cx + (unit(rng) - 0.3) * scale, cy + (unit(rng) - 0.5) * scale);
                b3 = point(b0.x + lenB * vx, b0.y + lenB * vy);
                break;
        }
        // Straight segments as the paths store them, or in line form.
        const CubicSegment A = k % 2 ? CubicSegment{a0, a3, a3, a3} : CubicSegment{a0, a0, a3, a3};
        const CubicSegment B = k % 4 < 2 ? CubicSegment{b0, b3, b3, b3} : CubicSegment{b0, b0, b3, b3};
        const int64_t works[] = {1000000, static_cast<int64_t>(rng() % 640), static_cast<int64_t>(rng() % 24)};
        for (int order = 0; order < 2; ++order) {
            const CubicSegment& x = order ? B : A;
            const CubicSegment& y = order ? A : B;
            for (int w = 0; w < 4; ++w) {
                const bool counted = w < 3;
                const int64_t work = counted ? works[w] : 0;
                const IntersectOutcome want = IntersectAs(x, y, work, true, counted);
                const IntersectOutcome got = IntersectAs(x, y, work, false, counted);
                ASSERT_EQ(got.crossed, want.crossed) << "case " << k << " order " << order << " work " << w;
                ASSERT_EQ(got.work, want.work) << "case " << k << " order " << order << " work " << w;
                if (want.crossed) {
                    ASSERT_TRUE(SamePieces(got, want))
                        << "case " << k << " order " << order << " work " << w;
                    ASSERT_EQ(got.where.tA, want.where.tA) << "case " << k;
                    ASSERT_EQ(got.where.tB, want.where.tB) << "case " << k;
                }
                if (w == 0) {
                    // With the steps of an apart pair left to the caller:
                    // the same answer, and the steps it leaves are those
                    // the full search takes.
                    SegmentCrossing at{};
                    CubicSegment a1, a2, b1, b2;
                    int64_t left = work;
                    bool apart = false;
                    const bool leftCrossed = SegmentIntersect(x, y, a1, a2, b1, b2, &at, &left, &apart);
                    ASSERT_EQ(leftCrossed, want.crossed) << "case " << k << " order " << order;
                    if (apart) {
                        ASSERT_FALSE(want.crossed) << "case " << k << " order " << order;
                        ASSERT_EQ(left, work) << "case " << k << " order " << order;
                        ASSERT_EQ(work - SegmentApartSteps(x, y), want.work) << "case " << k << " order " << order;
                        ++leftApart;
                    } else {
                        ASSERT_EQ(left, want.work) << "case " << k << " order " << order;
                    }
                    // Told that the boxes overlap, the same in every part.
                    if (BoxesOverlap(SegmentHullBox(x), SegmentHullBox(y))) {
                        SegmentCrossing atO{};
                        CubicSegment a1O, a2O, b1O, b2O;
                        int64_t leftO = work;
                        bool apartO = false;
                        ASSERT_EQ(SegmentIntersectOverlapping(x, y, a1O, a2O, b1O, b2O, &atO, &leftO, &apartO), leftCrossed)
                            << "case " << k << " order " << order;
                        ASSERT_EQ(leftO, left) << "case " << k << " order " << order;
                        ASSERT_EQ(apartO, apart) << "case " << k << " order " << order;
                        if (leftCrossed) {
                            ASSERT_TRUE(SameSegment(a1O, a1) && SameSegment(a2O, a2) && SameSegment(b1O, b1) && SameSegment(b2O, b2) &&
                                        atO.tA == at.tA && atO.tB == at.tB)
                                << "case " << k << " order " << order;
                        }
                    }
                    crossed += want.crossed ? 1 : 0;
                    apartWithSteps += !want.crossed && want.work < work ? 1 : 0;
                    ranOut += !want.crossed && want.work == work - 600 ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(crossed, 15000);
    EXPECT_GT(apartWithSteps, 15000);
    EXPECT_GT(ranOut, 100);
    EXPECT_GT(leftApart, 10000);
}

// Curves and lines against curves, as the full search answers them:
// sharing an end exactly (either way round, leaving it in any direction or
// along one tangent), ends a hair apart, crossing inside, a curve against a
// chord of itself, and apart. The same answer, pieces and charged work.
TEST(SegmentIntersect, CurvesAnswerAsTheFullSearch) {
    std::mt19937_64 rng(13579);
    const auto raw = [&](int64_t span) { return static_cast<Fixed>(std::uniform_int_distribution<int64_t>(-span, span)(rng)); };
    const auto near = [&](const FixedPoint& p, int64_t span) { return FixedPoint{p.x + raw(span), p.y + raw(span)}; };
    int crossed = 0;
    int shared = 0;
    for (int k = 0; k < 20000; ++k) {
        const int64_t span = int64_t{1} << (12 + k % 14);
        const FixedPoint a0{raw(span), raw(span)};
        const CubicSegment A{a0, near(a0, span), near(a0, span), near(a0, span)};
        CubicSegment B;
        switch (k % 6) {
            case 0:  // from A's start or end, anywhere
                B = CubicSegment{k % 12 ? A.p3 : A.p0, near(A.p3, span), near(A.p0, span), near(a0, span)};
                break;
            case 1: {  // from A's end along its tangent there
                const FixedPoint t{static_cast<Fixed>(2 * int64_t{A.p3.x} - A.c2.x), static_cast<Fixed>(2 * int64_t{A.p3.y} - A.c2.y)};
                B = CubicSegment{A.p3, t, near(t, span / 2), near(A.p3, span)};
                break;
            }
            case 2:  // ends a hair apart
                B = CubicSegment{near(A.p3, 400), near(A.p3, span), near(A.p0, span), near(A.p0, 400)};
                break;
            case 3:  // a chord of A, as a line
                B = CubicSegment{A.p0, A.p3, A.p3, A.p3};
                break;
            default:  // anywhere about A
                B = CubicSegment{near(a0, span), near(a0, span), near(a0, span), near(a0, span)};
                break;
        }
        if (k % 4 == 1) B = SegmentReversed(B);
        if (SameSegPoint(A.p0, B.p0) || SameSegPoint(A.p0, B.p3) || SameSegPoint(A.p3, B.p0) || SameSegPoint(A.p3, B.p3)) ++shared;
        for (int order = 0; order < 2; ++order) {
            const CubicSegment& x = order ? B : A;
            const CubicSegment& y = order ? A : B;
            for (int64_t work : {int64_t{1000000}, static_cast<int64_t>(rng() % 640)}) {
                const IntersectOutcome want = IntersectAs(x, y, work, true);
                const IntersectOutcome got = IntersectAs(x, y, work, false);
                ASSERT_EQ(got.crossed, want.crossed) << "case " << k << " order " << order;
                ASSERT_EQ(got.work, want.work) << "case " << k << " order " << order;
                if (!want.crossed) continue;
                ASSERT_TRUE(SamePieces(got, want))
                    << "case " << k << " order " << order;
                ASSERT_EQ(got.where.tA, want.where.tA) << "case " << k;
                ASSERT_EQ(got.where.tB, want.where.tB) << "case " << k;
                ++crossed;
            }
        }
    }
    EXPECT_GT(shared, 5000);
    EXPECT_GT(crossed, 5000);
}

// Seeded pairs of segments sharing an end, in line form: the far end of one
// on the other line, a hair off it, just beyond the point search's reach,
// folded back along it, overlapping it, collinear the other way,
// zero-length, far apart (extreme coordinates) and curves.
enum SharedEndShape { kSharedAngle, kSharedOnLine, kSharedNearLine, kSharedFolded, kSharedCollinearAway, kSharedZeroLength, kSharedExtreme, kSharedCurve, kSharedEndShapes };

struct SharedEndPair {
    SharedEndShape shape;
    FixedPoint p;  // the common end
    CubicSegment a, b;
};

SharedEndPair MakeSharedEndPair(std::mt19937_64& rng, int i) {
    const auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    const auto clampFixed = [](int64_t v) {
        return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const SharedEndShape shape = static_cast<SharedEndShape>(i % kSharedEndShapes);
    const int64_t span = shape == kSharedExtreme ? (int64_t{1} << 31) : (int64_t{1} << uniform(4, 27));
    const FixedPoint p{clampFixed(uniform(-span, span)), clampFixed(uniform(-span, span))};
    const int64_t vx = uniform(-span, span);
    const int64_t vy = uniform(-span, span);
    const FixedPoint bFar{clampFixed(p.x + vx), clampFixed(p.y + vy)};
    // A far end for a: k along v (in 1/16ths) and off it by `off` raw
    // units across, rounded to the grid.
    const double len = std::max(1.0, std::hypot(static_cast<double>(vx), static_cast<double>(vy)));
    const auto along = [&](double k, double off) {
        return FixedPoint{clampFixed(std::llround(p.x + k * vx - off * vy / len)),
                          clampFixed(std::llround(p.y + k * vy + off * vx / len))};
    };
    const double limit = 2 * (std::max(std::fabs(static_cast<double>(vx)), std::fabs(static_cast<double>(vy))) /
                                   65536 + 2 + kPathTolerance / 2 + 16);
    FixedPoint aFar;
    switch (shape) {
        case kSharedAngle:
        case kSharedExtreme:
            aFar = FixedPoint{clampFixed(uniform(-span, span)), clampFixed(uniform(-span, span))};
            break;
        case kSharedOnLine:
            aFar = along(uniform(1, 15) / 16.0, 0);
            break;
        case kSharedNearLine:
            // Around the general test's outer limit, or anywhere within it.
            aFar = along(uniform(-8, 24) / 16.0,
                         uniform(0, 1) ? limit * (uniform(0, 1) ? 1 : -1) + static_cast<double>(uniform(-43, 43))
                                       : static_cast<double>(uniform(-static_cast<int64_t>(limit), static_cast<int64_t>(limit))));
            break;
        case kSharedFolded:
        case kSharedCollinearAway: {
            // Exactly on the line of v: a multiple of its smallest
            // integer step, forward (folded back along b, shorter or
            // longer than it) or backward; now and then a hair off.
            const int64_t g = std::max<int64_t>(1, std::gcd(vx, vy));
            const int64_t m = uniform(1, 2 * g) * (shape == kSharedFolded ? 1 : -1);
            aFar = FixedPoint{clampFixed(p.x + m * (vx / g)), clampFixed(p.y + m * (vy / g))};
            if (uniform(0, 3) == 0) aFar.x = clampFixed(int64_t{aFar.x} + uniform(-2, 2));
            break;
        }
        case kSharedZeroLength:
            aFar = uniform(0, 1) ? p : bFar;
            break;
        default:
            aFar = along(uniform(1, 20) / 16.0, static_cast<double>(uniform(-2000, 2000)));
            break;
    }
    // Either direction of each, so that every pair of ends is the common one.
    CubicSegment a{aFar, aFar, p, p};
    CubicSegment b{p, p, bFar, bFar};
    if (shape == kSharedZeroLength && uniform(0, 1)) b = CubicSegment{p, p, p, p};
    if (shape == kSharedCurve) a.c2 = along(0.5, static_cast<double>(uniform(-5000, 5000)));
    if (uniform(0, 1)) a = SegmentReversed(a);
    if (uniform(0, 1)) b = SegmentReversed(b);
    return SharedEndPair{shape, p, a, b};
}

// Where the closed form answers that two segments only touch, neither far
// end lies near the inside of the other: behind the common end p as seen
// along the other, or farther than a tolerance from its line (exact integer
// products), so that the crossing search's test of an end near an edge
// answers no.
bool FarEndsOffEachOther(const FixedPoint& p, const CubicSegment& a, const CubicSegment& b) {
    const FixedPoint aFar = SameSegPoint(a.p0, p) ? a.p3 : a.p0;
    const FixedPoint bFar = SameSegPoint(b.p0, p) ? b.p3 : b.p0;
    const auto offOther = [&](const FixedPoint& far, const FixedPoint& otherFar) {
        const __int128 ux = int64_t{far.x} - p.x, uy = int64_t{far.y} - p.y;
        const __int128 wx = int64_t{otherFar.x} - p.x, wy = int64_t{otherFar.y} - p.y;
        const __int128 cross = ux * wy - uy * wx;
        const __int128 tol = kPathTolerance;
        return ux * wx + uy * wy <= 0 || cross * cross > tol * tol * (wx * wx + wy * wy);
    };
    return offOther(aFar, bFar) && offOther(bFar, aFar);
}

// Where the closed form answers, it answers as the general test does; it
// answers most pairs that meet at an angle and leaves those near its bound
// to the general test. Where it answers that they only touch, no far end
// lies near the other's inside.
TEST(LinesSharingEndTouch, AnswersAsCoincideOrOnlyTouch) {
    std::mt19937_64 rng(97531);
    int decided[kSharedEndShapes] = {};
    int total[kSharedEndShapes] = {};
    int apartTouches = 0;
    for (int i = 0; i < 60000; ++i) {
        const SharedEndPair pair = MakeSharedEndPair(rng, i);
        const SharedEndShape shape = pair.shape;
        const CubicSegment& a = pair.a;
        const CubicSegment& b = pair.b;
        const bool general = SegmentsCoincide(a, b) || SegmentsOnlyTouch(a, b);
        const int quick = LinesSharingEndTouch(a, b);
        ++total[shape];
        if (quick < 0) continue;
        ++decided[shape];
        ASSERT_EQ(quick == 1, general) << "pair " << i << " shape " << shape << ": a (" << a.p0.x << "," << a.p0.y << ")-("
                                       << a.p3.x << "," << a.p3.y << ") b (" << b.p0.x << "," << b.p0.y << ")-(" << b.p3.x
                                       << "," << b.p3.y << ")";
        if (quick == 1) {
            EXPECT_TRUE(FarEndsOffEachOther(pair.p, a, b)) << "pair " << i << " shape " << shape;
            ++apartTouches;
        }
    }
    EXPECT_GT(apartTouches, 10000);
    EXPECT_GT(decided[kSharedAngle], total[kSharedAngle] / 2);
    EXPECT_GT(decided[kSharedFolded], total[kSharedFolded] / 3);
    EXPECT_GT(decided[kSharedCollinearAway], total[kSharedCollinearAway] / 3);
    EXPECT_GT(decided[kSharedNearLine], 0);
    EXPECT_LT(decided[kSharedNearLine], total[kSharedNearLine]);
    EXPECT_EQ(decided[kSharedZeroLength], 0);
    EXPECT_EQ(decided[kSharedCurve], 0);
}

// Straight segments as paths store them (both controls at the end, or both
// at the start) are answered as their line forms: the same table, each
// segment in one of the three forms, checked against the general test on
// the line forms. Curves, and segments whose controls sit on neither end,
// stay undecided.
TEST(StraightSharingEndTouch, AnswersStoredFormsAsTheirLineForms) {
    std::mt19937_64 rng(86420);
    const auto stored = [&](const CubicSegment& s) {
        if (!SegmentIsLineForm(s)) return s;
        switch (rng() % 4) {
            case 0: return CubicSegment{s.p0, s.p3, s.p3, s.p3};
            case 1: return CubicSegment{s.p0, s.p0, s.p0, s.p3};
            case 2: {
                // Controls together off both ends: a curve.
                const FixedPoint c{static_cast<Fixed>(s.p0.x / 2 + s.p3.x / 2 + 4096), static_cast<Fixed>(s.p0.y / 2 + s.p3.y / 2)};
                return CubicSegment{s.p0, c, c, s.p3};
            }
            default: return s;
        }
    };
    int decided = 0;
    int storedDecided = 0;
    for (int i = 0; i < 60000; ++i) {
        const SharedEndPair pair = MakeSharedEndPair(rng, i);
        const CubicSegment a = stored(pair.a);
        const CubicSegment b = stored(pair.b);
        CubicSegment x = a;
        CubicSegment y = b;
        SegmentToLineForm(x);
        SegmentToLineForm(y);
        const bool general = SegmentsCoincide(x, y) || SegmentsOnlyTouch(x, y);
        const int quick = StraightSharingEndTouch(a, b);
        const auto describe = [&] {
            std::ostringstream out;
            out << "pair " << i << " shape " << pair.shape << ": a (" << a.p0.x << "," << a.p0.y << " " << a.c1.x << ","
                << a.c1.y << " " << a.c2.x << "," << a.c2.y << " " << a.p3.x << "," << a.p3.y << ") b (" << b.p0.x << ","
                << b.p0.y << " " << b.c1.x << "," << b.c1.y << " " << b.c2.x << "," << b.c2.y << " " << b.p3.x << ","
                << b.p3.y << ")";
            return out.str();
        };
        if (!SegmentIsLineForm(x) || !SegmentIsLineForm(y)) {
            ASSERT_EQ(quick, -1) << describe();
            continue;
        }
        ASSERT_EQ(quick, LinesSharingEndTouch(x, y)) << describe();
        if (quick < 0) continue;
        ++decided;
        if (!SegmentIsLineForm(a) || !SegmentIsLineForm(b)) ++storedDecided;
        ASSERT_EQ(quick == 1, general) << describe();
        if (quick == 1) {
            EXPECT_TRUE(FarEndsOffEachOther(pair.p, a, b)) << describe();
        }
    }
    EXPECT_GT(decided, 8000);
    EXPECT_GT(storedDecided, 6000);
}

// The edges of the closed form, one case each: a far end at the common end
// or both far ends the same (left to the general test), the largest
// coordinate differences it takes and the first it leaves, far ends just
// inside and just beyond the snapping limit behind the common end, and a
// pair folded back along one line. Where it answers, it answers as the
// general test.
TEST(LinesSharingEndTouch, AnswersAtTheEdgesOfItsRange) {
    constexpr int64_t kBelowExact = (int64_t{1} << 26) - 1;
    // The limit behind the common end for short far ends (below 2^15).
    constexpr int64_t kLimit = 2 * (2 + kPathTolerance / 2 + 16) + 2;
    struct Case {
        const char* label;
        FixedPoint p, aFar, bFar;
        int expected;  // -1: left to the general test
    };
    const FixedPoint o{1000, -2000};
    const auto at = [&](int64_t dx, int64_t dy) { return FixedPoint{static_cast<Fixed>(o.x + dx), static_cast<Fixed>(o.y + dy)}; };
    const Case cases[] = {
        {"a's far end at the common end", o, o, at(5000, 7000), -1},
        {"b's far end at the common end", o, at(5000, 7000), o, -1},
        {"both far ends at the common end", o, o, o, -1},
        {"the same far end", o, at(5000, 7000), at(5000, 7000), -1},
        {"widest difference taken, at a right angle", o, at(kBelowExact, 0), at(0, kBelowExact), 1},
        {"widest difference taken, turning back", o, at(-kBelowExact, 3), at(kBelowExact, 0), 1},
        {"first difference left, across", o, at(kBelowExact + 1, 0), at(0, 5000), -1},
        {"first difference left, negative", o, at(0, -kBelowExact - 1), at(5000, 0), -1},
        {"far ends just beyond the limit behind", o, at(-(kLimit + 1), 0), at(kLimit + 1, 0), 1},
        {"a's far end at the limit behind", o, at(-kLimit, 0), at(5000, 0), -1},
        {"b's far end at the limit behind", o, at(-5000, 1), at(kLimit, 0), -1},
        {"folded back along one line", o, at(3000, 3000), at(6000, 6000), 0},
        {"folded back a hair off the line", o, at(3000, 3001), at(6000, 6000), -1},
        {"clearly turning", o, at(-9000, 40), at(9000, 40), 1},
        {"short lines at a right angle", o, at(0, 5000), at(-5000, 0), 1},
        {"widest short differences, turning back", o, at(-16384, 16383), at(16383, -16384), 1},
        {"just past the short differences, turning back", o, at(-16385, 2), at(16384, 0), 1},
        {"short lines folded back", o, at(-16384, -16384), at(-8192, -8192), 0},
        {"short lines, a's far end at the limit beside", o, at(0, kLimit), at(9000, 0), -1},
    };
    for (const Case& c : cases) {
        for (int flips = 0; flips < 4; ++flips) {
            CubicSegment a{c.aFar, c.aFar, c.p, c.p};
            CubicSegment b{c.p, c.p, c.bFar, c.bFar};
            if (flips & 1) a = SegmentReversed(a);
            if (flips & 2) b = SegmentReversed(b);
            const int quick = LinesSharingEndTouch(a, b);
            EXPECT_EQ(quick, c.expected) << c.label << ", flips " << flips;
            if (quick >= 0) {
                EXPECT_EQ(quick == 1, SegmentsCoincide(a, b) || SegmentsOnlyTouch(a, b)) << c.label << ", flips " << flips;
            }
            // The stored straight form answers alike.
            const CubicSegment storedA{a.p0, a.p3, a.p3, a.p3};
            EXPECT_EQ(StraightSharingEndTouch(storedA, b), quick) << c.label << ", flips " << flips;
        }
    }
}

// StraightSharingEndTouchAt, given any common end, answers as
// StraightSharingEndTouch: the seeded table in stored and line forms (and
// its curves), and pairs with more than one common end (the same segment
// either way round, zero-length segments at an end of the other, both in
// one point), near parallel and folded pairs at the widest coordinates.
TEST(StraightSharingEndTouch, AnswersAlikeGivenAnyCommonEnd) {
    std::mt19937_64 rng(424242);
    const auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    const auto anyPoint = [&](int64_t span) {
        return FixedPoint{static_cast<Fixed>(std::clamp<int64_t>(uniform(-span, span), INT32_MIN, INT32_MAX)),
                          static_cast<Fixed>(std::clamp<int64_t>(uniform(-span, span), INT32_MIN, INT32_MAX))};
    };
    // Curves stay curves (answered -1 either way).
    const auto stored = [&](const CubicSegment& s) {
        if (!SegmentIsLineForm(s)) return s;
        switch (rng() % 3) {
            case 0: return CubicSegment{s.p0, s.p3, s.p3, s.p3};
            case 1: return CubicSegment{s.p0, s.p0, s.p0, s.p3};
            default: return s;
        }
    };
    int checked = 0;
    int multiple = 0;
    int answered = 0;
    const auto check = [&](const CubicSegment& a, const CubicSegment& b, int i) {
        const int whole = StraightSharingEndTouch(a, b);
        const FixedPoint aEnds[2] = {a.p0, a.p3};
        const FixedPoint bEnds[2] = {b.p0, b.p3};
        int common = 0;
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                if (!SameSegPoint(aEnds[j], bEnds[k])) continue;
                ++common;
                ASSERT_EQ(StraightSharingEndTouchAt(a, b, aEnds[j], aEnds[1 - j], bEnds[1 - k]), whole)
                    << "case " << i << " common end a" << 3 * j << " b" << 3 * k << ": a (" << a.p0.x << "," << a.p0.y
                    << ")-(" << a.p3.x << "," << a.p3.y << ") b (" << b.p0.x << "," << b.p0.y << ")-(" << b.p3.x << ","
                    << b.p3.y << ")";
                ++checked;
            }
        }
        if (common > 1) ++multiple;
        if (common > 0 && whole >= 0) ++answered;
    };
    for (int i = 0; i < 40000; ++i) {
        const SharedEndPair pair = MakeSharedEndPair(rng, i);
        check(stored(pair.a), stored(pair.b), i);
        // The table's curves are its first segments: either order.
        check(stored(pair.b), stored(pair.a), i);
        // More than one common end.
        const int64_t span = i % 2 ? (int64_t{1} << 31) : (int64_t{1} << uniform(4, 27));
        const FixedPoint u = anyPoint(span);
        const FixedPoint v = anyPoint(span);
        const CubicSegment uv{u, u, v, v};
        const CubicSegment point{u, u, u, u};
        switch (i % 5) {
            case 0: check(stored(uv), stored(uv), i); break;
            case 1: check(stored(uv), stored(SegmentReversed(uv)), i); break;
            case 2: check(point, stored(uv), i); break;
            case 3: check(stored(SegmentReversed(uv)), point, i); break;
            default: check(point, point, i); break;
        }
        // Near parallel and folded at the widest coordinates: b runs on
        // from a's end, or back along a, a few units off its line.
        const FixedPoint w{static_cast<Fixed>(std::clamp<int64_t>(int64_t{v.x} + (int64_t{v.x} - u.x) / 2 + uniform(-3, 3),
                                                                  INT32_MIN, INT32_MAX)),
                           static_cast<Fixed>(std::clamp<int64_t>(int64_t{v.y} + (int64_t{v.y} - u.y) / 2 + uniform(-3, 3),
                                                                  INT32_MIN, INT32_MAX))};
        const FixedPoint back{static_cast<Fixed>((int64_t{u.x} + v.x) / 2 + uniform(-3, 3)),
                              static_cast<Fixed>((int64_t{u.y} + v.y) / 2 + uniform(-3, 3))};
        check(stored(uv), stored(CubicSegment{v, v, i % 3 ? w : back, i % 3 ? w : back}), i);
    }
    EXPECT_GT(checked, 150000);
    EXPECT_GT(multiple, 30000);
    EXPECT_GT(answered, 15000);
}

}  // namespace
}  // namespace iw::test

namespace iw::test {
namespace shared_end_wide {

// Lines sharing an end with coordinate differences up to and just past
// 2^25 (where the closed form first answers wide pairs from their lengths
// and their cross product alone), generated around the bounds of that
// answer: far ends behind the common end about as far as the widest limit,
// far ends ahead about that far off the other line, and differences at the
// edge of the range. Where the closed form answers, it answers as the
// general test does, in every order of the ends.
TEST(LinesSharingEndTouch, WideLinesAnswerAsTheGeneralTest) {
    constexpr int64_t kSpan = int64_t{1} << 25;
    constexpr double kLimitRest = 2 * (2 + kPathTolerance / 2 + 16) + 2;
    constexpr double kWide = (kSpan >> 15) + kLimitRest;
    std::mt19937_64 rng(250125);
    const auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    const auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto fixed = [](double v) { return static_cast<Fixed>(std::clamp<double>(std::llround(v), INT32_MIN, INT32_MAX)); };
    int answered = 0;
    int left = 0;
    for (int i = 0; i < 40000; ++i) {
        const int shape = i % 4;
        const FixedPoint p{static_cast<Fixed>(uniform(-(int64_t{1} << 30), int64_t{1} << 30)),
                           static_cast<Fixed>(uniform(-(int64_t{1} << 30), int64_t{1} << 30))};
        // b's far end: anywhere up to the range's edge, or at it.
        const int64_t reach = shape == 3 ? kSpan + uniform(-2, 1) : uniform(kSpan / 64, kSpan);
        const double angle = real(0, 2 * M_PI);
        const double vx = shape == 3 && uniform(0, 1) ? static_cast<double>(reach * (uniform(0, 1) ? 1 : -1))
                                                      : reach * std::cos(angle);
        const double vy = shape == 3 && uniform(0, 1) ? static_cast<double>(reach * (uniform(0, 1) ? 1 : -1))
                                                      : reach * std::sin(angle);
        const double len = std::max(1.0, std::hypot(vx, vy));
        FixedPoint aFar;
        switch (shape) {
            case 0: {
                // Behind the common end, up to past the widest limit.
                const double d = kWide * real(0.05, 1.5);
                const double turn = real(-M_PI / 2, M_PI / 2);
                const double c = std::cos(turn), s = std::sin(turn);
                aFar = FixedPoint{fixed(p.x - d * (vx * c - vy * s) / len), fixed(p.y - d * (vx * s + vy * c) / len)};
                break;
            }
            case 1: {
                // Ahead, off b's line by up to past the widest limit, most
                // near it.
                const double k = real(0.01, 1.5);
                const double near = uniform(0, 1) ? real(0.97, 1.03) : real(0.05, 1.5);
                const double off = kWide * near * (uniform(0, 1) ? 1 : -1) * (uniform(0, 3) == 0 ? 1 / k : 1);
                aFar = FixedPoint{fixed(p.x + k * vx - off * vy / len), fixed(p.y + k * vy + off * vx / len)};
                break;
            }
            default:
                aFar = FixedPoint{fixed(p.x + (uniform(0, 1) ? 1 : -1) * uniform(0, kSpan + 2)),
                                  fixed(p.y + (uniform(0, 1) ? 1 : -1) * uniform(0, kSpan + 2))};
                break;
        }
        const FixedPoint bFar{fixed(p.x + vx), fixed(p.y + vy)};
        for (int flips = 0; flips < 4; ++flips) {
            CubicSegment a{aFar, aFar, p, p};
            CubicSegment b{p, p, bFar, bFar};
            if (flips & 1) a = SegmentReversed(a);
            if (flips & 2) b = SegmentReversed(b);
            const int quick = LinesSharingEndTouch(a, b);
            if (quick < 0) {
                ++left;
                continue;
            }
            ++answered;
            ASSERT_EQ(quick == 1, SegmentsCoincide(a, b) || SegmentsOnlyTouch(a, b))
                << "case " << i << " shape " << shape << " flips " << flips << ": p (" << p.x << "," << p.y << ") a far ("
                << aFar.x << "," << aFar.y << ") b far (" << bFar.x << "," << bFar.y << ")";
        }
    }
    // Both answers and undecided pairs occur near the bounds.
    EXPECT_GT(answered, 60000);
    EXPECT_GT(left, 5000);
}

// The bounds of the wide answer, one case each, as the general test answers
// them.
TEST(LinesSharingEndTouch, WideLinesAtTheBoundsOfTheirAnswer) {
    constexpr int64_t kSpan = int64_t{1} << 25;
    constexpr int64_t kLimitRest = 2 * (2 + kPathTolerance / 2 + 16) + 2;
    constexpr int64_t kWide = (kSpan >> 15) + kLimitRest;
    const FixedPoint o{-3000, 5000};
    const auto at = [&](int64_t dx, int64_t dy) { return FixedPoint{static_cast<Fixed>(o.x + dx), static_cast<Fixed>(o.y + dy)}; };
    struct Case {
        const char* label;
        FixedPoint aFar, bFar;
    };
    const Case cases[] = {
        {"range's edge, at a right angle", at(-kSpan, 0), at(0, kSpan)},
        {"just past the range's edge", at(kSpan, 0), at(0, -kSpan)},
        {"turning back, a at the widest limit", at(-kWide, 0), at(kSpan - 1, 0)},
        {"turning back, a just beyond it", at(-kWide - 1, 0), at(kSpan - 1, 0)},
        {"turning back, a just within it", at(-kWide + 1, 1), at(kSpan - 1, 0)},
        {"ahead, a the widest limit off b's line", at(kSpan / 2, kWide), at(kSpan - 1, 0)},
        {"ahead, a just beyond it", at(kSpan / 2, kWide + 2), at(kSpan - 1, 0)},
        {"ahead, a just within it", at(kSpan / 2, kWide - 2), at(kSpan - 1, 0)},
        {"ahead, long b, short a off it", at(kWide + 8, kWide + 8), at(kSpan - 1, 0)},
        {"the same far end", at(kSpan / 3, kSpan / 5), at(kSpan / 3, kSpan / 5)},
        {"folded back along one line", at(kSpan / 4, kSpan / 4), at(kSpan / 2, kSpan / 2)},
    };
    for (const Case& c : cases) {
        for (int flips = 0; flips < 4; ++flips) {
            CubicSegment a{c.aFar, c.aFar, o, o};
            CubicSegment b{o, o, c.bFar, c.bFar};
            if (flips & 1) a = SegmentReversed(a);
            if (flips & 2) b = SegmentReversed(b);
            const int quick = LinesSharingEndTouch(a, b);
            if (quick >= 0) {
                EXPECT_EQ(quick == 1, SegmentsCoincide(a, b) || SegmentsOnlyTouch(a, b)) << c.label << ", flips " << flips;
            }
        }
    }
}

// Lines turning away from their common end (the far ends on opposite
// sides, or at a right angle), answered from their limits in the closed
// form's first test: far ends up to 2^25 and just past it away, one of the
// two about as long as the limit behind the common end that the other's
// length gives it (366 raw units for far ends within 2^15, a unit more for
// every 2^15 beyond) or from a twentieth of it to three times it, at angles
// from folded back along one line to a right angle. Where it answers, it answers as the general test does, in every
// order of the ends; where it answers that they only touch, the far ends
// lie off each other.
TEST(LinesSharingEndTouch, LinesTurningAwayAnswerAsTheGeneralTest) {
    constexpr int64_t kSpan = int64_t{1} << 25;
    constexpr double kLimitRest = 2 * (2 + kPathTolerance / 2 + 16) + 2;
    std::mt19937_64 rng(310577);
    const auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    const auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto fixed = [](double v) { return static_cast<Fixed>(std::clamp<double>(std::llround(v), INT32_MIN, INT32_MAX)); };
    int answered = 0;
    int touching = 0;
    int left = 0;
    for (int i = 0; i < 40000; ++i) {
        const FixedPoint p{static_cast<Fixed>(uniform(INT32_MIN / 2, INT32_MAX / 2)),
                           static_cast<Fixed>(uniform(INT32_MIN / 2, INT32_MAX / 2))};
        // The long line: up to the range's edge and a few units past it.
        const double reach = i % 8 == 0 ? static_cast<double>(kSpan + uniform(-3, 3)) : std::exp(real(std::log(20.0), std::log(kSpan)));
        const double angle = real(0, 2 * M_PI);
        const double vx = reach * std::cos(angle), vy = reach * std::sin(angle);
        // The short one behind p, about as long as the limit the long one's
        // larger coordinate difference gives it, turning off the long one's
        // line backwards by up to a right angle.
        const double larger = std::max(std::fabs(vx), std::fabs(vy));
        const double limit = std::floor(larger / 32768) + kLimitRest;
        const double d = i % 3 == 0 ? limit + real(-2, 2) : limit * real(0.05, 3);
        const double turn = i % 5 == 0 ? real(-1e-6, 1e-6) : real(-M_PI / 2, M_PI / 2);
        const double c = std::cos(turn), s = std::sin(turn);
        const FixedPoint aFar{fixed(p.x - d * (vx * c - vy * s) / reach), fixed(p.y - d * (vx * s + vy * c) / reach)};
        const FixedPoint bFar{fixed(p.x + vx), fixed(p.y + vy)};
        for (int flips = 0; flips < 8; ++flips) {
            // Either line first.
            const FixedPoint& far0 = flips & 4 ? bFar : aFar;
            const FixedPoint& far1 = flips & 4 ? aFar : bFar;
            CubicSegment a{far0, far0, p, p};
            CubicSegment b{p, p, far1, far1};
            if (flips & 1) a = SegmentReversed(a);
            if (flips & 2) b = SegmentReversed(b);
            const int quick = LinesSharingEndTouch(a, b);
            // The pairing's own entry, given the common end, answers alike.
            ASSERT_EQ(StraightSharingEndTouchAt(a, b, p, far0, far1), quick) << "case " << i << " flips " << flips;
            if (quick < 0) {
                ++left;
                continue;
            }
            ++answered;
            ASSERT_EQ(quick == 1, SegmentsCoincide(a, b) || SegmentsOnlyTouch(a, b))
                << "case " << i << " flips " << flips << ": p (" << p.x << "," << p.y << ") a far (" << aFar.x << ","
                << aFar.y << ") b far (" << bFar.x << "," << bFar.y << ")";
            if (quick == 1) {
                ++touching;
                EXPECT_TRUE(FarEndsOffEachOther(p, a, b)) << "case " << i << " flips " << flips;
            }
        }
    }
    EXPECT_GT(answered, 160000);
    EXPECT_GT(touching, 160000);
    EXPECT_GT(left, 100000);
}

}  // namespace shared_end_wide
}  // namespace iw::test

namespace iw::test {
namespace crossing_lines {

// Long lines crossing near their ends, at coordinates about the edge of
// the 64-bit side tests (every coordinate within 2^30) and beyond it: the
// crossing found straight from the sides of the ends (no end shared, well
// off parallel) gives the answer, pieces, split parameters and work of the
// full search.
TEST(SegmentIntersect, LongLinesCrossingNearTheirEndsAnswerAsTheFullSearch) {
    std::mt19937_64 rng(170117);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto raw = [](double v) { return static_cast<Fixed>(std::clamp(v, -2147483000.0, 2147483000.0)); };
    int crossed = 0;
    int missed = 0;
    for (int k = 0; k < 20000; ++k) {
        // Centred about 2^30 (either side of the 64-bit tests' range) or
        // near the origin; lines up to a large part of the range long.
        const double edge = 1073741824.0 * (rng() % 2 ? 1 : -1);
        const double cx = k % 3 == 0 ? (unit(rng) - 0.5) * 1e7 : edge + (unit(rng) - 0.5) * 4e6;
        const double cy = k % 3 == 0 ? (unit(rng) - 0.5) * 1e7 : (k % 2 ? edge : -edge) + (unit(rng) - 0.5) * 4e6;
        const double lenA = std::exp(std::log(1e4) + unit(rng) * std::log(1e5));
        const double lenB = std::exp(std::log(1e4) + unit(rng) * std::log(1e5));
        const double angle = unit(rng) * 2 * M_PI;
        const double turn = (0.02 + unit(rng) * (M_PI - 0.04)) * (rng() % 2 ? 1 : -1);
        // B crosses A's line a few tolerances inside or past an end of A,
        // and A crosses B's line likewise.
        const double nearA = (unit(rng) * 6 - 1) * kPathTolerance;
        const double nearB = (unit(rng) * 6 - 1) * kPathTolerance;
        const double ux = std::cos(angle), uy = std::sin(angle);
        const double vx = std::cos(angle + turn), vy = std::sin(angle + turn);
        const double px = cx + (lenA - nearA) * ux, py = cy + (lenA - nearA) * uy;
        const CubicSegment a{{raw(cx), raw(cy)}, {raw(cx), raw(cy)}, {raw(px + nearA * ux), raw(py + nearA * uy)},
                             {raw(px + nearA * ux), raw(py + nearA * uy)}};
        const FixedPoint b0{raw(px - nearB * vx), raw(py - nearB * vy)};
        const FixedPoint b3{raw(px + (lenB - nearB) * vx), raw(py + (lenB - nearB) * vy)};
        CubicSegment b{b0, b0, b3, b3};
        if (k % 4 == 1) b = CubicSegment{b.p0, b.p3, b.p3, b.p3};
        if (k % 5 == 2) b = SegmentReversed(b);
        for (int64_t work : {int64_t{kSegmentSearchSteps} * 4, int64_t{37}}) {
            const IntersectOutcome full = IntersectAs(a, b, work, true);
            const IntersectOutcome quick = IntersectAs(a, b, work, false);
            ASSERT_EQ(quick.crossed, full.crossed) << "case " << k << ", work " << work;
            ASSERT_EQ(quick.work, full.work) << "case " << k << ", work " << work;
            if (!full.crossed) {
                ++missed;
                continue;
            }
            ++crossed;
            ASSERT_TRUE(SamePieces(quick, full))
                << "case " << k << ", work " << work;
            ASSERT_EQ(quick.where.tA, full.where.tA) << "case " << k;
            ASSERT_EQ(quick.where.tB, full.where.tB) << "case " << k;
        }
    }
    EXPECT_GT(crossed, 10000);
    EXPECT_GT(missed, 1000);
}

// Lines whose lines cross just before or past an end of each, the gaps
// about the distances at which the search finds nothing without running
// (the ends farther than a few tolerances from the other segment), near
// and far from parallel, short and as long as the coordinate range, at its
// edges: with the work given too small for the search, the crossing of the
// two lines is asked for where it runs out; the quick answer, that it lies
// on neither, agrees with the full search, as do the pieces and work of the
// pairs that cross.
TEST(SegmentIntersect, LinesWhoseLinesCrossPastTheirEndsAnswerAsTheFullSearch) {
    std::mt19937_64 rng(55811);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto raw = [](double v) { return static_cast<Fixed>(std::clamp(v, -2147483000.0, 2147483000.0)); };
    int ranOut = 0;
    int crossed = 0;
    for (int k = 0; k < 20000; ++k) {
        const double lenA = std::exp(std::log(2e3) + unit(rng) * std::log(2e6));
        const double lenB = k % 7 == 0 ? 4e9 * unit(rng) : lenA * std::exp((unit(rng) - 0.5) * 6);
        const double edge = 2.1e9 * (rng() % 2 ? 1 : -1);
        const double cx = k % 4 == 0 ? edge : (unit(rng) - 0.5) * 1e9;
        const double cy = k % 6 == 0 ? -edge : (unit(rng) - 0.5) * 1e9;
        const double angle = unit(rng) * 2 * M_PI;
        const double turn = (k % 3 == 0 ? std::exp(std::log(1e-8) + unit(rng) * std::log(1e7)) : unit(rng) * M_PI) *
                            (rng() % 2 ? 1 : -1);
        const double ux = std::cos(angle), uy = std::sin(angle);
        const double vx = std::cos(angle + turn), vy = std::sin(angle + turn);
        // Gaps from the lines' crossing to the near ends, in raw units:
        // mostly about the distance at which ends count as apart, some
        // across it (the segments then cross or touch).
        const auto gap = [&] { return k % 5 == 0 ? (unit(rng) - 0.2) * 2000 : 600 + unit(rng) * 4000; };
        const double gA = gap();
        const double gB = gap();
        const FixedPoint a0{raw(cx - (gA + lenA) * ux), raw(cy - (gA + lenA) * uy)};
        const FixedPoint a3{raw(cx - gA * ux), raw(cy - gA * uy)};
        const double sideB = rng() % 2 ? 1 : -1;
        const FixedPoint b0{raw(cx + sideB * gB * vx), raw(cy + sideB * gB * vy)};
        const FixedPoint b3{raw(cx + sideB * (gB + lenB) * vx), raw(cy + sideB * (gB + lenB) * vy)};
        CubicSegment a{a0, a0, a3, a3};
        CubicSegment b = k % 2 ? CubicSegment{b0, b3, b3, b3} : CubicSegment{b0, b0, b3, b3};
        if (k % 3 == 1) a = SegmentReversed(a);
        if (!BoxesOverlap(SegmentHullBox(a), SegmentHullBox(b))) continue;
        for (int64_t work : {int64_t{kSegmentSearchSteps} * 4, static_cast<int64_t>(rng() % 600), int64_t{5}}) {
            for (int order = 0; order < 2; ++order) {
                const CubicSegment& x = order ? b : a;
                const CubicSegment& y = order ? a : b;
                const IntersectOutcome full = IntersectAs(x, y, work, true);
                const IntersectOutcome quick = IntersectAs(x, y, work, false);
                ASSERT_EQ(quick.crossed, full.crossed) << "case " << k << ", work " << work << ", order " << order;
                ASSERT_EQ(quick.work, full.work) << "case " << k << ", work " << work << ", order " << order;
                if (!full.crossed) {
                    ranOut += work < kSegmentSearchSteps && full.work <= 0 ? 1 : 0;
                    continue;
                }
                ++crossed;
                ASSERT_TRUE(SamePieces(quick, full)) << "case " << k << ", work " << work << ", order " << order;
                ASSERT_EQ(quick.where.tA, full.where.tA) << "case " << k;
                ASSERT_EQ(quick.where.tB, full.where.tB) << "case " << k;
            }
        }
    }
    EXPECT_GT(ranOut, 5000);
    EXPECT_GT(crossed, 500);
}

// Lines crossing well inside both, which the quick search splits and moves
// to the common point at once, and those about the bounds of that: each
// crossing's parameters drawn about 131 and 65405 of 65536 on either line
// (where the tests of ends take over) or anywhere between, the lines at any
// angle from a millionth of a radian (near parallel) to a right angle, as
// short as a few thousand raw units or as long as the coordinate range,
// about the origin or out at its edges (2^31). The answer, pieces, split
// parameters and work of the full search, in either order and stored form.
TEST(SegmentIntersect, LinesCrossingWellInsideAnswerAsTheFullSearch) {
    std::mt19937_64 rng(90210);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto raw = [](double v) { return static_cast<Fixed>(std::clamp(v, -2147483647.0, 2147483647.0)); };
    // A parameter about an end's bound (in 65536ths, give or take a few) or
    // anywhere inside.
    const auto param = [&](int k) {
        switch (k % 4) {
            case 0: return (131 + (unit(rng) - 0.5) * 6) / 65536.0;
            case 1: return (65405 + (unit(rng) - 0.5) * 6) / 65536.0;
            default: return unit(rng);
        }
    };
    int crossed = 0;
    int inside = 0;
    int atBounds = 0;
    for (int k = 0; k < 40000; ++k) {
        const double lenA = k % 9 == 0 ? 4.2e9 * (0.5 + unit(rng) / 2) : std::exp(std::log(3e3) + unit(rng) * std::log(3e6));
        const double lenB = k % 13 == 0 ? 4.2e9 * (0.5 + unit(rng) / 2) : lenA * std::exp((unit(rng) - 0.5) * 6);
        const double edge = 2.1e9 * (rng() % 2 ? 1 : -1);
        const double cx = k % 5 == 0 ? edge - (edge > 0 ? 1 : -1) * unit(rng) * 1e7 : (unit(rng) - 0.5) * 1e8;
        const double cy = k % 7 == 0 ? -edge + (edge > 0 ? 1 : -1) * unit(rng) * 1e7 : (unit(rng) - 0.5) * 1e8;
        const double angle = unit(rng) * 2 * M_PI;
        const double turn = (k % 3 == 0 ? std::exp(std::log(1e-6) + unit(rng) * std::log(1e5)) : unit(rng) * M_PI) *
                            (rng() % 2 ? 1 : -1);
        const double ux = std::cos(angle), uy = std::sin(angle);
        const double vx = std::cos(angle + turn), vy = std::sin(angle + turn);
        const double t = param(k);
        const double s = param(k / 4 + k % 2);
        const FixedPoint a0{raw(cx - t * lenA * ux), raw(cy - t * lenA * uy)};
        const FixedPoint a3{raw(cx + (1 - t) * lenA * ux), raw(cy + (1 - t) * lenA * uy)};
        const FixedPoint b0{raw(cx - s * lenB * vx), raw(cy - s * lenB * vy)};
        const FixedPoint b3{raw(cx + (1 - s) * lenB * vx), raw(cy + (1 - s) * lenB * vy)};
        const CubicSegment a = k % 2 ? CubicSegment{a0, a3, a3, a3} : CubicSegment{a0, a0, a3, a3};
        const CubicSegment b = k % 4 < 2 ? CubicSegment{b0, b3, b3, b3} : CubicSegment{b0, b0, b3, b3};
        for (int order = 0; order < 2; ++order) {
            const CubicSegment& x = order ? b : a;
            const CubicSegment& y = order ? a : b;
            const IntersectOutcome full = IntersectAs(x, y, int64_t{kSegmentSearchSteps} * 4, true);
            const IntersectOutcome quick = IntersectAs(x, y, int64_t{kSegmentSearchSteps} * 4, false);
            ASSERT_EQ(quick.crossed, full.crossed) << "case " << k << ", order " << order;
            ASSERT_EQ(quick.work, full.work) << "case " << k << ", order " << order;
            if (!full.crossed) continue;
            ++crossed;
            ASSERT_TRUE(SamePieces(quick, full))
                << "case " << k << ", order " << order << ": a (" << x.p0.x << "," << x.p0.y << ")-(" << x.p3.x << ","
                << x.p3.y << ") b (" << y.p0.x << "," << y.p0.y << ")-(" << y.p3.x << "," << y.p3.y << ")";
            ASSERT_EQ(quick.where.tA, full.where.tA) << "case " << k << ", order " << order;
            ASSERT_EQ(quick.where.tB, full.where.tB) << "case " << k << ", order " << order;
            const auto wellInside = [](Fixed p) { return p > 131 && p < 65405; };
            const auto nearBound = [](Fixed p) { return std::abs(p - 131) <= 2 || std::abs(p - 65405) <= 2; };
            inside += wellInside(full.where.tA) && wellInside(full.where.tB) ? 1 : 0;
            atBounds += nearBound(full.where.tA) || nearBound(full.where.tB) ? 1 : 0;
        }
    }
    EXPECT_GT(crossed, 55000);
    EXPECT_GT(inside, 35000);
    EXPECT_GT(atBounds, 15000);
}

}  // namespace crossing_lines
}  // namespace iw::test

namespace iw::test {
namespace near_end {

// PointNearEnd on straight segments reversed from their stored form (both
// control points at the start), whose bisection decides most steps from an
// estimate of the distance, answers as the plain bisection that finds the
// point of every step: lengths from a few raw units to the whole coordinate
// range, every slope, ends at the edges of the range, and distances at and
// beside the distance of a step's point (where the estimate cannot decide),
// zero, negative and beyond the length. Curves and stored forms answer alike.
TEST(PointNearEnd, ReversedStraightAnswersAsThePlainBisection) {
    std::mt19937_64 rng(86420);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto clampRaw = [](double v) { return static_cast<Fixed>(std::clamp(v, -2147483647.0, 2147483647.0)); };
    const auto nearEnd = [](const CubicSegment& s, int32_t distance, bool plain) {
        SegmentSetPlainSearch(plain);
        const FixedPoint p = PointNearEnd(s, distance);
        SegmentSetPlainSearch(false);
        return p;
    };
    int asked = 0;
    for (int k = 0; k < 6000; ++k) {
        const double len = k % 13 == 0 ? 4.2e9 * unit(rng) : std::exp(unit(rng) * std::log(4e8)) + 2;
        const double angle = k % 9 == 0 ? (rng() % 8) * M_PI / 4 : unit(rng) * 2 * M_PI;
        const double cx = k % 5 == 0 ? (rng() % 2 ? 1 : -1) * 2.147e9 : (unit(rng) - 0.5) * 2e9;
        const double cy = k % 7 == 0 ? (rng() % 2 ? 1 : -1) * 2.147e9 : (unit(rng) - 0.5) * 2e9;
        const FixedPoint start{clampRaw(cx), clampRaw(cy)};
        const FixedPoint end{clampRaw(cx + len * std::cos(angle)), clampRaw(cy + len * std::sin(angle))};
        // Stored straight from end to start, reversed.
        const CubicSegment s = SegmentReversed(CubicSegment{end, start, start, start});
        ASSERT_TRUE(SameSegPoint(s.c1, s.p0) && SameSegPoint(s.c2, s.p0));
        const int32_t whole = ApproxDistance(s.p0, s.p3);
        std::vector<int32_t> distances = {0, -5, whole, static_cast<int32_t>(std::min<int64_t>(int64_t{whole} * 2, INT32_MAX)),
                                          static_cast<int32_t>(unit(rng) * whole), kPathTolerance};
        // The distance of the point at each step of the bisection towards
        // a random place, and two either side.
        int32_t lo = 262;
        int32_t hi = 52428;
        const int32_t target = 262 + static_cast<int32_t>(rng() % (52428 - 262));
        for (int step = 0; step < 7; ++step) {
            const int32_t mid = (lo + hi) >> 1;
            const int32_t d = ApproxDistance(SegmentPointAt(s, 1.0 - mid / 65536.0), s.p3);
            for (int64_t delta : {-2, -1, 0, 1, 2}) {
                distances.push_back(static_cast<int32_t>(std::min<int64_t>(d + delta, INT32_MAX)));
            }
            (mid < target ? lo : hi) = mid;
        }
        for (int32_t distance : distances) {
            const FixedPoint want = nearEnd(s, distance, true);
            const FixedPoint got = nearEnd(s, distance, false);
            ASSERT_TRUE(SameSegPoint(got, want)) << "case " << k << " distance " << distance << " got " << got.x << ","
                                                 << got.y << " want " << want.x << "," << want.y;
            ++asked;
        }
        // A curve, the stored form and the line form, unchanged.
        const CubicSegment curve{s.p0, FixedPoint{clampRaw(cx + unit(rng) * 1e6), start.y}, s.p0, s.p3};
        for (const CubicSegment& other : {curve, CubicSegment{end, start, start, start}, CubicSegment{start, start, end, end}}) {
            const int32_t distance = static_cast<int32_t>(unit(rng) * whole);
            ASSERT_TRUE(SameSegPoint(nearEnd(other, distance, false), nearEnd(other, distance, true))) << "case " << k;
        }
    }
    EXPECT_GT(asked, 200000);
}

}  // namespace near_end
}  // namespace iw::test

namespace iw::test {
namespace near_limits {

// What SegmentIntersect answers for a and b with work to spare and the
// steps of an apart pair left to the caller, beside the full search: the
// same answer and pieces, the full search's work (taken, or left and then
// counted by SegmentApartSteps), and whether the steps were left.
bool LeftApartAsTheFullSearch(const CubicSegment& a, const CubicSegment& b, const std::string& label) {
    constexpr int64_t kWork = 1000000;
    const IntersectOutcome full = IntersectAs(a, b, kWork, true);
    CubicSegment a1, a2, b1, b2;
    SegmentCrossing at{};
    int64_t left = kWork;
    bool apart = false;
    const bool crossed = SegmentIntersect(a, b, a1, a2, b1, b2, &at, &left, &apart);
    EXPECT_EQ(crossed, full.crossed) << label;
    if (apart) {
        EXPECT_FALSE(full.crossed) << label;
        EXPECT_EQ(left, kWork) << label;
        EXPECT_EQ(kWork - SegmentApartSteps(a, b), full.work) << label;
    } else {
        EXPECT_EQ(left, full.work) << label;
        if (crossed && full.crossed) {
            EXPECT_TRUE(SameSegment(a1, full.a1) && SameSegment(a2, full.a2) && SameSegment(b1, full.b1) &&
                        SameSegment(b2, full.b2) && at.tA == full.where.tA && at.tB == full.where.tB)
                << label;
        }
    }
    const IntersectOutcome quick = IntersectAs(a, b, kWork, false);
    EXPECT_EQ(quick.crossed, full.crossed) << label;
    EXPECT_EQ(quick.work, full.work) << label;
    return apart;
}

// Lines an end of each within a few units of 3 tolerances of each other in
// x, in y or both, leaving that end in every direction (mostly away from
// each other, so that all but the near ends stay far apart), near the
// origin, about the edge of the 64-bit side tests (2^30) and at the edges
// of the coordinate range: the ends nearer than 3 tolerances are left to
// the full search, which counts them as touching; the others may be
// answered apart. The same answers, pieces and work as the full search.
TEST(SegmentIntersect, LinesWithEndsAboutThreeTolerancesApartAnswerAsTheFullSearch) {
    std::mt19937_64 rng(31337);
    std::uniform_real_distribution<double> unit(0, 1);
    constexpr int64_t kNear = 3 * int64_t{kPathTolerance};
    const int64_t offsets[] = {kNear - 2, kNear - 1, kNear, kNear + 1, 0, 17};
    const double origins[] = {0, 1073741824.0 - 3e6, 1073741824.0 + 3e6, -1073741824.0, 2.1e9};
    int leftApart = 0;
    int searched = 0;
    for (int k = 0; k < 6000; ++k) {
        const double ox = origins[k % 5] * (rng() % 2 ? 1 : -1);
        const double oy = origins[(k / 5) % 5] * (rng() % 2 ? 1 : -1);
        const int64_t dx = offsets[rng() % 6] * (rng() % 2 ? 1 : -1);
        const int64_t dy = offsets[rng() % 6] * (rng() % 2 ? 1 : -1);
        const double len = std::exp(std::log(3e3) + unit(rng) * std::log(3e5));
        // A leaves its near end at any angle; B leaves its own within a
        // quarter turn of the way away from A's end, or at any angle.
        const double angleA = unit(rng) * 2 * M_PI;
        const double away = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
        const double angleB = k % 4 == 0 ? unit(rng) * 2 * M_PI : away + (unit(rng) - 0.5) * M_PI;
        const auto raw = [](double v) { return static_cast<Fixed>(std::clamp(v, -2147483000.0, 2147483000.0)); };
        const FixedPoint a0{raw(ox), raw(oy)};
        const FixedPoint b0{static_cast<Fixed>(a0.x + dx), static_cast<Fixed>(a0.y + dy)};
        const FixedPoint aFar{raw(a0.x + len * std::cos(angleA)), raw(a0.y + len * std::sin(angleA))};
        const FixedPoint bFar{raw(b0.x + len * std::cos(angleB)), raw(b0.y + len * std::sin(angleB))};
        // Either end of either line may be the near one, stored straight or
        // in line form.
        CubicSegment a = k % 2 ? CubicSegment{a0, aFar, aFar, aFar} : CubicSegment{a0, a0, aFar, aFar};
        CubicSegment b = k % 3 ? CubicSegment{b0, b0, bFar, bFar} : CubicSegment{b0, bFar, bFar, bFar};
        if (rng() % 2) a = SegmentReversed(a);
        if (rng() % 2) b = SegmentReversed(b);
        std::ostringstream label;
        label << "case " << k << " offset " << dx << "," << dy;
        if (LeftApartAsTheFullSearch(a, b, label.str())) {
            ++leftApart;
            // An end nearer than 3 tolerances in both coordinates is never
            // answered apart.
            EXPECT_FALSE(std::llabs(dx) < kNear && std::llabs(dy) < kNear) << label.str();
        } else {
            ++searched;
        }
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(leftApart, 100);
    EXPECT_GT(searched, 1000);
}

// The margin at which two lines whose boxes overlap are answered apart
// without a search: an end of B above the inside of A (A level, steep,
// diagonal or slanting down), B running away from A, its distance a few
// units either side of the margin (the square root of 2 times the sum of
// each line's piece size, the tolerance or a 65536th of its span and 17
// units, whichever is more, and 32 units). Nearer ends are left to the
// search; farther ones are answered apart, with the full search's answer
// and work either way.
TEST(SegmentIntersect, LinesAnswerApartFromTheMarginOn) {
    const auto across = [](int64_t span) { return std::max<int64_t>(kPathTolerance, (span >> 16) + 17); };
    struct Shape {
        int64_t ux, uy;  // A's direction
        int64_t scaleA, scaleB;
    };
    const Shape shapes[] = {{8, 1, 25000, 6000},       {1, 8, 25000, 6000},           {1, 1, 100000, 30000},
                            {5, -3, 40000, 9000},      {8, 1, int64_t{1} << 25, 6000}, {1, 8, int64_t{1} << 24, int64_t{1} << 22},
                            {7, 5, int64_t{1} << 24, 20000}};
    const FixedPoint origins[] = {{-123456, 654321}, {1073000000, -1073000000}, {-2000000000, 1800000000}};
    int apartCount = 0;
    int searchedCount = 0;
    for (const Shape& sh : shapes) {
        for (const FixedPoint& o : origins) {
            const FixedPoint aEnd{static_cast<Fixed>(o.x + sh.ux * sh.scaleA), static_cast<Fixed>(o.y + sh.uy * sh.scaleA)};
            const int64_t spanA = std::max(std::llabs(int64_t{aEnd.x} - o.x), std::llabs(int64_t{aEnd.y} - o.y));
            const FixedPoint m{static_cast<Fixed>(o.x + sh.ux * sh.scaleA / 3), static_cast<Fixed>(o.y + sh.uy * sh.scaleA / 3)};
            // The unit normal up from A, and B's direction: up and on along A.
            const double lenU = std::hypot(static_cast<double>(sh.ux), static_cast<double>(sh.uy));
            const double nx = -static_cast<double>(sh.uy) / lenU, ny = static_cast<double>(sh.ux) / lenU;
            const int64_t bx = (sh.ux - 2 * sh.uy) * sh.scaleB, by = (sh.uy + 2 * sh.ux) * sh.scaleB;
            const int64_t spanB = std::max(std::llabs(bx), std::llabs(by));
            const double margin = std::sqrt(2.0) * static_cast<double>(across(spanA) + across(spanB)) + 32;
            for (int delta = -3; delta <= 3; ++delta) {
                const double want = margin + delta;
                const FixedPoint b0{static_cast<Fixed>(std::lround(m.x + want * nx)), static_cast<Fixed>(std::lround(m.y + want * ny))};
                const FixedPoint b3{static_cast<Fixed>(b0.x + bx), static_cast<Fixed>(b0.y + by)};
                // b0's distance from A's line, exactly enough (its foot lies
                // inside A, and B's other points are farther).
                const long double cross = static_cast<long double>(sh.ux) * (int64_t{b0.y} - o.y) -
                                          static_cast<long double>(sh.uy) * (int64_t{b0.x} - o.x);
                const double distance = static_cast<double>(cross / static_cast<long double>(lenU));
                if (std::fabs(distance - margin) < 0.25) continue;  // too near to call
                const CubicSegment a{o, aEnd, aEnd, aEnd};
                const CubicSegment b{b0, b0, b3, b3};
                EXPECT_TRUE(BoxesOverlap(SegmentHullBox(a), SegmentHullBox(b)));
                std::ostringstream label;
                label << "shape " << (&sh - shapes) << " origin " << (&o - origins) << " distance " << distance
                      << " margin " << margin;
                const bool apart = LeftApartAsTheFullSearch(a, b, label.str());
                EXPECT_EQ(apart, distance > margin) << label.str();
                EXPECT_EQ(LeftApartAsTheFullSearch(SegmentReversed(b), a, label.str() + " swapped"), distance > margin)
                    << label.str();
                (apart ? apartCount : searchedCount) += 1;
            }
        }
    }
    EXPECT_GT(apartCount, 40);
    EXPECT_GT(searchedCount, 40);
}

// Lines in exact integer steps: an end of B on A's line (its cross product
// with A's direction 0) or a unit off it, inside A, at an end or past it; B
// running on along A (collinear, overlapping or end to end), at a slant of
// one unit in a long run (near parallel), or away at any slope; around
// origins either side of the edge of the range in which the side products
// are taken in 64 bits (2^30) and out at the ends of the coordinate range.
// Each pair, both ways round and either line reversed, stored straight or
// in line form, answers as the full search (apart or not, steps, pieces).
TEST(SegmentIntersect, LinesInIntegerStepsAnswerAsTheFullSearch) {
    std::mt19937_64 rng(86420);
    constexpr int64_t kEdge = int64_t{1} << 30;
    const int64_t origins[] = {0, kEdge - 1, kEdge, -kEdge, -kEdge - 1, kEdge - 40000, INT32_MAX - 1, INT32_MIN + 1};
    struct Dir {
        int64_t x, y;
    };
    const Dir dirs[] = {{1, 0}, {0, 1}, {1, 1}, {3, -2}, {7, 5}, {1000, 1}, {-1, 999}, {65535, 65536}};
    const auto clampRaw = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    int apart = 0;
    int crossed = 0;
    int searched = 0;
    for (int k = 0; k < 5000; ++k) {
        const int64_t ox = origins[k % 8];
        const int64_t oy = origins[(k / 8 + rng() % 2) % 8];
        const Dir d = dirs[rng() % 8];
        // A's length in steps of d: from a handful of tolerances to long.
        const int64_t lenA = 1 + static_cast<int64_t>(rng() % 4 == 0 ? rng() % 20000 : 400 + rng() % 4000) * 16 /
                                     std::max<int64_t>(1, std::max(std::llabs(d.x), std::llabs(d.y)) / 64);
        const FixedPoint a0{clampRaw(ox), clampRaw(oy)};
        const FixedPoint a3{clampRaw(ox + lenA * d.x), clampRaw(oy + lenA * d.y)};
        // B's near end: on A's line at a step inside A, at an end or past
        // it, then moved 0, 1 or a tolerance or so across (the normal of d,
        // in integers).
        const int64_t at = (rng() % 5 == 0 ? lenA + 1 + static_cast<int64_t>(rng() % 3) : static_cast<int64_t>(rng() % (lenA + 1))) *
                           (rng() % 8 == 0 ? -1 : 1);
        const int64_t offs[] = {0, 1, -1, 2, kPathTolerance, -3 * kPathTolerance, 900, -1500};
        const int64_t off = offs[rng() % 8];
        const FixedPoint b0{clampRaw(ox + at * d.x - off * d.y), clampRaw(oy + at * d.y + off * d.x)};
        FixedPoint b3;
        const int64_t lenB = 1 + static_cast<int64_t>(rng() % 3000);
        switch (k % 4) {
            case 0:  // on along A's line, either way
                b3 = FixedPoint{clampRaw(b0.x + (rng() % 2 ? 1 : -1) * lenB * d.x), clampRaw(b0.y + (rng() % 2 ? 1 : -1) * lenB * d.y)};
                break;
            case 1:  // a unit across in a long run: nearly parallel
                b3 = FixedPoint{clampRaw(b0.x + lenB * 16 * d.x - d.y), clampRaw(b0.y + lenB * 16 * d.y + d.x)};
                break;
            default: {  // any slope, small or large steps
                const int64_t ex = static_cast<int64_t>(rng() % 20001) - 10000;
                const int64_t ey = static_cast<int64_t>(rng() % 20001) - 10000;
                const int64_t m = rng() % 2 ? 1 : static_cast<int64_t>(1 + rng() % 300);
                b3 = FixedPoint{clampRaw(b0.x + ex * m), clampRaw(b0.y + ey * m)};
                break;
            }
        }
        CubicSegment a = k % 2 ? CubicSegment{a0, a3, a3, a3} : CubicSegment{a0, a0, a3, a3};
        CubicSegment b = (k / 2) % 2 ? CubicSegment{b0, b0, b3, b3} : CubicSegment{b0, b3, b3, b3};
        if (rng() % 2) a = SegmentReversed(a);
        if (rng() % 2) b = SegmentReversed(b);
        if (!BoxesOverlap(SegmentHullBox(a), SegmentHullBox(b))) continue;
        for (int order = 0; order < 2; ++order) {
            const CubicSegment& x = order ? b : a;
            const CubicSegment& y = order ? a : b;
            std::ostringstream label;
            label << "case " << k << " order " << order << " (" << x.p0.x << "," << x.p0.y << ")-(" << x.p3.x << ","
                  << x.p3.y << ") (" << y.p0.x << "," << y.p0.y << ")-(" << y.p3.x << "," << y.p3.y << ")";
            if (LeftApartAsTheFullSearch(x, y, label.str())) {
                ++apart;
            } else {
                ++searched;
                crossed += IntersectAs(x, y, 1000000, true).crossed ? 1 : 0;
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(apart, 500);
    EXPECT_GT(searched, 1000);
    EXPECT_GT(crossed, 200);
}

}  // namespace near_limits
}  // namespace iw::test

namespace iw::test {
namespace lines_inside {

// What a caller may take from SegmentCrossing::linesInside without looking
// at the pieces: both split strictly inside, every piece a line in line
// form, the first pieces starting and the second ending where the segments
// did, all four meeting at one point. Checked on the pieces themselves.
void ExpectLinesInsideHolds(const CubicSegment& x, const CubicSegment& y, const IntersectOutcome& o,
                            const std::string& label) {
    const auto lineForm = [](const CubicSegment& s) { return SameSegPoint(s.c1, s.p0) && SameSegPoint(s.c2, s.p3); };
    const auto inside = [](Fixed t) { return t > 0 && t < 0x10000; };
    EXPECT_TRUE(o.crossed) << label;
    EXPECT_TRUE(inside(o.where.tA) && inside(o.where.tB)) << label;
    EXPECT_TRUE(lineForm(o.a1) && lineForm(o.a2) && lineForm(o.b1) && lineForm(o.b2)) << label;
    EXPECT_TRUE(SameSegPoint(o.a1.p0, x.p0) && SameSegPoint(o.a2.p3, x.p3)) << label;
    EXPECT_TRUE(SameSegPoint(o.b1.p0, y.p0) && SameSegPoint(o.b2.p3, y.p3)) << label;
    EXPECT_TRUE(SameSegPoint(o.a1.p3, o.a2.p0) && SameSegPoint(o.a1.p3, o.b1.p3) && SameSegPoint(o.b1.p3, o.b2.p0))
        << label;
}

// Seeded pairs about every way two segments meet: lines crossing well
// inside, near the bounds of the quick split (131 and 65405 of 65536) and a
// few raw units from an end, touching at an end or on the other's inside,
// running along each other (collinear, overlapping), nearly parallel, a
// curve against a line, in either stored form of a straight segment, about
// the origin, out at ±2^30 and at the ends of the coordinate range. Every
// answer is the full search's (which never says linesInside), and where the
// quick one says linesInside the pieces are as it says.
TEST(SegmentIntersect, LinesInsideSaysWhatThePiecesAre) {
    std::mt19937_64 rng(0x11E5);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto raw = [](double v) { return static_cast<Fixed>(std::clamp(v, -2147483648.0, 2147483647.0)); };
    int said = 0;
    int crossedOtherwise = 0;
    for (int k = 0; k < 30000; ++k) {
        const double len = k % 11 == 0 ? 4.2e9 * (0.5 + unit(rng) / 2) : std::exp(std::log(2e3) + unit(rng) * std::log(1e6));
        const double lenB = len * std::exp((unit(rng) - 0.5) * 4);
        // About the origin, about ±2^30, or against the ends of the range.
        double cx = (unit(rng) - 0.5) * 1e7;
        double cy = (unit(rng) - 0.5) * 1e7;
        if (k % 5 == 1) {
            cx += (rng() % 2 ? 1 : -1) * 1073741824.0;
            cy += (rng() % 2 ? 1 : -1) * 1073741824.0;
        } else if (k % 5 == 2) {
            cx = (rng() % 2 ? 2147483647.0 : -2147483648.0) * (1 - unit(rng) * 1e-4);
            cy = (rng() % 2 ? 2147483647.0 : -2147483648.0) * (1 - unit(rng) * 1e-4);
        }
        const double angle = unit(rng) * 2 * M_PI;
        double turn = unit(rng) * M_PI;
        double t = unit(rng);
        double s = unit(rng);
        switch (k % 7) {
            case 0:  // near the bounds of the quick split
                t = (rng() % 2 ? 131 : 65405) / 65536.0 + (unit(rng) - 0.5) * 8 / 65536.0;
                break;
            case 1:  // a few raw units from an end, or on it
                t = rng() % 2 ? (rng() % 4) / len : 1 - (rng() % 4) / len;
                break;
            case 2:  // nearly parallel
                turn = std::exp(std::log(1e-8) + unit(rng) * std::log(1e5));
                break;
            case 3:  // collinear, overlapping or end to end
                turn = rng() % 2 ? 0 : M_PI;
                s = unit(rng) * 2;
                break;
            default:
                break;
        }
        const double ux = std::cos(angle), uy = std::sin(angle);
        const double vx = std::cos(angle + turn), vy = std::sin(angle + turn);
        const FixedPoint a0{raw(cx - t * len * ux), raw(cy - t * len * uy)};
        const FixedPoint a3{raw(cx + (1 - t) * len * ux), raw(cy + (1 - t) * len * uy)};
        const FixedPoint b0{raw(cx - s * lenB * vx), raw(cy - s * lenB * vy)};
        const FixedPoint b3{raw(cx + (1 - s) * lenB * vx), raw(cy + (1 - s) * lenB * vy)};
        CubicSegment a = k % 2 ? CubicSegment{a0, a3, a3, a3} : CubicSegment{a0, a0, a3, a3};
        CubicSegment b = k % 4 < 2 ? CubicSegment{b0, b3, b3, b3} : CubicSegment{b0, b0, b3, b3};
        if (k % 13 == 4) {
            // A curve: b's control points pushed off its chord.
            const double bow = lenB * (unit(rng) - 0.5) * 0.4;
            const double dx = static_cast<double>(b3.x) - b0.x;
            const double dy = static_cast<double>(b3.y) - b0.y;
            b.c1 = FixedPoint{raw(b0.x + dx / 3 - bow * vy), raw(b0.y + dy / 3 + bow * vx)};
            b.c2 = FixedPoint{raw(b0.x + 2 * dx / 3 - bow * vy), raw(b0.y + 2 * dy / 3 + bow * vx)};
        }
        if (k % 17 == 5) b.p0 = a.p3;  // touching at an end
        if (!BoxesOverlap(SegmentHullBox(a), SegmentHullBox(b))) continue;
        for (int order = 0; order < 2; ++order) {
            const CubicSegment& x = order ? b : a;
            const CubicSegment& y = order ? a : b;
            std::ostringstream label;
            label << "case " << k << " order " << order << " (" << x.p0.x << "," << x.p0.y << ")-(" << x.p3.x << ","
                  << x.p3.y << ") (" << y.p0.x << "," << y.p0.y << ")-(" << y.p3.x << "," << y.p3.y << ")";
            const IntersectOutcome full = IntersectAs(x, y, int64_t{kSegmentSearchSteps} * 4, true);
            const IntersectOutcome quick = IntersectAs(x, y, int64_t{kSegmentSearchSteps} * 4, false);
            ASSERT_FALSE(full.where.linesInside) << label.str();
            ASSERT_EQ(quick.crossed, full.crossed) << label.str();
            ASSERT_EQ(quick.work, full.work) << label.str();
            if (full.crossed) {
                ASSERT_TRUE(SamePieces(quick, full)) << label.str();
                ASSERT_EQ(quick.where.tA, full.where.tA) << label.str();
                ASSERT_EQ(quick.where.tB, full.where.tB) << label.str();
            }
            if (quick.where.linesInside) {
                ExpectLinesInsideHolds(x, y, quick, label.str());
                ++said;
            } else if (quick.crossed) {
                ++crossedOtherwise;
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(said, 10000);
    EXPECT_GT(crossedOtherwise, 1000);
}

}  // namespace lines_inside
}  // namespace iw::test
