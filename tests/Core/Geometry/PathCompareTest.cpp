/*
 * Checks crossing tests, point insertion, cutting and shape matching on small outlines whose node
 * counts and coordinates can be worked out by hand. A closed contour ends with a node that repeats
 * its first, so a square starts with five nodes and a circle of four arcs likewise, and the counts
 * expected after a split build on that. F() converts units to Fixed, while bare numbers such as
 * 500 or 4096 are raw values, 65536 to the unit.
 */
#include "Core/Geometry/PathCompare.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Core/Geometry/PHandle.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class PathCompareTest : public PathLibraryTest {};

// An open path of one straight segment, used as the cutter and once as the path being cut.
PHandle* Knife(double x0, double y0, double x1, double y1) {
    PHandle* k = PHandleNew();
    PHandleMoveTo(k, F(x0), F(y0));
    PHandleLineTo(k, F(x1), F(y1));
    return k;
}

// Outlines must cross; shared area is not enough. The square from 5 to 15 crosses the big one at
// (5, 10) and (10, 5).
TEST_F(PathCompareTest, Intersects) {
    PHandle* big = PathOf({Square(0, 0, 10)});
    EXPECT_FALSE(PHandleIntersects(big, PathOf({Square(2, 2, 3)})));  // wholly inside
    EXPECT_TRUE(PHandleIntersects(big, PathOf({Square(5, 5, 10)})));
    EXPECT_FALSE(PHandleIntersects(big, PathOf({Square(20, 0, 10)})));
}

TEST_F(PathCompareTest, AddPointsAtMiddlesDoublesCurves) {
    PHandle* circle = PHandleNew();
    AddCircle(circle, 0, 0, 10);
    ASSERT_EQ(PHandleCountNodes(circle), 5);
    PHandle* more = PHandleAddPoints(circle, nullptr);
    EXPECT_EQ(PHandleCountNodes(more), 9);
    EXPECT_EQ(PHandleCountNodes(circle), 5);  // the source is untouched
    // Straight segments are split too, when not shorter than 0.01.
    PHandle* tiny = PHandleNew();
    PHandleMoveTo(tiny, 0, 0);
    PHandleLineTo(tiny, F(1), 0);
    // 500 raw units are about 0.0076, under the limit, so only the unit-long segment is split and
    // three nodes become four.
    PHandleLineTo(tiny, F(1), 500);
    EXPECT_EQ(PHandleCountNodes(PHandleAddPoints(tiny, nullptr)), 4);
}

TEST_F(PathCompareTest, AddPointsAtCrossingsMarksThem) {
    PHandle* sq = PathOf({Square(0, 0, 10)});
    PHandle* knife = Knife(5, -5, 5, 15);
    PHandle* marked = PHandleAddPoints(sq, knife);
    EXPECT_EQ(PHandleCountNodes(marked), 7);
    // The knife passed in is itself changed: the two crossings join its two end nodes.
    EXPECT_EQ(PHandleCountNodes(knife), 4);
    int marks = 0;
    for (const PNode* n = marked->contours->head; n; n = n->next) {
        // A width of 0x10000 tells an inserted crossing from the square's own nodes.
        if (n->width == 0x10000) {
            ++marks;
            EXPECT_EQ(n->anchor.x, F(5));
        }
    }
    EXPECT_EQ(marks, 2);
}

TEST_F(PathCompareTest, CutAtOnePointOpensTheContour) {
    PHandle* sq = PathOf({Square(0, 0, 10)});
    PHandle* pieces = PHandleCutAt(sq, Knife(5, 5, 5, 15));  // crosses the top edge once
    ASSERT_EQ(pieces->contourCount, 1);
    const PContour* c = pieces->contours;
    EXPECT_FALSE(ContourIsClosed(c));
    // The ends do not coincide: the tail lies 4096 raw units, 1/16 of a unit, to the right of the
    // head at the same height.
    EXPECT_EQ(c->tail->anchor.x - c->head->anchor.x, 4096);
    EXPECT_EQ(c->tail->anchor.y, c->head->anchor.y);
    EXPECT_EQ(c->group, 0);
}

TEST_F(PathCompareTest, CutInTwoGivesNumberedPieces) {
    PHandle* sq = PathOf({Square(0, 0, 10)});
    PHandle* pieces = PHandleCutAt(sq, Knife(5, -5, 5, 15));
    ASSERT_EQ(pieces->contourCount, 2);
    int group = 0;
    for (const PContour* c = pieces->contours; c; c = c->next) {
        EXPECT_EQ(c->group, group++);
        EXPECT_FALSE(ContourIsClosed(c));
    }
    // An open path is cut into start-to-mark and mark-to-end.
    PHandle* line = Knife(0, 5, 20, 5);
    PHandle* parts = PHandleCutAt(line, Knife(10, 0, 10, 10));
    EXPECT_EQ(parts->contourCount, 2);
}

TEST_F(PathCompareTest, MatchShape) {
    PHandle* a = PHandleNew();
    PHandleMoveTo(a, 0, 0);
    PHandleCurveTo(a, F(2), F(5), F(6), F(5), F(8), 0);
    PHandleLineTo(a, F(4), F(-3));
    PHandleClosePath(a);
    // b = a rotated by 90 degrees, scaled by 2 and moved.
    PHandle* b = PHandleNew();
    // Maps (x, y) to (10 - 2y, 2x + 1), so (8, 0) goes to (10, 17). The x row is thus 0, -2, 10,
    // the values expected in m0, m1 and tx.
    auto map = [](double x, double y) { return std::pair{F(-2 * y + 10), F(2 * x + 1)}; };
    auto [x0, y0] = map(0, 0);
    PHandleMoveTo(b, x0, y0);
    auto [c1x, c1y] = map(2, 5);
    auto [c2x, c2y] = map(6, 5);
    auto [x1, y1] = map(8, 0);
    PHandleCurveTo(b, c1x, c1y, c2x, c2y, x1, y1);
    auto [x2, y2] = map(4, -3);
    PHandleLineTo(b, x2, y2);
    PHandleClosePath(b);
    ShapeTransform t;
    // Starts as true so that the check below shows the call writes it.
    bool reversed = true;
    ASSERT_TRUE(PHandleMatchShape(a, b, false, t, reversed));
    EXPECT_FALSE(reversed);
    EXPECT_NEAR(t.m0, 0, 1e-6);
    EXPECT_NEAR(t.m1, -2, 1e-6);
    EXPECT_NEAR(t.tx, 10, 1e-6);
    // The same shape drawn the other way round matches reversed.
    PHandle* rev = PHandleDuplicate(a);
    PHandleReverse(rev);
    ASSERT_TRUE(PHandleMatchShape(a, rev, false, t, reversed));
    EXPECT_TRUE(reversed);
    // A different shape does not match.
    EXPECT_FALSE(PHandleMatchShape(a, PathOf({Square(0, 0, 10)}), true, t, reversed));
}

}  // namespace
}  // namespace iw::test
