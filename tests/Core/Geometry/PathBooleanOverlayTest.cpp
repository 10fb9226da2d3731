// The one-arrangement pass for the booleans of straight operands, checked
// against Clipper (areas of every operation on seeded self-crossing
// polygons, coordinates over the whole raw range, many edges through one
// point), against the general engine on the same input, and on the input
// it leaves to the general engine (curves, edges along one line, parts
// apart); points of an integer grid on edges, and contour counts beside
// Clipper's.

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/Winding.h"
#include "PathTestUtil.h"
#include "tests/support/SplitMix.h"

namespace iw::test {
namespace {

constexpr double kOvlRaw = 65536.0;

ClipperLib::Paths OvlClipperPaths(const std::vector<Polygon>& polys) {
    ClipperLib::Paths out;
    for (const Polygon& p : polys) {
        ClipperLib::Path path;
        for (const Pt& q : p) {
            path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kOvlRaw)),
                                                static_cast<ClipperLib::cInt>(std::llround(q.y * kOvlRaw))));
        }
        out.push_back(path);
    }
    return out;
}

// Clipper's area of the operation in square units; b empty: a's own.
double OvlClipperArea(const std::vector<Polygon>& a, const std::vector<Polygon>& b, bool aEvenOdd, bool bEvenOdd,
                      ClipperLib::ClipType type) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(OvlClipperPaths(a), ClipperLib::ptSubject, true);
    if (!b.empty()) clipper.AddPaths(OvlClipperPaths(b), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    clipper.Execute(type, out, aEvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero,
                    bEvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero);
    double area = 0;
    for (const auto& p : out) area += ClipperLib::Area(p);
    return std::fabs(area) / (kOvlRaw * kOvlRaw);
}

// How many contours Clipper gives the operation.
size_t OvlClipperContours(const std::vector<Polygon>& a, const std::vector<Polygon>& b, bool evenOdd,
                          ClipperLib::ClipType type) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(OvlClipperPaths(a), ClipperLib::ptSubject, true);
    clipper.AddPaths(OvlClipperPaths(b), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    const ClipperLib::PolyFillType rule = evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
    clipper.Execute(type, out, rule, rule);
    return out.size();
}

struct OvlOp {
    const char* name;
    ClipperLib::ClipType type;
};
constexpr OvlOp kOvlOps[] = {{"intersect", ClipperLib::ctIntersection},
                             {"union", ClipperLib::ctUnion},
                             {"combine", ClipperLib::ctDifference}};

PHandle* OvlRun(const OvlOp& op, PHandle* a, PHandle* b, int touchRule) {
    switch (op.type) {
        case ClipperLib::ctIntersection:
            return PHandleIntersect(a, b, touchRule);
        case ClipperLib::ctUnion:
            return PHandleUnion(a, b, touchRule);
        default:
            // The area of a not covered by b.
            return PHandleCombine(b, a, touchRule);
    }
}

// What a result must hold whichever way it was found: overlap-free, every
// outline positive and first in its group, every hole negative in the group
// of an outline before it, groups ascending, and an area (net of holes, and
// as covered) equal to Clipper's within `tolerance`.
std::string OvlCheck(PHandle* r, double expected, double tolerance) {
    if (!r) return "no result";
    std::string why;
    if (!r->overlapFree) why += "not marked overlap-free; ";
    int32_t group = 0;
    for (const PContour* c = r->contours; c; c = c->next) {
        int d = ContourDirection(c);
        if (d == kOrientUndetermined) {
            // Too small for the winding code's tolerance: the exact area of
            // the anchors (clockwise with y upwards positive) decides.
            double twice = 0;
            for (const PNode* n = c->head; n && n->next; n = n->next) {
                twice += static_cast<double>(n->anchor.x) * n->next->anchor.y - static_cast<double>(n->next->anchor.x) * n->anchor.y;
            }
            d = twice < 0 ? kOrientPositive : (twice > 0 ? kOrientNegative : kOrientUndetermined);
        }
        if (c->group != group) {
            if (c->group < group) why += "groups out of order; ";
            if (d != kOrientPositive) why += "a group starts without its outline; ";
            group = c->group;
        } else if (d != kOrientNegative) {
            why += "a hole the wrong way round; ";
        }
    }
    const std::vector<Polygon> polys = Flatten(r, 1);
    double net = 0;
    for (const Polygon& p : polys) net -= SignedArea(p);
    const double covered = OvlClipperArea(polys, {}, false, false, ClipperLib::ctUnion);
    if (std::fabs(net - expected) > tolerance) why += "net area " + std::to_string(net) + " where Clipper has " + std::to_string(expected) + "; ";
    if (std::fabs(covered - expected) > tolerance) why += "covers " + std::to_string(covered) + "; ";
    return why;
}

