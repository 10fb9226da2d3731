#include "Core/Geometry/BandSlice.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Geometry/Winding.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class BandSliceTest : public PathLibraryTest {};

constexpr double kScale = 1000.0;

ClipperLib::Paths BandsToClipper(const std::vector<PHandle*>& phs) {
    ClipperLib::Paths out;
    for (PHandle* ph : phs) {
        for (const Polygon& p : Flatten(ph, 64)) {
            ClipperLib::Path path;
            for (const Pt& q : p) {
                path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kScale)),
                                                    static_cast<ClipperLib::cInt>(std::llround(q.y * kScale))));
            }
            out.push_back(path);
        }
    }
    return out;
}

// The area covered by the union of the paths, each under the fill rule.
double CoveredArea(const std::vector<PHandle*>& phs, bool nonZero) {
    ClipperLib::Clipper clipper;
    const ClipperLib::PolyFillType fill = nonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
    // Each band is resolved under the fill rule on its own, then united.
    ClipperLib::Paths all;
    for (PHandle* ph : phs) {
        ClipperLib::Paths resolved;
        ClipperLib::SimplifyPolygons(BandsToClipper({ph}), resolved, fill);
        all.insert(all.end(), resolved.begin(), resolved.end());
    }
    clipper.AddPaths(all, ClipperLib::ptSubject, true);
    ClipperLib::Paths result;
    clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double a = 0;
    for (const auto& p : result) a += ClipperLib::Area(p);
    return std::fabs(a) / (kScale * kScale);
}

// Sum of the areas of the bands resolved one by one: equals the covered
// area only when the bands do not overlap.
double SummedArea(const std::vector<PHandle*>& phs, bool nonZero) {
    double sum = 0;
    for (PHandle* ph : phs) sum += CoveredArea({ph}, nonZero);
    return sum;
}

PHandle* WavyRing(double r, double a, int waves, int nodes) {
    PHandle* ph = PHandleNew();
    for (int i = 0; i < nodes; ++i) {
        const double t = -2 * M_PI * i / nodes;
        const double rr = r + a * std::sin(waves * t);
        if (i == 0) PHandleMoveTo(ph, F(rr * std::cos(t)), F(rr * std::sin(t)));
        else PHandleLineTo(ph, F(rr * std::cos(t)), F(rr * std::sin(t)));
    }
    PHandleClosePath(ph);
    return ph;
}

TEST_F(BandSliceTest, SmallPathIsNotSliced) {
    PHandle* ph = WavyRing(10, 1, 9, 899);
    ASSERT_EQ(PHandleNodeTotal(ph, true), 900);
    std::vector<PHandle*> out;
    // The path element slices only paths of more than 1000 nodes: count 1.
    EXPECT_EQ(PHandleSliceBands(ph, out, 1, true, true), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], ph);
}

TEST_F(BandSliceTest, CircleInTwoBandsSharesAStraightCut) {
    for (bool nonZero : {true, false}) {
        SCOPED_TRACE(nonZero ? "nonzero" : "even-odd");
        PHandleFreeAll();
        PHandle* circle = PHandleNew();
        AddCircle(circle, 0, 0, 10);
        PHandle* copy = PHandleDuplicate(circle);
        std::vector<PHandle*> out;
        ASSERT_EQ(PHandleSliceBands(circle, out, 2, nonZero, true), 2);
        ASSERT_EQ(out.size(), 2u);
        const double whole = CoveredArea({copy}, nonZero);
        EXPECT_NEAR(CoveredArea(out, nonZero), whole, 0.01 * whole);
        EXPECT_NEAR(SummedArea(out, nonZero), whole, 0.01 * whole);
        for (PHandle* band : out) {
            ASSERT_EQ(band->contourCount, 1);
            EXPECT_TRUE(ContourIsClosed(band->contours));
            // A straight segment along the cut, from one side of the circle to
            // the other.
            bool cut = false;
            for (const PNode *prev = band->contours->head, *n = prev->next; n; prev = n, n = n->next) {
                const bool straight = n->c2 == n->anchor && (n->c1 == n->c2 || n->c1 == prev->anchor);
                if (straight && prev->anchor.y == 0 && n->anchor.y == 0 &&
                    std::abs(prev->anchor.x - n->anchor.x) == F(20)) {
                    cut = true;
                }
            }
            EXPECT_TRUE(cut);
        }
        EXPECT_EQ(out[0]->bounds.y0, 0);
        EXPECT_EQ(out[1]->bounds.y1, 0);
    }
}

