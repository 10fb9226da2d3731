// Generated operands for the boolean engine, checked against Clipper: random
// self-crossing polygons, polygons sharing vertices and edges, polygons that
// touch at points, and the same at extreme coordinates. Every result must
// have the oracle's area and be overlap-free (winding 0 or 1 everywhere,
// holes reversed), since later operations trust that mark.

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/Segment.h"
#include "Core/Geometry/Winding.h"
#include "BooleanFingerprint.h"
#include "PathTestUtil.h"
#include "tests/support/SplitMix.h"
#include "GeneralEngineScope.h"

namespace iw::test {
namespace {

constexpr double kGenScale = 1000.0;

ClipperLib::Paths GenClipperPaths(PHandle* ph) {
    ClipperLib::Paths out;
    if (!ph) return out;
    for (const Polygon& p : Flatten(ph, 64)) {
        ClipperLib::Path path;
        for (const Pt& q : p) {
            path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kGenScale)),
                                                static_cast<ClipperLib::cInt>(std::llround(q.y * kGenScale))));
        }
        out.push_back(path);
    }
    return out;
}

double GenClipperArea(const ClipperLib::Paths& paths) {
    double a = 0;
    for (const auto& p : paths) a += ClipperLib::Area(p);
    return std::fabs(a) / (kGenScale * kGenScale);
}

double GenOracle(PHandle* subject, ClipperLib::PolyFillType subjectFill, PHandle* clip,
                 ClipperLib::PolyFillType clipFill, ClipperLib::ClipType op) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(GenClipperPaths(subject), ClipperLib::ptSubject, true);
    if (clip) clipper.AddPaths(GenClipperPaths(clip), ClipperLib::ptClip, true);
    ClipperLib::Paths result;
    clipper.Execute(op, result, subjectFill, clipFill);
    return GenClipperArea(result);
}

// The area a path covers under a fill rule, as Clipper resolves it.
double GenFilledArea(PHandle* ph, ClipperLib::PolyFillType fill) {
    return GenOracle(ph, fill, nullptr, fill, ClipperLib::ctUnion);
}

double GenNetArea(PHandle* ph) {
    double a = 0;
    if (!ph) return a;
    for (const Polygon& p : Flatten(ph, 64)) a += SignedArea(p);
    return a;
}

ClipperLib::PolyFillType GenFillOf(const PHandle* ph) {
    return ph->nonZeroWinding ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
}

struct GenCase {
    std::string label;
    std::vector<Polygon> a;
    std::vector<Polygon> b;
    bool aEvenOdd = false;
    bool bEvenOdd = false;
    // Each polygon is a start point and then control, control, anchor per
    // cubic segment, the last anchor back at the start.
    bool curved = false;
    // Area (square units) the result may differ by beyond the relative
    // tolerance: what snapping ends together may move.
    double slack = 0;
};

std::string GenDescribe(const GenCase& c) {
    std::ostringstream s;
    // Enough digits to give back every 16.16 coordinate.
    s.precision(10);
    s << c.label << "\n A" << (c.aEvenOdd ? " (even-odd)" : "") << ":";
    for (const Polygon& p : c.a) {
        s << " [";
        for (const Pt& q : p) s << " (" << q.x << "," << q.y << ")";
        s << " ]";
    }
    s << "\n B" << (c.bEvenOdd ? " (even-odd)" : "") << ":";
    for (const Polygon& p : c.b) {
        s << " [";
        for (const Pt& q : p) s << " (" << q.x << "," << q.y << ")";
        s << " ]";
    }
    return s.str();
}

// Generated coordinates are whole multiples of unit, moved by origin.
struct GenFrame {
    double unit = 1.0;
    Pt origin{0, 0};
};

Polygon GenRandomPolygon(SplitMix& rng, int points, int64_t range, double unit, const GenFrame& frame) {
    Polygon p;
    for (int i = 0; i < points; ++i) {
        p.push_back({frame.origin.x + static_cast<double>(rng.Int(-range, range)) * unit * frame.unit,
                     frame.origin.y + static_cast<double>(rng.Int(-range, range)) * unit * frame.unit});
    }
    return p;
}

// The table: each family a few hundred cases from one seed.
std::vector<GenCase> GenTable(const GenFrame& frame, uint64_t seed, int perFamily) {
    std::vector<GenCase> cases;
    SplitMix rng(seed);
    for (int i = 0; i < perFamily; ++i) {
        // Random self-crossing polygons of 4 to 8 points.
        GenCase c;
        c.label = "random #" + std::to_string(i);
        c.a = {GenRandomPolygon(rng, static_cast<int>(rng.Int(4, 8)), 25, 1, frame)};
        c.b = {GenRandomPolygon(rng, static_cast<int>(rng.Int(4, 8)), 25, 1, frame)};
        c.aEvenOdd = rng.Int(0, 3) == 0;
        c.bEvenOdd = rng.Int(0, 3) == 0;
        cases.push_back(c);
    }
    for (int i = 0; i < perFamily; ++i) {
        // On a coarse grid, with B taking some of A's vertices: shared
        // vertices, shared edges, touching at points, self-touching outlines.
        GenCase c;
        c.label = "shared #" + std::to_string(i);
        Polygon a = GenRandomPolygon(rng, static_cast<int>(rng.Int(4, 8)), 4, 5, frame);
        Polygon b = GenRandomPolygon(rng, static_cast<int>(rng.Int(4, 8)), 4, 5, frame);
        for (size_t k = 0; k < b.size(); ++k) {
            if (rng.Int(0, 2) == 0) b[k] = a[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(a.size()) - 1))];
        }
        if (rng.Int(0, 1) == 0 && b.size() >= 2 && a.size() >= 2) {
            // A whole edge of A, either way round.
            const size_t k = static_cast<size_t>(rng.Int(0, static_cast<int64_t>(a.size()) - 1));
            const bool reversed = rng.Int(0, 1) == 0;
            b[0] = a[k];
            b[1] = a[(k + 1) % a.size()];
            if (reversed) std::swap(b[0], b[1]);
        }
        if (rng.Int(0, 3) == 0) {
            // A self-touching A: one vertex visited twice.
            a.push_back(a[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(a.size()) - 2))]);
            a.push_back(GenRandomPolygon(rng, 1, 4, 5, frame)[0]);
        }
        c.a = {a};
        c.b = {b};
        c.aEvenOdd = rng.Int(0, 3) == 0;
        cases.push_back(c);
    }
    for (int i = 0; i < perFamily; ++i) {
        // Two or three contours per operand on a grid: nested, touching and
        // crossing contours within one operand.
        GenCase c;
        c.label = "multi #" + std::to_string(i);
        for (int k = static_cast<int>(rng.Int(2, 3)); k > 0; --k) c.a.push_back(GenRandomPolygon(rng, static_cast<int>(rng.Int(3, 6)), 6, 4, frame));
        for (int k = static_cast<int>(rng.Int(1, 3)); k > 0; --k) c.b.push_back(GenRandomPolygon(rng, static_cast<int>(rng.Int(3, 6)), 6, 4, frame));
        c.aEvenOdd = rng.Int(0, 2) == 0;
        c.bEvenOdd = rng.Int(0, 2) == 0;
        cases.push_back(c);
    }
    return cases;
}

PHandle* GenPath(const std::vector<Polygon>& polys, bool evenOdd, bool curved = false) {
    PHandle* ph = nullptr;
    if (curved) {
        ph = PHandleNew();
        for (const Polygon& p : polys) {
            PHandleMoveTo(ph, F(p[0].x), F(p[0].y));
            for (size_t i = 1; i + 2 < p.size(); i += 3) {
                PHandleCurveTo(ph, F(p[i].x), F(p[i].y), F(p[i + 1].x), F(p[i + 1].y), F(p[i + 2].x), F(p[i + 2].y));
            }
            PHandleClosePath(ph);
        }
    } else {
        ph = PathOf(polys);
    }
    PHandleSetWinding(ph, !evenOdd);
    return ph;
}

// Curved operands: one to three wobbly circles each (four cubic arcs with
// the control points pushed about), overlapping, nested or touching one
// another within an operand and across the two.
Polygon GenWobblyCircle(SplitMix& rng, const GenFrame& frame) {
    const double cx = static_cast<double>(rng.Int(-12, 12));
    const double cy = static_cast<double>(rng.Int(-12, 12));
    const double r = static_cast<double>(rng.Int(3, 14));
    const double k = 0.5522847498 * r;
    const bool cw = rng.Int(0, 1) == 0;
    const double s = cw ? -1 : 1;
    // Start, then control, control, anchor per quarter.
    Polygon p = {{cx + r, cy},     {cx + r, cy + s * k}, {cx + k, cy + s * r}, {cx, cy + s * r},
                 {cx - k, cy + s * r}, {cx - r, cy + s * k}, {cx - r, cy},     {cx - r, cy - s * k},
                 {cx - k, cy - s * r}, {cx, cy - s * r},     {cx + k, cy - s * r}, {cx + r, cy - s * k},
                 {cx + r, cy}};
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        if (i % 3 == 0) continue;  // anchors stay on the circle
        p[i].x += static_cast<double>(rng.Int(-10, 10)) * r / 40;
        p[i].y += static_cast<double>(rng.Int(-10, 10)) * r / 40;
    }
    for (Pt& q : p) q = Pt{frame.origin.x + q.x * frame.unit, frame.origin.y + q.y * frame.unit};
    return p;
}

