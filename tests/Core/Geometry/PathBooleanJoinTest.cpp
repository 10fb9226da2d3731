// The boolean split takes shortcuts: the join of near vertex ends is
// skipped when no two ends within the snapping distance stand apart, and
// otherwise finds the ends to join by halving runs of ends that share one
// x; the crossing search lists only the built edges whose boxes (reaches,
// once split) meet an edge's own box, walking its tree up from the first
// wanted leaf; pairs that share an end are answered without the crossing
// search when they only touch there. Its results must be those of the
// plain search (every end of a join window scanned, every reach near an
// edge listed from the root and paired, every pair searched whole): each
// seeded operand below is resolved, intersected and united both ways, and
// the results (every contour, group, mark and point, or the error raised)
// must be the same. The operands put many ends on one
// vertical line, cluster ends within the snapping distance of one another
// so that the join moves them, put ends just inside and just outside that
// distance, divide outlines more finely than it, cross themselves, share
// edges and vertices, and lie at the edge of the coordinate range; long
// slanting lines, crossing one another near one point or lying side by
// side, are found through the grid of bands, which the plain search never
// asks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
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
namespace {

// Three snapping distances: ends closer than this in x and y are joined.
constexpr int64_t kJoinNearRaw = 3 * int64_t{kPathTolerance};

using JoinCase = BooleanCase;

// A sawtooth whose inner corners lie on the line x = x0 (moved off it by up
// to `jitter` raw units), closed by a straight back: `teeth` ends on one
// vertical line.
Polygon Sawtooth(SplitMix& rng, double x0, double y0, int teeth, double step, double depth, int64_t jitter) {
    Polygon p{{x0 - depth, y0}};
    for (int i = 0; i < teeth; ++i) {
        p.push_back({x0 + rng.Jitter(jitter), y0 + 2 * i * step + rng.Jitter(jitter)});
        p.push_back({x0 + depth, y0 + (2 * i + 1) * step});
    }
    p.push_back({x0, y0 + 2 * teeth * step});
    p.push_back({x0 - depth, y0 + 2 * teeth * step});
    return p;
}

// A circle through nodes points, clockwise, each moved by up to jitter raw
// units.
Polygon FineCircle(SplitMix& rng, Pt centre, double r, int nodes, int64_t jitter) {
    Polygon p;
    for (int k = 0; k < nodes; ++k) {
        const double t = -2 * 3.14159265358979 * k / nodes;
        p.push_back({centre.x + r * std::cos(t) + rng.Jitter(jitter), centre.y + r * std::sin(t) + rng.Jitter(jitter)});
    }
    return p;
}

// A polygon of `points` vertices, each one of the centres moved by up to
// `jitter` raw units.
Polygon Clustered(SplitMix& rng, int points, const std::vector<Pt>& centres, int64_t jitter) {
    Polygon p;
    for (int k = 0; k < points; ++k) {
        const Pt& at = centres[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(centres.size()) - 1))];
        p.push_back({at.x + rng.Jitter(jitter), at.y + rng.Jitter(jitter)});
    }
    return p;
}

