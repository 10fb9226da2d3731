// Path editing: automatic handles, selection marks, point edits, segment
// geometry (nearest parameter, intersection, reshape), the outline tests,
// restructuring and the path builder. Geometry is checked against double
// precision Bezier evaluation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/EnvelopeTestUtil.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Db/PathOutlines.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Render/DrawInfo.h"

namespace iw::pathedit_test {

using test::F;
using PathEditTest = test::ElementTest;

// Fixed values are 16.16, so one point is 65536 units.
constexpr double kUnit = 65536.0;

double D(Fixed v) {
    return v / kUnit;
}

// A path of points of the kind with automatic handles.
Path* AutoPath(std::initializer_list<std::pair<double, double>> pts, int16_t kind, bool closed) {
    // The handles themselves are not computed here. They stay as Polyline left them until the test
    // calls one of the refresh methods, which lets a test put wrong handles in first.
    Path* p = test::Polyline(pts, closed);
    for (int16_t i = 0; i < p->GetPointCount(); ++i) {
        p->Points()[i].kind = kind;
        p->Points()[i].handleModes = kHandlesAutomatic;
    }
    return p;
}

struct Dbl {
    double x, y;
};

// Weighs the four control points with the cubic Bernstein polynomials, in doubles so that the
// result does not share the rounding of the fixed-point code under test. At t = 0.5 the weights
// are 1/8, 3/8, 3/8 and 1/8.
Dbl Eval(const CubicPts& c, double t) {
    const double u = 1 - t;
    const double b[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    Dbl r{0, 0};
    for (int i = 0; i < 4; ++i) {
        r.x += b[i] * D(c.p[i].x);
        r.y += b[i] * D(c.p[i].y);
    }
    return r;
}

CubicPts Cubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
    return CubicPts{{{F(x0), F(y0)}, {F(x1), F(y1)}, {F(x2), F(y2)}, {F(x3), F(y3)}}};
}

// Returns 0 when nothing is thrown, so a test that expects an error code also fails when the call
// succeeds. Exceptions of other types pass through to the test framework.
int32_t ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

// --- Automatic handles

TEST_F(PathEditTest, CurvePointOnALineGetsHorizontalHandlesOf39Percent) {
    OPtr<Path> p(test::Polyline({{0, 0}, {50, 0}, {100, 0}}));
    p->Points()[1].kind = 2;
    p->Points()[1].handleModes = kHandlesAutomatic;
    // The neighbours are 50 points away on either side, and 39 percent of 50 is 19.5, so the
    // handles land at x = 69.5 and x = 30.5.
    p->RefreshAutoHandlesAround(1, 1);
    const PathPoint& q = p->Points()[1];
    EXPECT_NEAR(D(q.out.x), 50 + 19.5, 0.001);
    EXPECT_NEAR(D(q.in.x), 50 - 19.5, 0.001);
    EXPECT_EQ(q.out.y, 0);
    EXPECT_EQ(q.in.y, 0);
}

TEST_F(PathEditTest, CornersAndLonePointsKeepAutomaticHandlesRetracted) {
    OPtr<Path> p(AutoPath({{0, 0}, {50, 30}, {100, 0}}, 0, false));
    // The handles are first pulled away from the anchor, so the refresh has something to retract;
    // otherwise the check would pass without any work being done.
    p->Points()[1].out = {F(60), F(60)};
    p->Points()[1].in = {F(10), F(60)};
    p->RefreshAutoHandlesAround(0, 2);
    for (int16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p->Points()[i].in, p->Points()[i].anchor) << i;
        EXPECT_EQ(p->Points()[i].out, p->Points()[i].anchor) << i;
    }
    // A curve point needs a neighbour to take its direction from. With a single point there is
    // none, and the handle falls back to the anchor.
    OPtr<Path> lone(AutoPath({{5, 5}}, 2, false));
    lone->Points()[0].out = {F(9), F(9)};
    lone->RefreshAutoHandlesAround(0, 0);
    EXPECT_EQ(lone->Points()[0].out, lone->Points()[0].anchor);
}

TEST_F(PathEditTest, CurveHandlesFollowTheCircleThroughTheNeighbours) {
    // On a circle of radius 50 about the origin, the tangent at the middle
    // point is perpendicular to its radius.
    const double a = M_PI / 4;
    OPtr<Path> p(AutoPath({{50, 0}, {50 * std::cos(a), 50 * std::sin(a)}, {0, 50}}, 2, false));
    p->RefreshAutoHandlesAround(1, 1);
    const PathPoint& q = p->Points()[1];
    const double ox = D(q.out.x - q.anchor.x), oy = D(q.out.y - q.anchor.y);
    EXPECT_NEAR(ox * std::cos(a) + oy * std::sin(a), 0, 0.01);  // perpendicular to the radius
    EXPECT_LT(ox, 0);                                           // towards the next point
    // The handle length follows the chord to the neighbour, not the arc. Here the chord is 100
    // times the sine of 22.5 degrees, about 38.27 points, and 25559/65536 of it is about 14.92.
    const double chord = 2 * 50 * std::sin(a / 2);
    EXPECT_NEAR(std::hypot(ox, oy), 25559.0 / 65536.0 * chord, 0.01);
}

TEST_F(PathEditTest, SettingACurvePointsInHandleTurnsTheOutHandle) {
    OPtr<Path> p(test::Polyline({{0, 0}, {50, 0}, {100, 0}}));
    PathPoint& q = p->Points()[1];
    q.kind = 2;
    q.out = {F(70), F(0)};
    // The second argument picks the in handle. The out handle keeps its own length of 20 and turns
    // to the side opposite the new in handle: in points 10 down from (50, 0), so out ends 20 up at
    // (50, 20).
    p->SetHandle(1, true, {F(50), F(-10)});
    const PathPoint& r = p->Points()[1];
    EXPECT_EQ(r.in, (FixedPoint{F(50), F(-10)}));
    EXPECT_NEAR(D(r.out.x), 50, 0.001);
    EXPECT_NEAR(D(r.out.y), 20, 0.001);
    // Setting one handle by hand ends the automatic mode. The mask compares the low six bits of
    // the modes and leaves higher bits out of the check.
    EXPECT_EQ(r.handleModes & 0x3F, kHandlesFixed);
}

TEST_F(PathEditTest, ConnectorHandleLiesOnTheRayFromTheNeighbour) {
    OPtr<Path> p(test::Polyline({{0, 0}, {50, 0}, {50, 50}}));
    p->Points()[1].kind = 1;
    p->SetHandle(1, false, {F(50), F(30)});  // length 30, turned onto the ray from (0, 0)
    EXPECT_NEAR(D(p->Points()[1].out.x), 80, 0.001);
    EXPECT_NEAR(D(p->Points()[1].out.y), 0, 0.001);
}

