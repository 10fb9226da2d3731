#include "Core/Geometry/PathOffset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/CubicSegment.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathGeometryUtil.h"
#include "Core/Geometry/Segment.h"
#include "Core/Geometry/Winding.h"
#include "GeosOracle.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class PathOffsetTest : public PathLibraryTest {};

std::vector<Pt> Anchors(PHandle* ph) {
    std::vector<Pt> out;
    for (const PContour* c = ph->contours; c; c = c->next) {
        for (const PNode* n = c->head; n; n = n->next) out.push_back({FixedToDouble(n->anchor.x), FixedToDouble(n->anchor.y)});
    }
    return out;
}

bool HasAnchorNear(PHandle* ph, double x, double y, double tol = 0.01) {
    for (const Pt& p : Anchors(ph)) {
        if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol) return true;
    }
    return false;
}

int CurveCount(PHandle* ph) {
    int curves = 0;
    for (const PContour* c = ph->contours; c; c = c->next) {
        for (const PNode* n = c->head->next; n; n = n->next) {
            if (!(n->c2.x == n->anchor.x && n->c2.y == n->anchor.y)) ++curves;
        }
    }
    return curves;
}

// Star with sharp outer points, clockwise with y up.
Polygon Star(double cx, double cy, double outer, double inner, int points) {
    Polygon p;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = M_PI / 2 - M_PI * i / points;
        const double r = i % 2 == 0 ? outer : inner;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

TEST_F(PathOffsetTest, SquareGrowsOrShrinksWithMiterCorners) {
    struct Case {
        const char* label;
        double distance;
        double expectedLow, expectedHigh;
    };
    const Case cases[] = {{"outset by +1.0", 1.0, -1.0, 11.0}, {"inset by -1.0", -1.0, 1.0, 9.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PHandle* sq = PathOf({Square(0, 0, 10)});
        PHandle* r = PHandleInset(sq, F(c.distance), kJoinMiter, F(4), false);
        ASSERT_EQ(r->contourCount, 1);
        EXPECT_EQ(r->contours->nodeCount, 5);
        for (double x : {c.expectedLow, c.expectedHigh}) {
            for (double y : {c.expectedLow, c.expectedHigh}) EXPECT_TRUE(HasAnchorNear(r, x, y)) << x << "," << y;
        }
        EXPECT_EQ(CurveCount(r), 0);
        const double side = c.expectedHigh - c.expectedLow;
        EXPECT_NEAR(-SignedArea(Flatten(r)[0]), side * side, 1e-3);
    }
}

TEST_F(PathOffsetTest, ThinContourShrinksToNothing) {
    PHandle* circle = PHandleNew();
    AddCircle(circle, 0, 0, 1.0);
    PHandle* r = PHandleInset(circle, F(-2), kJoinRound, F(4), true);
    EXPECT_EQ(r->contourCount, 0);
    // Grown instead, it is a circle of radius 3.
    PHandle* grown = PHandleInset(circle, F(2), kJoinRound, F(4), true);
    ASSERT_EQ(grown->contourCount, 1);
    EXPECT_NEAR(-SignedArea(Flatten(grown)[0]), M_PI * 9, 0.05);
}

TEST_F(PathOffsetTest, MiterLimitIsClampedPerOperation) {
    // A triangle with a 60-degree corner has miters twice the distance long;
    // a spike of about 9.5 degrees twelve times.
    const Polygon triangle{{0, 0}, {5, 8.660254}, {10, 0}};
    const Polygon spike{{0, 0}, {0.5, 6}, {1, 0}};
    struct Case {
        const char* label;
        Polygon shape;
        bool stroke;
        double limit;
        int corners;  // miter corners among the shape's three
    };
    const Case cases[] = {
        {"inset limit 1.0 acts as 4.0", triangle, false, 1.0, 3},
        {"inset limit 20 acts as 10", spike, false, 20.0, 2},
        {"stroke limit 1.5 bevels a 2.0 miter", triangle, true, 1.5, 0},
        {"stroke limit 0.5 acts as 1.0 and bevels", triangle, true, 0.5, 0},
        {"stroke limit 3 keeps it", triangle, true, 3.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        PHandle* ph = PathOf({c.shape});
        PHandle* r = c.stroke ? PHandleExpandStroke(ph, F(1), kJoinMiter, F(c.limit), kCapButt)
                              : PHandleInset(ph, F(0.5), kJoinMiter, F(c.limit), false);
        ASSERT_GE(r->contourCount, 1);
        // The grown side of each corner is one node with a miter and two
        // with a bevel.
        const PContour* outer = r->contours;
        for (const PContour* k = r->contours; k; k = k->next) {
            if (k->bounds.x1 - k->bounds.x0 > outer->bounds.x1 - outer->bounds.x0) outer = k;
        }
        EXPECT_EQ(outer->nodeCount - 1, 3 + (3 - c.corners));
    }
}

TEST_F(PathOffsetTest, InnerCornersAreNeverRounded) {
    // An L: five convex corners and one concave corner at (5, 5).
    const Polygon ell{{0, 0}, {0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}};
    for (int join : {kJoinRound, kJoinMiter}) {
        SCOPED_TRACE(join);
        PHandleFreeAll();
        PHandle* r = PHandleInset(PathOf({ell}), F(1), join, F(4), false);
        ASSERT_EQ(r->contourCount, 1);
        EXPECT_EQ(CurveCount(r), join == kJoinRound ? 5 : 0);
        // The concave corner's offset is a sharp corner at (6, 6).
        EXPECT_TRUE(HasAnchorNear(r, 6, 6));
    }
}

TEST_F(PathOffsetTest, OpenLineCaps) {
    struct Case {
        const char* label;
        int cap;
        int curves;
        double reach;  // how far the outline goes past the ends
    };
    const Case cases[] = {{"round cap: capsule", kCapRound, 2, 1.0},
                          {"butt cap: rectangle", kCapButt, 0, 0.0},
                          {"square cap: longer rectangle", kCapSquare, 0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        PHandle* line = PHandleNew();
        PHandleMoveTo(line, 0, 0);
        PHandleLineTo(line, F(10), 0);
        PHandle* r = PHandleExpandStroke(line, F(2), kJoinRound, F(4), c.cap);
        ASSERT_EQ(r->contourCount, 1);
        EXPECT_EQ(CurveCount(r), c.curves);
        const Polygon flat = Flatten(r, 200)[0];
        double minX = 1e9;
        double maxX = -1e9;
        double minY = 1e9;
        double maxY = -1e9;
        for (const Pt& p : flat) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        EXPECT_NEAR(minX, -c.reach, 0.01);
        EXPECT_NEAR(maxX, 10 + c.reach, 0.01);
        EXPECT_NEAR(minY, -1, 1e-3);
        EXPECT_NEAR(maxY, 1, 1e-3);
        // The outline is positive: it bounds filled area.
        EXPECT_LT(SignedArea(flat), 0);
        if (c.cap == kCapButt) {
            for (double x : {0.0, 10.0}) {
                for (double y : {-1.0, 1.0}) EXPECT_TRUE(HasAnchorNear(r, x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(PathOffsetTest, NodeWidthNarrowsTheStroke) {
    PHandle* line = PHandleNew();
    PHandleMoveTo(line, 0, 0);
    PHandleLineTo(line, F(10), 0);
    PHandleLineTo(line, F(20), 0);
    line->contours->head->next->width = F(2);
    PHandle* r = PHandleExpandStroke(line, F(10), kJoinMiter, F(4), kCapButt);
    ASSERT_EQ(r->contourCount, 1);
    EXPECT_TRUE(HasAnchorNear(r, 10, 1));
    EXPECT_TRUE(HasAnchorNear(r, 10, -1));
    EXPECT_TRUE(HasAnchorNear(r, 0, 5));
    EXPECT_TRUE(HasAnchorNear(r, 20, -5));
}

TEST_F(PathOffsetTest, AdaptiveInsetMayAddNodesToTheSource) {
    // A flat arc: the single-cubic fit of its offset is refused, so the
    // source segment is halved.
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, 0, 0);
    PHandleCurveTo(ph, F(0), F(20), F(20), F(20), F(20), 0);
    PHandleClosePath(ph);
    const int before = PHandleCountNodes(ph);
    PHandle* r = PHandleInset(ph, F(-6), kJoinMiter, F(4), true);
    EXPECT_GT(PHandleCountNodes(ph), before);
    EXPECT_GE(r->contourCount, 1);
}

TEST_F(PathOffsetTest, LineIntersectCases) {
    struct Case {
        const char* label;
        Pt a, b, c, d;
        bool found;
        Pt at;
    };
    const Case cases[] = {
        {"general", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
        {"vertical and slanted", {3, 0}, {3, 1}, {0, 0}, {1, 1}, true, {3, 3}},
        {"slanted and horizontal", {0, 0}, {1, 2}, {5, 4}, {6, 4}, true, {2, 4}},
        {"vertical and horizontal", {1, 5}, {1, 6}, {0, 2}, {4, 2}, true, {1, 2}},
        {"parallel", {0, 0}, {1, 1}, {0, 1}, {1, 2}, false, {0, 0}},
        {"two verticals", {0, 0}, {0, 1}, {1, 0}, {1, 1}, false, {0, 0}},
        {"meeting beyond 32000", {0, 0}, {100, 0.002}, {0, 1}, {100, 1}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FixedPoint out{0, 0};
        const bool found = LineIntersect({F(c.a.x), F(c.a.y)}, {F(c.b.x), F(c.b.y)}, {F(c.c.x), F(c.c.y)},
                                         {F(c.d.x), F(c.d.y)}, out);
        EXPECT_EQ(found, c.found);
        if (found) {
            EXPECT_NEAR(FixedToDouble(out.x), c.at.x, 1e-4);
            EXPECT_NEAR(FixedToDouble(out.y), c.at.y, 1e-4);
        }
    }
}

TEST_F(PathOffsetTest, ContourSimplicity) {
    PHandle* sq = PathOf({Square(0, 0, 10)});
    EXPECT_TRUE(ContourIsSimple(sq->contours));
    PHandle* bow = PathOf({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}});
    EXPECT_FALSE(ContourIsSimple(bow->contours));
    PHandle* circle = PHandleNew();
    AddCircle(circle, 0, 0, 5);
    EXPECT_TRUE(ContourIsSimple(circle->contours));
}

TEST_F(PathOffsetTest, BadRecordRaises8200) {
    PHandle* ph = PHandleNew();
    PHandleFree(ph);
    try {
        PHandleInset(ph, F(1), kJoinMiter, F(4), false);
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 8200);
    }
}

// ---- against GEOS buffers ----

struct Shape {
    const char* label;
    std::function<void(PHandle*)> build;
};

std::vector<Shape> RealShapes() {
    return {
        {"star", [](PHandle* ph) { AddPolygon(ph, Star(0, 0, 10, 4, 5)); }},
        {"circle", [](PHandle* ph) { AddCircle(ph, 0, 0, 8); }},
        {"letter O", [](PHandle* ph) {
             AddCircle(ph, 0, 0, 8, true);
             AddCircle(ph, 0, 0, 4.5, false);
         }},
        {"L", [](PHandle* ph) { AddPolygon(ph, {{0, 0}, {0, 10}, {4, 10}, {4, 4}, {10, 4}, {10, 0}}); }},
        {"rounded blob", [](PHandle* ph) {
             PHandleMoveTo(ph, F(0), F(0));
             PHandleCurveTo(ph, F(-6), F(6), F(0), F(14), F(6), F(10));
             PHandleCurveTo(ph, F(10), F(8), F(14), F(12), F(16), F(6));
             PHandleCurveTo(ph, F(18), F(0), F(6), F(-6), F(0), F(0));
             PHandleClosePath(ph);
         }},
    };
}

TEST_F(PathOffsetTest, InsetAgreesWithGeosBuffer) {
    struct Variant {
        double distance;
        int join;
    };
    const Variant variants[] = {{1.0, kJoinRound}, {-1.0, kJoinRound}, {0.6, kJoinMiter}, {-0.6, kJoinMiter}};
    for (const Shape& shape : RealShapes()) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(shape.label) + " by " + std::to_string(v.distance) +
                         (v.join == kJoinRound ? " round" : " miter"));
            PHandleFreeAll();
            Geos geos;
            PHandle* src = PHandleNew();
            shape.build(src);
            GEOSGeometry* srcRegion = geos.RegionOf(src);
            PHandle* r = PHandleInset(src, F(v.distance), v.join, F(4), true);
            GEOSGeometry* ours = geos.RegionOf(r);
            GEOSGeometry* expected = geos.Buffer(srcRegion, v.distance, 1, v.join == kJoinRound ? 1 : 2, 4.0);
            const double area = geos.Area(expected);
            EXPECT_NEAR(geos.Area(ours), area, 0.01 * area + 0.05);
            EXPECT_LT(geos.SymmetricDifferenceArea(ours, expected), 0.01 * area + 0.1);
            // A round corner is one cubic whose legs follow a fixed formula:
            // at the sharp points of the star it bulges by up to a sixth of
            // the distance.
            const double allowed = v.join == kJoinRound ? 0.18 * std::fabs(v.distance) : 0.05;
            EXPECT_LT(geos.BoundaryDistance(ours, expected), allowed);
        }
    }
}

TEST_F(PathOffsetTest, StrokeOutlineAgreesWithGeosBuffer) {
    struct Variant {
        const char* label;
        int cap, join;
        int geosCap, geosJoin;
    };
    const Variant variants[] = {{"round", kCapRound, kJoinRound, 1, 1},
                                {"butt miter", kCapButt, kJoinMiter, 2, 2},
                                {"square bevel", kCapSquare, kJoinBevel, 3, 3}};
    struct Path {
        const char* label;
        std::function<void(PHandle*)> build;
        bool closed;
    };
    const Path paths[] = {
        {"zigzag",
         [](PHandle* ph) {
             PHandleMoveTo(ph, 0, 0);
             PHandleLineTo(ph, F(5), F(6));
             PHandleLineTo(ph, F(10), F(1));
             PHandleLineTo(ph, F(16), F(7));
         },
         false},
        {"s curve",
         [](PHandle* ph) {
             PHandleMoveTo(ph, 0, 0);
             PHandleCurveTo(ph, F(0), F(8), F(10), F(8), F(10), F(0));
             PHandleCurveTo(ph, F(10), F(-8), F(20), F(-8), F(20), F(0));
         },
         false},
        {"closed circle", [](PHandle* ph) { AddCircle(ph, 0, 0, 6); }, true},
        {"closed ring of waves tighter than the stroke, starting on a crest",
         [](PHandle* ph) {
             // The folds of the inner side meet across the ring's start and
             // end, where the local crossing split wraps round.
             Polygon ring;
             for (int i = 0; i < 96; ++i) {
                 const double a = 2 * M_PI * i / 96;
                 const double r = 12 + 1.5 * std::cos(16 * a);
                 ring.push_back({r * std::cos(a), r * std::sin(a)});
             }
             AddPolygon(ph, ring);
         },
         true},
        {"waves tighter than the stroke",
         [](PHandle* ph) {
             // The inner side of every crest folds over: swallowtails to cut.
             auto y = [](double x) { return 6 * std::sin(x * 0.7); };
             auto slope = [](double x) { return 4.2 * std::cos(x * 0.7); };
             PHandleMoveTo(ph, 0, 0);
             for (int i = 1; i <= 40; ++i) {
                 const double x0 = (i - 1) * 1.5;
                 const double x1 = i * 1.5;
                 PHandleCurveTo(ph, F(x0 + 0.5), F(y(x0) + 0.5 * slope(x0)), F(x1 - 0.5), F(y(x1) - 0.5 * slope(x1)),
                                F(x1), F(y(x1)));
             }
         },
         false},
    };
    for (const Path& path : paths) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(path.label) + " " + v.label);
            PHandleFreeAll();
            Geos geos;
            PHandle* src = PHandleNew();
            path.build(src);
            const Polygon centre = Flatten(src, 64)[0];
            PHandle* r = PHandleExpandStroke(src, F(2), v.join, F(4), v.cap);
            GEOSGeometry* ours = geos.RegionOf(r);
            GEOSGeometry* line = path.closed ? geos.Keep(geos.Ring(centre)) : geos.LineOf(centre);
            GEOSGeometry* expected = geos.Buffer(line, 1.0, v.geosCap, v.geosJoin, 4.0);
            const double area = geos.Area(expected);
            EXPECT_NEAR(geos.Area(ours), area, 0.01 * area + 0.05);
            EXPECT_LT(geos.SymmetricDifferenceArea(ours, expected), 0.015 * area + 0.1);
            EXPECT_LT(geos.BoundaryDistance(ours, expected), 0.05);
        }
    }
}

// Seeded rings of segment ends against the plain comparison of every pair:
// clusters of ends within a few tolerances (many pairs, runs of equal x),
// ends on one vertical line, ends spread far apart, and ends at the extreme
// coordinates where the sign of x and the 3-tolerance bounds meet overflow.
TEST(NearAnchorPairs, EveryPairWithinThreeTolerancesInOrder) {
    std::mt19937 rng(2024);
    const int64_t reach = 3 * int64_t{kPathTolerance};
    size_t total = 0;
    for (int k = 0; k < 240; ++k) {
        const size_t n = 1 + rng() % (k % 6 == 0 ? 2000 : 200);
        std::vector<CubicSegment> ring(n);
        const int kind = k % 4;
        for (CubicSegment& s : ring) {
            Fixed x = 0;
            Fixed y = 0;
            switch (kind) {
                case 0:  // clusters: a few centres, ends scattered a few tolerances about them
                    x = static_cast<Fixed>((rng() % 8) * 50000 + static_cast<int32_t>(rng() % 2000) - 1000);
                    y = static_cast<Fixed>((rng() % 3) * 50000 + static_cast<int32_t>(rng() % 2000) - 1000);
                    break;
                case 1:  // one vertical line, equal x throughout
                    x = 12345;
                    y = static_cast<Fixed>(rng() % 20000);
                    break;
                case 2:  // anywhere in the coordinate range
                    x = static_cast<Fixed>(rng());
                    y = static_cast<Fixed>(rng());
                    break;
                default:  // at the extremes, on both sides of zero
                    x = rng() % 2 ? INT32_MAX - static_cast<Fixed>(rng() % 3000) : INT32_MIN + static_cast<Fixed>(rng() % 3000);
                    y = rng() % 3 == 0 ? static_cast<Fixed>(rng() % 3000) - 1500 : INT32_MIN + static_cast<Fixed>(rng() % 3000);
                    break;
            }
            s.p3 = FixedPoint{x, y};
            s.p0 = s.c1 = s.c2 = FixedPoint{0, 0};
        }
        AnchorPairs expected;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                if (std::llabs(int64_t{ring[i].p3.x} - ring[j].p3.x) < reach &&
                    std::llabs(int64_t{ring[i].p3.y} - ring[j].p3.y) < reach) {
                    expected.emplace_back(i, j);
                }
            }
        }
        ASSERT_EQ(NearAnchorPairs(ring), expected) << "case " << k;
        total += expected.size();
    }
    EXPECT_GT(total, 10000u);
}

// The walk over local loops reads the near pairs; the plain form compares
// each alive segment with the next window alive ones. Seeded pair lists
// (dense and sparse, pairs reaching past the window) and seeded cut answers
// must give the same calls in the same order and the same dead segments.
TEST(WalkLocalLoops, SameCutsAsTheWindowScan) {
    std::mt19937 rng(99);
    constexpr size_t kWindow = 48;
    size_t cuts = 0;
    for (int k = 0; k < 300; ++k) {
        const size_t n = 1 + rng() % 600;
        const int density = 1 + static_cast<int>(rng() % 40);
        AnchorPairs pairs;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n && j <= i + 3 * kWindow; ++j) {
                if (static_cast<int>(rng() % 1000) < density) pairs.emplace_back(i, j);
            }
        }
        const uint32_t seed = static_cast<uint32_t>(rng());
        const int cutShare = static_cast<int>(rng() % 101);
        auto answers = [&](std::mt19937& r) { return static_cast<int>(r() % 100) < cutShare; };
        // The plain scan.
        std::vector<std::pair<size_t, size_t>> plainCalls;
        std::vector<unsigned char> plainAlive(n, 1);
        {
            std::mt19937 r(seed);
            std::vector<std::vector<size_t>> near(n);
            for (const auto& [i, j] : pairs) near[i].push_back(j);
            auto isNear = [&](size_t i, size_t j) { return std::find(near[i].begin(), near[i].end(), j) != near[i].end(); };
            for (size_t i = 0; i < n; ++i) {
                if (!plainAlive[i]) continue;
                size_t steps = 0;
                for (size_t j = i + 1; j < n && steps < kWindow; ++j) {
                    if (!plainAlive[j]) continue;
                    ++steps;
                    if (!isNear(i, j)) continue;
                    plainCalls.emplace_back(i, j);
                    if (!answers(r)) continue;
                    for (size_t m = i + 1; m <= j; ++m) plainAlive[m] = 0;
                    steps = 0;
                }
            }
        }
        std::vector<std::pair<size_t, size_t>> walkCalls;
        std::vector<unsigned char> walkAlive;
        size_t polls = 0;
        {
            std::mt19937 r(seed);
            WalkLocalLoops(
                n, pairs, kWindow, walkAlive,
                [&](size_t i, size_t j) {
                    walkCalls.emplace_back(i, j);
                    return answers(r);
                },
                [&] { ++polls; });
        }
        ASSERT_EQ(walkCalls, plainCalls) << "case " << k;
        ASSERT_EQ(walkAlive, plainAlive) << "case " << k;
        ASSERT_EQ(polls, static_cast<size_t>(std::count(plainAlive.begin(), plainAlive.end(), 1))) << "case " << k;
        cuts += static_cast<size_t>(std::count(plainAlive.begin(), plainAlive.end(), 0));
    }
    EXPECT_GT(cuts, 1000u);
}