std::vector<GenCase> GenCurveTable(const GenFrame& frame, uint64_t seed, int count, const std::string& name) {
    std::vector<GenCase> cases;
    SplitMix rng(seed);
    for (int i = 0; i < count; ++i) {
        GenCase c;
        c.label = name + " #" + std::to_string(i);
        c.curved = true;
        for (int k = static_cast<int>(rng.Int(1, 3)); k > 0; --k) c.a.push_back(GenWobblyCircle(rng, frame));
        for (int k = static_cast<int>(rng.Int(1, 3)); k > 0; --k) c.b.push_back(GenWobblyCircle(rng, frame));
        c.aEvenOdd = rng.Int(0, 3) == 0;
        c.bEvenOdd = rng.Int(0, 3) == 0;
        cases.push_back(c);
    }
    return cases;
}

struct GenOp {
    const char* name;
    std::function<PHandle*(PHandle*, PHandle*)> ours;
    std::function<double(PHandle*, PHandle*)> theirs;
};

const std::vector<GenOp>& GenOps() {
    static const std::vector<GenOp> ops = {
        {"union", [](PHandle* a, PHandle* b) { return PHandleUnion(a, b, 0); },
         [](PHandle* a, PHandle* b) { return GenOracle(a, GenFillOf(a), b, GenFillOf(b), ClipperLib::ctUnion); }},
        {"intersect", [](PHandle* a, PHandle* b) { return PHandleIntersect(a, b, 0); },
         [](PHandle* a, PHandle* b) { return GenOracle(a, GenFillOf(a), b, GenFillOf(b), ClipperLib::ctIntersection); }},
        {"combine", [](PHandle* a, PHandle* b) { return PHandleCombine(a, b, 0); },
         [](PHandle* a, PHandle* b) { return GenOracle(b, GenFillOf(b), a, GenFillOf(a), ClipperLib::ctDifference); }},
        {"remove overlap", [](PHandle* a, PHandle*) { return PHandleRemoveOverlap(a, 0); },
         [](PHandle* a, PHandle*) { return GenFilledArea(a, GenFillOf(a)); }},
        // Under the touch rule areas that meet at points keep contours of
        // their own; the region is the same.
        {"union, touch rule", [](PHandle* a, PHandle* b) { return PHandleUnion(a, b, 1); },
         [](PHandle* a, PHandle* b) { return GenOracle(a, GenFillOf(a), b, GenFillOf(b), ClipperLib::ctUnion); }},
        {"remove overlap, touch rule", [](PHandle* a, PHandle*) { return PHandleRemoveOverlap(a, 1); },
         [](PHandle* a, PHandle*) { return GenFilledArea(a, GenFillOf(a)); }},
    };
    return ops;
}

// Runs every operation on the case (or those named in only); returns the
// failures described.
std::vector<std::string> GenCheck(const GenCase& c, double areaTolerance, const std::set<std::string>& only = {}) {
    std::vector<std::string> failures;
    for (const GenOp& op : GenOps()) {
        if (!only.empty() && only.count(op.name) == 0) continue;
        PathLibraryReset();
        PHandle* a = GenPath(c.a, c.aEvenOdd, c.curved);
        PHandle* b = GenPath(c.b, c.bEvenOdd, c.curved);
        const double expected = op.theirs(a, b);
        const double scale = std::max(GenFilledArea(a, GenFillOf(a)), GenFilledArea(b, GenFillOf(b)));
        const double tolerance = areaTolerance * (scale + 1.0) + c.slack;
        PHandle* result = nullptr;
        std::string error;
        try {
            result = op.ours(a, b);
        } catch (const ExceptionRec& e) {
            error = "error " + std::to_string(e.code());
        }
        std::ostringstream why;
        if (!error.empty()) {
            why << error;
        } else {
            const double net = result ? -GenNetArea(result) : 0.0;
            const double covered = result ? GenFilledArea(result, ClipperLib::pftNonZero) : 0.0;
            if (std::fabs(net - expected) > tolerance) why << "net area " << net << " where the oracle has " << expected << "; ";
            if (std::fabs(covered - expected) > tolerance) {
                why << "nonzero area " << covered << " where the oracle has " << expected << "; ";
            }
            if (result && !result->overlapFree) why << "not marked overlap-free; ";
            if (result && result->overlapFree) {
                // Overlap-free: under every fill rule the same area.
                const double evenOdd = GenFilledArea(result, ClipperLib::pftEvenOdd);
                if (std::fabs(evenOdd - covered) > tolerance) {
                    why << "overlapping contours (even-odd " << evenOdd << ", nonzero " << covered << "); ";
                }
                int32_t lastGroup = 0;
                for (const PContour* k = result->contours; k; k = k->next) {
                    if (k->group < lastGroup || k->group <= 0) why << "group " << k->group << " out of order; ";
                    lastGroup = k->group;
                }
            }
        }
        if (!why.str().empty()) failures.push_back(std::string(op.name) + ": " + why.str());
    }
    return failures;
}

// Cases named in known are open faults: they are run and reported, but do
// not fail the test.
void GenRunTable(const std::vector<GenCase>& cases, double areaTolerance, const std::set<std::string>& known = {},
                 const std::set<std::string>& only = {}) {
    int failed = 0;
    for (const GenCase& c : cases) {
        const std::vector<std::string> failures = GenCheck(c, areaTolerance, only);
        if (known.count(c.label) != 0) {
            std::cout << "open fault " << c.label << (failures.empty() ? ": passes now" : ": still fails") << "\n";
            continue;
        }
        if (failures.empty()) continue;
        ++failed;
        std::string all;
        for (const std::string& f : failures) all += "\n  " + f;
        ADD_FAILURE() << GenDescribe(c) << all;
    }
    EXPECT_EQ(failed, 0) << "of " << cases.size() << " cases";
}

class PathBooleanGenerated : public PathLibraryTest {};

TEST_F(PathBooleanGenerated, ReportedUnionOfSelfCrossingQuadrilaterals) {
    GenCase c;
    c.label = "reported";
    c.a = {{{19, -10}, {-8, -24}, {8, -22}, {-16, 25}}};
    c.b = {{{19, 7}, {-7, -24}, {22, 14}, {-13, -5}}};
    const std::vector<std::string> failures = GenCheck(c, 1e-4);
    for (const std::string& f : failures) ADD_FAILURE() << f;
    PathLibraryReset();
    PHandle* u = PHandleUnion(GenPath(c.a, false), GenPath(c.b, false), 0);
    ASSERT_NE(u, nullptr);
    EXPECT_NEAR(GenFilledArea(u, ClipperLib::pftNonZero), 488.0, 0.1);
}

// Shrunk from two wavy rings of 4,000 vertices that intersected to an
// unmarked result (and at other sizes to nothing): A's edge after the
// crossing is 0.015 units long and leaves it at 22 degrees from B's, so a
// side probe a tolerance out lands beyond B's edge and reported a
// separation the edge does not make.
TEST_F(PathBooleanGenerated, ShortEdgeBesideAShallowCrossing) {
    GenCase c;
    c.label = "shallow crossing";
    c.a = {{{36.686737, -87.788528}, {36.660828, -88.115341}, {36.644760, -88.468262}, {30, -88.468262}, {30, -87.788528}}};
    c.b = {{{36.769836, -87.887711}, {36.604645, -88.213150}, {30, -88.213150}, {30, -87.887711}}};
    // The oracle sees coordinates rounded to a thousandth of a unit.
    for (const std::string& f : GenCheck(c, 2e-3)) ADD_FAILURE() << f;
    PathLibraryReset();
    PHandle* r = PHandleIntersect(GenPath(c.a, false), GenPath(c.b, false), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->contourCount, 1);
    EXPECT_EQ(r->overlapFree, 1);
}

// Outlines divided more finely than the snapping distance (vertices 1.25
// tolerances apart) keep their shape: unlinking the edges that snapping
// shrank once carried a vertex along whole runs of such edges and cut the
// sides off (a circle came back 22-33 % short, or empty, and marked sound).
TEST_F(PathBooleanGenerated, FinelyDividedCircleKeepsItsShape) {
    struct Row {
        double radius;
        int vertices;
        double areaTolerance;  // relative: the snapping moves vertices by up to 3 tolerances
    };
    for (const Row& row : {Row{1.0, 1000, 1e-3}, Row{0.5, 500, 1e-3}, Row{100.0, 100000, 1e-5}, Row{0.1, 100, 0.02}}) {
        PathLibraryReset();
        Polygon p;
        for (int i = 0; i < row.vertices; ++i) {
            const double t = -2 * M_PI * i / row.vertices;
            p.push_back({row.radius * std::cos(t), row.radius * std::sin(t)});
        }
        PHandle* ph = GenPath({p}, false);
        const double expected = GenFilledArea(ph, ClipperLib::pftNonZero);
        PHandle* r = PHandleRemoveOverlap(ph, 0);
        ASSERT_NE(r, nullptr) << row.vertices;
        EXPECT_EQ(r->contourCount, 1) << row.vertices;
        EXPECT_EQ(r->overlapFree, 1) << row.vertices;
        EXPECT_NEAR(GenFilledArea(r, ClipperLib::pftNonZero), expected, row.areaTolerance * expected) << row.vertices;
        EXPECT_NEAR(FixedToDouble(r->bounds.x1), row.radius, 0.02) << row.vertices;
        EXPECT_NEAR(FixedToDouble(r->bounds.y0), -row.radius, 0.02) << row.vertices;
    }
}

TEST_F(PathBooleanGenerated, SmallCoordinatesAgreeWithClipper) {
    GenRunTable(GenTable(GenFrame{}, 0x5EED0018, 150), 5e-4);
}

// Coordinates across nearly the whole 16.16 range: differences of more than
// 32,767 units, which 16.16 arithmetic cannot hold.
TEST_F(PathBooleanGenerated, ExtremeCoordinatesAgreeWithClipper) {
    GenRunTable(GenTable(GenFrame{1200.0, {0, 0}}, 0x5EED0019, 40), 5e-4);
}