TEST_F(PathEditTest, MovingTwoOfFourPointsRecomputesAllFour) {
    OPtr<Path> p(AutoPath({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 2, true));
    p->RefreshAutoHandles();
    // A copy is needed because the points are changed in place. Comparing with it later proves
    // that every handle really moved, so the match with the directly built path is not met by
    // unchanged values.
    std::vector<PathPoint> before(p->Points(), p->Points() + 4);
    p->Points()[0].marks |= kPointSelected;
    p->Points()[1].marks |= kPointSelected;
    FixedMatrix move;
    MtxSetTranslate(move, F(0), F(-50));
    // Points 2 and 3 are not selected, but each has a moved neighbour in the closed ring: point 2
    // follows point 1, and point 3 precedes point 0. Their automatic handles therefore have to be
    // recomputed as well.
    p->TransformSelectedPoints(move);
    // The same shape built directly.
    OPtr<Path> q(AutoPath({{0, -50}, {100, -50}, {100, 100}, {0, 100}}, 2, true));
    q->RefreshAutoHandles();
    for (int16_t i = 0; i < 4; ++i) {
        EXPECT_NE(p->Points()[i].out, before[static_cast<size_t>(i)].out) << i;
        EXPECT_NEAR(D(p->Points()[i].out.x), D(q->Points()[i].out.x), 0.001) << i;
        EXPECT_NEAR(D(p->Points()[i].out.y), D(q->Points()[i].out.y), 0.001) << i;
        EXPECT_NEAR(D(p->Points()[i].in.y), D(q->Points()[i].in.y), 0.001) << i;
    }
}

TEST_F(PathEditTest, InsertAndDeleteRecomputeTheNeighbours) {
    OPtr<Path> p(AutoPath({{0, 0}, {100, 0}}, 2, false));
    // Position 1 means after the first point, so the new point gets index 1. It lies midway above
    // the two ends, which makes its tangent horizontal and its out handle stay at y = 50.
    p->InsertSimplePoint(1, 2, F(50), F(50), true);
    EXPECT_EQ(p->GetPointCount(), 3);
    // The new curve point on the arc gets a horizontal tangent.
    EXPECT_NEAR(D(p->Points()[1].out.y), 50, 0.001);
    EXPECT_GT(D(p->Points()[1].out.x), 50);
    // Its neighbours turned their automatic handles towards it.
    EXPECT_GT(D(p->Points()[0].out.y), 0);
    // No mark is set here because an inserted point arrives selected. With it gone, the two ends
    // are each other's neighbours again, and their handles return to the line y = 0.
    p->DeleteSelectedPoints();
    EXPECT_EQ(p->GetPointCount(), 2);
    EXPECT_NEAR(D(p->Points()[0].out.y), 0, 0.001);
}

TEST_F(PathEditTest, InsertSimplePointPartCodes) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}}));
    // The first argument is the one-based point to insert after, with 0 meaning in front of the
    // first. The result holds the new point's one-based number, and the additions at the two ends
    // also carry 0x4000 at the front or 0x3000 at the back.
    EXPECT_EQ(p->InsertSimplePoint(0, 3, F(-10), 0, false), 0x4000 + 1);
    EXPECT_EQ(p->InsertSimplePoint(3, 3, F(20), 0, false), 0x3000 + 4);
    // The path is now -10, 0, 10, 20. Inserting after point 1 gives number 2, without a flag, and
    // the later checks find the new point at index 1.
    EXPECT_EQ(p->InsertSimplePoint(1, 2, F(-5), 0, false), 2);
    EXPECT_EQ(p->Points()[1].handleModes, kHandlesAutomatic);
    EXPECT_EQ(p->Points()[0].handleModes, kHandlesFixed);
    EXPECT_TRUE(p->Points()[1].marks & kPointSelected);
}

TEST_F(PathEditTest, SmoothPointSplitsTheCurveKeepingItsShape) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}}));
    p->Points()[0].out = {F(0), F(60)};
    p->Points()[1].in = {F(100), F(60)};
    CubicPts original;
    p->GetSegment(0, original.p);
    // The position given is 15 points above the curve. The new point goes on the curve instead: at
    // t = 0.5 the height is 3/4 of the handle height 60, which is 45.
    p->SmoothPoint(0, 2, F(50), F(60));
    ASSERT_EQ(p->GetPointCount(), 3);
    EXPECT_NEAR(D(p->Points()[1].anchor.x), 50, 0.01);
    EXPECT_NEAR(D(p->Points()[1].anchor.y), 45, 0.01);
    // Both halves trace the original curve.
    for (int16_t s = 0; s < 2; ++s) {
        CubicPts half;
        p->GetSegment(s, half.p);
        for (double t = 0; t <= 1; t += 0.25) {
            const Dbl h = Eval(half, t);
            // Half s covers the original from s/2 to (s + 1)/2, so its parameter t corresponds to
            // (s + t)/2. For the second half, t = 0.5 is compared with the original at 0.75.
            const Dbl o = Eval(original, (s + t) / 2);
            EXPECT_NEAR(h.x, o.x, 0.01);
            EXPECT_NEAR(h.y, o.y, 0.01);
        }
    }
}

TEST_F(PathEditTest, DeselectingTheStartOfASelectedSegment) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
    p->Points()[0].marks = kPointSelected | kPointSegStart;
    p->Points()[1].marks = kPointSelected | kPointSegEnd;
    p->Points()[2].marks = kPointSelected | kPointSegEnd | kPointSegStart;
    p->Points()[3].marks = kPointSelected | kPointSegEnd;
    // Point 1 was selected merely as the end of the segment that starts at point 0. When that
    // segment goes, its end mark and its selection go too.
    p->MarkSelected(0, false);
    EXPECT_FALSE(p->Points()[1].marks & kPointSelected);
    EXPECT_FALSE(p->Points()[1].marks & kPointSegEnd);
    p->MarkSelected(3, false);
    // Point 2 starts no selected segment any more but ends one.
    EXPECT_FALSE(p->Points()[2].marks & kPointSegStart);
    EXPECT_TRUE(p->Points()[2].marks & kPointSelected);
    // The result tells whether anything was selected: 254 when marks were cleared, 255 when the
    // second call finds nothing left to clear.
    EXPECT_EQ(p->DeselectAllReport(), 254);
    EXPECT_EQ(p->DeselectAllReport(), 255);
}

