/*
 * Checks that two outlines can be given the same number of nodes at the same fractions of their
 * length, and that one path can be cut into pieces to pair with several others. The length tests
 * compare the five-point segment length with an independent quadrature, and the matching tests
 * then build on those lengths. Segment lengths travel in the nodes' width field: the matching code
 * writes them and the helpers here read them back, so a helper that reads widths has to run after
 * a call that fills them. Cases that loop free the handles of the previous pass first, so no
 * handle may be carried from one pass to the next.
 */
#include "Core/Geometry/BlendMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class BlendMatchTest : public PathLibraryTest {};

// Arc length of a cubic by adaptive Simpson quadrature of its speed.
double ReferenceLength(const Pt (&p)[4]) {
    // Length of the first derivative of the cubic in Bernstein form, with u = 1 - t. At t = 0 only
    // the first term remains, giving three times the distance from p[0] to p[1].
    auto speed = [&](double t) {
        const double u = 1 - t;
        const double dx = 3 * u * u * (p[1].x - p[0].x) + 6 * u * t * (p[2].x - p[1].x) + 3 * t * t * (p[3].x - p[2].x);
        const double dy = 3 * u * u * (p[1].y - p[0].y) + 6 * u * t * (p[2].y - p[1].y) + 3 * t * t * (p[3].y - p[2].y);
        return std::hypot(dx, dy);
    };
    // Held in a std::function because the lambda has to call itself. The speeds at a, the middle
    // and b are passed down, so each level evaluates only the two new quarter points.
    std::function<double(double, double, double, double, double, double, int)> simpson =
        [&](double a, double b, double fa, double fm, double fb, double whole, int depth) {
            const double m = (a + b) / 2;
            const double lm = (a + m) / 2;
            const double rm = (m + b) / 2;
            const double flm = speed(lm);
            const double frm = speed(rm);
            const double left = (m - a) / 6 * (fa + 4 * flm + fm);
            const double right = (b - m) / 6 * (fm + 4 * frm + fb);
            // Splitting the interval stops once both halves together agree with the whole to
            // 1e-10. The depth limit ends the recursion where the speed changes too sharply to
            // reach that, as near a cusp.
            if (depth > 40 || std::fabs(left + right - whole) < 1e-10) return left + right;
            return simpson(a, m, fa, flm, fm, left, depth + 1) + simpson(m, b, fm, frm, fb, right, depth + 1);
        };
    const double f0 = speed(0);
    const double f1 = speed(1);
    const double fm = speed(0.5);
    return simpson(0, 1, f0, fm, f1, (f0 + 4 * fm + f1) / 6, 0);
}

// The fraction of the first contour's length reached at each node after the head, whose width is
// skipped because no segment ends there. The result has one entry fewer than the contour has nodes
// and ends at about 1. The widths must add up to more than zero, since they divide the sum.
std::vector<double> CumulativeFractions(PHandle* ph) {
    std::vector<double> out;
    double total = 0;
    for (const PNode* n = ph->contours->head->next; n; n = n->next) total += FixedToDouble(n->width);
    double sum = 0;
    for (const PNode* n = ph->contours->head->next; n; n = n->next) {
        sum += FixedToDouble(n->width);
        out.push_back(sum / total);
    }
    return out;
}

PHandle* Circle(double cx, double cy, double r) {
    PHandle* ph = PHandleNew();
    AddCircle(ph, cx, cy, r);
    return ph;
}

