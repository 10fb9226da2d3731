// The crossing search lists, for each edge, the built edges of a loop whose
// boxes (reaches, once split) meet the edge's own box, by walking the
// loop's tree up from the first wanted leaf; a built edge that still
// stands as built and has an end inside that box is paired without its
// line being tested; the tree is built in one walk of the loop and the
// loops' boxes are made again after the split in the walk that finds the
// collapsed edges. Its results must be those of the plain search (every
// reach near an edge listed from the root, every line tested): each seeded
// case below is resolved, intersected and united both ways and the results
// (every contour, group, mark and point, or the error raised) must be the
// same. The cases are finely divided circles and wavy rings crossing at a
// few places, touching, coinciding (the same outline, started at another
// vertex or run the other way), long edges across many small ones, loops
// of every small size up to a few past a power of two, outlines divided
// more finely than the snapping distance, and outlines at the edge of the
// coordinate range.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "BooleanFingerprint.h"
#include "PathTestUtil.h"
#include "tests/support/SplitMix.h"
#include "GeneralEngineScope.h"

namespace iw::test {
namespace reach_test {

using ReachCase = BooleanCase;

// radius r + amp sin(waves t) around (cx, cy), `nodes` vertices from angle
// `start`, clockwise or not.
Polygon WavyOutline(double cx, double cy, double r, double amp, int waves, int nodes, double start, bool cw) {
    Polygon p;
    for (int i = 0; i < nodes; ++i) {
        const double t = start + (cw ? -1 : 1) * 2 * M_PI * i / nodes;
        const double rr = r + amp * std::sin(waves * t);
        p.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
    }
    return p;
}

std::vector<ReachCase> ReachTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0x5EA7C4);
    // Circles crossing at two places (or none), finely divided, the second
    // moved off the first by a seeded amount; some vertices moved by a few
    // raw units.
    for (int i = 0; i < 8; ++i) {
        const int nodes = static_cast<int>(rng.Int(60, 700));
        const double dx = rng.Real(-12, 12);
        const double dy = rng.Real(-12, 12);
        Polygon a = WavyOutline(0, 0, 10, 0, 0, nodes, 0, true);
        Polygon b = WavyOutline(dx, dy, rng.Real(6, 12), 0, 0, static_cast<int>(rng.Int(60, 700)), rng.Real(0, 6), i % 2 == 0);
        if (i >= 4) {
            for (Pt& p : a) p = {p.x + rng.Jitter(4), p.y + rng.Jitter(4)};
        }
        cases.push_back({"crossing circles #" + std::to_string(i), {a}, {b}});
    }
    // Wavy rings crossing at many places.
    for (int i = 0; i < 3; ++i) {
        const int nodes = static_cast<int>(rng.Int(300, 1200));
        cases.push_back({"wavy rings #" + std::to_string(i),
                         {WavyOutline(0, 0, 10, 0.6, 50, nodes, 0, true)},
                         {WavyOutline(rng.Real(2, 5), rng.Real(-1, 1), 10, 0.6, 37, nodes + 7, 0, true)}});
    }
    // Circles touching at one point (from outside and from inside), and
    // coinciding: the same outline, started at another vertex, run the
    // other way, or divided differently.
    for (int i = 0; i < 4; ++i) {
        const int nodes = 64 * (i + 1);
        cases.push_back({"touching outside #" + std::to_string(i),
                         {WavyOutline(0, 0, 5, 0, 0, nodes, 0, true)},
                         {WavyOutline(10, 0, 5, 0, 0, nodes, M_PI, true)}});
        cases.push_back({"touching inside #" + std::to_string(i),
                         {WavyOutline(0, 0, 5, 0, 0, nodes, 0, true)},
                         {WavyOutline(2, 0, 3, 0, 0, nodes / 2, 0, i % 2 == 0)}});
        Polygon same = WavyOutline(0, 0, 5, 0, 0, nodes, 0, true);
        Polygon started(same.begin() + nodes / 3, same.end());
        started.insert(started.end(), same.begin(), same.begin() + nodes / 3);
        Polygon reversed(same.rbegin(), same.rend());
        cases.push_back({"coinciding #" + std::to_string(i), {same}, {i % 2 == 0 ? started : reversed}});
        cases.push_back({"coinciding, divided otherwise #" + std::to_string(i), {same},
                         {WavyOutline(0, 0, 5, 0, 0, 2 * nodes, 0, true)}});
        cases.push_back({"drawn twice #" + std::to_string(i), {same, started}, {}});
    }
    // Long edges across a finely divided outline: a star of a few long
    // points, and a thin sliver spanning the whole circle.
    for (int i = 0; i < 4; ++i) {
        Polygon star;
        const int points = 5 + 2 * i;
        for (int k = 0; k < points; ++k) {
            const double t = 2 * M_PI * k * (points / 2) / points + rng.Real(0, 0.1);
            star.push_back({20 * std::cos(t), 20 * std::sin(t)});
        }
        const Polygon sliver{{-30, rng.Real(-1, 1)}, {30, rng.Real(-1, 1)}, {30, 0.01}, {-30, 0.02}};
        cases.push_back({"long edges #" + std::to_string(i), {WavyOutline(0, 0, 10, 0.3, 40, 900, 0, true)}, {star, sliver}});
    }
    // Loops of every size from 1 edge to a few past a power of two, each
    // crossing the next.
    {
        ReachCase c{"small loops", {}, {}};
        for (int n = 2; n <= 20; ++n) c.a.push_back(WavyOutline(0.7 * n, 0, 1, 0.2, 3, n, 0.1 * n, n % 2 == 0));
        for (int n : {31, 32, 33, 63, 64, 65, 127, 129}) c.b.push_back(WavyOutline(0.1 * n, 0.5, 1.5, 0.3, 5, n, 0, true));
        cases.push_back(c);
    }
    // Outlines divided more finely than the snapping distance, whose edges
    // collapse onto their ends.
    for (int i = 0; i < 4; ++i) {
        Polygon fine = WavyOutline(0, 0, 0.4, 0, 0, 1500 + 200 * i, 0, true);
        for (Pt& p : fine) p = {p.x + rng.Jitter(2), p.y + rng.Jitter(2)};
        cases.push_back({"finer than the snapping distance #" + std::to_string(i), {fine},
                         {WavyOutline(0.3, 0.1, 0.4, 0, 0, 400, 0, true)}});
    }
    // At the edge of the coordinate range.
    for (int i = 0; i < 4; ++i) {
        const double x = i % 2 == 0 ? 32760 : -32760;
        const double y = i < 2 ? 32760 : -32760;
        cases.push_back({"extreme #" + std::to_string(i),
                         {WavyOutline(x, y, 4, 0.5, 7, 500, 0, true), {{-32767, -32767}, {32766, -32767}, {32766, -32766}}},
                         {WavyOutline(x + rng.Real(-2, 2), y + rng.Real(-2, 2), 3, 0, 0, 300, 0, true)}});
    }
    return cases;
}