// --- Walking and outline tests

struct CountingSink : OutlineSink {
    int moves = 0, lines = 0, curves = 0, closes = 0;
    // The ends are kept as raw fixed values, so the last line can be compared exactly with the
    // first anchor.
    std::vector<std::pair<Fixed, Fixed>> lineEnds;
    void MoveTo(Fixed, Fixed) override { ++moves; }
    void LineTo(Fixed x, Fixed y) override {
        ++lines;
        lineEnds.emplace_back(x, y);
    }
    void CurveTo(Fixed, Fixed, Fixed, Fixed, Fixed, Fixed) override { ++curves; }
    void ClosePath() override { ++closes; }
};

TEST_F(PathEditTest, ClosedPathEndingOnItsFirstAnchor) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, true));
    // The last point repeats the first anchor, so two edges touch there. A path that returns to
    // its start in this way still counts as simple.
    EXPECT_TRUE(p->IsSimpleOutline());
    CountingSink sink;
    p->PathForAll(nullptr, sink);
    EXPECT_EQ(sink.moves, 1);
    EXPECT_EQ(sink.lines, 5);  // the closing lineto has zero length
    EXPECT_EQ(sink.lineEnds.back(), (std::pair<Fixed, Fixed>{0, 0}));
    EXPECT_EQ(sink.closes, 1);
}

TEST_F(PathEditTest, SimpleOutlineCases) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<double, double>> pts;
        bool closed;
        bool simple;
    };
    // Neighbouring edges may share their common point, but any other contact makes a closed
    // outline not simple. The spike's tip at (50, 0) just touches the bottom edge and is enough.
    // In the open crossing, the last segment passes through the first at (50, 0).
    const Case cases[] = {
        {"square", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, true},
        {"figure-eight", {{0, 0}, {100, 100}, {100, 0}, {0, 100}}, true, false},
        {"open zigzag", {{0, 0}, {10, 10}, {20, 0}, {30, 10}}, false, true},
        {"open crossing", {{0, 0}, {100, 0}, {50, 50}, {50, -50}}, false, false},
        {"triangle", {{0, 0}, {100, 0}, {50, 80}}, true, true},
        {"touching spike", {{0, 0}, {100, 0}, {100, 100}, {50, 0}, {0, 100}}, true, false},
    };
    for (const Case& c : cases) {
        OPtr<Path> p(test::Polyline(c.pts, c.closed));
        EXPECT_EQ(p->IsSimpleOutline(), c.simple) << c.name;
    }
}

TEST_F(PathEditTest, RectangleTolerance) {
    // Corners 0.04 points off are accepted. A turn of one degree lifts the far end of the
    // 100-point side by about 1.75 points, which is well beyond the tolerance.
    OPtr<Path> off(test::Polyline({{0, 0}, {100, 0.04}, {100.04, 50}, {0, 50}}, true));
    EXPECT_TRUE(off->IsRectangle());
    const double a = M_PI / 180;
    auto rot = [&](double x, double y) { return std::pair<double, double>{x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)}; };
    OPtr<Path> turned(test::Polyline({rot(0, 0), rot(100, 0), rot(100, 50), rot(0, 50)}, true));
    EXPECT_FALSE(turned->IsRectangle());
}

// Seeded random pairs of straight segments against the analytic line
// intersection.
TEST_F(PathEditTest, CurveIntersectionMatchesLineIntersection) {
    // The seed makes a run repeatable, but the standard does not fix how the distribution maps the
    // engine's numbers. Another library can give other segments, so the crossing count below has
    // to be a loose lower bound.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coord(-500, 500);
    int crossings = 0;
    for (int k = 0; k < 300; ++k) {
        const double ax = coord(rng), ay = coord(rng), bx = coord(rng), by = coord(rng);
        const double cx = coord(rng), cy = coord(rng), dx = coord(rng), dy = coord(rng);
        // A straight segment is written as a cubic whose handles sit on their anchors. It traces
        // the line exactly but moves slowly near the ends.
        const CubicPts s = Cubic(ax, ay, ax, ay, bx, by, bx, by);
        const CubicPts t = Cubic(cx, cy, cx, cy, dx, dy, dx, dy);
        // This is the cross product of the two directions. Near zero the lines are parallel and
        // the divisions below would blow up, so such a pair is skipped. u and v are then the
        // positions of the crossing along the first and second segment, and both must lie between
        // 0 and 1 for a hit.
        const double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
        if (std::fabs(den) < 1e-3)
            continue;
        const double u = ((cx - ax) * (dy - cy) - (cy - ay) * (dx - cx)) / den;
        const double v = ((cx - ax) * (by - ay) - (cy - ay) * (bx - ax)) / den;
        // Keep clear of the ends, where the answer depends on the tolerance.
        const bool inside = u > 0.01 && u < 0.99 && v > 0.01 && v < 0.99;
        const bool outside = u < -0.01 || u > 1.01 || v < -0.01 || v > 1.01;
        if (!inside && !outside)
            continue;
        Fixed ta[4], tb[4];
        const int n = CubicIntersect(s, t, ta, tb, 4);
        if (outside) {
            EXPECT_EQ(n, 0) << k;
            continue;
        }
        ++crossings;
        ASSERT_EQ(n, 1) << k;
        // The same point on both segments (the parameter of a straight cubic
        // with retracted handles is not proportional to length).
        const Dbl p = Eval(s, D(ta[0])), q = Eval(t, D(tb[0]));
        EXPECT_NEAR(p.x, q.x, 0.05) << k;
        EXPECT_NEAR(p.y, q.y, 0.05) << k;
        EXPECT_NEAR(p.x, ax + u * (bx - ax), 0.05) << k;
    }
    // Pairs near the ends or nearly parallel are skipped, so without this count the test could
    // pass having checked no crossing at all.
    EXPECT_GT(crossings, 20);
}

TEST_F(PathEditTest, NearestParameterIsALocalMinimum) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-200, 200);
    int exact = 0;
    for (int k = 0; k < 100; ++k) {
        const CubicPts c = Cubic(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng),
                                 coord(rng));
        // The target is taken from the curve itself, so a distance of zero can be reached and any
        // remaining distance means that the search stopped in another minimum.
        const Dbl target = Eval(c, std::uniform_real_distribution<double>(0, 1)(rng));
        const Fixed t = CubicNearestT(c, {F(target.x), F(target.y)});
        // Clamping lets the probes 0.002 to either side run past the ends: at t = 0 the lower
        // probe is measured at 0 again, so a result at an end still counts as a minimum.
        auto dist = [&](double u) {
            const Dbl q = Eval(c, std::clamp(u, 0.0, 1.0));
            return std::hypot(q.x - target.x, q.y - target.y);
        };
        // The stepping search ends in a minimum of the distance, which for
        // most curves is the target itself.
        EXPECT_LE(dist(D(t)), dist(D(t) - 0.002) + 1e-3) << k;
        EXPECT_LE(dist(D(t)), dist(D(t) + 0.002) + 1e-3) << k;
        if (dist(D(t)) < 0.01)
            ++exact;
    }
    EXPECT_GT(exact, 60);
}