// Loop removal keeps a contour it leaves unchanged instead of appending the
// segments it read from it again: the record normalises each segment once
// and for all, so that a contour whose every appended segment made one node
// (or none) comes out node for node the same when its segments are appended
// anew. Seeded closed contours of lines, curves, near-straight curves, tiny
// and zero-length segments and looping curves, appended as the offsetter
// appends them; the contours where a loop split a segment are told apart.
TEST_F(PathOffsetTest, ContourAppendedAgainFromItsSegmentsIsTheSame) {
    std::mt19937 rng(5150);
    std::uniform_real_distribution<double> unit(0, 1);
    int same = 0;
    int split = 0;
    for (int k = 0; k < 400; ++k) {
        const double size = k % 5 == 0 ? 0.05 : 50;
        auto coord = [&](double c) { return F(c + (unit(rng) - 0.5) * size); };
        const int count = 3 + static_cast<int>(rng() % 30);
        std::vector<CubicSegment> segs;
        FixedPoint at{coord(0), coord(0)};
        const FixedPoint start = at;
        for (int i = 0; i < count; ++i) {
            const FixedPoint end = i + 1 == count ? start : FixedPoint{coord(0), coord(0)};
            CubicSegment s{at, at, end, end};
            // Looping curves in every fourth contour only.
            const int kind = static_cast<int>(rng() % 5);
            switch (kind == 2 && k % 4 != 0 ? 4 : kind) {
                case 0:  // a curve
                    s.c1 = FixedPoint{coord(0), coord(0)};
                    s.c2 = FixedPoint{coord(0), coord(0)};
                    break;
                case 1:  // controls a hair off the chord
                    s.c1 = FixedPoint{static_cast<Fixed>(at.x + (int64_t{end.x} - at.x) / 3 + 1), static_cast<Fixed>(at.y + (int64_t{end.y} - at.y) / 3)};
                    s.c2 = FixedPoint{static_cast<Fixed>(at.x + 2 * (int64_t{end.x} - at.x) / 3), static_cast<Fixed>(at.y + 2 * (int64_t{end.y} - at.y) / 3 - 1)};
                    break;
                case 2:  // legs crossing: a loop
                    s.c1 = FixedPoint{static_cast<Fixed>(end.x + (int64_t{end.x} - at.x)), static_cast<Fixed>(end.y + (int64_t{end.y} - at.y) + F(1))};
                    s.c2 = FixedPoint{static_cast<Fixed>(at.x - (int64_t{end.x} - at.x)), static_cast<Fixed>(at.y - (int64_t{end.y} - at.y))};
                    break;
                case 3:  // tiny
                    if (i + 1 < count) s.p3 = s.c2 = FixedPoint{at.x + static_cast<Fixed>(rng() % 40), at.y};
                    break;
                default:
                    break;
            }
            segs.push_back(s);
            at = s.p3;
        }
        // Appended as the offsetter appends them, each node read as it comes.
        PHandle* first = PHandleNew();
        PHandleMoveTo(first, segs.front().p0.x, segs.front().p0.y);
        std::vector<CubicSegment> stored;
        bool oneEach = true;
        const PNode* last = first->contours->head;
        auto readNew = [&] {
            int made = 0;
            for (const PNode* n = last->next; n; n = n->next, ++made) {
                CubicSegment seg = ContourSegment(last, n);
                SegmentToLineForm(seg);
                stored.push_back(seg);
                last = n;
            }
            oneEach = oneEach && made <= 1;
        };
        for (const CubicSegment& s : segs) {
            PHandleCurveTo(first, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y);
            readNew();
        }
        PHandleClosePath(first);
        if (!first->contours || first->contours->nodeCount < 2) continue;
        readNew();
        if (!oneEach) {
            ++split;
            continue;
        }
        PHandle* again = PHandleNew();
        PHandleMoveTo(again, stored.front().p0.x, stored.front().p0.y);
        for (const CubicSegment& s : stored) PHandleCurveTo(again, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y);
        PHandleClosePath(again);
        const PContour* a = first->contours;
        const PContour* b = again->contours;
        ASSERT_EQ(a->nodeCount, b->nodeCount) << "case " << k;
        for (const PNode *m = a->head, *n = b->head; m; m = m->next, n = n->next) {
            ASSERT_TRUE(PointsEqual(m->anchor, n->anchor) && PointsEqual(m->c1, n->c1) && PointsEqual(m->c2, n->c2) &&
                        m->width == n->width)
                << "case " << k;
        }
        ASSERT_TRUE(a->bounds.x0 == b->bounds.x0 && a->bounds.y0 == b->bounds.y0 && a->bounds.x1 == b->bounds.x1 &&
                    a->bounds.y1 == b->bounds.y1)
            << "case " << k;
        ++same;
    }
    EXPECT_GT(same, 100);
    EXPECT_GT(split, 20);
}

