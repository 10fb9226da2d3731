/*
 * Checks two path queries: finding which segment of a path a point lies on, and finding where a
 * ray from a point on a path meets the outline of its stroke. Both name a position by a node index
 * and a fraction t, where index n is the segment that ends at node n, counted from 1. The circle
 * test feeds the index and t from the first query into the second. Expected values are worked out
 * by hand from half the stroke width. A last test covers the mapping from stroke values to join
 * and cap codes.
 */
#include "Core/Geometry/StrokePoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Geometry/PathOffset.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class StrokePointTest : public PathLibraryTest {};

// Builds an open path in which pts[i] becomes node i + 1, so the segment from pts[0] to pts[1] has
// index 2. The list must not be empty, because pts[0] is read without a check.
PHandle* Polyline(std::vector<Pt> pts) {
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, F(pts[0].x), F(pts[0].y));
    for (size_t i = 1; i < pts.size(); ++i) PHandleLineTo(ph, F(pts[i].x), F(pts[i].y));
    return ph;
}

TEST_F(StrokePointTest, FindPathPointWithinOneUnit) {
    struct Case {
        const char* label;
        std::vector<Pt> line;
        Pt point;
        bool found;
        double t, distance;
    };
    // The t of the first row is measured level with the point, not at the foot of the
    // perpendicular: (5, 5.5) matches (5.5, 5.5) on the diagonal, giving 0.55 where the
    // perpendicular would give 0.525.
    const Case cases[] = {
        {"half a unit from the diagonal", {{0, 0}, {10, 10}}, {5, 5.5}, true, 0.55, 0.5},
        {"a unit and a half away", {{0, 0}, {10, 10}}, {5, 6.5}, false, 0, 0},
        {"above a horizontal segment, outside its box", {{0, 0}, {10, 0}}, {5, 0.5}, false, 0, 0},
        {"on a horizontal segment", {{0, 0}, {10, 0}}, {5, 0}, true, 0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        PHandle* ph = Polyline(c.line);
        int32_t index = 0;
        Fixed t = 0;
        // A wrong answer here ends the whole test, so the remaining rows are not tried.
        ASSERT_EQ(FindPathPoint(ph, {F(c.point.x), F(c.point.y)}, index, t), c.found);
        if (c.found) {
            EXPECT_EQ(index, 2);
            EXPECT_NEAR(FixedToDouble(t), c.t, 1e-4);
        }
    }
    // Numbering runs over the contours in list order, first nodes included:
    // the newest contour (a square) comes first with nodes 1 to 5.
    PHandleFreeAll();
    PHandle* two = Polyline({{0, 0}, {10, 0}, {20, 0}});
    AddPolygon(two, Square(100, 100, 10));
    int32_t index = 0;
    Fixed t = 0;
    ASSERT_TRUE(FindPathPoint(two, {F(15), F(0)}, index, t));
    // The square takes 1 to 5, and the segment from (10, 0) to (20, 0) ends at the polyline's
    // third node, giving 8. The x of 15 is halfway along it.
    EXPECT_EQ(index, 5 + 3);
    EXPECT_NEAR(FixedToDouble(t), 0.5, 1e-4);
    // A curve: a point on a circle's arc.
    PHandleFreeAll();
    PHandle* circle = PHandleNew();
    AddCircle(circle, 0, 0, 10);
    ASSERT_TRUE(FindPathPoint(circle, {F(10 * std::cos(-0.3)), F(10 * std::sin(-0.3))}, index, t));
    // Index 2 at angle -0.3 means the first arc leaves (10, 0) toward negative angles.
    EXPECT_EQ(index, 2);
}

TEST_F(StrokePointTest, RectangleStrokeEdge) {
    PHandle* rect = PathOf({Square(0, 0, 10)});  // (0,0) (0,10) (10,10) (10,0)
    FixedPoint out{0, 0};
    // Segment 3 is the top edge from (0,10) to (10,10).
    EXPECT_EQ(StrokeOutlinePoint(rect, F(4), kJoinMiter, F(4), kCapButt, 0, F(1), F(0.5), 3, out), F(2));
    // Half of the width 4 is added to the edge at y = 10, and t = 0.5 gives x = 5.
    EXPECT_EQ(out, (FixedPoint{F(5), F(12)}));
    // Straight inward from the same point: the inner edge.
    EXPECT_EQ(StrokeOutlinePoint(rect, F(4), kJoinMiter, F(4), kCapButt, 0, F(-1), F(0.5), 3, out), F(2));
    EXPECT_EQ(out, (FixedPoint{F(5), F(8)}));
    // Toward the corner: the miter point (12, 12) at 2 sqrt(2)... from (8, 10)
    // along (1, 1) the outline is met at (10, 12).
    const Fixed d = StrokeOutlinePoint(rect, F(4), kJoinMiter, F(4), kCapButt, F(1), F(1), F(0.8), 3, out);
    // The direction (1, 1) is not of unit length, yet the result is a true distance: 2.83 from (8,
    // 10) to (10, 12), not the factor 2 by which the direction is scaled.
    EXPECT_NEAR(FixedToDouble(d), 2 * std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(FixedToDouble(out.x), 10, 1e-3);
    EXPECT_NEAR(FixedToDouble(out.y), 12, 1e-3);
}

TEST_F(StrokePointTest, OpenEndsAndCaps) {
    struct Case {
        const char* label;
        int cap;
        Pt dir;
        double t;
        double distance;
        Pt at;
    };
    // The width is 3 in each row, so the sides and the square and round caps reach 1.5 from the
    // line. In the last row t = 0.9 starts at (9, 0), and the butt end at x = 10 is 1 away.
    const Case cases[] = {
        {"butt end along the line: the end itself", kCapButt, {1, 0}, 1.0, 0, {10, 0}},
        {"butt end across: the cap corner", kCapButt, {0, 1}, 1.0, 1.5, {10, 1.5}},
        {"butt end across, other side", kCapButt, {0, -1}, 1.0, 1.5, {10, -1.5}},
        {"butt start backwards: the start", kCapButt, {-1, 0}, 0.0, 0, {0, 0}},
        {"square end along the line", kCapSquare, {1, 0}, 1.0, 1.5, {11.5, 0}},
        {"round end along the line", kCapRound, {1, 0}, 1.0, 1.5, {11.5, 0}},
        {"inside the line, upward", kCapButt, {0, 1}, 0.5, 1.5, {5, 1.5}},
        {"near the end toward the cap", kCapButt, {1, 0}, 0.9, 1.0, {10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        PHandle* line = Polyline({{0, 0}, {10, 0}});
        FixedPoint out{-1, -1};
        const Fixed d = StrokeOutlinePoint(line, F(3), kJoinRound, F(4), c.cap, F(c.dir.x), F(c.dir.y), F(c.t), 2, out);
        EXPECT_NEAR(FixedToDouble(d), c.distance, 0.01);
        if (c.distance > 0 || c.cap == kCapButt) {
            EXPECT_NEAR(FixedToDouble(out.x), c.at.x, 0.01);
            EXPECT_NEAR(FixedToDouble(out.y), c.at.y, 0.01);
        }
    }
}

TEST_F(StrokePointTest, InnerSegmentsAndCurves) {
    // A polyline of six nodes: the local offsets answer.
    PHandle* zig = Polyline({{0, 0}, {10, 0}, {20, 5}, {30, 0}, {40, 5}, {50, 0}});
    FixedPoint out{0, 0};
    // Middle of segment 3 ((10,0)-(20,5)), straight along its normal.
    const double nx = -5 / std::hypot(10.0, 5.0);
    const double ny = 10 / std::hypot(10.0, 5.0);
    for (double sign : {1.0, -1.0}) {
        const Fixed d = StrokeOutlinePoint(zig, F(2), kJoinMiter, F(4), kCapButt, F(sign * nx), F(sign * ny), F(0.5), 3, out);
        EXPECT_NEAR(FixedToDouble(d), 1.0, 0.01);
        EXPECT_NEAR(FixedToDouble(out.x), 15 + sign * nx, 0.01);
        EXPECT_NEAR(FixedToDouble(out.y), 2.5 + sign * ny, 0.01);
    }
    // A circle of radius 10 stroked 2 wide: along the radius, 1 out and 1 in.
    PHandle* circle = PHandleNew();
    AddCircle(circle, 0, 0, 10);
    PHandle* copy = PHandleDuplicate(circle);
    // Counted before the stroke queries, so that the checks at the end can show they added or
    // removed no nodes.
    const int nodes = PHandleCountNodes(circle);
    int32_t index = 0;
    Fixed t = 0;
    const double a = -2.0;  // on the third arc
    ASSERT_TRUE(FindPathPoint(circle, {F(10 * std::cos(a)), F(10 * std::sin(a))}, index, t));
    for (double sign : {1.0, -1.0}) {
        const Fixed d = StrokeOutlinePoint(circle, F(2), kJoinRound, F(4), kCapButt, F(sign * std::cos(a)),
                                           F(sign * std::sin(a)), t, index, out);
        EXPECT_NEAR(FixedToDouble(d), 1.0, 0.02);
        // The distance from the centre is 11 for the outward ray and 9 for the inward one.
        EXPECT_NEAR(std::hypot(FixedToDouble(out.x), FixedToDouble(out.y)), 10 + sign, 0.02);
    }
    // The caller's path is left as it was.
    EXPECT_EQ(PHandleCountNodes(circle), nodes);
    EXPECT_EQ(PHandleCountNodes(copy), nodes);
}

TEST_F(StrokePointTest, OutOfRangeAnswers) {
    PHandle* line = Polyline({{0, 0}, {10, 0}});
    // The value (7, 7) lies on no outline used here, so finding it afterwards shows that out was
    // not written.
    FixedPoint out{7, 7};
    // The two kinds of bad input answer differently: t beyond 1 gives the far value 32000, while
    // an index past the last node gives 0.
    EXPECT_EQ(StrokeOutlinePoint(line, F(2), kJoinMiter, F(4), kCapButt, 0, F(1), F(1.5), 2, out), F(32000));
    EXPECT_EQ(StrokeOutlinePoint(line, F(2), kJoinMiter, F(4), kCapButt, 0, F(1), F(0.5), 9, out), 0);
    EXPECT_EQ(out, (FixedPoint{7, 7}));
    // A ray that meets nothing: far, out untouched.
    EXPECT_EQ(StrokeOutlinePoint(line, F(2), kJoinMiter, F(4), kCapButt, 0, 0, F(0.5), 2, out), F(32000));
    EXPECT_EQ(out, (FixedPoint{7, 7}));
    // Index 1 names the first node: the segment starting there at t = 0.
    const Fixed d = StrokeOutlinePoint(line, F(2), kJoinMiter, F(4), kCapButt, 0, F(1), F(0.7), 1, out);
    EXPECT_EQ(d, F(1));
    EXPECT_EQ(out, (FixedPoint{0, F(1)}));
}

TEST_F(StrokePointTest, JoinAndCapCodesFromTheStroke) {
    struct Case {
        int value;
        int join;
        int cap;
    };
    // Values outside 0 to 2 fall back to a bevel join and a butt cap, so 3 and -1 share the join
    // of 2 but not its square cap.
    const Case cases[] = {{0, kJoinMiter, kCapButt}, {1, kJoinRound, kCapRound}, {2, kJoinBevel, kCapSquare},
                          {3, kJoinBevel, kCapButt}, {-1, kJoinBevel, kCapButt}};
    for (const Case& c : cases) {
        EXPECT_EQ(StrokeJoinCode(c.value), c.join) << c.value;
        EXPECT_EQ(StrokeCapCode(c.value), c.cap) << c.value;
    }
}

}  // namespace
}  // namespace iw::test
