// The tracing, orienting and grouping of the engine's result, run on seeded
// tables both ways: with the shortcuts on, and with them off
// (PathResolveShortcuts(false)), the plain reference. Every run must give the
// same result record (every contour, node, group and bound) or the same
// error. The tables cover single loops answered directly, stored as they
// stand or not (segments shorter than a tolerance, the clean-up on and
// off, curves), at tiny and at extreme coordinates, and booleans in every
// fill mode of nested holes, contours touching along edges, contours meeting
// at one vertex, and polygons on a coarse grid where many edges meet at a
// point and the trace chooses its turn among them; and crossing-rich pairs:
// many crossings at one point, loops touching themselves, nests of loops
// against the same nests turned round, also at extreme coordinates.

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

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
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Winding.h"
#include "PathTestUtil.h"
#include "RawPathTestUtil.h"
#include "tests/support/SplitMix.h"

namespace iw::test {
namespace boolean_resolve_detail {

struct Operand {
    std::vector<RawContour> loops;
    bool evenOdd = false;
};

PHandle* BuildOperand(const Operand& o) { return BuildRawPath(o.loops, o.evenOdd); }

// The outcome of op on fresh operands in a fresh library, with the clean-up
// on or off: the result record or the error.
std::string RunOnce(const Operand& a, const Operand* b, bool cleanup, const std::function<PHandle*(PHandle*, PHandle*)>& op) {
    PathLibraryReset();
    PHandleEnableCleanup(cleanup);
    PHandle* pa = BuildOperand(a);
    PHandle* pb = b ? BuildOperand(*b) : nullptr;
    std::string out;
    try {
        out = DescribeRecord(op(pa, pb));
    } catch (const ExceptionRec& e) {
        out = "error " + std::to_string(e.code());
    }
    PHandleEnableCleanup(true);
    PathLibraryReset();
    return out;
}

struct Compared {
    std::string plain;
    std::string fast;
    int64_t answered = 0;  // inputs answered directly with the shortcuts on
};

Compared RunBothWays(const Operand& a, const Operand* b, bool cleanup, const std::function<PHandle*(PHandle*, PHandle*)>& op) {
    Compared c;
    PathResolveShortcuts(false);
    c.plain = RunOnce(a, b, cleanup, op);
    PathResolveShortcuts(true);
    c.fast = RunOnce(a, b, cleanup, op);
    c.answered = PathResolveShortcuts(true);
    return c;
}

// After some of the loop's points, one more a few raw units on (fewer or
// more than a tolerance, 328 raw units, of them): short segments the
// clean-up drops or keeps.
void AddShortSteps(SplitMix& rng, RawContour& k, int64_t maxStep) {
    std::vector<FixedPoint> out;
    for (const FixedPoint& p : k.pts) {
        out.push_back(p);
        if (rng.Int(0, 2) == 0) {
            out.push_back(FixedPoint{p.x + static_cast<Fixed>(rng.Int(-maxStep, maxStep)), p.y + static_cast<Fixed>(rng.Int(-maxStep, maxStep))});
        }
    }
    k.pts = std::move(out);
}

struct LoneCase {
    std::string label;
    Operand loop;
    bool cleanup = true;
};

std::vector<LoneCase> LoneLoopTable(uint64_t seed) {
    std::vector<LoneCase> cases;
    SplitMix rng(seed);
    auto add = [&](const std::string& label, RawContour k, bool cleanup) {
        LoneCase c;
        c.label = label + " #" + std::to_string(cases.size());
        c.loop.loops.push_back(std::move(k));
        c.loop.evenOdd = rng.Int(0, 1) == 0;
        c.cleanup = cleanup;
        cases.push_back(std::move(c));
    };
    for (int i = 0; i < 40; ++i) {
        // Long segments only, from a few units across to the edge of the
        // coordinate range, either way round.
        const double r = std::pow(10.0, rng.Real(0, 4.4));
        const double room = std::max(0.0, 32700.0 - r);
        add("long", RawStar(rng, rng.Real(-room, room), rng.Real(-room, room), r, static_cast<int>(rng.Int(3, 80)), rng.Real(0.2, 1.0), i % 2 == 0),
            i % 5 != 4);
    }
    for (int i = 0; i < 40; ++i) {
        // Short steps between long segments: under a tolerance (dropped by
        // the clean-up when on), of one or two raw units, or just over.
        RawContour k = RawStar(rng, rng.Real(-100, 100), rng.Real(-100, 100), rng.Real(2, 300), static_cast<int>(rng.Int(3, 40)), 0.5, i % 2 == 0);
        const int64_t steps[] = {2, 300, 400};
        AddShortSteps(rng, k, steps[i % 3]);
        add("short steps", std::move(k), i % 4 < 2);
    }
    for (int i = 0; i < 12; ++i) {
        // One step of a single raw unit, kept with the clean-up off: too
        // short to be counted exactly where the split leaves it.
        RawContour k = RawStar(rng, rng.Real(-100, 100), rng.Real(-100, 100), rng.Real(2, 300), static_cast<int>(rng.Int(3, 40)), 0.5, i % 2 == 0);
        const size_t at = static_cast<size_t>(rng.Int(0, static_cast<int64_t>(k.pts.size()) - 1));
        k.pts.insert(k.pts.begin() + static_cast<std::ptrdiff_t>(at) + 1, FixedPoint{k.pts[at].x + 1, k.pts[at].y});
        add("raw unit", std::move(k), false);
    }
    for (int i = 0; i < 16; ++i) {
        // Tiny loops: a few tolerances across, raw points.
        RawContour k;
        const Fixed x0 = static_cast<Fixed>(rng.Int(-2000000000, 2000000000));
        const Fixed y0 = static_cast<Fixed>(rng.Int(-2000000000, 2000000000));
        const int n = static_cast<int>(rng.Int(3, 7));
        for (int p = 0; p < n; ++p) {
            const double a = (i % 2 ? -2 : 2) * M_PI * p / n;
            const double r = static_cast<double>(rng.Int(2, 1500));
            k.pts.push_back(FixedPoint{x0 + static_cast<Fixed>(r * std::cos(a)), y0 + static_cast<Fixed>(r * std::sin(a))});
        }
        add("tiny", std::move(k), i % 3 != 0);
    }
    for (int i = 0; i < 8; ++i) {
        // A loop with one curved side among straight ones.
        RawContour k;
        k.curved = true;
        const double r = rng.Real(5, 200);
        const double s = i % 2 ? -1 : 1;
        const std::vector<Pt> pts = {{r, 0},  {r, s * r / 2}, {r / 2, s * r}, {0, s * r},   {-r / 3, s * r}, {-r, s * r},
                                     {-r, 0}, {-r, -s * r},   {-r, -s * r},   {r, -s * r}, {r, -s * r},      {r, 0},
                                     {r, 0}};
        for (const Pt& p : pts) k.pts.push_back(RawAt(p.x, p.y));
        add("curved", std::move(k), true);
    }
    return cases;
}

struct PairCase {
    std::string label;
    Operand a;
    Operand b;
};

// Appends the case of operands a and b to cases, labelled with its place in
// the table, each operand even-odd once in three draws of rng.
void AddPair(std::vector<PairCase>& cases, SplitMix& rng, const std::string& label, std::vector<RawContour> a,
             std::vector<RawContour> b) {
    PairCase c;
    c.label = label + " #" + std::to_string(cases.size());
    c.a.loops = std::move(a);
    c.b.loops = std::move(b);
    c.a.evenOdd = rng.Int(0, 2) == 0;
    c.b.evenOdd = rng.Int(0, 2) == 0;
    cases.push_back(std::move(c));
}

// Grid polygons: points on a coarse grid, so many edges share vertices and
// run along one another.
RawContour GridLoop(SplitMix& rng, int points, double step, double ox, double oy) {
    RawContour k;
    for (int p = 0; p < points; ++p) {
        k.pts.push_back(RawAt(ox + static_cast<double>(rng.Int(-4, 4)) * step, oy + static_cast<double>(rng.Int(-4, 4)) * step));
    }
    return k;
}

// Triangles fanned round one point, every one with a corner there.
std::vector<RawContour> Fan(SplitMix& rng, FixedPoint at, int count, double r) {
    std::vector<RawContour> loops;
    for (int i = 0; i < count; ++i) {
        const double a = rng.Real(0, 2 * M_PI);
        const double w = rng.Real(0.1, 1.2);
        const double rr = r * rng.Real(0.3, 1.0);
        RawContour k;
        k.pts = {at, FixedPoint{at.x + DoubleToFixed(rr * std::cos(a)), at.y + DoubleToFixed(rr * std::sin(a))},
                 FixedPoint{at.x + DoubleToFixed(rr * std::cos(a + w)), at.y + DoubleToFixed(rr * std::sin(a + w))}};
        if (rng.Int(0, 1) == 0) std::reverse(k.pts.begin(), k.pts.end());
        loops.push_back(std::move(k));
    }
    return loops;
}

RawContour SquareLoop(double x0, double y0, double size, bool cw) {
    RawContour k;
    for (const Pt& p : Square(x0, y0, size, cw)) k.pts.push_back(RawAt(p.x, p.y));
    return k;
}

std::vector<PairCase> PairTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPair(cases, rng, label, std::move(a), std::move(b));
    };
    for (int i = 0; i < 12; ++i) {
        // Nested holes: squares within squares, alternating direction or
        // not, against a star or another nest shifted by a little.
        std::vector<RawContour> nest;
        const double scales[] = {1, 0.002, 300};
        const double scale = scales[i % 3];
        const double far = i % 4 == 3 ? 15000 : 0;
        for (int d = 0; d < 4; ++d) nest.push_back(SquareLoop(far + 5 * d * scale, 5 * d * scale, (50 - 10 * d) * scale, i % 2 == 0 || d % 2 == 0));
        std::vector<RawContour> other;
        if (i % 2 == 0) {
            other.push_back(RawStar(rng, far + 20 * scale, 20 * scale, 22 * scale, static_cast<int>(rng.Int(5, 30)), 0.6, rng.Int(0, 1) == 0));
        } else {
            for (int d = 0; d < 3; ++d) other.push_back(SquareLoop(far + (7 + 5 * d) * scale, (3 + 5 * d) * scale, (40 - 10 * d) * scale, d % 2 == 0));
        }
        add("nested holes", std::move(nest), std::move(other));
    }
    for (int i = 0; i < 12; ++i) {
        // Squares touching along edges and at corners, some sharing a whole
        // edge, in both operands.
        std::vector<RawContour> a;
        std::vector<RawContour> b;
        for (int k = 0; k < 4; ++k) {
            const double x = static_cast<double>(rng.Int(-2, 2)) * 10;
            const double y = static_cast<double>(rng.Int(-2, 2)) * 10;
            (k % 2 ? b : a).push_back(SquareLoop(x, y, 10 * static_cast<double>(rng.Int(1, 2)), rng.Int(0, 3) != 0));
        }
        add("touching", std::move(a), std::move(b));
    }
    for (int i = 0; i < 16; ++i) {
        // Fans of triangles meeting at one vertex, in both operands, at the
        // same point or a little apart; some far out.
        const double far = i % 4 == 3 ? 32000 : 0;
        const FixedPoint at = RawAt(far + static_cast<double>(rng.Int(-20, 20)), static_cast<double>(rng.Int(-20, 20)));
        const FixedPoint other = i % 2 == 0 ? at : FixedPoint{at.x + static_cast<Fixed>(rng.Int(-500, 500)), at.y};
        add("one vertex", Fan(rng, at, static_cast<int>(rng.Int(2, 6)), 30), Fan(rng, other, static_cast<int>(rng.Int(1, 5)), 30));
    }
    for (int i = 0; i < 24; ++i) {
        // Polygons on a coarse grid, self-crossing and touching, at scales
        // from a few raw units a step to hundreds of units.
        const double steps[] = {0.0001, 0.01, 3, 700};
        const double step = steps[i % 4];
        add("grid", {GridLoop(rng, static_cast<int>(rng.Int(4, 10)), step, 0, 0)},
            {GridLoop(rng, static_cast<int>(rng.Int(4, 10)), step, step, 0), GridLoop(rng, 4, step, 0, step)});
    }
    return cases;
}