// Outlines whose edges snap and collapse onto one another while one edge
// is searched, so that the leaves of the crossing index grow under the
// search again and again (a few at a time, or more than it notes at once,
// where the outline is divided a hundred times more finely than the
// snapping distance), each against a second operand crossing it at a few
// places, touching it, or coming within the snapping distance of it; loops
// crossing themselves, folding back over their own edges, or at the edge of
// the coordinate range.
std::vector<ReachCase> GrowingLeafTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0xC0FFEE17);
    const double snap = 3.0 * 328 / 65536;  // the snapping distance, in points
    for (int i = 0; i < 6; ++i) {
        // Vertices from a tenth to a hundredth of the snapping distance
        // apart, jittered by a few raw units.
        const double spacing = snap / (i < 3 ? 10 : 100);
        const int nodes = static_cast<int>(rng.Int(300, 900));
        const double r = nodes * spacing / (2 * M_PI);
        Polygon fine = WavyOutline(0, 0, r, 0, 0, nodes, rng.Real(0, 6), i % 2 == 0);
        for (Pt& p : fine) p = {p.x + rng.Jitter(3), p.y + rng.Jitter(3)};
        Polygon other;
        switch (i % 3) {
            case 0:  // crossing at two places
                other = WavyOutline(r * rng.Real(0.5, 1.5), r * rng.Real(-0.3, 0.3), r, 0, 0, 40, 0, true);
                break;
            case 1:  // touching from outside
                other = WavyOutline(2 * r, 0, r, 0, 0, 64, M_PI, true);
                break;
            default:  // within the snapping distance from outside
                other = WavyOutline(2 * r + snap * rng.Real(0.2, 0.9), 0, r, 0, 0, 64, M_PI, true);
                break;
        }
        cases.push_back({"finely divided #" + std::to_string(i), {fine}, {other}});
    }
    // A finely divided figure eight and a star crossing themselves, each
    // with a circle crossing the crossing.
    for (int i = 0; i < 3; ++i) {
        Polygon eight;
        const int nodes = static_cast<int>(rng.Int(400, 1200));
        for (int k = 0; k < nodes; ++k) {
            const double t = 2 * M_PI * k / nodes;
            eight.push_back({std::sin(t) + rng.Jitter(2), std::sin(t) * std::cos(t) + rng.Jitter(2)});
        }
        cases.push_back({"figure eight #" + std::to_string(i), {eight}, {WavyOutline(0, 0, 0.2, 0, 0, 50, 0, true)}});
        Polygon star;
        const int points = 5 + 2 * i;
        for (int k = 0; k < points; ++k) {
            const double t0 = 2 * M_PI * k * (points / 2) / points;
            const double t1 = 2 * M_PI * (k + 1) * (points / 2) / points;
            // Each long point divided into many short edges.
            for (int m = 0; m < 120; ++m) {
                const double u = m / 120.0;
                star.push_back({(1 - u) * 3 * std::cos(t0) + u * 3 * std::cos(t1) + rng.Jitter(2),
                                (1 - u) * 3 * std::sin(t0) + u * 3 * std::sin(t1) + rng.Jitter(2)});
            }
        }
        cases.push_back({"divided star #" + std::to_string(i), {star}, {WavyOutline(0, 0, 1, 0, 0, 90, 0, i % 2 == 0)}});
    }
    // Loops that run out and back over their own edges (a spike, divided
    // otherwise on the way back), and within the snapping distance of them.
    for (int i = 0; i < 4; ++i) {
        Polygon spike;
        const int out = 50 + 30 * i;
        const int back = out + 7;
        const double gap = i < 2 ? 0 : snap * 0.5;
        for (int k = 0; k <= out; ++k) spike.push_back({5.0 * k / out, 0});
        for (int k = back - 1; k > 0; --k) spike.push_back({5.0 * k / back, gap});
        spike.push_back({-1, 1});
        cases.push_back({"spike #" + std::to_string(i), {spike}, {WavyOutline(2.5, 0, 1, 0, 0, 70, 0, true)}});
    }
    // A long edge crossed by a zigzag of many short edges, which all split
    // while the long edge is searched: of the other operand, and of its own
    // loop (the zigzag runs back across the edge it started from).
    for (int i = 0; i < 3; ++i) {
        const int teeth = 60 + 70 * i;
        const double y0 = rng.Real(-0.2, 0.2);
        const Polygon bar{{-30, y0 - 0.05}, {30, y0 - 0.05}, {30, y0 + 0.05}, {-30, y0 + 0.05}};
        Polygon zigzag;
        for (int k = 0; k <= teeth; ++k) zigzag.push_back({-29 + 58.0 * k / teeth + rng.Jitter(2), k % 2 == 0 ? 1.0 : -1.0});
        zigzag.push_back({29, -3});
        zigzag.push_back({-29, -3});
        cases.push_back({"zigzag across a bar #" + std::to_string(i), {bar}, {zigzag}});
        Polygon self{{-30, 0}, {30, 0}};
        for (int k = 0; k <= teeth; ++k) self.push_back({29 - 58.0 * k / teeth + rng.Jitter(2), k % 2 == 0 ? 1.0 : -1.0});
        cases.push_back({"zigzag across its own edge #" + std::to_string(i), {self}, {WavyOutline(0, 0, 2, 0, 0, 40, 0, true)}});
    }
    // Straight runs and zigzags whose vertices stand just under the
    // snapping distance apart (snapped one onto the next again and again),
    // or just over it, with a bar across them.
    for (int i = 0; i < 4; ++i) {
        const double step = (i < 2 ? 900.0 : 1100.0) / 65536;
        const double rise = (i % 2 == 0 ? 0 : 700.0) / 65536;
        Polygon chain;
        for (int k = 0; k < 400; ++k) chain.push_back({k * step + rng.Jitter(40), (k % 2) * rise + rng.Jitter(40)});
        chain.push_back({399 * step, 0.5});
        chain.push_back({0, 0.5});
        const double mid = 200 * step;
        cases.push_back({"chain near the snapping distance #" + std::to_string(i), {chain},
                         {{{mid, -0.2}, {mid + 0.01, -0.2}, {mid + 0.01, 0.7}, {mid, 0.7}}}});
    }
    // Finely divided outlines at the edge of the coordinate range.
    for (int i = 0; i < 2; ++i) {
        const double x = i == 0 ? 32766 : -32766;
        Polygon fine = WavyOutline(x, -x, snap * 40, 0, 0, 900, 0, true);
        for (Pt& p : fine) p = {p.x + rng.Jitter(2), p.y + rng.Jitter(2)};
        cases.push_back({"fine at the range's edge #" + std::to_string(i), {fine},
                         {WavyOutline(x + snap * 20, -x, snap * 30, 0, 0, 300, 0, true)}});
    }
    return cases;
}

// Loops whose pairing with themselves the split may leave out (every pair
// it would pair is two neighbours meeting at a vertex and nothing else
// comes near) beside loops just short of that, which it must pair: seeded
// circles and wavy rings divided from a few edges to thousands, crossing a
// second operand at a few places, touching it or coinciding with it;
// squares, staircases and stars (boxes of no width along an axis, turns
// back sharper than a right angle); a half disc closed by one long edge
// spanning all the others; a vertex pushed to within the snapping distance
// of an edge that is not its neighbour, or of its neighbour's far end; a
// loop crossing itself, and one running back over its own edges; all of
// them at the edge of the coordinate range too.
Polygon StarOutline(double cx, double cy, double outer, double inner, int points, double start) {
    Polygon p;
    for (int k = 0; k < 2 * points; ++k) {
        const double t = start - M_PI * k / points;
        const double r = k % 2 == 0 ? outer : inner;
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return p;
}

Polygon StaircaseOutline(double x, double y, double step, int steps) {
    Polygon p{{x, y}};
    for (int k = 0; k < steps; ++k) {
        p.push_back({x + k * step, y + (k + 1) * step});
        p.push_back({x + (k + 1) * step, y + (k + 1) * step});
    }
    p.push_back({x + steps * step, y});
    return p;
}

std::vector<ReachCase> SelfPassTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0x5E1F9A55);
    const double snap = 3.0 * 328 / 65536;  // the snapping distance, in points
    for (const double far : {0.0, 32700.0}) {
        const std::string at = far == 0 ? "" : " far out";
        for (int i = 0; i < 6; ++i) {
            const int nodes = static_cast<int>(rng.Int(3, 12)) * (i < 3 ? 1 : 150);
            const double r = rng.Real(2, 20);
            Polygon a = WavyOutline(far, -far, r, i % 2 == 0 ? 0 : r / 20, 9, nodes, rng.Real(0, 6), i % 3 != 0);
            const double d = r * rng.Real(0.2, 1.8);
            cases.push_back({"crossing a few times #" + std::to_string(i) + at, {a},
                             {WavyOutline(far + d, -far + rng.Real(-1, 1), r, 0, 0, static_cast<int>(rng.Int(3, 400)), 0, true)}});
        }
        for (int i = 0; i < 3; ++i) {
            const int nodes = static_cast<int>(rng.Int(40, 600));
            Polygon a = WavyOutline(far, far, 5, 0, 0, nodes, 0, true);
            cases.push_back({"touching from outside #" + std::to_string(i) + at, {a}, {WavyOutline(far + 10, far, 5, 0, 0, nodes, M_PI, true)}});
            Polygon reversed(a.rbegin(), a.rend());
            cases.push_back({"coinciding #" + std::to_string(i) + at, {a}, {i % 2 == 0 ? a : reversed}});
        }
        cases.push_back({"squares" + at, {Square(far, far, 3), Square(far + 1, far + 1, 3, false)}, {Square(far + 2, far - 1, 2)}});
        cases.push_back({"staircase" + at, {StaircaseOutline(far, -far, 0.5, 12)}, {Square(far + 2, -far + 1, 3)}});
        for (int i = 0; i < 3; ++i) {
            cases.push_back({"star #" + std::to_string(i) + at, {StarOutline(far, far, 10, rng.Real(0.5, 6), 3 + 4 * i, rng.Real(0, 1))},
                             {WavyOutline(far + 3, far, 4, 0, 0, 50, 0, true)}});
        }
        {
            // Half a finely divided disc closed by its diameter.
            Polygon half;
            for (int k = 0; k <= 400; ++k) {
                const double t = M_PI * k / 400;
                half.push_back({far + 10 * std::cos(t), -far + 10 * std::sin(t)});
            }
            cases.push_back({"half disc" + at, {half}, {WavyOutline(far, -far + 2, 3, 0, 0, 90, 0, true)}});
        }
        for (int i = 0; i < 4; ++i) {
            // One vertex pushed to within the snapping distance of an edge
            // across the loop (a waist) or of the far end of its neighbour.
            const int nodes = static_cast<int>(rng.Int(30, 200));
            Polygon a = WavyOutline(far, far, 4, 0, 0, nodes, 0, true);
            if (i < 2) {
                const Pt across = a[nodes / 2];
                a[0] = {across.x + (i == 0 ? -0.6 : -1.2) * snap, across.y + rng.Jitter(20)};
            } else {
                a[1] = {a[2].x + rng.Real(-0.5, 0.5) * snap, a[2].y + rng.Real(-0.5, 0.5) * snap};
            }
            cases.push_back({"near touching #" + std::to_string(i) + at, {a}, {WavyOutline(far + 3, far, 3, 0, 0, 70, 0, true)}});
        }
        {
            const Polygon eight{{far, far}, {far + 4, far + 4}, {far + 4, far}, {far, far + 4}};
            Polygon back = WavyOutline(far, -far, 4, 0, 0, 120, 0, true);
            back.insert(back.begin() + 60, back.begin() + 40, back.begin() + 60);  // runs back over 20 edges
            cases.push_back({"crossing itself" + at, {eight}, {Square(far + 1, far + 1, 2)}});
            cases.push_back({"back over itself" + at, {back}, {WavyOutline(far + 2, -far, 3, 0, 0, 80, 0, true)}});
        }
    }
    return cases;
}