Polygon OvlRandomPolygon(SplitMix& rng, int n, double size) {
    Polygon p;
    const auto range = static_cast<int64_t>(size * kOvlRaw);
    for (int i = 0; i < n; ++i) p.push_back({static_cast<double>(rng.Int(0, range)) / kOvlRaw, static_cast<double>(rng.Int(0, range)) / kOvlRaw});
    return p;
}

struct OvlCase {
    std::string label;
    std::vector<Polygon> a;
    std::vector<Polygon> b;
    bool aEvenOdd = false;
    bool bEvenOdd = false;
};

// Every operation at both touch rules; returns how many the pass answered.
int64_t OvlExpectAsClipper(const OvlCase& c) {
    PathBooleanSetOverlay(true, 0);
    int64_t answered = 0;
    const double scale = std::max({OvlClipperArea(c.a, {}, c.aEvenOdd, c.aEvenOdd, ClipperLib::ctUnion),
                                   OvlClipperArea(c.b, {}, c.bEvenOdd, c.bEvenOdd, ClipperLib::ctUnion), 1.0});
    for (const OvlOp& op : kOvlOps) {
        const double expected = OvlClipperArea(c.a, c.b, c.aEvenOdd, c.bEvenOdd, op.type);
        for (int touchRule : {0, 1}) {
            PathLibraryReset();
            PHandle* a = PathOf(c.a);
            PHandle* b = PathOf(c.b);
            PHandleSetWinding(a, !c.aEvenOdd);
            PHandleSetWinding(b, !c.bEvenOdd);
            const std::string why = OvlCheck(OvlRun(op, a, b, touchRule), expected, 1e-6 * scale);
            EXPECT_EQ(why, "") << c.label << ", " << op.name << ", touch rule " << touchRule;
            answered += PathBooleanSetOverlay(true, 0);
        }
    }
    PathLibraryReset();
    return answered;
}

class PathBooleanOverlay : public PathLibraryTest {
protected:
    void TearDown() override {
        PathBooleanSetOverlay(true, 0);
        PathLibraryTest::TearDown();
    }
};

// Seeded random self-crossing polygons of 6 to 600 vertices over 1,000
// units under every pair of fill rules: thousands of crossings, many a
// raw unit or less apart, all within 1e-6 of the operands' area.
TEST_F(PathBooleanOverlay, RandomSelfCrossingPolygonsAgreeWithClipper) {
    SplitMix rng(0x0E7A1A11);
    struct Size {
        int vertices;
        int cases;
    };
    int64_t answered = 0;
    int64_t asked = 0;
    for (const Size size : {Size{6, 16}, Size{30, 8}, Size{120, 3}, Size{600, 1}}) {
        for (int i = 0; i < size.cases; ++i) {
            OvlCase c;
            c.aEvenOdd = (i & 1) != 0;
            c.bEvenOdd = (i & 2) != 0;
            c.label = std::to_string(size.vertices) + " vertices #" + std::to_string(i);
            c.a = {OvlRandomPolygon(rng, size.vertices, 1000)};
            c.b = {OvlRandomPolygon(rng, size.vertices, 1000)};
            answered += OvlExpectAsClipper(c);
            asked += 6;
        }
    }
    // Random vertices on the raw grid rarely touch an edge exactly: almost
    // every operation is the pass's.
    EXPECT_GE(answered, asked * 9 / 10);
}

// Coordinates near both ends of the raw range (differences beyond what a
// Fixed holds).
TEST_F(PathBooleanOverlay, ExtremeCoordinatesAgreeWithClipper) {
    SplitMix rng(0x0E7A1A12);
    const double far = 32000;
    for (int i = 0; i < 6; ++i) {
        OvlCase c;
        c.label = "wide #" + std::to_string(i);
        c.aEvenOdd = (i & 1) != 0;
        for (Polygon* p : {&c.a.emplace_back(), &c.b.emplace_back()}) {
            for (int k = 0; k < 40; ++k) {
                p->push_back({static_cast<double>(rng.Int(-static_cast<int64_t>(far * kOvlRaw), static_cast<int64_t>(far * kOvlRaw))) / kOvlRaw,
                              static_cast<double>(rng.Int(-static_cast<int64_t>(far * kOvlRaw), static_cast<int64_t>(far * kOvlRaw))) / kOvlRaw});
            }
        }
        EXPECT_GT(OvlExpectAsClipper(c), 0) << c.label;
    }
}