// A loop crossing itself at (cx, cy) count times: each pair of points lies
// on opposite sides of the point, on one line through it (p, then -p
// scaled), so every such segment passes through it.
RawContour ThroughOnePoint(SplitMix& rng, double cx, double cy, double r, int count) {
    RawContour k;
    for (int i = 0; i < count; ++i) {
        const double a = rng.Real(0, 2 * M_PI);
        const double r0 = r * rng.Real(0.3, 1.0);
        const double r1 = r * static_cast<double>(rng.Int(1, 4)) / 4;
        k.pts.push_back(RawAt(cx + r0 * std::cos(a), cy + r0 * std::sin(a)));
        k.pts.push_back(RawAt(cx - r1 * std::cos(a), cy - r1 * std::sin(a)));
    }
    return k;
}

// A loop that touches itself: a star whose points pass through one of its
// own vertices again (a figure eight), or one that runs back along part of
// its own path.
RawContour TouchingItself(SplitMix& rng, double cx, double cy, double r, bool backAlong) {
    RawContour k = RawStar(rng, cx, cy, r, static_cast<int>(rng.Int(5, 12)), 0.4, rng.Int(0, 1) == 0);
    const size_t at = static_cast<size_t>(rng.Int(0, static_cast<int64_t>(k.pts.size()) - 1));
    const FixedPoint v = k.pts[at];
    RawContour lobe = RawStar(rng, FixedToDouble(v.x) + r, FixedToDouble(v.y), r / 2, static_cast<int>(rng.Int(3, 6)), 0.5, rng.Int(0, 1) == 0);
    std::vector<FixedPoint> pts(k.pts.begin(), k.pts.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    if (backAlong) {
        pts.push_back(k.pts[(at + 1) % k.pts.size()]);
        pts.push_back(v);
    }
    pts.insert(pts.end(), lobe.pts.begin(), lobe.pts.end());
    pts.push_back(v);
    pts.insert(pts.end(), k.pts.begin() + static_cast<std::ptrdiff_t>(at) + 1, k.pts.end());
    k.pts = std::move(pts);
    return k;
}

// Crossing-rich pairs, where the trace chooses among many edges at a
// vertex and the grouping puts holes into the smallest outline round them:
// many crossings at one point, loops touching themselves, nested loops
// either way round against opposite or shifted nests, and all of these out
// at the edge of the coordinate range.
std::vector<PairCase> CrossingTable(uint64_t seed) {
    std::vector<PairCase> cases;
    SplitMix rng(seed);
    auto add = [&](const std::string& label, std::vector<RawContour> a, std::vector<RawContour> b) {
        AddPair(cases, rng, label, std::move(a), std::move(b));
    };
    // Out at the edge of the coordinate range, and at scales from a few
    // tolerances across to hundreds of units.
    const auto farOf = [](int i) { return i % 4 == 3 ? 32000.0 : 0.0; };
    const auto scaleOf = [](int i) { return (i / 4) % 3 == 0 ? 1.0 : ((i / 4) % 3 == 1 ? 0.002 : 20.0); };
    for (int i = 0; i < 24; ++i) {
        // Both operands cross themselves at one point, the other also at a
        // point a little off or at the same one.
        const double far = farOf(i);
        const double u = scaleOf(i);
        const double off = i % 2 == 0 ? 0 : rng.Real(-0.01, 0.01) * u;
        add("one point", {ThroughOnePoint(rng, far - 10 * u, 5 * u, 40 * u, static_cast<int>(rng.Int(2, 8)))},
            {ThroughOnePoint(rng, far - 10 * u + off, 5 * u, 30 * u, static_cast<int>(rng.Int(2, 8))),
             RawStar(rng, far - 10 * u, 5 * u, 20 * u, 7, 0.5, true)});
    }
    for (int i = 0; i < 24; ++i) {
        const double far = farOf(i);
        const double u = scaleOf(i);
        add("touching itself", {TouchingItself(rng, far, 0, 30 * u, i % 3 == 0)},
            {TouchingItself(rng, far + 10 * u, 5 * u, 25 * u, i % 3 == 1), RawStar(rng, far + 5 * u, 0, 35 * u, 9, 0.7, i % 2 == 0)});
    }
    for (int i = 0; i < 24; ++i) {
        // Nests of stars, each ring within the last, turning the same way or
        // alternately, against the same nest turned round and shifted by a
        // raw unit, a tolerance or more.
        const double far = farOf(i);
        const double u = scaleOf(i);
        std::vector<RawContour> nest;
        for (int d = 0; d < 5; ++d) {
            nest.push_back(RawStar(rng, far, 0, (60 - 11 * d) * u, static_cast<int>(rng.Int(4, 16)), 0.9, i % 2 == 0 || d % 2 == 0));
        }
        std::vector<RawContour> other = nest;
        const Fixed shifts[] = {0, 1, 328, 40000};
        const Fixed shift = shifts[i % 4];
        for (RawContour& k : other) {
            std::reverse(k.pts.begin(), k.pts.end());
            // Shifted inwards out at the edge of the range.
            for (FixedPoint& p : k.pts) p.x += far > 0 ? -shift : shift;
        }
        if (i % 3 == 0) other.push_back(ThroughOnePoint(rng, far, 0, 70 * u, 5));
        add("opposite nests", std::move(nest), std::move(other));
    }
    return cases;
}

}  // namespace boolean_resolve_detail