// Loops of long slanting edges crossing one another many times over, which
// the search finds through a grid of cells along their lines: seeded random
// polygons of 64 to 160 vertices (a box of several cells answered by
// merging the cells' edges, the same cells asked for again by the pieces of
// one edge), long thin stars, a finely divided ring crossed by a random
// polygon, loops of a few edges spanning a random polygon or running out
// far beyond it (their pieces' boxes many cells across, the grid asked for
// all of them, and edges whose lines the boxes reach only beyond their
// ends), and a slanting comb of over 2048 edges under a triangle (the
// cells' edges gathered and sorted), near the origin and far out.
std::vector<ReachCase> BandGridTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0xBA9D6121);
    for (const double far : {0.0, 32000.0}) {
        const std::string at = far == 0 ? "" : " far out";
        const auto random = [&](int n, double size) {
            Polygon p;
            for (int k = 0; k < n; ++k) p.push_back({far + rng.Real(0, size), far - rng.Real(0, size)});
            return p;
        };
        for (int i = 0; i < 3; ++i) {
            const int n = static_cast<int>(rng.Int(64, 160));
            cases.push_back({"random " + std::to_string(n) + at, {random(n, rng.Real(20, 700))}, {random(static_cast<int>(rng.Int(64, 100)), 300)}});
        }
        for (int i = 0; i < 1; ++i) {
            const int points = static_cast<int>(rng.Int(33, 90));
            cases.push_back({"long thin star #" + std::to_string(i) + at, {StarOutline(far, -far, 300, rng.Real(1, 5), points, rng.Real(0, 1))},
                             {random(70, 250)}});
        }
        cases.push_back({"fine ring under a random polygon" + at, {WavyOutline(far + 100, -far - 100, 90, 3, 40, 1500, 0, true)}, {random(70, 200)}});
        {
            const int n = static_cast<int>(rng.Int(64, 120));
            cases.push_back({"coarse star over a random " + std::to_string(n) + at, {random(n, 400)},
                             {StarOutline(far + 200, far - 200, 280, rng.Real(10, 60), static_cast<int>(rng.Int(4, 7)), rng.Real(0, 1))}});
        }
        {
            // A random polygon whose every other vertex lies far outside
            // the rest, under a triangle.
            Polygon spiky = random(static_cast<int>(rng.Int(64, 100)), 300);
            for (size_t k = 0; k < spiky.size(); k += 2) spiky[k] = {far + rng.Real(-900, 700), far - rng.Real(-700, 900)};
            cases.push_back({"spiky random under a triangle" + at, {spiky}, {{{far - 50, far + 50}, {far + 450, far - 60}, {far + 20, far - 500}}}});
        }
        {
            // 700 teeth 250 tall, turned about their middle.
            const double cx = far - 100;
            const double cy = -far + 100;
            const double angle = rng.Real(0.3, 1.2);
            Polygon teeth{{-315, -126}};
            for (int k = 0; k < 700; ++k) {
                const double x = -315 + k * 0.9;
                teeth.push_back({x, 125 + rng.Real(-0.5, 0.5)});
                teeth.push_back({x + 0.45, 125});
                teeth.push_back({x + 0.45, -125});
            }
            teeth.push_back({315, -126});
            for (Pt& v : teeth) v = {cx + v.x * std::cos(angle) - v.y * std::sin(angle), cy + v.x * std::sin(angle) + v.y * std::cos(angle)};
            cases.push_back({"turned comb under a triangle" + at, {teeth}, {{{cx - 200, cy - 150}, {cx + 220, cy - 20}, {cx - 30, cy + 210}}}});
        }
    }
    return cases;
}

// Loops that the split pairs with themselves by walking each edge's
// neighbours along the list, and loops just short of that: seeded circles
// and wavy rings divided more finely than the snapping distance (or just
// coarser), jittered by a few raw units, crossing, touching or coinciding
// with a second operand divided as finely; a hairpin whose two sides run
// within a few snapping distances of each other or farther; a finely
// divided figure eight and a loop running back over its own edges; a zigzag
// whose vertices stand just under the snapping distance apart; all of them
// near the origin and at the edge of the coordinate range.
std::vector<ReachCase> SelfWalkTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0x3A1C5EED);
    const double unit = 1.0 / 65536;
    const double snap = 3.0 * 328 * unit;
    for (const double far : {0.0, 32760.0}) {
        const std::string at = far == 0 ? "" : " far out";
        // Raw units between vertices.
        for (const double spacing : {150.0, 411.0, 700.0, 950.0, 1100.0, 2600.0}) {
            const int nodes = static_cast<int>(rng.Int(300, 1500));
            const double r = nodes * spacing * unit / (2 * M_PI);
            const bool wavy = rng.Int(0, 1) == 1;
            Polygon a = WavyOutline(far - r / 2, -far, r, wavy ? r / 30 : 0, 11, nodes, rng.Real(0, 6), true);
            if (rng.Int(0, 1) == 1) {
                for (Pt& p : a) p = {p.x + rng.Jitter(5), p.y + rng.Jitter(5)};
            }
            const std::string name = std::to_string(static_cast<int>(spacing)) + " units apart";
            const int otherNodes = static_cast<int>(rng.Int(300, 1500));
            cases.push_back({"crossing, " + name + at, {a},
                             {WavyOutline(far - r / 2 + r * rng.Real(0.3, 1.5), -far + r * rng.Real(-0.3, 0.3), r, 0, 0, otherNodes, 0, true)}});
            cases.push_back({"touching, " + name + at, {a}, {WavyOutline(far + 3 * r / 2, -far, r, 0, 0, nodes, M_PI, true)}});
            Polygon reversed(a.rbegin(), a.rend());
            cases.push_back({"coinciding, " + name + at, {a}, {rng.Int(0, 1) == 1 ? a : reversed}});
        }
        // Two parallel finely divided sides gap apart, joined at one end.
        for (const double gap : {1.5 * snap, 4 * snap, 9 * snap, 30 * snap}) {
            Polygon hairpin;
            const int n = 400;
            const double step = 600 * unit;
            for (int k = 0; k <= n; ++k) hairpin.push_back({far + k * step + rng.Jitter(3), far + rng.Jitter(3)});
            for (int k = n; k >= 0; --k) hairpin.push_back({far + k * step + rng.Jitter(3), far + gap + rng.Jitter(3)});
            cases.push_back({"hairpin " + std::to_string(gap / snap) + " snaps wide" + at, {hairpin},
                             {Square(far + n * step / 2, far - 0.05, 0.5)}});
        }
        {
            Polygon eight;
            const int n = 1200;
            for (int k = 0; k < n; ++k) {
                const double t = 2 * M_PI * k / n;
                eight.push_back({far + std::sin(t), -far + std::sin(t) * std::cos(t)});
            }
            cases.push_back({"fine figure eight" + at, {eight}, {WavyOutline(far + 0.5, -far, 0.3, 0, 0, 200, 0, true)}});
            Polygon back = WavyOutline(far, far, 1, 0, 0, 900, 0, true);
            back.insert(back.begin() + 300, back.begin() + 200, back.begin() + 300);
            cases.push_back({"fine, back over itself" + at, {back}, {WavyOutline(far + 1, far, 0.5, 0, 0, 300, 0, true)}});
        }
        {
            Polygon zigzag;
            for (int k = 0; k < 600; ++k) zigzag.push_back({far + k * 900 * unit + rng.Jitter(30), -far + (k % 2) * 500 * unit});
            zigzag.push_back({far + 599 * 900 * unit, -far + 0.4});
            zigzag.push_back({far, -far + 0.4});
            cases.push_back({"zigzag under the snapping distance" + at, {zigzag}, {Square(far + 3, -far - 0.1, 0.2)}});
        }
    }
    return cases;
}