// Many edges through one exact point (a star of 23 spokes about the
// origin, each a thin triangle) and crossings that round onto one raw point
// without being one: the first are one vertex, the second stay apart.
TEST_F(PathBooleanOverlay, EdgesThroughOnePointAgreeWithClipper) {
    OvlCase star;
    star.label = "spokes";
    Polygon spokes;
    for (int k = 0; k < 23; ++k) {
        const double t = -2 * M_PI * k / 23;
        spokes.push_back({std::round(100 * std::cos(t)), std::round(100 * std::sin(t))});
        spokes.push_back({std::round(-100 * std::cos(t)), std::round(-100 * std::sin(t))});
    }
    star.a = {spokes};
    star.b = {Square(-50, -40, 90)};
    for (const bool evenOdd : {false, true}) {
        star.aEvenOdd = evenOdd;
        EXPECT_GT(OvlExpectAsClipper(star), 0) << "spokes, even-odd " << evenOdd;
    }
    OvlCase close;
    close.label = "close crossings";
    const double u = 1 / kOvlRaw;
    // Four nearly parallel edges a fraction of a raw unit apart where they
    // cross a fifth.
    close.a = {{{0, 0}, {100, 0.3 * u}, {100, 50}, {0, 50 + 0.6 * u}}};
    close.b = {{{50, -10}, {50 + 0.4 * u, 60}, {50 + 0.9 * u, -10}, {51.5, 70}, {49, 70}}};
    OvlExpectAsClipper(close);
}

// The pass and the general engine agree on the areas and marks of the same
// seeded operations.
TEST_F(PathBooleanOverlay, ResultsAgreeWithTheGeneralEngine) {
    SplitMix rng(0x0E7A1A13);
    for (int i = 0; i < 8; ++i) {
        const std::vector<Polygon> pa = {OvlRandomPolygon(rng, 25, 500)};
        const std::vector<Polygon> pb = {OvlRandomPolygon(rng, 25, 500)};
        for (const OvlOp& op : kOvlOps) {
            double areas[2] = {0, 0};
            for (const bool overlay : {true, false}) {
                PathLibraryReset();
                PathBooleanSetOverlay(overlay, 0);
                PHandle* r = OvlRun(op, PathOf(pa), PathOf(pb), 0);
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(r->overlapFree, 1) << i << " " << op.name << " overlay " << overlay;
                for (const Polygon& p : Flatten(r, 1)) areas[overlay ? 0 : 1] -= SignedArea(p);
            }
            EXPECT_NEAR(areas[0], areas[1], 1e-5 * 500 * 500) << "case " << i << ", " << op.name;
        }
    }
    PathBooleanSetOverlay(true, 0);
}

// Filled lobes meeting at one point. Under touch rule 1 each is a contour
// of its own; under touch rule 0 lobes one above the other are one outline
// running round both and lobes side by side stay two, as Clipper gives
// them.
TEST_F(PathBooleanOverlay, TouchingLobesFollowTheTouchRule) {
    // A bow tie (two triangles meeting at the origin) cut by a rectangle
    // that leaves both lobes meeting there, and the same turned a quarter.
    struct Lobes {
        const char* label;
        std::vector<Polygon> bowTie;
        std::vector<Polygon> box;
        int32_t rule0;
    };
    const Lobes table[] = {
        {"side by side", {{{-10, -10}, {10, 10}, {10, -10}, {-10, 10}}}, {Square(-20, -5, 40)}, 2},
        {"one above the other", {{{-10, -10}, {10, 10}, {-10, 10}, {10, -10}}}, {{{-5, -20}, {-5, 20}, {5, 20}, {5, -20}}}, 1},
    };
    for (const Lobes& c : table) {
        for (const auto& [touchRule, contours] : {std::pair{0, c.rule0}, std::pair{1, 2}}) {
            PathLibraryReset();
            PathBooleanSetOverlay(true, 0);
            PHandle* r = PHandleIntersect(PathOf(c.bowTie), PathOf(c.box), touchRule);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(PathBooleanSetOverlay(true, 0), 1) << c.label;
            EXPECT_EQ(r->contourCount, contours) << c.label << ", touch rule " << touchRule;
            EXPECT_EQ(OvlCheck(r, OvlClipperArea(c.bowTie, c.box, false, false, ClipperLib::ctIntersection), 1e-6), "")
                << c.label;
        }
        EXPECT_EQ(static_cast<size_t>(c.rule0), OvlClipperContours(c.bowTie, c.box, false, ClipperLib::ctIntersection))
            << c.label;
    }
}

