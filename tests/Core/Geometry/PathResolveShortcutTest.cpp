// PathResolve answers a single loop that touches nothing without the general
// tracing. These tests run a seeded table of inputs both ways, with the
// direct answer allowed and with it turned off, and require the very same
// result record (every contour, node, group, bound and mark) or the same
// error: simple polygons of many shapes and sizes, where the direct answer
// must be taken, and self-crossing, self-touching, collinear-overlapping,
// nearly touching, curved, tiny and multi-contour inputs, where it must
// either not be taken or give what the general path gives. The same runs
// check that edges sharing the side count of the edge before them (through
// vertices no other edge reaches) are kept or dropped as when each is
// counted: overlapping polygon circles and rings give long runs of them.
// Booleans build their arrangement from both operands directly; with the
// shortcuts off they concatenate the operands first, and the results must
// match for operands taken as given too (tiny segments, loops in curves,
// open contours, clean-up off).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathPool.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Winding.h"
#include "PathTestUtil.h"
#include "RawPathTestUtil.h"
#include "tests/support/SplitMix.h"
#include "GeneralEngineScope.h"

namespace iw::test {
namespace resolve_shortcut_detail {

struct ShortcutCase {
    std::string label;
    std::vector<RawContour> contours;
    bool evenOdd = false;
    // Whether the input is one simple polygon of long straight segments,
    // which the direct answer must take (counted, not required per case).
    bool simple = false;
};

PHandle* BuildPath(const ShortcutCase& c) { return BuildRawPath(c.contours, c.evenOdd); }

// The outcome of one operation on a fresh library: the result or the error.
std::string Outcome(const ShortcutCase& c, const std::function<PHandle*(PHandle*)>& op) {
    PathLibraryReset();
    PHandle* ph = BuildPath(c);
    std::string out;
    try {
        out = DescribeRecord(op(ph));
    } catch (const ExceptionRec& e) {
        out = "error " + std::to_string(e.code());
    }
    PathLibraryReset();
    return out;
}

// r + amplitude sin(waves t), n vertices.
RawContour Wavy(double cx, double cy, double r, double amplitude, int waves, int n, bool clockwise) {
    RawContour k;
    for (int i = 0; i < n; ++i) {
        const double t = (clockwise ? -2 : 2) * M_PI * i / n;
        const double rr = r + amplitude * std::sin(waves * t);
        k.pts.push_back(RawAt(cx + rr * std::cos(t), cy + rr * std::sin(t)));
    }
    return k;
}

std::vector<ShortcutCase> ShortcutTable(uint64_t seed) {
    std::vector<ShortcutCase> cases;
    SplitMix rng(seed);
    auto add = [&](const std::string& label, std::vector<RawContour> contours, bool simple) {
        ShortcutCase c;
        c.label = label + " #" + std::to_string(cases.size());
        c.contours = std::move(contours);
        c.evenOdd = rng.Int(0, 2) == 0;
        c.simple = simple;
        cases.push_back(std::move(c));
    };
    for (int i = 0; i < 60; ++i) {
        // Simple stars from a few units to nearly the whole coordinate range,
        // some far from the origin.
        const double r = std::pow(10.0, rng.Real(0, 4.4));
        const double room = std::max(0.0, 32000.0 - r);
        const double cx = rng.Real(-room, room);
        const double cy = rng.Real(-room, room);
        add("star", {RawStar(rng, cx, cy, r, static_cast<int>(rng.Int(3, 60)), rng.Real(0.05, 1.0), rng.Int(0, 1) == 0)},
            true);
    }
    for (int i = 0; i < 12; ++i) {
        // Circles and wavy rings of many vertices, either way round.
        const int n = static_cast<int>(rng.Int(50, 3000));
        add("ring", {Wavy(rng.Real(-50, 50), rng.Real(-50, 50), 100, i % 2 ? 6 : 0, 37, n, rng.Int(0, 1) == 0)}, true);
    }
    for (int i = 0; i < 60; ++i) {
        // Random polygons of 4 to 9 points on a coarse grid: mostly
        // self-crossing, some touching themselves at grid points.
        RawContour k;
        for (int p = static_cast<int>(rng.Int(4, 9)); p > 0; --p) {
            k.pts.push_back(RawAt(static_cast<double>(rng.Int(-6, 6)) * 3, static_cast<double>(rng.Int(-6, 6)) * 3));
        }
        add("crossing", {k}, false);
    }
    for (int i = 0; i < 40; ++i) {
        // A star with one of its vertices visited again (a pinch), with a
        // spike out and back along one line, with a vertex on another edge,
        // or with a vertex within a tolerance of another edge.
        RawContour k = RawStar(rng, 0, 0, 50, static_cast<int>(rng.Int(5, 20)), 0.5, rng.Int(0, 1) == 0);
        const size_t at = static_cast<size_t>(rng.Int(1, static_cast<int64_t>(k.pts.size()) - 2));
        const FixedPoint v = k.pts[at];
        const FixedPoint centre{0, 0};
        switch (i % 5) {
            case 0: {  // pinch: through the centre and back to the same vertex
                const std::vector<FixedPoint> loop = {RawAt(-3, 4), centre, RawAt(3, 4), v};
                k.pts.insert(k.pts.begin() + static_cast<std::ptrdiff_t>(at) + 1, loop.begin(), loop.end());
                break;
            }
            case 1: {  // spike out and straight back
                const FixedPoint tip{v.x * 2, v.y * 2};
                k.pts.insert(k.pts.begin() + static_cast<std::ptrdiff_t>(at) + 1, {tip, v});
                break;
            }
            case 2: {  // a spike folding back onto part of itself
                const FixedPoint tip{v.x * 2, v.y * 2};
                const FixedPoint half{v.x + v.x / 2, v.y + v.y / 2};
                k.pts.insert(k.pts.begin() + static_cast<std::ptrdiff_t>(at) + 1, {tip, half});
                break;
            }
            case 3: {  // a notch whose tip lies on the opposite edge's line
                const FixedPoint& p = k.pts[at + 1];
                const FixedPoint mid{static_cast<Fixed>((int64_t{v.x} + p.x) / 2), static_cast<Fixed>((int64_t{v.y} + p.y) / 2)};
                k.pts.insert(k.pts.begin() + static_cast<std::ptrdiff_t>(at) + 1, {centre, mid});
                break;
            }
            default: {  // two notches whose tips come within a tolerance
                const FixedPoint& p = k.pts[at + 1];
                k.pts.insert(k.pts.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                             {FixedPoint{static_cast<Fixed>(rng.Int(-200, 200)), 0}, p});
                k.pts.insert(k.pts.begin(), {k.pts[0], FixedPoint{0, static_cast<Fixed>(rng.Int(-200, 200))}});
                break;
            }
        }
        add("touching", {k}, false);
    }
    for (int i = 0; i < 30; ++i) {
        // Tiny and thin shapes: segments of a few raw units, repeated
        // points, slivers one raw unit wide, flat polygons.
        RawContour k;
        const Fixed x0 = static_cast<Fixed>(rng.Int(-100000, 100000));
        const Fixed y0 = static_cast<Fixed>(rng.Int(-100000, 100000));
        switch (i % 4) {
            case 0:
                for (int p = static_cast<int>(rng.Int(3, 8)); p > 0; --p) {
                    k.pts.push_back(FixedPoint{x0 + static_cast<Fixed>(rng.Int(-3, 3)), y0 + static_cast<Fixed>(rng.Int(-3, 3))});
                }
                break;
            case 1:
                k.pts = {FixedPoint{x0, y0}, FixedPoint{x0 + 500000, y0 + 1}, FixedPoint{x0 + 500000, y0 + 2}};
                break;
            case 2:
                k = RawStar(rng, 10, 10, 20, 12, 0.5, true);
                k.pts.insert(k.pts.begin() + 3, k.pts[3]);
                k.pts.insert(k.pts.begin() + 6, FixedPoint{k.pts[5].x + 1, k.pts[5].y});
                break;
            default:
                k.pts = {FixedPoint{x0, y0}, FixedPoint{x0 + 70000, y0 + 70000}, FixedPoint{x0 + 140000, y0 + 140000}};
                break;
        }
        add("tiny", {k}, false);
    }
    for (int i = 0; i < 20; ++i) {
        // Curved loops: wobbly circles of four cubic arcs.
        RawContour k;
        k.curved = true;
        const double r = rng.Real(1, 200);
        const double s = rng.Int(0, 1) == 0 ? -1 : 1;
        const double c = 0.5522847498 * r * rng.Real(0.3, 1.6);
        const std::vector<Pt> p = {{r, 0},  {r, s * c},  {c, s * r},  {0, s * r},  {-c, s * r}, {-r, s * c}, {-r, 0},
                                   {-r, -s * c}, {-c, -s * r}, {0, -s * r}, {c, -s * r}, {r, -s * c}, {r, 0}};
        for (const Pt& q : p) k.pts.push_back(RawAt(q.x, q.y));
        add("curved", {k}, false);
    }
    for (int i = 0; i < 30; ++i) {
        // Two loops: disjoint, nested either way round, or overlapping.
        const bool cw = rng.Int(0, 1) == 0;
        RawContour outer = RawStar(rng, 0, 0, 40, static_cast<int>(rng.Int(3, 12)), 0.8, cw);
        const double shift = i % 3 == 0 ? 100 : (i % 3 == 1 ? 0 : 20);
        RawContour inner = RawStar(rng, shift, 0, 10, static_cast<int>(rng.Int(3, 12)), 0.8, rng.Int(0, 1) == 0);
        add("two loops", {outer, inner}, false);
    }
    for (int i = 0; i < 24; ++i) {
        // Overlapping polygon circles and rings in one path: long runs of
        // edges between the crossings, some circles touching at a vertex or
        // sharing an edge (the same circle shifted by whole steps), some
        // far out.
        std::vector<RawContour> loops;
        const double far = i % 4 == 3 ? 30000 : 0;
        for (int k = static_cast<int>(rng.Int(2, 5)); k > 0; --k) {
            loops.push_back(Wavy(far + static_cast<double>(rng.Int(-8, 8)) * 5, far + static_cast<double>(rng.Int(-8, 8)) * 5,
                                 static_cast<double>(rng.Int(20, 60)), i % 2 ? 3 : 0, static_cast<int>(rng.Int(3, 9)),
                                 static_cast<int>(rng.Int(8, 200)), rng.Int(0, 1) == 0));
        }
        if (i % 3 == 0) {
            // A copy of the first loop rotated by a step: every vertex on it.
            RawContour copy = loops[0];
            std::rotate(copy.pts.begin(), copy.pts.begin() + 1, copy.pts.end());
            loops.push_back(copy);
        }
        add("overlapping rings", loops, false);
    }
    return cases;
}

// A square from the middle of ph's bounds to their top right corner.
PHandle* CrossingSquare(const PHandle* ph) {
    PHandle* square = PHandleNew();
    const FixedRect& b = ph->bounds;
    const Fixed mx = static_cast<Fixed>((int64_t{b.x0} + b.x1) / 2);
    const Fixed my = static_cast<Fixed>((int64_t{b.y0} + b.y1) / 2);
    PHandleMoveTo(square, mx, my);
    PHandleLineTo(square, mx, b.y1);
    PHandleLineTo(square, b.x1, b.y1);
    PHandleLineTo(square, b.x1, my);
    PHandleClosePath(square);
    return square;
}

// Two operands for the booleans.
struct PairCase {
    std::string label;
    ShortcutCase a;
    ShortcutCase b;
};

// Appends the case of operands a and b to cases, labelled with its place in
// the table, each operand even-odd once in oddOneIn draws of rng.
void AddPairCase(std::vector<PairCase>& cases, SplitMix& rng, const std::string& label, std::vector<RawContour> a,
                 std::vector<RawContour> b, int64_t oddOneIn) {
    PairCase c;
    c.label = label + " #" + std::to_string(cases.size());
    c.a.contours = std::move(a);
    c.b.contours = std::move(b);
    c.a.evenOdd = rng.Int(0, oddOneIn) == 0;
    c.b.evenOdd = rng.Int(0, oddOneIn) == 0;
    cases.push_back(std::move(c));
}

// The outcome of a boolean on fresh operands: the result or the error.
std::string PairOutcome(const PairCase& c, const std::function<PHandle*(PHandle*, PHandle*)>& op) {
    PathLibraryReset();
    PHandle* a = BuildPath(c.a);
    PHandle* b = BuildPath(c.b);
    std::string out;
    try {
        out = DescribeRecord(op(a, b));
    } catch (const ExceptionRec& e) {
        out = "error " + std::to_string(e.code());
    }
    PathLibraryReset();
    return out;
}

// n points anywhere in a square of side raw units from (x0, y0): odd and
// even extents alike, edges crossing many others.
RawContour RandomLoop(SplitMix& rng, int n, Fixed x0, Fixed y0, int64_t side) {
    RawContour k;
    for (int i = 0; i < n; ++i) {
        k.pts.push_back(FixedPoint{static_cast<Fixed>(x0 + rng.Int(0, side)), static_cast<Fixed>(y0 + rng.Int(0, side))});
    }
    return k;
}

// Random operands whose contours cross one another and themselves: faces
// on both sides of most edges are traced, along the edges and against
// them, and holes are grouped into outlines round many of them.
std::vector<PairCase> PairTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPairCase(cases, rng, label, std::move(a), std::move(b), 2);
    };
    for (int i = 0; i < 40; ++i) {
        // Crossing-rich polygons over a square of 1,000 units.
        const int64_t side = 1000 << 16;
        add("random", {RandomLoop(rng, static_cast<int>(rng.Int(5, 60)), 0, 0, side)},
            {RandomLoop(rng, static_cast<int>(rng.Int(5, 60)), 0, 0, side)});
    }
    for (int i = 0; i < 30; ++i) {
        // On a grid of 8 units: shared vertices, edges along one another,
        // areas meeting at points.
        const auto grid = [&](int n) {
            RawContour k;
            for (int p = 0; p < n; ++p) k.pts.push_back(RawAt(static_cast<double>(rng.Int(0, 6)) * 8, static_cast<double>(rng.Int(0, 6)) * 8));
            return k;
        };
        add("grid", {grid(static_cast<int>(rng.Int(4, 12)))}, {grid(static_cast<int>(rng.Int(4, 12))), grid(3)});
    }
    for (int i = 0; i < 20; ++i) {
        // Tiny polygons of a few raw units, and one far out near the edge
        // of the coordinate range.
        const Fixed x0 = i % 2 ? static_cast<Fixed>(2100000000 - rng.Int(0, 1000)) : static_cast<Fixed>(rng.Int(-1000, 1000));
        add("tiny", {RandomLoop(rng, static_cast<int>(rng.Int(4, 9)), x0, x0, 12)}, {RandomLoop(rng, static_cast<int>(rng.Int(4, 9)), x0, x0, 12)});
    }
    for (int i = 0; i < 10; ++i) {
        // One outline round many small loops crossing it and one another.
        std::vector<RawContour> small;
        for (int k = 0; k < 12; ++k) {
            small.push_back(RandomLoop(rng, static_cast<int>(rng.Int(3, 7)), static_cast<Fixed>(rng.Int(0, 90 << 16)),
                                       static_cast<Fixed>(rng.Int(0, 90 << 16)), 15 << 16));
        }
        add("many holes", {Wavy(50, 50, 60, 4, 9, 90, rng.Int(0, 1) == 0)}, small);
    }
    return cases;
}