// Staircases of hooks, each edge of them short enough for the loop to be
// walked along its list (see NeighbourPass): each hook an edge forward, a
// short one up and one back down across the first, then one on forward
// and down to the next step, `c` raw units below, far enough below for the
// edges after it to stay clear of the hook's start. The edge back down is
// then the last built edge that the stretch of the edge it crosses reaches
// wherever that edge ends its stretch: the hooks fall at every place
// within the walk's stretches (a few edges on forward between them). The
// loop closes along a row of short edges well below the steps.
std::vector<ReachCase> HookTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0x400C5EED);
    const double unit = 1.0 / 65536;
    for (const double far : {0.0, 32700.0}) {
        const std::string at = far == 0 ? "" : " far out";
        for (int i = 0; i < 8; ++i) {
            const double a = rng.Real(1900, 2100);  // the edge crossed
            const double b = rng.Real(300, 400);    // up
            const double c = rng.Real(2050, 2150);  // the step down
            std::vector<std::pair<double, double>> raw{{0, 0}};
            double x = 0;
            double y = 0;
            const int hooks = static_cast<int>(rng.Int(12, 30));
            for (int h = 0; h < hooks; ++h) {
                raw.push_back({x + a, y});
                raw.push_back({x + a - 1100, y + b});
                raw.push_back({x + a - 1100 + rng.Real(-60, -20), y - c});
                x += a - 1100 + 1200;
                y -= c + rng.Real(0, 100);
                raw.push_back({x, y});
                for (int k = static_cast<int>(rng.Int(4, 11)); k > 0; --k) {
                    x += rng.Real(600, 900);
                    raw.push_back({x, y});
                }
            }
            // Down, back along a row well below the steps, up and on to the
            // start, in edges of at most 1,000 raw units.
            const auto to = [&raw](double px, double py) {
                const auto [fx, fy] = raw.back();
                const int n = static_cast<int>(std::ceil(std::hypot(px - fx, py - fy) / 1000));
                for (int k = 1; k <= n; ++k) raw.push_back({fx + (px - fx) * k / n, fy + (py - fy) * k / n});
            };
            to(x, y - 20000);
            to(-3000, -20000 - 3000 * y / x);
            to(-3000, 0);
            to(-1000, 0);
            Polygon poly;
            for (const auto& [px, py] : raw) poly.push_back({far + px * unit, -far + py * unit});
            cases.push_back({"hooks #" + std::to_string(i) + at, {poly}, {Square(far + x * unit / 2, -far + y * unit / 2, 0.05)}});
        }
    }
    return cases;
}

// Combs of narrow teeth under a finely divided back: each tooth an edge
// up, one across narrower than the snapping distance and one down, the
// teeth a few edges of 2,000 raw units apart, so that the loop is walked
// along its list (see NeighbourPass) and each tooth's legs, a few built
// edges apart along the list, snap onto each other; the teeth start at
// every place within the walk's stretches of 4 built edges.
std::vector<ReachCase> CombTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0xC0B7EE7);
    const double unit = 1.0 / 65536;
    for (int i = 0; i < 8; ++i) {
        Polygon comb;
        double x = 0;
        const int teeth = static_cast<int>(rng.Int(40, 90));
        for (int t = 0; t < teeth; ++t) {
            const double rise = rng.Real(1200, 1800) * unit;
            const double gap = rng.Real(150, 900) * unit;
            comb.push_back({x + rng.Jitter(20), 0});
            comb.push_back({x + rng.Jitter(20), rise});
            comb.push_back({x + gap + rng.Jitter(20), rise});
            comb.push_back({x + gap + rng.Jitter(20), 0});
            x += gap + 2000 * unit;
            const int across = static_cast<int>(rng.Int(0, 3));
            for (int k = 0; k < across; ++k) {
                comb.push_back({x, 0});
                x += 2000 * unit;
            }
        }
        // The back, 3,000 raw units below the teeth, run the other way, and
        // the ends down to it, in edges short enough to be walked.
        const double back = -3000 * unit;
        for (int k = 0; k < 3; ++k) comb.push_back({x, -k * 1000 * unit});
        for (double bx = x; bx > 0; bx -= 2000 * unit) comb.push_back({bx, back});
        for (int k = 3; k > 0; --k) comb.push_back({-1000 * unit, -k * 1000 * unit});
        cases.push_back({"comb #" + std::to_string(i), {comb}, {Square(x * rng.Real(0.2, 0.6), -0.01, 0.05)}});
    }
    return cases;
}

// Operands of two or three finely divided loops, each paired with itself
// after the loops before it split or moved some of its edges: crossing at a
// few places, touching, coinciding (run either way, or started at another
// vertex), one inside the other within a few snapping distances, and a
// loop crossed many times over by a wavy one; near the origin and far out.
std::vector<ReachCase> WalkAfterPairsTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0x7A1CB0A7);
    const double unit = 1.0 / 65536;
    const double snap = 3.0 * 328 * unit;
    for (const double far : {0.0, 32760.0}) {
        const std::string at = far == 0 ? "" : " far out";
        for (const double spacing : {150.0, 700.0, 1100.0, 2600.0}) {
            const int nodes = static_cast<int>(rng.Int(200, 1200));
            const double r = nodes * spacing * unit / (2 * M_PI);
            const std::string name = std::to_string(static_cast<int>(spacing)) + " units apart";
            Polygon first = WavyOutline(far, -far, r, 0, 0, nodes, rng.Real(0, 6), true);
            const int otherNodes = static_cast<int>(rng.Int(200, 1200));
            Polygon crossing = WavyOutline(far + r * rng.Real(0.3, 1.5), -far + r * rng.Real(-0.3, 0.3), r, 0, 0, otherNodes, 0, rng.Int(0, 1) == 1);
            const Polygon other = WavyOutline(far + r / 3, -far, r / 2, 0, 0, 100, 0, true);
            cases.push_back({"after crossing, " + name + at, {first, crossing}, {other}});
            cases.push_back({"after touching, " + name + at, {first, WavyOutline(far + 2 * r, -far, r, 0, 0, nodes, M_PI, true)}, {other}});
            Polygon reversed(first.rbegin(), first.rend());
            Polygon turned(first.begin() + nodes / 3, first.end());
            turned.insert(turned.end(), first.begin(), first.begin() + nodes / 3);
            cases.push_back({"after coinciding, " + name + at, {first, rng.Int(0, 1) == 1 ? reversed : turned}, {other}});
            cases.push_back({"inside, a few snaps in, " + name + at,
                             {first, WavyOutline(far, -far, r - rng.Real(1, 4) * snap, 0, 0, otherNodes, rng.Real(0, 6), true)}, {other}});
            Polygon jittered = WavyOutline(far + r / 4, -far, r, r / 40, 13, otherNodes, rng.Real(0, 6), true);
            for (Pt& p : jittered) p = {p.x + rng.Jitter(5), p.y + rng.Jitter(5)};
            cases.push_back({"three loops, " + name + at, {first, jittered, crossing}, {other}});
        }
    }
    return cases;
}

// Loops whose edges are longer than the snapping distance, so that their
// pairing with themselves is settled through their monotone chains:
// seeded ellipses turned at random (their chains meet at the ends of the
// quarters), wavy rings and stars (many turns across either axis), loops
// whose far parts come within a fraction of a snapping distance of each
// other, touch at a vertex or at a corner of their boxes only, or run along
// each other across a gap, and combs whose teeth make too many chains when
// split across the axis; near the origin and far out.
std::vector<ReachCase> ChainTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0xC4A175EE);
    const double unit = 1.0 / 65536;
    const double snap = 3.0 * 328 * unit;
    for (const double far : {0.0, 32700.0}) {
        const std::string at = far == 0 ? "" : " far out";
        const Polygon other = WavyOutline(far + 1, -far + 0.5, 2, 0, 0, 40, 0, true);
        for (int i = 0; i < 6; ++i) {
            const int nodes = static_cast<int>(rng.Int(8, 400));
            const double rx = rng.Real(2, 12);
            const double ry = rx * rng.Real(0.05, 1);
            const double turn = rng.Real(0, M_PI);
            Polygon ellipse;
            for (int k = 0; k < nodes; ++k) {
                const double t = -2 * M_PI * k / nodes + rng.Real(0, 0.2 / nodes);
                const double x = rx * std::cos(t);
                const double y = ry * std::sin(t);
                ellipse.push_back({far + x * std::cos(turn) - y * std::sin(turn), -far + x * std::sin(turn) + y * std::cos(turn)});
            }
            cases.push_back({"ellipse #" + std::to_string(i) + at, {ellipse}, {other}});
            const int waves = static_cast<int>(rng.Int(2, 17));
            cases.push_back({"wavy, " + std::to_string(waves) + " waves" + at,
                             {WavyOutline(far, -far, 6, rng.Real(0.5, 2.5), waves, static_cast<int>(rng.Int(60, 900)), rng.Real(0, 6), i % 2 == 0)},
                             {other}});
            cases.push_back({"star #" + std::to_string(i) + at, {StarOutline(far, -far, 8, rng.Real(1, 7), static_cast<int>(rng.Int(3, 40)), rng.Real(0, 1))},
                             {other}});
        }
        // A finely divided C whose tips come within a fraction of a snap of
        // each other, or a few snaps apart, or overlap.
        for (const double gap : {-2 * snap, 0.4 * snap, 0.9 * snap, 1.1 * snap, 3 * snap}) {
            Polygon c;
            const int n = static_cast<int>(rng.Int(80, 300));
            const double open = gap / 10;  // half the angle the tips leave open
            for (int k = 0; k <= n; ++k) {
                const double t = open + (2 * M_PI - 2 * open) * k / n;
                c.push_back({far + 10 * std::cos(t), -far + 10 * std::sin(t)});
            }
            for (int k = n; k >= 0; --k) {
                const double t = open + (2 * M_PI - 2 * open) * k / n;
                c.push_back({far + 8 * std::cos(t), -far + 8 * std::sin(t)});
            }
            cases.push_back({"C, tips " + std::to_string(gap / snap) + " snaps apart" + at, {c}, {other}});
        }
        // Two diamonds of one loop touching at a vertex, and two squares of
        // one loop whose boxes meet at a corner only.
        cases.push_back({"diamonds at a vertex" + at,
                         {{{far, -far}, {far + 2, -far + 2}, {far + 4, -far}, {far + 6, -far + 2}, {far + 8, -far}, {far + 6, -far - 2}, {far + 4, -far},
                           {far + 2, -far - 2}}},
                         {other}});
        cases.push_back({"squares at a corner" + at,
                         {{{far, -far}, {far, -far + 3}, {far + 3, -far + 3}, {far + 3 + 0.5 * snap, -far + 6}, {far + 6, -far + 6}, {far + 6, -far + 3.2},
                           {far + 3.2, -far + 3.2}, {far + 3, -far}}},
                         {other}});
        // Combs: teeth along x, zigzagging across it.
        for (const int teeth : {20, 150, 700}) {
            Polygon comb;
            const double step = 3.0 / teeth;
            for (int k = 0; k <= 2 * teeth; ++k) comb.push_back({far + k * step, -far + (k % 2 == 0 ? 0.0 : 0.8) + rng.Jitter(200)});
            comb.push_back({far + 2 * teeth * step, -far - 1});
            comb.push_back({far, -far - 1});
            cases.push_back({"comb of " + std::to_string(teeth) + " teeth" + at, {comb}, {other}});
        }
    }
    return cases;
}