// The way back from raw doubles to Fixed rounds as std::lround does (half
// away from zero) and saturates: halves and the doubles either side of them,
// the ends of the range, NaN, and seeded values of every magnitude.
TEST(ClampFixed, RoundsAsLroundAndSaturates) {
    const auto lroundClamped = [](double raw) -> Fixed {
        if (std::isnan(raw)) return 0;
        if (raw >= 2147483647.0) return INT32_MAX;
        if (raw <= -2147483648.0) return INT32_MIN;
        return static_cast<Fixed>(std::lround(raw));
    };
    std::vector<double> values = {0.0,          -0.0,          0.5,           -0.5,         1.5,
                                  -1.5,         2.5,           -2.5,          0.49999999999999994,
                                  -0.49999999999999994,        2147483646.5,  2147483646.4999998,
                                  2147483647.0, -2147483647.5, -2147483647.4999998,         -2147483648.0,
                                  1e300,        -1e300,        std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::nan("")};
    std::mt19937 rng(97531);
    for (int k = 0; k < 20000; ++k) {
        const double magnitude = std::ldexp(1.0, static_cast<int>(rng() % 34) - 2);
        const double v = std::floor(std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude) + 0.5;
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, v > 0 ? 1e300 : -1e300));
        values.push_back(std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude);
    }
    for (double v : values) ASSERT_EQ(ClampFixed(v), lroundClamped(v)) << v;
}