std::vector<JoinCase> JoinTable() {
    std::vector<JoinCase> cases;
    SplitMix rng(0x10E5);
    // Many ends on one vertical line: exactly on it, and within a
    // snapping distance of it, the teeth closer than that in y too.
    for (int i = 0; i < 6; ++i) {
        const int64_t jitter = i < 2 ? 0 : kJoinNearRaw;
        const double step = i % 2 == 0 ? 0.01 : 0.004;
        JoinCase c{"saw #" + std::to_string(i), {Sawtooth(rng, 0, 0, 300, step, 5, jitter)}, {}};
        if (i >= 3) c.b = {Sawtooth(rng, 0, 0.003, 200, step, -4, jitter)};
        cases.push_back(c);
    }
    // Ends clustered within a snapping distance of a few centres, some on
    // one vertical line.
    for (int i = 0; i < 60; ++i) {
        std::vector<Pt> centres;
        const double x = static_cast<double>(rng.Int(-20, 20));
        for (int k = static_cast<int>(rng.Int(2, 6)); k > 0; --k) {
            centres.push_back({i % 2 == 0 ? x : static_cast<double>(rng.Int(-20, 20)), static_cast<double>(rng.Int(-20, 20)) / 8});
        }
        cases.push_back({"clustered #" + std::to_string(i),
                         {Clustered(rng, static_cast<int>(rng.Int(4, 24)), centres, kJoinNearRaw)},
                         {Clustered(rng, static_cast<int>(rng.Int(4, 24)), centres, kJoinNearRaw)}});
    }
    // Chains of ends, each within a snapping distance of the next, so that
    // joined vertices are moved again by later joins: raw coordinates
    // along a short vertical stretch, in random order.
    for (int i = 0; i < 40; ++i) {
        const auto chain = [&](int n) {
            Polygon p;
            for (int k = 0; k < n; ++k) {
                p.push_back({rng.Jitter(2 * kJoinNearRaw), static_cast<double>(rng.Int(0, 4 * kJoinNearRaw)) / 65536});
            }
            return p;
        };
        cases.push_back({"chain #" + std::to_string(i), {chain(static_cast<int>(rng.Int(6, 30)))}, {chain(static_cast<int>(rng.Int(6, 30)))}});
    }
    // Self-crossing random polygons, on a coarse grid (shared vertices and
    // collinear overlapping edges) and anywhere.
    for (int i = 0; i < 20; ++i) {
        const bool grid = i % 2 == 0;
        const auto ring = [&](int n) {
            Polygon p;
            for (int k = 0; k < n; ++k) {
                p.push_back(grid ? Pt{static_cast<double>(rng.Int(0, 6)), static_cast<double>(rng.Int(0, 6))}
                                 : Pt{static_cast<double>(rng.Int(0, 1 << 20)) / 1024, static_cast<double>(rng.Int(0, 1 << 20)) / 1024});
            }
            return p;
        };
        cases.push_back({"random #" + std::to_string(i), {ring(static_cast<int>(rng.Int(5, 60)))}, {ring(static_cast<int>(rng.Int(5, 60)))}});
    }
    // Long slanting edges (reaches that overlap many times over, searched
    // through the band grid) and finely divided wavy rings (many reaches
    // near each edge).
    for (int i = 0; i < 2; ++i) {
        const auto ring = [&](int n) {
            Polygon p;
            for (int k = 0; k < n; ++k) p.push_back({static_cast<double>(rng.Int(0, 1 << 20)) / 1024, static_cast<double>(rng.Int(0, 1 << 20)) / 1024});
            return p;
        };
        cases.push_back({"slanting #" + std::to_string(i), {ring(100)}, {ring(80)}});
    }
    // Long lines through the grid of bands: stars whose edges all pass near
    // the centre (many lines in one cell), long slanting edges over the
    // whole coordinate range (the grid's cells clamped at its edges), and
    // combs of nearly parallel slanting edges a fraction of the reach
    // margin apart (boxes just within and just beyond the bands).
    for (int i = 0; i < 2; ++i) {
        const auto star = [&](int points, int step, double r, double cx, double cy) {
            Polygon p;
            for (int k = 0; k < points; ++k) {
                const double t = 2 * 3.14159265358979 * static_cast<double>((k * step) % points) / points;
                p.push_back({cx + r * std::cos(t) + rng.Jitter(kJoinNearRaw), cy + r * std::sin(t) + rng.Jitter(kJoinNearRaw)});
            }
            return p;
        };
        cases.push_back({"star #" + std::to_string(i), {star(101, 50, 400, 0, 0)}, {star(97 - 8 * i, 41, 380, 7.5 * i, 3)}});
    }
    for (int i = 0; i < 2; ++i) {
        const auto ring = [&](int n) {
            Polygon p;
            for (int k = 0; k < n; ++k) p.push_back({static_cast<double>(rng.Int(-32767, 32766)), static_cast<double>(rng.Int(-32767, 32766))});
            return p;
        };
        cases.push_back({"slanting over the range #" + std::to_string(i), {ring(90)}, {ring(70)}});
    }
    for (int i = 0; i < 3; ++i) {
        const double gap = static_cast<double>((i + 1) * 16 * kPathTolerance) / 65536;
        const auto comb = [&](int teeth, double x0, double y0) {
            Polygon p;
            for (int k = 0; k < teeth; ++k) {
                p.push_back({x0 + rng.Jitter(kJoinNearRaw), y0 + 2 * k * gap});
                p.push_back({x0 + 500, y0 + 300 + (2 * k + 1) * gap + rng.Jitter(kJoinNearRaw)});
            }
            return p;
        };
        cases.push_back({"slanting comb #" + std::to_string(i), {comb(40, 0, 0)}, {comb(36, 3, 1.5 * gap)}});
    }
    for (int i = 0; i < 2; ++i) {
        const auto wavy = [](double cx, double cy, int waves, int nodes) {
            Polygon p;
            for (int k = 0; k < nodes; ++k) {
                const double t = -2 * 3.14159265358979 * k / nodes;
                const double r = 10 + 0.6 * std::sin(waves * t);
                p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
            }
            return p;
        };
        cases.push_back({"wavy #" + std::to_string(i), {wavy(0, 0, 50, 1200)}, {wavy(4 + i, 1, 37, 1200)}});
    }
    // Finely divided circles a unit across: every edge shorter than the
    // snapping distance, so that the split and the join move most ends and
    // the crossing search keeps records for most built edges.
    for (int i = 0; i < 2; ++i) {
        const auto circle = [](double cx, double cy, int nodes) {
            Polygon p;
            for (int k = 0; k < nodes; ++k) {
                const double t = -2 * 3.14159265358979 * k / nodes;
                p.push_back({cx + std::cos(t), cy + std::sin(t)});
            }
            return p;
        };
        cases.push_back({"fine circles #" + std::to_string(i), {circle(0, 0, 2000 + 500 * i)}, {circle(0.4 + 0.1 * i, 0.2, 3000)}});
    }
    // Ends just inside, at and just outside the snapping distance of ends of
    // the other operand, apart in x, in y or in both, around centres on a
    // grid of 1/64 unit (1,024 raw units, the columns in which the join
    // looks for ends to move): self-crossing polygons whose vertices pair
    // up across the columns or within one.
    for (int i = 0; i < 24; ++i) {
        const double d = static_cast<double>(kJoinNearRaw - 1 + i % 3) / 65536;
        const int points = static_cast<int>(rng.Int(4, 40));
        Polygon a;
        Polygon b;
        for (int k = 0; k < points; ++k) {
            const Pt c{static_cast<double>(rng.Int(0, 24)) / 64, static_cast<double>(rng.Int(0, 24)) / 64};
            int64_t dx = 0;
            int64_t dy = 0;
            while (dx == 0 && dy == 0) {
                dx = rng.Int(-1, 1);
                dy = rng.Int(-1, 1);
            }
            a.push_back(c);
            b.push_back({c.x + static_cast<double>(dx) * d, c.y + static_cast<double>(dy) * d});
        }
        cases.push_back({"at the snapping distance #" + std::to_string(i), {a}, {b}});
    }
    // Touching squares on a grid.
    {
        JoinCase c{"touching squares", {}, {}};
        for (int k = 0; k < 8; ++k) c.a.push_back(Square(k, k % 2, 1));
        for (int k = 0; k < 8; ++k) c.b.push_back(Square(k + 0.5, (k + 1) % 2, 1, k % 2 == 0));
        cases.push_back(c);
    }
    // At the edge of the coordinate range.
    for (int i = 0; i < 6; ++i) {
        std::vector<Pt> centres{{32766, 32766}, {-32767, 32766}, {32766, -32767}, {-32767, -32767}, {32766, 0}};
        cases.push_back({"extreme #" + std::to_string(i), {Clustered(rng, 8, centres, kJoinNearRaw)},
                         {Sawtooth(rng, 32760, -32000, 40, 0.01, 5, kJoinNearRaw)}});
    }
    return cases;
}

class PathBooleanJoin : public PathLibraryTest {
    // This suite looks into the general engine's passes.
    const GeneralEngineScope general_;
protected:
    void TearDown() override {
        PathBooleanSetPlainSearch(false);
        PathLibraryTest::TearDown();
    }
};

TEST_F(PathBooleanJoin, ShortcutsMatchThePlainSearch) {
    const int compared = ExpectSearchesAgree(JoinTable());
    EXPECT_GT(compared, 300);
}

// Curved outlines whose segments share ends: circles that touch at a
// cardinal point (their arcs meet end to end), that coincide, or that
// share a cardinal point while crossing there, built of four cubic arcs,
// some moved off the shared point by a few raw units. The pairs that share
// an end are answered first as the crossing search answers them.
TEST_F(PathBooleanJoin, CurvedSharedEndsMatchThePlainSearch) {
    SplitMix rng(0xC0DE);
    int compared = 0;
    for (int i = 0; i < 24; ++i) {
        const auto circles = [&](int count) {
            std::vector<std::function<void(PHandle*)>> adds;
            for (int k = 0; k < count; ++k) {
                const double r = static_cast<double>(rng.Int(1, 3));
                const double cx = static_cast<double>(rng.Int(-3, 3)) + (i % 3 == 0 ? rng.Jitter(8) : 0);
                const double cy = static_cast<double>(rng.Int(-3, 3));
                const bool cw = rng.Int(0, 1) == 0;
                adds.push_back([=](PHandle* ph) { AddCircle(ph, cx, cy, r, cw); });
            }
            return adds;
        };
        const auto a = circles(static_cast<int>(rng.Int(2, 5)));
        const auto b = circles(static_cast<int>(rng.Int(1, 4)));
        const auto make = [](const std::vector<std::function<void(PHandle*)>>& adds) {
            PHandle* ph = PHandleNew();
            for (const auto& add : adds) add(ph);
            return ph;
        };
        compared += ExpectSearchesAgreeOn([&] { return make(a); }, [&] { return make(b); }, "circles #" + std::to_string(i));
    }
    EXPECT_EQ(compared, 24 * 6);
}