// --- Hits

TEST_F(PathEditTest, HitSquareIncludesItsEdges) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}, {100, 100}}));
    const Fixed tol = F(3);
    // The hit area of a point is a square of half-width 3, measured per axis, so its corner 3
    // right and 3 below is still inside. The result is the one-based point number.
    EXPECT_EQ(p->HitTestLocal({F(103), F(-3)}, tol, nullptr), 2);
    EXPECT_EQ(p->HitTestLocal({F(103) + 1, F(0)}, tol, nullptr), 0);
    // The second anchor is out of reach, so the segment from it answers. Segment hits carry
    // 0x1000000 plus a zero-based segment index, unlike the one-based number of a point hit.
    EXPECT_EQ(p->HitTestLocal({F(103), F(50)}, tol, nullptr), 0x1000000 + 1);
    EXPECT_EQ(p->HitTestLocal({F(104), F(-4)}, tol, nullptr), 0);
    Fixed t = -1;
    EXPECT_EQ(p->HitTestLocal({F(50), F(2)}, tol, &t), 0x1000000);
    EXPECT_NEAR(D(t), 0.5, 0.01);
}

TEST_F(PathEditTest, SegmentPartCodesClampTheParameter) {
    EXPECT_EQ(SegmentPartT(SegmentPartCode(0, 0)), 6400);  // 0.098, not 0
    // The parameter is held between 6400 and 59136, which are 25/256 and 231/256, so a code made
    // at either end of a segment does not decode to exactly 0 or 1. Values in between such as one
    // half come back unchanged.
    EXPECT_EQ(SegmentPartT(SegmentPartCode(0, kFixedOne)), 59136);
    const int32_t code = SegmentPartCode(4, kFixedHalf);
    // Segment index 4 is stored one-based as 5, both in the low twelve bits and in the four bits
    // above them. The whole code must also stay positive as a signed 32-bit value.
    EXPECT_EQ(code & 0xFFF, 5);
    EXPECT_EQ(code & 0xF000, 0x5000);
    EXPECT_EQ(SegmentPartT(code), kFixedHalf);
    EXPECT_GT(code, 0);
}

// --- Reshape

TEST_F(PathEditTest, ArcSineTable) {
    // The argument is a 16.16 ratio and the result 16.16 degrees: 32768 is 0.5, whose arcsine is
    // exactly 30. The function is odd, and the arccosine of the same value is 90 - 30 = 60. The
    // value 0.7 is allowed an error of 0.01 degrees.
    EXPECT_EQ(FixedArcSinDeg(32768), 30 * kFixedOne);
    EXPECT_EQ(FixedArcSinDeg(0), 0);
    EXPECT_EQ(FixedArcSinDeg(kFixedOne), kFixed90);
    EXPECT_EQ(FixedArcSinDeg(-kFixedOne), -kFixed90);
    EXPECT_EQ(FixedArcSinDeg(-32768), -30 * kFixedOne);
    EXPECT_EQ(FixedArcCosDeg(32768), 60 * kFixedOne);
    EXPECT_NEAR(D(FixedArcSinDeg(F(0.7))), std::asin(0.7) * 180 / M_PI, 0.01);
}

TEST_F(PathEditTest, DraggingAStraightSegmentsMiddle) {
    const CubicPts c = Cubic(0, 0, 0, 0, 100, 0, 100, 0);
    // The grabbed point is (50, 0) and the pointer goes to (50, 10). The handles start retracted
    // and so give no direction to slide along, yet the curve must still reach the pointer with
    // both anchors left in place. If both inner points rose equally, they would need 10 / 0.75 =
    // 13.33 points.
    const FixedPoint s = CubicPointAt(c, kFixedHalf);
    const FixedPoint e{s.x, s.y + F(10)};
    CubicPts out;
    ReshapeCubic(c, kFixedHalf, s, e, &out);
    const Dbl m = Eval(out, 0.5);
    EXPECT_NEAR(m.x, D(e.x), 0.001);
    EXPECT_NEAR(m.y, D(e.y), 0.001);
    EXPECT_EQ(out.p[0], c.p[0]);
    EXPECT_EQ(out.p[3], c.p[3]);
}

TEST_F(PathEditTest, GrabNearAnEndMovesItRigidly) {
    const CubicPts c = Cubic(0, 0, 10, 40, 90, 40, 100, 0);
    // Clearing the low eight bits leaves a multiple of 1/256: 0.995 becomes 254/256, about 0.992.
    const Fixed t = static_cast<Fixed>(0.995 * kUnit) & ~0xFF;
    const FixedPoint s = CubicPointAt(c, t);
    CubicPts out;
    ReshapeCubic(c, t, s, {s.x + F(5), s.y + F(7)}, &out);
    // This close to the end, the last anchor itself jumps to the pointer. Its handle keeps the
    // same offset from it, and the other anchor and handle do not change at all.
    EXPECT_EQ(out.p[3], (FixedPoint{s.x + F(5), s.y + F(7)}));
    EXPECT_EQ(out.p[2].x - out.p[3].x, c.p[2].x - c.p[3].x);
    EXPECT_EQ(out.p[2].y - out.p[3].y, c.p[2].y - c.p[3].y);
    EXPECT_EQ(out.p[0], c.p[0]);
    EXPECT_EQ(out.p[1], c.p[1]);
}

TEST_F(PathEditTest, ParallelHandlesSlideAlongTheirLines) {
    const CubicPts c = Cubic(0, 0, 0, 50, 100, 50, 100, 0);
    const FixedPoint s = CubicPointAt(c, kFixedHalf);
    CubicPts out;
    ReshapeCubic(c, kFixedHalf, s, {s.x, s.y + F(6)}, &out);
    // Both handles are vertical, so they may change in length but not in direction, which keeps
    // their x. The middle has to rise from 37.5 to 43.5; if both handles grow equally, that takes
    // them from 50 to 58.
    EXPECT_EQ(out.p[1].x, 0);
    EXPECT_EQ(out.p[2].x, F(100));
    EXPECT_GT(out.p[1].y, F(50));
}