// The crossing test of two straight pieces that end at one point, as a join
// leaves them, settled directly where it can be: every answer it gives is
// SegmentIntersect's. Seeded pieces: one start a few tolerances from the
// shared end or far from it, the two directions from the same through near
// parallel and square to opposite, starts a hair off the other piece, equal
// starts, points, curves, coordinates at the ends of the range, and the
// pieces that real joins of offset lines leave.
TEST(SharedEndLinesCross, AgreesWithSegmentIntersect) {
    std::mt19937 rng(24680);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto line = [](const FixedPoint& a, const FixedPoint& b) { return CubicSegment{a, a, b, b}; };
    // p + len along angle, clamped to the raw range.
    const auto along = [](const FixedPoint& p, double angle, double len) {
        return FixedPoint{ClampFixed(p.x + len * std::cos(angle)), ClampFixed(p.y + len * std::sin(angle))};
    };
    std::vector<std::pair<CubicSegment, CubicSegment>> cases;
    const double angles[] = {0, 1e-9, 1e-7, 1e-5, 1e-3, 0.01, 0.03, 0.2, 1, M_PI / 2, 3, M_PI - 1e-6, M_PI};
    const double lengths[] = {0, 1, 300, 984, 985, 1300, 5000, 1e5, 3e7, 4e9};
    const double places[] = {0, 1e4, 2e9, -2147483000.0};
    for (int k = 0; k < 6000; ++k) {
        const double base = places[rng() % 4];
        const FixedPoint p{ClampFixed(base + (unit(rng) - 0.5) * 2e6), ClampFixed(base + (unit(rng) - 0.5) * 2e6)};
        const double dirA = unit(rng) * 2 * M_PI;
        const double dirB = dirA + angles[rng() % 13] * (rng() % 2 ? 1 : -1);
        const double lenA = lengths[rng() % 10] * (0.5 + unit(rng));
        const double lenB = lengths[rng() % 10] * (0.5 + unit(rng));
        FixedPoint a0 = along(p, dirA, lenA);
        FixedPoint b0 = along(p, dirB, lenB);
        switch (rng() % 8) {
        case 0:  // b's start a hair off a
            b0 = along(along(p, dirA, lenB), dirA + M_PI / 2, static_cast<double>(rng() % 200) - 100);
            break;
        case 1:
            b0 = a0;
            break;
        default:
            break;
        }
        CubicSegment a = line(a0, p);
        CubicSegment b = line(b0, p);
        if (rng() % 10 == 0) a.c1 = along(a0, dirA + 0.5, lenA / 3);  // a curve
        if (rng() % 10 == 0) b = CubicSegment{b0, p, p, p};             // the stored straight form
        cases.push_back(rng() % 2 ? std::make_pair(a, b) : std::make_pair(b, a));
    }
    // The pieces before the crossing of two offset lines at a corner.
    for (int k = 0; k < 12000; ++k) {
        const double scale = std::ldexp(1.0, 10 + static_cast<int>(rng() % 18));
        const FixedPoint q0{ClampFixed(unit(rng) * 1e9), ClampFixed(unit(rng) * 1e9)};
        const double dir = unit(rng) * 2 * M_PI;
        const double turn = (rng() % 2 ? 1 : -1) * std::ldexp(unit(rng), -static_cast<int>(rng() % 12));
        const FixedPoint q1 = along(q0, dir, scale * (0.2 + unit(rng)));
        const FixedPoint q2 = along(q1, dir + turn, scale * (0.2 + unit(rng)));
        const double d = (rng() % 2 ? 1 : -1) * scale * std::ldexp(unit(rng), -static_cast<int>(rng() % 6));
        const auto shift = [&](const FixedPoint& u, double angle) { return along(u, angle + M_PI / 2, d); };
        const CubicSegment prev = line(shift(q0, dir), shift(q1, dir));
        const CubicSegment next = line(shift(q1, dir + turn), shift(q2, dir + turn));
        CubicSegment a1, a2, b1, b2;
        if (SegmentIntersect(prev, next, a1, a2, b1, b2)) cases.emplace_back(a1, b1);
    }
    int decided[2] = {0, 0};
    for (size_t k = 0; k < cases.size(); ++k) {
        const auto& [a, b] = cases[k];
        const int fast = SharedEndLinesCross(a, b);
        if (fast < 0) continue;
        CubicSegment a1, a2, b1, b2;
        ASSERT_EQ(fast == 1, SegmentIntersect(a, b, a1, a2, b1, b2))
            << "case " << k << ": " << a.p0.x << "," << a.p0.y << " " << b.p0.x << "," << b.p0.y << " to " << a.p3.x
            << "," << a.p3.y;
        ++decided[fast];
    }
    EXPECT_GT(decided[0], 500);
    EXPECT_GT(decided[1], 500);
}