// Ends the join moves in numbers: flowers whose petals all leave from and
// return to one centre (many ends at one point, moved together as one
// vertex when another flower's centre lies within the snapping distance),
// outlines divided more finely than that distance (edges the split marks
// collapsed, next to ends the join moves), copies of one outline moved by
// less than that distance (coincident edges, every end moved), and chains
// of such copies at the edge of the coordinate range. The join reads the
// ends it has not moved from its sorted copy and the rest from their
// edges: every operation must give what the plain join gives.
TEST_F(PathBooleanJoin, MovedEndsMatchThePlainJoin) {
    SplitMix rng(0x5EED);
    std::vector<JoinCase> cases;
    const auto flower = [&](Pt centre, int petals, double r, int64_t jitter) {
        Polygon p;
        for (int k = 0; k < petals; ++k) {
            const double t = 2 * 3.14159265358979 * k / petals;
            p.push_back({centre.x + rng.Jitter(jitter), centre.y + rng.Jitter(jitter)});
            p.push_back({centre.x + r * std::cos(t), centre.y + r * std::sin(t)});
            p.push_back({centre.x + r * std::cos(t + 0.3), centre.y + r * std::sin(t + 0.3)});
        }
        return p;
    };
    for (int i = 0; i < 12; ++i) {
        const Pt c{static_cast<double>(rng.Int(-8, 8)), static_cast<double>(rng.Int(-8, 8))};
        const int64_t jitter = i % 3 == 0 ? 0 : kJoinNearRaw;
        const Pt d{c.x + rng.Jitter(kJoinNearRaw), c.y + rng.Jitter(kJoinNearRaw)};
        cases.push_back({"flowers #" + std::to_string(i), {flower(c, static_cast<int>(rng.Int(3, 40)), 2, jitter)},
                         {flower(d, static_cast<int>(rng.Int(3, 40)), 1.5, jitter)}});
    }
    const auto fine = [&](Pt centre, double r, int nodes, int64_t jitter) { return FineCircle(rng, centre, r, nodes, jitter); };
    for (int i = 0; i < 8; ++i) {
        const double r = 0.05 + 0.05 * static_cast<double>(i % 4);
        cases.push_back({"fine #" + std::to_string(i), {fine({0, 0}, r, static_cast<int>(rng.Int(40, 400)), i < 4 ? 0 : kJoinNearRaw)},
                         {fine({r / 2, 0.01}, r, static_cast<int>(rng.Int(40, 400)), kJoinNearRaw)}});
    }
    for (int i = 0; i < 12; ++i) {
        const bool extreme = i >= 6;
        const Pt base = extreme ? Pt{32760, -32760} : Pt{0, 0};
        Polygon a;
        for (int k = static_cast<int>(rng.Int(4, 30)); k > 0; --k) {
            a.push_back({base.x + static_cast<double>(rng.Int(-6, 6)), base.y + static_cast<double>(rng.Int(-6, 6))});
        }
        // The copy: every vertex moved by up to a snapping distance, or,
        // chained, each copy moved from the last.
        JoinCase c{(extreme ? "coincident at the range's edge #" : "coincident #") + std::to_string(i), {a}, {}};
        Polygon b = a;
        for (int copy = 0; copy < 1 + i % 3; ++copy) {
            for (Pt& v : b) v = {v.x + rng.Jitter(kJoinNearRaw - 1), v.y + rng.Jitter(kJoinNearRaw - 1)};
            c.b.push_back(b);
        }
        cases.push_back(c);
    }
    const int compared = ExpectSearchesAgree(cases);
    EXPECT_EQ(compared, 32 * 6);
}

// The check that skips the join puts the ends into columns at least 1,024
// raw units wide, widened until there are no more columns than ends, and
// sorts each column by y. Ends of the two operands at and around the
// columns' edges (offsets from the leftmost end of 2^24 to 2^28 raw units,
// the widths a few hundred ends over the whole coordinate range get), moved
// from one another by up to and just beyond the snapping distance, alone
// or in chains; and columns crowded with ends around one x, more and fewer
// than are sorted by insertion, some at one point: every operation must
// give what the plain join gives.
TEST_F(PathBooleanJoin, ColumnEdgesMatchThePlainJoin) {
    SplitMix rng(0xC01);
    std::vector<JoinCase> cases;
    const double left = -32767;
    const auto raw = [](int64_t v) { return static_cast<double>(v) / 65536; };
    const auto offset = [&]() {
        const int64_t choices[] = {0, 1, -1, kJoinNearRaw - 1, -(kJoinNearRaw - 1), kJoinNearRaw, -kJoinNearRaw};
        return choices[rng.Int(0, 6)];
    };
    for (int i = 0; i < 16; ++i) {
        Polygon a{{left, left}};
        Polygon b{{left + 1, left}};
        for (int k = static_cast<int>(rng.Int(12, 40)); k > 0; --k) {
            const int shift = static_cast<int>(rng.Int(24, 28));
            const int64_t column = rng.Int(1, (int64_t{65534} << 16) >> shift);
            Pt c{left + raw(column << shift), static_cast<double>(rng.Int(-32000, 32000))};
            if (k % 4 == 0) c.x = static_cast<double>(rng.Int(-32000, 32000));
            a.push_back(c);
            // A chain: each end moved from the last one.
            for (int link = static_cast<int>(rng.Int(1, i % 3 == 0 ? 3 : 1)); link > 0; --link) {
                int64_t dx = 0;
                int64_t dy = 0;
                while (dx == 0 && dy == 0 && link == 1) {
                    dx = offset();
                    dy = offset();
                }
                c = {c.x + raw(dx), c.y + raw(dy)};
                (link % 2 == 0 ? a : b).push_back(c);
            }
        }
        cases.push_back({"column edges #" + std::to_string(i), {a}, {b}});
    }
    for (int i = 0; i < 12; ++i) {
        // Every other vertex within one column around x = 0 (some at one
        // point), the others 5 units to the right.
        const auto crowded = [&](int points) {
            Polygon p;
            Pt last{0, 0};
            for (int k = 0; k < points; ++k) {
                if (k % 2 == 1) {
                    p.push_back({5, static_cast<double>(rng.Int(0, 64)) / 8});
                    continue;
                }
                if (rng.Int(0, 3) > 0) last = {raw(rng.Int(0, 1000)), static_cast<double>(rng.Int(0, 64)) / 8 + rng.Jitter(kJoinNearRaw)};
                p.push_back(last);
            }
            return p;
        };
        cases.push_back({"crowded column #" + std::to_string(i), {crowded(static_cast<int>(rng.Int(8, 80)))},
                         {crowded(static_cast<int>(rng.Int(8, 80)))}});
    }
    const int compared = ExpectSearchesAgree(cases);
    EXPECT_EQ(compared, 28 * 6);
}