class PathBooleanResolve : public PathLibraryTest {
protected:
    void TearDown() override {
        PathResolveShortcuts(true);
        PHandleEnableCleanup(true);
        PathLibraryTest::TearDown();
    }
};

// Single loops resolved under every fill mode and touch rule give the plain
// path's record with the shortcuts on; loops of long straight segments and
// loops whose stored form drops or keeps short ones are among those answered
// directly.
TEST_F(PathBooleanResolve, LoneLoopsMatchThePlainPath) {
    using namespace boolean_resolve_detail;
    int64_t answeredLong = 0;
    int64_t answeredShort = 0;
    for (const LoneCase& c : LoneLoopTable(0x5EED0301)) {
        for (int mode : {kFillNonZero, kFillEvenOdd, kFillTwice, kFillPositive, kFillOnce}) {
            for (int touchRule : {0, 1}) {
                const Compared r = RunBothWays(c.loop, nullptr, c.cleanup,
                                               [&](PHandle* a, PHandle*) { return PathResolve(a, mode, touchRule, 1); });
                EXPECT_EQ(r.fast, r.plain) << c.label << ", mode " << mode << ", touch rule " << touchRule;
                (c.label.rfind("long", 0) == 0 ? answeredLong : answeredShort) += r.answered;
            }
        }
    }
    EXPECT_GT(answeredLong, 100);
    EXPECT_GT(answeredShort, 50);
}