// A path of seeded contours for the winding index: self-crossing polygons
// (some with repeated and nearly equal points), curves with random control
// points (loops among them), an empty contour in the middle of the list and,
// in every other path, a last contour of one point.
PHandle* IndexedPath(SplitMix& rng, int variant) {
    PHandle* ph = PHandleNew();
    const int64_t side = int64_t{1} << static_cast<int>(rng.Int(4, 26));
    const auto point = [&] {
        return FixedPoint{static_cast<Fixed>(rng.Int(-side, side)), static_cast<Fixed>(rng.Int(-side, side))};
    };
    for (int k = static_cast<int>(rng.Int(1, 6)); k > 0; --k) {
        FixedPoint p = point();
        PHandleMoveTo(ph, p.x, p.y);
        const bool curved = rng.Int(0, 1) == 0;
        for (int i = static_cast<int>(rng.Int(2, 12)); i > 0; --i) {
            if (rng.Int(0, 5) == 0) p = FixedPoint{p.x + static_cast<Fixed>(rng.Int(-2, 2)), p.y};
            else p = point();
            if (curved) {
                const FixedPoint c1 = point();
                const FixedPoint c2 = point();
                PHandleCurveTo(ph, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
            } else {
                PHandleLineTo(ph, p.x, p.y);
            }
        }
        PHandleClosePath(ph);
    }
    PContour* empty = PathPoolNew<PContour>();
    empty->bounds = FixedRect{-5, -5, 5, 5};
    // After the first contour, or alone where the closing dropped them all.
    PContour** at = ph->contours ? &ph->contours->next : &ph->contours;
    empty->next = *at;
    *at = empty;
    ++ph->contourCount;
    if (variant % 2 == 1) {
        const FixedPoint p = point();
        PHandleMoveTo(ph, p.x, p.y);
    }
    return ph;
}

// A boolean of two operands, named for the failure messages.
struct PairOp {
    const char* name;
    std::function<PHandle*(PHandle*, PHandle*)> run;
};

// The pair operations the comparisons run: intersection, union under the
// touch rule, combination, optionally the once rule, and overlap removal of
// both operands together.
std::vector<PairOp> PairOps(bool withOnce) {
    std::vector<PairOp> ops = {
        {"intersect", [](PHandle* a, PHandle* b) { return PHandleIntersect(a, b, 0); }},
        {"union, touch rule", [](PHandle* a, PHandle* b) { return PHandleUnion(a, b, 1); }},
        {"combine", [](PHandle* a, PHandle* b) { return PHandleCombine(a, b, 0); }},
    };
    if (withOnce) ops.push_back({"once", [](PHandle* a, PHandle* b) { return PHandleBoolean(a, b, kFillOnce, 0); }});
    ops.push_back({"remove overlap of both", [](PHandle* a, PHandle* b) {
                       PHandle* both = PHandleConcat(a, b);
                       PHandleSetWinding(both, a->nonZeroWinding != 0);
                       return PHandleRemoveOverlap(both, 0);
                   }});
    return ops;
}

// Runs c under every operation with the shortcuts off, then on, and expects
// the same record or the same error; returns how many of the general path's
// outcomes were contours (not errors or nothing).
int ExpectGeneralOutcomes(const PairCase& c, const std::vector<PairOp>& ops) {
    int contours = 0;
    for (const PairOp& op : ops) {
        PathResolveShortcuts(false);
        const std::string general = PairOutcome(c, op.run);
        PathResolveShortcuts(true);
        const std::string answered = PairOutcome(c, op.run);
        EXPECT_EQ(answered, general) << c.label << ", " << op.name;
        if (general.rfind("count ", 0) == 0 && general.rfind("count 0", 0) != 0) ++contours;
    }
    return contours;
}

// ExpectGeneralOutcomes for every case of table under every operation
// (PairOps(withOnce)); returns how many outcomes were contours in all.
int ExpectGeneralOutcomesOf(const std::vector<PairCase>& table, bool withOnce = true) {
    const std::vector<PairOp> ops = PairOps(withOnce);
    int contours = 0;
    for (const PairCase& c : table) contours += ExpectGeneralOutcomes(c, ops);
    return contours;
}

}  // namespace resolve_shortcut_detail

using resolve_shortcut_detail::CrossingSquare;
using resolve_shortcut_detail::Outcome;
using resolve_shortcut_detail::PairCase;
using resolve_shortcut_detail::PairOp;
using resolve_shortcut_detail::PairOps;
using resolve_shortcut_detail::PairOutcome;
using resolve_shortcut_detail::ShortcutCase;

class PathResolveShortcut : public PathLibraryTest {
    // This suite looks into the general engine's passes.
    const GeneralEngineScope general_;
protected:
    void TearDown() override {
        PathResolveShortcuts(true);
        PathLibraryTest::TearDown();
    }
};

TEST_F(PathResolveShortcut, DirectAnswersMatchTheGeneralPath) {
    const std::vector<ShortcutCase> cases = resolve_shortcut_detail::ShortcutTable(0x5EED0043);
    struct Op {
        const char* name;
        std::function<PHandle*(PHandle*)> run;
    };
    const std::vector<Op> ops = {
        {"nonzero", [](PHandle* ph) { return PathResolve(ph, kFillNonZero, 0, 1); }},
        {"even-odd, touch rule", [](PHandle* ph) { return PathResolve(ph, kFillEvenOdd, 1, 1); }},
        {"positive", [](PHandle* ph) { return PathResolve(ph, kFillPositive, 0, 1); }},
        {"once", [](PHandle* ph) { return PathResolve(ph, kFillOnce, 0, 1); }},
        {"own crossings kept", [](PHandle* ph) { return PathResolve(ph, kFillNonZero, 0, 0); }},
        {"remove overlap", [](PHandle* ph) { return PHandleRemoveOverlap(ph, 0); }},
        // The operand is resolved on its own first, then with a square
        // across its bounds.
        {"intersect", [](PHandle* ph) { return PHandleIntersect(ph, CrossingSquare(ph), 0); }},
        // Operands taken as given (marked overlap-free, so that they reach
        // the engine unresolved: tiny segments, loops in curves, open
        // contours), with clean-up on and off; the arrangement is built
        // from them without concatenating them first, or with the
        // shortcuts off from their concatenation.
        {"union as given", [](PHandle* ph) {
             PHandle* square = CrossingSquare(ph);
             ph->overlapFree = 1;
             square->overlapFree = 1;
             return PHandleUnion(square, ph, 0);
         }},
        {"combine as given, no clean-up", [](PHandle* ph) {
             PHandle* square = CrossingSquare(ph);
             ph->overlapFree = 1;
             PHandleEnableCleanup(false);
             return PHandleCombine(ph, square, 1);
         }},
        {"intersect with nothing closed", [](PHandle* ph) {
             PHandle* open = PHandleNew();
             PHandleMoveTo(open, ph->bounds.x0, ph->bounds.y0);
             PHandleLineTo(open, ph->bounds.x1, ph->bounds.y1);
             open->overlapFree = 1;
             ph->overlapFree = 1;
             return PHandleIntersect(open, ph->contourCount % 2 ? ph : nullptr, 0);
         }},
    };
    int64_t direct = 0;
    int64_t simple = 0;
    int64_t simpleTaken = 0;
    for (const ShortcutCase& c : cases) {
        for (const auto& op : ops) {
            PathResolveShortcuts(false);
            const std::string general = Outcome(c, op.run);
            PathResolveShortcuts(true);
            const std::string answered = Outcome(c, op.run);
            const int64_t taken = PathResolveShortcuts(true);
            direct += taken;
            if (c.simple && std::string(op.name) == "nonzero") {
                ++simple;
                simpleTaken += taken;
            }
            EXPECT_EQ(answered, general) << c.label << ", " << op.name;
        }
    }
    // The direct answer was taken for the simple polygons and rejected or
    // equal everywhere else.
    EXPECT_EQ(simple, 72);
    EXPECT_GE(simpleTaken, 68);
    EXPECT_GT(direct, 3 * simple);
}

// Booleans of random operands with the shortcuts on and off: the same
// record or the same error, under every fill rule of the operands, both
// touch rules and every operation.
TEST_F(PathResolveShortcut, BooleansOfCrossingOperandsMatchTheGeneralPath) {
    const std::vector<PairOp> ops = PairOps(true);
    for (const PairCase& c : resolve_shortcut_detail::PairTable(0x5EED0051)) {
        resolve_shortcut_detail::ExpectGeneralOutcomes(c, ops);
    }
}

// The winding index made from a path's segments, contour ends and bounds
// answers every winding and side query exactly as the index of the path
// record itself, on seeded self-crossing and curved contours with an empty
// and a one-point contour among them.
TEST_F(PathResolveShortcut, IndexFromSegmentsAnswersAsTheRecordsIndex) {
    SplitMix rng(0x5EED0061);
    for (int variant = 0; variant < 40; ++variant) {
        PathLibraryReset();
        PHandle* ph = resolve_shortcut_detail::IndexedPath(rng, variant);
        const StoredPath stored = StoredSegments(ph);
        const std::vector<CubicSegment>& segments = stored.segments;
        const WindingIndex fromRecord(ph);
        const WindingIndex fromSegments(stored.segments, stored.ends, stored.bounds);
        const FixedRect& b = ph->bounds;
        std::vector<FixedPoint> probes;
        for (int i = 0; i < 300; ++i) {
            probes.push_back(FixedPoint{static_cast<Fixed>(rng.Int(int64_t{b.x0} - 3, int64_t{b.x1} + 3)),
                                        static_cast<Fixed>(rng.Int(int64_t{b.y0} - 3, int64_t{b.y1} + 3))});
        }
        for (const CubicSegment& s : segments) {
            probes.push_back(s.p0);
            probes.push_back(FixedPoint{static_cast<Fixed>((int64_t{s.p0.x} + s.p3.x) / 2),
                                        static_cast<Fixed>((int64_t{s.p0.y} + s.p3.y) / 2 + 1)});
        }
        for (const FixedPoint& p : probes) {
            ASSERT_EQ(fromSegments.Winding(p.x, p.y), fromRecord.Winding(p.x, p.y)) << variant << " at " << p.x << ',' << p.y;
        }
        std::vector<std::pair<FixedPoint, FixedPoint>> sides;
        for (const CubicSegment& s : segments) sides.emplace_back(s.p0, s.p3);
        for (size_t i = 0; i + 1 < probes.size(); i += 7) sides.emplace_back(probes[i], probes[i + 1]);
        for (const auto& [a, z] : sides) {
            int16_t right = 0;
            int16_t left = 0;
            int16_t expectedRight = 0;
            int16_t expectedLeft = 0;
            const bool answered = fromSegments.StraightSides(a, z, right, left);
            ASSERT_EQ(answered, fromRecord.StraightSides(a, z, expectedRight, expectedLeft)) << variant;
            if (!answered) continue;
            EXPECT_EQ(right, expectedRight) << variant << " from " << a.x << ',' << a.y;
            EXPECT_EQ(left, expectedLeft) << variant << " from " << a.x << ',' << a.y;
        }
    }
}