TEST_F(PathEditTest, ReshapePassesThroughThePointerWithinItsLimits) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> coord(-300, 300);
    std::uniform_real_distribution<double> dir(-1, 1);
    int exact = 0;
    for (int k = 0; k < 400; ++k) {
        const CubicPts c = Cubic(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng),
                                 coord(rng));
        // The parameter is a multiple of 1/256 from 10/256 to 245/256. That stays away from the
        // ends, where a grab moves the anchor instead of bending the curve.
        const Fixed t = static_cast<Fixed>(std::uniform_int_distribution<int>(10, 245)(rng) << 8);
        const double drag = (k % 2) ? 1.0 : 10.0;
        const double a = dir(rng) * M_PI;
        const FixedPoint s = CubicPointAt(c, t);
        const FixedPoint e{s.x + F(drag * std::cos(a)), s.y + F(drag * std::sin(a))};
        CubicPts out;
        ReshapeCubic(c, t, s, e, &out);
        // A handle may change its length by a bounded amount that depends on the drag: 4 times a
        // drag of 10 allows 40 points, 8 times a drag of 1 allows 8. A curve that would need more
        // misses the pointer, which is why the count of exact results below asks for a share and
        // not for all 400.
        const double limit = drag >= 5 ? 4 * drag : 8 * drag;
        for (int h = 1; h <= 2; ++h) {
            const int anchor = h == 1 ? 0 : 3;
            const double before = std::hypot(D(c.p[h].x - c.p[anchor].x), D(c.p[h].y - c.p[anchor].y));
            const double after = std::hypot(D(out.p[h].x - out.p[anchor].x), D(out.p[h].y - out.p[anchor].y));
            EXPECT_LE(std::fabs(after - before), limit + 0.01) << k;
        }
        const Dbl at = Eval(out, D(t));
        if (std::hypot(at.x - D(e.x), at.y - D(e.y)) < 0.01)
            ++exact;
    }
    // Most reshapes reach the pointer exactly; the rest were limited.
    EXPECT_GT(exact, 120);
}

// --- Restructuring

TEST_F(PathEditTest, SplittingAClosedPathAtOnePoint) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true));
    p->Points()[2].marks |= kPointSelected;
    // Cutting a closed path at one point opens it without losing an edge. The four points become
    // five, because the cut point now stands at both ends.
    OPtr<Object> result(p->SplitAtSelection());
    auto* list = ObjectCast<List>(result.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 1);
    auto* piece = static_cast<Path*>(list->At(0));
    ASSERT_EQ(piece->GetPointCount(), 5);
    EXPECT_FALSE(piece->IsClosed());
    // The first copy of the cut point is shifted by 1024 units, 1/64 of a point, so the two ends
    // of the opened path do not coincide.
    EXPECT_EQ(piece->Points()[0].anchor, (FixedPoint{F(100) + 1024, F(100)}));
    EXPECT_EQ(piece->Points()[4].anchor, (FixedPoint{F(100), F(100)}));
    OPtr<Path> none(test::Polyline({{0, 0}, {1, 1}}));
    // With nothing selected there is no list: the path itself comes back, so a caller has to be
    // ready for either kind of result.
    EXPECT_EQ(none->SplitAtSelection(), none.get());
}

TEST_F(PathEditTest, SplittingAnOpenPathAtTwoPoints) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}));
    p->Points()[1].marks |= kPointSelected;
    p->Points()[3].marks |= kPointSelected;
    OPtr<Object> result(p->SplitAtSelection());
    auto* list = ObjectCast<List>(result.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3);
    // Each cut point belongs to the pieces on both sides. Points 0-1, 1-3 and 3-4 make 2 + 3 + 2 =
    // 7, which is the five original points plus two repeats.
    const int16_t sizes[] = {2, 3, 2};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<Path*>(list->At(i))->GetPointCount(), sizes[i]) << i;
}

TEST_F(PathEditTest, ReversingKeepsAClosedPathsFirstPoint) {
    OPtr<Path> closed(test::Polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, true));
    closed->Points()[1].out = {F(1), F(5)};
    closed->Points()[1].handleModes = 0x0B;  // in fixed, out automatic
    // Reversing exchanges the in and out handles of every point as well as the order. A closed
    // path keeps its first point, so old point 1 becomes point 3, while an open path starts from
    // its old last point.
    closed->ReverseDirection();
    const double xs[] = {0, 3, 2, 1};
    for (int16_t i = 0; i < 4; ++i)
        EXPECT_EQ(closed->Points()[i].anchor.x, F(xs[i])) << i;
    EXPECT_EQ(closed->Points()[3].in, (FixedPoint{F(1), F(5)}));
    // The two three-bit halves of the modes change places with the handles: binary 001 011 becomes
    // 011 001, that is 0x0B becomes 0x19.
    EXPECT_EQ(closed->Points()[3].handleModes, 0x19);
    OPtr<Path> open(test::Polyline({{0, 0}, {1, 0}, {2, 0}}));
    open->ReverseDirection();
    EXPECT_EQ(open->Points()[0].anchor.x, F(2));
    EXPECT_EQ(open->Points()[2].anchor.x, F(0));
}

TEST_F(PathEditTest, JoiningPaths) {
    struct Case {
        int16_t mode;
        double sx, sy;  // where the source's meeting end lies
        int16_t count;
    };
    // Target (0,0)-(10,0)-(20,0); source three points.
    const Case cases[] = {
        {3, 20.001, 0, 5},  // appended, ends within the tolerance: merged
        {3, 25, 0, 6},      // appended, apart: kept
        {4, 20, 0, 5},      // reversed, appended
        {1, 0, 0, 5},       // reversed, in front
        {2, 0, 0, 5},       // in order, in front
    };
    for (const Case& c : cases) {
        OPtr<Path> target(test::Polyline({{0, 0}, {10, 0}, {20, 0}}));
        // Modes 3 and 1 meet the target with the source's first point, modes 4 and 2 with its
        // last. The source is laid out so that the meeting point is always (sx, sy). Three points
        // and three points make six, or five when the meeting ends merge.
        const bool meetIsFirst = c.mode == 3 || c.mode == 1;
        OPtr<Path> source(meetIsFirst ? test::Polyline({{c.sx, c.sy}, {c.sx + 5, 9}, {c.sx + 9, 9}})
                                      : test::Polyline({{c.sx + 9, 9}, {c.sx + 5, 9}, {c.sx, c.sy}}));
        target->AppendPath(source.get(), c.mode, F(0.01));
        EXPECT_EQ(target->GetPointCount(), c.count) << c.mode;
    }
}