// Booleans in every fill mode, overlap removal of both operands together,
// and resolving both as one path with its own crossings split, give the
// plain path's record with the shortcuts on.
TEST_F(PathBooleanResolve, BooleansInEveryModeMatchThePlainPath) {
    using namespace boolean_resolve_detail;
    struct Op {
        const char* name;
        std::function<PHandle*(PHandle*, PHandle*)> run;
    };
    std::vector<Op> ops;
    for (int mode : {kFillNonZero, kFillEvenOdd, kFillTwice, kFillPositive, kFillOnce}) {
        for (int touchRule : {0, 1}) {
            ops.push_back({"boolean", [mode, touchRule](PHandle* a, PHandle* b) { return PHandleBoolean(a, b, mode, touchRule); }});
            ops.push_back({"resolve both", [mode, touchRule](PHandle* a, PHandle* b) {
                               return PathResolve(PHandleConcat(a, b), mode, touchRule, 1);
                           }});
        }
    }
    ops.push_back({"combine", [](PHandle* a, PHandle* b) { return PHandleCombine(a, b, 0); }});
    ops.push_back({"remove overlap", [](PHandle* a, PHandle* b) { return PHandleRemoveOverlap(PHandleConcat(a, b), 1); }});
    int contours = 0;
    for (const PairCase& c : PairTable(0x5EED0302)) {
        for (size_t k = 0; k < ops.size(); ++k) {
            const Compared r = RunBothWays(c.a, &c.b, true, ops[k].run);
            EXPECT_EQ(r.fast, r.plain) << c.label << ", " << ops[k].name << " (op " << k << ")";
            if (r.plain.rfind("count ", 0) == 0 && r.plain.rfind("count 0", 0) != 0) ++contours;
        }
    }
    // Most runs give contours, not errors or nothing.
    EXPECT_GT(contours, 1000);
}