// Outlines divided more finely than the snapping distance, whose edges the
// split marks collapsed and unlinks after the join (runs of them, the
// vertex before each carried along), alone and with copies of themselves
// that coincide or lie within that distance; combs whose ends run down one
// vertical line against their loop order (columns the check sorts whole
// once sorting them by insertion moves too many ends), some of the teeth
// within the snapping distance of one another; and both at the top and
// bottom of the coordinate range. The split then takes the loops' boxes and
// collapsed edges from the join's walk or walks them again: every
// operation must give what the plain join gives.
TEST_F(PathBooleanJoin, CollapsedRunsAndCrowdedColumnsMatchThePlainJoin) {
    SplitMix rng(0x7A11);
    std::vector<JoinCase> cases;
    const auto raw = [](int64_t v) { return static_cast<double>(v) / 65536; };
    const auto fine = [&](Pt centre, double r, int nodes, int64_t jitter) { return FineCircle(rng, centre, r, nodes, jitter); };
    for (int i = 0; i < 12; ++i) {
        const bool extreme = i >= 8;
        const double y = extreme ? (i % 2 == 0 ? 32760 : -32760) : 0;
        const double r = 0.5 + 0.25 * static_cast<double>(i % 4);
        // Edges of a few hundred raw units: well under the snapping distance.
        const int nodes = static_cast<int>(2 * 3.14159265358979 * r * 65536 / static_cast<double>(rng.Int(200, 600)));
        const Polygon a = fine({0, y}, r, nodes, i % 3 == 0 ? 0 : kJoinNearRaw / 4);
        JoinCase c{(extreme ? "fine at the range's edge #" : "fine #") + std::to_string(i), {a}, {}};
        if (i % 2 == 0) {
            // A copy, as it stands or moved by less than the snapping distance.
            Polygon b = a;
            const int64_t shift = i % 4 == 0 ? 0 : kJoinNearRaw - 1;
            for (Pt& v : b) v = {v.x + raw(shift), v.y + rng.Jitter(shift)};
            c.b = {b};
        } else {
            c.b = {fine({r / 3, y + r / 5}, r, nodes / 2, kJoinNearRaw)};
        }
        cases.push_back(c);
    }
    for (int i = 0; i < 12; ++i) {
        const bool extreme = i >= 6;
        const double top = extreme ? (i % 2 == 0 ? 32766 : -32000) : 20;
        const int teeth = static_cast<int>(rng.Int(150, 400));
        const int64_t steps[] = {kJoinNearRaw - 1, kJoinNearRaw, kJoinNearRaw + 1, 3 * kJoinNearRaw};
        const int64_t step = steps[rng.Int(0, 3)];
        // Teeth from the top down: their inner corners on x = 0, moved off it
        // by up to a snapping distance in every other case.
        const auto comb = [&](double x0, double depth) {
            Polygon p{{x0 + depth, top}};
            for (int k = 0; k < teeth; ++k) {
                const double y = top - raw(2 * k * step);
                p.push_back({x0 + rng.Jitter(i % 2 == 0 ? 0 : kJoinNearRaw), y});
                p.push_back({x0 + depth, y - raw(step)});
            }
            p.push_back({x0, top - raw(2 * teeth * step)});
            p.push_back({x0 - 2, top - raw(2 * teeth * step)});
            p.push_back({x0 - 2, top});
            return p;
        };
        cases.push_back({(extreme ? "descending comb at the range's edge #" : "descending comb #") + std::to_string(i), {comb(0, 3)},
                         {comb(rng.Jitter(kJoinNearRaw), -2)}});
    }
    const int compared = ExpectSearchesAgree(cases);
    EXPECT_EQ(compared, 24 * 6);
}

// Outlines of curves divided more finely than the snapping distance: the
// split marks most pieces collapsed and unlinks them once the join is done,
// each unlinking moving the end of the piece before. Petals of fine arcs
// that all leave from and return to one centre put several edges in the
// vertex ring at a collapsed piece's ends; runs of arcs alternately just
// under and just over the distance collapse over several rounds; some lie
// at the edge of the coordinate range. Every operation must give what the
// plain split gives.
TEST_F(PathBooleanJoin, FineCurvesUnlinkAsThePlainSplit) {
    SplitMix rng(0xF1AE);
    // One cubic arc a step: from the current point to `to`, its controls off
    // the chord by up to `bulge` raw units (none for every third arc).
    struct Arc {
        Pt c1, c2, to;
    };
    using Outline = std::pair<Pt, std::vector<Arc>>;
    const auto raw = [](int64_t v) { return static_cast<double>(v) / 65536; };
    const auto arcTo = [&](std::vector<Arc>& arcs, Pt from, Pt to, int64_t bulge, int k) {
        const int64_t b = k % 3 == 0 ? 0 : bulge;
        arcs.push_back({{from.x + (to.x - from.x) / 3 + rng.Jitter(b), from.y + (to.y - from.y) / 3 + rng.Jitter(b)},
                        {from.x + 2 * (to.x - from.x) / 3 + rng.Jitter(b), from.y + 2 * (to.y - from.y) / 3 + rng.Jitter(b)},
                        to});
    };
    // A circle of radius r through `nodes` points, or petals of fine arcs
    // out from the centre and back.
    const auto fineCircle = [&](Pt c, double r, int nodes, int64_t bulge) {
        Outline o{{c.x + r, c.y}, {}};
        Pt at = o.first;
        for (int k = 1; k <= nodes; ++k) {
            const double t = -2 * 3.14159265358979 * k / nodes;
            const Pt to = k == nodes ? o.first : Pt{c.x + r * std::cos(t), c.y + r * std::sin(t)};
            arcTo(o.second, at, to, bulge, k);
            at = to;
        }
        return o;
    };
    const auto petals = [&](Pt c, int count, double r, int64_t step, int64_t bulge) {
        Outline o{c, {}};
        for (int p = 0; p < count; ++p) {
            const double t0 = 2 * 3.14159265358979 * p / count;
            const double t1 = t0 + 3.14159265358979 / count;
            // Out along t0, across, and back along t1, in steps of `step`
            // raw units (every other one a few units longer).
            Pt at = c;
            for (const double t : {t0, t1}) {
                const int steps = static_cast<int>(r * 65536 / static_cast<double>(step));
                for (int k = 1; k <= steps; ++k) {
                    const double d = t == t0 ? raw(step) * k : r - raw(step) * k;
                    const double stretch = k % 2 == 0 ? raw(rng.Int(0, 3)) : 0;
                    const Pt to = k == steps && t == t1 ? c : Pt{c.x + (d + stretch) * std::cos(t), c.y + (d + stretch) * std::sin(t)};
                    arcTo(o.second, at, to, bulge, k);
                    at = to;
                }
            }
        }
        return o;
    };
    std::vector<std::pair<std::string, std::pair<std::vector<Outline>, std::vector<Outline>>>> cases;
    for (int i = 0; i < 16; ++i) {
        const bool extreme = i >= 12;
        const Pt c{extreme ? (i % 2 == 0 ? 32766.5 : -32767.5) : 0, extreme ? 32766.5 : 0};
        const int64_t bulge = static_cast<int64_t>(rng.Int(0, 400));
        const double r = extreme ? 0.4 : 0.5 + 0.1 * static_cast<double>(i % 4);
        const int64_t steps[] = {kJoinNearRaw / 3, kJoinNearRaw - 1, kJoinNearRaw, kJoinNearRaw + 1};
        const int64_t step = steps[i % 4];
        std::vector<Outline> a;
        std::vector<Outline> b;
        switch (i % 3) {
            case 0:  // fine circles crossing one another
                a = {fineCircle(c, r, static_cast<int>(rng.Int(600, 1400)), bulge)};
                b = {fineCircle({c.x + (extreme ? -0.2 : 0.2), c.y - 0.1}, r, static_cast<int>(rng.Int(300, 900)), bulge)};
                break;
            case 1:  // petals through one centre, against a fine circle round it
                a = {petals(c, static_cast<int>(rng.Int(3, 7)), r / 4, step, bulge)};
                b = {fineCircle(c, r / 6, static_cast<int>(rng.Int(200, 700)), bulge)};
                break;
            default:  // two flowers whose centres lie within the distance
                a = {petals(c, static_cast<int>(rng.Int(2, 5)), r / 4, step, bulge)};
                b = {petals({c.x + raw(rng.Jitter(kJoinNearRaw - 1)), c.y + raw(rng.Jitter(kJoinNearRaw - 1))},
                            static_cast<int>(rng.Int(2, 5)), r / 5, steps[(i + 1) % 4], bulge)};
                break;
        }
        cases.push_back({(extreme ? "fine curves at the range's edge #" : "fine curves #") + std::to_string(i), {a, b}});
    }
    const auto make = [](const std::vector<Outline>& outlines) {
        PHandle* ph = PHandleNew();
        for (const auto& [start, arcs] : outlines) {
            PHandleMoveTo(ph, F(start.x), F(start.y));
            for (const Arc& arc : arcs) PHandleCurveTo(ph, F(arc.c1.x), F(arc.c1.y), F(arc.c2.x), F(arc.c2.y), F(arc.to.x), F(arc.to.y));
            PHandleClosePath(ph);
        }
        return ph;
    };
    int compared = 0;
    for (const auto& [label, operands] : cases) {
        const std::vector<Outline>& a = operands.first;
        const std::vector<Outline>& b = operands.second;
        compared += ExpectSearchesAgreeOn([&] { return make(a); }, [&] { return make(b); }, label);
    }
    EXPECT_EQ(compared, 16 * 6);
}

