#include "Core/Geometry/Winding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <span>
#include <string>

#include "PathTestUtil.h"
#include "tests/support/PolygonCrossings.h"

namespace iw::test {
namespace {

class WindingTest : public PathLibraryTest {};

TEST_F(WindingTest, SquareWindings) {
    PHandle* cw = PathOf({Square(0, 0, 10, true)});
    PHandle* ccw = PathOf({Square(0, 0, 10, false)});
    EXPECT_EQ(ContourWinding(cw->contours, F(5), F(5)), 1);
    EXPECT_EQ(ContourWinding(ccw->contours, F(5), F(5)), -1);
    EXPECT_EQ(ContourWinding(cw->contours, F(-1), F(5)), 0);
    EXPECT_EQ(ContourWinding(cw->contours, F(50), F(50)), 0);
    EXPECT_EQ(ContourDirection(cw->contours), kOrientPositive);
    EXPECT_EQ(ContourDirection(ccw->contours), kOrientNegative);
    PHandle* two = PathOf({Square(0, 0, 10), Square(5, 5, 10)});
    EXPECT_EQ(PHandleWinding(two, F(7), F(7)), 2);
    EXPECT_EQ(PHandleWinding(two, F(2), F(2)), 1);
    EXPECT_EQ(PHandleDirection(two), kOrientPositive);
    PHandle* mixed = PathOf({Square(0, 0, 10, true), Square(20, 0, 10, false)});
    EXPECT_EQ(PHandleDirection(mixed), kOrientUndetermined);
    EXPECT_EQ(PHandleDirection(PHandleNew()), kOrientUndetermined);
}

// Windings and corner tests over the whole 16.16 range: edges tens of
// thousands of units long, whose ends differ by more than a Fixed holds, and
// points a tolerance away from them.
// The faces either side of straight segments, counted exactly. A spike of
// vertices within a tenth of a unit leaves slivers 0.0016 units wide that
// probes a tolerance out step over: the outline below was traced from a
// resolved arrangement (a thin wedge at the left end, winding -1, a sliver
// of +1 and a small triangle of +1 at the right end).
TEST_F(WindingTest, StraightSidesOfThinFaces) {
    const Polygon loop = {{3.02182, 19.95070},  {2.98056, 20.00920},  {-9.02087, 11.04660}, {-9.04688, 9.21704},
                          {-9.04974, 9.01489},  {-9.04897, 10.99590}, {-9.04688, 9.21704},  {-9.04657, 8.96098},
                          {2.98056, 20.00920},  {3.02229, 20.03551}};
    PHandle* ph = PathOf({loop});
    const WindingIndex index(ph);
    const int16_t expected[10][2] = {{1, 0},  {0, -1}, {0, -1}, {1, 0}, {1, 0},
                                     {1, 0},  {0, -1}, {0, -1}, {1, 0}, {1, 0}};
    for (size_t i = 0; i < loop.size(); ++i) {
        const Pt& a = loop[i];
        const Pt& b = loop[(i + 1) % loop.size()];
        int16_t right = 7;
        int16_t left = 7;
        ASSERT_TRUE(index.StraightSides({F(a.x), F(a.y)}, {F(b.x), F(b.y)}, right, left)) << i;
        EXPECT_EQ(right, expected[i][0]) << "edge " << i;
        EXPECT_EQ(left, expected[i][1]) << "edge " << i;
    }
    // Too short to tell.
    int16_t right = 0;
    int16_t left = 0;
    EXPECT_FALSE(index.StraightSides({F(1), F(1)}, {F(1) + 1, F(1) - 1}, right, left));
}

// Seeded random self-crossing polygons (off any grid, so that no vertex
// lies on another edge), against the winding a few raw units either side of
// each edge's middle (where that agrees with the winding ten times as far
// out, so that no other edge lies between).
TEST_F(WindingTest, StraightSidesAgreeWithNearbyWindings) {
    std::mt19937 rng(0x51DE5);
    std::uniform_int_distribution<int> raw(-20 * 65536, 20 * 65536);
    const auto coord = [&raw](std::mt19937& r) { return raw(r) / 65536.0; };
    int checked = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<Polygon> polys;
        for (int k = 1 + round % 3; k > 0; --k) {
            Polygon p;
            for (int i = 3 + round % 6; i > 0; --i) p.push_back({double(coord(rng)), double(coord(rng))});
            polys.push_back(p);
        }
        PHandle* ph = PathOf(polys);
        const WindingIndex index(ph);
        for (const Polygon& p : polys) {
            for (size_t i = 0; i < p.size(); ++i) {
                const FixedPoint a{F(p[i].x), F(p[i].y)};
                const FixedPoint b{F(p[(i + 1) % p.size()].x), F(p[(i + 1) % p.size()].y)};
                int16_t right = 0;
                int16_t left = 0;
                if (!index.StraightSides(a, b, right, left)) continue;
                const double dx = FixedToDouble(b.x) - FixedToDouble(a.x);
                const double dy = FixedToDouble(b.y) - FixedToDouble(a.y);
                const double len = std::hypot(dx, dy);
                const double mx = (FixedToDouble(a.x) + FixedToDouble(b.x)) / 2;
                const double my = (FixedToDouble(a.y) + FixedToDouble(b.y)) / 2;
                // Right of travel with y up: (dy, -dx).
                const auto at = [&](double d) {
                    return std::pair<int16_t, int16_t>{
                        PHandleWinding(ph, F(mx + d * dy / len), F(my - d * dx / len)),
                        PHandleWinding(ph, F(mx - d * dy / len), F(my + d * dx / len))};
                };
                const auto nearSides = at(8.0 / 65536);
                if (nearSides != at(80.0 / 65536)) continue;
                EXPECT_EQ(right, nearSides.first) << round << " edge " << i;
                EXPECT_EQ(left, nearSides.second) << round << " edge " << i;
                ++checked;
            }
        }
        PathLibraryReset();
    }
    EXPECT_GT(checked, 1500);
}

// The windings right and left of the straight segment a-b counted over
// every edge of the polygons, one by one: along the line across the middle
// of the segment's longer extent, each edge crossing it counts its half
// count (2 between its ends, 1 at an end, signed by its direction) where
// its crossing lies before the segment's own, and into the far side's
// count also where it lies at the same place; crossings are compared as
// exact fractions.
std::pair<int, int> ExactSides(const std::vector<std::vector<FixedPoint>>& polys, FixedPoint a, FixedPoint b) {
    const int64_t dx = int64_t{b.x} - a.x;
    const int64_t dy = int64_t{b.y} - a.y;
    const bool alongY = std::llabs(dy) >= std::llabs(dx);
    const auto u = [alongY](FixedPoint p) { return int64_t{alongY ? p.x : p.y}; };
    const auto v = [alongY](FixedPoint p) { return int64_t{alongY ? p.y : p.x}; };
    const int64_t at = v(a) + (alongY ? dy : dx) / 2;
    // u at the crossing as num / den, den > 0.
    const auto crossing = [&](FixedPoint p, FixedPoint q, __int128& num, int64_t& den) {
        den = v(q) - v(p);
        num = static_cast<__int128>(u(p)) * den + static_cast<__int128>(at - v(p)) * (u(q) - u(p));
        if (den < 0) {
            num = -num;
            den = -den;
        }
    };
    __int128 ownNum = 0;
    int64_t ownDen = 1;
    crossing(a, b, ownNum, ownDen);
    int before = 0;
    int same = 0;
    // The loop is written out plainly (no helper calls per edge): the
    // sanitized tests compile it unoptimised, and it runs for every edge of
    // every query.
    const int64_t ownDenW = ownDen;
    for (const auto& poly : polys) {
        const FixedPoint* pts = poly.data();
        const size_t n = poly.size();
        for (size_t i = 0; i < n; ++i) {
            const FixedPoint p = pts[i];
            const FixedPoint q = pts[i + 1 == n ? 0 : i + 1];
            const int64_t vp = alongY ? p.y : p.x;
            const int64_t vq = alongY ? q.y : q.x;
            const int64_t lo = vp < vq ? vp : vq;
            const int64_t hi = vp < vq ? vq : vp;
            if (at < lo || at > hi || lo == hi) continue;
            const int half = (at > lo && at < hi) ? 2 : 1;
            const int t = vq > vp ? half : -half;
            const int64_t up = alongY ? p.x : p.y;
            const int64_t uq = alongY ? q.x : q.y;
            int64_t den = vq - vp;
            __int128 num = static_cast<__int128>(up) * den + static_cast<__int128>(at - vp) * (uq - up);
            if (den < 0) {
                num = -num;
                den = -den;
            }
            const __int128 l = num * ownDenW;
            const __int128 r = ownNum * den;
            if (l < r) before += t;
            else if (l == r) same += t;
        }
    }
    // Along a line of x the count runs the other way (see StraightSides).
    if (!alongY) {
        before = -before;
        same = -same;
    }
    const int low = before / 2;
    const int high = (before + same) / 2;
    const bool lowOnLeft = alongY ? dy > 0 : dx < 0;
    return lowOnLeft ? std::pair<int, int>{high, low} : std::pair<int, int>{low, high};
}

// The index's straight side counts from a to b against every edge counted
// (where the index declines, every edge must give none); label names the
// case in failures, checked counts the answers compared.
void ExpectStraightSides(const WindingIndex& index, const std::vector<std::vector<FixedPoint>>& polys, FixedPoint a,
                         FixedPoint b, const std::string& label, int& checked) {
    int16_t right = 0;
    int16_t left = 0;
    const auto expected = ExactSides(polys, a, b);
    if (!index.StraightSides(a, b, right, left)) {
        EXPECT_EQ(expected, (std::pair<int, int>{0, 0})) << label;
        return;
    }
    EXPECT_EQ(right, expected.first) << label;
    EXPECT_EQ(left, expected.second) << label;
    ++checked;
}

// ExpectStraightSides for each of the segments on one index, each failure
// labelled with the segment's place.
void ExpectStraightSidesOfEach(const WindingIndex& index, const std::vector<std::vector<FixedPoint>>& polys,
                               const std::vector<std::pair<FixedPoint, FixedPoint>>& segments, const std::string& label,
                               int& checked) {
    for (size_t j = 0; j < segments.size(); ++j) {
        ExpectStraightSides(index, polys, segments[j].first, segments[j].second, label + " segment " + std::to_string(j), checked);
    }
}

// The polygons' points in fixed point, as the path made from them holds
// them.
std::vector<std::vector<FixedPoint>> FixedPolygons(const std::vector<Polygon>& polys) {
    std::vector<std::vector<FixedPoint>> out;
    for (const Polygon& p : polys) {
        out.emplace_back();
        for (const Pt& q : p) out.back().push_back({F(q.x), F(q.y)});
    }
    return out;
}

// The polygons' vertices, and their bounds.
std::vector<FixedPoint> VerticesOf(const std::vector<std::vector<FixedPoint>>& polys, FixedRect& bounds) {
    std::vector<FixedPoint> vertices;
    bounds = FixedRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& p : polys) {
        for (const FixedPoint& v : p) {
            vertices.push_back(v);
            bounds = FixedRect{std::min(bounds.x0, v.x), std::min(bounds.y0, v.y), std::max(bounds.x1, v.x), std::max(bounds.y1, v.y)};
        }
    }
    return vertices;
}

// n points anywhere in the square of side size from (x0, y0), in the order
// drawn.
Polygon RandomPolygon(std::mt19937& rng, int n, double x0, double y0, double size) {
    std::uniform_real_distribution<double> unit(0, 1);
    Polygon p;
    for (int i = 0; i < n; ++i) p.push_back({x0 + size * unit(rng), y0 + size * unit(rng)});
    return p;
}

// Every edge of the polygons, each way round.
std::vector<std::pair<FixedPoint, FixedPoint>> EdgesBothWays(const std::vector<std::vector<FixedPoint>>& polys) {
    std::vector<std::pair<FixedPoint, FixedPoint>> edges;
    for (const auto& p : polys) {
        for (size_t i = 0; i < p.size(); ++i) {
            edges.emplace_back(p[i], p[(i + 1) % p.size()]);
            edges.emplace_back(p[(i + 1) % p.size()], p[i]);
        }
    }
    return edges;
}