// Crossing-rich pairs in every fill mode give the plain path's record with
// the shortcuts on, holes grouped as the plain path groups them.
TEST_F(PathBooleanResolve, CrossingRichPairsMatchThePlainPath) {
    using namespace boolean_resolve_detail;
    int contours = 0;
    int holes = 0;
    for (const PairCase& c : CrossingTable(0x5EED0303)) {
        for (int mode : {kFillNonZero, kFillEvenOdd, kFillTwice, kFillPositive, kFillOnce}) {
            for (int touchRule : {0, 1}) {
                const auto run = [mode, touchRule](PHandle* a, PHandle* b) { return PHandleBoolean(a, b, mode, touchRule); };
                const Compared r = RunBothWays(c.a, &c.b, true, run);
                EXPECT_EQ(r.fast, r.plain) << c.label << ", mode " << mode << ", touch rule " << touchRule;
                if (r.plain.rfind("count ", 0) == 0 && r.plain.rfind("count 0", 0) != 0) ++contours;
                // A group holding more than one contour: an outline with holes.
                for (size_t at = r.plain.find(" contour group "); at != std::string::npos; at = r.plain.find(" contour group ", at + 1)) {
                    const size_t next = r.plain.find(" contour group ", at + 1);
                    if (next != std::string::npos &&
                        r.plain.compare(at, r.plain.find(' ', at + 15) - at, r.plain, next, r.plain.find(' ', next + 15) - next) == 0) {
                        ++holes;
                    }
                }
            }
        }
        const Compared r = RunBothWays(c.a, &c.b, true, [](PHandle* a, PHandle* b) { return PathResolve(PHandleConcat(a, b), kFillEvenOdd, 0, 1); });
        EXPECT_EQ(r.fast, r.plain) << c.label << ", resolve both";
    }
    EXPECT_GT(contours, 400);
    EXPECT_GT(holes, 100);
}