// The ends on the line are joined into single vertices: the sawtooth's
// outline comes back with one node per corner.
TEST_F(PathBooleanJoin, SawtoothKeepsEveryCorner) {
    SplitMix rng(7);
    for (int64_t jitter : {int64_t{0}, int64_t{kPathTolerance}}) {
        PHandle* r = PHandleRemoveOverlap(PathOf({Sawtooth(rng, 0, 0, 500, 0.02, 5, jitter)}), 0);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->contourCount, 1);
        EXPECT_EQ(r->overlapFree, 1);
        // 1,000 teeth corners, the two ends of the straight back and the
        // top corner on the line, and the closing node.
        EXPECT_EQ(r->contours->nodeCount, 1004) << jitter;
        PHandleFreeAll();
    }
}

}  // namespace

// The vertex join alone, on straight loops, against a plain join written out
// here: ends sorted by x, then y, ends at one point in loop order; each end
// not marked collapsed against the ends after it until one lies a snapping
// distance or more to its right, each one near it (not collapsed) moved
// onto it with its whole vertex ring and the rings merged by swapping their
// links. A straight edge keeps its controls on its ends, so a move marks an
// edge collapsed where its two ends come within the snapping distance.
namespace join_order {

using Loops = std::vector<std::vector<std::pair<int32_t, int32_t>>>;
using Merged = std::vector<std::pair<int32_t, int32_t>>;

struct RefEdge {
    int64_t fx, fy, tx, ty;
    size_t next;
    size_t ring;
    bool collapsed = false;
};

bool RefNear(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return std::llabs(ax - bx) < kJoinNearRaw && std::llabs(ay - by) < kJoinNearRaw;
}

std::vector<PathJoinedEdge> ReferenceJoin(const Loops& loops, const Merged& merged, const std::vector<int32_t>& collapsed = {}) {
    std::vector<RefEdge> e;
    for (const auto& points : loops) {
        const size_t first = e.size();
        for (size_t k = 0; k < points.size(); ++k) {
            const auto& to = points[(k + 1) % points.size()];
            e.push_back({points[k].first, points[k].second, to.first, to.second, k + 1 < points.size() ? e.size() + 1 : first, e.size()});
        }
    }
    const auto sameRing = [&](size_t a, size_t b) {
        size_t m = a;
        do {
            if (m == b) return true;
            m = e[m].ring;
        } while (m != a);
        return false;
    };
    const auto merge = [&](size_t a, size_t b) {
        if (!sameRing(a, b)) std::swap(e[a].ring, e[b].ring);
    };
    for (const auto& [a, b] : merged) merge(static_cast<size_t>(a), static_cast<size_t>(b));
    for (const int32_t k : collapsed) e[static_cast<size_t>(k)].collapsed = true;
    std::vector<size_t> order(e.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (e[a].tx != e[b].tx) return e[a].tx < e[b].tx;
        if (e[a].ty != e[b].ty) return e[a].ty < e[b].ty;
        return a < b;
    });
    const auto move = [&](size_t r, int64_t x, int64_t y) {
        size_t m = r;
        do {
            RefEdge& s = e[m];
            s.tx = x;
            s.ty = y;
            RefEdge& f = e[s.next];
            f.fx = x;
            f.fy = y;
            if (RefNear(s.fx, s.fy, s.tx, s.ty)) s.collapsed = true;
            if (s.next != m && RefNear(f.fx, f.fy, f.tx, f.ty)) f.collapsed = true;
            m = s.ring;
        } while (m != r);
    };
    for (size_t i = 0; i < order.size(); ++i) {
        const size_t q = order[i];
        if (e[q].collapsed) continue;
        for (size_t j = i + 1; j < order.size(); ++j) {
            const size_t r = order[j];
            if (e[r].tx - e[q].tx >= kJoinNearRaw) break;
            if (e[r].collapsed || !RefNear(e[q].tx, e[q].ty, e[r].tx, e[r].ty)) continue;
            if (e[r].tx != e[q].tx || e[r].ty != e[q].ty) move(r, e[q].tx, e[q].ty);
            merge(q, r);
        }
    }
    std::vector<PathJoinedEdge> out;
    for (const RefEdge& r : e) out.push_back({static_cast<int32_t>(r.tx), static_cast<int32_t>(r.ty), static_cast<int32_t>(r.ring), r.collapsed});
    return out;
}

struct OrderCase {
    std::string name;
    Loops loops;
    Merged merged;
    std::vector<int32_t> collapsed;
};


// Merges the rings of the ends at each point, as the split leaves them
// where it joined every end there, or, with one chance in `loose`, some of
// them only.
void MergeAtPoints(SplitMix& rng, OrderCase& c, int64_t loose) {
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> at;
    int32_t edge = 0;
    for (const auto& points : c.loops) {
        for (size_t k = 0; k < points.size(); ++k) at[points[(k + 1) % points.size()]].push_back(edge++);
    }
    for (const auto& [point, ends] : at) {
        const bool some = rng.Int(1, loose) == 1;
        for (size_t k = 1; k < ends.size(); ++k) {
            if (some && rng.Int(0, 1) == 0) continue;
            c.merged.push_back({ends[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(k) - 1))], ends[k]});
        }
    }
}