// count rectangles with corners on whole units from 0 to cells and sides
// of 1 to sides units, two in three clockwise.
void AddGridSquares(std::mt19937& rng, int count, int cells, int sides, std::vector<Polygon>& polys) {
    std::uniform_int_distribution<int> cell(0, cells);
    std::uniform_int_distribution<int> side(1, sides);
    for (int k = 0; k < count; ++k) {
        const double x = cell(rng);
        const double y = cell(rng);
        const double w = side(rng);
        const double h = side(rng);
        polys.push_back(k % 3 != 0 ? Polygon{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}
                                   : Polygon{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
    }
}

// Long edges across the whole shape: a zigzag of zigCount points between
// x = 0 and 100 at random heights, then one of tallCount points between
// y = -1 and 101.
void AddLongEdges(std::mt19937& rng, int zigCount, int tallCount, std::vector<Polygon>& polys) {
    std::uniform_real_distribution<double> unit(0, 1);
    Polygon zig;
    for (int i = 0; i < zigCount; ++i) zig.push_back({i % 2 == 0 ? 0.0 : 100.0, 100 * unit(rng)});
    Polygon tall;
    for (int i = 0; i < tallCount; ++i) tall.push_back({100 * unit(rng), i % 2 == 0 ? -1.0 : 101.0});
    polys.push_back(zig);
    polys.push_back(tall);
}

// Polygons reaching to the ends of the coordinate range: n random points
// over it, its outline and a diamond touching the middle of each side.
void AddExtremePolygons(std::mt19937& rng, int n, std::vector<Polygon>& polys) {
    polys.push_back(RandomPolygon(rng, n, -32760, -32760, 65520));
    polys.push_back({{-32760, -32760}, {-32760, 32760}, {32760, 32760}, {32760, -32760}});
    polys.push_back({{-32760, 0}, {0, 32760}, {32760, 0}, {0, -32760}});
}

// Adds count segments from vertices to random points, and count between
// two random points, the points over the bounds and a fifth beyond them.
void AddRandomQueries(std::mt19937& rng, const std::vector<FixedPoint>& vertices, const FixedRect& bounds, int count,
                      std::vector<std::pair<FixedPoint, FixedPoint>>& segments) {
    const auto widened = [](Fixed lo, Fixed hi, bool upper) {
        const int64_t margin = (int64_t{hi} - lo) / 5;
        return static_cast<Fixed>(std::clamp<int64_t>(upper ? int64_t{hi} + margin : int64_t{lo} - margin, INT32_MIN, INT32_MAX));
    };
    std::uniform_int_distribution<Fixed> xs(widened(bounds.x0, bounds.x1, false), widened(bounds.x0, bounds.x1, true));
    std::uniform_int_distribution<Fixed> ys(widened(bounds.y0, bounds.y1, false), widened(bounds.y0, bounds.y1, true));
    std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
    for (int q = 0; q < count; ++q) segments.emplace_back(vertices[pick(rng)], FixedPoint{xs(rng), ys(rng)});
    for (int q = 0; q < count; ++q) segments.emplace_back(FixedPoint{xs(rng), ys(rng)}, FixedPoint{xs(rng), ys(rng)});
}

// Forces one listing of the side strips' lines while alive.
struct ListingScope {
    explicit ListingScope(WindingIndex::SideListing listing) { WindingIndex::SetSideListing(listing); }
    ~ListingScope() { WindingIndex::SetSideListing(WindingIndex::kListingChosen); }
};

// Each segment's answer from an index of sorted strips: {answered, right,
// left}.
std::vector<std::array<int, 3>> SortedStripAnswers(PHandle* ph, const std::vector<std::pair<FixedPoint, FixedPoint>>& segments) {
    std::vector<std::array<int, 3>> sorted;
    const ListingScope scope(WindingIndex::kListingStrips);
    const WindingIndex index(ph);
    for (const auto& [a, b] : segments) {
        int16_t right = 0;
        int16_t left = 0;
        const bool answered = index.StraightSides(a, b, right, left);
        sorted.push_back({answered ? 1 : 0, right, left});
    }
    return sorted;
}

// Expects index to answer a to b as the sorted strips did, and that answer
// to be the exact count.
void ExpectAsSortedStrips(const WindingIndex& index, const std::vector<std::vector<FixedPoint>>& polys, FixedPoint a, FixedPoint b,
                          const std::array<int, 3>& sorted, const std::string& label, int& checked) {
    int16_t right = 0;
    int16_t left = 0;
    const bool answered = index.StraightSides(a, b, right, left);
    ASSERT_EQ(answered ? 1 : 0, sorted[0]) << label;
    if (!answered) return;
    EXPECT_EQ(right, sorted[1]) << label;
    EXPECT_EQ(left, sorted[2]) << label;
    ExpectStraightSides(index, polys, a, b, label, checked);
}

constexpr WindingIndex::SideListing kListings[] = {WindingIndex::kListingStrips, WindingIndex::kListingTree};

// Many edges across every line (many entries in every band or column of
// the index): large seeded random polygons, and stacks of squares on a whole-unit grid whose edges
// lie along one another and end on one another's lines, against the count
// over every edge; the lines listed in every strip they cross, and in the
// tree of strips (where lines that cross are handed down to single strips).
TEST_F(WindingTest, StraightSidesWithManyCrossingsAgreeWithEveryEdgeCounted) {
    for (const WindingIndex::SideListing listing : kListings) {
        const ListingScope scope(listing);
        std::mt19937 rng(0xC0DE43);
        std::uniform_int_distribution<int> raw(-20 * 65536, 20 * 65536);
        std::uniform_int_distribution<int> cell(0, 30);
        std::uniform_int_distribution<int> side(1, 12);
        int checked = 0;
        for (int round = 0; round < 6; ++round) {
            std::vector<Polygon> polys;
            if (round % 2 == 0) {
                for (int k = 0; k < 2; ++k) {
                    Polygon p;
                    for (int i = 150 + 50 * round; i > 0; --i) p.push_back({raw(rng) / 65536.0, raw(rng) / 65536.0});
                    polys.push_back(p);
                }
            } else {
                for (int k = 0; k < 120; ++k) {
                    const double x = cell(rng);
                    const double y = cell(rng);
                    const double w = side(rng);
                    const double h = side(rng);
                    const bool clockwise = k % 5 != 0;
                    polys.push_back(clockwise ? Polygon{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}
                                              : Polygon{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
                }
            }
            const std::vector<std::vector<FixedPoint>> fixedPolys = FixedPolygons(polys);
            PHandle* ph = PathOf(polys);
            const WindingIndex index(ph);
            for (const auto& p : fixedPolys) {
                for (size_t i = 0; i < p.size(); ++i) {
                    int16_t right = 0;
                    int16_t left = 0;
                    ASSERT_TRUE(index.StraightSides(p[i], p[(i + 1) % p.size()], right, left)) << round << " edge " << i;
                    const auto expected = ExactSides(fixedPolys, p[i], p[(i + 1) % p.size()]);
                    EXPECT_EQ(right, expected.first) << round << " edge " << i;
                    EXPECT_EQ(left, expected.second) << round << " edge " << i;
                    ++checked;
                }
            }
            PathLibraryReset();
        }
        EXPECT_EQ(checked, 2 * (150 + 250 + 350) + 3 * 120 * 4);
    }
}

// Segments not of the path asked about, with the path's vertices on a grid
// and the segments' ends a few raw units off it, so that edges end on, and
// cross at, the whole raw units either side of the segment's own crossing
// (mostly a fraction of a raw unit), at small and at extreme coordinates,
// negative ones included: against the count over every edge.
TEST_F(WindingTest, StraightSidesNearGridVerticesAgreeWithEveryEdgeCounted) {
    constexpr int kStep = 1024;  // raw units between grid lines, above the path tolerance
    constexpr int kCells = 6;    // grid lines either side of the origin
    const int64_t origins[] = {0, -3, int64_t{INT32_MAX} - kCells * kStep - 8, int64_t{INT32_MIN} + kCells * kStep + 8};
    std::mt19937 rng(0x51DE5);
    std::uniform_int_distribution<int> cell(-kCells, kCells);
    std::uniform_int_distribution<int> jitter(-3, 3);
    int checked = 0;
    for (const int64_t origin : origins) {
        const auto grid = [&] { return static_cast<Fixed>(origin + int64_t{cell(rng)} * kStep); };
        for (int round = 0; round < 20; ++round) {
            std::vector<std::vector<FixedPoint>> fixedPolys(2);
            std::vector<Polygon> polys(2);
            for (size_t k = 0; k < 2; ++k) {
                for (int i = 0; i < 12; ++i) {
                    FixedPoint p{grid(), grid()};
                    // No two consecutive vertices alike (the path would drop one).
                    while (!fixedPolys[k].empty() && PointsEqual(p, fixedPolys[k].back())) p = FixedPoint{grid(), grid()};
                    fixedPolys[k].push_back(p);
                    polys[k].push_back({p.x / 65536.0, p.y / 65536.0});
                }
                while (PointsEqual(fixedPolys[k].front(), fixedPolys[k].back())) {
                    fixedPolys[k].back() = FixedPoint{grid(), grid()};
                    polys[k].back() = {fixedPolys[k].back().x / 65536.0, fixedPolys[k].back().y / 65536.0};
                }
            }
            PHandle* ph = PathOf(polys);
            const WindingIndex index(ph);
            for (int q = 0; q < 40; ++q) {
                const FixedPoint a{grid() + jitter(rng), grid() + jitter(rng)};
                const FixedPoint b{grid() + jitter(rng), grid() + jitter(rng)};
                if (std::max(std::llabs(int64_t{b.x} - a.x), std::llabs(int64_t{b.y} - a.y)) < 2) continue;
                int16_t right = 0;
                int16_t left = 0;
                const auto expected = ExactSides(fixedPolys, a, b);
                if (!index.StraightSides(a, b, right, left)) {
                    // Beyond the index's strips: the line meets no edge.
                    EXPECT_EQ(expected, (std::pair<int, int>{0, 0})) << origin << " " << round << " " << q;
                    continue;
                }
                EXPECT_EQ(right, expected.first) << origin << " " << round << " " << q;
                EXPECT_EQ(left, expected.second) << origin << " " << round << " " << q;
                ++checked;
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 2500);
}

// Layers of polygons that do not cross one another, with long edges, so that
// many edges cross every strip of the index from edge to edge and are read
// in their order along the line: nested stars, copies of them lying along
// one another (some reversed), stacked zigzag stripes whose boundaries touch
// at vertices and run along one another, the same with one crossing
// triangle over them all (strips whose edges cross are read one by one),
// and nested stars reaching to the ends of the coordinate range. Each also
// transposed, so that both bands of y and columns of x are read. Every edge
// and a set of random segments between vertices and random points, against
// the count over every edge.
TEST_F(WindingTest, StraightSidesOfLayeredPolygonsAgreeWithEveryEdgeCounted) {
    using Poly = std::vector<FixedPoint>;
    struct Layering {
        const char* name;
        int kind;       // 0 nested stars, 1 zigzag stripes
        bool copies;    // every polygon also copied, every third one reversed
        bool crossing;  // one triangle across everything
        double scale;   // units per step of the layering
        double offset;  // units added to both coordinates
    };
    const Layering layerings[] = {
        {"stars", 0, false, false, 1.0, 0.0},
        {"stars with copies", 0, true, false, 1.0, 0.0},
        {"stripes", 1, false, false, 1.0, 0.0},
        {"stripes with copies", 1, true, false, 1.0, 0.0},
        {"stripes and a crossing triangle", 1, false, true, 1.0, 0.0},
        {"stars and a crossing triangle", 0, true, true, 1.0, 0.0},
        {"extreme stars", 0, false, false, 150.0, 0.0},
        {"extreme stripes", 1, true, false, 400.0, -30000.0},
    };
    std::mt19937 rng(0x1A7E5);
    int checked = 0;
    for (const Layering& layering : layerings) {
        for (int round = 0; round < 6; ++round) {
            const bool transposed = round % 2 == 1;
            const auto point = [&](double x, double y) {
                const Fixed fx = DoubleToFixed(x * layering.scale + layering.offset);
                const Fixed fy = DoubleToFixed(y * layering.scale + layering.offset);
                return transposed ? FixedPoint{fy, fx} : FixedPoint{fx, fy};
            };
            std::vector<Poly> polys;
            if (layering.kind == 0) {
                // Stars around one centre, each in its own ring of radii: an
                // edge of a star of 6 or more corners comes no nearer the
                // centre than 0.866 of its least radius, beyond the last
                // star's greatest radius.
                std::uniform_int_distribution<int> corners(6, 9);
                std::uniform_real_distribution<double> unit(0, 1);
                for (int ring = 0; ring < 20; ++ring) {
                    Poly p;
                    const int k = corners(rng);
                    const double turn = unit(rng);
                    for (int j = 0; j < k; ++j) {
                        const double a = 2 * M_PI * (j + turn) / k;
                        const double r = std::pow(1.3, ring) * (1 + 0.1 * unit(rng));
                        p.push_back(point(r * std::cos(a), r * std::sin(a)));
                    }
                    if (ring % 2 == 1) std::reverse(p.begin(), p.end());
                    polys.push_back(p);
                }
            } else {
                // Zigzag boundaries over shared knots, each on or above the
                // last (on it at random knots, never at the two ends), and
                // the stripes between neighbours.
                constexpr int kKnots = 9;
                std::uniform_int_distribution<int> rise(-1, 3);
                std::vector<std::vector<int>> heights(1, std::vector<int>(kKnots));
                for (int& h : heights[0]) h = rise(rng);
                for (int layer = 1; layer < 24; ++layer) {
                    std::vector<int> h = heights.back();
                    for (int j = 0; j < kKnots; ++j) h[static_cast<size_t>(j)] += std::max(0, rise(rng));
                    h.front() += 1;
                    h.back() += 1;
                    heights.push_back(h);
                }
                for (size_t layer = 0; layer + 1 < heights.size(); ++layer) {
                    Poly p;
                    for (int j = 0; j < kKnots; ++j) p.push_back(point(j * 3.7, heights[layer][static_cast<size_t>(j)] * 0.61));
                    for (int j = kKnots - 1; j >= 0; --j) p.push_back(point(j * 3.7, heights[layer + 1][static_cast<size_t>(j)] * 0.61));
                    if (layer % 3 == 1) std::reverse(p.begin(), p.end());
                    polys.push_back(p);
                }
            }
            if (layering.copies) {
                const size_t count = polys.size();
                for (size_t i = 0; i < count; ++i) {
                    Poly copy = polys[i];
                    if (i % 3 == 0) std::reverse(copy.begin(), copy.end());
                    polys.push_back(copy);
                }
            }
            if (layering.crossing) {
                polys.push_back({point(-40, -5), point(35, 60), point(31, -44)});
            }
            std::vector<Polygon> asUnits;
            for (const Poly& p : polys) {
                asUnits.emplace_back();
                for (const FixedPoint& q : p) asUnits.back().push_back({q.x / 65536.0, q.y / 65536.0});
            }
            PHandle* ph = PathOf(asUnits);
            const WindingIndex index(ph);
            const auto check = [&](const FixedPoint& a, const FixedPoint& b, const char* what) {
                ExpectStraightSides(index, polys, a, b, std::string(layering.name) + " " + std::to_string(round) + " " + what, checked);
            };
            for (const Poly& p : polys) {
                for (size_t i = 0; i < p.size(); ++i) check(p[i], p[(i + 1) % p.size()], "edge");
            }
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(polys, bounds);
            std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
            std::uniform_int_distribution<Fixed> xs(bounds.x0, bounds.x1);
            std::uniform_int_distribution<Fixed> ys(bounds.y0, bounds.y1);
            for (int q = 0; q < 200; ++q) {
                const FixedPoint a = vertices[pick(rng)];
                const FixedPoint b = q % 2 == 0 ? vertices[pick(rng)] : FixedPoint{xs(rng), ys(rng)};
                if (std::max(std::llabs(int64_t{b.x} - a.x), std::llabs(int64_t{b.y} - a.y)) < 2) continue;
                check(a, b, "segment");
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 14000);
}

// Long edges across many strips of the index, which are listed as lines in
// the few nodes of the tree of strips that cover them: combs of long teeth
// ending on two lines (every line in order along every strip), two combs
// crossing each other everywhere, a comb crossed by one chord (only the
// nodes around its crossings out of order), fans of edges from one vertex
// with reversed copies lying along them, random long chords, and combs
// reaching to the ends of the coordinate range; each also transposed.
// Every edge, random segments between vertices and random points, and
// segments crossing the teeth at their vertices' coordinates, against the
// count over every edge; the lines listed in every strip they cross, and in
// the tree of strips.
TEST_F(WindingTest, StraightSidesOfLongEdgesAgreeWithEveryEdgeCounted) {
    for (const WindingIndex::SideListing listing : kListings) {
        const ListingScope scope(listing);
        using Poly = std::vector<FixedPoint>;
        struct Shape {
            const char* name;
            int teeth;      // teeth of a comb, edges of a fan, chords
            int kind;       // 0 comb, 1 crossing combs, 2 comb and chord, 3 fan, 4 chords
            double scale;   // units per step
            double offset;  // units added to both coordinates
        };
        const Shape shapes[] = {
            {"comb", 150, 0, 1.0, 0.0},
            {"crossing combs", 60, 1, 1.0, 0.0},
            {"comb and chord", 150, 2, 1.0, 0.0},
            {"fan with copies", 80, 3, 1.0, 0.0},
            {"chords", 60, 4, 1.0, 0.0},
            {"extreme comb", 120, 0, 300.0, -1000.0},
            {"extreme comb and chord", 120, 2, 300.0, 0.0},
            {"small comb", 150, 0, 0.002, 7.0},
        };
        std::mt19937 rng(0x7EE57);
        std::uniform_real_distribution<double> unit(0, 1);
        int checked = 0;
        for (const Shape& shape : shapes) {
            for (int round = 0; round < 4; ++round) {
                const bool transposed = round % 2 == 1;
                const auto point = [&](double x, double y) {
                    const Fixed fx = DoubleToFixed(x * shape.scale + shape.offset);
                    const Fixed fy = DoubleToFixed(y * shape.scale + shape.offset);
                    return transposed ? FixedPoint{fy, fx} : FixedPoint{fx, fy};
                };
                // Teeth from x = 0 to x = 50 and back, 0.37 apart at their
                // roots, the tips jittered.
                const auto comb = [&](double x0, double y0, double slant) {
                    Poly p;
                    p.push_back(point(x0 - 20, y0 + slant * -20));
                    for (int i = 0; i < shape.teeth; ++i) {
                        const double y = y0 + 0.37 * i;
                        p.push_back(point(x0, y));
                        p.push_back(point(x0 + 50, y + slant * 50 + 0.1 + 0.2 * unit(rng)));
                    }
                    const double top = y0 + 0.37 * shape.teeth;
                    p.push_back(point(x0, top));
                    p.push_back(point(x0 - 20, top + slant * -20));
                    return p;
                };
                std::vector<Poly> polys;
                switch (shape.kind) {
                    case 0:
                        polys.push_back(comb(0, 0, 0));
                        break;
                    case 1:
                        polys.push_back(comb(0, 0, 0));
                        polys.push_back(comb(-5, 40, -0.9));
                        break;
                    case 2:
                        polys.push_back(comb(0, 0, 0));
                        polys.push_back({point(31.3, -3), point(33.1, 0.37 * shape.teeth + 3), point(60, 10)});
                        break;
                    case 3: {
                        Poly fan{point(-30, 5)};
                        for (int i = 0; i < shape.teeth; ++i) fan.push_back(point(40 + 3 * unit(rng), 0.5 * i));
                        polys.push_back(fan);
                        Poly copy = fan;
                        std::reverse(copy.begin(), copy.end());
                        polys.push_back(copy);
                        polys.push_back({point(-30, 5), point(45, 0.25 * shape.teeth), point(45, 0.5 * shape.teeth)});
                        break;
                    }
                    default: {
                        Poly p;
                        for (int i = 0; i < shape.teeth; ++i) p.push_back(point(100 * unit(rng), 100 * unit(rng)));
                        polys.push_back(p);
                        break;
                    }
                }
                // No two consecutive vertices alike (the path would drop one).
                for (Poly& p : polys) {
                    p.erase(std::unique(p.begin(), p.end(), [](const FixedPoint& a, const FixedPoint& b) { return PointsEqual(a, b); }),
                            p.end());
                    while (p.size() > 1 && PointsEqual(p.front(), p.back())) p.pop_back();
                }
                std::vector<Polygon> asUnits;
                for (const Poly& p : polys) {
                    asUnits.emplace_back();
                    for (const FixedPoint& q : p) asUnits.back().push_back({q.x / 65536.0, q.y / 65536.0});
                }
                PHandle* ph = PathOf(asUnits);
                const WindingIndex index(ph);
                const auto check = [&](const FixedPoint& a, const FixedPoint& b, const char* what) {
                    if (std::max(std::llabs(int64_t{b.x} - a.x), std::llabs(int64_t{b.y} - a.y)) < 2) return;
                    ExpectStraightSides(index, polys, a, b, std::string(shape.name) + " " + std::to_string(round) + " " + what, checked);
                };
                for (const Poly& p : polys) {
                    for (size_t i = 0; i < p.size(); ++i) check(p[i], p[(i + 1) % p.size()], "edge");
                }
                FixedRect bounds;
                const std::vector<FixedPoint> vertices = VerticesOf(polys, bounds);
                std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
                std::uniform_int_distribution<Fixed> xs(bounds.x0, bounds.x1);
                std::uniform_int_distribution<Fixed> ys(bounds.y0, bounds.y1);
                for (int q = 0; q < 300; ++q) {
                    const FixedPoint a = vertices[pick(rng)];
                    FixedPoint b = q % 3 == 0 ? vertices[pick(rng)] : FixedPoint{xs(rng), ys(rng)};
                    if (q % 3 == 2) {
                        // Short and across the teeth, its middle on a vertex's
                        // line: the segment's crossing meets an edge's end.
                        const FixedPoint c{xs(rng), ys(rng)};
                        const FixedPoint& w = vertices[pick(rng)];
                        const FixedPoint mid = transposed ? FixedPoint{w.x, c.y} : FixedPoint{c.x, w.y};
                        const Fixed reach = std::max<Fixed>(2, static_cast<Fixed>(std::min<int64_t>(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0) / 50));
                        const FixedPoint from = transposed ? FixedPoint{mid.x - reach, mid.y} : FixedPoint{mid.x, mid.y - reach};
                        const FixedPoint to = transposed ? FixedPoint{mid.x + reach, mid.y + 1} : FixedPoint{mid.x + 1, mid.y + reach};
                        check(from, to, "across");
                        continue;
                    }
                    check(a, b, "segment");
                }
                PathLibraryReset();
            }
        }
        EXPECT_GT(checked, 8000);
    }
}

// Listings that would hold more items or lines than the listing limit:
// plain strips fall back to the tree, and strips (bands, side strips, the
// tree's) are made wider, down to a single strip. With the limit lowered
// far below the counts (to a single item at the least), every listing
// answers as one made without a limit, and as every edge counted where the
// path is straight: a comb of long teeth with a chord across them, and the
// same with overlapping circles of curves over it (curved entries are
// listed in every strip they meet).
TEST_F(WindingTest, ListingsOverTheLimitFallBackAndAgree) {
    struct LimitScope {
        explicit LimitScope(int64_t limit) { WindingIndex::SetListingLimit(limit); }
        ~LimitScope() { WindingIndex::SetListingLimit(WindingIndex::kListingLimit); }
    };
    const WindingIndex::SideListing listings[] = {WindingIndex::kListingChosen, WindingIndex::kListingStrips,
                                                  WindingIndex::kListingTree};
    const int64_t limits[] = {1, 40, 300, 2500};
    std::mt19937 rng(0x11A17);
    std::uniform_real_distribution<double> unit(0, 1);
    int checked = 0;
    for (const bool curves : {false, true}) {
        std::vector<Polygon> polys(1);
        polys[0].push_back({-20, 0});
        for (int i = 0; i < 120; ++i) {
            polys[0].push_back({0, 0.37 * i});
            polys[0].push_back({50, 0.37 * i + 0.1 + 0.2 * unit(rng)});
        }
        polys[0].push_back({0, 0.37 * 120});
        polys[0].push_back({-20, 0.37 * 120});
        polys.push_back({{31.3, -3}, {33.1, 0.37 * 120 + 3}, {60, 10}});
        const std::vector<std::vector<FixedPoint>> fixedPolys = FixedPolygons(polys);
        PHandle* ph = PathOf(polys);
        if (curves) {
            for (int k = 0; k < 6; ++k) AddCircle(ph, 10 + 6 * k, 5 + 7 * k, 9 + k, k % 2 == 0);
        }
        FixedRect bounds;
        const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
        std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
        std::uniform_int_distribution<Fixed> xs(bounds.x0, bounds.x1);
        std::uniform_int_distribution<Fixed> ys(bounds.y0, bounds.y1);
        std::vector<std::pair<FixedPoint, FixedPoint>> segments;
        for (const auto& p : fixedPolys) {
            for (size_t i = 0; i < p.size(); ++i) segments.emplace_back(p[i], p[(i + 1) % p.size()]);
        }
        for (int q = 0; q < 200; ++q) segments.emplace_back(vertices[pick(rng)], FixedPoint{xs(rng), ys(rng)});
        std::vector<FixedPoint> points;
        for (int q = 0; q < 300; ++q) points.push_back(q % 3 == 0 ? vertices[pick(rng)] : FixedPoint{xs(rng), ys(rng)});
        // The answers of an index listed without a limit (its listings are
        // made when first asked, so asked before the limit is lowered).
        struct Answer {
            bool answered;
            int16_t right;
            int16_t left;
        };
        std::vector<Answer> plainAnswers;
        {
            const WindingIndex plain(ph);
            for (const auto& [a, b] : segments) {
                Answer answer{false, 0, 0};
                answer.answered = plain.StraightSides(a, b, answer.right, answer.left);
                plainAnswers.push_back(answer);
            }
        }
        for (const int64_t limit : limits) {
            for (const WindingIndex::SideListing listing : listings) {
                const LimitScope limitScope(limit);
                const ListingScope listingScope(listing);
                const WindingIndex index(ph);
                const std::string label = std::string(curves ? "curves " : "") + "limit " + std::to_string(limit) + " listing " +
                                          std::to_string(static_cast<int>(listing));
                for (size_t j = 0; j < segments.size(); ++j) {
                    const auto& [a, b] = segments[j];
                    int16_t right = 0;
                    int16_t left = 0;
                    const bool answered = index.StraightSides(a, b, right, left);
                    ASSERT_EQ(answered, plainAnswers[j].answered) << label << " segment " << j;
                    if (!answered) continue;
                    EXPECT_EQ(right, plainAnswers[j].right) << label << " segment " << j;
                    EXPECT_EQ(left, plainAnswers[j].left) << label << " segment " << j;
                    if (!curves) ExpectStraightSides(index, fixedPolys, a, b, label, checked);
                    ++checked;
                }
                for (const FixedPoint& q : points) {
                    ASSERT_EQ(index.Winding(q.x, q.y), PHandleWinding(ph, q.x, q.y)) << label << " at " << q.x << ", " << q.y;
                }
            }
        }
        PathLibraryReset();
    }
    EXPECT_GT(checked, 2 * 12 * 400);
}

// Strips whose lines stay in entry order until the queries have read enough
// of them one by one, against the strips sorted at once and the count over
// every edge: seeded self-crossing polygons, fans sharing one apex, combs
// of long teeth crossed by chords, and grids of squares whose edges lie
// along one another. Each shape is asked a few questions first (the
// strips stay unsorted), then about every edge (they are sorted midway),
// steep and shallow segments alike.
TEST_F(WindingTest, LazyStripsAgreeWithSortedStripsAndEveryEdgeCounted) {
    std::mt19937 rng(0x1A2E57);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> cell(0, 40);
    std::uniform_int_distribution<int> side(1, 15);
    struct Shape {
        const char* name;
        int kind;
    };
    const Shape shapes[] = {{"self-crossing", 0}, {"fan", 1}, {"comb", 2}, {"grid", 3}};
    int checked = 0;
    for (const Shape& shape : shapes) {
        for (int round = 0; round < 3; ++round) {
            std::vector<Polygon> polys;
            if (shape.kind == 0) {
                for (int k = 0; k < 3; ++k) {
                    Polygon p;
                    for (int i = 120 + 60 * round; i > 0; --i) p.push_back({-30 + 60 * unit(rng), -30 + 60 * unit(rng)});
                    polys.push_back(p);
                }
            } else if (shape.kind == 1) {
                // Long thin triangles from one apex, alternately wound.
                for (int k = 0; k < 150; ++k) {
                    const double a0 = 6.283 * unit(rng);
                    const double a1 = a0 + 0.01 + 0.04 * unit(rng);
                    const double r = 10 + 30 * unit(rng);
                    const Polygon tri{{0, 0}, {r * std::cos(a0), r * std::sin(a0)}, {r * std::cos(a1), r * std::sin(a1)}};
                    polys.push_back(k % 2 == 0 ? tri : Polygon{tri[0], tri[2], tri[1]});
                }
            } else if (shape.kind == 2) {
                Polygon comb{{-20, 0}};
                for (int i = 0; i < 200; ++i) {
                    comb.push_back({0, 0.25 * i});
                    comb.push_back({60, 0.25 * i + 0.05 + 0.15 * unit(rng)});
                }
                comb.push_back({0, 50});
                comb.push_back({-20, 50});
                polys.push_back(comb);
                for (int c = 0; c < 4; ++c) polys.push_back({{60 * unit(rng), -5}, {60 * unit(rng), 55}, {70, 25.0 + c}});
            } else {
                for (int k = 0; k < 200; ++k) {
                    const double x = cell(rng);
                    const double y = cell(rng);
                    const double w = side(rng);
                    const double h = side(rng);
                    polys.push_back(k % 4 != 0 ? Polygon{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}
                                               : Polygon{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
                }
            }
            const std::vector<std::vector<FixedPoint>> fixedPolys = FixedPolygons(polys);
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
            std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
            std::uniform_int_distribution<Fixed> xs(bounds.x0, bounds.x1);
            std::uniform_int_distribution<Fixed> ys(bounds.y0, bounds.y1);
            // A few questions, then every edge with a chord between each.
            std::vector<std::pair<FixedPoint, FixedPoint>> segments;
            for (int q = 0; q < 6; ++q) segments.emplace_back(vertices[pick(rng)], FixedPoint{xs(rng), ys(rng)});
            for (const auto& p : fixedPolys) {
                for (size_t i = 0; i < p.size(); ++i) {
                    segments.emplace_back(p[i], p[(i + 1) % p.size()]);
                    segments.emplace_back(vertices[pick(rng)], vertices[pick(rng)]);
                }
            }
            PHandle* ph = PathOf(polys);
            const std::vector<std::array<int, 3>> sorted = SortedStripAnswers(ph, segments);
            for (const WindingIndex::SideListing listing : {WindingIndex::kListingLazyStrips, WindingIndex::kListingChosen}) {
                const ListingScope scope(listing);
                const WindingIndex index(ph);
                for (size_t j = 0; j < segments.size(); ++j) {
                    const auto& [a, b] = segments[j];
                    const std::string label = std::string(shape.name) + " " + std::to_string(round) + " listing " +
                                              std::to_string(static_cast<int>(listing)) + " segment " + std::to_string(j);
                    ExpectAsSortedStrips(index, fixedPolys, a, b, sorted[j], label, checked);
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 4000);
}

// Lazy strips write a strip's lines of the entries that cross only a few
// strips when a query first lands in it, those of longer entries when they
// are listed. Edges of every length from a fraction of a strip to the
// whole shape, many through one band, vertical and level ones, at small
// and extreme coordinates, asked along every edge both ways, on lines
// through vertices and the shape's lowest and highest lines (strip
// edges), in a shuffled order: a few questions of a fresh index (its
// strips partly written) and all of them of another (sorted on the way,
// then asked of strips never written), in the lazy and chosen listings,
// against the sorted strips and the count over every edge.
TEST_F(WindingTest, LazyStripsWritingLinesWhenFirstAskedAgreeWithSortedStripsAndEveryEdgeCounted) {
    std::mt19937 rng(0x5A0871);
    std::uniform_real_distribution<double> unit(0, 1);
    int checked = 0;
    for (const double scale : {1.0, 320.0}) {
        for (int round = 0; round < 2; ++round) {
            std::vector<Polygon> polys;
            // Thin slanted triangles through the band around y = 50 of every
            // height from a quarter unit to a hundred, alternately wound.
            for (int k = 0; k < 240; ++k) {
                const double h = 0.25 * std::pow(2.0, 8.7 * unit(rng));
                const double x = 100 * unit(rng);
                const double lean = 6 * unit(rng) - 3;
                const double y = 50 - h * unit(rng);
                const Polygon tri{{x, y}, {x + lean, y + h}, {x + 0.4 + 0.6 * unit(rng), y + 0.3 * h}};
                polys.push_back(k % 2 == 0 ? tri : Polygon{tri[0], tri[2], tri[1]});
            }
            // Rectangles of vertical and level edges, of every height, some
            // through the band.
            for (int k = 0; k < 60; ++k) {
                const double x = 100 * unit(rng);
                const double y = k % 3 == 0 ? 45 + 5 * unit(rng) : 100 * unit(rng);
                const double w = 0.5 + 8 * unit(rng);
                const double h = 0.25 * std::pow(2.0, 8.0 * unit(rng));
                polys.push_back(k % 4 != 0 ? Polygon{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}
                                           : Polygon{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
            }
            // A self-crossing polygon of long edges over all of it.
            polys.push_back(RandomPolygon(rng, 40 + 20 * round, -2, -2, 104));
            for (Polygon& p : polys) {
                for (Pt& q : p) q = {(q.x - 50) * scale, (q.y - 50) * scale};
            }
            const std::vector<std::vector<FixedPoint>> fixedPolys = FixedPolygons(polys);
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
            std::vector<std::pair<FixedPoint, FixedPoint>> segments = EdgesBothWays(fixedPolys);
            // Lines of y and of x through vertices and through the bounds'
            // edges (and just beyond): steep or shallow segments whose middle
            // lies on them.
            std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
            std::uniform_int_distribution<Fixed> reach(1, 1 << 16);
            for (int q = 0; q < 400; ++q) {
                const FixedPoint at = vertices[pick(rng)];
                const Fixed d = reach(rng);
                const Fixed slide = reach(rng) / 3;
                segments.emplace_back(FixedPoint{at.x - slide, at.y - d}, FixedPoint{at.x + slide, at.y + d});
                segments.emplace_back(FixedPoint{at.x + d, at.y + slide}, FixedPoint{at.x - d, at.y - slide});
            }
            for (const Fixed edge : {bounds.y0, bounds.y1, bounds.y0 - 1, bounds.y1 + 1}) {
                const Fixed x = vertices[pick(rng)].x;
                segments.emplace_back(FixedPoint{x, edge - 4}, FixedPoint{x + 1, edge + 4});
            }
            for (const Fixed edge : {bounds.x0, bounds.x1, bounds.x0 - 1, bounds.x1 + 1}) {
                const Fixed y = vertices[pick(rng)].y;
                segments.emplace_back(FixedPoint{edge + 4, y}, FixedPoint{edge - 4, y + 1});
            }
            std::shuffle(segments.begin(), segments.end(), rng);
            PHandle* ph = PathOf(polys);
            const std::vector<std::array<int, 3>> sorted = SortedStripAnswers(ph, segments);
            for (const WindingIndex::SideListing listing : {WindingIndex::kListingLazyStrips, WindingIndex::kListingChosen}) {
                for (const size_t asked : {size_t{24}, segments.size()}) {
                    const ListingScope scope(listing);
                    const WindingIndex index(ph);
                    for (size_t j = 0; j < asked; ++j) {
                        const auto& [a, b] = segments[j];
                        const std::string label = "scale " + std::to_string(scale) + " round " + std::to_string(round) +
                                                  " listing " + std::to_string(static_cast<int>(listing)) + " asked " +
                                                  std::to_string(asked) + " segment " + std::to_string(j);
                        ExpectAsSortedStrips(index, fixedPolys, a, b, sorted[j], label, checked);
                        if (::testing::Test::HasFatalFailure()) return;
                    }
                }
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 20000);
}

// Segments whose line of v runs exactly through vertices of the path, so
// that many edges start or end on it (within a strip, edges are read up to
// the first that cannot reach the line): self-crossing polygons and
// staircases of vertical and horizontal edges with their vertices on a
// coarse grid, many of them (many strips), at small and extreme
// coordinates. Asked along every edge, across grid lines from one side to
// the other, and along grid lines between vertices, in every listing,
// against the count over every edge.
TEST_F(WindingTest, StraightSidesOnLinesThroughVerticesAgreeWithEveryEdgeCounted) {
    constexpr int kStep = 4096;  // raw units between grid lines
    constexpr int kCells = 12;   // grid lines either side of the origin
    const int64_t origins[] = {0, int64_t{INT32_MAX} - kCells * kStep - 64, int64_t{INT32_MIN} + kCells * kStep + 64};
    const WindingIndex::SideListing listings[] = {WindingIndex::kListingChosen, WindingIndex::kListingStrips,
                                                  WindingIndex::kListingTree, WindingIndex::kListingLazyStrips};
    std::mt19937 rng(0x5EEDED9);
    std::uniform_int_distribution<int> cell(-kCells, kCells);
    std::uniform_int_distribution<int> reach(1, 3 * kStep);
    std::uniform_int_distribution<int> coin(0, 1);
    int checked = 0;
    for (const int64_t origin : origins) {
        const auto grid = [&] { return static_cast<Fixed>(origin + int64_t{cell(rng)} * kStep); };
        for (int round = 0; round < 3; ++round) {
            std::vector<std::vector<FixedPoint>> fixedPolys;
            for (int k = 0; k < 12; ++k) {
                std::vector<FixedPoint> p;
                if (k % 3 == 2) {
                    // A staircase: alternately vertical and horizontal edges.
                    FixedPoint at{grid(), grid()};
                    for (int i = 0; i < 10; ++i) {
                        p.push_back(at);
                        if (i % 2 == 0) at.y = grid();
                        else at.x = grid();
                    }
                } else {
                    for (int i = 0; i < 14; ++i) p.push_back(FixedPoint{grid(), grid()});
                }
                // No two consecutive vertices alike (the path would drop one).
                std::vector<FixedPoint> kept;
                for (const FixedPoint& q : p) {
                    if (kept.empty() || !PointsEqual(q, kept.back())) kept.push_back(q);
                }
                while (kept.size() > 1 && PointsEqual(kept.front(), kept.back())) kept.pop_back();
                if (kept.size() >= 3) fixedPolys.push_back(kept);
            }
            std::vector<Polygon> polys;
            for (const auto& p : fixedPolys) {
                polys.emplace_back();
                for (const FixedPoint& q : p) polys.back().push_back({q.x / 65536.0, q.y / 65536.0});
            }
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
            std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
            std::vector<std::pair<FixedPoint, FixedPoint>> segments;
            for (const auto& p : fixedPolys) {
                for (size_t i = 0; i < p.size(); ++i) segments.emplace_back(p[i], p[(i + 1) % p.size()]);
            }
            for (int q = 0; q < 120; ++q) {
                // Across the line of a vertex's y (or x): its middle on it.
                const FixedPoint v = vertices[pick(rng)];
                const int d = reach(rng);
                const int slant = std::uniform_int_distribution<int>(-2 * d, 2 * d)(rng);
                const int64_t u = grid() + (coin(rng) ? 0 : std::uniform_int_distribution<int>(-3, 3)(rng));
                // Kept within the coordinate range (the ends of a segment
                // clamped there keep their middle on the line).
                const int64_t room = std::min({int64_t{d}, int64_t{INT32_MAX} - std::max(v.x, v.y), std::min(v.x, v.y) - int64_t{INT32_MIN}});
                const auto fixed = [](int64_t c) { return static_cast<Fixed>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX)); };
                if (room < 1) continue;
                if (coin(rng)) segments.emplace_back(FixedPoint{fixed(u), fixed(v.y - room)}, FixedPoint{fixed(u + slant), fixed(v.y + room)});
                else segments.emplace_back(FixedPoint{fixed(v.x + room), fixed(u)}, FixedPoint{fixed(v.x - room), fixed(u + slant)});
                // Along a grid line from one vertex to another.
                const FixedPoint w = vertices[pick(rng)];
                segments.emplace_back(v, coin(rng) ? FixedPoint{v.x, w.y} : FixedPoint{w.x, v.y});
            }
            PHandle* ph = PathOf(polys);
            for (const WindingIndex::SideListing listing : listings) {
                const ListingScope scope(listing);
                const WindingIndex index(ph);
                for (size_t j = 0; j < segments.size(); ++j) {
                    const auto& [a, b] = segments[j];
                    if (std::max(std::llabs(int64_t{b.x} - a.x), std::llabs(int64_t{b.y} - a.y)) < 2) continue;
                    const std::string label = std::to_string(origin) + " round " + std::to_string(round) + " listing " +
                                              std::to_string(static_cast<int>(listing)) + " segment " + std::to_string(j);
                    ExpectStraightSides(index, fixedPolys, a, b, label, checked);
                }
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 10000);
}

// The winding of a path contour by contour (which passes over segments
// wholly above, below or right of the point before building them) against
// the banded index, which hands every segment of the point's band to the
// count: seeded random contours of lines and curves, some self-crossing,
// small and near the ends of the coordinate range, asked at their nodes,
// at their control points and on the lines of their nodes' coordinates
// (where a segment's box just touches the point).
TEST_F(WindingTest, ContourWindingAgreesWithTheBandedIndex) {
    std::mt19937 rng(0xB0C5);
    const int64_t origins[] = {0, int64_t{INT32_MIN} + (1 << 22), int64_t{INT32_MAX} - (2 << 22)};
    int checked = 0;
    for (const int64_t origin : origins) {
        std::uniform_int_distribution<int64_t> coord(origin, origin + (1 << 22));
        const auto fixed = [&] { return static_cast<Fixed>(coord(rng)); };
        for (int round = 0; round < 40; ++round) {
            PHandle* ph = PHandleNew();
            std::vector<FixedPoint> probes;
            for (int k = 1 + round % 3; k > 0; --k) {
                const FixedPoint start{fixed(), fixed()};
                PHandleMoveTo(ph, start.x, start.y);
                probes.push_back(start);
                for (int i = 3 + round % 7; i > 0; --i) {
                    const FixedPoint p{fixed(), fixed()};
                    if ((i + round) % 3 == 0) {
                        const FixedPoint c1{fixed(), fixed()};
                        const FixedPoint c2{fixed(), fixed()};
                        PHandleCurveTo(ph, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
                        probes.push_back(c1);
                        probes.push_back(c2);
                    } else {
                        PHandleLineTo(ph, p.x, p.y);
                    }
                    probes.push_back(p);
                }
                PHandleClosePath(ph);
            }
            const WindingIndex index(ph);
            std::vector<FixedPoint> points;
            for (const FixedPoint& a : probes) {
                points.push_back(a);
                for (const FixedPoint& b : probes) points.push_back({a.x, b.y});
                points.push_back({fixed(), a.y});
                points.push_back({a.x + 1, a.y - 1});
            }
            for (const FixedPoint& q : points) {
                ASSERT_EQ(PHandleWinding(ph, q.x, q.y), index.Winding(q.x, q.y)) << origin << " " << round << " at " << q.x << ", " << q.y;
                ++checked;
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 20000);
}

TEST_F(WindingTest, ExtremeCoordinates) {
    // A diamond spanning nearly the whole range, clockwise with y up.
    PHandle* diamond = PathOf({{{-32000, 0}, {0, 32000}, {32000, 0}, {0, -32000}}});
    const PContour* c = diamond->contours;
    struct Probe {
        double x, y;
        int16_t winding;
    };
    const double near = 2 * FixedToDouble(kPathTolerance);
    const Probe probes[] = {
        {0, 0, 1},
        {-16000 + near, 16000, 1},   // just inside the long upper-left edge
        {-16000 - near, 16000, 0},   // just outside it
        {16000 - near, -16000, 1},
        {16000 + near, -16000, 0},
        {31999, 0, 1},
        {-32000 - near, 0, 0},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(ContourWinding(c, F(p.x), F(p.y)), p.winding) << p.x << ", " << p.y;
        const WindingIndex index(diamond);
        EXPECT_EQ(index.Winding(F(p.x), F(p.y)), p.winding) << p.x << ", " << p.y;
    }
    EXPECT_EQ(ContourDirection(c), kOrientPositive);
    // A corner at (10000, 10000) between straight segments reaching 42,000
    // units out: C lies in the corner A then B makes on A's right.
    const FixedPoint e{F(10000), F(10000)};
    auto line = [](const FixedPoint& from, const FixedPoint& to) { return CubicSegment{from, from, to, to}; };
    const CubicSegment a = line({F(-32000), F(-32000)}, e);
    const CubicSegment b = line(e, {F(32000), F(-32000)});
    const CubicSegment inside = line(e, {F(11000), F(-32000)});
    const CubicSegment outside = line(e, {F(-32000), F(32000)});
    EXPECT_EQ(VertexSideTest(a, b, inside), 1);
    EXPECT_EQ(VertexSideTest(a, b, outside), 0);
}

TEST_F(WindingTest, CircleWindingMatchesGeometry) {
    PHandle* ph = PHandleNew();
    AddCircle(ph, 0, 0, 10, true);
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> d(-12, 12);
    for (int i = 0; i < 2000; ++i) {
        const double x = d(rng);
        const double y = d(rng);
        const double r = std::hypot(x, y);
        if (std::fabs(r - 10) < 0.05) continue;  // the Bezier circle is within 0.03 of the true one
        EXPECT_EQ(PHandleWinding(ph, F(x), F(y)), r < 10 ? 1 : 0) << x << ", " << y;
    }
}

TEST_F(WindingTest, ZeroAreaContourHasNoDirection) {
    PHandle* ph = PathOf({{{0, 0}, {10, 0}, {20, 0}}});
    EXPECT_EQ(ContourDirection(ph->contours), kOrientUndetermined);
    PHandle* single = PHandleNew();
    PHandleMoveTo(single, 0, 0);
    EXPECT_EQ(ContourDirection(single->contours), kOrientUndetermined);
}

TEST_F(WindingTest, SidePoints) {
    FixedPoint a;
    FixedPoint b;
    const CubicSegment east{{0, 0}, {0, 0}, {F(10), 0}, {F(10), 0}};
    ASSERT_TRUE(SegmentSidePoints(east, 0x8000, F(1), a, b));
    EXPECT_EQ(a.x, F(5));
    EXPECT_EQ(a.y, -F(1));  // right of travel with y up
    EXPECT_EQ(b.y, F(1));
    const CubicSegment tiny{{0, 0}, {0, 0}, {10, 0}, {10, 0}};
    EXPECT_FALSE(SegmentSidePoints(tiny, 0x8000, 0, a, b));
}

TEST_F(WindingTest, Relations) {
    struct Case {
        const char* label;
        Polygon a, b;
        int relation;
    };
    const Case cases[] = {
        {"identical", Square(0, 0, 10), Square(0, 0, 10), kRelIdentical},
        {"small in large", Square(2, 2, 3), Square(0, 0, 10), kRelAInside},
        {"large around small", Square(0, 0, 10), Square(2, 2, 3), kRelBInside},
        {"apart", Square(0, 0, 10), Square(20, 0, 10), kRelApart},
        {"boxes overlap, apart", {{0, 0}, {0, 10}, {10, 0}}, {{10, 10}, {10, 2}, {2, 10}}, kRelApart},
        {"crossing", Square(0, 0, 10), Square(5, 5, 10), kRelCrossing},
        {"inside touching", Square(0, 0, 5), Square(0, 0, 10), kRelAInsideTouching},
        {"around touching", Square(0, 0, 10), Square(0, 0, 5), kRelBInsideTouching},
    };
    for (const Case& c : cases) {
        PHandle* a = PathOf({c.a});
        PHandle* b = PathOf({c.b});
        EXPECT_EQ(ContourRelation(a->contours, b->contours, true), c.relation) << c.label;
    }
    PHandle* open = PathOf({});
    PHandleMoveTo(open, 0, 0);
    PHandleLineTo(open, F(5), F(5));
    PHandle* sq = PathOf({Square(0, 0, 10)});
    EXPECT_EQ(ContourRelation(open->contours, sq->contours, true), kRelApart);
}

TEST_F(WindingTest, NearestPoint) {
    PHandle* line = PHandleNew();
    PHandleMoveTo(line, 0, 0);
    PHandleLineTo(line, F(10), 0);
    FixedPoint ref{0, 0};
    EXPECT_EQ(PHandleNearestPoint(line, {F(13), F(4)}, ref), F(5));
    EXPECT_EQ(ref.x, F(10));
    EXPECT_EQ(ref.y, 0);
    EXPECT_NEAR(PHandleNearestPoint(line, {F(4), F(3)}, ref), F(3), 2);
    EXPECT_NEAR(ref.x, F(4), 2);

    PHandle* circle = PHandleNew();
    AddCircle(circle, 0, 0, 10);
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    for (int i = 0; i < 200; ++i) {
        const double a = angle(rng);
        const double r = 13 + i % 7;
        const Fixed d = PHandleNearestPoint(circle, {F(r * std::cos(a)), F(r * std::sin(a))}, ref);
        EXPECT_NEAR(FixedToDouble(d), r - 10, 0.03) << a;
        EXPECT_NEAR(std::atan2(FixedToDouble(ref.y), FixedToDouble(ref.x)), std::remainder(a, 2 * M_PI), 0.01);
    }
    FixedPoint untouched{7, 7};
    EXPECT_EQ(PHandleNearestPoint(PHandleNew(), {0, 0}, untouched), 0);
    EXPECT_EQ(untouched.x, 7);
}

// Side counts of one index per listing for the segments asked, each
// answer with whether it was given.
struct SidesAnswer {
    bool answered;
    int16_t right;
    int16_t left;
    bool operator==(const SidesAnswer&) const = default;
};

// The side counts of index for each segment, in order.
std::vector<SidesAnswer> AnswersOf(const WindingIndex& index, const std::vector<std::pair<FixedPoint, FixedPoint>>& segments) {
    std::vector<SidesAnswer> answers;
    for (const auto& [a, b] : segments) {
        SidesAnswer answer{false, 0, 0};
        answer.answered = index.StraightSides(a, b, answer.right, answer.left);
        answers.push_back(answer);
    }
    return answers;
}

// The answers of index to the segments in turn, then to all of them again.
std::vector<SidesAnswer> AnswersTwice(const WindingIndex& index, const std::vector<std::pair<FixedPoint, FixedPoint>>& segments) {
    std::vector<SidesAnswer> answers = AnswersOf(index, segments);
    const std::vector<SidesAnswer> again = AnswersOf(index, segments);
    answers.insert(answers.end(), again.begin(), again.end());
    return answers;
}

std::vector<SidesAnswer> ListedSidesAnswers(PHandle* ph, WindingIndex::SideListing listing,
                                              const std::vector<std::pair<FixedPoint, FixedPoint>>& segments) {
    const ListingScope scope(listing);
    const WindingIndex index(ph);
    return AnswersOf(index, segments);
}

// Every listing of the side strips (sorted at once, sorted late, chosen by
// size, the tree) against the strips sorted at once and the count over
// every edge. Seeded shapes: self-crossing polygons, long shallow teeth
// crossing many strips with a triangle over them, squares on a whole-unit
// grid (vertical and level edges lying along one another), polygons
// reaching to the ends of the coordinate range, two polygons with a gap
// between them in both directions, and self-crossing polygons with curved
// circles over them (against the listings only). Asked about every edge
// both ways, about segments from vertices to points on edges (the middles
// of other edges, rounded to raw units) and to random points, some beyond
// the shape.
TEST_F(WindingTest, EveryListingAgreesWithEveryEdgeCountedOnAdversarialShapes) {
    std::mt19937 rng(0x5CA115);
    std::uniform_real_distribution<double> unit(0, 1);
    const char* const shapes[] = {"self-crossing", "many strips", "grid", "extreme", "gap", "curves"};
    const WindingIndex::SideListing listings[] = {WindingIndex::kListingChosen, WindingIndex::kListingLazyStrips,
                                                  WindingIndex::kListingTree, WindingIndex::kListingScan};
    int checked = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        for (int round = 0; round < 3; ++round) {
            std::vector<Polygon> polys;
            const auto randomPolygon = [&](int n, double x0, double y0, double size) { return RandomPolygon(rng, n, x0, y0, size); };
            if (name == "self-crossing" || name == "curves") {
                polys.push_back(randomPolygon(40 + 60 * round, -20, -20, 40));
                polys.push_back(randomPolygon(30 + 20 * round, -10, -25, 30));
            } else if (name == "many strips") {
                Polygon teeth{{-5, 0}};
                for (int i = 0; i < 80; ++i) {
                    teeth.push_back({0, 0.5 * i});
                    teeth.push_back({60, 0.5 * i + 0.05 + 0.4 * unit(rng)});
                }
                teeth.push_back({0, 40});
                teeth.push_back({-5, 40});
                polys.push_back(teeth);
                polys.push_back({{20 + 10 * unit(rng), -2}, {25, 42}, {70, 10 + 20 * unit(rng)}});
            } else if (name == "grid") {
                std::uniform_int_distribution<int> cell(0, 20);
                std::uniform_int_distribution<int> side(1, 8);
                for (int k = 0; k < 60; ++k) {
                    const double x = cell(rng);
                    const double y = cell(rng);
                    const double w = side(rng);
                    const double h = side(rng);
                    polys.push_back(k % 3 != 0 ? Polygon{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}
                                               : Polygon{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
                }
            } else if (name == "extreme") {
                polys.push_back(randomPolygon(50, -32760, -32760, 65520));
                polys.push_back({{-32760, -32760}, {-32760, 32760}, {32760, 32760}, {32760, -32760}});
                polys.push_back({{-32760, 0}, {0, 32760}, {32760, 0}, {0, -32760}});
            } else {
                polys.push_back(randomPolygon(40, 0, 0, 10));
                polys.push_back(randomPolygon(40, 30, 30, 10));
            }
            const std::vector<std::vector<FixedPoint>> fixedPolys = FixedPolygons(polys);
            PHandle* ph = PathOf(polys);
            if (name == "curves") {
                for (int k = 0; k < 5; ++k) AddCircle(ph, -15 + 7 * k, -10 + 5 * k, 4 + 2 * unit(rng), k % 2 == 0);
            }
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
            std::vector<std::pair<FixedPoint, FixedPoint>> segments;
            std::vector<FixedPoint> middles;
            for (const auto& p : fixedPolys) {
                for (size_t i = 0; i < p.size(); ++i) {
                    const FixedPoint a = p[i];
                    const FixedPoint b = p[(i + 1) % p.size()];
                    segments.emplace_back(a, b);
                    segments.emplace_back(b, a);
                    middles.push_back({static_cast<Fixed>((int64_t{a.x} + b.x) / 2), static_cast<Fixed>((int64_t{a.y} + b.y) / 2)});
                }
            }
            std::uniform_int_distribution<size_t> pickVertex(0, vertices.size() - 1);
            std::uniform_int_distribution<size_t> pickMiddle(0, middles.size() - 1);
            // A tenth beyond the bounds on every side, within the Fixed range.
            const auto widened = [](Fixed lo, Fixed hi, bool upper) {
                const int64_t margin = (int64_t{hi} - lo) / 10;
                return static_cast<Fixed>(std::clamp<int64_t>(upper ? int64_t{hi} + margin : int64_t{lo} - margin, INT32_MIN, INT32_MAX));
            };
            std::uniform_int_distribution<Fixed> xs(widened(bounds.x0, bounds.x1, false), widened(bounds.x0, bounds.x1, true));
            std::uniform_int_distribution<Fixed> ys(widened(bounds.y0, bounds.y1, false), widened(bounds.y0, bounds.y1, true));
            for (int q = 0; q < 60; ++q) segments.emplace_back(vertices[pickVertex(rng)], middles[pickMiddle(rng)]);
            for (int q = 0; q < 60; ++q) segments.emplace_back(vertices[pickVertex(rng)], FixedPoint{xs(rng), ys(rng)});
            for (int q = 0; q < 30; ++q) segments.emplace_back(FixedPoint{xs(rng), ys(rng)}, FixedPoint{xs(rng), ys(rng)});
            const std::vector<SidesAnswer> sorted = ListedSidesAnswers(ph, WindingIndex::kListingStrips, segments);
            for (const WindingIndex::SideListing listing : listings) {
                const std::vector<SidesAnswer> listed = ListedSidesAnswers(ph, listing, segments);
                for (size_t j = 0; j < segments.size(); ++j) {
                    ASSERT_EQ(sorted[j], listed[j]) << name << " round " << round << " listing " << static_cast<int>(listing)
                                                     << " segment " << j;
                }
            }
            if (name != "curves") {
                const WindingIndex index(ph);
                ExpectStraightSidesOfEach(index, fixedPolys, segments, name + " round " + std::to_string(round), checked);
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 2000);
}

// Indexes of very different sizes made one after another, each asked about
// every edge and some random segments, against the count over every edge:
// the storage one index lets go of is used again by the next (kept when
// large, grown when too small), and the queries of one decide whether the
// next sorts its strips at once. Some indexes are made with a forced
// listing between them, so that the strips and the tree use that storage
// in turn.
TEST_F(WindingTest, IndexesOfVeryDifferentSizesOneAfterAnotherAgreeWithEveryEdgeCounted) {
    struct Job {
        int vertices;
        WindingIndex::SideListing listing;
    };
    const Job jobs[] = {{1500, WindingIndex::kListingChosen}, {4, WindingIndex::kListingChosen},
                        {400, WindingIndex::kListingChosen},  {3, WindingIndex::kListingStrips},
                        {2500, WindingIndex::kListingChosen}, {12, WindingIndex::kListingTree},
                        {900, WindingIndex::kListingTree},    {2000, WindingIndex::kListingChosen},
                        {6, WindingIndex::kListingChosen},    {1200, WindingIndex::kListingLazyStrips},
                        {60, WindingIndex::kListingChosen}};
    std::mt19937 rng(0xD1FF5);
    std::uniform_int_distribution<int> raw(-300 * 65536, 300 * 65536);
    int checked = 0;
    for (const Job& job : jobs) {
        std::vector<std::vector<FixedPoint>> fixedPolys(1);
        std::vector<Polygon> polys(1);
        while (fixedPolys[0].size() < static_cast<size_t>(job.vertices)) {
            const FixedPoint p{raw(rng), raw(rng)};
            fixedPolys[0].push_back(p);
            polys[0].push_back({p.x / 65536.0, p.y / 65536.0});
        }
        PHandle* ph = PathOf(polys);
        const ListingScope scope(job.listing);
        const WindingIndex index(ph);
        const std::string label = std::to_string(job.vertices) + " vertices, listing " + std::to_string(static_cast<int>(job.listing));
        const auto& p = fixedPolys[0];
        for (size_t i = 0; i < p.size(); ++i) {
            ExpectStraightSides(index, fixedPolys, p[i], p[(i + 1) % p.size()], label + " edge " + std::to_string(i), checked);
        }
        for (int q = 0; q < 50; ++q) {
            ExpectStraightSides(index, fixedPolys, FixedPoint{raw(rng), raw(rng)}, FixedPoint{raw(rng), raw(rng)},
                                label + " segment " + std::to_string(q), checked);
        }
        PathLibraryReset();
    }
    EXPECT_GT(checked, 9000);
}

// One closed polygon with a vertex added wherever an edge crosses another
// (found in doubles, then rounded to raw units like every other vertex), as
// the split pieces of a crossing-rich boolean are: many short edges along
// each long one, meeting four at a time at nearly the same point.
Polygon SplitAtCrossings(const Polygon& poly) {
    const size_t n = poly.size();
    const std::vector<std::vector<double>> cuts = iw::test::PolygonCrossings(poly);
    Polygon out;
    for (size_t i = 0; i < n; ++i) {
        const Pt a = poly[i];
        const Pt b = poly[(i + 1) % n];
        out.push_back(a);
        for (const double s : cuts[i]) out.push_back({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)});
    }
    return out;
}

// The anchors of every contour of ph as it stores them: the path drops
// pieces shorter than its tolerance, which split polygons have where two
// crossings fall close together.
std::vector<std::vector<FixedPoint>> StoredPolygons(PHandle* ph) {
    std::vector<std::vector<FixedPoint>> out;
    for (const PContour* c = ph->contours; c; c = c->next) {
        out.emplace_back();
        for (const PNode* n = c->head; n; n = n->next) out.back().push_back(n->anchor);
    }
    return out;
}

// A self-crossing polygon for the split-piece tables: "random", count
// points in a square of side 100; "lattice", the rows and then the columns
// of an m by m grid traced as one zigzag, with four long diagonals over it;
// otherwise extremeCount points spread over the whole coordinate range.
Polygon CrossingShape(const std::string& name, int count, int m, int extremeCount, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    Polygon poly;
    if (name == "random") {
        for (int i = 0; i < count; ++i) poly.push_back({100 * unit(rng), 100 * unit(rng)});
    } else if (name == "lattice") {
        for (int r = 0; r <= m; ++r) {
            poly.push_back({r % 2 == 0 ? 0.0 : double(m), double(r)});
            poly.push_back({r % 2 == 0 ? double(m) : 0.0, double(r)});
        }
        for (int c = m; c >= 0; --c) {
            const bool up = (m - c) % 2 == 0;
            poly.push_back({double(c), up ? double(m) : 0.0});
            poly.push_back({double(c), up ? 0.0 : double(m)});
        }
        poly.push_back({-1.0, -1.5});
        poly.push_back({m + 1.0, m + 0.5});
        poly.push_back({m + 1.5, -1.0});
        poly.push_back({-0.5, m + 1.0});
    } else {
        for (int i = 0; i < extremeCount; ++i) poly.push_back({-32760 + 65520 * unit(rng), -32760 + 65520 * unit(rng)});
    }
    return poly;
}

// Side counts of pieces split at every crossing, in every listing, against
// the count over every edge: the lines of a strip meet only at vertices
// (those the rounding leaves a hair apart cross), so nearly every strip is
// in order and answered by halving. Seeded random polygons (few and many
// strips), a lattice of vertical and level edges traced as one self-crossing
// polygon with diagonals over it (pieces of one line split at every grid
// point, many lying along one line), and random polygons reaching to the
// ends of the coordinate range. Asked about every piece both ways, about
// two pieces joined through their common vertex, and from vertices to
// vertices.
TEST_F(WindingTest, StraightSidesOfPiecesSplitAtEveryCrossingAgreeWithEveryEdgeCounted) {
    std::mt19937 rng(0x5B117);
    const char* const shapes[] = {"random", "lattice", "extreme"};
    const WindingIndex::SideListing listings[] = {WindingIndex::kListingStrips, WindingIndex::kListingTree,
                                                  WindingIndex::kListingLazyStrips};
    int checked = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        for (int round = 0; round < 2; ++round) {
            const Polygon poly = CrossingShape(name, 40 + 50 * round, 8 + 6 * round, 30 + 30 * round, rng);
            const std::vector<Polygon> polys{SplitAtCrossings(poly)};
            PHandle* ph = PathOf(polys);
            const std::vector<std::vector<FixedPoint>> fixedPolys = StoredPolygons(ph);
            ASSERT_EQ(fixedPolys.size(), 1u);
            const std::vector<FixedPoint>& p = fixedPolys[0];
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
            std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
            std::vector<std::pair<FixedPoint, FixedPoint>> segments;
            for (size_t i = 0; i < p.size(); ++i) {
                const FixedPoint a = p[i];
                const FixedPoint b = p[(i + 1) % p.size()];
                segments.emplace_back(a, b);
                segments.emplace_back(b, a);
                segments.emplace_back(a, p[(i + 2) % p.size()]);
            }
            for (int q = 0; q < 100; ++q) segments.emplace_back(vertices[pick(rng)], vertices[pick(rng)]);
            const std::string label = name + " round " + std::to_string(round);
            {
                const WindingIndex index(ph);
                ExpectStraightSidesOfEach(index, fixedPolys, segments, label, checked);
            }
            const std::vector<SidesAnswer> chosen = ListedSidesAnswers(ph, WindingIndex::kListingChosen, segments);
            for (const WindingIndex::SideListing listing : listings) {
                const std::vector<SidesAnswer> listed = ListedSidesAnswers(ph, listing, segments);
                for (size_t j = 0; j < segments.size(); ++j) {
                    ASSERT_EQ(chosen[j], listed[j]) << label << " listing " << static_cast<int>(listing) << " segment " << j;
                }
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 5000);
}

// Long straight edges across many strips, as the split pieces of
// crossing-rich polygons are, in every listing against the strips sorted at
// once and the count over every edge. Seeded shapes: zigzags between two far
// sides (long lines crossing one another within a strip), teeth whose
// vertices come in runs (many lines beginning in one strip against many
// carried through it, and a few against many), fans of long edges through
// shared vertices on whole units (lines meeting on one line of the strips),
// long vertical and level edges under a zigzag, each also scaled to the ends
// of the coordinate range, where a strip of the fallback listings reaches
// beyond 32 bits (the listing limit lowered). Asked about every edge both
// ways and about segments between vertices and random points.
TEST_F(WindingTest, LongEdgesAcrossManyStripsAgreeInEveryListingWithEveryEdgeCounted) {
    struct LimitScope {
        explicit LimitScope(int64_t limit) { WindingIndex::SetListingLimit(limit); }
        ~LimitScope() { WindingIndex::SetListingLimit(WindingIndex::kListingLimit); }
    };
    std::mt19937 rng(0x51DE5);
    std::uniform_real_distribution<double> unit(0, 1);
    const WindingIndex::SideListing listings[] = {WindingIndex::kListingChosen, WindingIndex::kListingLazyStrips,
                                                  WindingIndex::kListingTree, WindingIndex::kListingScan};
    const char* const shapes[] = {"zigzag", "runs of teeth", "fans", "axis-parallel"};
    int checked = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        for (const double scale : {1.0, 327.0}) {
            std::vector<Polygon> polys;
            if (name == "zigzag") {
                Polygon zig;
                for (int i = 0; i < 70; ++i) zig.push_back({i % 2 == 0 ? 0.0 : 100.0, 100 * unit(rng)});
                polys.push_back(zig);
            } else if (name == "runs of teeth") {
                // Teeth reaching far to the right, their vertices in runs of
                // eight close together; a tooth's return edge ends on the
                // next one's start, some runs on whole units.
                Polygon teeth{{-5, 0}};
                for (int i = 0; i < 96; ++i) {
                    const double y = 6.0 * (i / 8) + ((i / 8) % 2 == 0 ? 0.25 * (i % 8) : 0.01 * (i % 8));
                    teeth.push_back({0, y});
                    teeth.push_back({90 + 10 * unit(rng), y + 0.003 + 0.2 * unit(rng)});
                }
                teeth.push_back({0, 6.0 * 12 + 1});
                teeth.push_back({-5, 6.0 * 12 + 1});
                polys.push_back(teeth);
                polys.push_back({{40 + 10 * unit(rng), -3}, {45, 80}, {97, 30 + 20 * unit(rng)}});
            } else if (name == "fans") {
                // Every edge runs from one of three hubs on whole units to a
                // far point and back: the lines of a strip meet at the hubs.
                const Pt hubs[] = {{0, 0}, {0, 50}, {100, 25}};
                for (const Pt& hub : hubs) {
                    Polygon fan{hub};
                    for (int i = 0; i < 16; ++i) {
                        const double y = std::round(100 * unit(rng)) - 25;
                        const double x = hub.x == 0 ? 100 : 0;
                        fan.push_back({x, y});
                        fan.push_back({x, y + 1});
                        fan.push_back(hub);
                    }
                    fan.pop_back();
                    polys.push_back(fan);
                }
            } else {
                std::uniform_int_distribution<int> cell(0, 90);
                for (int k = 0; k < 12; ++k) {
                    const double x = cell(rng);
                    const double y = cell(rng);
                    const double w = 10 + cell(rng) % 40;
                    const double h = 10 + cell(rng) % 40;
                    polys.push_back(k % 2 == 0 ? Polygon{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}
                                               : Polygon{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
                }
                Polygon zig;
                for (int i = 0; i < 30; ++i) zig.push_back({100 * unit(rng), i % 2 == 0 ? -1.0 : 141.0});
                polys.push_back(zig);
            }
            for (Polygon& p : polys) {
                for (Pt& q : p) q = Pt{(q.x - 50) * scale, (q.y - 50) * scale};
            }
            const std::vector<std::vector<FixedPoint>> fixedPolys = FixedPolygons(polys);
            PHandle* ph = PathOf(polys);
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
            std::vector<std::pair<FixedPoint, FixedPoint>> segments = EdgesBothWays(fixedPolys);
            std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
            std::uniform_int_distribution<Fixed> xs(bounds.x0, bounds.x1);
            std::uniform_int_distribution<Fixed> ys(bounds.y0, bounds.y1);
            for (int q = 0; q < 150; ++q) segments.emplace_back(vertices[pick(rng)], vertices[pick(rng)]);
            for (int q = 0; q < 150; ++q) segments.emplace_back(vertices[pick(rng)], FixedPoint{xs(rng), ys(rng)});
            for (int q = 0; q < 100; ++q) segments.emplace_back(FixedPoint{xs(rng), ys(rng)}, FixedPoint{xs(rng), ys(rng)});
            const std::string label = name + (scale > 1 ? " far out" : "");
            const std::vector<SidesAnswer> sorted = ListedSidesAnswers(ph, WindingIndex::kListingStrips, segments);
            for (const WindingIndex::SideListing listing : listings) {
                const std::vector<SidesAnswer> listed = ListedSidesAnswers(ph, listing, segments);
                for (size_t j = 0; j < segments.size(); ++j) {
                    ASSERT_EQ(sorted[j], listed[j]) << label << " listing " << static_cast<int>(listing) << " segment " << j;
                }
            }
            if (scale > 1) {
                // Strips widened to fit the limit, down to one over the whole
                // range.
                for (const int64_t limit : {int64_t{1}, int64_t{50}}) {
                    const LimitScope limitScope(limit);
                    const std::vector<SidesAnswer> limited = ListedSidesAnswers(ph, WindingIndex::kListingChosen, segments);
                    for (size_t j = 0; j < segments.size(); ++j) {
                        ASSERT_EQ(sorted[j], limited[j]) << label << " limit " << limit << " segment " << j;
                    }
                }
            }
            const WindingIndex index(ph);
            ExpectStraightSidesOfEach(index, fixedPolys, segments, label, checked);
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 3000);
}

namespace winding_scan_test {

// Keeps the scans' share of work for the indexes asked while alive.
struct ScanLimitScope {
    explicit ScanLimitScope(int64_t workPerEntry) { WindingIndex::SetScanLimit(workPerEntry); }
    ~ScanLimitScope() { WindingIndex::SetScanLimit(WindingIndex::kScanWorkPerEntry); }
};

// One index asked the segments in turn, then all of them again: with a
// small scan limit the first answers come from the scan and the later ones
// from the strips listed on the way, so that both rounds ask each segment
// once on each side of the switch-over.
std::vector<SidesAnswer> TwiceAskedAnswers(PHandle* ph, WindingIndex::SideListing listing, int64_t scanLimit,
                                           const std::vector<std::pair<FixedPoint, FixedPoint>>& segments) {
    const ScanLimitScope limitScope(scanLimit);
    const ListingScope scope(listing);
    return AnswersTwice(WindingIndex(ph), segments);
}

}  // namespace winding_scan_test

// The first side counts of an index are answered by a scan of its entries
// until the scans have done their share of work, then by the strips: the
// scan alone, the switch-over after the first query, after a few and after
// many, against the strips sorted at once and the count over every edge.
// Seeded shapes: vertical and level edges on a whole-unit grid (vertices
// and edges on the query lines, edges along strip borders), long edges
// across many strips, many small overlapping polygons (many entries near
// every line), polygons reaching to the ends of the coordinate range, and
// curves over self-crossing polygons (against the strips only). Asked about
// every edge both ways and about random segments, some wholly below or
// above every entry.
TEST_F(WindingTest, ScannedSidesAgreeWithTheStripsBeforeAndAfterTheSwitchOver) {
    using winding_scan_test::TwiceAskedAnswers;
    std::mt19937 rng(0x5CA7);
    std::uniform_real_distribution<double> unit(0, 1);
    const char* const shapes[] = {"grid", "long edges", "overlapping", "extreme", "curves"};
    const int64_t scanLimits[] = {0, 1, 3, 1 << 20};
    int checked = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        for (int round = 0; round < 2; ++round) {
            std::vector<Polygon> polys;
            const auto randomPolygon = [&](int n, double x0, double y0, double size) { return RandomPolygon(rng, n, x0, y0, size); };
            if (name == "grid") {
                AddGridSquares(rng, 50 + 50 * round, 24, 9, polys);
            } else if (name == "long edges") {
                AddLongEdges(rng, 60 + 40 * round, 30, polys);
            } else if (name == "overlapping") {
                for (int k = 0; k < 40 + 40 * round; ++k) {
                    const double cx = 30 * unit(rng);
                    const double cy = 30 * unit(rng);
                    Polygon ring;
                    for (int i = 0; i < 12; ++i) {
                        const double a = 2 * M_PI * i / 12 * (k % 4 == 0 ? -1 : 1);
                        ring.push_back({cx + 6 * std::cos(a), cy + 6 * std::sin(a)});
                    }
                    polys.push_back(ring);
                }
            } else if (name == "extreme") {
                AddExtremePolygons(rng, 60, polys);
            } else {
                polys.push_back(randomPolygon(50 + 30 * round, -20, -20, 40));
            }
            const std::vector<std::vector<FixedPoint>> fixedPolys = FixedPolygons(polys);
            PHandle* ph = PathOf(polys);
            if (name == "curves") {
                for (int k = 0; k < 6; ++k) AddCircle(ph, -15 + 6 * k, -10 + 4 * k, 3 + 3 * unit(rng), k % 2 == 0);
            }
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
            std::vector<std::pair<FixedPoint, FixedPoint>> segments = EdgesBothWays(fixedPolys);
            std::shuffle(segments.begin(), segments.end(), rng);
            // Random segments over the bounds and a fifth beyond them, and
            // some wholly below or above every entry in x and y.
            AddRandomQueries(rng, vertices, bounds, 40, segments);
            if (name != "extreme") {
                const Fixed below = bounds.y0 - F(3);
                const Fixed above = bounds.y1 + F(3);
                segments.emplace_back(FixedPoint{bounds.x0, below}, FixedPoint{bounds.x1, below - F(4)});
                segments.emplace_back(FixedPoint{bounds.x0, above}, FixedPoint{bounds.x0 + F(1), above + F(9)});
                segments.emplace_back(FixedPoint{bounds.x1 + F(2), bounds.y0}, FixedPoint{bounds.x1 + F(9), bounds.y0 + F(1)});
                segments.emplace_back(FixedPoint{bounds.x0 - F(9), bounds.y1}, FixedPoint{bounds.x0 - F(2), bounds.y1});
            }
            const std::string label = name + " round " + std::to_string(round);
            const std::vector<SidesAnswer> sorted = TwiceAskedAnswers(ph, WindingIndex::kListingStrips, 0, segments);
            for (size_t j = 0; j < segments.size(); ++j) ASSERT_EQ(sorted[j], sorted[j + segments.size()]) << label << " segment " << j;
            const auto compare = [&](WindingIndex::SideListing listing, int64_t scanLimit) {
                const std::vector<SidesAnswer> answers = TwiceAskedAnswers(ph, listing, scanLimit, segments);
                for (size_t j = 0; j < answers.size(); ++j) {
                    ASSERT_EQ(sorted[j], answers[j]) << label << " listing " << static_cast<int>(listing) << " scan limit "
                                                     << scanLimit << " query " << j;
                }
            };
            compare(WindingIndex::kListingScan, 0);
            for (const int64_t scanLimit : scanLimits) compare(WindingIndex::kListingChosen, scanLimit);
            if (name != "curves") {
                const ListingScope scope(WindingIndex::kListingScan);
                const WindingIndex index(ph);
                ExpectStraightSidesOfEach(index, fixedPolys, segments, label, checked);
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 3000);
}

namespace winding_entry_test {

// The same segments in another stored form that means the same: a straight
// one as its line form, with both control points on its start, or both on
// its end (as form picks); curved ones as they are. Some empty contours are
// put between, which count for nothing.
StoredPath Restored(const StoredPath& path, std::mt19937& rng) {
    std::uniform_int_distribution<int> form(0, 2);
    StoredPath out;
    size_t from = 0;
    for (size_t k = 0; k < path.ends.size(); ++k) {
        if (form(rng) == 0) {
            out.ends.push_back(out.segments.size());
            out.bounds.push_back(path.bounds[k]);
        }
        for (size_t i = from; i < path.ends[k]; ++i) {
            CubicSegment s = path.segments[i];
            const bool straight = (s.c1 == s.p0 && s.c2 == s.p3) || (s.c1 == s.c2 && (s.c1 == s.p0 || s.c1 == s.p3));
            if (straight) {
                const int f = form(rng);
                s.c1 = f == 2 ? s.p3 : s.p0;
                s.c2 = f == 1 ? s.p0 : s.p3;
            }
            out.segments.push_back(s);
        }
        out.ends.push_back(out.segments.size());
        out.bounds.push_back(path.bounds[k]);
        from = path.ends[k];
    }
    return out;
}

}  // namespace winding_entry_test

// The index keeps a straight segment as its two ends and a curved one with
// its control points and box aside: an index made from stored segments in
// any of the forms that mean a straight segment (with empty contours
// between) answers as the one made from the path, in every listing, and
// its windings are the count over every segment. Seeded shapes mixing
// straight and curved segments: random polygons with some edges curved,
// long lines across the whole range with curves at their ends, vertical
// and level edges on a whole-unit grid (vertices on the query lines, edges
// along one another) with curved caps, and polygons reaching to the ends
// of the coordinate range. Asked about every edge both ways, about
// segments whose query line runs exactly through a vertex, and about
// random segments.
TEST_F(WindingTest, SegmentsInEveryStoredFormAgreeWithThePathInEveryListing) {
    std::mt19937 rng(0xE177);
    std::uniform_real_distribution<double> unit(0, 1);
    const char* const shapes[] = {"mixed", "long lines", "grid", "extreme"};
    const WindingIndex::SideListing listings[] = {WindingIndex::kListingChosen, WindingIndex::kListingStrips,
                                                  WindingIndex::kListingTree, WindingIndex::kListingLazyStrips,
                                                  WindingIndex::kListingScan};
    int compared = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        for (int round = 0; round < 3; ++round) {
            PHandle* ph = PHandleNew();
            // A closed contour through the points, every third edge or so a
            // curve bulging to one side by up to bulge units.
            const auto addMixed = [&](const Polygon& pts, double bulge) {
                PHandleMoveTo(ph, F(pts[0].x), F(pts[0].y));
                for (size_t i = 1; i <= pts.size(); ++i) {
                    const Pt a = pts[i - 1];
                    const Pt b = pts[i % pts.size()];
                    if (unit(rng) < 0.35) {
                        const double nx = -(b.y - a.y);
                        const double ny = b.x - a.x;
                        const double k = bulge * (2 * unit(rng) - 1) / std::max(1e-9, std::hypot(nx, ny));
                        PHandleCurveTo(ph, F(a.x + (b.x - a.x) / 3 + k * nx), F(a.y + (b.y - a.y) / 3 + k * ny),
                                       F(a.x + 2 * (b.x - a.x) / 3 + k * nx), F(a.y + 2 * (b.y - a.y) / 3 + k * ny), F(b.x), F(b.y));
                    } else if (i < pts.size()) {
                        PHandleLineTo(ph, F(b.x), F(b.y));
                    }
                }
                PHandleClosePath(ph);
            };
            if (name == "mixed") {
                for (int k = 0; k < 3; ++k) {
                    Polygon p;
                    for (int i = 0; i < 30 + 30 * round; ++i) p.push_back({-20 + 40 * unit(rng), -20 + 40 * unit(rng)});
                    addMixed(p, 4);
                }
            } else if (name == "long lines") {
                Polygon teeth;
                for (int i = 0; i < 40; ++i) {
                    teeth.push_back({-500, 2.0 * i});
                    teeth.push_back({500, 2.0 * i + 1 + unit(rng)});
                }
                addMixed(teeth, 1);
                addMixed({{-600, -10}, {600, 90}, {0, 100}}, 30);
            } else if (name == "grid") {
                std::uniform_int_distribution<int> cell(0, 12);
                std::uniform_int_distribution<int> side(1, 6);
                for (int k = 0; k < 30; ++k) {
                    const double x = cell(rng);
                    const double y = cell(rng);
                    const double w = side(rng);
                    const double h = side(rng);
                    addMixed(k % 2 == 0 ? Polygon{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}
                                        : Polygon{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}},
                             0.5);
                }
            } else {
                Polygon p;
                for (int i = 0; i < 40; ++i) p.push_back({-32000 + 64000 * unit(rng), -32000 + 64000 * unit(rng)});
                addMixed(p, 500);
                addMixed({{-32000, -32000}, {-32000, 32000}, {32000, 32000}, {32000, -32000}}, 700);
            }
            const StoredPath stored = StoredSegments(ph);
            std::vector<FixedPoint> vertices;
            std::vector<std::pair<FixedPoint, FixedPoint>> segments;
            FixedRect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (const CubicSegment& s : stored.segments) {
                vertices.push_back(s.p0);
                segments.emplace_back(s.p0, s.p3);
                segments.emplace_back(s.p3, s.p0);
                bounds = FixedRect{std::min(bounds.x0, s.p0.x), std::min(bounds.y0, s.p0.y), std::max(bounds.x1, s.p0.x),
                                   std::max(bounds.y1, s.p0.y)};
            }
            ASSERT_FALSE(vertices.empty()) << name;
            std::uniform_int_distribution<size_t> pickVertex(0, vertices.size() - 1);
            std::uniform_int_distribution<Fixed> xs(bounds.x0, bounds.x1);
            std::uniform_int_distribution<Fixed> ys(bounds.y0, bounds.y1);
            std::uniform_int_distribution<int> reach(1, 1 << 18);
            for (int q = 0; q < 80; ++q) {
                // Vertical and level crossings through a vertex: the query
                // line (across the middle) is the vertex's own.
                const FixedPoint v = vertices[pickVertex(rng)];
                const int d = reach(rng);
                const int u = reach(rng) - (1 << 17);
                if (q % 2 == 0) segments.push_back({FixedPoint{v.x + u, v.y - d}, FixedPoint{v.x - u, v.y + d}});
                else segments.push_back({FixedPoint{v.x + d, v.y + u / 4}, FixedPoint{v.x - d, v.y - u / 4}});
            }
            for (int q = 0; q < 60; ++q) segments.emplace_back(vertices[pickVertex(rng)], vertices[pickVertex(rng)]);
            for (int q = 0; q < 40; ++q) segments.emplace_back(FixedPoint{xs(rng), ys(rng)}, FixedPoint{xs(rng), ys(rng)});
            const std::vector<SidesAnswer> expected = ListedSidesAnswers(ph, WindingIndex::kListingStrips, segments);
            const StoredPath restored = winding_entry_test::Restored(stored, rng);
            for (const WindingIndex::SideListing listing : listings) {
                const ListingScope scope(listing);
                const WindingIndex fromPath(ph);
                const WindingIndex fromSegments(restored.segments, restored.ends, restored.bounds);
                const std::vector<SidesAnswer> pathAnswers = AnswersOf(fromPath, segments);
                const std::vector<SidesAnswer> segmentAnswers = AnswersOf(fromSegments, segments);
                for (size_t j = 0; j < segments.size(); ++j) {
                    const std::string label = name + " round " + std::to_string(round) + " listing " +
                                              std::to_string(static_cast<int>(listing)) + " segment " + std::to_string(j);
                    ASSERT_EQ(expected[j], pathAnswers[j]) << label;
                    ASSERT_EQ(expected[j], segmentAnswers[j]) << label;
                    ++compared;
                }
                // The windings at the segments' ends and middles, and at
                // random points, against the count over every segment.
                for (size_t j = 0; j < segments.size(); j += 3) {
                    const FixedPoint a = segments[j].first;
                    const FixedPoint b = segments[j].second;
                    for (const FixedPoint p : {a, FixedPoint{static_cast<Fixed>((int64_t{a.x} + b.x) / 2), static_cast<Fixed>((int64_t{a.y} + b.y) / 2)},
                                               FixedPoint{xs(rng), ys(rng)}}) {
                        const int16_t counted = PHandleWinding(ph, p.x, p.y);
                        ASSERT_EQ(fromPath.Winding(p.x, p.y), counted) << name << " round " << round << " point " << j;
                        ASSERT_EQ(fromSegments.Winding(p.x, p.y), counted) << name << " round " << round << " point " << j;
                    }
                }
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(compared, 20000);
}

namespace winding_coarse_test {

// Keeps the reads after which coarse strips are listed again at the
// balanced width for the indexes made while alive.
struct RelistLimitScope {
    explicit RelistLimitScope(int64_t readsPerEntry) { WindingIndex::SetRelistLimit(readsPerEntry); }
    ~RelistLimitScope() { WindingIndex::SetRelistLimit(WindingIndex::kRelistPerEntry); }
};

// One index chosen by size, its scans giving way to the strips after the
// first query, asked the segments in turn and then again: with the relist
// limit given, the strips are listed coarse and listed again at the
// balanced width somewhere in the two rounds (at once, early, at the
// default, or never).
std::vector<SidesAnswer> CoarseAnswers(PHandle* ph, int64_t relistLimit, const std::vector<std::pair<FixedPoint, FixedPoint>>& segments) {
    const RelistLimitScope relistScope(relistLimit);
    const winding_scan_test::ScanLimitScope scanScope(0);
    return AnswersTwice(WindingIndex(ph), segments);
}

// CoarseAnswers with each relist limit, against reference: the answers
// to the segments, which both rounds must give.
void ExpectCoarseAnswersAs(PHandle* ph, std::span<const int64_t> relistLimits,
                           const std::vector<std::pair<FixedPoint, FixedPoint>>& segments,
                           const std::vector<SidesAnswer>& reference, const std::string& label) {
    for (const int64_t relistLimit : relistLimits) {
        const std::vector<SidesAnswer> answers = CoarseAnswers(ph, relistLimit, segments);
        for (size_t j = 0; j < answers.size(); ++j) {
            ASSERT_EQ(reference[j % segments.size()], answers[j])
                << label << " relist limit " << relistLimit << " query " << j << " of " << segments.size();
        }
    }
}

// A seeded shape of the side-strip tables, by name: self-crossing polygons
// of many long edges ("crossing", and "curves" with circles added), long
// edges ("one row", "one column"), squares on a whole-unit grid ("grid",
// with a zigzag of long edges over them where asked) or polygons reaching
// to the ends of the coordinate range ("extreme"); its vertices and bounds,
// and every edge both ways, shuffled, as the first queries.
struct SidesShape {
    PHandle* ph = nullptr;
    std::vector<std::vector<FixedPoint>> fixedPolys;
    FixedRect bounds{};
    std::vector<FixedPoint> vertices;
    std::vector<std::pair<FixedPoint, FixedPoint>> segments;
};

SidesShape MakeSidesShape(const std::string& name, int round, bool gridZigzag, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Polygon> polys;
    if (name == "crossing" || name == "curves") {
        polys.push_back(RandomPolygon(rng, 150 + 100 * round, 0, 0, 100));
        polys.push_back(RandomPolygon(rng, 120, 10, 10, 80));
    } else if (name == "one row" || name == "one column") {
        AddLongEdges(rng, 120 + 60 * round, 60, polys);
    } else if (name == "grid") {
        AddGridSquares(rng, 60 + 40 * round, 60, 30, polys);
        if (gridZigzag) {
            Polygon zig;
            for (int i = 0; i < 40; ++i) zig.push_back({std::round(90 * unit(rng)), i % 2 == 0 ? -1.0 : 91.0});
            polys.push_back(zig);
        }
    } else {
        AddExtremePolygons(rng, 200, polys);
    }
    SidesShape shape;
    shape.fixedPolys = FixedPolygons(polys);
    shape.ph = PathOf(polys);
    if (name == "curves") {
        for (int k = 0; k < 8; ++k) AddCircle(shape.ph, 10 + 10 * k, 5 + 11 * k, 4 + 4 * unit(rng), k % 2 == 0);
    }
    shape.vertices = VerticesOf(shape.fixedPolys, shape.bounds);
    shape.segments = EdgesBothWays(shape.fixedPolys);
    std::shuffle(shape.segments.begin(), shape.segments.end(), rng);
    return shape;
}

}  // namespace winding_coarse_test

// Indexes chosen by size list their side strips coarse first and list them
// again at the balanced width once the queries have read enough: answers
// before, across and after that switch-over, and from strips that stay
// coarse, against the balanced strips sorted at once and the count over
// every edge. Seeded shapes: self-crossing polygons of many long edges (a
// boolean's crossing-rich operands), long edges with queries all through
// one strip of y or of x, squares on a whole-unit grid under long edges
// (vertical and level edges, vertices on strip borders), curves over
// self-crossing polygons (against the strips only), and polygons reaching
// to the ends of the coordinate range. Asked about every edge both ways and
// about random segments, some beyond the shape (past the balanced strips'
// reach but within the coarse ones').
TEST_F(WindingTest, CoarseStripsAgreeWithTheBalancedStripsBeforeAndAfterTheRelisting) {
    using winding_coarse_test::CoarseAnswers;
    std::mt19937 rng(0xC0A25E);
    const char* const shapes[] = {"crossing", "one row", "one column", "grid", "curves", "extreme"};
    const int64_t relistLimits[] = {0, 1, WindingIndex::kRelistPerEntry, INT64_MAX / 4};
    int checked = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        for (int round = 0; round < 2; ++round) {
            auto [ph, fixedPolys, bounds, vertices, segments] = winding_coarse_test::MakeSidesShape(name, round, true, rng);
            if (name == "one row" || name == "one column") {
                // Steep (or shallow) segments whose middles all lie within
                // a unit of one line of y (or x), from vertices, on whole
                // units and anywhere: every query lands in one strip.
                const bool row = name == "one row";
                const Fixed line = F(37) + static_cast<Fixed>(rng() % 65536);
                std::uniform_int_distribution<Fixed> across(bounds.x0, bounds.x1);
                std::uniform_int_distribution<Fixed> offset(-F(1) / 2, F(1) / 2);
                for (int q = 0; q < 300; ++q) {
                    const Fixed mid = line + offset(rng);
                    const Fixed reach = q % 3 == 0 ? F(1 + static_cast<int>(rng() % 40)) : static_cast<Fixed>(2 + rng() % F(20));
                    const Fixed u0 = q % 4 == 0 ? F(static_cast<int>(rng() % 100)) : across(rng);
                    const Fixed u1 = q % 5 == 0 ? u0 : u0 + static_cast<Fixed>(rng() % 5) - 2;
                    const FixedPoint a = row ? FixedPoint{u0, mid - reach} : FixedPoint{mid - reach, u0};
                    const FixedPoint b = row ? FixedPoint{u1, mid + reach} : FixedPoint{mid + reach, u1};
                    segments.emplace_back(q % 2 == 0 ? a : b, q % 2 == 0 ? b : a);
                }
            }
            AddRandomQueries(rng, vertices, bounds, 60, segments);
            if (name != "extreme") {
                // Just past the highest entry, and well past it.
                segments.emplace_back(FixedPoint{bounds.x0, bounds.y1 - 1}, FixedPoint{bounds.x0 + 3, bounds.y1 + 3});
                segments.emplace_back(FixedPoint{bounds.x1 - 1, bounds.y0}, FixedPoint{bounds.x1 + 3, bounds.y0 + 1});
                segments.emplace_back(FixedPoint{bounds.x0, bounds.y1 + F(2)}, FixedPoint{bounds.x1, bounds.y1 + F(9)});
                segments.emplace_back(FixedPoint{bounds.x1 + F(2), bounds.y0}, FixedPoint{bounds.x1 + F(9), bounds.y1});
            }
            const std::string label = name + " round " + std::to_string(round);
            const std::vector<SidesAnswer> sorted = ListedSidesAnswers(ph, WindingIndex::kListingStrips, segments);
            winding_coarse_test::ExpectCoarseAnswersAs(ph, relistLimits, segments, sorted, label);
            if (HasFatalFailure()) return;
            if (name != "curves") {
                const winding_scan_test::ScanLimitScope scanScope(0);
                const WindingIndex index(ph);
                ExpectStraightSidesOfEach(index, fixedPolys, segments, label, checked);
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 5000);
}

// Where the plain strips would list many lines an entry (edges across
// most strips both ways), an index chosen by size lists them in the tree
// of strips, and without a count of the queries to come lists that tree
// over strips several times as wide as balanced first, listing it again
// at the balanced width once the queries have read enough: answers
// before, across and after that switch-over, and from a tree that stays
// coarse, against the balanced tree, the strips sorted at once and (for a
// share of the queries) the count over every edge. Seeded shapes: a
// serpentine of long edges across the whole shape both ways that touch
// but do not cross (as the split pieces of crossing-rich polygons), its
// teeth far apart, a raw unit or two apart (lines a hair apart across
// every strip), on whole units with level edges between them, and reaching
// to the ends of the coordinate range. Asked about every edge both ways
// and about random segments, some beyond the shape (past the balanced
// tree's reach but within the coarse one's), then all again.
TEST_F(WindingTest, CoarseTreeAgreesWithTheBalancedTreeBeforeAndAfterTheRelisting) {
    using winding_coarse_test::CoarseAnswers;
    std::mt19937 rng(0x7C0A25E);
    std::uniform_real_distribution<double> unit(0, 1);
    const char* const shapes[] = {"serpentine", "hairline", "whole units", "extreme"};
    const int64_t relistLimits[] = {0, 1, WindingIndex::kRelistPerEntry, INT64_MAX / 4};
    int checked = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        for (int round = 0; round < 2; ++round) {
            const int teeth = 3000 + 400 * round;
            const bool extreme = name == "extreme";
            const bool units = name == "whole units";
            const double size = extreme ? 32000 : (units ? 8 * teeth : 100);
            // Tooth k rises from (x_k, 0) to (x_k + size, size) and falls to
            // (x_k+1, 0), the teeth over an eighth of the size: each edge
            // crosses most of the shape both ways (so the tree is chosen
            // for both). A
            // fourth of the edges are split in two where they cross a
            // random line, so that lines end between the strips' borders.
            Polygon serpentine{{0, 0}};
            const auto edgeTo = [&](const Pt& to) {
                if (rng() % 4 == 0) {
                    const Pt& from = serpentine.back();
                    const double t = 0.2 + 0.6 * unit(rng);
                    serpentine.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
                }
                serpentine.push_back(to);
            };
            double x = 0;
            for (int k = 0; k < teeth; ++k) {
                if (name == "hairline") {
                    x += (1 + static_cast<int>(rng() % 2)) / 65536.0;
                } else if (units) {
                    x += 1;
                } else {
                    x += size / (8 * teeth) * (0.5 + unit(rng));
                }
                const double top = x - (units ? 1 : 0) + size;
                edgeTo({top, size});
                if (units && k % 3 == 0) serpentine.push_back({top + 1, size});
                edgeTo({x, 0});
            }
            std::vector<Polygon> polys{serpentine};
            if (extreme) {
                for (Pt& q : polys[0]) q = Pt{q.x - 32000, q.y - 16000};
            }
            const std::vector<std::vector<FixedPoint>> fixedPolys = FixedPolygons(polys);
            PHandle* ph = PathOf(polys);
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
            std::vector<std::pair<FixedPoint, FixedPoint>> segments = EdgesBothWays(fixedPolys);
            std::shuffle(segments.begin(), segments.end(), rng);
            AddRandomQueries(rng, vertices, bounds, 100, segments);
            // Just past the highest entry, and well past it.
            segments.emplace_back(FixedPoint{bounds.x0, bounds.y1 - 1}, FixedPoint{bounds.x0 + 3, bounds.y1 + 3});
            segments.emplace_back(FixedPoint{bounds.x1 - 1, bounds.y0}, FixedPoint{bounds.x1 + 3, bounds.y0 + 1});
            segments.emplace_back(FixedPoint{bounds.x0, bounds.y1 + F(2)}, FixedPoint{bounds.x1, bounds.y1 + F(9)});
            segments.emplace_back(FixedPoint{bounds.x1 + F(2), bounds.y0}, FixedPoint{bounds.x1 + F(9), bounds.y1});
            // Steep and shallow segments whose middles step past the
            // highest entry by a 2,048th of the shape: some land past the
            // balanced tree's last strip but within the coarse tree's.
            for (int64_t k = 0; k < 64; ++k) {
                const Fixed y = static_cast<Fixed>(bounds.y1 + k * (int64_t{bounds.y1} - bounds.y0) / 2048);
                const Fixed x = static_cast<Fixed>(bounds.x1 + k * (int64_t{bounds.x1} - bounds.x0) / 2048);
                segments.emplace_back(FixedPoint{bounds.x0 + F(1), y - 3}, FixedPoint{bounds.x0 + F(1), y + 3});
                segments.emplace_back(FixedPoint{x + 3, bounds.y0 + F(1)}, FixedPoint{x - 3, bounds.y0 + F(1)});
            }
            const std::string label = name + " round " + std::to_string(round);
            // Beyond the highest entry the strips and the tree answer as
            // their widths fall: the balanced tree is matched in all, the
            // strips' counts where both answer.
            const std::vector<SidesAnswer> sorted = ListedSidesAnswers(ph, WindingIndex::kListingStrips, segments);
            const std::vector<SidesAnswer> balanced = ListedSidesAnswers(ph, WindingIndex::kListingTree, segments);
            for (size_t j = 0; j < segments.size(); ++j) {
                if (sorted[j].answered && balanced[j].answered) {
                    ASSERT_EQ(sorted[j], balanced[j]) << label << " segment " << j;
                }
            }
            winding_coarse_test::ExpectCoarseAnswersAs(ph, relistLimits, segments, balanced, label);
            if (HasFatalFailure()) return;
            std::vector<std::pair<FixedPoint, FixedPoint>> share;
            for (size_t j = 0; j < segments.size(); j += 8) share.push_back(segments[j]);
            const winding_scan_test::ScanLimitScope scanScope(0);
            const WindingIndex index(ph);
            ExpectStraightSidesOfEach(index, fixedPolys, share, label, checked);
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 4000);
}

// An index told how many queries come on each axis lists its side strips
// for them at once: no scan where they are many, the width balanced for
// them (thin strips for many, a few wide ones for one or none), the lines
// sorted at once or left to the lazy sort. Its answers against the strips
// sorted at once and the count over every edge, whatever it was told: the
// queries as they come, none, one an axis, a hundred times as many, and all
// on the wrong axis. Seeded shapes: self-crossing polygons of many long
// edges, long edges with queries all through one strip of y or of x,
// squares on a whole-unit grid, curves over self-crossing polygons (against
// the strips only) and polygons reaching to the ends of the coordinate
// range; asked about every edge both ways and about random segments, then
// all again.
TEST_F(WindingTest, IndexesToldHowManyQueriesComeAgreeWithTheSortedStripsAndEveryEdgeCounted) {
    std::mt19937 rng(0x7E11ED);
    const char* const shapes[] = {"crossing", "one row", "one column", "grid", "curves", "extreme"};
    int checked = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        for (int round = 0; round < 2; ++round) {
            auto [ph, fixedPolys, bounds, vertices, segments] = winding_coarse_test::MakeSidesShape(name, round, false, rng);
            if (name == "one row" || name == "one column") {
                // Steep (or shallow) segments whose middles lie within a
                // unit of one line of y (or x): every query in one strip.
                const bool row = name == "one row";
                const Fixed line = F(41) + static_cast<Fixed>(rng() % 65536);
                std::uniform_int_distribution<Fixed> across(bounds.x0, bounds.x1);
                std::uniform_int_distribution<Fixed> offset(-F(1) / 2, F(1) / 2);
                for (int q = 0; q < 300; ++q) {
                    const Fixed mid = line + offset(rng);
                    const Fixed reach = F(1 + static_cast<int>(rng() % 40));
                    const Fixed u0 = across(rng);
                    const FixedPoint a = row ? FixedPoint{u0, mid - reach} : FixedPoint{mid - reach, u0};
                    const FixedPoint b = row ? FixedPoint{u0 + 1, mid + reach} : FixedPoint{mid + reach, u0 + 1};
                    segments.emplace_back(q % 2 == 0 ? a : b, q % 2 == 0 ? b : a);
                }
            }
            AddRandomQueries(rng, vertices, bounds, 60, segments);
            int64_t asked[2] = {0, 0};
            for (const auto& [a, b] : segments) ++asked[WindingIndex::SidesAlongY(a, b) ? 1 : 0];
            const int64_t all = asked[0] + asked[1];
            // Told (along y, along x): the queries asked (twice over),
            // none, one each, far too many, all on the wrong axis.
            const std::pair<int64_t, int64_t> tolds[] = {
                {2 * asked[1], 2 * asked[0]}, {0, 0}, {1, 1}, {100 * all, 100 * all}, {0, 2 * all}, {2 * all, 0}};
            const std::string label = name + " round " + std::to_string(round);
            const std::vector<SidesAnswer> sorted = ListedSidesAnswers(ph, WindingIndex::kListingStrips, segments);
            for (const auto& [alongY, alongX] : tolds) {
                WindingIndex index(ph);
                index.ExpectSideQueries(alongY, alongX);
                const std::vector<SidesAnswer> answers = AnswersTwice(index, segments);
                for (size_t j = 0; j < answers.size(); ++j) {
                    ASSERT_EQ(sorted[j % segments.size()], answers[j])
                        << label << " told " << alongY << ", " << alongX << " query " << j << " of " << segments.size();
                }
            }
            if (name != "curves") {
                WindingIndex index(ph);
                index.ExpectSideQueries(asked[1], asked[0]);
                ExpectStraightSidesOfEach(index, fixedPolys, segments, label, checked);
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 5000);
}

// The strips listed first (coarse, or as wide as the queries told of) are
// counted on the pass that finds every entry's strips, and the balanced
// ones counted again where they are listed instead (no entry crossing a
// whole balanced strip, or the tree). Seeded shapes for each path: many
// long steep edges through one band with short edges beginning and ending
// in it, squares on a whole-unit grid (vertical and level edges), short
// pieces only, a few edges over the whole coordinate range (one strip wider
// than 32 bits), and curved circles among long edges. Every listing,
// unannounced and told of few and of many queries, asked twice in turn,
// against the strips sorted at once and the count over every edge: about
// every edge both ways, vertical and level segments two raw units long
// centred on every raw unit of a window (so on the strip edges there), and
// random segments.
TEST_F(WindingTest, StripsCountedAsTheirSpansAreFoundAgreeWithEveryEdgeCounted) {
    std::mt19937 rng(0xC0057);
    std::uniform_real_distribution<double> unit(0, 1);
    const char* const shapes[] = {"one band", "grid", "short pieces", "whole range", "curves"};
    const WindingIndex::SideListing listings[] = {WindingIndex::kListingChosen, WindingIndex::kListingLazyStrips,
                                                  WindingIndex::kListingStrips, WindingIndex::kListingTree};
    // -1: not told.
    const int64_t toldCounts[] = {-1, 1, 40, 100000};
    int checked = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        std::vector<Polygon> polys;
        if (name == "one band") {
            Polygon fan{{0, -60}};
            for (int i = 0; i < 60; ++i) {
                fan.push_back({i + unit(rng), 60});
                fan.push_back({i + 0.5 + unit(rng), -60});
            }
            polys.push_back(fan);
            Polygon zig;
            for (int i = 0; i < 120; ++i) zig.push_back({0.5 * i, (i % 2 == 0 ? -0.2 : 0.2) + 0.05 * unit(rng)});
            zig.push_back({60, -3});
            zig.push_back({0, -3});
            polys.push_back(zig);
        } else if (name == "grid") {
            AddGridSquares(rng, 80, 30, 6, polys);
        } else if (name == "short pieces") {
            for (int k = 0; k < 150; ++k) {
                const double x = 100 * unit(rng);
                const double y = 100 * unit(rng);
                const double side = 0.02 + 0.03 * unit(rng);
                polys.push_back(k % 2 == 0 ? Polygon{{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}}
                                           : Polygon{{x, y}, {x + side, y + 0.3 * side}, {x + 0.5 * side, y + side}});
            }
        } else if (name == "whole range") {
            // From the least raw value to the greatest both ways: seven
            // entries in a single strip 2^32 raw units wide.
            const double least = INT32_MIN / 65536.0;
            const double most = INT32_MAX / 65536.0;
            polys.push_back({{least, least}, {most, 100}, {-100, most}});
            polys.push_back({{most, least}, {least, most}, {32000, most}, {-32000, least}});
        } else {
            polys.push_back(RandomPolygon(rng, 60, -20, -20, 40));
        }
        const std::vector<std::vector<FixedPoint>> fixedPolys = FixedPolygons(polys);
        PHandle* ph = PathOf(polys);
        if (name == "curves") {
            for (int k = 0; k < 6; ++k) AddCircle(ph, -15 + 6 * k, -12 + 5 * k, 3 + 2 * unit(rng), k % 2 == 0);
        }
        FixedRect bounds;
        const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
        std::vector<std::pair<FixedPoint, FixedPoint>> segments = EdgesBothWays(fixedPolys);
        // Around a vertex inside the shape's bounds (far from the range's
        // ends): every raw unit of a window in both directions.
        const FixedPoint centre = vertices[vertices.size() / 2];
        for (int d = -300; d <= 300; ++d) {
            const int64_t x = std::clamp<int64_t>(int64_t{centre.x} + d, INT32_MIN + 2, INT32_MAX - 2);
            const int64_t y = std::clamp<int64_t>(int64_t{centre.y} + d, INT32_MIN + 2, INT32_MAX - 2);
            segments.emplace_back(FixedPoint{centre.x, static_cast<Fixed>(y - 1)}, FixedPoint{centre.x, static_cast<Fixed>(y + 1)});
            segments.emplace_back(FixedPoint{static_cast<Fixed>(x + 1), centre.y}, FixedPoint{static_cast<Fixed>(x - 1), centre.y});
        }
        AddRandomQueries(rng, vertices, bounds, 150, segments);
        const std::vector<SidesAnswer> sorted = ListedSidesAnswers(ph, WindingIndex::kListingStrips, segments);
        for (const WindingIndex::SideListing listing : listings) {
            for (const int64_t told : toldCounts) {
                const ListingScope scope(listing);
                // Only the first query of each axis scanned: the strips
                // answer the rest.
                const winding_scan_test::ScanLimitScope scanScope(0);
                WindingIndex index(ph);
                if (told >= 0) index.ExpectSideQueries(told, told);
                const std::vector<SidesAnswer> answers = AnswersTwice(index, segments);
                for (size_t j = 0; j < answers.size(); ++j) {
                    const SidesAnswer& want = sorted[j % segments.size()];
                    if (listing == WindingIndex::kListingTree && answers[j].answered != want.answered) {
                        // Beyond the highest entry the tree answers or not
                        // as its own strips' width falls: where one
                        // declines, the other finds no crossing.
                        const SidesAnswer& given = answers[j].answered ? answers[j] : want;
                        ASSERT_EQ(given, (SidesAnswer{true, 0, 0})) << name << " tree told " << told << " segment " << j;
                        continue;
                    }
                    ASSERT_EQ(answers[j], want) << name << " listing " << static_cast<int>(listing) << " told " << told << " segment " << j;
                }
            }
        }
        if (name != "curves") {
            const WindingIndex index(ph);
            ExpectStraightSidesOfEach(index, fixedPolys, segments, name, checked);
        }
        PathLibraryReset();
    }
    EXPECT_GT(checked, 2000);
}

// The scan against the strips and the count over every edge on pieces split
// at every crossing: runs of short entries along long edges put many
// entries near every line, so the scans look at many boxes and entries,
// and a few dozen queries are answered by the scan before any strip is
// listed. The scan alone, the switch-over after the first query, after a
// few and after many, and the first queries of an index left to choose
// (its scans answering them, then its strips), each asked twice. Seeded
// shapes: random polygons of long edges split at every crossing (few and
// many), a lattice of vertical and level edges traced as one self-crossing
// polygon with diagonals over it (pieces of one line split at every grid
// point), and random polygons reaching to the ends of the coordinate
// range. Asked about every piece both ways, about vertical and level
// segments whose line runs through a vertex, from vertices to vertices
// across many strips and about random segments.
TEST_F(WindingTest, ScannedSidesOfPiecesSplitAtEveryCrossingAgreeWithTheStripsAndEveryEdgeCounted) {
    using winding_scan_test::TwiceAskedAnswers;
    std::mt19937 rng(0x5C5B17);
    const char* const shapes[] = {"random", "lattice", "extreme"};
    const int64_t scanLimits[] = {0, 1, 3, 1 << 20};
    int checked = 0;
    for (const char* const shape : shapes) {
        const std::string name = shape;
        for (int round = 0; round < 2; ++round) {
            const Polygon poly = CrossingShape(name, 40 + 110 * round, 10 + 8 * round, 30 + 30 * round, rng);
            const std::vector<Polygon> polys{SplitAtCrossings(poly)};
            PHandle* ph = PathOf(polys);
            const std::vector<std::vector<FixedPoint>> fixedPolys = StoredPolygons(ph);
            ASSERT_EQ(fixedPolys.size(), 1u);
            FixedRect bounds;
            const std::vector<FixedPoint> vertices = VerticesOf(fixedPolys, bounds);
            std::uniform_int_distribution<size_t> pick(0, vertices.size() - 1);
            // The queries of a boolean after tracing come in no order: the
            // first few dozen, which the scan answers, are a mix of all.
            std::vector<std::pair<FixedPoint, FixedPoint>> segments = EdgesBothWays(fixedPolys);
            for (int q = 0; q < 60; ++q) {
                const FixedPoint c = vertices[pick(rng)];
                if (c.x <= INT32_MIN + 2 || c.x >= INT32_MAX - 2 || c.y <= INT32_MIN + 2 || c.y >= INT32_MAX - 2) continue;
                const Fixed reach = static_cast<Fixed>(1 + q % 3);
                segments.emplace_back(FixedPoint{c.x, c.y - reach}, FixedPoint{c.x, c.y + reach});
                segments.emplace_back(FixedPoint{c.x + reach, c.y}, FixedPoint{c.x - reach, c.y});
            }
            for (int q = 0; q < 60; ++q) segments.emplace_back(vertices[pick(rng)], vertices[pick(rng)]);
            AddRandomQueries(rng, vertices, bounds, 30, segments);
            std::shuffle(segments.begin(), segments.end(), rng);
            const std::string label = name + " round " + std::to_string(round);
            const std::vector<SidesAnswer> sorted = TwiceAskedAnswers(ph, WindingIndex::kListingStrips, 0, segments);
            const auto compare = [&](WindingIndex::SideListing listing, int64_t scanLimit) {
                const std::vector<SidesAnswer> answers = TwiceAskedAnswers(ph, listing, scanLimit, segments);
                for (size_t j = 0; j < answers.size(); ++j) {
                    ASSERT_EQ(sorted[j], answers[j]) << label << " listing " << static_cast<int>(listing) << " scan limit "
                                                     << scanLimit << " query " << j;
                }
            };
            compare(WindingIndex::kListingScan, 0);
            for (const int64_t scanLimit : scanLimits) compare(WindingIndex::kListingChosen, scanLimit);
            {
                // As a boolean asks: the index chooses, its first queries
                // scanned.
                const WindingIndex index(ph);
                ExpectStraightSidesOfEach(index, fixedPolys, segments, label, checked);
            }
            PathLibraryReset();
        }
    }
    EXPECT_GT(checked, 5000);
}

TEST(SolveQuartic, KnownRoots) {
    double r[4];
    // (x - 0.1)(x - 0.4)(x - 0.7)(x - 2)
    const double a = 1, b = -3.2, c = 2.79, d = -0.808, e = 0.056;
    ASSERT_EQ(SolveQuartic(a, b, c, d, e, r), 4);
    EXPECT_NEAR(r[0], 0.1, 1e-9);
    EXPECT_NEAR(r[1], 0.4, 1e-9);
    EXPECT_NEAR(r[2], 0.7, 1e-9);
    EXPECT_NEAR(r[3], 2.0, 1e-9);
    EXPECT_EQ(SolveQuartic(1, 0, 0, 0, 1, r), 0);  // x^4 + 1
    ASSERT_EQ(SolveQuartic(1, 0, -5, 0, 4, r), 4);  // biquadratic: +-1, +-2
    EXPECT_NEAR(r[0], -2, 1e-12);
    EXPECT_NEAR(r[3], 2, 1e-12);
}

}  // namespace
}  // namespace iw::test