// Edges split many times: the pieces of a built edge are found through its
// piece index, which finds the first run of pieces meeting a box by
// halving where the runs' boxes stand in order along the edge. Seeded
// random polygons crossing each other hundreds of times; grates of long
// teeth under fans of long edges nearly through one point; teeth stopping a
// few raw units off long rows; each near the origin and at the edge of the
// coordinate range.
std::vector<ReachCase> SplitRunTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0x5B1F7A11);
    const auto turned = [](Polygon p, double cx, double cy, double angle) {
        for (Pt& v : p) {
            const double x = v.x - cx;
            const double y = v.y - cy;
            v = {cx + x * std::cos(angle) - y * std::sin(angle), cy + x * std::sin(angle) + y * std::cos(angle)};
        }
        return p;
    };
    // Teeth `h` tall from y0 up (down where h < 0), `teeth` of them `pitch`
    // apart from x0, each tip moved by up to `jitter` raw units.
    const auto comb = [&](double x0, double y0, double pitch, double h, int teeth, int64_t jitter) {
        Polygon p{{x0, y0 - (h > 0 ? 1 : -1)}};
        for (int k = 0; k < teeth; ++k) {
            const double x = x0 + k * pitch;
            const double tip = y0 + h + rng.Jitter(jitter);
            p.push_back({x, tip});
            p.push_back({x + pitch / 2, tip});
            p.push_back({x + pitch / 2, y0});
        }
        p.push_back({x0 + teeth * pitch, y0 - (h > 0 ? 1 : -1)});
        return p;
    };
    // Long rows `gap` apart from y0 up, joined at alternate ends.
    const auto rows = [](double x0, double y0, double width, double gap, int count) {
        Polygon p;
        for (int k = 0; k < count; ++k) {
            const double y = y0 + k * gap;
            if (k % 2 == 0) {
                p.push_back({x0, y});
                p.push_back({x0 + width, y});
            } else {
                p.push_back({x0 + width, y});
                p.push_back({x0, y});
            }
        }
        p.push_back({x0 - 1, y0 + (count - 1) * gap + 1});
        p.push_back({x0 - 1, y0 - 1});
        return p;
    };
    for (const double far : {0.0, 32000.0}) {
        const std::string at = far == 0 ? "" : " far out";
        const double o = far == 0 ? 0 : far - 700;  // the cases' corner
        const auto random = [&](int n, double size) {
            Polygon p;
            for (int k = 0; k < n; ++k) p.push_back({o + rng.Real(0, size), o + rng.Real(0, size)});
            return p;
        };
        for (int i = 0; i < 3; ++i) {
            const int n = static_cast<int>(rng.Int(70, 180));
            cases.push_back({"random " + std::to_string(n) + at, {random(n, 600)}, {random(static_cast<int>(rng.Int(70, 180)), 600)}});
        }
        for (int i = 0; i < 2; ++i) {
            const double angle = rng.Real(0, M_PI);
            const Polygon grate = turned(comb(o + 50, o + 100, rng.Real(6, 14), 450, static_cast<int>(rng.Int(30, 60)), 0), o + 300, o + 300, angle);
            const Polygon fan = StarOutline(o + 300 + rng.Real(-50, 50), o + 300 + rng.Real(-50, 50), 290, rng.Real(0.0005, 0.05),
                                            static_cast<int>(rng.Int(40, 90)), rng.Real(0, 1));
            cases.push_back({"grate under a fan #" + std::to_string(i) + at, {grate}, {fan}});
        }
        for (int i = 0; i < 2; ++i) {
            const double gap = rng.Real(20, 60);
            const int count = static_cast<int>(rng.Int(6, 12));
            // Teeth hanging from above down to a few raw units above the
            // top row, or crossing it by as little.
            const Polygon teeth = comb(o + 10, o + 20 + count * gap + 100, rng.Real(5, 11), -(100 + gap * (i == 0 ? 0 : 2.5)), 64, 6);
            cases.push_back({"teeth off rows #" + std::to_string(i) + at, {rows(o + 5, o + 20, 600, gap, count)}, {teeth}});
        }
    }
    return cases;
}

// The outcome of an operation with the split started on `work` subdivision
// steps (negative: 47 is raised unless the widened bounds make up for it).
std::vector<int64_t> SelfPassOutcomeAtWork(const ReachCase& c, bool intersect, bool plain, int64_t work) {
    PathBooleanSetPlainSearch(plain);
    PathBooleanSetSplitWorkForTesting(work, 0);
    const auto result = BooleanFingerprint([&] {
        return intersect ? PHandleIntersect(PathOf(c.a), PathOf(c.b), 0) : PHandleRemoveOverlap(PathOf(c.a), 1);
    });
    PathBooleanSetSplitWorkForTesting(0, 0);
    PathBooleanSetPlainSearch(false);
    return result;
}

}  // namespace reach_test

class PathBooleanReach : public PathLibraryTest {
    // This suite looks into the general engine's passes.
    const GeneralEngineScope general_;
protected:
    void TearDown() override {
        PathBooleanSetPlainSearch(false);
        PathBooleanSetSelfWalkMarginForTesting(0);
        PathLibraryTest::TearDown();
    }
};

TEST_F(PathBooleanReach, SearchMatchesThePlainSearch) {
    const int compared = ExpectSearchesAgree(reach_test::ReachTable());
    EXPECT_GT(compared, 200);
}

// The intersection of two crossing circles has the area Clipper finds for
// the same outlines: the search found both crossings.
TEST_F(PathBooleanReach, CrossingCirclesKeepTheirLens) {
    const Polygon a = reach_test::WavyOutline(0, 0, 10, 0, 0, 2000, 0, true);
    const Polygon b = reach_test::WavyOutline(5, 2, 10, 0, 0, 2000, 0, true);
    PHandle* r = PHandleIntersect(PathOf({a}), PathOf({b}), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->contourCount, 1);
    double area = 0;
    for (const Polygon& p : Flatten(r)) area += SignedArea(p);
    // Two circles of radius 10, centres d apart: 2 r^2 acos(d / 2r) - d/2 sqrt(4 r^2 - d^2).
    const double d = std::hypot(5.0, 2.0);
    const double lens = 2 * 100 * std::acos(d / 20) - d / 2 * std::sqrt(400 - d * d);
    EXPECT_NEAR(std::fabs(area), lens, lens * 1e-4);
}

// Where the leaves of the crossing index grow while an edge is searched,
// the search takes in those that grew instead of listing again: the
// results are still those of the plain search.
TEST_F(PathBooleanReach, GrowingLeavesMatchThePlainSearch) {
    const int compared = ExpectSearchesAgree(reach_test::GrowingLeafTable());
    EXPECT_GT(compared, 60);
}