TEST_F(PathEditTest, JoiningBeyond32000PointsRaises23) {
    OPtr<Path> target(test::Polyline({{0, 0}, {1, 0}}));
    OPtr<Path> source(test::Polyline({{1, 0}}));
    // The source starts with one point and gets 31997 more, 31998 in all. Its first point equals
    // the target's last, so the join merges them.
    for (int i = 1; i < 31998; ++i)
        source->AppendPoint(MakeCornerPoint(F(1 + i * 0.01), 0));
    target->AppendPath(source.get(), 3, F(0.01));  // 2 + 31998 fit; merged: 31999
    EXPECT_EQ(target->GetPointCount(), 31999);
    OPtr<Path> more(test::Polyline({{0, 0}, {0, 1}}));
    const int16_t before = more->GetPointCount();
    source->AppendPoint(MakeCornerPoint(F(5), F(5)));
    // Now the source has 31999 points, and 2 + 31999 = 32001 is over the limit. The error has to
    // come before the target is changed, which the unchanged count afterwards confirms.
    EXPECT_EQ(ErrorOf([&] { more->AppendPath(source.get(), 3, F(0.01)); }), err::kPathTooBig);
    EXPECT_EQ(more->GetPointCount(), before);
}

TEST_F(PathEditTest, NearestEndsPairing) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}}));
    struct Case {
        std::pair<double, double> a, b;
        int16_t mode;
    };
    // The modes are the ones that AppendPath takes, so the result can be passed straight on to it.
    // In the first case the other path's last point, (-5, 0), is nearest to this path's first,
    // which is mode 2. The gap is 5 in every case.
    const Case cases[] = {
        {{-50, 0}, {-5, 0}, 2}, {{-5, 0}, {-50, 0}, 1}, {{150, 0}, {105, 0}, 4}, {{105, 0}, {150, 0}, 3}};
    for (const Case& c : cases) {
        OPtr<Path> o(test::Polyline({c.a, c.b}));
        Fixed d = 0;
        EXPECT_EQ(p->NearestEnds(o.get(), &d), c.mode);
        EXPECT_EQ(d, F(5));
    }
}

TEST_F(PathEditTest, ClosingWhenTheEndsMeet) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}, {100, 100}, {0.5, 0.5}}));
    p->Points()[3].in = {F(0.5), F(10.5)};
    EXPECT_FALSE(p->EndsMeet(F(0.4)));
    // The tolerance applies per axis. The ends are 0.5 apart in x and in y, so 0.5 is enough
    // although the direct distance is about 0.71.
    EXPECT_TRUE(p->EndsMeet(F(0.5)));
    // The last point is dropped and its in handle moves to the first point. The handle is shifted
    // with its anchor by (-0.5, -0.5), so (0.5, 10.5) becomes (0, 10).
    p->CloseIfEndsMeet(F(0.5));
    EXPECT_TRUE(p->IsClosed());
    ASSERT_EQ(p->GetPointCount(), 3);
    EXPECT_EQ(p->Points()[0].in, (FixedPoint{0, F(10)}));
}

TEST_F(PathEditTest, DeletingTheOnlySelectedLastPointSelectsTheNewLast) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}, {20, 0}}));
    p->Points()[2].marks |= kPointSelected;
    OPtr<Element> copy(p->CopyMinusSelectedPoints());
    auto* q = static_cast<Path*>(copy.get());
    // The original is left as it is and a shortened copy is returned. Passing the selection on to
    // the new last point means that a repeated delete has something to work on.
    ASSERT_EQ(q->GetPointCount(), 2);
    EXPECT_TRUE(q->Points()[1].marks & kPointSelected);
    // When every point is selected, no path would remain, and the result is null instead of an
    // empty path.
    p->SelectAllPoints(true);
    EXPECT_EQ(p->CopyMinusSelectedPoints(), nullptr);
}

TEST_F(PathEditTest, RemovingDuplicatePointsKeepsTheLastOutHandle) {
    OPtr<Path> p(test::Polyline({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 0}}));
    // The handle belongs to the second point of the first run. The merged point leaves along the
    // curve that followed the run, so it must take the out handle of the last duplicate.
    p->Points()[1].out = {F(3), F(3)};
    p->RemoveDuplicatePoints();
    ASSERT_EQ(p->GetPointCount(), 2);
    EXPECT_EQ(p->Points()[0].out, (FixedPoint{F(3), F(3)}));
}

TEST_F(PathEditTest, SplitSubpathsDropsSelectedSegments) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}));
    // These marks select the segment between points 1 and 2. That segment vanishes, but both its
    // end points stay, which leaves pieces of 2 and 3 points.
    p->Points()[1].marks |= kPointSelected | kPointSegStart;
    p->Points()[2].marks |= kPointSelected | kPointSegEnd;
    OPtr<List> list(p->SplitSubpaths());
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(static_cast<Path*>(list->At(0))->GetPointCount(), 2);
    EXPECT_EQ(static_cast<Path*>(list->At(1))->GetPointCount(), 3);
    OPtr<List> marked(p->SplitAtMarkedSegments());
    ASSERT_EQ(marked->Count(), 2);
}

TEST_F(PathEditTest, CleanupMergesPointsAndFindsSmoothOnes) {
    OPtr<Path> p(test::Polyline({{0, 0}, {50, 0}, {50, 0}, {100, 50}, {0, 0}}, true));
    p->Points()[2].out = {F(60), F(0)};
    p->Points()[3].in = {F(100), F(40)};
    p->Points()[3].out = {F(100), F(60)};
    p->Points()[4].in = {F(3), F(4)};
    // Two pairs are merged: the points at (50, 0), where the second one's out handle survives, and
    // the last point with the first, because the path is closed. In that pair the first point
    // takes over the last one's in handle. Five points become three.
    p->Cleanup();
    ASSERT_EQ(p->GetPointCount(), 3);
    EXPECT_EQ(p->Points()[1].out, (FixedPoint{F(60), F(0)}));
    EXPECT_EQ(p->Points()[0].in, (FixedPoint{F(3), F(4)}));
    // The mask keeps the kind proper, since the bits above it hold a width. Handles at (100, 40)
    // and (100, 60) lie in line with the anchor (100, 50), so the former corner is now a curve
    // point.
    EXPECT_EQ(p->Points()[2].kind & 0xF, 2);  // handles in line with the anchor
    EXPECT_EQ(p->Points()[1].kind & 0xF, 0);
}