TEST_F(BlendMatchTest, GaussLegendreLengthsAgreeWithQuadrature) {
    struct Case {
        const char* label;
        Pt p[4];
        double relative;  // five points do not follow sharp changes of speed closely
    };
    // The tolerance is relative: the quarter circle of radius 10 is about 15.71 long, so 0.001
    // allows an error of about 0.016.
    const Case cases[] = {{"quarter circle", {{0, 0}, {0, 5.5228}, {4.4772, 10}, {10, 10}}, 0.001},
                          {"hook", {{1, 1}, {2, 8}, {9, 8}, {3, 2}}, 0.01},
                          {"gentle arch", {{0, 0}, {2, 4}, {8, 4}, {10, 0}}, 0.001},
                          {"near cusp", {{0, 0}, {10, 10}, {-5, 10}, {8, 0}}, 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Pt(&p)[4] = c.p;
        const CubicSegment s{{F(p[0].x), F(p[0].y)}, {F(p[1].x), F(p[1].y)}, {F(p[2].x), F(p[2].y)}, {F(p[3].x), F(p[3].y)}};
        const double reference = ReferenceLength(p);
        EXPECT_NEAR(FixedToDouble(SegmentArcLength(s)), reference, c.relative * reference);
    }
    // A straight segment is its chord.
    const CubicSegment line{{0, 0}, {F(3), F(4)}, {F(3), F(4)}, {F(3), F(4)}};
    // A 3-4-5 triangle, so the length is a whole number and can be compared exactly.
    EXPECT_EQ(SegmentArcLength(line), F(5));
}

TEST_F(BlendMatchTest, EqualSquaresKeepTheirNodes) {
    PHandle* a = PathOf({Square(0, 0, 10)});
    PHandle* b = PathOf({Square(20, 0, 10)});
    BlendMatchContours(a, b, 0, 0, true, false);
    // Four corners and the closing node that repeats the first. Both squares have nodes at 0.25,
    // 0.5, 0.75 and 1 of their length, so there is nothing to insert.
    EXPECT_EQ(a->contours->nodeCount, 5);
    EXPECT_EQ(b->contours->nodeCount, 5);
}

TEST_F(BlendMatchTest, SquareAgainstCircleMatchesLengthFractions) {
    // The square starts at a corner, the circle at its rightmost point; a
    // square 10 wide has equal sides, the circle equal quarter arcs, but
    // start the square half way along a side to make the fractions differ.
    PHandle* a = PathOf({{{0, 5}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}});
    // The square's corners fall at 0.125, 0.375, 0.625 and 0.875 of its length of 40, between the
    // circle's quarters, so each outline needs nodes where the other has them.
    PHandle* b = Circle(30, 5, 5);
    BlendMatchContours(a, b, 0, 0, true, false);
    ASSERT_EQ(a->contours->nodeCount, b->contours->nodeCount);
    EXPECT_GT(a->contours->nodeCount, 5);
    const std::vector<double> fa = CumulativeFractions(a);
    const std::vector<double> fb = CumulativeFractions(b);
    // Indexing fb by fa's size relies on the node counts having been asserted equal above.
    for (size_t i = 0; i < fa.size(); ++i) EXPECT_NEAR(fa[i], fb[i], 0.02) << i;
    // The circle's new nodes still lie on the circle.
    for (const PNode* n = b->contours->head; n; n = n->next) {
        EXPECT_NEAR(std::hypot(FixedToDouble(n->anchor.x) - 30, FixedToDouble(n->anchor.y) - 5), 5, 0.01);
    }
}

TEST_F(BlendMatchTest, ZeroLengthKeyIsPadded) {
    struct Case {
        const char* label;
        bool otherRisesFromStart;
        double step;
    };
    for (const Case& c : {Case{"other's start below its end: up", true, 1}, Case{"else down", false, -1}}) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        // A lone move has no length, so it offers no fractions to match against.
        PHandle* point = PHandleNew();
        PHandleMoveTo(point, F(3), F(3));
        PHandle* other = PHandleNew();
        PHandleMoveTo(other, 0, c.otherRisesFromStart ? 0 : F(10));
        PHandleLineTo(other, F(10), F(5));
        PHandleLineTo(other, F(20), c.otherRisesFromStart ? F(10) : 0);
        BlendMatchContours(point, other, 0, 0, false, false);
        ASSERT_EQ(point->contours->nodeCount, other->contours->nodeCount);
        int k = 0;
        for (const PNode* n = point->contours->head; n; n = n->next, ++k) {
            EXPECT_EQ(n->anchor.x, F(3));
            // The step is a bare 1 or -1, not a 16.16 value, because the tolerance it multiplies
            // is already one. Node k sits k tolerances above or below y = 3, with x unchanged.
            EXPECT_EQ(n->anchor.y, F(3) + static_cast<Fixed>(c.step) * k * kPathTolerance);
        }
    }
}