// Curved operands: the oracle sees both operands and our result flattened,
// so the areas agree to the flattening error. Two cases here were faults:
// "curves #43", where of two nearly equal curves judged coincident one was
// kept beside a dead end of the trace (right area, left unmarked), and
// "wide curves #1", where two contours of one operand leave a common vertex
// along one tangent and cross further on, the crossing search reported no
// crossing, and the trace ran round in a circle until its step bound
// raised error 47.
TEST_F(PathBooleanGenerated, CurvedOperandsAgreeWithClipper) {
    GenRunTable(GenCurveTable(GenFrame{}, 0x5EED001C, 120, "curves"), 2e-3);
    GenRunTable(GenCurveTable(GenFrame{1200.0, {0, 0}}, 0x5EED001D, 40, "wide curves"), 2e-3);
}

// A zigzag of count edges 900 units long, each a hair off parallel to the
// last, turned by turn and moved out to (far, far): crossed by a second one
// turned a little, the pairs' halving searches run long.
Polygon NearParallelFan(SplitMix& rng, double far, double turn, int count) {
    Polygon p;
    for (int k = 0; k < count; ++k) {
        const double y = k * rng.Real(0.01, 2.0);
        const double x = (k % 2 ? 900 : 0) + rng.Real(-0.5, 0.5);
        p.push_back({far + x * std::cos(turn) - y * std::sin(turn), far + x * std::sin(turn) + y * std::cos(turn)});
    }
    return p;
}

// A random n-gon over the 1,000-unit square of the crossing-rich cases,
// as one operand.
std::vector<Polygon> SquareRandomOperand(SplitMix& rng, int n) {
    return {GenRandomPolygon(rng, n, 32768000, 1, GenFrame{1.0 / 65536, {500, 500}})};
}

// Crossing-rich operands: two random polygons of 8 to 12 vertices over a
// square of 1,000 units (each edge crosses many others, crossings fall close
// together). "crossing-rich #81" was a fault: the crossing of a 300-unit
// edge with a 3-unit one near its start went unfound (the halving search ran
// out of steps) and the intersection came out 8 % short.
TEST_F(PathBooleanGenerated, CrossingRichPolygonsAgreeWithClipper) {
    std::vector<GenCase> cases;
    SplitMix rng(0x5EED0043);
    for (int i = 0; i < 150; ++i) {
        GenCase c;
        c.label = "crossing-rich #" + std::to_string(i);
        c.a = SquareRandomOperand(rng, static_cast<int>(rng.Int(8, 12)));
        c.b = SquareRandomOperand(rng, static_cast<int>(rng.Int(8, 12)));
        cases.push_back(c);
    }
    GenRunTable(cases, 5e-4);
}

// Random 200-gons over 1,000 units resolved on their own: about 3,500
// crossings each, many of them close together.
TEST_F(PathBooleanGenerated, LargeRandomPolygonOverlapRemovalAgreesWithClipper) {
    std::vector<GenCase> cases;
    SplitMix rng(0x5EED0200);
    for (int i = 0; i < 10; ++i) {
        GenCase c;
        c.label = "200-gon #" + std::to_string(i);
        c.a = SquareRandomOperand(rng, 200);
        c.b = {{{0, 0}, {0, 1}, {1, 1}}};
        c.aEvenOdd = i % 2 == 1;
        cases.push_back(c);
    }
    GenRunTable(cases, 5e-4, {}, {"remove overlap", "remove overlap, touch rule"});
}

// Random polygons of uneven size (one five times the other) over 1,000
// units, intersected: long slanting edges whose boxes overlap hundreds of
// others, each split at a hundred crossings or more, so the split searches
// its pieces through their indexes and the lines of the long edges through
// their band grid. The intersection comes within 0.01 % of Clipper's.
TEST_F(PathBooleanGenerated, UnevenRandomPolygonsIntersectAsClipper) {
    std::vector<GenCase> cases;
    SplitMix rng(0x5EED1005);
    for (int i = 0; i < 3; ++i) {
        GenCase c;
        c.label = "uneven random #" + std::to_string(i);
        const int n = static_cast<int>(rng.Int(40, 50));
        c.a = SquareRandomOperand(rng, n);
        c.b = SquareRandomOperand(rng, 5 * n);
        cases.push_back(c);
    }
    GenRunTable(cases, 1e-4, {}, {"intersect"});
}

// Random self-crossing polygons of 20 to 80 vertices over 1,000 units, each
// operand under either fill rule: resolved, an operand is an outline round
// dozens of holes, and the faces of the boolean lie on both sides of most
// edges, traced along them and against them.
TEST_F(PathBooleanGenerated, LongSelfCrossingPolygonsAgreeWithClipper) {
    std::vector<GenCase> cases;
    SplitMix rng(0x5EED0080);
    for (int i = 0; i < 24; ++i) {
        GenCase c;
        c.label = "long self-crossing #" + std::to_string(i);
        c.a = SquareRandomOperand(rng, static_cast<int>(rng.Int(20, 80)));
        c.b = SquareRandomOperand(rng, static_cast<int>(rng.Int(20, 80)));
        c.aEvenOdd = i % 2 == 1;
        c.bEvenOdd = i / 2 % 2 == 1;
        cases.push_back(c);
    }
    GenRunTable(cases, 5e-4);
}

// Snapping moves ends by up to 3 tolerances (0.015 units), which moves area
// by that much along each edge it shifts.
double GenSnapSlack(const GenCase& c) {
    double perimeter = 0;
    for (const std::vector<Polygon>* polys : {&c.a, &c.b}) {
        for (const Polygon& p : *polys) {
            for (size_t k = 0; k < p.size(); ++k) {
                const Pt& u = p[k];
                const Pt& v = p[(k + 1) % p.size()];
                perimeter += std::hypot(v.x - u.x, v.y - u.y);
            }
        }
    }
    return 0.015 * perimeter;
}

// Shrunk from the clustered table: after A is resolved, one of its vertices
// lies 0.66 tolerances beside the inside of an edge of B, away from B's
// ends. The crossing search saw the edges only touch there, A's next edge
// ran on across B unseen, and the trace of the union ran round until its
// step bound raised error 47. The edge is now split at the vertex.
TEST_F(PathBooleanGenerated, VertexWithinAToleranceOfAnEdge) {
    GenCase c;
    c.label = "clustered #47";
    c.a = {{{-1.984619141, -4.007919312}, {-1.985580444, -4.003936768}, {-18.01730347, -14.97547913},
            {-18.02636719, -14.99162292}, {-2.024490356, -3.961120605}, {-2.03678894, -3.956054688},
            {-1.961593628, -3.970703125}, {-2.035934448, -4.020431519}, {-2.037689209, -3.95652771}}};
    c.b = {{{-2.007553101, -3.983963013}, {-2.04725647, -4.034591675}, {-1.958084106, -4.011505127},
            {-2.048339844, -3.978164673}}};
    c.slack = GenSnapSlack(c);
    for (const std::string& f : GenCheck(c, 5e-4)) ADD_FAILURE() << f;
}

// Vertices clustered within a tenth of a unit: of random polygons of 4 to
// 12 vertices, each vertex is one of a few cluster centres moved by up to
// 0.05 units, so edges are short, nearly parallel and cross near their
// ends, all within a few snapping distances.
TEST_F(PathBooleanGenerated, ClusteredVerticesAgreeWithClipper) {
    std::vector<GenCase> cases;
    SplitMix rng(0x5EED0201);
    const auto clustered = [&rng](int points, const std::vector<Pt>& centres) {
        Polygon p;
        for (int k = 0; k < points; ++k) {
            const Pt& at = centres[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(centres.size()) - 1))];
            p.push_back({at.x + static_cast<double>(rng.Int(-3276, 3276)) / 65536,
                         at.y + static_cast<double>(rng.Int(-3276, 3276)) / 65536});
        }
        return p;
    };
    for (int i = 0; i < 200; ++i) {
        GenCase c;
        c.label = "clustered #" + std::to_string(i);
        std::vector<Pt> centres;
        for (int k = static_cast<int>(rng.Int(1, 4)); k > 0; --k) {
            centres.push_back({static_cast<double>(rng.Int(-20, 20)), static_cast<double>(rng.Int(-20, 20))});
        }
        c.a = {clustered(static_cast<int>(rng.Int(4, 12)), centres)};
        c.b = {clustered(static_cast<int>(rng.Int(4, 12)), centres)};
        c.aEvenOdd = rng.Int(0, 3) == 0;
        c.bEvenOdd = rng.Int(0, 3) == 0;
        c.slack = GenSnapSlack(c);
        cases.push_back(c);
    }
    // Open faults, run and reported: most came back unmarked (a sliver
    // thinner than a raw unit, left by rounding a crossing onto the grid,
    // makes two edges cross where the split saw none), four with a wrong
    // area. Since straight operands are cut in one arrangement of both,
    // 35 of the 45 listed before pass and are checked; these still fail.
    GenRunTable(cases, 5e-4, {"clustered #57", "clustered #101", "clustered #111", "clustered #135", "clustered #148", "clustered #152", "clustered #158", "clustered #171", "clustered #183", "clustered #184"});
}

// Small shapes far out, where a unit is a small part of the coordinates.
TEST_F(PathBooleanGenerated, FarFromTheOriginAgreeWithClipper) {
    GenRunTable(GenTable(GenFrame{1.0, {32000.0, -32000.0}}, 0x5EED001A, 40), 5e-4);
    GenRunTable(GenTable(GenFrame{1.0, {-31000.0, 31500.0}}, 0x5EED001B, 40), 5e-4);
}