TEST_F(PathEditTest, CopyFromIndexWraps) {
    OPtr<Path> p(test::Polyline({{0, 0}, {1, 0}, {2, 0}}, true));
    OPtr<Path> q(p->CopyFromIndex(2));
    EXPECT_EQ(q->Points()[0].anchor.x, F(2));
    EXPECT_EQ(q->Points()[1].anchor.x, F(0));
    EXPECT_TRUE(q->IsClosed());
}

// --- Builder

TEST_F(PathEditTest, BuilderWalksARectangle) {
    OPtr<Path> p(test::RectPath(0, 0, 30, 20));
    // The builder works on one current buffer shared by all its functions, so a buffer has to be
    // made before the sink is used. Detaching clears the current buffer and leaves the caller to
    // free the one returned.
    PathBuilderNew();
    PathBuilderSink sink;
    p->PathForAll(nullptr, sink);
    PathBuilderBuffer* b = PathBuilderDetach();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(PathBuilderCurrent(), nullptr);
    // The fifth point is the return to the start. The total length is the perimeter, 2 * (30 + 20)
    // = 100, and the current point ends where the first one is.
    EXPECT_EQ(b->count, 5);
    EXPECT_EQ(b->totalLength, F(100));
    EXPECT_EQ(b->closed, 1);
    EXPECT_EQ(b->current, b->first);
    PathBuilderFree(b);
}

TEST_F(PathEditTest, BuilderSeparatesSubpathsAndGrows) {
    PathBuilderNew();
    PathBuilderMoveTo(0, 0);
    PathBuilderLineTo(F(10), 0);
    PathBuilderMoveTo(F(20), 0);
    for (int i = 1; i <= 100; ++i)
        PathBuilderLineTo(F(20 + i), 0);
    PathBuilderBuffer* b = PathBuilderDetach();
    // Two points, one separator, the second start and 100 line ends make 104. The separator takes
    // a place in the point array, so code that walks the points must skip it and not treat it as a
    // position.
    ASSERT_EQ(b->count, 104);
    EXPECT_EQ(b->points[2].x, kPathBuilderSeparator);
    EXPECT_EQ(b->points[2].y, kPathBuilderSeparator);
    // Entry i is the length from point i to point i + 1. The steps into and out of the separator
    // count as zero, which keeps the gap between the subpaths out of the total of 10 + 100.
    EXPECT_EQ(b->lengths[1], 0);
    EXPECT_EQ(b->lengths[2], 0);
    EXPECT_EQ(b->lengths[0], F(10));
    EXPECT_EQ(b->capacity, 200);
    EXPECT_EQ(b->totalLength, F(110));
    // The copy is a buffer of its own and needs its own free; freeing null is accepted.
    PathBuilderBuffer* copy = PathBuilderCopy(b);
    EXPECT_EQ(copy->count, 104);
    PathBuilderFree(b);
    PathBuilderFree(copy);
    PathBuilderFree(nullptr);
}

TEST_F(PathEditTest, BuilderFlattensACurveOntoTheCurve) {
    const CubicPts c = Cubic(0, 0, 0, 300, 400, 300, 400, 0);
    PathBuilderNew();
    PathBuilderMoveTo(c.p[0].x, c.p[0].y);
    PathBuilderCurveTo(c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y, c.p[3].x, c.p[3].y);
    PathBuilderBuffer* b = PathBuilderDetach();
    EXPECT_LE(b->count - 1, 64);
    EXPECT_GT(b->count, 8);
    EXPECT_EQ(b->points[static_cast<size_t>(b->count - 1)], c.p[3]);
    // Every flattened point lies on the curve (at a dyadic parameter).
    for (int32_t i = 1; i < b->count; ++i) {
        double best = 1e9;
        // Halving a curve gives parameters such as 1/2, 1/4 and so on down to 1/64, all of which
        // are among these samples. A flattened point that is on the curve therefore coincides with
        // one of them within rounding.
        for (int k = 0; k <= 64; ++k) {
            const Dbl q = Eval(c, k / 64.0);
            best = std::min(best, std::hypot(q.x - D(b->points[static_cast<size_t>(i)].x),
                                             q.y - D(b->points[static_cast<size_t>(i)].y)));
        }
        EXPECT_LT(best, 0.01) << i;
    }
    PathBuilderFree(b);
}

TEST_F(PathEditTest, BuilderSaveAndRestore) {
    PathBuilderNew();
    PathBuilderMoveTo(F(1), F(1));
    PathBuilderState state;
    // Saving moves the buffer into the state and leaves no current one, so the line that follows
    // must not be added. The count of 1 after the restore shows that the buffer came back as it
    // was.
    PathBuilderSave(&state);
    EXPECT_EQ(PathBuilderCurrent(), nullptr);
    PathBuilderLineTo(F(2), F(2));  // no current buffer: ignored
    PathBuilderRestore(state);
    ASSERT_NE(PathBuilderCurrent(), nullptr);
    EXPECT_EQ(PathBuilderCurrent()->count, 1);
    PathBuilderDiscard();
    EXPECT_EQ(PathBuilderCurrent(), nullptr);
}

// --- Long paths

// The strips of a closed 2000-gon cover the polygon: their areas add up to
// the shoelace area of its anchors.
TEST_F(PathEditTest, LongClosedPathIsCutIntoStripsOfTheSameArea) {
    OPtr<Group> holder(NewGroup());
    OPtr<Path> ring(NewPath());
    for (int i = 0; i < 2000; ++i) {
        const double a = 2 * M_PI * i / 2000;
        ring->AppendPoint(MakeCornerPoint(F(100 * std::cos(a)), F(100 * std::sin(a))));
    }
    ring->SetClosed(true, false);
    holder->InsertElem(ring.get(), kAppendIndex);
    auto area = [](Path* p) {
        double s = 0;
        const int16_t n = p->GetPointCount();
        for (int16_t i = 0; i < n; ++i) {
            // The modulo joins the last point to the first, so the area is that of a closed
            // polygon.
            const FixedPoint a = p->Points()[i].anchor, b = p->Points()[(i + 1) % n].anchor;
            s += D(a.x) * D(b.y) - D(b.x) * D(a.y);
        }
        return std::fabs(s) / 2;
    };
    Group* pieces = ring->SplitLongPath();
    // The group is used long after the Release below. It stays valid because held already keeps
    // it, so these two lines must stay in this order.
    OPtr<Group> held(pieces);
    pieces->Release();
    // The integer division gives 2, so three pieces are expected.
    ASSERT_EQ(pieces->GetCount(), 2000 / 800 + 1);
    double total = 0;
    for (int16_t i = 0; i < pieces->GetCount(); ++i) {
        auto* piece = ObjectCast<Path>(pieces->GetElem(i));
        ASSERT_NE(piece, nullptr);
        EXPECT_LE(piece->GetPointCount(), 1000);
        EXPECT_EQ(piece->GetParent(), pieces);
        total += area(piece);
    }
    // Each piece contributes its absolute area, so strips that overlapped or left a gap would
    // change the sum. The polygon itself is about 0.05 smaller than the circle, well within the 5
    // allowed in the second check.
    EXPECT_NEAR(total, area(ring.get()), 0.5);
    EXPECT_NEAR(total, M_PI * 100 * 100, 5);
}