// Loops whose vertices are mostly taken from a few centres: exactly (many
// ends at one point, more than a sort handles by insertion), moved by up to
// a snapping distance (ends the join moves), or stepped along from the last
// vertex by less than that distance (chains of joins); the centres anywhere
// from near the origin to the corners of the coordinate range; copies of
// one loop (coincident edges); and rings merged before the join, as the
// split leaves them, among ends at one point.
std::vector<OrderCase> OrderTable() {
    SplitMix rng(0x71E5);
    std::vector<OrderCase> cases;
    const int64_t corner = int64_t{INT32_MAX} - 4 * kJoinNearRaw;
    for (int i = 0; i < 160; ++i) {
        const int kind = i % 5;
        const bool extreme = i % 4 == 3;
        std::vector<std::pair<int64_t, int64_t>> centres;
        for (int k = static_cast<int>(rng.Int(1, 4)); k > 0; --k) {
            if (extreme) {
                centres.push_back({rng.Int(0, 1) ? corner : -corner, rng.Int(0, 2) == 0 ? 0 : (rng.Int(0, 1) ? corner : -corner)});
            } else {
                centres.push_back({rng.Int(-40, 40) * kJoinNearRaw / 2, rng.Int(-40, 40) * kJoinNearRaw / 2});
            }
        }
        const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        const int64_t far = extreme ? 64 * kJoinNearRaw : int64_t{1} << 22;
        std::pair<int64_t, int64_t> last{0, 0};
        const auto vertex = [&]() -> std::pair<int32_t, int32_t> {
            const auto& c = centres[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(centres.size()) - 1))];
            const int64_t pick = rng.Int(0, 9);
            if (pick < 4 || kind == 0) {
                last = c;
            } else if (pick < 6 && kind != 1) {
                last = {c.first + rng.Int(-kJoinNearRaw, kJoinNearRaw), c.second + rng.Int(-kJoinNearRaw, kJoinNearRaw)};
            } else if (pick < 8 && kind >= 2) {
                last = {last.first + rng.Int(-kJoinNearRaw + 1, kJoinNearRaw - 1), last.second + rng.Int(-kJoinNearRaw + 1, kJoinNearRaw - 1)};
            } else {
                last = {c.first + rng.Int(-far, far), c.second + rng.Int(-far, far)};
            }
            return {clamp(last.first), clamp(last.second)};
        };
        OrderCase c{"clusters #" + std::to_string(i), {}, {}, {}};
        for (int l = static_cast<int>(rng.Int(1, 6)); l > 0; --l) {
            std::vector<std::pair<int32_t, int32_t>> points;
            for (int k = static_cast<int>(rng.Int(2, kind == 0 ? 60 : 30)); k > 0; --k) points.push_back(vertex());
            c.loops.push_back(points);
            // Copies: coincident edges, exactly or moved by up to a
            // snapping distance.
            if (kind == 3 && rng.Int(0, 1) == 0) {
                for (auto& [x, y] : points) {
                    x = clamp(int64_t{x} + rng.Int(-kJoinNearRaw + 1, kJoinNearRaw - 1) * (i % 2));
                    y = clamp(int64_t{y} + rng.Int(-kJoinNearRaw + 1, kJoinNearRaw - 1) * (i % 2));
                }
                c.loops.push_back(points);
            }
        }
        // Rings merged among ends at one point: the end of edge k is
        // vertex k + 1 of its loop.
        std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> at;
        int32_t edge = 0;
        for (const auto& points : c.loops) {
            for (size_t k = 0; k < points.size(); ++k) at[points[(k + 1) % points.size()]].push_back(edge++);
        }
        for (const auto& [point, ends] : at) {
            for (size_t k = 1; k < ends.size(); ++k) {
                if (rng.Int(0, 2) == 0) c.merged.push_back({ends[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(k) - 1))], ends[k]});
            }
        }
        cases.push_back(c);
    }
    // Piles: hundreds of ends at a few points and the rest anywhere in a
    // stretch from a few snapping distances to the whole coordinate range
    // (keys that differ in few bits and in all of them), too many for the
    // join's check to follow, so that the join sorts every end.
    for (int i = 0; i < 12; ++i) {
        const int64_t span = i % 3 == 0 ? 8 * kJoinNearRaw : (i % 3 == 1 ? int64_t{1} << 24 : int64_t{1} << 32);
        const auto anywhere = [&]() -> std::pair<int32_t, int32_t> {
            return {static_cast<int32_t>(std::clamp<int64_t>(rng.Int(-span / 2, span / 2 - 1), INT32_MIN, INT32_MAX)),
                    static_cast<int32_t>(std::clamp<int64_t>(rng.Int(-span / 2, span / 2 - 1), INT32_MIN, INT32_MAX))};
        };
        std::vector<std::pair<int32_t, int32_t>> centres;
        for (int k = static_cast<int>(rng.Int(1, 3)); k > 0; --k) centres.push_back(anywhere());
        OrderCase c{"piles #" + std::to_string(i), {}, {}, {}};
        for (int l = static_cast<int>(rng.Int(4, 8)); l > 0; --l) {
            std::vector<std::pair<int32_t, int32_t>> points;
            for (int k = static_cast<int>(rng.Int(60, 120)); k > 0; --k) {
                points.push_back(rng.Int(0, 2) == 0 ? anywhere() : centres[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(centres.size()) - 1))]);
            }
            c.loops.push_back(points);
        }
        MergeAtPoints(rng, c, 2);
        cases.push_back(c);
    }
    return cases;
}

// Ends the split left joined, most of them, with a few clusters it did not
// join among them: the join visits only the ends that lie between a
// cluster's leftmost and rightmost x, and must do all that it does over
// every end. Vertices on a grid whose step is just over or under a
// snapping distance and the column width (1,024 raw units) the join's
// check uses, shared by several loops (ends at one point, their rings
// merged); clusters moved off the grid by up to a snapping distance, chains
// of vertices each less than that from the last (a cluster over several
// columns, which the joined ends between them in x may stop a scan in);
// copies of a loop (coincident edges); edges marked collapsed; and the
// same at the corners of the coordinate range.
std::vector<OrderCase> SparseClusterTable() {
    SplitMix rng(0xC1A5);
    std::vector<OrderCase> cases;
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (int i = 0; i < 160; ++i) {
        const int64_t steps[] = {kJoinNearRaw - 1, kJoinNearRaw, kJoinNearRaw + 1, 1023, 1024, 1025, 2 * kJoinNearRaw, 3 * kJoinNearRaw / 2};
        const int64_t stepX = steps[rng.Int(0, 7)];
        const int64_t stepY = steps[rng.Int(0, 7)];
        const int64_t cells = rng.Int(4, 64);
        const bool extreme = i % 4 == 3;
        const int64_t ox = extreme ? (rng.Int(0, 1) ? int64_t{INT32_MAX} - cells * stepX : int64_t{INT32_MIN}) : rng.Int(-1 << 20, 1 << 20);
        const int64_t oy = extreme ? (rng.Int(0, 1) ? int64_t{INT32_MAX} - cells * stepY : int64_t{INT32_MIN}) : rng.Int(-1 << 20, 1 << 20);
        const auto gridPoint = [&]() -> std::pair<int64_t, int64_t> { return {ox + rng.Int(0, cells) * stepX, oy + rng.Int(0, cells) * stepY}; };
        std::pair<int64_t, int64_t> last = gridPoint();
        const int64_t hot = rng.Int(0, 3);  // how often a vertex leaves the grid
        OrderCase c{"sparse clusters #" + std::to_string(i), {}, {}, {}};
        for (int l = static_cast<int>(rng.Int(2, 8)); l > 0; --l) {
            std::vector<std::pair<int32_t, int32_t>> points;
            for (int k = static_cast<int>(rng.Int(2, 24)); k > 0; --k) {
                const int64_t pick = rng.Int(0, 39);
                if (pick < hot) {
                    last = {last.first + rng.Int(-kJoinNearRaw + 1, kJoinNearRaw - 1), last.second + rng.Int(-kJoinNearRaw + 1, kJoinNearRaw - 1)};
                } else if (pick < 2 * hot) {
                    const auto g = gridPoint();
                    last = {g.first + rng.Int(-kJoinNearRaw, kJoinNearRaw), g.second + rng.Int(-kJoinNearRaw, kJoinNearRaw)};
                } else {
                    last = gridPoint();
                }
                points.push_back({clamp(last.first), clamp(last.second)});
            }
            c.loops.push_back(points);
            if (rng.Int(0, 5) == 0) c.loops.push_back(points);
        }
        MergeAtPoints(rng, c, 8);
        int32_t edges = 0;
        for (const auto& points : c.loops) edges += static_cast<int32_t>(points.size());
        for (int32_t k = 0; k < edges; ++k) {
            if (rng.Int(0, 15) == 0) c.collapsed.push_back(k);
        }
        cases.push_back(c);
    }
    return cases;
}