// Whether two edges of the case's polygons run along one line over more
// than a point (input the pass leaves to the general engine). The points
// are whole numbers, so the products are exact.
bool OvlEdgesAlongOneLine(const OvlCase& c) {
    std::vector<std::pair<Pt, Pt>> edges;
    for (const std::vector<Polygon>* side : {&c.a, &c.b})
        for (const Polygon& p : *side)
            for (size_t k = 0; k < p.size(); ++k) edges.emplace_back(p[k], p[(k + 1) % p.size()]);
    const auto cross = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const auto [p, q] = edges[i];
            const auto [r, t] = edges[j];
            if (cross(p, q, r) != 0 || cross(p, q, t) != 0) continue;
            // Along one line: overlapping beyond a point?
            const bool byX = std::fabs(q.x - p.x) >= std::fabs(q.y - p.y);
            const double a0 = byX ? std::min(p.x, q.x) : std::min(p.y, q.y), a1 = byX ? std::max(p.x, q.x) : std::max(p.y, q.y);
            const double b0 = byX ? std::min(r.x, t.x) : std::min(r.y, t.y), b1 = byX ? std::max(r.x, t.x) : std::max(r.y, t.y);
            if (std::min(a1, b1) > std::max(a0, b0)) return true;
        }
    }
    return false;
}

// Points of an integer grid, as a drawing's points often are: vertices lie
// on other edges and contours pass through one point twice. The pass takes
// them (the edge is cut at the vertex, the meeting ends are one vertex),
// and its areas are Clipper's. Seeded polygons on a 120 x 90 grid hold a
// few such points each (those with edges along one line are left out: the
// general engine takes them, off Clipper's area by up to 3e-5 of it where
// its snaps move overlapping edges, see Core/Geometry/README.md).
TEST_F(PathBooleanOverlay, GridPointsOnEdgesAgreeWithClipper) {
    struct Touching {
        const char* label;
        std::vector<Polygon> a;
        std::vector<Polygon> b;
    };
    const Touching table[] = {
        {"end on an edge", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, {{{5, 0}, {8, -6}, {2, -6}}}},
        {"end inside an edge, reaching in", {Square(0, 0, 10)}, {{{5, 0}, {8, 6}, {12, -3}}}},
        {"vertex met twice", {{{0, 0}, {5, 5}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}}, {Square(-1, 6, 12)}},
        {"a corner on a corner", {Square(0, 0, 10)}, {{{10, 10}, {20, 14}, {14, 20}}}},
    };
    for (const Touching& c : table) {
        OvlCase oc;
        oc.label = c.label;
        oc.a = c.a;
        oc.b = c.b;
        EXPECT_EQ(OvlExpectAsClipper(oc), 6) << c.label;
    }
    SplitMix rng(0x0E7A1A15);
    int taken = 0;
    for (int i = 0; i < 8; ++i) {
        OvlCase c;
        c.aEvenOdd = (i & 1) != 0;
        c.bEvenOdd = (i & 2) != 0;
        c.label = "grid #" + std::to_string(i);
        for (Polygon* p : {&c.a.emplace_back(), &c.b.emplace_back()})
            for (int k = 0; k < 60; ++k) p->push_back({static_cast<double>(rng.Int(0, 120)), static_cast<double>(rng.Int(0, 90))});
        if (OvlEdgesAlongOneLine(c)) continue;
        ++taken;
        EXPECT_EQ(OvlExpectAsClipper(c), 6) << c.label;
    }
    EXPECT_GE(taken, 6);
}