// A contour's direction (the grouping's outline or hole) on seeded simple
// polygons agrees with Clipper's orientation of the same points: short
// contours and ones past a few dozen nodes, with repeated points (segments
// of no length, which the probes pass over), and with a segment of one raw
// unit where the first probe lands (too short to probe: every segment is
// probed then).
TEST_F(PathBooleanResolve, ContourDirectionsAgreeWithClipper) {
    struct Row {
        const char* label;
        int lowNodes;
        int highNodes;
        bool repeats;
        bool shortAtHalf;
    };
    const Row rows[] = {
        {"short", 3, 12, false, false},
        {"past the short buffer", 60, 300, false, false},
        {"repeated points", 3, 150, true, false},
        {"raw unit at the first probe", 4, 150, false, true},
        {"all of it", 3, 300, true, true},
    };
    SplitMix rng(0x5EED0304);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        int told = 0;
        for (int i = 0; i < 60; ++i) {
            const double r = std::pow(10.0, rng.Real(-1, 4.2));
            const double room = std::max(0.0, 32000.0 - r);
            RawContour k = RawStar(rng, rng.Real(-room, room), rng.Real(-room, room), r,
                                   static_cast<int>(rng.Int(row.lowNodes, row.highNodes)), rng.Real(0.3, 1.0), i % 2 == 0);
            ClipperLib::Path path;
            for (const FixedPoint& p : k.pts) path.push_back(ClipperLib::IntPoint(p.x, p.y));
            const bool clipperPositive = ClipperLib::Orientation(path);
            if (row.repeats) {
                for (size_t at = k.pts.size(); at-- > 0;) {
                    if (rng.Int(0, 3) == 0) k.pts.insert(k.pts.begin() + static_cast<std::ptrdiff_t>(at), k.pts[at]);
                }
            }
            if (row.shortAtHalf) {
                // The contour's nodes: the start, the points, the start again.
                const size_t half = (k.pts.size() + 1) / 2;
                k.pts.insert(k.pts.begin() + static_cast<std::ptrdiff_t>(half), FixedPoint{k.pts[half - 1].x + 1, k.pts[half - 1].y});
            }
            PathLibraryReset();
            PHandleEnableCleanup(false);
            PHandle* ph = BuildRawPath({k}, false);
            ASSERT_NE(ph->contours, nullptr);
            const int d = ContourDirection(ph->contours);
            PHandleEnableCleanup(true);
            if (d == kOrientUndetermined) continue;
            ++told;
            // Clipper's positive orientation turns anticlockwise with y up.
            EXPECT_EQ(d == kOrientNegative, clipperPositive) << "#" << i << ", " << k.pts.size() << " points";
        }
        EXPECT_GT(told, 50);
    }
}

}  // namespace iw::test