// Ends that run down one vertical line against their loop order, as many
// as the check sorts whole once sorting them by insertion moves too many
// of them: steps just under, at and over the snapping distance, some ends
// repeated (ends at one point) or moved off the line by up to that
// distance, at the top and bottom of the coordinate range in y (the check's
// sort keys hold y beside the column) and in x; rings merged at some
// points and edges marked collapsed.
std::vector<OrderCase> DescendingLineTable() {
    SplitMix rng(0xDE5C);
    std::vector<OrderCase> cases;
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (int i = 0; i < 48; ++i) {
        const int64_t steps[] = {kJoinNearRaw - 1, kJoinNearRaw, kJoinNearRaw + 1, 1, 0};
        const int64_t step = steps[rng.Int(0, 4)];
        const int ends = static_cast<int>(rng.Int(100, 900));
        const int64_t span = std::max<int64_t>(step, 1) * ends;
        const int64_t corner = int64_t{INT32_MAX} - span - 4 * kJoinNearRaw;
        const int64_t x = i % 4 == 0 ? INT32_MIN : (i % 4 == 1 ? int64_t{INT32_MAX} : rng.Int(-1 << 20, 1 << 20));
        const int64_t top = i % 3 == 0 ? int64_t{INT32_MAX} : (i % 3 == 1 ? -corner : rng.Int(-1 << 20, 1 << 20));
        OrderCase c{"descending line #" + std::to_string(i), {}, {}, {}};
        for (int l = static_cast<int>(rng.Int(1, 3)); l > 0; --l) {
            std::vector<std::pair<int32_t, int32_t>> points;
            int64_t y = top - rng.Int(0, kJoinNearRaw);
            for (int k = 0; k < ends; ++k) {
                const int64_t pick = rng.Int(0, 9);
                const int64_t dx = pick == 0 ? rng.Int(-kJoinNearRaw, kJoinNearRaw) : 0;
                points.push_back({clamp(x + dx), clamp(y)});
                if (pick != 1) y -= step;
            }
            // Back up the line well away from it.
            points.push_back({clamp(x + (x > 0 ? -(int64_t{1} << 24) : int64_t{1} << 24)), clamp(y)});
            c.loops.push_back(points);
        }
        MergeAtPoints(rng, c, 4);
        int32_t edges = 0;
        for (const auto& points : c.loops) edges += static_cast<int32_t>(points.size());
        for (int32_t k = 0; k < edges; ++k) {
            if (rng.Int(0, 31) == 0) c.collapsed.push_back(k);
        }
        cases.push_back(c);
    }
    return cases;
}

// Most edges marked collapsed, as the split leaves an outline divided more
// finely than the snapping distance: their ends lie among clusters of ends
// of edges not marked (each within that distance of several others, or
// stepped along in chains of near ends), at points shared by many edges
// (copies of a loop), in loops all of whose edges are marked or all but
// one, near the origin and at the corners of the coordinate range; rings
// merged at some points.
std::vector<OrderCase> LyingEndsTable() {
    SplitMix rng(0x1D1E);
    std::vector<OrderCase> cases;
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int64_t corner = int64_t{INT32_MAX} - 2 * kJoinNearRaw;
    for (int i = 0; i < 96; ++i) {
        const bool extreme = i % 4 == 3;
        std::vector<std::pair<int64_t, int64_t>> centres;
        for (int k = static_cast<int>(rng.Int(1, 5)); k > 0; --k) {
            if (extreme) {
                centres.push_back({rng.Int(0, 1) ? corner : -corner, rng.Int(0, 1) ? corner : -corner});
            } else {
                centres.push_back({rng.Int(-8, 8) * kJoinNearRaw, rng.Int(-8, 8) * kJoinNearRaw});
            }
        }
        // One edge in `every` is left unmarked (none where every is 0).
        const int64_t everies[] = {2, 3, 0, 1 << 20};
        const int64_t every = everies[i % 4];
        OrderCase c{"lying ends #" + std::to_string(i), {}, {}, {}};
        std::pair<int64_t, int64_t> last = centres[0];
        for (int l = static_cast<int>(rng.Int(1, 6)); l > 0; --l) {
            std::vector<std::pair<int32_t, int32_t>> points;
            for (int k = static_cast<int>(rng.Int(3, 40)); k > 0; --k) {
                const auto& at = centres[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(centres.size()) - 1))];
                const int64_t pick = rng.Int(0, 5);
                if (pick == 0) {
                    last = at;
                } else if (pick < 3) {
                    last = {at.first + rng.Int(-kJoinNearRaw, kJoinNearRaw), at.second + rng.Int(-kJoinNearRaw, kJoinNearRaw)};
                } else if (pick < 5) {
                    last = {last.first + rng.Int(-kJoinNearRaw / 3, kJoinNearRaw / 3), last.second + rng.Int(-kJoinNearRaw / 3, kJoinNearRaw / 3)};
                } else {
                    last = {at.first + rng.Int(-64, 64) * kJoinNearRaw, at.second + rng.Int(-64, 64) * kJoinNearRaw};
                }
                points.push_back({clamp(last.first), clamp(last.second)});
            }
            c.loops.push_back(points);
            if (rng.Int(0, 3) == 0) c.loops.push_back(points);
        }
        MergeAtPoints(rng, c, 4);
        int32_t edges = 0;
        for (const auto& points : c.loops) edges += static_cast<int32_t>(points.size());
        for (int32_t k = 0; k < edges; ++k) {
            if (every == 0 || rng.Int(0, every - 1) != 0) c.collapsed.push_back(k);
        }
        cases.push_back(c);
    }
    return cases;
}