TEST_F(BlendMatchTest, TinyTailIsDroppedButNeverTheFirstNode) {
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, 0, 0);
    PHandleAppendLine(ph, F(10), 0);
    PHandleAppendLine(ph, F(10) + 100, 0);  // shorter than the tolerance
    PHandleAppendLine(ph, F(10) + 200, 0);
    const Fixed total = ContourArcLengths(ph);
    // Four nodes become two, yet the returned total still counts the 200 raw units of the dropped
    // tail.
    EXPECT_EQ(ph->contours->nodeCount, 2);
    EXPECT_EQ(total, F(10) + 200);
    EXPECT_EQ(ph->contours->head->width, 0);
    // A contour made only of a tiny segment keeps it: the total is not above
    // the tolerance.
    PHandle* tiny = PHandleNew();
    PHandleMoveTo(tiny, 0, 0);
    PHandleAppendLine(tiny, 100, 0);
    ContourArcLengths(tiny);
    EXPECT_EQ(tiny->contours->nodeCount, 2);
}

TEST_F(BlendMatchTest, StartIndicesRotateOnlyWhenAsked) {
    struct Case {
        const char* label;
        int32_t startA, startB;
        bool closed;
        bool aRotated, bRotated;
    };
    // A square's start 0 is its present head, so in the closed case b stays as it is while a turns
    // by two nodes.
    const Case cases[] = {{"equal starts, not closed: no rotation", 2, 2, false, false, false},
                          {"closed: each non-zero start rotates", 2, 0, true, true, false},
                          {"different starts rotate", 1, 3, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        PHandle* a = PathOf({Square(0, 0, 10)});
        PHandle* b = PathOf({Square(20, 0, 10)});
        const FixedPoint a0 = a->contours->head->anchor;
        const FixedPoint b0 = b->contours->head->anchor;
        BlendMatchContours(a, b, c.startA, c.startB, c.closed, true);
        EXPECT_EQ(!(a->contours->head->anchor == a0), c.aRotated);
        EXPECT_EQ(!(b->contours->head->anchor == b0), c.bRotated);
        EXPECT_TRUE(ContourIsClosed(a->contours));
        EXPECT_EQ(a->contours->nodeCount, 5);
    }
    // The rotated ring runs through the same corners in the same order.
    PHandleFreeAll();
    PHandle* sq = PathOf({Square(0, 0, 10)});
    ContourRotateStart(sq, 2);
    // Starting from (0,0), (0,10), (10,10), (10,0), index 2 is (10,10). The closing node is not
    // carried along as a corner: the new head is repeated at the end instead, which keeps the
    // count at five.
    const Pt expected[] = {{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
    int k = 0;
    for (const PNode* n = sq->contours->head; n; n = n->next, ++k) {
        EXPECT_EQ(n->anchor, (FixedPoint{F(expected[k].x), F(expected[k].y)})) << k;
    }
}

TEST_F(BlendMatchTest, LengthWalkRunningOffTheEndRaises47) {
    PHandle* a = PHandleNew();
    PHandleMoveTo(a, 0, 0);
    PHandleAppendLine(a, F(10), 0);
    PHandleAppendLine(a, F(20), 0);
    // Both paths are 20 long, but b has a node 0.01 before its end, closer than the 0.1 passed to
    // the walk. That leaves b with one node more than a has to offer.
    PHandle* b = PHandleNew();
    PHandleMoveTo(b, 0, 0);
    PHandleAppendLine(b, F(10), 0);
    PHandleAppendLine(b, F(19.99), 0);
    PHandleAppendLine(b, F(20), 0);
    // The lengths are filled in by hand here because the walk is called directly, without
    // BlendMatchContours.
    ContourArcLengths(a);
    ContourArcLengths(b);
    try {
        MatchByLength(a, b, F(0.1));
        // Reached only if nothing was thrown; an exception of another type passes the handler and
        // fails the test as well.
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 47);
    }
}

struct Box {
    // Starts inside out, so the first node sets all four sides. A contour without nodes would
    // leave it that way.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
};

// Covers the anchors of the first contour only. A curve bulging past its anchors is not counted,
// so the box fits a circle only where nodes stand at its extremes.
Box AnchorBox(PHandle* ph) {
    Box b;
    for (const PNode* n = ph->contours->head; n; n = n->next) {
        const double x = FixedToDouble(n->anchor.x);
        const double y = FixedToDouble(n->anchor.y);
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
    }
    return b;
}

TEST_F(BlendMatchTest, MultiBlendCutsTheLastPathAlongTheAxis) {
    struct Case {
        const char* label;
        int angle;
        bool leftRight;
    };
    for (const Case& c : {Case{"angle 90: left and right", 90, true}, Case{"angle 0: above and below", 0, false}}) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        // The circle comes last and is the path that gets cut; the two squares before it each
        // receive one piece, hence two entries in both outputs.
        std::vector<PHandle*> paths = {PathOf({Square(-30, -5, 10)}), PathOf({Square(30, -5, 10)}), Circle(0, 0, 10)};
        std::vector<PHandle*> outA;
        std::vector<PHandle*> outB;
        MultiBlendPrepare(paths, outA, outB, c.angle * kFixedOne);
        ASSERT_EQ(outA.size(), 2u);
        ASSERT_EQ(outB.size(), 2u);
        EXPECT_EQ(outA[0], paths[0]);
        double area = 0;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            PHandle* piece = outB[static_cast<size_t>(i)];
            ASSERT_EQ(piece->contourCount, 1);
            EXPECT_TRUE(ContourIsClosed(piece->contours));
            EXPECT_EQ(piece->contours->nodeCount, outA[static_cast<size_t>(i)]->contours->nodeCount);
            const Box b = AnchorBox(piece);
            // Measured across the cut, so one of the two ends must lie on the centre line at 0;
            // the extent along the cut is the full diameter of 20.
            const double lo = c.leftRight ? b.x0 : b.y0;
            const double hi = c.leftRight ? b.x1 : b.y1;
            const double across = c.leftRight ? b.y1 - b.y0 : b.x1 - b.x0;
            // One piece on each side of the centre line, spanning the circle.
            EXPECT_TRUE((std::fabs(hi) < 0.01 && lo < -9.9) || (std::fabs(lo) < 0.01 && hi > 9.9)) << lo << " " << hi;
            EXPECT_NEAR(across, 20, 0.02);
            area += std::fabs(SignedArea(Flatten(piece)[0]));
        }
        // The two halves add up to the whole disc of about 314.16, so the cut neither loses area
        // nor counts it twice.
        EXPECT_NEAR(area, M_PI * 100, 0.5);
        const Box first = AnchorBox(outB[0]);
        const Box second = AnchorBox(outB[1]);
        // The left piece has to come first, to pair with the square on the left.
        if (c.leftRight) {
            EXPECT_LT(first.x0, second.x0);
        }
    }
}