TEST_F(BandSliceTest, TouchingAndPassingThroughTheLine) {
    struct Case {
        const char* label;
        Polygon shape;
        std::vector<std::pair<double, int>> crossings;  // x and direction
    };
    const Case cases[] = {
        {"touch at a vertex", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 5}}, {{0, 1}, {10, -1}}},
        {"touch along a horizontal edge",
         {{0, 0}, {0, 10}, {5, 10}, {5, 5}, {8, 5}, {8, 10}, {10, 10}, {10, 0}},
         {{0, 1}, {10, -1}}},
        {"through at vertices", {{5, 0}, {0, 5}, {5, 10}, {10, 5}}, {{0, 1}, {10, -1}}},
        {"through along an edge", {{0, 0}, {0, 10}, {10, 10}, {10, 5}, {5, 5}, {5, 0}}, {{0, 1}, {10, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        PHandle* ph = PathOf({c.shape});
        const std::vector<BandLineCrossing> found = PHandleLineCrossings(ph, F(5));
        ASSERT_EQ(found.size(), c.crossings.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].x, F(c.crossings[i].first));
            EXPECT_EQ(found[i].direction, c.crossings[i].second);
        }
    }
    // A curve crossing inside gains a node at the crossing.
    PHandleFreeAll();
    PHandle* circle = PHandleNew();
    AddCircle(circle, 0, 0, 10);
    const int before = PHandleCountNodes(circle);
    const std::vector<BandLineCrossing> found = PHandleLineCrossings(circle, F(3));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(FixedToDouble(found[0].x), -std::sqrt(91.0), 0.01);
    EXPECT_EQ(PHandleCountNodes(circle), before + 2);
}

TEST_F(BandSliceTest, UncrossedContourGoesWholeIntoOneBand) {
    // A frame sets the bounds 0..10, so that two bands meet at y = 5.
    PHandle* ph = PathOf({Square(0, 0, 1), Square(5, 1, 1), Square(5, 7, 1)});
    AddPolygon(ph, {{20, 0}, {20, 10}, {21, 10}, {21, 0}});
    std::vector<PHandle*> out;
    ASSERT_EQ(PHandleSliceBands(ph, out, 2, true, true), 2);
    auto smallSquares = [](PHandle* band, double y0) {
        int n = 0;
        for (const PContour* c = band->contours; c; c = c->next) {
            if (c->bounds.x0 == F(5) && c->bounds.y0 == F(y0) && c->nodeCount == 5) ++n;
        }
        return n;
    };
    EXPECT_EQ(smallSquares(out[0], 7), 1);
    EXPECT_EQ(smallSquares(out[0], 1), 0);
    EXPECT_EQ(smallSquares(out[1], 1), 1);
    EXPECT_EQ(smallSquares(out[1], 7), 0);
}

TEST_F(BandSliceTest, AnnulusUnderNonzeroGoesAroundTheHole) {
    PHandle* ph = PHandleNew();
    AddCircle(ph, 0, 0, 10, true);
    AddCircle(ph, 0, 0, 5, false);
    PHandle* copy = PHandleDuplicate(ph);
    std::vector<PHandle*> out;
    ASSERT_EQ(PHandleSliceBands(ph, out, 2, true, true), 2);
    const double whole = CoveredArea({copy}, true);
    EXPECT_NEAR(whole, M_PI * 75, 0.5);
    EXPECT_NEAR(CoveredArea(out, true), whole, 0.01 * whole);
    for (PHandle* band : out) {
        // One outline around the hole: its half of the hole stays empty.
        EXPECT_EQ(band->contourCount, 1);
        const double side = band == out[0] ? 1 : -1;
        EXPECT_EQ(PHandleWinding(band, 0, F(2.5 * side)), 0);
        EXPECT_NE(PHandleWinding(band, 0, F(7.5 * side)), 0);
        EXPECT_NE(PHandleWinding(band, F(7.5), F(0.5 * side)), 0);
        EXPECT_NE(PHandleWinding(band, F(-7.5), F(0.5 * side)), 0);
    }
}