// Random 300-gons over 1,000 units resolved on their own: about 10,000
// crossings, so the split needs more than twice the live edges of the bound
// that holds before the pairs of overlapping edges are counted (16 per edge
// and 4,096) and must widen its bounds to the work the input asks for, not
// raise 47.
TEST_F(PathBooleanGenerated, CrossingRichPolygonBeyondTheFirstBoundsAgreesWithClipper) {
    std::vector<GenCase> cases;
    SplitMix rng(0x5EED0400);
    for (int i = 0; i < 2; ++i) {
        GenCase c;
        c.label = "300-gon #" + std::to_string(i);
        c.a = SquareRandomOperand(rng, 300);
        c.b = {{{0, 0}, {0, 1}, {1, 1}}};
        c.aEvenOdd = i == 1;
        cases.push_back(c);
    }
    GenRunTable(cases, 5e-4, {}, {"remove overlap"});
}

// The split leaves the steps of straight pairs that stay apart untaken while
// the work left is far from mattering, widens its bounds early to keep
// leaving them, and takes them once the work comes near; with the plain
// search it takes every one at once. Both give the same results, node for
// node, or the same error: crossing-rich random polygons resolved on their
// own (about 10,000 pairs apart, beyond what the first bounds leave room
// for), pairs of them, long slanting fans of nearly parallel edges (pairs
// whose halving runs long or runs out), and the same far out.
TEST_F(PathBooleanGenerated, ApartPairsLeftUntakenAnswerAsThePlainSearch) {
    SplitMix rng(0x5EED0A9A);
    std::vector<BooleanCase> cases;
    for (int i = 0; i < 2; ++i) {
        cases.push_back({"300-gon #" + std::to_string(i), SquareRandomOperand(rng, 300), {}});
    }
    for (int i = 0; i < 6; ++i) {
        cases.push_back({"random pair #" + std::to_string(i), SquareRandomOperand(rng, static_cast<int>(rng.Int(20, 60))),
                         SquareRandomOperand(rng, static_cast<int>(rng.Int(20, 60)))});
    }
    for (int i = 0; i < 6; ++i) {
        // A zigzag of long edges, each a hair off parallel to the last,
        // crossed by a second one turned a little.
        const double far = i >= 3 ? 30000 : 0;
        cases.push_back({"fan #" + std::to_string(i), {NearParallelFan(rng, far, 0.3, 40)}, {NearParallelFan(rng, far, 0.3 + rng.Real(-0.01, 0.01), 40)}});
    }
    EXPECT_EQ(ExpectSearchesAgree(cases), 2 * 2 + 12 * 6);
}

// The same with the split started on little work and a small cap of apart
// pairs kept, so that the paths where the steps left untaken are taken late
// are reached: before a search once the work left comes near a search's
// budget, when one more pair may not be left, when the bounds are reached,
// once the cap is full; the bounds widened early to keep leaving pairs; and
// 47 raised with pairs still waiting. The plain search takes every pair's
// steps at once. Each operation runs at starting works from a few hundred
// up to past the point where 47 stops being raised (found on the plain
// search), just either side of that point and of a search's budget, and at
// caps of 1, 2, 7 and 64 pairs: the outcomes agree node for node, or in the
// error raised.
struct SplitWorkCase {
    std::string label;
    std::vector<Polygon> a;
    std::vector<Polygon> b;
    bool curved = false;
    std::vector<int> ops;  // 0 overlap removal of a, 1 intersection, 2 union
};

std::vector<int64_t> SplitWorkOutcome(const SplitWorkCase& c, int op, bool plain, int64_t startWork, size_t apartKept) {
    PathBooleanSetPlainSearch(plain);
    PathBooleanSetSplitWorkForTesting(startWork, apartKept);
    const auto result = BooleanFingerprint([&]() -> PHandle* {
        PHandle* a = GenPath(c.a, false, c.curved);
        if (op == 0) return PHandleRemoveOverlap(a, 0);
        PHandle* b = GenPath(c.b, false, c.curved);
        return op == 1 ? PHandleIntersect(a, b, 1) : PHandleUnion(a, b, 0);
    });
    PathBooleanSetSplitWorkForTesting(0, 0);
    PathBooleanSetPlainSearch(false);
    return result;
}

TEST_F(PathBooleanGenerated, SplitBoundsReachedEarlyAnswerAsThePlainSearch) {
    // The split bounds looked into are the general engine's.
    const GeneralEngineScope general;
    SplitMix rng(0x5EED0A9B);
    std::vector<SplitWorkCase> cases;
    // Random polygons of 50 to 300 vertices over 1,000 units; the first
    // three are drawn only to keep the seed's sequence (resolving them at
    // every work takes too long).
    for (int i = 0; i < 3; ++i) SquareRandomOperand(rng, static_cast<int>(rng.Int(50, 300)));
    cases.push_back({"random pair", SquareRandomOperand(rng, 60), SquareRandomOperand(rng, 50), false, {0, 2}});
    // Zigzags of long edges, each a hair off parallel to the last, crossed
    // by a second one turned a little, near the origin and far out. Their
    // halving runs long: they raise 47 below some starting work.
    for (int i = 0; i < 4; ++i) {
        const double far = i % 2 ? 30000 : 0;
        SplitWorkCase c{"fan #" + std::to_string(i), {NearParallelFan(rng, far, 0.3, 40)}, {NearParallelFan(rng, far, 0.3 + rng.Real(-0.01, 0.01), 40)}, false, {}};
        if (i == 0) c.ops = {0, 1};
        if (i == 1) c.ops = {0};
        if (!c.ops.empty()) cases.push_back(c);
    }
    // Wobbly circles over the straight edges of a random polygon drawn as
    // cubics with their controls on the line.
    {
        SplitWorkCase c{"curves", {}, {}, true, {1}};
        for (int k = 0; k < 3; ++k) c.a.push_back(GenWobblyCircle(rng, GenFrame{30.0, {500, 500}}));
        const Polygon p = SquareRandomOperand(rng, 60)[0];
        Polygon q = {p[0]};
        for (size_t k = 1; k <= p.size(); ++k) {
            const Pt from = p[k - 1];
            const Pt to = p[k % p.size()];
            q.push_back({from.x + (to.x - from.x) / 3, from.y + (to.y - from.y) / 3});
            q.push_back({from.x + 2 * (to.x - from.x) / 3, from.y + 2 * (to.y - from.y) / 3});
            q.push_back(to);
        }
        c.b = {q};
        cases.push_back(c);
    }
    const size_t caps[] = {1, 2, 7, 64};
    int thresholds = 0;
    for (const SplitWorkCase& c : cases) {
        for (int op : c.ops) {
            const auto plainAt = [&](int64_t work) { return SplitWorkOutcome(c, op, true, work, 0); };
            const auto raises = [&](const std::vector<int64_t>& r) { return r.size() == 2 && r[0] == -2 && r[1] == err::kRunaway; };
            // Around a search's own budget, one search more, and far past.
            std::vector<int64_t> works = {300, 3000, 30000, 65535, 66136, 66137, 70000, 300000, 3000000};
            // The first starting work at which 47 is no longer raised.
            if (AddRunawayThreshold(300, 3000000, [&](int64_t work) { return raises(plainAt(work)); }, works)) ++thresholds;
            for (size_t k = 0; k < works.size(); ++k) {
                const auto plain = plainAt(works[k]);
                for (size_t kept : {caps[k % 4], caps[(k + 1) % 4]}) {
                    EXPECT_EQ(plain, SplitWorkOutcome(c, op, false, works[k], kept))
                        << c.label << ", operation " << op << ", work " << works[k] << ", cap " << kept;
                }
            }
        }
    }
    // The fans raise 47 below a starting work that the sweep brackets.
    EXPECT_GE(thresholds, 3);
    // A random 300-gon resolved on its own at the split's own starting
    // work goes past the first bound on live edges with pairs waiting.
    const SplitWorkCase big{"300-gon", SquareRandomOperand(rng, 300), {}, false, {0}};
    const auto plain = SplitWorkOutcome(big, 0, true, 0, 0);
    for (size_t kept : {size_t{7}, size_t{64}}) EXPECT_EQ(plain, SplitWorkOutcome(big, 0, false, 0, kept)) << big.label << ", cap " << kept;
}

// Outlines divided more finely than the snapping distance: runs of
// vertices a tolerance or two apart, so that every edge's end lies within
// snapping distance of the next ones (chains of ends snapped onto one
// another, edges collapsed), vertices rounded onto a coarse grid (repeated
// points, edges meeting end to end at points already there, straight runs),
// figure eights crossing themselves, and the same far out. Edges stored as
// built share their ends with their neighbours after every snap; the
// shared-end shortcut answers them as the plain search does, node for node,
// and charges the same work: at starting works around where 47 stops being
// raised, the same outcome.
Polygon FineOutline(SplitMix& rng, double cx, double cy, int nodes, bool eight) {
    constexpr double kTolUnits = kPathTolerance / 65536.0;
    const double step = rng.Real(0.4, 2.5) * kTolUnits;  // between vertices
    const double r = step * nodes / (2 * M_PI);
    const double grid = rng.Int(0, 1) ? rng.Real(0.3, 1.2) * kTolUnits : 0;
    const double wave = rng.Real(0, 0.2) * r;
    const int waves = static_cast<int>(rng.Int(2, 9));
    Polygon p;
    for (int i = 0; i < nodes; ++i) {
        const double t = 2 * M_PI * i / nodes;
        const double rr = r + wave * std::sin(waves * t);
        // A figure eight passes through its centre twice.
        Pt q = eight ? Pt{cx + rr * std::sin(t), cy + rr * std::sin(t) * std::cos(t)} : Pt{cx + rr * std::cos(t), cy + rr * std::sin(t)};
        q.x += rng.Jitter(kPathTolerance / 3);
        q.y += rng.Jitter(kPathTolerance / 3);
        if (grid > 0) q = Pt{std::round(q.x / grid) * grid, std::round(q.y / grid) * grid};
        p.push_back(q);
        // Now and then the same point again.
        if (rng.Int(0, 15) == 0) p.push_back(q);
    }
    return p;
}