TEST_F(BlendMatchTest, NarrowLastPathIsCopiedWhole) {
    std::vector<PHandle*> out;
    PHandle* thin = PathOf({{{0, 0}, {0, 10}, {0.005, 10}, {0.005, 0}}});
    // Three real cuts would leave strips under 0.002 wide. Each output keeps all five nodes of the
    // closed outline instead.
    SplitAtX(thin, out, 0, F(0.005), 3, false);
    ASSERT_EQ(out.size(), 3u);
    for (PHandle* p : out) EXPECT_EQ(p->contours->nodeCount, 5);
}

TEST_F(BlendMatchTest, SplitAtXGivesSizedPieces) {
    PHandle* line = PHandleNew();
    PHandleMoveTo(line, 0, 0);
    PHandleLineTo(line, F(12), 0);
    std::vector<PHandle*> out;
    SplitAtX(line, out, 0, F(12), 4, false);
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const Box b = AnchorBox(out[static_cast<size_t>(i)]);
        // Piece i runs from 3i to 3(i + 1), so the pieces come out from left to right: 0 to 3, 3
        // to 6, 6 to 9 and 9 to 12.
        EXPECT_NEAR(b.x0, 3 * i, 1e-3);
        EXPECT_NEAR(b.x1, 3 * (i + 1), 1e-3);
    }
}

}  // namespace
}  // namespace iw::test