// Long runs of vertices that only pass a contour on between few crossings
// (seeded circles and ellipses of 50 to 3,000 vertices on the raw grid,
// one operand of two rings that each cross the other operand, rings
// meeting the other operand at a vertex; the result's walks mostly start
// inside such a run): every operation at both touch rules within 1e-6 of
// Clipper's area, with the result's marks and orientations.
TEST_F(PathBooleanOverlay, LongRunsBetweenFewCrossingsAgreeWithClipper) {
    SplitMix rng(0x0E7A1A19);
    const auto ring = [](double cx, double cy, double rx, double ry, int n, double turn) {
        Polygon p;
        for (int k = 0; k < n; ++k) {
            const double t = turn + 2 * M_PI * k / n;
            p.push_back({std::round((cx + rx * std::cos(t)) * kOvlRaw) / kOvlRaw,
                         std::round((cy + ry * std::sin(t)) * kOvlRaw) / kOvlRaw});
        }
        return p;
    };
    int64_t answered = 0;
    int64_t asked = 0;
    for (const int n : {50, 300, 3000}) {
        for (int i = 0; i < 3; ++i) {
            OvlCase c;
            c.label = std::to_string(n) + " vertices #" + std::to_string(i);
            c.aEvenOdd = (i & 1) != 0;
            const double r = 50 + static_cast<double>(rng.Int(0, 50));
            const double turn = static_cast<double>(rng.Int(0, 1000)) / 1000;
            c.a = {ring(0, 0, r, r * 0.7, n, turn)};
            c.b = {ring(r * 0.8, static_cast<double>(rng.Int(-20, 20)), r, r, n + 7, -turn)};
            if (i == 2) {
                // A second ring of the first operand across the other's far side.
                c.a.push_back(ring(r * 1.7, 0, r * 0.5, r * 0.5, n / 2 + 3, turn));
            }
            answered += OvlExpectAsClipper(c);
            asked += 6;
        }
    }
    // Rings meeting at their vertices: a ring of the second operand through
    // two vertices of the first, and the two sharing a vertex only.
    {
        OvlCase c;
        c.label = "through two vertices";
        c.a = {ring(0, 0, 40, 40, 400, 0)};
        c.b = {{c.a[0][0], {60, 30}, c.a[0][100], {-20, 90}}};
        answered += OvlExpectAsClipper(c);
        asked += 6;
    }
    {
        OvlCase c;
        c.label = "one vertex shared";
        c.a = {ring(0, 0, 40, 40, 400, 0)};
        c.b = {{c.a[0][0], {70, -10}, {70, 10}}, ring(60, 0, 15, 15, 40, 0.1)};
        OvlExpectAsClipper(c);
    }
    EXPECT_GE(answered, asked * 9 / 10);
}

// Seeded self-crossing polygons of ten vertices: under touch rule 0 every
// operation gives Clipper's contours, case by case, under either fill rule.
TEST_F(PathBooleanOverlay, ContoursAreClippersCaseByCase) {
    SplitMix rng(0x0E7A1A17);
    int64_t compared = 0;
    for (int i = 0; i < 150; ++i) {
        std::vector<Polygon> a(1), b(1);
        for (Polygon* p : {&a[0], &b[0]})
            for (int k = 0; k < 10; ++k)
                p->push_back({static_cast<double>(rng.Int(0, 100000)) / 100, static_cast<double>(rng.Int(0, 100000)) / 100});
        const bool evenOdd = (i & 1) != 0;
        for (const OvlOp& op : kOvlOps) {
            PathLibraryReset();
            PathBooleanSetOverlay(true, 0);
            PHandle* pa = PathOf(a);
            PHandle* pb = PathOf(b);
            PHandleSetWinding(pa, !evenOdd);
            PHandleSetWinding(pb, !evenOdd);
            PHandle* r = OvlRun(op, pa, pb, 0);
            if (PathBooleanSetOverlay(true, 0) == 0) continue;
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(static_cast<size_t>(r->contourCount), OvlClipperContours(a, b, evenOdd, op.type))
                << "case " << i << ", " << op.name << ", even-odd " << evenOdd;
            ++compared;
        }
    }
    EXPECT_GE(compared, 150 * 3 * 9 / 10);
}