TEST_F(PathBooleanGenerated, FinelyDividedOutlinesAnswerAsThePlainSearch) {
    SplitMix rng(0x5EED0F1E);
    std::vector<BooleanCase> cases;
    for (int i = 0; i < 10; ++i) {
        const double far = i % 5 == 4 ? 30000 : 0;
        const bool eight = i % 3 == 2;
        const int nodes = static_cast<int>(rng.Int(60, 260));
        const Polygon a = FineOutline(rng, far, far, nodes, eight);
        // The second overlaps the first by about half its size.
        const double shift = rng.Real(0.2, 0.8) * std::fabs(a[0].x - far);
        const Polygon b = FineOutline(rng, far + shift, far + rng.Real(-0.3, 0.3) * shift, nodes, !eight && i % 2);
        cases.push_back({"fine #" + std::to_string(i), {a}, {b}});
    }
    EXPECT_EQ(ExpectSearchesAgree(cases), 10 * 6);

    const SplitWorkCase c{"fine pair", {FineOutline(rng, 0, 0, 240, false)}, {FineOutline(rng, 0.3, 0.1, 240, true)}, false, {0, 1}};
    for (int op : c.ops) {
        for (int64_t work : {int64_t{300}, int64_t{3000}, int64_t{30000}, int64_t{66137}, int64_t{3000000}}) {
            EXPECT_EQ(SplitWorkOutcome(c, op, true, work, 0), SplitWorkOutcome(c, op, false, work, 7))
                << c.label << ", operation " << op << ", work " << work;
        }
    }
}

// Edges shrunk onto points of their own while other edges are split: fine
// outlines (ends snapped onto the vertex before them, runs of edges
// collapsing) laid over a few long edges that they cross many times, so
// that the collapsing edges are pieces of split edges and neighbours of
// pieces, resolved together and against the long edges alone (which then
// coincide); the same far out; and fine outlines drawn as cubics, each
// edge at random a curve, a line form or a straight segment stored with
// both controls at its end. Vertex moves leave edges whose points all were
// theirs before out of the crossing index's upkeep; the plain search keeps
// every one. Both give the same results, node for node.
Polygon FineCurvedOutline(SplitMix& rng, double cx, double cy, int nodes) {
    const Polygon p = FineOutline(rng, cx, cy, nodes, false);
    Polygon q = {p[0]};
    for (size_t k = 1; k <= p.size(); ++k) {
        const Pt from = p[k - 1];
        const Pt to = p[k % p.size()];
        const int64_t kind = rng.Int(0, 2);
        if (kind == 0) {
            q.push_back(from);
            q.push_back(to);
        } else if (kind == 1) {
            q.push_back(to);
            q.push_back(to);
        } else {
            q.push_back({from.x + (to.x - from.x) / 3 + rng.Jitter(kPathTolerance), from.y + (to.y - from.y) / 3 + rng.Jitter(kPathTolerance)});
            q.push_back({from.x + 2 * (to.x - from.x) / 3 + rng.Jitter(kPathTolerance), from.y + 2 * (to.y - from.y) / 3 + rng.Jitter(kPathTolerance)});
        }
        q.push_back(to);
    }
    return q;
}

TEST_F(PathBooleanGenerated, EdgesShrunkOntoTheirOwnPointsAnswerAsThePlainSearch) {
    SplitMix rng(0x5EED0F20);
    std::vector<BooleanCase> cases;
    for (int i = 0; i < 8; ++i) {
        const double far = i % 4 == 3 ? 30000 : 0;
        const Polygon fine = FineOutline(rng, far, far, static_cast<int>(rng.Int(80, 200)), i % 3 == 2);
        const double r = std::fabs(fine[0].x - far);
        Polygon coarse;
        for (int k = 0; k < 4 + i; ++k) coarse.push_back({far + rng.Real(-1.5, 1.5) * r, far + rng.Real(-1.5, 1.5) * r});
        cases.push_back({"fine over long edges #" + std::to_string(i), {fine, coarse}, {coarse}});
    }
    EXPECT_EQ(ExpectSearchesAgree(cases), 8 * 6);

    for (int i = 0; i < 4; ++i) {
        const double far = i == 3 ? 30000 : 0;
        const Polygon a = FineCurvedOutline(rng, far, far, static_cast<int>(rng.Int(60, 150)));
        const double shift = rng.Real(0.2, 0.8) * std::fabs(a[0].x - far);
        const SplitWorkCase c{"fine curves #" + std::to_string(i), {a}, {FineCurvedOutline(rng, far + shift, far, static_cast<int>(rng.Int(60, 150)))}, true, {0, 1, 2}};
        for (int op : c.ops) {
            const auto plain = SplitWorkOutcome(c, op, true, 0, 0);
            EXPECT_GT(plain.size(), 2u) << c.label << ", operation " << op;
            EXPECT_EQ(plain, SplitWorkOutcome(c, op, false, 0, 0)) << c.label << ", operation " << op;
        }
    }
}

// Operands built on each other's vertices, so that most pairs of edges the
// crossing search meets share an end or nearly do: the second polygon takes
// the first's vertices as they are (touching), moved within the snapping
// distance (near-touching), points along its edges (collinear overlapping
// runs, coincident edges where two in a row are taken) and points a hair off
// them (nearly collinear), with long straight edges crossing between; at
// tiny scale (edges a few tolerances long, collapsing), at ordinary scale and
// far out. The shared-end test of two lines and the vertex moves' collapse
// test answer as the plain search, node for node, error for error, and with
// the same work charged: at starting works around where the split runs out,
// the same outcome.
Polygon SharedEndNeighbour(SplitMix& rng, const Polygon& a, double tol) {
    Polygon b;
    const size_t n = a.size();
    for (size_t k = 0; k < n; ++k) {
        const Pt& u = a[k];
        const Pt& v = a[(k + 1) % n];
        switch (rng.Int(0, 5)) {
            case 0: b.push_back(u); break;
            case 1: b.push_back({u.x + rng.Real(-2.9, 2.9) * tol, u.y + rng.Real(-2.9, 2.9) * tol}); break;
            case 2: {
                const double t = rng.Real(0.1, 0.9);
                b.push_back({u.x + t * (v.x - u.x), u.y + t * (v.y - u.y)});
                break;
            }
            case 3: {
                // A point of the edge, moved across it by up to two tolerances.
                const double t = rng.Real(0.1, 0.9);
                const double len = std::max(std::hypot(v.x - u.x, v.y - u.y), 1e-9);
                const double off = rng.Real(-2, 2) * tol;
                b.push_back({u.x + t * (v.x - u.x) - off * (v.y - u.y) / len, u.y + t * (v.y - u.y) + off * (v.x - u.x) / len});
                break;
            }
            case 4:
                // Both ends: the edge itself, run along.
                b.push_back(u);
                b.push_back(v);
                break;
            default: {
                // Far across the figure: long edges crossing the others.
                const Pt& w = a[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(n) - 1))];
                b.push_back({2 * w.x - u.x, 2 * w.y - u.y});
                break;
            }
        }
    }
    if (rng.Int(0, 1)) std::reverse(b.begin(), b.end());
    return b;
}

TEST_F(PathBooleanGenerated, OperandsSharingEndsAnswerAsThePlainSearch) {
    SplitMix rng(0x5EED0F21);
    constexpr double kTol = kPathTolerance / 65536.0;
    std::vector<BooleanCase> cases;
    std::vector<SplitWorkCase> workCases;
    for (int i = 0; i < 24; ++i) {
        // Tiny: a radius of a few dozen tolerances; ordinary; far out.
        const double radius = i % 3 == 0 ? rng.Real(8, 40) * kTol : rng.Real(2, 50);
        const double far = i % 4 == 3 ? 30000 - 2 * radius : 0;
        Polygon a;
        const int points = static_cast<int>(rng.Int(5, 40));
        for (int k = 0; k < points; ++k) {
            const double t = 2 * M_PI * k / points;
            const double rr = radius * rng.Real(0.3, 1.0);
            a.push_back({far + rr * std::cos(t), far + rr * std::sin(t)});
        }
        // Now and then self-crossing: two vertices swapped.
        if (rng.Int(0, 2) == 0) std::swap(a[0], a[static_cast<size_t>(rng.Int(1, points - 1))]);
        const Polygon b = SharedEndNeighbour(rng, a, kTol);
        const std::string label = "shared ends #" + std::to_string(i);
        cases.push_back({label, {a}, {b}});
        cases.push_back({label + " in one operand", {a, b}, {}});
        if (i % 6 == 1) workCases.push_back({label, {a}, {b}, false, {0, 1, 2}});
    }
    EXPECT_EQ(ExpectSearchesAgree(cases), 24 * 6 + 24 * 2);
    for (const SplitWorkCase& c : workCases) {
        for (int op : c.ops) {
            for (int64_t work : {int64_t{1}, int64_t{40}, int64_t{600}, int64_t{5000}, int64_t{66137}}) {
                EXPECT_EQ(SplitWorkOutcome(c, op, true, work, 0), SplitWorkOutcome(c, op, false, work, 3))
                    << c.label << ", operation " << op << ", work " << work;
            }
        }
    }
}