// Ends on and about the borders of the check's columns (1,024 raw units
// wide from the leftmost x of the loops, a vertex of the first loop here,
// or 2,048 where the loops have fewer edges than columns), and pairs of
// ends a snapping distance apart, one raw unit less or none, across a
// border or within one column; the columns at the left and the right end
// of the coordinate range, the ends near its top or bottom in y (the least
// and greatest sort keys); runs of ends down one column against their sort
// order, a few at a time (sorted by insertion, some moved to the start of
// the first column, before every other end); rings merged at some points
// and some edges marked collapsed.
std::vector<OrderCase> ColumnBorderTable() {
    SplitMix rng(0xB0DE);
    std::vector<OrderCase> cases;
    const int64_t near = kJoinNearRaw;
    const int64_t steps[] = {-near, -near + 1, -1, 0, 1, near - 1, near};
    for (int i = 0; i < 144; ++i) {
        const int64_t columns = rng.Int(2, 24);
        const int64_t span = columns * 1024;
        const int64_t left = i % 4 == 0 ? int64_t{INT32_MIN} : (i % 4 == 1 ? int64_t{INT32_MAX} - span : rng.Int(-1 << 24, 1 << 24));
        const int64_t rows = 16 * near;
        const int64_t bottom = i % 3 == 0 ? int64_t{INT32_MIN} : (i % 3 == 1 ? int64_t{INT32_MAX} - rows : rng.Int(-1 << 24, 1 << 24));
        // Every end within the columns and rows: the anchor at left stays
        // the leftmost.
        const auto inside = [&](int64_t x, int64_t y) -> std::pair<int32_t, int32_t> {
            return {static_cast<int32_t>(std::clamp(x, left, left + span)), static_cast<int32_t>(std::clamp(y, bottom, bottom + rows))};
        };
        const auto border = [&] { return left + rng.Int(1, columns - 1) * 1024; };
        std::pair<int64_t, int64_t> last{left, bottom + rng.Int(0, rows)};
        OrderCase c{"column borders #" + std::to_string(i), {}, {}, {}};
        for (int l = static_cast<int>(rng.Int(1, 5)); l > 0; --l) {
            std::vector<std::pair<int32_t, int32_t>> points;
            if (c.loops.empty()) points.push_back(inside(last.first, last.second));
            for (int k = static_cast<int>(rng.Int(3, 24)); k > 0; --k) {
                const int64_t pick = rng.Int(0, 9);
                if (pick < 3) {
                    // On a border or about it.
                    last = {border() + steps[rng.Int(0, 6)], bottom + rng.Int(0, rows)};
                } else if (pick < 6) {
                    // A step from the last end, in x, in y or in both.
                    last = {last.first + steps[rng.Int(0, 6)], last.second + steps[rng.Int(0, 6)]};
                } else if (pick < 8) {
                    // Down one column against the sort order.
                    const int64_t x = rng.Int(0, 1) ? border() + steps[rng.Int(0, 6)] : left + rng.Int(0, 3);
                    int64_t y = bottom + rng.Int(near, rows);
                    for (int m = static_cast<int>(rng.Int(2, 5)); m > 1; --m) {
                        points.push_back(inside(x + rng.Int(-1, 1), y));
                        y -= std::max<int64_t>(1, std::llabs(steps[rng.Int(0, 6)]));
                    }
                    last = {x, y};
                } else {
                    last = {left + rng.Int(0, span), bottom + rng.Int(0, rows)};
                }
                points.push_back(inside(last.first, last.second));
            }
            c.loops.push_back(points);
        }
        MergeAtPoints(rng, c, 4);
        int32_t edges = 0;
        for (const auto& points : c.loops) edges += static_cast<int32_t>(points.size());
        for (int32_t k = 0; k < edges; ++k) {
            if (rng.Int(0, 11) == 0) c.collapsed.push_back(k);
        }
        cases.push_back(c);
    }
    return cases;
}

}  // namespace join_order

// Ends at one point are taken in loop order whichever way the join runs:
// the join alone, its search and its plain scan, against the plain join
// written out in the test, edge by edge (its end, the next edge of its
// vertex ring, whether it was marked collapsed).
void ExpectJoinsAsReference(const std::vector<join_order::OrderCase>& cases) {
    for (const join_order::OrderCase& c : cases) {
        const std::vector<PathJoinedEdge> want = join_order::ReferenceJoin(c.loops, c.merged, c.collapsed);
        for (bool plain : {false, true}) {
            PathBooleanSetPlainSearch(plain);
            const std::vector<PathJoinedEdge> got = PathBooleanJoinForTesting(c.loops, c.merged, c.collapsed);
            PathBooleanSetPlainSearch(false);
            ASSERT_EQ(got.size(), want.size()) << c.name;
            const auto same = [](const PathJoinedEdge& a, const PathJoinedEdge& b) {
                return a.x == b.x && a.y == b.y && a.ring == b.ring && a.collapsed == b.collapsed;
            };
            const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), same);
            if (g != got.end()) {
                ADD_FAILURE() << c.name << (plain ? ", plain" : "") << ", edge " << (g - got.begin()) << ": end (" << g->x << ", " << g->y
                              << "), ring " << g->ring << ", collapsed " << g->collapsed << "; want (" << w->x << ", " << w->y << "), ring "
                              << w->ring << ", collapsed " << w->collapsed;
            }
        }
    }
}

TEST_F(PathBooleanJoin, EqualEndsJoinInLoopOrder) {
    const std::vector<join_order::OrderCase> cases = join_order::OrderTable();
    int bigClusters = 0;
    for (const join_order::OrderCase& c : cases) {
        std::map<std::pair<int32_t, int32_t>, int> ties;
        for (const auto& points : c.loops) {
            for (const auto& p : points) ++ties[p];
        }
        for (const auto& [p, count] : ties) bigClusters += count > 16 ? 1 : 0;
    }
    EXPECT_GT(bigClusters, 20);
    ExpectJoinsAsReference(cases);
}

// The join run only over the clusters of ends the split left apart, and the
// joined ends between them in x, against the plain join written out here.
TEST_F(PathBooleanJoin, SparseClustersJoinAsEveryEnd) { ExpectJoinsAsReference(join_order::SparseClusterTable()); }

// Ends down one vertical line against their loop order, sorted whole by the
// check, against the plain join written out here.
TEST_F(PathBooleanJoin, DescendingLineJoinsAsEveryEnd) { ExpectJoinsAsReference(join_order::DescendingLineTable()); }

// Ends of edges marked collapsed among clusters of ends of edges not
// marked, against the plain join written out here.
TEST_F(PathBooleanJoin, LyingEndsJoinAsEveryEnd) { ExpectJoinsAsReference(join_order::LyingEndsTable()); }

// Ends on and about the check's column borders, at the ends of the
// coordinate range and taken against their sort order, against the plain
// join written out here.
TEST_F(PathBooleanJoin, ColumnBorderEndsJoinAsEveryEnd) { ExpectJoinsAsReference(join_order::ColumnBorderTable()); }

}  // namespace iw::test