// --- Envelope overrides

struct FramingEnv : DrawEnv {
    // Nothing is drawn: the test reads how often a figure was framed and how many points the last
    // one had.
    int frames = 0;
    int16_t points = 0;
    void DrawHandle(int16_t, Fixed, Fixed) override {}
    void FramePolygon(const FixedPoint*, int32_t) override {}
    void FramePath(Element* figure, const FixedMatrix*, int32_t) override {
        ++frames;
        points = figure->GetPointCount();
    }
};

TEST_F(PathEditTest, MovePointToSetsThePointAndFramesItsSegments) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}, {20, 0}}));
    PathPoint moved = MakeCornerPoint(F(10), F(5));
    FramingEnv env;
    // The point number is one-based, so 2 changes index 1. The framed figure has three points
    // because it consists of the moved point and the neighbours on both sides, that is, the two
    // segments that change.
    p->MovePointTo(moved, 2, &env);
    EXPECT_EQ(p->Points()[1].anchor, (FixedPoint{F(10), F(5)}));
    EXPECT_EQ(env.frames, 1);
    EXPECT_EQ(env.points, 3);
}

TEST_F(PathEditTest, EnvelopesAreNotCutAndKeepTheirRebuildSetting) {
    OPtr<Path> r(test::RectPath(0, 0, 60, 30));
    OPtr<Envelope> envelope = test::EnvelopeOver(r.get());
    EXPECT_EQ(envelope->SplitSubpaths(), nullptr);
    ASSERT_TRUE(envelope->GetAutoRebuild());
    PathPoint p = envelope->Points()[0];
    // Both handles move with the anchor, so the point shifts as a whole and its curve keeps its
    // direction there.
    p.anchor.x -= F(5);
    p.in.x -= F(5);
    p.out.x -= F(5);
    envelope->MovePointTo(p, 1, nullptr);
    EXPECT_TRUE(envelope->GetAutoRebuild());
    EXPECT_EQ(envelope->Points()[0].anchor.x, p.anchor.x);
    // SetPointAt counts from 0 while MovePointTo above counts from 1, so both calls address the
    // same point.
    envelope->SetPointAt(0, p.anchor, p.in, p.out, 1);
    EXPECT_EQ(envelope->Points()[0].handleModes, kHandlesFixed);
}

// --- Calligraphic outlines

TEST_F(PathEditTest, NibAcrossAStraightLineGivesAParallelogram) {
    OPtr<Path> line(test::Polyline({{0, 0}, {100, 0}}));
    OPtr<Path> outline = CalligraphicOutline(line.get(), F(10), F(90));
    ASSERT_EQ(outline->GetPointCount(), 4);
    EXPECT_TRUE(outline->IsClosed());
    // The nib stands upright across the line and reaches 5 points to each side. The outline runs
    // forward along the upper side and back along the lower one.
    const double expected[4][2] = {{0, 5}, {100, 5}, {100, -5}, {0, -5}};
    for (int16_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(D(outline->Points()[i].anchor.x), expected[i][0], 0.001) << i;
        EXPECT_NEAR(D(outline->Points()[i].anchor.y), expected[i][1], 0.001) << i;
    }
}

TEST_F(PathEditTest, NibAlongAStraightLineGivesAZeroWidthOutline) {
    OPtr<Path> line(test::Polyline({{0, 0}, {50, 0}, {100, 0}}));
    OPtr<Path> outline = CalligraphicOutline(line.get(), F(10), 0);
    ASSERT_GE(outline->GetPointCount(), 2);
    for (int16_t i = 0; i < outline->GetPointCount(); ++i) {
        EXPECT_EQ(outline->Points()[i].anchor.y, 0) << i;
        // The wrap to index 0 also checks the closing edge. An outline of no width easily ends up
        // with repeated anchors, and none may remain.
        const int16_t next = static_cast<int16_t>((i + 1) % outline->GetPointCount());
        EXPECT_NE(outline->Points()[i].anchor, outline->Points()[next].anchor) << i;
    }
}

TEST_F(PathEditTest, NibSidesSwapWhereTheCurveTurnsParallel) {
    // An arch: its direction turns through the horizontal nib's direction
    // at the top, where the edges swap.
    OPtr<Path> arch(test::Polyline({{0, 0}, {100, 0}}));
    arch->Points()[0].out = {F(0), F(80)};
    arch->Points()[1].in = {F(100), F(80)};
    OPtr<Path> outline = CalligraphicOutline(arch.get(), F(10), 0);
    int cuspPoints = 0;
    for (int16_t i = 0; i < outline->GetPointCount(); ++i)
        if (outline->Points()[i].marks & kPointNew)
            ++cuspPoints;
    // Two pairs of cusp points; the pair whose sides cross makes a loop,
    // which is cut at the crossing, where its two points merge.
    EXPECT_EQ(cuspPoints, 3);
    EXPECT_TRUE(outline->IsSimpleOutline());
    // Per-point widths: kind bits 4-15 hold whole points.
    OPtr<Path> pressed(test::Polyline({{0, 0}, {100, 0}}));
    // The shift leaves the low four bits, the point's kind, at 0. The stored number is the full
    // nib width at that point.
    pressed->Points()[0].kind = static_cast<int16_t>(4 << 4);
    pressed->Points()[1].kind = static_cast<int16_t>(8 << 4);
    // With widths stored in the points, the nib width passed in is 0. Half of each stored width
    // lies on either side of the line: 2 for a width of 4, and 4 for a width of 8.
    OPtr<Path> varying = CalligraphicOutline(pressed.get(), 0, F(90));
    ASSERT_EQ(varying->GetPointCount(), 4);
    EXPECT_NEAR(D(varying->Points()[0].anchor.y), 2, 0.001);
    EXPECT_NEAR(D(varying->Points()[1].anchor.y), 4, 0.001);
}

}  // namespace iw::pathedit_test