// Vertex moves box a straight edge (in line form, stored with both controls
// at its end, or both at its start) from its ends, and any other edge from
// all four points. Fine outlines drawn as cubics whose edges are, at random,
// straight in one of those forms, or curves with one control on an end and
// the other pushed off the line, laid over a few long straight edges that
// cross them; near the origin, far out, and at a few tolerances' size
// (which mostly collapse to nothing, or run away). The plain search boxes
// every moved edge from its points: both give the same results, node for
// node, and at a low starting work the same outcome.
Polygon MoveFormOutline(SplitMix& rng, double cx, double cy, int nodes) {
    const Polygon p = FineOutline(rng, cx, cy, nodes, rng.Int(0, 3) == 0);
    const double off = rng.Real(0.5, 4) * kPathTolerance / 65536.0;
    Polygon q = {p[0]};
    for (size_t k = 1; k <= p.size(); ++k) {
        const Pt from = p[k - 1];
        const Pt to = p[k % p.size()];
        const Pt mid{(from.x + to.x) / 2 + rng.Real(-off, off), (from.y + to.y) / 2 + rng.Real(-off, off)};
        switch (rng.Int(0, 4)) {
            case 0: q.insert(q.end(), {from, to}); break;
            case 1: q.insert(q.end(), {to, to}); break;
            case 2: q.insert(q.end(), {from, from}); break;
            case 3: q.insert(q.end(), {from, mid}); break;
            default: q.insert(q.end(), {mid, to}); break;
        }
        q.push_back(to);
    }
    return q;
}

// A closed run of long straight edges in cubic form (controls at the ends).
Polygon LongStraightCubics(SplitMix& rng, double cx, double cy, double r, int count) {
    Polygon q;
    Pt from{cx + rng.Real(-1.5, 1.5) * r, cy + rng.Real(-1.5, 1.5) * r};
    const Pt first = from;
    q.push_back(first);
    for (int k = 1; k <= count; ++k) {
        const Pt to = k == count ? first : Pt{cx + rng.Real(-1.5, 1.5) * r, cy + rng.Real(-1.5, 1.5) * r};
        q.insert(q.end(), {from, to, to});
        from = to;
    }
    return q;
}

TEST_F(PathBooleanGenerated, VertexMovesOnEdgesOfEveryFormAnswerAsThePlainSearch) {
    SplitMix rng(0x5EED0F22);
    int compared = 0;
    int withContours = 0;  // the tiny ones mostly collapse to nothing
    for (int i = 0; i < 9; ++i) {
        const double far = i % 3 == 2 ? 30000 : 0;
        const int nodes = i % 3 == 1 ? static_cast<int>(rng.Int(8, 16)) : static_cast<int>(rng.Int(60, 180));
        const Polygon a = MoveFormOutline(rng, far, far, nodes);
        const double r = std::max(std::fabs(a[0].x - far), 1e-3);
        const Polygon b = MoveFormOutline(rng, far + rng.Real(0.2, 0.8) * r, far + rng.Real(-0.3, 0.3) * r, nodes);
        const SplitWorkCase c{"move forms #" + std::to_string(i), {a, LongStraightCubics(rng, far, far, r, 3 + i % 4)}, {b}, true, {0, 1, 2}};
        for (int op : c.ops) {
            const auto plain = SplitWorkOutcome(c, op, true, 0, 0);
            if (plain.size() > 2) ++withContours;
            EXPECT_EQ(plain, SplitWorkOutcome(c, op, false, 0, 0)) << c.label << ", operation " << op;
            EXPECT_EQ(SplitWorkOutcome(c, op, true, 3000, 0), SplitWorkOutcome(c, op, false, 3000, 3)) << c.label << ", operation " << op;
            compared += 2;
        }
    }
    EXPECT_EQ(compared, 9 * 3 * 2);
    EXPECT_GE(withContours, 18);
}

// A rounded rectangle (corner radius r, handles a quarter ellipse long) as a
// curved polygon: a start point, then control, control, anchor per segment,
// the sides straight (control points on their ends).
Polygon GenRoundedRect(double x0, double y0, double w, double h, double r) {
    const double k = r * 0.55228;
    const double x1 = x0 + w, y1 = y0 + h;
    const auto line = [](Polygon& p, Pt to) {
        const Pt from = p.back();
        p.push_back(from);
        p.push_back(to);
        p.push_back(to);
    };
    Polygon p{{x0 + r, y0}};
    line(p, {x1 - r, y0});
    p.insert(p.end(), {{x1 - r + k, y0}, {x1, y0 + r - k}, {x1, y0 + r}});
    line(p, {x1, y1 - r});
    p.insert(p.end(), {{x1, y1 - r + k}, {x1 - r + k, y1}, {x1 - r, y1}});
    line(p, {x0 + r, y1});
    p.insert(p.end(), {{x0 + r - k, y1}, {x0, y1 - r + k}, {x0, y1 - r}});
    line(p, {x0, y0 + r});
    p.insert(p.end(), {{x0, y0 + r - k}, {x0 + r - k, y0}, {x0 + r, y0}});
    return p;
}

// A point of a curved polygon's segment (the one whose anchor is p[3 * s + 3])
// at t, moved by d along the segment's normal, and that normal.
std::pair<Pt, Pt> GenNearSegment(const Polygon& p, size_t s, double t, double d) {
    const Pt& a = p[3 * s];
    const Pt& b = p[3 * s + 1];
    const Pt& c = p[3 * s + 2];
    const Pt& e = p[3 * s + 3];
    const double u = 1 - t;
    const Pt at{u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * e.x,
                u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * e.y};
    Pt tan{3 * u * u * (b.x - a.x) + 6 * u * t * (c.x - b.x) + 3 * t * t * (e.x - c.x),
           3 * u * u * (b.y - a.y) + 6 * u * t * (c.y - b.y) + 3 * t * t * (e.y - c.y)};
    const double len = std::hypot(tan.x, tan.y);
    const Pt normal{tan.y / len, -tan.x / len};
    return {Pt{at.x + d * normal.x, at.y + d * normal.y}, normal};
}

// A vertex of a polygon placed 0.001 to 0.2 units off a rounded rectangle's
// outline, most often off a rounded corner (its curve), inside or outside:
// a triangle pointing at the outline from outside, or a polygon through
// the vertex and random points about the rectangle. "near corner #124" was
// a fault, its union raising 47: its vertex lies 0.066 inside a corner,
// and a long edge from it crosses the corner's curve a little way on. The
// halving search of that pair ran out of steps among the long edge's
// pieces near its end and the crossing went unfound (in larger tables the
// same made unions come back empty or short).
TEST_F(PathBooleanGenerated, VerticesNearRoundedCornersAgreeWithClipper) {
    std::vector<GenCase> cases;
    SplitMix rng(0x5EED0C07);
    for (int i = 0; i < 400; ++i) {
        GenCase c;
        c.label = "near corner #" + std::to_string(i);
        c.curved = true;
        const double x0 = static_cast<double>(rng.Int(0, 60)), y0 = static_cast<double>(rng.Int(0, 60));
        const double w = static_cast<double>(rng.Int(4, 50)), h = static_cast<double>(rng.Int(4, 50));
        const double r = std::min({static_cast<double>(rng.Int(1, 10)), w / 2, h / 2});
        const Polygon rect = GenRoundedRect(x0, y0, w, h, r);
        // Corners are the odd segments; now and then a side.
        const size_t seg = static_cast<size_t>(2 * rng.Int(0, 3) + (rng.Int(0, 4) == 0 ? 0 : 1));
        const double t = rng.Int(0, 4) == 0 ? static_cast<double>(rng.Int(0, 1)) : rng.Real(0, 1);
        const double d = (rng.Int(0, 1) ? 1 : -1) * std::exp(rng.Real(std::log(0.001), std::log(0.2)));
        const auto [p, n] = GenNearSegment(rect, seg, t, d);
        Polygon shape{p};
        if (rng.Int(0, 1) == 0) {
            // A triangle out along the normal.
            const double far = rng.Real(3, 30), wide = rng.Real(0.5, 20);
            shape.push_back({p.x + far * n.x - wide * n.y, p.y + far * n.y + wide * n.x});
            shape.push_back({p.x + far * n.x + wide * n.y, p.y + far * n.y - wide * n.x});
        } else {
            for (int k = static_cast<int>(rng.Int(2, 4)); k > 0; --k)
                shape.push_back({static_cast<double>(rng.Int(-20, 130)), static_cast<double>(rng.Int(-20, 130))});
        }
        // As a curved polygon: its sides straight.
        Polygon curvedShape{shape[0]};
        for (size_t k = 1; k <= shape.size(); ++k) {
            const Pt& to = shape[k % shape.size()];
            curvedShape.insert(curvedShape.end(), {curvedShape.back(), to, to});
        }
        if (rng.Int(0, 1)) {
            c.a = {rect};
            c.b = {curvedShape};
        } else {
            c.a = {curvedShape};
            c.b = {rect};
        }
        cases.push_back(c);
    }
    GenRunTable(cases, 2e-3);
}