// The offsetter skips the crossing search on segments that only touch where
// they meet (SegmentsOnlyTouch on their line forms): SegmentIntersect never
// finds a crossing of such a pair. Seeded pairs of lines, stored straight
// forms and curves that share one or both ends, fold back on each other,
// run on in one line or leave at a hair's angle, some at the ends of the
// coordinate range.
TEST(OnlyTouchingSegments, HaveNoCrossing) {
    std::mt19937 rng(13579);
    const int32_t spans[] = {2, 400, 1000, 70000, 1 << 24, 1 << 30};
    int touching = 0;
    for (int k = 0; k < 20000; ++k) {
        const int32_t span = spans[rng() % 6];
        const int32_t base = rng() % 5 == 0 ? INT32_MAX - span : static_cast<int32_t>(rng() % 1000000);
        const auto pick = [&] {
            return FixedPoint{ClampFixed(base + static_cast<double>(rng() % static_cast<uint32_t>(span))),
                              ClampFixed(base + static_cast<double>(rng() % static_cast<uint32_t>(span)))};
        };
        const FixedPoint shared = pick();
        FixedPoint farA = pick();
        FixedPoint farB = pick();
        switch (rng() % 4) {
        case 0:  // b runs on along a, or folds back over it
            farB = FixedPoint{ClampFixed(2.0 * shared.x - farA.x), ClampFixed(2.0 * shared.y - farA.y)};
            break;
        case 1:
            farB = FixedPoint{ClampFixed((static_cast<double>(shared.x) + farA.x) / 2 + rng() % 3),
                              ClampFixed((static_cast<double>(shared.y) + farA.y) / 2)};
            break;
        case 2:
            farB = farA;  // both ends shared
            break;
        default:
            break;
        }
        CubicSegment a{farA, farA, shared, shared};
        CubicSegment b{shared, shared, farB, farB};
        if (rng() % 4 == 0) a = CubicSegment{farA, shared, shared, shared};
        if (rng() % 4 == 0) b.c1 = pick();
        if (rng() % 4 == 0) b.c2 = pick();
        if (rng() % 2) b = SegmentReversed(b);
        CubicSegment la = a;
        CubicSegment lb = b;
        SegmentToLineForm(la);
        SegmentToLineForm(lb);
        if (!SegmentsOnlyTouch(la, lb)) continue;
        ++touching;
        CubicSegment a1, a2, b1, b2;
        ASSERT_FALSE(SegmentIntersect(a, b, a1, a2, b1, b2)) << "case " << k;
    }
    EXPECT_GT(touching, 2000);
}

}  // namespace
}  // namespace iw::test