// A zig around the line y = yc that crosses it up, down and up again
// within two nodes: the same contour and direction stand side by side in x
// order, which makes the line unclean. It reaches 0.3 above and below.
void AddZig(PHandle* ph, double x0, double yc) {
    PHandleMoveTo(ph, F(x0), F(yc - 0.3));
    PHandleLineTo(ph, F(x0), F(yc));
    PHandleCurveTo(ph, F(x0 + 3), F(yc + 0.3), F(x0 + 7), F(yc + 0.3), F(x0 + 10), F(yc));
    PHandleCurveTo(ph, F(x0 + 7), F(yc - 0.3), F(x0 + 3), F(yc - 0.3), F(x0 + 1), F(yc));
    PHandleLineTo(ph, F(x0 + 1), F(yc + 0.3));
    PHandleLineTo(ph, F(x0 + 12), F(yc + 0.3));
    PHandleLineTo(ph, F(x0 + 12), F(yc - 0.3));
    PHandleClosePath(ph);
}

TEST_F(BandSliceTest, UncleanLineMovesByWholeUnits) {
    // A bar sets the bounds 0..10, so that two bands meet at y = 5; zigs
    // spoil the lines tried in turn: 5, then 6, 4, 7 and 3.
    struct Case {
        const char* label;
        std::vector<double> unclean;
        double line;
    };
    const Case cases[] = {{"unclean at 5: +1", {5}, 6},
                          {"unclean at 5 and 6: -1", {5, 6}, 4},
                          {"unclean at 4 to 6: +2", {4, 5, 6}, 7},
                          {"unclean at 4 to 7: -2", {4, 5, 6, 7}, 3},
                          {"unclean at 3 to 7: -2 all the same", {3, 4, 5, 6, 7}, 3},
                          {"clean", {}, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        PHandle* ph = PathOf({{{0, 0}, {0, 10}, {1, 10}, {1, 0}}});
        double x = 10;
        for (double y : c.unclean) {
            AddZig(ph, x, y);
            x += 20;
        }
        std::vector<PHandle*> out;
        PHandleSliceBands(ph, out, 2, true, true);
        ASSERT_GE(out.size(), 1u);
        // The bar's piece in the first band ends at the line taken.
        Fixed barBottom = INT32_MAX;
        for (const PContour* k = out[0]->contours; k; k = k->next) {
            if (k->bounds.x0 == 0 && k->bounds.x1 == F(1)) barBottom = k->bounds.y0;
        }
        EXPECT_EQ(barBottom, F(c.line));
    }
}

TEST_F(BandSliceTest, LargePathBandsCoverItExactly) {
    for (bool nonZero : {true, false}) {
        SCOPED_TRACE(nonZero ? "nonzero" : "even-odd");
        PHandleFreeAll();
        PHandle* ph = WavyRing(100, 20, 37, 5000);
        AddCircle(ph, 0, 0, 40, false);
        PHandle* copy = PHandleDuplicate(ph);
        const int32_t total = PHandleNodeTotal(ph, true);
        std::vector<PHandle*> out;
        const int32_t bands = PHandleSliceBands(ph, out, total / 800 + 1, nonZero, true);
        EXPECT_EQ(bands, static_cast<int32_t>(out.size()));
        EXPECT_GE(bands, 6);
        for (PHandle* band : out) EXPECT_LE(PHandleNodeTotal(band, true), 1000);
        const double whole = CoveredArea({copy}, nonZero);
        EXPECT_NEAR(CoveredArea(out, nonZero), whole, 0.002 * whole);
        EXPECT_NEAR(SummedArea(out, nonZero), whole, 0.002 * whole);
    }
}

TEST_F(BandSliceTest, ManyBandsAndLargeTotals) {
    // More bands than the old fixed room of 60, and node totals past 16 bits.
    PHandle* tall = PathOf({{{0, 0}, {0, 200}, {1, 200}, {1, 0}}});
    std::vector<PHandle*> out;
    EXPECT_EQ(PHandleSliceBands(tall, out, 100, true, true), 100);
    EXPECT_EQ(out.size(), 100u);
    PHandle* big = WavyRing(1000, 10, 50, 40000);
    EXPECT_EQ(PHandleNodeTotal(big, true), 40001);
    // Widths as weights: every node but the first of each contour counts.
    PHandle* weighted = PathOf({Square(0, 0, 1)});
    for (PNode* n = weighted->contours->head; n; n = n->next) n->width = 40000;
    EXPECT_EQ(PHandleNodeTotal(weighted, false), 160000);
}

}  // namespace
}  // namespace iw::test