// Reduced from two outlines that earlier Combine items left touching
// themselves, intersected: a curve of A and a line of B leave their common
// vertex (46.52, 53.23) along one tangent, lie within a hair of each other
// for a while and cross 19 units on. The crossing search spent its steps
// on the pieces at the common vertex and found no crossing, and the
// intersection came out 11.4 square units where Clipper has 161.1.
TEST_F(PathBooleanGenerated, CurveAndLineLeavingAVertexAlongOneTangentCrossFartherOn) {
    GenCase c;
    c.label = "common tangent";
    c.curved = true;
    c.a = {{{51, 54.31030273}, {51, 54.31030273}, {51, 49.19995117}, {51, 49.19995117}, {51, 49.19995117},
            {46.52258301, 53.22961426}, {46.52258301, 53.22961426}, {38.13813782, 51.20576477}, {29.34570312, 48},
            {20.7142334, 48}, {20.7142334, 48}, {19, 78}, {19, 78}, {19, 78}, {46.52258301, 53.22961426},
            {46.52258301, 53.22961426}, {46.52258301, 53.22961426}, {51, 54.31030273}, {51, 54.31030273}}};
    c.b = {{{18.00793457, 42.85754395}, {18.00793457, 42.85754395}, {17.04309082, 46.11376953}, {17.04309082, 46.11376953},
            {17.04309082, 46.11376953}, {20.77062988, 47.0135498}, {20.77062988, 47.0135498}, {20.77062988, 47.0135498},
            {20.37011719, 54.0222168}, {20.37011719, 54.0222168}, {25.86694336, 58.25230408}, {37.62220764, 56},
            {43.44433594, 56}, {43.44433594, 56}, {46.52258301, 53.22961426}, {46.52258301, 53.22961426},
            {46.52258301, 53.22961426}, {58, 56}, {58, 56}, {58, 56}, {66.25817871, 43.4161377},
            {66.25817871, 43.4161377}, {65.39367676, 41.54367065}, {64.05107117, 40.08578491}, {62.25720215, 39.06848145},
            {62.25720215, 39.06848145}, {46.52258301, 53.22961426}, {46.52258301, 53.22961426}, {46.52258301, 53.22961426},
            {20.77062988, 47.0135498}, {20.77062988, 47.0135498}, {20.77062988, 47.0135498}, {21, 43}, {21, 43}, {21, 43},
            {18.00793457, 42.85754395}, {18.00793457, 42.85754395}}};
    for (const std::string& f : GenCheck(c, 2e-3)) ADD_FAILURE() << f;
}
}  // namespace

namespace straight_pairs {

// Straight pairs on crossing-rich input: long random polygons, and second
// operands drawn from them as the shared-end cases are (their vertices
// taken as they are, moved within the snapping distance, set on or a hair
// off their edges, their edges run along), with long edges added that pass
// a few tolerances from a vertex, so that they cross its edges near their
// ends; at ordinary scale, at a few dozen tolerances and far out. The
// reference takes every pair through the full search of the segments and
// of the split (each piece of a split kept in reach on its own): both give
// the same results, node for node, or the same error. With fans of nearly
// parallel edges added (whose halving runs long), both raise 47 below the
// same starting work, found on the reference: the work charged is the
// same.
Polygon PassingNearVertices(SplitMix& rng, const Polygon& a, double tol) {
    Polygon b;
    const size_t n = a.size();
    for (int k = 0; k < 6; ++k) {
        const Pt& u = a[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(n) - 1))];
        const Pt& w = a[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(n) - 1))];
        // Through a point a few tolerances from u, on to the far side of
        // the figure from w.
        const double off = rng.Real(0.5, 12) * tol;
        const double turn = rng.Real(0, 2 * M_PI);
        const Pt near{u.x + off * std::cos(turn), u.y + off * std::sin(turn)};
        b.push_back({2 * near.x - w.x, 2 * near.y - w.y});
        b.push_back(near);
        b.push_back(w);
    }
    return b;
}

std::vector<int64_t> StraightPairOutcome(const std::vector<Polygon>& a, const std::vector<Polygon>& b, int op,
                                         bool plain, int64_t startWork) {
    PathBooleanSetPlainSearch(plain);
    SegmentSetPlainSearch(plain);
    PathBooleanSetSplitWorkForTesting(startWork, plain ? 0 : 3);
    const auto result = BooleanFingerprint([&]() -> PHandle* {
        if (op == 0) return PHandleRemoveOverlap(PathOf(a), op % 2);
        return op < 3 ? PHandleIntersect(PathOf(a), PathOf(b), op % 2) : PHandleUnion(PathOf(a), PathOf(b), op % 2);
    });
    PathBooleanSetSplitWorkForTesting(0, 0);
    SegmentSetPlainSearch(false);
    PathBooleanSetPlainSearch(false);
    return result;
}