// Where a loop's pairing with itself would change nothing, the split
// leaves it out: the results are still those of the plain search, which
// pairs every loop with itself. Both kinds of first operand are met: all
// its loops left out when it is resolved on its own, and some paired.
TEST_F(PathBooleanReach, LoopsLeftUnpairedWithThemselvesMatchThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::SelfPassTable();
    int leftOut = 0;
    int paired = 0;
    for (const reach_test::ReachCase& c : cases) {
        PathBooleanSelfPassesSkipped();
        BooleanFingerprint([&] { return PHandleRemoveOverlap(PathOf(c.a), 0); });
        const int64_t skipped = PathBooleanSelfPassesSkipped();
        (skipped == static_cast<int64_t>(c.a.size()) ? leftOut : paired) += 1;
        const auto plain = BooleanResults(c, true);
        EXPECT_EQ(PathBooleanSelfPassesSkipped(), 0) << c.label;
        const auto fast = BooleanResults(c, false);
        ASSERT_EQ(plain.size(), fast.size()) << c.label;
        for (size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(plain[k], fast[k]) << c.label << ", operation " << k;
    }
    EXPECT_GT(leftOut, 20) << paired;
    EXPECT_GT(paired, 5) << leftOut;
}

// A pass left out looks at the split's bounds as its first pair would
// have: started on little or negative work, the split widens its bounds
// there or raises 47 there, as the plain search does. Each case runs at
// starting works either side of the point where 47 stops being raised
// (found on the plain search) and at a few fixed ones.
TEST_F(PathBooleanReach, LoopsLeftUnpairedLookAtTheBoundsAsThePlainSearch) {
    const std::vector<reach_test::ReachCase> all = reach_test::SelfPassTable();
    const auto raises = [](const std::vector<int64_t>& r) { return r.size() == 2 && r[0] == -2 && r[1] == err::kRunaway; };
    int thresholds = 0;
    for (size_t i = 0; i < all.size(); i += 4) {
        const reach_test::ReachCase& c = all[i];
        for (const bool intersect : {false, true}) {
            const auto plainAt = [&](int64_t work) { return reach_test::SelfPassOutcomeAtWork(c, intersect, true, work); };
            std::vector<int64_t> works = {-100000000, -1000, 1, 300, 66000};
            if (AddRunawayThreshold(-100000000, 1, [&](int64_t work) { return raises(plainAt(work)); }, works)) ++thresholds;
            for (const int64_t work : works) {
                EXPECT_EQ(plainAt(work), reach_test::SelfPassOutcomeAtWork(c, intersect, false, work))
                    << c.label << (intersect ? ", intersection" : ", overlap removal") << ", work " << work;
            }
        }
    }
    EXPECT_GT(thresholds, 4);
}

// The grid of cells along long lines answers as the plain search, which
// lists every reach near an edge from the tree instead.
TEST_F(PathBooleanReach, LongCrossingEdgesMatchThePlainSearch) {
    EXPECT_EQ(ExpectSearchesAgree(reach_test::BandGridTable()), 16 * 6);
}

// Loops of curves off their chords (whose boxes stand off their lines
// farther than their points do): bulging ones, and nearly straight ones
// whose control points lie 1 to 40 raw units off the chord; under polygons
// of long edges whose boxes span many cells of the grid along the lines.
// The grid answers as the plain search.
TEST_F(PathBooleanReach, CurvedLoopsUnderLongEdgesMatchThePlainSearch) {
    SplitMix rng(0xC0B7E5A1);
    int compared = 0;
    for (const double far : {0.0, 32000.0}) {
        for (int i = 0; i < 2; ++i) {
            const int n = static_cast<int>(rng.Int(64, 160));
            const double size = rng.Real(40, 600);
            std::vector<Pt> pts;
            for (int k = 0; k < n; ++k) pts.push_back({far + rng.Real(0, size), far - rng.Real(0, size)});
            // Each edge as a curve whose control points lie off its chord,
            // to its left or right: by up to 60 % of its length (the first
            // loop), or by 1 to 40 raw units. Each curve is its two control
            // points and its end.
            const bool bulging = i == 0;
            std::vector<std::array<Pt, 3>> curves;
            for (size_t k = 0; k < pts.size(); ++k) {
                const Pt a = pts[k];
                const Pt b = pts[(k + 1) % pts.size()];
                const double dx = b.x - a.x;
                const double dy = b.y - a.y;
                const double length = std::hypot(dx, dy);
                double off = bulging ? rng.Real(0.01, 0.6) * length : rng.Real(1, 40) / 65536;
                if (rng.Int(0, 1) == 1) off = -off;
                const double nx = length > 0 ? -dy / length * off : 0;
                const double ny = length > 0 ? dx / length * off : 0;
                curves.push_back({Pt{a.x + dx / 3 + nx, a.y + dy / 3 + ny}, Pt{a.x + 2 * dx / 3 - nx, a.y + 2 * dy / 3 - ny}, b});
            }
            const auto makeA = [&pts, &curves] {
                PHandle* ph = PHandleNew();
                PHandleMoveTo(ph, F(pts[0].x), F(pts[0].y));
                for (const auto& [c1, c2, end] : curves) PHandleCurveTo(ph, F(c1.x), F(c1.y), F(c2.x), F(c2.y), F(end.x), F(end.y));
                PHandleClosePath(ph);
                return ph;
            };
            Polygon b;
            for (int k = static_cast<int>(rng.Int(5, 40)); k > 0; --k) b.push_back({far + rng.Real(-100, size + 100), far - rng.Real(-100, size + 100)});
            const std::string label = "curved loop of " + std::to_string(n) + (bulging ? ", bulging" : "") + (far == 0 ? "" : ", far out");
            compared += ExpectSearchesAgreeOn(makeA, [&b] { return PathOf({b}); }, label);
        }
    }
    EXPECT_EQ(compared, 4 * 6);
}

// Loops whose edges can meet only the edges a few places ahead or behind
// them along the list are paired with themselves by walking those: the
// results are those of the plain search, with the walk's own bounds and
// with bounds so tight that the walk hands the pass over to the search at
// once, or after a few moves.
TEST_F(PathBooleanReach, LoopsWalkedAlongTheirListsMatchThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::SelfWalkTable();
    PathBooleanSelfPassesWalked();
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
    const PathSelfWalks own = PathBooleanSelfPassesWalked();
    EXPECT_GT(own.walked, 150);
    // No loop in the table moves a piece far enough to hand over with the
    // walk's own bounds.
    EXPECT_EQ(own.handedOver, 0);
    // Every walk hands over at its first move, most at a later one, or
    // some walks do and some end on their own.
    for (const int64_t margin : {1, 300, 700}) {
        PathBooleanSetSelfWalkMarginForTesting(margin);
        for (size_t i = 0; i < cases.size(); i += 3) ExpectSearchesAgree({cases[i]});
        PathBooleanSetSelfWalkMarginForTesting(0);
        const PathSelfWalks tight = PathBooleanSelfPassesWalked();
        EXPECT_GT(tight.walked, 20) << margin;
        EXPECT_GT(tight.handedOver, 5) << margin;
        if (margin == 700) {
            EXPECT_LT(tight.handedOver, tight.walked);
        }
    }
}

// Staircases of hooks are walked along their lists, and give the results
// of the plain search: the crossing of each hook's edge back down with the
// edge before it, often in the last built edge that the walk reaches from
// the stretch of the edge it crosses, is found. Every case's loop is
// walked when it is resolved on its own.
TEST_F(PathBooleanReach, HooksWalkedAlongTheirListsMatchThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::HookTable();
    PathBooleanSelfPassesWalked();
    for (const reach_test::ReachCase& c : cases) BooleanFingerprint([&] { return PHandleRemoveOverlap(PathOf(c.a), 0); });
    EXPECT_EQ(PathBooleanSelfPassesWalked().walked, static_cast<int64_t>(cases.size()));
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
}

// Combs whose teeth snap their legs together a few built edges apart along
// the list are walked, and give the results of the plain search.
TEST_F(PathBooleanReach, CombsWalkedAlongTheirListsMatchThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::CombTable();
    PathBooleanSelfPassesWalked();
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
    const PathSelfWalks walks = PathBooleanSelfPassesWalked();
    EXPECT_GT(walks.walked, static_cast<int64_t>(cases.size()));
}

// Walked along the list, a loop's pairing takes the same steps of work as
// the search: started on little work, the split widens its bounds or
// raises 47 where the plain search does.
TEST_F(PathBooleanReach, LoopsWalkedAlongTheirListsLookAtTheBoundsAsThePlainSearch) {
    const std::vector<reach_test::ReachCase> all = reach_test::SelfWalkTable();
    const auto raises = [](const std::vector<int64_t>& r) { return r.size() == 2 && r[0] == -2 && r[1] == err::kRunaway; };
    int thresholds = 0;
    for (size_t i = 0; i < all.size(); i += 5) {
        const reach_test::ReachCase& c = all[i];
        for (const bool intersect : {false, true}) {
            const auto plainAt = [&](int64_t work) { return reach_test::SelfPassOutcomeAtWork(c, intersect, true, work); };
            std::vector<int64_t> works = {-100000000, 1, 66000};
            if (AddRunawayThreshold(-100000000, 1, [&](int64_t work) { return raises(plainAt(work)); }, works)) ++thresholds;
            for (const int64_t work : works) {
                EXPECT_EQ(plainAt(work), reach_test::SelfPassOutcomeAtWork(c, intersect, false, work))
                    << c.label << (intersect ? ", intersection" : ", overlap removal") << ", work " << work;
            }
        }
    }
    EXPECT_GT(thresholds, 4);
}

// A loop paired with itself after the loops before it in the operand split
// or moved some of its edges is walked too, its bounds taken from its
// pieces where a built edge changed and from its boxes as built elsewhere:
// the results are those of the plain search, with the walk's own bounds
// and with bounds tight enough to hand some walks over to the search.
TEST_F(PathBooleanReach, LoopsWalkedAfterOtherLoopsMatchThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::WalkAfterPairsTable();
    int walkedTogether = 0;
    for (const reach_test::ReachCase& c : cases) {
        PathBooleanSelfPassesWalked();
        BooleanFingerprint([&] { return PHandleRemoveOverlap(PathOf(c.a), 0); });
        if (PathBooleanSelfPassesWalked().walked >= static_cast<int64_t>(c.a.size())) ++walkedTogether;
    }
    EXPECT_GT(walkedTogether, 20);
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
    PathBooleanSetSelfWalkMarginForTesting(300);
    for (size_t i = 0; i < cases.size(); i += 3) ExpectSearchesAgree({cases[i]});
    PathBooleanSetSelfWalkMarginForTesting(0);
    EXPECT_GT(PathBooleanSelfPassesWalked().handedOver, 3);
}

// Loops paired with themselves through their chains (split where the
// boxes turn across the axis, merged within the common part of two chains'
// boxes) give the results of the plain search, which pairs every loop with
// itself; most of the table's loops are left out that way.
TEST_F(PathBooleanReach, LoopsSettledThroughTheirChainsMatchThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::ChainTable();
    int leftOut = 0;
    for (const reach_test::ReachCase& c : cases) {
        PathBooleanSelfPassesSkipped();
        BooleanFingerprint([&] { return PHandleRemoveOverlap(PathOf(c.a), 0); });
        if (PathBooleanSelfPassesSkipped() == static_cast<int64_t>(c.a.size())) ++leftOut;
    }
    EXPECT_GT(leftOut, static_cast<int>(cases.size()) / 2);
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
}

// Finely divided loops whose vertices reach the very edge of the coordinate
// range, on each side and at the corners: the bounds the walk holds their
// pieces to are widened past that edge and held there. The walk is taken
// for each of them, hands none over (its own bounds hold every piece), and
// the results are those of the plain search.
TEST_F(PathBooleanReach, LoopsWalkedAtTheRangesVeryEdgeMatchThePlainSearch) {
    SplitMix rng(0x5A7E11);
    const double unit = 1.0 / 65536;
    const double radius = 20000;  // raw units
    std::vector<reach_test::ReachCase> cases;
    // The centres, in raw units, that put a loop's outermost vertices on
    // the range's edge: left, right, bottom, top, and two corners.
    const double low = static_cast<double>(INT32_MIN) + radius;
    const double high = static_cast<double>(INT32_MAX) - radius;
    const std::vector<std::pair<double, double>> centres{{low, 0}, {high, 0}, {0, low}, {0, high}, {low, low}, {high, high}};
    for (size_t i = 0; i < centres.size(); ++i) {
        const auto [cx, cy] = centres[i];
        const int nodes = static_cast<int>(rng.Int(200, 400));
        Polygon fine;
        for (int k = 0; k < nodes; ++k) {
            const double t = -2 * M_PI * k / nodes;
            const double x = std::clamp(std::round(cx + radius * std::cos(t) + rng.Jitter(3)), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
            const double y = std::clamp(std::round(cy + radius * std::sin(t) + rng.Jitter(3)), static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
            fine.push_back({x * unit, y * unit});
        }
        const double side = radius * unit;
        cases.push_back({"fine at the range's very edge #" + std::to_string(i), {fine},
                         {Square(cx * unit - side / 2, cy * unit - side / 2, side)}});
    }
    PathBooleanSelfPassesWalked();
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
    const PathSelfWalks walks = PathBooleanSelfPassesWalked();
    EXPECT_GE(walks.walked, static_cast<int64_t>(cases.size()));
    EXPECT_EQ(walks.handedOver, 0);
}

// A loop is walked only where every built edge is short enough for the
// walk's bounds: one long edge (a run of a finely divided circle's vertices
// left out) keeps the loop from being walked wherever it stands among the
// stretches of four edges the walk reads at a time (first, within one,
// last, in the short last stretch), while edges longer than most but short
// enough (a few vertices left out here and there, or at the start) leave it
// walked. Either way the results are those of the plain search.
TEST_F(PathBooleanReach, LoopsWithLongerEdgesAreWalkedOnlyWhereTheyFit) {
    SplitMix rng(0x10E6ED6E);
    const double unit = 1.0 / 65536;
    // 401 vertices: 401 edges, the last stretch of four holds one.
    const int nodes = 401;
    const double spacing = 411;
    const double r = nodes * spacing * unit / (2 * M_PI);
    const Polygon circle = reach_test::WavyOutline(0, 0, r, 0, 0, nodes, 0.5, true);
    const auto without = [&](const std::vector<std::pair<int, int>>& runs) {
        Polygon kept;
        for (int k = 0; k < nodes; ++k) {
            const bool out = std::any_of(runs.begin(), runs.end(), [k](const std::pair<int, int>& run) { return k >= run.first && k < run.second; });
            if (!out) kept.push_back({circle[k].x + rng.Jitter(2), circle[k].y + rng.Jitter(2)});
        }
        return kept;
    };
    const auto walked = [](const Polygon& a) {
        PathBooleanSelfPassesWalked();
        BooleanFingerprint([&] { return PHandleRemoveOverlap(PathOf({a}), 0); });
        return PathBooleanSelfPassesWalked().walked;
    };
    std::vector<reach_test::ReachCase> cases;
    // About 8,000 raw units: too long for the walk's bounds.
    for (const int at : {1, 5, 6, 7, 8, 200, 201, 202, 203, 380, 390}) {
        const Polygon a = without({{at, at + 19}});
        EXPECT_EQ(walked(a), 0) << "long edge from " << at;
        cases.push_back({"long edge from " + std::to_string(at), {a}, {reach_test::WavyOutline(r, 0, r / 2, 0, 0, 300, 0, true)}});
    }
    // About 2,000 raw units: longer than the quick test takes, short enough.
    for (const std::vector<std::pair<int, int>>& runs :
         std::vector<std::vector<std::pair<int, int>>>{{{2, 6}}, {{40, 44}, {396, 400}}}) {
        const Polygon a = without(runs);
        EXPECT_EQ(walked(a), 1) << "edges of 2,000 from " << runs[0].first;
        cases.push_back({"edges of 2,000 from " + std::to_string(runs[0].first), {a},
                         {reach_test::WavyOutline(r, 0, r / 2, 0, 0, 300, 0, true)}});
    }
    EXPECT_EQ(walked(without({})), 1);
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
}

// A loop finely divided near one corner of the coordinate range whose last
// vertex lies in another corner, or on the range's far side: its two long
// edges are as wide and tall as the range itself (the walk's measure of an
// edge against its bounds must not overflow on them), so the loop is not
// walked, and the results are those of the plain search.
TEST_F(PathBooleanReach, LoopsWithEdgesAcrossTheWholeRangeAreNotWalked) {
    SplitMix rng(0xAC055);
    const double unit = 1.0 / 65536;
    const double lo = static_cast<double>(INT32_MIN);
    const double hi = static_cast<double>(INT32_MAX);
    const double radius = 30000;  // raw units
    struct Far {
        double cx, cy;  // the fine part's centre
        double fx, fy;  // the far vertex
    };
    const std::vector<Far> fars{{lo + radius, lo + radius, hi, hi},
                                {hi - radius, lo + radius, lo, hi},
                                {lo + radius, hi - radius, hi, lo},
                                {lo + radius, 0, hi, hi},
                                {0, lo + radius, lo, hi}};
    std::vector<reach_test::ReachCase> cases;
    const auto walked = [](const Polygon& a) {
        PathBooleanSelfPassesWalked();
        BooleanFingerprint([&] { return PHandleRemoveOverlap(PathOf({a}), 0); });
        return PathBooleanSelfPassesWalked().walked;
    };
    for (size_t i = 0; i < fars.size(); ++i) {
        const Far& f = fars[i];
        const int nodes = static_cast<int>(rng.Int(100, 200));
        Polygon a;
        for (int k = 0; k < nodes; ++k) {
            const double t = 2 * M_PI * k / nodes;
            a.push_back({std::round(f.cx + radius * std::cos(t) + rng.Jitter(3)) * unit,
                         std::round(f.cy + radius * std::sin(t) + rng.Jitter(3)) * unit});
        }
        a.insert(a.begin() + nodes / 2, {f.fx * unit, f.fy * unit});
        EXPECT_EQ(walked(a), 0) << i;
        const double side = radius * unit;
        cases.push_back({"edges across the range #" + std::to_string(i), {a},
                         {Square(f.cx * unit - side / 2, f.cy * unit - side / 2, side)}});
    }
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
}

// The runs of pieces of edges split many times, found by halving where they
// stand in order along their edge, are those the plain search pairs, which
// walks every piece.
TEST_F(PathBooleanReach, RunsOfSplitEdgesMatchThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::SplitRunTable();
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
}

}  // namespace iw::test

namespace iw::test {
namespace reach_test {

// Loops walked along their lists (see NeighbourPass) whose second edge
// runs back across the loop's closing edge: the loop starts forward and
// down from the closing edge's end, then back across the closing edge 350
// to 520 raw units below its end (farther than the snapping distance from
// the first vertex, within the walk's bounds of it), on away to the left,
// round a wide rectangle and back along a row well below to the closing
// edge's start, which runs up to the first vertex (straight up or
// slanting, 2,400 to 2,600 raw units long: short enough for the walk's
// bounds). The row stays far enough below the second edge that the
// closing edge is the only edge of the last stretch whose bounds meet the
// first stretch's box: the first built edge the walk across the list's end
// reaches, and the second edge's only partner there. Near the origin and
// at the edge of the coordinate range.
std::vector<ReachCase> ClosingHookTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0xC105E400);
    const double unit = 1.0 / 65536;
    for (const double far : {0.0, 32700.0}) {
        const std::string at = far == 0 ? "" : " far out";
        for (int i = 0; i < 12; ++i) {
            const double t = rng.Real(350, 520);        // how far below the first vertex the second edge crosses
            const double c = rng.Real(t + 2050, 2600);  // the closing edge's height
            const double s = rng.Real(-300, 300);       // its start's offset across
            const double a = rng.Real(600, 1200);
            const double l = rng.Real(600, 1200);
            std::vector<std::pair<double, double>> raw{{0, 0}, {a, -t + rng.Real(-40, 40)}, {-l, -t + rng.Real(-40, 40)}};
            // Straight on in edges of at most 900 raw units, the points
            // between moved a little.
            const auto to = [&raw, &rng](double px, double py) {
                const auto [fx, fy] = raw.back();
                const int n = static_cast<int>(std::ceil(std::hypot(px - fx, py - fy) / 900));
                for (int k = 1; k <= n; ++k) raw.push_back({fx + (px - fx) * k / n, fy + (py - fy) * k / n + (k < n ? rng.Real(-20, 20) : 0)});
            };
            // Left, down, right and up to the row below, then along it.
            const double wide = rng.Real(30000, 50000);
            const double deep = rng.Real(8000, 15000);
            to(-2100 - rng.Real(0, 300), raw.back().second);
            to(-wide, raw.back().second);
            to(-wide, -deep);
            to(s + 6000, -deep);
            to(s + 6000, -c);
            to(s, -c);
            Polygon poly;
            for (const auto& [px, py] : raw) poly.push_back({far + px * unit, -far + py * unit});
            cases.push_back({"back across the closing edge #" + std::to_string(i) + at, {poly},
                             {Square(far - 1500 * unit, -far - 1500 * unit, 2000 * unit)}});
        }
    }
    return cases;
}

}  // namespace reach_test

// Hooks across a loop's closing edge in the first stretch of its walk (see
// ClosingHookTable) are walked, their crossing found in the walk across
// the list's end, and give the results of the plain search.
TEST_F(PathBooleanReach, HooksAcrossTheClosingEdgeMatchThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::ClosingHookTable();
    PathBooleanSelfPassesWalked();
    for (const reach_test::ReachCase& c : cases) BooleanFingerprint([&] { return PHandleRemoveOverlap(PathOf(c.a), 0); });
    EXPECT_EQ(PathBooleanSelfPassesWalked().walked, static_cast<int64_t>(cases.size()));
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
}

}  // namespace iw::test