// The engine indexes its arrangement's edges as the copy of its loops would
// hold them (rewritten into the stored forms, split at their loops, dropped
// where tiny), without making the copy; with the shortcuts off it indexes
// the copy. The results must be the same.
TEST_F(PathResolveShortcut, LoopsIndexedWithoutTheCopyAsWithIt) {
    const auto units = [](std::vector<Pt> pts) {
        RawContour k;
        for (const Pt& p : pts) k.pts.push_back(FixedPoint{DoubleToFixed(p.x), DoubleToFixed(p.y)});
        return k;
    };
    RawContour looped = units({{0, 0}, {30, 10}, {-20, 10}, {10, 0}});
    looped.curved = true;
    // A polygon of 30 edges each shorter than the tolerance.
    RawContour beads;
    for (int i = 0; i < 30; ++i) {
        beads.pts.push_back(FixedPoint{DoubleToFixed(20) + static_cast<Fixed>(std::lround(1500 * std::cos(i * M_PI / 15))),
                                       static_cast<Fixed>(std::lround(1500 * std::sin(i * M_PI / 15)))});
    }
    struct Case {
        const char* label;
        std::vector<RawContour> a;
        std::vector<RawContour> b;
    };
    const std::vector<Case> cases = {
        {"squares", {units({{0, 0}, {0, 10}, {10, 10}, {10, 0}})}, {units({{5, 5}, {5, 15}, {15, 15}, {15, 5}})}},
        {"loop in a curve", {looped}, {units({{2, -2}, {2, 8}, {8, 8}, {8, -2}})}},
        // A small polygon beside the square, its edges within a tolerance.
        {"tiny edges", {units({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), beads}, {units({{5, 5}, {5, 15}, {15, 15}, {15, 5}})}},
    };
    for (const Case& c : cases) {
        resolve_shortcut_detail::PairCase pair;
        pair.label = c.label;
        pair.a.contours = c.a;
        pair.b.contours = c.b;
        // Built without clean-up (the tiny loop stays) and taken as given,
        // so that the operands reach the engine unchanged.
        const auto outcome = [&pair] {
            PathLibraryReset();
            PHandleEnableCleanup(false);
            PHandle* a = resolve_shortcut_detail::BuildPath(pair.a);
            PHandle* b = resolve_shortcut_detail::BuildPath(pair.b);
            PHandleEnableCleanup(true);
            a->overlapFree = 1;
            b->overlapFree = 1;
            std::string out;
            try {
                out = DescribeRecord(PHandleUnion(a, b, 0));
            } catch (const ExceptionRec& e) {
                out = "error " + std::to_string(e.code());
            }
            PathLibraryReset();
            return out;
        };
        PathResolveShortcuts(false);
        const int64_t before = PathState().loopCopies;
        const std::string general = outcome();
        EXPECT_EQ(PathState().loopCopies - before, 1) << c.label;
        PathResolveShortcuts(true);
        const std::string answered = outcome();
        EXPECT_EQ(PathState().loopCopies - before, 1) << c.label;
        EXPECT_EQ(answered, general) << c.label;
    }
}

}  // namespace iw::test