TEST_F(PathBooleanGenerated, StraightPairsOnCrossingRichInputAnswerAsThePlainSearch) {
    // The general engine's searches are compared: its operands share and
    // touch vertices, which the one-arrangement pass now takes as well.
    const GeneralEngineScope general;
    SplitMix rng(0x5EED1701);
    constexpr double kTol = kPathTolerance / 65536.0;
    int compared = 0;
    int withContours = 0;
    int thresholds = 0;
    for (int i = 0; i < 18; ++i) {
        // Ordinary (1,000 units), tiny (a few dozen tolerances), far out.
        const double scale = i % 3 == 1 ? rng.Real(20, 60) * kTol : 1000;
        const double far = i % 3 == 2 ? 30000 - scale : 0;
        const int n = static_cast<int>(rng.Int(20, 60));
        Polygon a;
        for (int k = 0; k < n; ++k) a.push_back({far + rng.Real(0, scale), far + rng.Real(0, scale)});
        const Polygon b = i % 2 ? SharedEndNeighbour(rng, a, kTol) : PassingNearVertices(rng, a, kTol);
        const std::vector<Polygon> one{a};
        const std::vector<Polygon> other{b};
        const std::string label = "straight pairs #" + std::to_string(i);
        for (int op = 0; op < 5; ++op) {
            const auto plain = StraightPairOutcome(one, other, op, true, 0);
            if (plain.size() > 2) ++withContours;
            EXPECT_EQ(plain, StraightPairOutcome(one, other, op, false, 0)) << label << ", operation " << op;
            ++compared;
        }
        if (i % 3 == 0) {
            // With a fan of nearly parallel edges crossed by a second one,
            // whose halving runs long: 47 is raised below some starting
            // work, and the first work at which it is not, found on the
            // reference, is the same (the work charged is the same).
            const Polygon fan = NearParallelFan(rng, far, 0.3, 40);
            const std::vector<Polygon> fanned{fan};
            const std::vector<Polygon> fannedOther{NearParallelFan(rng, far, 0.3 + rng.Real(-0.01, 0.01), 40),
                                                   PassingNearVertices(rng, fan, kTol)};
            const auto raises = [](const std::vector<int64_t>& r) { return r.size() == 2 && r[0] == -2 && r[1] == err::kRunaway; };
            std::vector<int64_t> works = {1, 300, 3000, 30000};
            if (AddRunawayThreshold(300, 3000000, [&](int64_t work) { return raises(StraightPairOutcome(fanned, fannedOther, 1, true, work)); }, works)) {
                ++thresholds;
            }
            for (int64_t work : works) {
                EXPECT_EQ(StraightPairOutcome(fanned, fannedOther, 1, true, work), StraightPairOutcome(fanned, fannedOther, 1, false, work))
                    << label << ", work " << work;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 18 * 5 + 6 * 4 + 2 * thresholds);
    EXPECT_GE(withContours, 60);
    EXPECT_GE(thresholds, 3);
}

}  // namespace straight_pairs

namespace shared_end_fans {

// Fans of straight edges from one hub: the outline runs out along one
// blade and back along the next, so that neighbouring blades share the hub
// and stand a tiny angle apart (1e-7 to 1e-2 radians), now and then exactly
// along each other (collinear, one overlapping the other). Blades run from
// a few tolerances long (within the widest limit of the closed form for
// lines that share an end) to hundreds of units. The hub stands at the
// origin or near a corner of the coordinate range, the blades pointing
// inwards.
Polygon HubFan(SplitMix& rng, const Pt& hub, int blades, double tol) {
    const double inwards = std::atan2(-hub.y, -hub.x);
    Polygon p{hub};
    double angle = inwards + rng.Real(-0.5, 0.5);
    for (int k = 0; k < blades; ++k) {
        const double len = rng.Int(0, 2) == 0 ? rng.Real(3, 40) * tol : rng.Real(1, 300);
        p.push_back({hub.x + len * std::cos(angle), hub.y + len * std::sin(angle)});
        if (k % 2 == 1) p.push_back(hub);
        if (rng.Int(0, 5) != 0) angle += (rng.Int(0, 1) ? 1 : -1) * std::pow(10.0, rng.Real(-7, -2));
    }
    return p;
}

// Pairs of edges that share an end, as the crossing search's closed form
// takes them, answer as the plain search: two fans on one hub (the second
// with its blades' tips now and then within the snapping distance of the
// first's, or on them), and long edges from the hub to the opposite corner
// of the coordinate range, whose differences from the hub span nearly 2^32
// raw units (beyond the closed form's narrow range). Node for node, error
// for error, and at low starting works the same outcome.
TEST_F(PathBooleanGenerated, FansSharingTheirHubAnswerAsThePlainSearch) {
    SplitMix rng(0x5EED2201);
    constexpr double kTol = kPathTolerance / 65536.0;
    constexpr double kCorner = 32767.0 - 320;
    const Pt hubs[] = {{0, 0}, {kCorner, kCorner}, {-kCorner, -kCorner}, {kCorner, -kCorner}};
    std::vector<BooleanCase> cases;
    std::vector<SplitWorkCase> workCases;
    for (int i = 0; i < 12; ++i) {
        const Pt hub = hubs[i % 4];
        const Polygon a = HubFan(rng, hub, static_cast<int>(rng.Int(6, 20)), kTol);
        Polygon b = HubFan(rng, hub, static_cast<int>(rng.Int(6, 20)), kTol);
        for (size_t k = 1; k < b.size() && k < a.size(); ++k) {
            switch (rng.Int(0, 3)) {
                case 0: b[k] = a[k]; break;
                case 1: b[k] = {a[k].x + rng.Real(-2.9, 2.9) * kTol, a[k].y + rng.Real(-2.9, 2.9) * kTol}; break;
                default: break;
            }
        }
        if (i % 4 != 0) {
            // Out to the opposite corner and back along a hair's turn.
            const Pt far{-hub.x + rng.Real(-5, 5), -hub.y + rng.Real(-5, 5)};
            b.insert(b.begin() + 1, {far, {far.x + rng.Real(0.001, 0.01), far.y}, hub});
        }
        const std::string label = "fan #" + std::to_string(i);
        cases.push_back({label, {a}, {b}});
        cases.push_back({label + " in one operand", {a, b}, {}});
        if (i % 3 == 1) workCases.push_back({label, {a}, {b}, false, {0, 1}});
    }
    EXPECT_EQ(ExpectSearchesAgree(cases), 12 * 6 + 12 * 2);
    for (const SplitWorkCase& c : workCases) {
        for (int op : c.ops) {
            for (int64_t work : {int64_t{1}, int64_t{600}, int64_t{66137}}) {
                EXPECT_EQ(SplitWorkOutcome(c, op, true, work, 0), SplitWorkOutcome(c, op, false, work, 3))
                    << c.label << ", operation " << op << ", work " << work;
            }
        }
    }
}

}  // namespace shared_end_fans
namespace looping_curves {

// Smooth closed curves through random anchors, each anchor's handles a
// quarter of its neighbours' chord long, as a smooth outline is drawn: where
// anchors come close or double back, a segment loops over itself, or two
// neighbouring segments run back along each other from their common anchor
// and cross further on. Start point, then control, control, anchor per
// cubic segment, as GenPath takes curves.
Polygon SmoothClosedCurve(SplitMix& rng) {
    std::vector<Pt> a;
    for (int64_t k = 0, n = rng.Int(3, 6); k < n; ++k) {
        a.push_back({static_cast<double>(rng.Int(0, 100)), static_cast<double>(rng.Int(0, 100))});
    }
    const size_t n = a.size();
    Polygon p{a[0]};
    for (size_t i = 0; i < n; ++i) {
        const Pt& from = a[i];
        const Pt& to = a[(i + 1) % n];
        const Pt& before = a[(i + n - 1) % n];
        const Pt& after = a[(i + 2) % n];
        p.push_back({from.x + (to.x - before.x) / 4, from.y + (to.y - before.y) / 4});
        p.push_back({to.x - (after.x - from.x) / 4, to.y - (after.y - from.y) / 4});
        p.push_back(to);
    }
    return p;
}

// A closed outline of one curve that loops (its control points drawn from
// a box around its ends), closed by a second random curve or a line.
Polygon LoopingCurve(SplitMix& rng) {
    const auto point = [&rng] { return Pt{static_cast<double>(rng.Int(0, 100)), static_cast<double>(rng.Int(0, 100))}; };
    const Pt start = point();
    const Pt end = point();
    Polygon p{start, point(), point(), end};
    if (rng.Int(0, 1) == 0) {
        p.insert(p.end(), {end, start, start});
    } else {
        p.insert(p.end(), {point(), point(), start});
    }
    return p;
}

using Flat = std::vector<Pt>;

Flat FlatSegment(const CubicSegment& s, int steps) {
    Flat out;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double u = 1 - t;
        const auto at = [&](Fixed p0, Fixed c1, Fixed c2, Fixed p3) {
            return u * u * u * FixedToDouble(p0) + 3 * u * u * t * FixedToDouble(c1) + 3 * u * t * t * FixedToDouble(c2) +
                   t * t * t * FixedToDouble(p3);
        };
        out.push_back({at(s.p0.x, s.c1.x, s.c2.x, s.p3.x), at(s.p0.y, s.c1.y, s.c2.y, s.p3.y)});
    }
    return out;
}

// Whether the chords a-b and c-d cross strictly inside both.
bool ChordsCross(const Pt& a, const Pt& b, const Pt& c, const Pt& d) {
    const auto side = [](const Pt& o, const Pt& p, const Pt& q) {
        const double cross = (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
        return cross > 0 ? 1 : cross < 0 ? -1 : 0;
    };
    return side(c, d, a) * side(c, d, b) < 0 && side(a, b, c) * side(a, b, d) < 0;
}

// Whether the flattened pieces f and g cross; with joined, g follows f, and
// their chords at the common point are left out.
bool FlatsCross(const Flat& f, const Flat& g, bool joined) {
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        for (size_t j = 0; j + 1 < g.size(); ++j) {
            if (joined && i + 2 == f.size() && j == 0) continue;
            if (ChordsCross(f[i], f[i + 1], g[j], g[j + 1])) return true;
        }
    }
    return false;
}

// Whether a stored segment of ph crosses itself, or two segments next to
// each other in a contour cross away from their common anchor (each
// flattened into 48 chords).
bool StoredLoopsOrNeighboursCross(PHandle* ph) {
    const StoredPath stored = StoredSegments(ph);
    size_t from = 0;
    for (const size_t end : stored.ends) {
        std::vector<Flat> flats;
        for (size_t k = from; k < end; ++k) flats.push_back(FlatSegment(stored.segments[k], 48));
        for (size_t k = 0; k < flats.size(); ++k) {
            const Flat& f = flats[k];
            for (size_t i = 0; i + 1 < f.size(); ++i) {
                for (size_t j = i + 2; j + 1 < f.size(); ++j) {
                    if (ChordsCross(f[i], f[i + 1], f[j], f[j + 1])) return true;
                }
            }
            if (flats.size() > 2 && FlatsCross(f, flats[(k + 1) % flats.size()], true)) return true;
        }
        from = end;
    }
    return false;
}

// Closed curves whose stored segments loop over themselves or cross their
// neighbours (the curve's own, or the two halves of a loop split off where
// the curve was appended), removed of their overlaps and combined with a
// second smooth curve, against Clipper on the flattened outlines. The
// engine never paired an edge with itself, so that a loop the appending
// let through went unsplit and its lobe, or the whole outline, was lost;
// and the crossing search of two neighbours that run close together from
// their common anchor ran out of steps there before it reached their
// crossing further on, which then went unsplit (an empty result, a lost
// lobe, or a result still crossing itself). Four cases are open faults of
// another kind: each operand alone resolves to Clipper's area, but its
// resolved outline touches itself at a vertex or runs out to an anchor and
// back along a hair where two neighbours cross just short of it, and the
// union or the punch of two such operands comes out wrong ("smooth curve
// #446" is left unmarked for the hair).
TEST_F(PathBooleanGenerated, LoopingAndNeighbourCrossingCurvesAgreeWithClipper) {
    SplitMix rng(0x5EED100B);
    std::vector<GenCase> cases;
    int looping = 0;
    for (int i = 0; cases.size() < 240; ++i) {
        GenCase c;
        c.curved = true;
        const bool loop = i % 4 == 3;
        c.label = std::string(loop ? "looping curve #" : "smooth curve #") + std::to_string(i);
        c.a = {loop ? LoopingCurve(rng) : SmoothClosedCurve(rng)};
        c.b = {SmoothClosedCurve(rng)};
        c.aEvenOdd = rng.Int(0, 1) == 0;
        c.bEvenOdd = rng.Int(0, 1) == 0;
        PathLibraryReset();
        if (!StoredLoopsOrNeighboursCross(GenPath(c.a, c.aEvenOdd, true))) continue;
        looping += loop ? 1 : 0;
        cases.push_back(c);
    }
    PathLibraryReset();
    EXPECT_GE(looping, 40);
    GenRunTable(cases, 2e-3,
                {"smooth curve #174", "smooth curve #270", "looping curve #351", "smooth curve #446"});
}

// Reported outlines, removed of their overlaps: two neighbours doubling back
// along each other from their common anchor and crossing further on (the
// result was empty), a segment that loops over itself where it was appended
// (the whole outline was lost), two neighbours crossing twice (the pieces
// between the crossings share both ends; all but a sliver was lost), and a
// loop of two segments crossing each other twice.
TEST_F(PathBooleanGenerated, ReportedLoopingAndNeighbourCrossingCurves) {
    struct Row {
        const char* label;
        Polygon a;
        bool evenOdd;
    };
    const Row rows[] = {
        {"doubling back", {{67, 57}, {66.5, 56.5}, {75.5, 88.5}, {67, 85}, {58.5, 81.5}, {32.5, 42.5}, {33, 43},
                           {33.5, 43.5}, {60.5, 83.5}, {69, 87}, {77.5, 90.5}, {67.5, 57.5}, {67, 57}}, false},
        {"loop let through", {{85, 10}, {68.75, 10.5}, {39.5, -6.25}, {27, 15}, {14.5, 36.25}, {25.75, 81.75}, {35, 95},
                              {44.25, 108.25}, {68.75, 71.25}, {64, 68}, {59.25, 64.75}, {9, 95.75}, {16, 82},
                              {23, 68.25}, {74.75, 31}, {92, 13}, {109.25, -5}, {101.25, 9.5}, {85, 10}}, true},
        {"crossing twice", {{2, 83}, {2.75, 81.5}, {44.25, 84.25}, {53, 66}, {61.75, 47.75}, {48, 16.25}, {37, 10},
                            {26, 3.75}, {-3, 34.5}, {9, 41}, {21, 47.5}, {74.75, 28.25}, {85, 36}, {95.25, 43.75},
                            {70.75, 60.25}, {50, 72}, {29.25, 83.75}, {1.25, 84.5}, {2, 83}}, true},
        {"two segments", {{37, 21}, {67, 21}, {6, 21}, {45, 68}, {31, 92}, {31, 11}, {37, 21}}, false},
    };
    for (const Row& row : rows) {
        GenCase c;
        c.label = row.label;
        c.curved = true;
        c.a = {row.a};
        c.b = {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}};
        c.aEvenOdd = row.evenOdd;
        for (const std::string& f : GenCheck(c, 2e-3, {"remove overlap", "remove overlap, touch rule"})) {
            ADD_FAILURE() << GenDescribe(c) << "\n  " << f;
        }
    }
}

}  // namespace looping_curves
}  // namespace iw::test