namespace iw::test {
namespace reach_test {

// Small triangles whose tips stand off the long slanting edges of a random
// polygon by 0 to 3 reach margins (0, a raw unit, either side of the
// snapping distance and of one and two margins, in raw units), along the
// edge, straight off one of its ends or just beyond it, pointing away from
// the edge (or,
// one in four, across it): their edges' boxes reach over the polygon's
// edges where the edges themselves stay clear, and near ones stand just
// inside or outside the distances the pairing acts on. The polygon's edges
// are banded in the grid along the lines. Near the origin and at the edge
// of the coordinate range.
std::vector<ReachCase> SlantingNearMissTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0x51A27E55);
    const double unit = 1.0 / 65536;
    const std::array<double, 13> offsets{0, 1, 327, 329, 984, 986, 2624, 5247, 5249, 10495, 10497, 15745, 20993};
    for (const double far : {0.0, 32000.0}) {
        const std::string at = far == 0 ? "" : " far out";
        for (int i = 0; i < 4; ++i) {
            Polygon poly;
            const int n = static_cast<int>(rng.Int(64, 110));
            for (int k = 0; k < n; ++k) poly.push_back({far + rng.Real(0, 600), -far + rng.Real(0, 600)});
            std::vector<Polygon> tips;
            for (int k = 0; k < 48; ++k) {
                const size_t e = static_cast<size_t>(rng.Int(0, n - 1));
                const Pt p = poly[e];
                const Pt q = poly[(e + 1) % poly.size()];
                const double len = std::hypot(q.x - p.x, q.y - p.y);
                if (len < 20) continue;
                const double ux = (q.x - p.x) / len;
                const double uy = (q.y - p.y) / len;
                // Beyond an end, straight off an end (within snapping
                // distance of the polygon's vertex, or just outside it), or
                // along the edge.
                const int where = static_cast<int>(rng.Int(0, 7));
                const double t = where == 0   ? -rng.Real(0, 0.3)
                                 : where == 1 ? len + rng.Real(0, 0.3)
                                 : where == 2 ? 0
                                 : where == 3 ? len
                                              : rng.Real(2, len - 2);
                const double side = rng.Int(0, 1) == 0 ? -1 : 1;
                const double d = side * offsets[static_cast<size_t>(rng.Int(0, offsets.size() - 1))] * unit;
                const Pt tip{p.x + t * ux - d * uy, p.y + t * uy + d * ux};
                // Away from the edge on the tip's side, slanting along it;
                // or across it.
                const double away = rng.Int(0, 3) == 0 ? -side : side;
                const double reach = rng.Real(3, 25);
                const double slant = rng.Real(-2, 2);
                const Pt b{tip.x + reach * (slant * ux - away * uy), tip.y + reach * (slant * uy + away * ux)};
                const Pt c{tip.x + reach * ((slant + 0.4) * ux - away * uy), tip.y + reach * ((slant + 0.4) * uy + away * ux)};
                tips.push_back({tip, b, c});
            }
            cases.push_back({"tips off a random " + std::to_string(n) + " #" + std::to_string(i) + at, tips, {poly}});
        }
    }
    return cases;
}