// On crossing-rich polygons of an 800 x 600 grid the intersection's contours
// are Clipper's within 1 % under both fill rules: touching pieces are joined
// as its sweep joins them.
TEST_F(PathBooleanOverlay, ContoursOfCrossingRichGridPolygonsAreClippers) {
    SplitMix rng(0x0E7A1A16);
    std::vector<Polygon> a(1), b(1);
    for (Polygon* p : {&a[0], &b[0]})
        for (int k = 0; k < 300; ++k) p->push_back({static_cast<double>(rng.Int(0, 800)), static_cast<double>(rng.Int(0, 600))});
    for (const bool evenOdd : {false, true}) {
        PathLibraryReset();
        PathBooleanSetOverlay(true, 0);
        PHandle* pa = PathOf(a);
        PHandle* pb = PathOf(b);
        PHandleSetWinding(pa, !evenOdd);
        PHandleSetWinding(pb, !evenOdd);
        PHandle* r = PHandleIntersect(pa, pb, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(PathBooleanSetOverlay(true, 0), 1) << "even-odd " << evenOdd;
        const double theirs = static_cast<double>(OvlClipperContours(a, b, evenOdd, ClipperLib::ctIntersection));
        EXPECT_NEAR(r->contourCount, theirs, 0.01 * theirs) << "even-odd " << evenOdd;
        const double scale = 800.0 * 600.0;
        EXPECT_EQ(OvlCheck(r, OvlClipperArea(a, b, evenOdd, evenOdd, ClipperLib::ctIntersection), 1e-6 * scale), "")
            << "even-odd " << evenOdd;
    }
}

// Input the pass leaves to the general engine, answered as before: curved
// operands, edges along one another, and operands whose pieces fall apart
// (one inside the other, or apart).
TEST_F(PathBooleanOverlay, InputLeftToTheGeneralEngineIsAnswered) {
    struct Refused {
        const char* label;
        std::vector<Polygon> a;
        std::vector<Polygon> b;
        double intersection;
    };
    const std::vector<Refused> table = {
        {"shared edge", {Square(0, 0, 10)}, {Square(10, 0, 10)}, 0},
        {"edges along one another", {Square(0, 0, 10)}, {Square(5, 0, 10)}, 50},
        {"one inside the other", {Square(0, 0, 10)}, {Square(2, 2, 3)}, 9},
        {"apart", {Square(0, 0, 10)}, {Square(20, 0, 3)}, 0},
    };
    for (const Refused& c : table) {
        PathLibraryReset();
        PathBooleanSetOverlay(true, 0);
        PHandle* r = PHandleIntersect(PathOf(c.a), PathOf(c.b), 0);
        EXPECT_EQ(PathBooleanSetOverlay(true, 0), 0) << c.label;
        const double expected = OvlClipperArea(c.a, c.b, false, false, ClipperLib::ctIntersection);
        EXPECT_NEAR(expected, c.intersection, 1e-9) << c.label;
        if (r) EXPECT_EQ(OvlCheck(r, expected, 1e-6 * 100), "") << c.label;
        else EXPECT_EQ(expected, 0) << c.label;
    }
    // A curved operand.
    PathLibraryReset();
    PHandle* round = PHandleNew();
    AddCircle(round, 0, 0, 10);
    PHandle* r = PHandleIntersect(round, PathOf({Square(0, -20, 40)}), 0);
    EXPECT_EQ(PathBooleanSetOverlay(true, 0), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->overlapFree, 1);
    // Off, straight crossing operands take the general engine too.
    PathBooleanSetOverlay(false, 0);
    r = PHandleIntersect(PathOf({{{0, 0}, {10, 10}, {10, 0}}}), PathOf({Square(2, 1, 5)}), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(PathBooleanSetOverlay(true, 0), 0);
}

// A cancel from the abort callback while the pass cuts the edges at their
// crossings (its second poll) raises 0 and leaves the operands as they
// were; the next operation runs as ever.
int gOvlPolls = 0;
bool OvlAbortAtSecondPoll() { return ++gOvlPolls == 2; }

TEST_F(PathBooleanOverlay, CancelLeavesTheOperands) {
    SplitMix rng(0x0E7A1A14);
    const std::vector<Polygon> pa = {OvlRandomPolygon(rng, 300, 1000)};
    const std::vector<Polygon> pb = {OvlRandomPolygon(rng, 300, 1000)};
    PHandle* a = PathOf(pa);
    PHandle* b = PathOf(pb);
    const int32_t nodes = PHandleCountNodes(a) + PHandleCountNodes(b);
    gOvlPolls = 0;
    PHandleSetAbortProc(OvlAbortAtSecondPoll);
    int32_t code = -1;
    try {
        PHandleIntersect(a, b, 0);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    PHandleSetAbortProc(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(gOvlPolls, 2);
    EXPECT_EQ(PHandleCountNodes(a) + PHandleCountNodes(b), nodes);
    PathBooleanSetOverlay(true, 0);
    PHandle* r = PHandleIntersect(a, b, 0);
    EXPECT_EQ(PathBooleanSetOverlay(true, 0), 1);
    EXPECT_EQ(OvlCheck(r, OvlClipperArea(pa, pb, false, false, ClipperLib::ctIntersection), 1e-6 * 1e6), "");
}

}  // namespace
}  // namespace iw::test