namespace iw::test {

namespace resolve_shortcut_detail {

// Petals round one shared point: each a closed curve leaving the point and
// coming back to it, all at the same point, so every walk through it has
// many edges to choose from. Tangent petals leave and arrive along the same
// line (the first look at the turn cannot tell them apart and looks
// farther); straight ones are triangles with the point as a corner.
RawContour Petal(SplitMix& rng, FixedPoint at, double angle, double spread, double size, bool curved, bool tangent) {
    const auto toward = [&at](double a, double r) {
        return FixedPoint{at.x + DoubleToFixed(r * std::cos(a)), at.y + DoubleToFixed(r * std::sin(a))};
    };
    RawContour k;
    k.curved = curved;
    if (!curved) {
        k.pts = {at, toward(angle - spread, size), toward(angle + spread, size * rng.Real(0.5, 1.5))};
        return k;
    }
    const double out = tangent ? angle : angle - spread;
    const double back = tangent ? angle : angle + spread;
    k.pts = {at, toward(out, size / 3), toward(angle - spread, size), toward(angle, size),
             toward(angle + spread, size), toward(back, size / 3), at};
    return k;
}

// Pairs of operands whose petals share points: one shared point for both
// operands, or a point of each a little apart, with straight, curved and
// tangent petals at random angles.
std::vector<PairCase> PetalTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    for (int i = 0; i < 40; ++i) {
        PairCase c;
        c.label = "petals #" + std::to_string(i);
        const FixedPoint centre = RawAt(static_cast<double>(rng.Int(-50, 50)), static_cast<double>(rng.Int(-50, 50)));
        const FixedPoint other = i % 3 == 0 ? centre : FixedPoint{centre.x + static_cast<Fixed>(rng.Int(-40000, 40000)), centre.y};
        for (ShortcutCase* side : {&c.a, &c.b}) {
            const FixedPoint at = side == &c.a ? centre : other;
            for (int k = static_cast<int>(rng.Int(2, 6)); k > 0; --k) {
                const int kind = static_cast<int>(rng.Int(0, 2));
                side->contours.push_back(Petal(rng, at, rng.Real(0, 2 * M_PI), rng.Real(0.05, 0.8), rng.Real(2, 30), kind > 0, kind == 2));
            }
            side->evenOdd = rng.Int(0, 2) == 0;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans of operands whose edges meet many at a time at shared points
// (the trace chooses its turn there from many edges, curved and tangent
// ones among them) give, with the shortcuts on, the record the general
// path gives, and the same error where there is one.
TEST_F(PathResolveShortcut, TurnsAtCrowdedVerticesMatchTheGeneralPath) {
    // Most runs give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::PetalTable(0x5EED0061), false), 100);
}

}  // namespace iw::test

namespace iw::test {

// Polygons whose vertices cluster within a twentieth of a unit round a few
// centres: edges short, nearly parallel and crossing near their ends, where
// rounding crossings onto the grid leaves slivers thinner than a raw unit.
// The booleans with the shortcuts on and off give the same record: an edge
// that continues the one before it through a vertex no other edge reaches
// takes over that edge's side count only where no edge left crossing it by
// the rounding lies between the two counts.
TEST_F(PathResolveShortcut, ClusteredVerticesMatchTheGeneralPath) {
    SplitMix rng(0x5EED0201);
    const auto clustered = [&rng](int points, const std::vector<Pt>& centres) {
        RawContour k;
        for (int p = 0; p < points; ++p) {
            const Pt& at = centres[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(centres.size()) - 1))];
            k.pts.push_back(FixedPoint{DoubleToFixed(at.x) + static_cast<Fixed>(rng.Int(-3276, 3276)),
                                       DoubleToFixed(at.y) + static_cast<Fixed>(rng.Int(-3276, 3276))});
        }
        return k;
    };
    const std::vector<resolve_shortcut_detail::PairOp> ops = {
        {"intersect", [](PHandle* a, PHandle* b) { return PHandleIntersect(a, b, 0); }},
        {"union", [](PHandle* a, PHandle* b) { return PHandleUnion(a, b, 0); }},
        {"combine", [](PHandle* a, PHandle* b) { return PHandleCombine(a, b, 0); }},
    };
    for (int i = 0; i < 200; ++i) {
        std::vector<Pt> centres;
        for (int k = static_cast<int>(rng.Int(1, 4)); k > 0; --k) {
            centres.push_back({static_cast<double>(rng.Int(-20, 20)), static_cast<double>(rng.Int(-20, 20))});
        }
        resolve_shortcut_detail::PairCase c;
        c.label = "clustered #" + std::to_string(i);
        c.a.contours = {clustered(static_cast<int>(rng.Int(4, 12)), centres)};
        c.b.contours = {clustered(static_cast<int>(rng.Int(4, 12)), centres)};
        c.a.evenOdd = rng.Int(0, 3) == 0;
        c.b.evenOdd = rng.Int(0, 3) == 0;
        resolve_shortcut_detail::ExpectGeneralOutcomes(c, ops);
    }
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Operands where an edge can take over the side count of the edge before it
// close to edges the split cut or moved: clusters of vertices round a few
// centres, near the origin and at the edge of the coordinate range; a
// polygon against a copy whose vertices moved by a few raw units (loops
// almost touching along their length); slivers (triangles with one vertex
// within a few raw units of the opposite side, crossed by another);
// self-crossing stars; and long edges across the whole range against copies
// moved by about a snapping distance.
std::vector<PairCase> ChainTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const auto jittered = [&rng](const RawContour& k, int64_t most) {
        RawContour moved = k;
        for (FixedPoint& p : moved.pts) {
            p.x = static_cast<Fixed>(std::clamp<int64_t>(p.x + rng.Int(-most, most), INT32_MIN + 1, INT32_MAX - 1));
            p.y = static_cast<Fixed>(std::clamp<int64_t>(p.y + rng.Int(-most, most), INT32_MIN + 1, INT32_MAX - 1));
        }
        return moved;
    };
    const auto add = [&](const std::string& label, RawContour a, RawContour b) {
        AddPairCase(cases, rng, label, {std::move(a)}, {std::move(b)}, 3);
    };
    for (int i = 0; i < 60; ++i) {
        // Clusters a hundredth to a fifth of a unit wide.
        const bool extreme = i % 3 == 2;
        const int64_t spread = rng.Int(655, 13107);
        std::vector<FixedPoint> centres;
        for (int k = static_cast<int>(rng.Int(1, 5)); k > 0; --k) {
            const double base = extreme ? 32700 : 0;
            centres.push_back(RawAt(base + static_cast<double>(rng.Int(-30, 30)), -base + static_cast<double>(rng.Int(-30, 30))));
        }
        const auto clustered = [&]() {
            RawContour k;
            for (int p = static_cast<int>(rng.Int(4, 14)); p > 0; --p) {
                const FixedPoint& at = centres[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(centres.size()) - 1))];
                k.pts.push_back(FixedPoint{static_cast<Fixed>(at.x + rng.Int(-spread, spread)),
                                           static_cast<Fixed>(at.y + rng.Int(-spread, spread))});
            }
            return k;
        };
        add(extreme ? "clustered far out" : "clustered", clustered(), clustered());
    }
    for (int i = 0; i < 40; ++i) {
        // A star and its copy, every vertex moved by up to 1 to 2,000 raw
        // units.
        const RawContour a = RawStar(rng, rng.Real(-100, 100), rng.Real(-100, 100), rng.Real(1, 200),
                                  static_cast<int>(rng.Int(5, 60)), rng.Real(0.3, 1.0), rng.Int(0, 1) == 0);
        add("near copy", a, jittered(a, static_cast<int64_t>(std::pow(2000.0, rng.Real(0, 1)))));
    }
    for (int i = 0; i < 40; ++i) {
        // A sliver: a triangle whose third vertex lies a few raw units off
        // its base, crossed by a triangle that meets it near that vertex.
        const FixedPoint p0 = RawAt(rng.Real(-50, 50), rng.Real(-50, 50));
        const FixedPoint p1 = RawAt(rng.Real(-50, 50), rng.Real(-50, 50));
        const int64_t off = rng.Int(-6, 6);
        const FixedPoint mid{static_cast<Fixed>((int64_t{p0.x} + p1.x) / 2 + off), static_cast<Fixed>((int64_t{p0.y} + p1.y) / 2 - off)};
        RawContour a;
        a.pts = {p0, mid, p1};
        RawContour b;
        b.pts = {FixedPoint{static_cast<Fixed>(mid.x + rng.Int(-4000, 4000)), static_cast<Fixed>(mid.y + rng.Int(-4000, 4000))},
                 RawAt(rng.Real(-50, 50), rng.Real(-50, 50)), RawAt(rng.Real(-50, 50), rng.Real(-50, 50))};
        if (i % 2) std::swap(a, b);
        add("sliver", a, b);
    }
    for (int i = 0; i < 30; ++i) {
        // Self-crossing loops: random polygons on a coarse grid, the second
        // shifted by a few raw units.
        RawContour a;
        for (int p = static_cast<int>(rng.Int(5, 12)); p > 0; --p) {
            a.pts.push_back(RawAt(static_cast<double>(rng.Int(-8, 8)) * 2, static_cast<double>(rng.Int(-8, 8)) * 2));
        }
        add("self-crossing", a, jittered(a, rng.Int(0, 3) * 500));
    }
    for (int i = 0; i < 30; ++i) {
        // Long edges across the whole range and a copy a snapping distance
        // away.
        RawContour a;
        for (int p = static_cast<int>(rng.Int(3, 10)); p > 0; --p) {
            a.pts.push_back(RawAt(rng.Real(-32700, 32700), rng.Real(-32700, 32700)));
        }
        add("long edges", a, jittered(a, rng.Int(500, 1500)));
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of operands whose edges were cut and moved
// close to vertices no other edge reaches (see ChainTable) give, with the
// shortcuts on, the record and error the general path gives: an edge takes
// over the side count of the edge before it only where nothing the split
// changed lies between the two counts.
TEST_F(PathResolveShortcut, ChainedSideCountsMatchTheGeneralPath) {
    // Most runs give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::ChainTable(0x5EED0213), false), 400);
}

}  // namespace iw::test

namespace iw::test {

// Overlap removal of crowds of polygons, flattened circles, stars and near
// copies, many of them crossing, some far out or with edges longer than 16
// units: most links next to a crossing are checked against every segment
// near them, through the grid made at the first check where the crossings
// are many. With the shortcuts on, the record and error are the general
// path's.
TEST_F(PathResolveShortcut, CrowdedOverlapRemovalMatchesTheGeneralPath) {
    SplitMix rng(0x5EED0214);
    int crowded = 0;
    for (int i = 0; i < 48; ++i) {
        ShortcutCase c;
        const double base = i % 4 == 3 ? 32000 : 0;
        const double scale = i % 4 == 2 ? 400 : 10;
        const int polygons = static_cast<int>(rng.Int(i % 6 == 0 ? 2 : 12, i % 6 == 0 ? 4 : 40));
        for (int k = 0; k < polygons; ++k) {
            const double cx = base + rng.Real(-scale, scale);
            const double cy = -base + rng.Real(-scale, scale);
            const double r = scale * rng.Real(0.05, 0.6);
            const int n = static_cast<int>(rng.Int(3, 48));
            const bool clockwise = rng.Int(0, 1) == 0;
            switch (rng.Int(0, 2)) {
            case 0:
                c.contours.push_back(resolve_shortcut_detail::Wavy(cx, cy, r, 0, 1, n, clockwise));
                break;
            case 1:
                c.contours.push_back(RawStar(rng, cx, cy, r, n, 0.4, clockwise));
                break;
            default: {
                // A polygon and its copy, every vertex moved by up to a few
                // hundred raw units.
                RawContour a = resolve_shortcut_detail::Wavy(cx, cy, r, r / 8, 3, n, clockwise);
                RawContour b = a;
                const int64_t most = rng.Int(1, 400);
                for (FixedPoint& p : b.pts) {
                    p.x = static_cast<Fixed>(std::clamp<int64_t>(p.x + rng.Int(-most, most), INT32_MIN + 1, INT32_MAX - 1));
                    p.y = static_cast<Fixed>(std::clamp<int64_t>(p.y + rng.Int(-most, most), INT32_MIN + 1, INT32_MAX - 1));
                }
                c.contours.push_back(std::move(a));
                c.contours.push_back(std::move(b));
                break;
            }
            }
        }
        c.evenOdd = rng.Int(0, 2) == 0;
        c.label = "crowd #" + std::to_string(i);
        const auto op = [](PHandle* ph) { return PHandleRemoveOverlap(ph, 0); };
        PathResolveShortcuts(false);
        const std::string general = Outcome(c, op);
        PathResolveShortcuts(true);
        const std::string answered = Outcome(c, op);
        EXPECT_EQ(answered, general) << c.label;
        if (polygons >= 12 && general.rfind("count ", 0) == 0 && general.rfind("count 0", 0) != 0) ++crowded;
    }
    // The crowds give contours, not errors.
    EXPECT_GT(crowded, 20);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// A curved loop: cubic arcs through n points on a circle, the control
// points pushed out or in by bulge.
RawContour CurvedRing(double cx, double cy, double r, int n, double bulge) {
    RawContour k;
    k.curved = true;
    const auto point = [&](double t, double rr) { return RawAt(cx + rr * std::cos(t), cy + rr * std::sin(t)); };
    k.pts.push_back(point(0, r));
    for (int i = 0; i < n; ++i) {
        const double t0 = 2 * M_PI * i / n;
        const double t1 = 2 * M_PI * (i + 1) / n;
        k.pts.push_back(point(t0 + (t1 - t0) / 3, r * bulge));
        k.pts.push_back(point(t0 + 2 * (t1 - t0) / 3, r * bulge));
        k.pts.push_back(point(t1, r));
    }
    return k;
}

// Operands whose loops pass through vertices other edges reach, where a
// straight edge takes its side counts from the edge before it and the
// edges turning about the vertex: fans of polygons sharing one vertex
// (edges along one another from it, edges leaving it back along the edge
// arrived by); polygons crossing near their vertices, where the split moves
// pieces by a snapping distance next to the counts; long edges crossing
// within a few units of their ends; curves passing close to the counting
// points; and grids where many edges meet at each vertex.
std::vector<PairCase> ThroughTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPairCase(cases, rng, label, std::move(a), std::move(b), 3);
    };
    const auto moved = [&rng](FixedPoint p, int64_t most) {
        return FixedPoint{static_cast<Fixed>(p.x + rng.Int(-most, most)), static_cast<Fixed>(p.y + rng.Int(-most, most))};
    };
    for (int i = 0; i < 40; ++i) {
        // Triangles and quadrilaterals sharing a vertex; a quarter of them
        // put a second vertex on a line through it and another's vertex.
        const FixedPoint hub = i % 4 == 3 ? RawAt(32000, -32000) : RawAt(rng.Real(-5, 5), rng.Real(-5, 5));
        std::vector<RawContour> a;
        std::vector<RawContour> b;
        for (int k = static_cast<int>(rng.Int(2, 7)); k > 0; --k) {
            RawContour f;
            f.pts.push_back(hub);
            const double t = rng.Real(0, 2 * M_PI);
            const double r = rng.Real(0.5, 20);
            const int64_t rx = static_cast<int64_t>(r * std::cos(t) * 65536);
            const int64_t ry = static_cast<int64_t>(r * std::sin(t) * 65536);
            f.pts.push_back(FixedPoint{static_cast<Fixed>(hub.x + rx), static_cast<Fixed>(hub.y + ry)});
            if (rng.Int(0, 3) == 0) {
                // On the line of the last edge, beyond or short of its end.
                const int64_t s = rng.Int(-3, 3);
                f.pts.push_back(FixedPoint{static_cast<Fixed>(hub.x + rx * s / 2), static_cast<Fixed>(hub.y + ry * s / 2)});
            } else {
                const FixedPoint off = RawAt(rng.Real(-20, 20), rng.Real(-20, 20));
                f.pts.push_back(FixedPoint{static_cast<Fixed>(hub.x + off.x), static_cast<Fixed>(hub.y + off.y)});
            }
            if (rng.Int(0, 2) == 0) f.pts.push_back(moved(f.pts[1], 300000));
            (rng.Int(0, 1) == 0 ? a : b).push_back(std::move(f));
        }
        if (a.empty()) a.push_back(b.back());
        if (b.empty()) b.push_back(a.back());
        add(i % 4 == 3 ? "fan far out" : "fan", a, b);
    }
    for (int i = 0; i < 40; ++i) {
        // A polygon and a copy turned a little about one of its vertices
        // and moved by a few raw units: the copy's edges cross the
        // polygon's next to its vertices, within snapping distance of them.
        const RawContour a = RawStar(rng, rng.Real(-50, 50), rng.Real(-50, 50), rng.Real(2, 60), static_cast<int>(rng.Int(4, 30)),
                                  rng.Real(0.3, 1.0), rng.Int(0, 1) == 0);
        const double turn = rng.Real(-0.01, 0.01);
        const FixedPoint pivot = a.pts[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(a.pts.size()) - 1))];
        const int64_t most = rng.Int(0, 40);
        RawContour b;
        for (const FixedPoint& p : a.pts) {
            const double dx = static_cast<double>(p.x) - pivot.x;
            const double dy = static_cast<double>(p.y) - pivot.y;
            const FixedPoint q{static_cast<Fixed>(pivot.x + std::llround(dx * std::cos(turn) - dy * std::sin(turn))),
                               static_cast<Fixed>(pivot.y + std::llround(dx * std::sin(turn) + dy * std::cos(turn)))};
            b.pts.push_back(moved(q, most));
        }
        add("turned copy", {a}, {b});
    }
    for (int i = 0; i < 30; ++i) {
        // Long edges across most of the range whose ends lie a few units
        // beyond another loop's edges: the crossings fall near the ends.
        const double span = rng.Real(100, 32000);
        RawContour a;
        a.pts = {RawAt(-span, -span), RawAt(span, -span), RawAt(span, span), RawAt(-span, span)};
        RawContour b;
        const double near = rng.Real(0.5, 8);
        for (int p = static_cast<int>(rng.Int(3, 8)); p > 0; --p) {
            const double t = rng.Real(-span, span);
            switch (rng.Int(0, 3)) {
                case 0: b.pts.push_back(RawAt(t, -span + rng.Real(-near, near))); break;
                case 1: b.pts.push_back(RawAt(span + rng.Real(-near, near), t)); break;
                case 2: b.pts.push_back(RawAt(t, span + rng.Real(-near, near))); break;
                default: b.pts.push_back(RawAt(-span + rng.Real(-near, near), t)); break;
            }
        }
        add("long edges near their ends", {a}, {b});
    }
    for (int i = 0; i < 30; ++i) {
        // A crossing-rich polygon and curved rings passing near its
        // crossings and counting points.
        RawContour a = RandomLoop(rng, static_cast<int>(rng.Int(5, 25)), 0, 0, 40 << 16);
        std::vector<RawContour> b;
        for (int k = static_cast<int>(rng.Int(1, 3)); k > 0; --k) {
            b.push_back(CurvedRing(rng.Real(0, 40), rng.Real(0, 40), rng.Real(1, 25), static_cast<int>(rng.Int(2, 9)),
                                   rng.Real(0.8, 1.4)));
        }
        if (i % 2) b.push_back(RandomLoop(rng, static_cast<int>(rng.Int(4, 12)), 0, 0, 40 << 16));
        add("curves near crossings", {a}, b);
    }
    for (int i = 0; i < 30; ++i) {
        // Polygons on a grid of 4 units: many edges at each vertex, edges
        // along one another and leaving a vertex back along another.
        const auto grid = [&](int n) {
            RawContour k;
            for (int p = 0; p < n; ++p) k.pts.push_back(RawAt(static_cast<double>(rng.Int(0, 5)) * 4, static_cast<double>(rng.Int(0, 5)) * 4));
            return k;
        };
        add("grid", {grid(static_cast<int>(rng.Int(4, 14))), grid(3)}, {grid(static_cast<int>(rng.Int(4, 14)))});
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal where side counts are taken through
// vertices other edges reach (see ThroughTable) give, with the shortcuts
// on, the record and error the general path gives.
TEST_F(PathResolveShortcut, SideCountsThroughSharedVerticesMatchTheGeneralPath) {
    // Most runs give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::ThroughTable(0x5EED0215)), 500);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// A crossing-rich polygon, cut into many short pieces, and long straight
// edges across it from far points on either side: the long edges span far
// more cells of the side-count guard's grid than the pieces, and the counts
// carried along the pieces are checked against them. In a third of the
// cases the points spread over more than half the coordinate range, where
// the guard's exact products need more than 64 bits.
std::vector<PairCase> LongLineTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPairCase(cases, rng, label, std::move(a), std::move(b), 2);
    };
    const auto clamped = [](double v) { return static_cast<Fixed>(std::clamp(v, -2.1e9, 2.1e9)); };
    for (int i = 0; i < 36; ++i) {
        const bool wide = i % 3 == 0;
        const int64_t side = wide ? int64_t{3500000000} : int64_t{1} << rng.Int(18, 30);
        RawContour field = RandomLoop(rng, static_cast<int>(rng.Int(25, 60)), static_cast<Fixed>(-side / 2), static_cast<Fixed>(-side / 2), side);
        // Long edges through points of the field out to both sides, some
        // of them through a point a few units off one.
        RawContour spokes;
        for (int k = static_cast<int>(rng.Int(2, 5)); k > 0; --k) {
            FixedPoint through = field.pts[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(field.pts.size()) - 1))];
            if (rng.Int(0, 2) == 0) through.x = clamped(static_cast<double>(through.x) + static_cast<double>(rng.Int(-3, 3)));
            const double t = rng.Real(0, 2 * M_PI);
            const double far = static_cast<double>(side) * rng.Real(0.3, 1.5);
            spokes.pts.push_back(FixedPoint{clamped(through.x + far * std::cos(t)), clamped(through.y + far * std::sin(t))});
            spokes.pts.push_back(through);
            spokes.pts.push_back(FixedPoint{clamped(through.x - far * std::cos(t)), clamped(through.y - far * std::sin(t))});
        }
        std::vector<RawContour> b{spokes};
        if (i % 2) b.push_back(RandomLoop(rng, static_cast<int>(rng.Int(8, 20)), static_cast<Fixed>(-side / 4), static_cast<Fixed>(-side / 4), side / 2));
        add(wide ? "long lines, wide" : "long lines", {field}, b);
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of dense short edges crossed by long lines
// reaching far out (see LongLineTable) give, with the shortcuts on, the
// record and error the general path gives.
TEST_F(PathResolveShortcut, SideCountsAlongLongLinesMatchTheGeneralPath) {
    // Most runs give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::LongLineTable(0x5EED0316), false), 80);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Operands with long runs of straight edges each meeting the next alone,
// the runs broken where they meet the other operand: flattened circles
// against copies moved by 0 to a few raw units (edges along one another,
// coincident where unmoved) or turned slightly (crossings every few edges,
// pieces moved by snapping next to carried counts); polygons sharing a run
// of vertices with another that leaves it and comes back (coincident runs
// whose ends become dead ends where one side is dropped); fans of thin
// triangles meeting at one vertex of a circle; curved rings just inside or
// outside a polygon circle (curves near the counting points); and rings
// whose long edges cross within a few units of their ends.
std::vector<PairCase> RunTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPairCase(cases, rng, label, std::move(a), std::move(b), 3);
    };
    const auto circle = [](double cx, double cy, double r, int n, double turn, bool clockwise) {
        RawContour k;
        for (int i = 0; i < n; ++i) {
            const double t = turn + (clockwise ? -2 : 2) * M_PI * i / n;
            k.pts.push_back(RawAt(cx + r * std::cos(t), cy + r * std::sin(t)));
        }
        return k;
    };
    for (int i = 0; i < 24; ++i) {
        // A circle and a copy moved by 0 to 3 raw units, or turned by a
        // fraction of an edge.
        const int n = static_cast<int>(rng.Int(12, 160));
        const double r = rng.Real(1, 300);
        const RawContour a = circle(0, 0, r, n, 0, rng.Int(0, 1) == 0);
        RawContour b = a;
        if (i % 2 == 0) {
            const int64_t dx = rng.Int(0, 3);
            const int64_t dy = rng.Int(0, 3);
            for (FixedPoint& p : b.pts) p = FixedPoint{static_cast<Fixed>(p.x + dx), static_cast<Fixed>(p.y + dy)};
        } else {
            b = circle(rng.Real(-0.001, 0.001), 0, r * rng.Real(0.999, 1.001), n, rng.Real(0, 2 * M_PI / n), rng.Int(0, 1) == 0);
        }
        add(i % 2 == 0 ? "moved copy" : "turned copy", {a}, {b});
    }
    for (int i = 0; i < 24; ++i) {
        // A circle, and a polygon along a run of its vertices that leaves
        // it at the run's ends for a point inside or outside.
        const int n = static_cast<int>(rng.Int(8, 120));
        const double r = rng.Real(1, 300);
        const RawContour a = circle(0, 0, r, n, rng.Real(0, 1), false);
        const int from = static_cast<int>(rng.Int(0, n - 1));
        const int run = static_cast<int>(rng.Int(2, n - 1));
        RawContour b;
        for (int k = 0; k < run; ++k) b.pts.push_back(a.pts[static_cast<size_t>((from + k) % n)]);
        const double out = rng.Int(0, 1) == 0 ? rng.Real(0.1, 0.9) : rng.Real(1.1, 2);
        const double t = 2 * M_PI * (from + run / 2.0) / n;
        b.pts.push_back(RawAt(r * out * std::cos(t), r * out * std::sin(t)));
        if (rng.Int(0, 1) == 0) std::reverse(b.pts.begin(), b.pts.end());
        std::vector<RawContour> second{b};
        if (i % 3 == 0) second.push_back(circle(0, 0, r * rng.Real(0.5, 1.5), static_cast<int>(rng.Int(5, 40)), 0, true));
        add("shared run", {a}, second);
    }
    for (int i = 0; i < 16; ++i) {
        // Thin triangles meeting at a vertex of a circle, inside or out.
        const int n = static_cast<int>(rng.Int(16, 100));
        const double r = rng.Real(5, 200);
        const RawContour a = circle(0, 0, r, n, 0, false);
        const FixedPoint hub = a.pts[static_cast<size_t>(rng.Int(0, n - 1))];
        std::vector<RawContour> fan;
        for (int k = static_cast<int>(rng.Int(2, 8)); k > 0; --k) {
            const double t = rng.Real(0, 2 * M_PI);
            const double len = r * rng.Real(0.2, 2);
            const double w = rng.Real(0.001, 0.1);
            RawContour f;
            f.pts = {hub, FixedPoint{static_cast<Fixed>(hub.x + DoubleToFixed(len * std::cos(t))), static_cast<Fixed>(hub.y + DoubleToFixed(len * std::sin(t)))},
                     FixedPoint{static_cast<Fixed>(hub.x + DoubleToFixed(len * std::cos(t + w))), static_cast<Fixed>(hub.y + DoubleToFixed(len * std::sin(t + w)))}};
            fan.push_back(f);
        }
        add("fan at a vertex", {a}, fan);
    }
    for (int i = 0; i < 16; ++i) {
        // A curved ring a little inside or outside a polygon circle, or
        // crossing it.
        const int n = static_cast<int>(rng.Int(20, 120));
        const double r = rng.Real(5, 200);
        add("curves near a run", {circle(0, 0, r, n, 0, false)},
            {CurvedRing(rng.Real(-0.01, 0.01), 0, r * rng.Real(0.98, 1.02), static_cast<int>(rng.Int(3, 12)), rng.Real(0.9, 1.1))});
    }
    for (int i = 0; i < 16; ++i) {
        // Rings of few long edges, the second turned so that its edges
        // cross the first's within a few raw units of their ends, far out
        // in a third of the cases.
        const int n = static_cast<int>(rng.Int(3, 9));
        const double r = i % 3 == 0 ? rng.Real(10000, 30000) : rng.Real(20, 2000);
        const double c = i % 3 == 0 ? 1000 : 0;
        const RawContour a = circle(c, c, r, n, 0, false);
        const double eps = rng.Real(1, 6) / 65536 / r;
        RawContour b = circle(c, c, r, n, rng.Int(0, 1) == 0 ? eps : -eps, rng.Int(0, 1) == 0);
        std::vector<RawContour> second{b};
        second.push_back(circle(c, c, r * rng.Real(0.3, 0.9), static_cast<int>(rng.Int(12, 60)), 0, false));
        add("crossing near ends", {a}, second);
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of operands whose loops run long between
// crossings (see RunTable) give, with the shortcuts on, the record and
// error the general path gives: the counts carried along each run, the
// edges dropped beside coincident ones, and the dead ends removed.
TEST_F(PathResolveShortcut, RunsBetweenCrossingsMatchTheGeneralPath) {
    // Most runs give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::RunTable(0x5EED0417)), 300);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Operands whose loops start at vertices that loops listed before them
// reach, where a loop's first edge takes its side counts from an edge of
// such a loop turning about that vertex: polygons all starting at one hub
// (many edges at one vertex, some along one another, one copy moved by a
// raw unit or two so the split snaps pieces next to the hub), the second
// operand crossing them near the hub with long edges or passing the hub
// with a curve; and self-crossing polygons, whose faces, traced first,
// start at their crossings.
std::vector<PairCase> LoopStartTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPairCase(cases, rng, label, std::move(a), std::move(b), 3);
    };
    const auto at = [](const FixedPoint& hub, double dx, double dy) {
        return FixedPoint{static_cast<Fixed>(hub.x + DoubleToFixed(dx)), static_cast<Fixed>(hub.y + DoubleToFixed(dy))};
    };
    // Polygons of 3 to 7 points starting at hub, reaching up to reach units.
    const auto fan = [&](const FixedPoint& hub, int loops, double reach) {
        std::vector<RawContour> out;
        for (int k = 0; k < loops; ++k) {
            RawContour c;
            c.pts.push_back(hub);
            for (int n = static_cast<int>(rng.Int(2, 6)); n > 0; --n) {
                const double t = rng.Real(0, 2 * M_PI);
                const double len = reach * rng.Real(0.1, 1);
                c.pts.push_back(at(hub, len * std::cos(t), len * std::sin(t)));
            }
            out.push_back(std::move(c));
        }
        return out;
    };
    for (int i = 0; i < 30; ++i) {
        // A fan at a hub against a polygon whose edges pass near it.
        const FixedPoint hub = RawAt(rng.Real(-50, 50), rng.Real(-50, 50));
        std::vector<RawContour> a = fan(hub, static_cast<int>(rng.Int(2, 8)), rng.Real(5, 200));
        if (i % 3 == 0) {
            // One loop again, moved by a raw unit or two or not at all.
            RawContour moved = a[0];
            const int64_t d = rng.Int(0, 2);
            for (FixedPoint& p : moved.pts) p = FixedPoint{static_cast<Fixed>(p.x + d), static_cast<Fixed>(p.y - d)};
            a.push_back(std::move(moved));
        }
        RawContour b;
        for (int n = static_cast<int>(rng.Int(3, 12)); n > 0; --n) b.pts.push_back(at(hub, rng.Real(-150, 150), rng.Real(-150, 150)));
        add("fan", a, {b});
    }
    for (int i = 0; i < 16; ++i) {
        // A fan whose loops reach far out, against long edges crossing
        // within a few raw units of the hub.
        const FixedPoint hub = RawAt(rng.Real(-2000, 2000), rng.Real(-2000, 2000));
        std::vector<RawContour> a = fan(hub, static_cast<int>(rng.Int(3, 6)), rng.Real(5000, 20000));
        RawContour b;
        for (int n = 0; n < 4; ++n) {
            const double t = rng.Real(0, 2 * M_PI);
            const double off = rng.Real(-4, 4) / 65536;
            b.pts.push_back(at(hub, 30000 * std::cos(t) + off, 30000 * std::sin(t) - off));
            b.pts.push_back(at(hub, -30000 * std::cos(t) - off, -30000 * std::sin(t) + off));
        }
        add("long edges by the hub", a, {b});
    }
    for (int i = 0; i < 16; ++i) {
        // A fan and a curved ring passing the hub within a few units.
        const FixedPoint hub = RawAt(0, 0);
        const double r = rng.Real(5, 100);
        add("curve by the hub", fan(hub, static_cast<int>(rng.Int(2, 7)), r * 2),
            {CurvedRing(r + rng.Real(-0.05, 0.05), 0, r, static_cast<int>(rng.Int(3, 9)), rng.Real(0.9, 1.1))});
    }
    for (int i = 0; i < 20; ++i) {
        // Self-crossing polygons over one square, as in the random cases of
        // the benchmarks.
        const int64_t side = 1000 << 16;
        add("self-crossing", {RandomLoop(rng, static_cast<int>(rng.Int(8, 80)), 0, 0, side)},
            {RandomLoop(rng, static_cast<int>(rng.Int(8, 80)), 0, 0, side)});
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of operands whose loops start where loops
// before them pass (see LoopStartTable) give, with the shortcuts on, the
// record and error the general path gives.
TEST_F(PathResolveShortcut, LoopsStartingAtSharedVerticesMatchTheGeneralPath) {
    // Most cases give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::LoopStartTable(0x5EED0517)), 200);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Crossing-rich operands with few, long edges spread over a square whose
// side lies just below 2^31 raw units, just above it, or near the whole
// coordinate range: the counts carried through crossings turn about
// vertices whose edges reach across most of the square, and the guard's
// exact signs take their products in 64 bits only in the first (the
// coordinate differences below 2^31). Some cases add a fan of triangles
// sharing a vertex at a corner of the square, others a copy of one loop
// moved by a few raw units.
std::vector<PairCase> WideSignTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPairCase(cases, rng, label, std::move(a), std::move(b), 3);
    };
    const int64_t sides[] = {(int64_t{1} << 31) - 2, (int64_t{1} << 31) + (int64_t{1} << 20), (int64_t{1} << 32) - 4};
    const char* const labels[] = {"just narrow", "just wide", "whole range"};
    for (int i = 0; i < 36; ++i) {
        const int64_t side = sides[i % 3];
        const Fixed x0 = static_cast<Fixed>(-side / 2);
        RawContour a = RandomLoop(rng, static_cast<int>(rng.Int(4, 9)), x0, x0, side);
        std::vector<RawContour> b{RandomLoop(rng, static_cast<int>(rng.Int(4, 9)), x0, x0, side)};
        if (i % 4 == 1) {
            // Triangles from the square's corner to points across it.
            const FixedPoint hub{x0, x0};
            for (int k = static_cast<int>(rng.Int(2, 5)); k > 0; --k) {
                RawContour f;
                f.pts = {hub, FixedPoint{static_cast<Fixed>(x0 + rng.Int(0, side)), static_cast<Fixed>(x0 + rng.Int(0, side))},
                         FixedPoint{static_cast<Fixed>(x0 + rng.Int(0, side)), static_cast<Fixed>(x0 + rng.Int(0, side))}};
                b.push_back(std::move(f));
            }
        } else if (i % 4 == 3) {
            RawContour moved = a;
            const int64_t most = rng.Int(1, 6);
            for (FixedPoint& p : moved.pts) {
                p.x = static_cast<Fixed>(std::clamp<int64_t>(p.x + rng.Int(-most, most), x0, x0 + side));
                p.y = static_cast<Fixed>(std::clamp<int64_t>(p.y + rng.Int(-most, most), x0, x0 + side));
            }
            b.push_back(std::move(moved));
        }
        add(labels[i % 3], {a}, b);
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of crossing-rich operands spread over about
// 2^31 raw units or more (see WideSignTable) give, with the shortcuts on,
// the record and error the general path gives.
TEST_F(PathResolveShortcut, SideCountsAcrossWideOperandsMatchTheGeneralPath) {
    // Most cases give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::WideSignTable(0x5EED0618)), 100);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Operands whose edges lie along one another through crossings, where an
// edge at the vertex a count is carried through coincides with the edge
// before or after it: polygons sharing a run of one to three edges (the
// same way round or the other), crossed through the run by the rest of the
// second polygon and by long edges, some of them through a vertex of the
// run; bundles of long edges at angles of a few millionths of a radian to
// one another, crossed by others, whose crossings the snapping turns into
// short coincident pieces.
std::vector<PairCase> CoincidentTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPairCase(cases, rng, label, std::move(a), std::move(b), 3);
    };
    for (int i = 0; i < 30; ++i) {
        const RawContour a = RandomLoop(rng, static_cast<int>(rng.Int(5, 14)), 0, 0, 60 << 16);
        const size_t n = a.pts.size();
        const size_t from = static_cast<size_t>(rng.Int(0, static_cast<int64_t>(n) - 1));
        const size_t run = static_cast<size_t>(rng.Int(1, 3));
        RawContour shared;
        for (size_t k = 0; k <= run; ++k) shared.pts.push_back(a.pts[(from + k) % n]);
        if (rng.Int(0, 1) == 0) std::reverse(shared.pts.begin(), shared.pts.end());
        RawContour b = shared;
        for (int k = static_cast<int>(rng.Int(2, 8)); k > 0; --k) b.pts.push_back(FixedPoint{static_cast<Fixed>(rng.Int(0, 60 << 16)),
                                                                                         static_cast<Fixed>(rng.Int(0, 60 << 16))});
        std::vector<RawContour> bs{b};
        if (i % 2) {
            // Long edges through points of the run, halfway along an edge
            // or at a vertex.
            RawContour spokes;
            for (int k = static_cast<int>(rng.Int(1, 3)); k > 0; --k) {
                const size_t at = static_cast<size_t>(rng.Int(0, static_cast<int64_t>(run) - 1));
                const FixedPoint& s = shared.pts[at];
                const FixedPoint& t = shared.pts[at + 1];
                const FixedPoint through = rng.Int(0, 2) == 0 ? s : FixedPoint{static_cast<Fixed>((int64_t{s.x} + t.x) / 2),
                                                                               static_cast<Fixed>((int64_t{s.y} + t.y) / 2)};
                const double angle = rng.Real(0, 2 * M_PI);
                const double far = rng.Real(20, 80) * 65536;
                spokes.pts.push_back(FixedPoint{static_cast<Fixed>(through.x + far * std::cos(angle)),
                                                static_cast<Fixed>(through.y + far * std::sin(angle))});
                spokes.pts.push_back(through);
                spokes.pts.push_back(FixedPoint{static_cast<Fixed>(through.x - far * std::cos(angle)),
                                                static_cast<Fixed>(through.y - far * std::sin(angle))});
            }
            bs.push_back(std::move(spokes));
        }
        add("shared run", {a}, bs);
    }
    for (int i = 0; i < 40; ++i) {
        // Zigzags of long edges, each operand's a few millionths of a
        // radian off the other's, and a polygon across them.
        const double length = rng.Real(50, 2000);
        const double base = rng.Real(0, M_PI);
        const auto zigzag = [&](double turn, double offset) {
            RawContour k;
            const int n = static_cast<int>(rng.Int(3, 8));
            for (int p = 0; p < n; ++p) {
                const double t = base + turn * (p % 2 ? 1 : -1);
                const double along = (p % 2 ? 1 : -1) * length / 2;
                k.pts.push_back(RawAt(along * std::cos(t) - offset * p * std::sin(base), along * std::sin(t) + offset * p * std::cos(base)));
            }
            return k;
        };
        const double offset = rng.Real(0, 0.001);
        RawContour a = zigzag(rng.Real(1e-6, 1e-4), offset);
        RawContour b = zigzag(rng.Real(1e-6, 1e-4), offset + rng.Real(-1e-4, 1e-4));
        std::vector<RawContour> bs{b};
        if (i % 3) bs.push_back(RandomLoop(rng, static_cast<int>(rng.Int(3, 8)), -static_cast<Fixed>(length * 32768),
                                           -static_cast<Fixed>(length * 32768), static_cast<int64_t>(length * 65536)));
        add("shallow bundle", {a}, bs);
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of operands with edges along one another
// through crossings (see CoincidentTable) give, with the shortcuts on, the
// record and error the general path gives: an edge at the vertex that
// coincides with the edge before or after the count is crossed by neither
// turn about it.
TEST_F(PathResolveShortcut, CountsThroughCoincidentEdgesMatchTheGeneralPath) {
    // Most cases give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::CoincidentTable(0x5EED0719)), 200);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Operands whose loops start at a vertex no other edge reaches, the edge
// before it (the loop's last) starting where loops classified before it
// pass, and whose counts carry from edge to edge through lone vertices
// and crossings from there on, past the guard's grid cells: polygons of a
// few points over one square and self-crossing ones (whose faces start at
// their crossings); polygons against copies whose vertices moved by a few
// raw units, crossed by another, and polygons whose vertices cluster
// within a fraction of a unit round a few centres (the split cuts and
// moves edges beside lone vertices); fans of loops meeting at one hub,
// each starting at a lone point beside it; a dense small polygon of short
// edges crossed by a few long edges (which run through many cells of the
// guard's grid); and polygons spread over nearly the whole coordinate
// range.
std::vector<PairCase> LoopHeadTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPairCase(cases, rng, label, std::move(a), std::move(b), 3);
    };
    for (int i = 0; i < 30; ++i) {
        const int64_t side = 200 << 16;
        std::vector<RawContour> a;
        for (int k = static_cast<int>(rng.Int(1, 4)); k > 0; --k) a.push_back(RandomLoop(rng, static_cast<int>(rng.Int(3, 12)), 0, 0, side));
        add(i % 2 ? "few points" : "self-crossing", a, {RandomLoop(rng, static_cast<int>(rng.Int(3, i % 2 ? 8 : 40)), 0, 0, side)});
    }
    for (int i = 0; i < 30; ++i) {
        // A polygon, a copy with its vertices moved by up to 1 to 2,000 raw
        // units, and a polygon across both.
        const RawContour a = RandomLoop(rng, static_cast<int>(rng.Int(3, 10)), 0, 0, 100 << 16);
        RawContour moved = a;
        const int64_t most = static_cast<int64_t>(std::pow(2000.0, rng.Real(0, 1)));
        for (FixedPoint& p : moved.pts) p = FixedPoint{static_cast<Fixed>(p.x + rng.Int(-most, most)), static_cast<Fixed>(p.y + rng.Int(-most, most))};
        add("near copy", {a}, {moved, RandomLoop(rng, static_cast<int>(rng.Int(3, 6)), 0, 0, 100 << 16)});
    }
    for (int i = 0; i < 40; ++i) {
        // Vertices in clusters a hundredth to a fifth of a unit wide.
        const int64_t spread = rng.Int(655, 13107);
        std::vector<FixedPoint> centres;
        for (int k = static_cast<int>(rng.Int(2, 5)); k > 0; --k) {
            centres.push_back(RawAt(static_cast<double>(rng.Int(-30, 30)), static_cast<double>(rng.Int(-30, 30))));
        }
        const auto clustered = [&]() {
            RawContour k;
            for (int p = static_cast<int>(rng.Int(4, 14)); p > 0; --p) {
                const FixedPoint& at = centres[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(centres.size()) - 1))];
                k.pts.push_back(FixedPoint{static_cast<Fixed>(at.x + rng.Int(-spread, spread)), static_cast<Fixed>(at.y + rng.Int(-spread, spread))});
            }
            return k;
        };
        add("clustered", {clustered(), clustered()}, {clustered()});
    }
    for (int i = 0; i < 20; ++i) {
        // Loops through one hub, each starting at a lone point and
        // returning there after passing the hub.
        const FixedPoint hub = RawAt(rng.Real(-50, 50), rng.Real(-50, 50));
        std::vector<RawContour> a;
        for (int k = static_cast<int>(rng.Int(2, 8)); k > 0; --k) {
            RawContour c;
            for (int n = static_cast<int>(rng.Int(2, 5)); n > 0; --n) {
                c.pts.push_back(RawAt(FixedToDouble(hub.x) + rng.Real(-40, 40), FixedToDouble(hub.y) + rng.Real(-40, 40)));
            }
            c.pts.insert(c.pts.begin() + 1, hub);
            a.push_back(std::move(c));
        }
        add("hub", a, {RandomLoop(rng, static_cast<int>(rng.Int(3, 9)), hub.x - (40 << 16), hub.y - (40 << 16), 80 << 16)});
    }
    for (int i = 0; i < 10; ++i) {
        // Many short edges in a small square, crossed by long edges.
        RawContour dense = RandomLoop(rng, static_cast<int>(rng.Int(40, 90)), 0, 0, 20 << 16);
        RawContour spans;
        for (int n = static_cast<int>(rng.Int(3, 7)); n > 0; --n) {
            spans.pts.push_back(FixedPoint{static_cast<Fixed>(rng.Int(-(3000 << 16), 3000 << 16)), static_cast<Fixed>(rng.Int(-(3000 << 16), 3000 << 16))});
            spans.pts.push_back(FixedPoint{static_cast<Fixed>(rng.Int(0, 20 << 16)), static_cast<Fixed>(rng.Int(0, 20 << 16))});
        }
        add("long edges over short ones", {dense}, {spans});
    }
    for (int i = 0; i < 12; ++i) {
        // Polygons spread over nearly all of the coordinate range.
        const Fixed lo = -(32000 << 16);
        const int64_t side = int64_t{64000} << 16;
        add("extreme coordinates", {RandomLoop(rng, static_cast<int>(rng.Int(4, 30)), lo, lo, side)},
            {RandomLoop(rng, static_cast<int>(rng.Int(4, 30)), lo, lo, side)});
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of operands whose loops start at lone
// vertices after edges from crossings (see LoopHeadTable) give, with the
// shortcuts on, the record and error the general path gives.
TEST_F(PathResolveShortcut, LoopsStartingAtLoneVerticesMatchTheGeneralPath) {
    // Most cases give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::LoopHeadTable(0x5EED0816)), 200);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Long lines of a few lattice directions (along the axes, the diagonals and
// slopes of 2, 1/2 and 3) through hubs on a lattice of a power of two raw
// units, each line reaching many lattice steps either way, some moved off
// the hub by a raw unit or three: lines through one hub cross there or
// within a few units of it, slivers between them, and lines of the same
// direction run through the lattice's points, the corners of the side-count
// guard's grid cells where its cells are that lattice's or finer, leaving
// a cell they pass by at a corner. With them, a crowded polygon round a
// hub (its cells hold many segments each) and, in a third of the cases, a
// lattice spread over most of the coordinate range. The first contour is
// one such line, so that the edge listed first runs through the hubs.
std::vector<PairCase> LatticeFanTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    static constexpr int kDirections[][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {2, 1}, {1, 2}, {2, -1}, {1, -2}, {3, 1}, {1, -3}};
    const auto clamped = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, -2100000000, 2100000000)); };
    for (int i = 0; i < 36; ++i) {
        const bool wide = i % 3 == 2;
        const int shift = wide ? static_cast<int>(rng.Int(23, 26)) : static_cast<int>(rng.Int(12, 20));
        const int64_t unit = int64_t{1} << shift;
        std::vector<FixedPoint> hubs;
        for (int k = static_cast<int>(rng.Int(1, 4)); k > 0; --k) {
            hubs.push_back(FixedPoint{clamped(rng.Int(-6, 6) * unit), clamped(rng.Int(-6, 6) * unit)});
        }
        // A line through a hub (or a few units off it) in a lattice
        // direction, reaching reach lattice steps either way.
        const auto line = [&](RawContour& into) {
            const FixedPoint& hub = hubs[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(hubs.size()) - 1))];
            const int* d = kDirections[rng.Int(0, static_cast<int64_t>(std::size(kDirections)) - 1)];
            const int64_t reach = rng.Int(2, wide ? 8 : 40);
            const int64_t off = rng.Int(0, 2) == 0 ? rng.Int(-3, 3) : 0;
            const int64_t x = int64_t{hub.x} + off;
            const int64_t y = int64_t{hub.y} + (rng.Int(0, 3) == 0 ? rng.Int(-3, 3) : 0);
            into.pts.push_back(FixedPoint{clamped(x - reach * d[0] * unit), clamped(y - reach * d[1] * unit)});
            into.pts.push_back(FixedPoint{clamped(x), clamped(y)});
            into.pts.push_back(FixedPoint{clamped(x + reach * d[0] * unit), clamped(y + reach * d[1] * unit)});
        };
        const auto fan = [&](int lines) {
            RawContour k;
            for (int n = 0; n < lines; ++n) line(k);
            return k;
        };
        std::vector<RawContour> a{fan(1), fan(static_cast<int>(rng.Int(2, 6)))};
        std::vector<RawContour> b{fan(static_cast<int>(rng.Int(2, 8)))};
        const FixedPoint& hub = hubs[0];
        const int64_t around = unit * rng.Int(1, 4);
        if (i % 2 == 0) {
            b.push_back(RandomLoop(rng, static_cast<int>(rng.Int(20, 70)), clamped(hub.x - around), clamped(hub.y - around), 2 * around));
        }
        AddPairCase(cases, rng, wide ? "lattice fans, wide" : "lattice fans", std::move(a), std::move(b), 3);
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of long lines of lattice directions through
// shared hubs (see LatticeFanTable) give, with the shortcuts on, the record
// and error the general path gives.
TEST_F(PathResolveShortcut, LatticeFansThroughHubsMatchTheGeneralPath) {
    // Most cases give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::LatticeFanTable(0x5EED0921)), 100);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Crossing-rich fields of a hundred edges or more, crowded enough that the
// side-count guard's second grid holds its cells in blocks and the counts
// carried through crossings are told from which segments meet others only
// at shared vertices, with near them what makes a segment meet another
// elsewhere or at a vertex of another ring: hubs where many loops meet at
// one vertex of the field, fans of thin triangles through one point, long
// lines across many cells, loops along runs of the field's edges (edges
// along one another), and vertices in the middle of the field's edges.
// A third of the fields spread over more than half the coordinate range
// (products past 64 bits), a third lie against its upper end.
std::vector<PairCase> NodedFieldTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const auto loop = [](std::vector<FixedPoint> pts) {
        RawContour k;
        k.pts = std::move(pts);
        return k;
    };
    for (int i = 0; i < 18; ++i) {
        const int place = i % 3;
        // A wide field spreads over more than 2^31 units each way.
        const int64_t sideX = place == 2 ? int64_t{2800000000} : int64_t{4} << rng.Int(14, 26);
        const int64_t sideY = sideX;
        const int64_t fromX = place == 1 ? int64_t{2140000000} - sideX : -sideX / 2;
        const int64_t fromY = place == 1 ? int64_t{2140000000} - sideY : -sideY / 2;
        // Every point within the field's box.
        const auto at = [&](double x, double y) {
            return FixedPoint{static_cast<Fixed>(std::clamp(static_cast<int64_t>(x), fromX, fromX + sideX)),
                              static_cast<Fixed>(std::clamp(static_cast<int64_t>(y), fromY, fromY + sideY))};
        };
        const auto anywhere = [&] { return at(static_cast<double>(fromX + rng.Int(0, sideX)), static_cast<double>(fromY + rng.Int(0, sideY))); };
        // Coordinates multiples of 4, so that the middles of edges are
        // points of the grid.
        RawContour field;
        for (int k = static_cast<int>(rng.Int(70, 140)); k > 0; --k) {
            const FixedPoint p = anywhere();
            field.pts.push_back(FixedPoint{static_cast<Fixed>(p.x & ~3), static_cast<Fixed>(p.y & ~3)});
        }
        const auto fieldPoint = [&] { return field.pts[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(field.pts.size()) - 1))]; };
        const auto secondLoop = [&](int n) {
            RawContour k;
            for (; n > 0; --n) k.pts.push_back(anywhere());
            return k;
        };
        std::vector<RawContour> b;
        std::string label;
        switch (i % 6) {
        case 0: {
            // Triangles from one vertex of the field.
            label = "hub";
            const FixedPoint hub = fieldPoint();
            for (int k = static_cast<int>(rng.Int(3, 12)); k > 0; --k) b.push_back(loop({hub, anywhere(), anywhere()}));
            break;
        }
        case 1: {
            // Thin triangles from one point in the field.
            label = "fan";
            const FixedPoint hub = anywhere();
            for (int k = static_cast<int>(rng.Int(2, 10)); k > 0; --k) {
                const double t = rng.Real(0, 2 * M_PI);
                const double w = rng.Real(0.001, 0.05);
                const double len = static_cast<double>(sideY) * rng.Real(0.05, 0.6);
                b.push_back(loop({hub, at(hub.x + len * std::cos(t), hub.y + len * std::sin(t)),
                                  at(hub.x + len * std::cos(t + w), hub.y + len * std::sin(t + w))}));
            }
            break;
        }
        case 2: {
            // Long lines through points of the field, across it both ways.
            label = "long lines";
            RawContour spokes;
            for (int k = static_cast<int>(rng.Int(2, 5)); k > 0; --k) {
                const FixedPoint through = fieldPoint();
                const double t = rng.Real(0, 2 * M_PI);
                const double far = static_cast<double>(sideX) * rng.Real(0.5, 2);
                spokes.pts.push_back(at(through.x + far * std::cos(t), through.y + far * std::sin(t)));
                spokes.pts.push_back(through);
                spokes.pts.push_back(at(through.x - far * std::cos(t), through.y - far * std::sin(t)));
            }
            b.push_back(spokes);
            break;
        }
        case 3: {
            // A loop along a run of the field's vertices, closed through a
            // point of its own.
            label = "run along the field";
            const size_t n = field.pts.size();
            const size_t start = static_cast<size_t>(rng.Int(0, static_cast<int64_t>(n) - 1));
            RawContour run;
            for (int64_t k = rng.Int(3, 12); k > 0; --k) run.pts.push_back(field.pts[(start + static_cast<size_t>(k)) % n]);
            run.pts.push_back(anywhere());
            b.push_back(run);
            break;
        }
        case 4: {
            // A loop through the middles of edges of the field.
            label = "middles of edges";
            const size_t n = field.pts.size();
            RawContour mids;
            for (int k = static_cast<int>(rng.Int(3, 12)); k > 0; --k) {
                const size_t from = static_cast<size_t>(rng.Int(0, static_cast<int64_t>(n) - 1));
                const FixedPoint& p = field.pts[from];
                const FixedPoint& q = field.pts[(from + 1) % n];
                mids.pts.push_back(FixedPoint{static_cast<Fixed>((int64_t{p.x} + q.x) / 2), static_cast<Fixed>((int64_t{p.y} + q.y) / 2)});
            }
            b.push_back(mids);
            break;
        }
        default:
            label = "two fields";
            b.push_back(secondLoop(static_cast<int>(rng.Int(40, 100))));
            break;
        }
        if (rng.Int(0, 1) == 0) b.push_back(secondLoop(static_cast<int>(rng.Int(20, 60))));
        AddPairCase(cases, rng, label + (place == 2 ? ", wide" : place == 1 ? ", at the edge" : ""), {field}, b, 3);
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of crowded crossing-rich fields with hubs,
// fans, long lines, shared runs and vertices on edges (see NodedFieldTable)
// give, with the shortcuts on, the record and error the general path gives.
TEST_F(PathResolveShortcut, CrowdedFieldsWithHubsAndRunsMatchTheGeneralPath) {
    // Most runs give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::NodedFieldTable(0x5EED0A22), false), 40);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Operands crossing each other many times over (a serpentine of 18 to 28
// long rows against one of as many columns: hundreds of crossings, whose
// cut edges far outnumber the vertices no other edge reaches, so that the
// side-count guard checks each path near its suspects by itself rather
// than making their grid), with thin spikes in the cells between the rows
// and columns (triangles of three lone vertices whose edges stay as
// built) and, beside each, a loop whose first edge is a curve bulging
// towards the spike's edge that leaves the tip, its nearest point 0 to 2
// raw units off that edge, at the edge's middle or three tenths of the way
// from the tip. Where the curve passes that near, the count beside the
// edge hangs on the winding count's subdivision of the curve, and a count
// carried along the spike through its tip can differ from the edge's own:
// the guard must check the path itself and refuse it.
std::vector<PairCase> SpikeBesideCurveTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const double raw = 1.0 / 65536;
    for (int i = 0; i < 32; ++i) {
        const int passes = static_cast<int>(rng.Int(18, 28));
        const double side = rng.Real(200, 400);
        const double step = side / passes;
        RawContour rows;
        RawContour columns;
        for (int k = 0; k < passes; ++k) {
            const bool forward = k % 2 == 0;
            const double y = (k + 0.5) * step + rng.Real(-0.1, 0.1) * step;
            rows.pts.push_back(RawAt(forward ? -5 : side + 5, y));
            rows.pts.push_back(RawAt(forward ? side + 5 : -5, y + rng.Real(-0.05, 0.05) * step));
            const double x = (k + 0.5) * step + rng.Real(-0.1, 0.1) * step;
            columns.pts.push_back(RawAt(x, forward ? -5 : side + 5));
            columns.pts.push_back(RawAt(x + rng.Real(-0.05, 0.05) * step, forward ? side + 5 : -5));
        }
        std::vector<RawContour> a{rows};
        std::vector<RawContour> b{columns};
        for (int f = static_cast<int>(rng.Int(3, 8)); f > 0; --f) {
            // A spike about a cell's corner-free middle: base, tip, base.
            const double cx = static_cast<double>(rng.Int(1, passes - 1)) * step;
            const double cy = static_cast<double>(rng.Int(1, passes - 1)) * step;
            const double length = rng.Real(0.2, 0.35) * step;
            const double angle = rng.Real(0, 2 * M_PI);
            const double half = rng.Real(0.02, 0.3);  // half the angle at the tip
            const double tx = cx + length * std::cos(angle) / 2;
            const double ty = cy + length * std::sin(angle) / 2;
            const double b1x = cx - length * std::cos(angle - half) / 2;
            const double b1y = cy - length * std::sin(angle - half) / 2;
            const double b2x = cx - length * std::cos(angle + half) / 2;
            const double b2y = cy - length * std::sin(angle + half) / 2;
            RawContour spike;
            spike.pts = {RawAt(b1x, b1y), RawAt(tx, ty), RawAt(b2x, b2y)};
            a.push_back(spike);
            // The edge from the tip: its direction u, its normal n away from
            // the spike, and the point m the curve comes nearest.
            const double ex = b2x - tx;
            const double ey = b2y - ty;
            const double el = std::hypot(ex, ey);
            const double ux = ex / el;
            const double uy = ey / el;
            double nx = -uy;
            double ny = ux;
            if ((b1x - tx) * nx + (b1y - ty) * ny > 0) {
                nx = -nx;
                ny = -ny;
            }
            const double along = rng.Int(0, 2) == 0 ? 0.3 : 0.5;
            const double mx = tx + ux * el * along;
            const double my = ty + uy * el * along;
            // A curve from p0 to p3, h off the edge and 2 w long, whose
            // control points stand 4/3 (h - d) back towards the edge: its
            // middle passes d off it.
            const double d = static_cast<double>(rng.Int(0, 2)) * raw;
            const double h = rng.Real(0.05, 0.5) * el;
            const double w = rng.Real(0.2, 0.5) * el;
            const double k = 4.0 / 3.0 * (h - d);
            const double p0x = mx + nx * h - ux * w;
            const double p0y = my + ny * h - uy * w;
            const double p3x = mx + nx * h + ux * w;
            const double p3y = my + ny * h + uy * w;
            RawContour curve;
            curve.curved = true;
            curve.pts = {RawAt(p0x, p0y), RawAt(p0x - nx * k, p0y - ny * k), RawAt(p3x - nx * k, p3y - ny * k), RawAt(p3x, p3y),
                         RawAt(p3x + nx * 2 * h, p3y + ny * 2 * h), RawAt(p0x + nx * 2 * h, p0y + ny * 2 * h), RawAt(p0x, p0y)};
            b.push_back(curve);
        }
        AddPairCase(cases, rng, "spikes beside curves among crossings", std::move(a), std::move(b), 3);
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of crossing-rich operands with spikes beside
// curves that nearly touch them (see SpikeBesideCurveTable) give, with the
// shortcuts on, the record and error the general path gives.
TEST_F(PathResolveShortcut, SpikesBesideNearlyTouchingCurvesMatchTheGeneralPath) {
    // Most cases give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::SpikeBesideCurveTable(0x5EED1216)), 100);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// Crowded crossing-rich fields (the side-count guard's second grid in
// blocks, counts carried through crossings told from the segments that meet
// others only at shared vertices) with loops through hubs of the field whose
// edges leave the hub along one line: in one direction and of different
// lengths (one edge along part of another from the hub, cut by the split),
// in opposite directions (a line through the hub), and along an edge of the
// field from its end. Some loops go through the hub twice. A third of the
// fields spread over more than 2^31 units each way (products past 64 bits),
// a third lie against the upper end of the coordinate range.
std::vector<PairCase> CollinearHubTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    for (int i = 0; i < 18; ++i) {
        const int place = i % 3;
        const int64_t side = place == 2 ? int64_t{2800000000} : int64_t{4} << rng.Int(14, 26);
        const int64_t from = place == 1 ? int64_t{2140000000} - side : -side / 2;
        const auto clampTo = [&](int64_t v) { return static_cast<Fixed>(std::clamp(v, from, from + side)); };
        const auto anywhere = [&] {
            return FixedPoint{clampTo((from + rng.Int(0, side)) & ~int64_t{3}), clampTo((from + rng.Int(0, side)) & ~int64_t{3})};
        };
        RawContour field;
        for (int k = static_cast<int>(rng.Int(70, 140)); k > 0; --k) field.pts.push_back(anywhere());
        const FixedPoint hub = field.pts[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(field.pts.size()) - 1))];
        // A point t of the way from the hub along direction (dx, dy), within
        // the field's box (a point clamped to it leaves the line: most stay).
        const auto along = [&](int64_t dx, int64_t dy, double t) {
            return FixedPoint{clampTo(hub.x + static_cast<int64_t>(static_cast<double>(dx) * t)),
                              clampTo(hub.y + static_cast<int64_t>(static_cast<double>(dy) * t))};
        };
        std::vector<RawContour> b;
        for (int k = static_cast<int>(rng.Int(3, 8)); k > 0; --k) {
            // Small integer directions keep the points of a line on it.
            const int64_t unit = side / 64;
            const int64_t dx = rng.Int(-4, 4) * unit;
            const int64_t dy = rng.Int(-4, 4) * unit;
            if (dx == 0 && dy == 0) continue;
            const FixedPoint off = anywhere();
            RawContour loop;
            switch (rng.Int(0, 3)) {
            case 0:  // two lengths in one direction: hub, far, off, near
                loop.pts = {hub, along(dx, dy, rng.Real(1.5, 3)), off, along(dx, dy, rng.Real(0.3, 1))};
                break;
            case 1:  // through the hub along one line
                loop.pts = {along(dx, dy, -rng.Real(0.3, 2)), hub, along(dx, dy, rng.Real(0.3, 2)), off};
                break;
            case 2: {  // along the field's edge from the hub, past or short of its end
                const size_t at = static_cast<size_t>(std::find(field.pts.begin(), field.pts.end(), hub) - field.pts.begin());
                const FixedPoint& next = field.pts[(at + 1) % field.pts.size()];
                const int64_t ex = int64_t{next.x} - hub.x;
                const int64_t ey = int64_t{next.y} - hub.y;
                loop.pts = {hub, along(ex, ey, rng.Int(0, 1) ? 0.5 : 1.5), off};
                break;
            }
            default:  // twice through the hub, both ways along one line
                loop.pts = {hub, along(dx, dy, rng.Real(0.3, 2)), off, hub, along(-dy, dx, rng.Real(0.3, 2)),
                            along(dx, dy, -rng.Real(0.3, 2))};
                break;
            }
            b.push_back(std::move(loop));
        }
        if (b.empty()) b.push_back(RawContour{{hub, anywhere(), anywhere()}});
        AddPairCase(cases, rng, std::string("collinear through a hub") + (place == 2 ? ", wide" : place == 1 ? ", at the edge" : ""), {field},
                    std::move(b), 3);
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal of crowded fields with loops leaving a hub of
// the field along shared lines (see CollinearHubTable) give, with the
// shortcuts on, the record and error the general path gives.
TEST_F(PathResolveShortcut, EdgesAlongLinesThroughHubsMatchTheGeneralPath) {
    // Most runs give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::CollinearHubTable(0x5EED1223), false), 40);
}

}  // namespace iw::test

namespace iw::test {
namespace resolve_shortcut_detail {

// A straight edge from (x, y) whose longer extent, (dx, dy) rounded to raw
// units, is odd: the end is moved by one raw unit along the longer extent
// where it was even.
FixedPoint OddEnd(const FixedPoint& from, double dx, double dy) {
    FixedPoint to{static_cast<Fixed>(from.x + std::llround(dx * 65536)), static_cast<Fixed>(from.y + std::llround(dy * 65536))};
    const int64_t ex = int64_t{to.x} - from.x;
    const int64_t ey = int64_t{to.y} - from.y;
    if (std::llabs(ey) >= std::llabs(ex)) {
        if (ey % 2 == 0) to.y += ey >= 0 ? 1 : -1;
    } else if (ex % 2 == 0) {
        to.x += ex >= 0 ? 1 : -1;
    }
    return to;
}

// Operands whose traced contours run against the edges they follow, along
// edges whose longer extent is odd: the count beside such a segment lies on
// the line one raw unit past the edge's own, and the edge's count stands
// for it only where nothing comes onto the edge between the two lines.
// Crossing-rich polygons, either way round, with edges of odd extent (cut
// at many crossings, the pieces moved by snapping); thin triangles, either
// way round, with a curve bulging towards the middle of an edge of odd
// extent, its nearest point 0 to 2 raw units off it, so that the count
// beside the edge hangs on the winding count's subdivision of the curve on
// one line and not on the other; touching loops (squares sharing a corner
// or an edge of odd extent); holes in holes (nested squares alternately
// turned, of odd sides, inside and across one another); and thin parts
// (slivers a few raw units wide between odd-sided polygons).
std::vector<PairCase> AgainstOddEdgeTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    const double raw = 1.0 / 65536;
    const auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPairCase(cases, rng, label, std::move(a), std::move(b), 3);
    };
    const auto oddPolygon = [&](int n, double side, bool clockwise) {
        RawContour k;
        FixedPoint at = RawAt(rng.Real(0, side), rng.Real(0, side));
        k.pts.push_back(at);
        for (int i = 1; i < n; ++i) {
            at = OddEnd(at, rng.Real(0, side) - FixedToDouble(at.x), rng.Real(0, side) - FixedToDouble(at.y));
            k.pts.push_back(at);
        }
        if (clockwise) std::reverse(k.pts.begin(), k.pts.end());
        return k;
    };
    for (int i = 0; i < 24; ++i) {
        // Crossing-rich polygons of odd edges, either way round.
        const double side = i % 4 == 3 ? 0.01 : rng.Real(5, 400);
        add("crossing odd edges", {oddPolygon(static_cast<int>(rng.Int(5, 40)), side, rng.Int(0, 1) == 0)},
            {oddPolygon(static_cast<int>(rng.Int(5, 40)), side, rng.Int(0, 1) == 0)});
    }
    for (int i = 0; i < 262; ++i) {
        // Thin triangles of odd edges with curves nearly touching an edge's
        // middle, over a crossing-rich polygon. The counts on the two lines
        // differ rarely: cases #223 and #285 give another outcome where the
        // edge's count is taken for the segment's without the guard.
        const double side = rng.Real(50, 300);
        std::vector<RawContour> a{oddPolygon(static_cast<int>(rng.Int(4, 20)), side, rng.Int(0, 1) == 0)};
        std::vector<RawContour> b;
        for (int f = static_cast<int>(rng.Int(2, 6)); f > 0; --f) {
            const double length = rng.Real(2, 30);
            const double angle = rng.Real(0, 2 * M_PI);
            const double half = rng.Real(0.02, 0.4);
            const FixedPoint tip = RawAt(rng.Real(0, side), rng.Real(0, side));
            const FixedPoint b1 = OddEnd(tip, -length * std::cos(angle - half), -length * std::sin(angle - half));
            const FixedPoint b2 = OddEnd(tip, -length * std::cos(angle + half), -length * std::sin(angle + half));
            RawContour spike;
            spike.pts = {b1, tip, b2};
            if (rng.Int(0, 1) == 0) std::reverse(spike.pts.begin(), spike.pts.end());
            // The edge from the tip to b2, its normal away from b1, and
            // its middle.
            const double ex = FixedToDouble(b2.x) - FixedToDouble(tip.x);
            const double ey = FixedToDouble(b2.y) - FixedToDouble(tip.y);
            const double el = std::hypot(ex, ey);
            const double ux = ex / el;
            const double uy = ey / el;
            double nx = -uy;
            double ny = ux;
            if ((FixedToDouble(b1.x) - FixedToDouble(tip.x)) * nx + (FixedToDouble(b1.y) - FixedToDouble(tip.y)) * ny > 0) {
                nx = -nx;
                ny = -ny;
            }
            const double mx = FixedToDouble(tip.x) + ex / 2;
            const double my = FixedToDouble(tip.y) + ey / 2;
            const double d = static_cast<double>(rng.Int(0, 2)) * raw;
            const double h = rng.Real(0.05, 0.5) * el;
            const double w = rng.Real(0.2, 0.5) * el;
            const double k = 4.0 / 3.0 * (h - d);
            const double p0x = mx + nx * h - ux * w;
            const double p0y = my + ny * h - uy * w;
            const double p3x = mx + nx * h + ux * w;
            const double p3y = my + ny * h + uy * w;
            RawContour curve;
            curve.curved = true;
            curve.pts = {RawAt(p0x, p0y), RawAt(p0x - nx * k, p0y - ny * k), RawAt(p3x - nx * k, p3y - ny * k), RawAt(p3x, p3y),
                         RawAt(p3x + nx * 2 * h, p3y + ny * 2 * h), RawAt(p0x + nx * 2 * h, p0y + ny * 2 * h), RawAt(p0x, p0y)};
            if (rng.Int(0, 1) == 0) {
                a.push_back(spike);
                b.push_back(curve);
            } else {
                b.push_back(spike);
                a.push_back(curve);
            }
        }
        add("curves at odd edges' middles", a, b);
    }
    // A square of odd side s from (x, y), either way round.
    const auto square = [](FixedPoint at, int64_t s, bool clockwise) {
        RawContour k;
        k.pts = {at, FixedPoint{static_cast<Fixed>(at.x + s), at.y}, FixedPoint{static_cast<Fixed>(at.x + s), static_cast<Fixed>(at.y + s)},
                 FixedPoint{at.x, static_cast<Fixed>(at.y + s)}};
        if (clockwise) std::reverse(k.pts.begin(), k.pts.end());
        return k;
    };
    for (int i = 0; i < 24; ++i) {
        // Squares of odd sides touching at a corner or along part of an
        // edge, and nested squares turned alternately (holes in holes),
        // some across the others.
        const int64_t s = 2 * rng.Int(1, 400000) + 1;
        const FixedPoint o{static_cast<Fixed>(rng.Int(-1000, 1000)), static_cast<Fixed>(rng.Int(-1000, 1000))};
        std::vector<RawContour> a{square(o, s, rng.Int(0, 1) == 0)};
        std::vector<RawContour> b;
        switch (i % 3) {
            case 0: b.push_back(square(FixedPoint{static_cast<Fixed>(o.x + s), static_cast<Fixed>(o.y + s)}, s, rng.Int(0, 1) == 0)); break;
            case 1: b.push_back(square(FixedPoint{static_cast<Fixed>(o.x + s), static_cast<Fixed>(o.y + rng.Int(-s / 2, s / 2))}, s | 1, rng.Int(0, 1) == 0)); break;
            default: {
                int64_t t = s;
                bool turn = rng.Int(0, 1) == 0;
                for (int k = 0; k < 5 && t > 8; ++k) {
                    const int64_t in = 2 * rng.Int(1, t / 8) + 1;
                    t = t - 2 * in;
                    if (t < 3) break;
                    const FixedPoint at{static_cast<Fixed>(o.x + (s - t) / 2), static_cast<Fixed>(o.y + (s - t) / 2)};
                    (k % 2 ? a : b).push_back(square(at, t | 1, turn));
                    turn = !turn;
                }
                b.push_back(square(FixedPoint{static_cast<Fixed>(o.x + s / 3), static_cast<Fixed>(o.y - s / 5)}, (s / 3) | 1, turn));
                break;
            }
        }
        add(i % 3 == 0 ? "squares at a corner" : (i % 3 == 1 ? "squares along an edge" : "holes in holes"), a, b);
    }
    for (int i = 0; i < 16; ++i) {
        // Slivers: a polygon of odd edges and a copy moved by 1 to 5 raw
        // units across, turned round in half the cases.
        const RawContour a = oddPolygon(static_cast<int>(rng.Int(4, 16)), rng.Real(1, 200), rng.Int(0, 1) == 0);
        RawContour b = a;
        const int64_t dx = rng.Int(1, 5);
        const int64_t dy = rng.Int(-5, 5);
        for (FixedPoint& p : b.pts) p = FixedPoint{static_cast<Fixed>(p.x + dx), static_cast<Fixed>(p.y + dy)};
        if (i % 2) std::reverse(b.pts.begin(), b.pts.end());
        add("thin parts", {a}, {b});
    }
    return cases;
}

}  // namespace resolve_shortcut_detail

// Booleans and overlap removal whose contours run against edges of odd
// extent (see AgainstOddEdgeTable) give, with the shortcuts on, the record
// and error the general path gives.
TEST_F(PathResolveShortcut, ContoursAgainstOddEdgesMatchTheGeneralPath) {
    // Most runs give contours, not errors or nothing.
    EXPECT_GT(resolve_shortcut_detail::ExpectGeneralOutcomesOf(resolve_shortcut_detail::AgainstOddEdgeTable(0x5EED1723)), 1000);
}

}  // namespace iw::test