// Operands of many small loops scattered over the plane in no order, some
// overlapping their neighbours, a few wide ones across many, some repeated
// exactly, one or two at the edges of the coordinate range: the split pairs
// the loops whose boxes overlap in list order.
std::vector<ReachCase> ScatteredLoopsTable() {
    std::vector<ReachCase> cases;
    SplitMix rng(0x5CA77E2D);
    for (int i = 0; i < 6; ++i) {
        const double span = i < 3 ? 800 : 32000;
        std::vector<Polygon> ops[2];
        for (std::vector<Polygon>& loops : ops) {
            const int n = static_cast<int>(rng.Int(60, 160));
            for (int k = 0; k < n; ++k) {
                const double x = rng.Real(-span, span);
                const double y = rng.Real(-span, span);
                const int kind = static_cast<int>(rng.Int(0, 19));
                if (kind == 0 && !loops.empty()) {
                    loops.push_back(loops[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(loops.size()) - 1))]);
                } else if (kind == 1) {
                    // Wide and flat, or tall and thin, across many.
                    const double w = rng.Real(0.3, 1.5) * span;
                    const double h = rng.Real(0.5, 3) * span / 100;
                    loops.push_back(rng.Int(0, 1) == 0 ? Polygon{{x - w, y}, {x + w, y - h}, {x + w, y + h}} : Polygon{{x, y - w}, {x - h, y + w}, {x + h, y + w}});
                } else {
                    const double s = rng.Real(0.002, 0.05) * span;
                    Polygon p;
                    const int m = static_cast<int>(rng.Int(3, 7));
                    for (int v = 0; v < m; ++v) p.push_back({x + rng.Real(-s, s), y + rng.Real(-s, s)});
                    loops.push_back(p);
                }
            }
        }
        if (i == 5) ops[0].push_back(Square(-32760, -32760, 40));
        cases.push_back({"scattered loops #" + std::to_string(i), ops[0], ops[1]});
    }
    return cases;
}

}  // namespace reach_test

// Edges of one loop whose boxes reach over another loop's long edges while
// the edges themselves stay clear of them, by a little or by a few reach
// margins (see SlantingNearMissTable): the search pairs the edges the plain
// search pairs (every pair's steps count towards the split's bounds) and
// gives its results.
TEST_F(PathBooleanReach, TipsOffLongEdgesMatchThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::SlantingNearMissTable();
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
}

// Many scattered loops (see ScatteredLoopsTable): the pairs of loops are
// found through a tree of their boxes in the order of their places, and
// paired in list order as the plain search, which tests every pair, pairs
// them.
TEST_F(PathBooleanReach, ScatteredLoopsArePairedAsByThePlainSearch) {
    const std::vector<reach_test::ReachCase> cases = reach_test::ScatteredLoopsTable();
    EXPECT_EQ(ExpectSearchesAgree(cases), static_cast<int>(cases.size()) * 6);
}

}  // namespace iw::test
