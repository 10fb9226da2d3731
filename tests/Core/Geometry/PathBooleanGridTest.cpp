// The crossing search passes over the edges of a loop that cannot come
// near an edge's box: those whose line the box stays clear of (tested at
// the two corners nearest either side of the line), those the loop's band
// grid holds whose line, as the grid keeps a copy of it, the box stays
// clear of while they are banded still, and it reads the grid's answer on
// from where it stopped instead of searching it again. The loops that may
// meet are found through a tree of the loops' boxes walked up from the
// first wanted leaf, and the outer contours that may hold a hole through
// the same tree. Its results must be those of the plain search (every
// reach near an edge listed from the root, every line tested). Each seeded
// case is resolved, intersected and united both ways and the results
// (every contour, group, mark and point, or the error raised) must be the
// same: random polygons whose long edges each cross many others, long
// edges along the axes (lines whose normal has a zero part) crossing a
// whole grate of others, stars whose every point is crossed by all the
// others, outlines run along one another (the same, moved by a few raw
// units, or run the other way), combs of long parallel slanting edges
// crossed by a few others (the grid answering a box over one cell from that
// cell's own list, over several from a bitmap over the positions they span,
// past 2,048 edges too), vertices drawn from a few small clusters, hundreds of
// loops overlapping their neighbours, holes in many outer contours, loops
// of every size around a power of two (searched from leaves that begin
// subtrees of every height) and combs cut off by the ends of the
// coordinate range; near the origin and at every corner of the coordinate
// range. The loops that may meet are found
// the same way by both searches, so the results on many loops are checked
// against Clipper's areas too.

#include <gtest/gtest.h>

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "BooleanFingerprint.h"
#include "Core/Geometry/PathBoolean.h"
#include "PathTestUtil.h"
#include "tests/support/SplitMix.h"
#include "GeneralEngineScope.h"

namespace iw::test {
namespace grid_test {

// The places the cases are drawn at: the origin and the four corners of
// the coordinate range.
struct Place {
    double x, y;
    const char* name;
};
constexpr Place kPlaces[] = {{0, 0, ""}, {32000, 32000, " (+, +)"}, {-32000, 32000, " (-, +)"}, {32000, -32000, " (+, -)"},
                             {-32000, -32000, " (-, -)"}};

Polygon RandomPolygon(SplitMix& rng, const Place& at, int n, double size) {
    Polygon p;
    for (int k = 0; k < n; ++k) p.push_back({at.x + rng.Real(-size, size), at.y + rng.Real(-size, size)});
    return p;
}

// Rows of long edges along x, `rows` of them, `size` across (a serpentine
// that runs back and forth), or the same along y.
Polygon Serpentine(const Place& at, int rows, double size, bool alongY, double shift) {
    Polygon p;
    for (int k = 0; k < rows; ++k) {
        const double across = -size + 2 * size * k / (rows - 1) + shift;
        const double from = k % 2 == 0 ? -size : size;
        p.push_back(alongY ? Pt{at.x + across, at.y + from} : Pt{at.x + from, at.y + across});
        p.push_back(alongY ? Pt{at.x + across, at.y - from} : Pt{at.x - from, at.y + across});
    }
    return p;
}

// A star whose points are joined by long edges through the middle, each
// divided into `parts` edges.
Polygon DividedStar(const Place& at, int points, double r, int parts, double turn) {
    Polygon p;
    for (int k = 0; k < points; ++k) {
        const double t0 = turn + 2 * M_PI * k * (points / 2) / points;
        const double t1 = turn + 2 * M_PI * (k + 1) * (points / 2) / points;
        for (int m = 0; m < parts; ++m) {
            const double u = static_cast<double>(m) / parts;
            p.push_back({at.x + r * ((1 - u) * std::cos(t0) + u * std::cos(t1)), at.y + r * ((1 - u) * std::sin(t0) + u * std::sin(t1))});
        }
    }
    return p;
}

Polygon Ring(const Place& at, double cx, double cy, double r, int nodes, bool cw) {
    Polygon p;
    for (int k = 0; k < nodes; ++k) {
        const double t = (cw ? -1 : 1) * 2 * M_PI * k / nodes;
        p.push_back({at.x + cx + r * std::cos(t), at.y + cy + r * std::sin(t)});
    }
    return p;
}

std::vector<BooleanCase> LongEdgeTable() {
    std::vector<BooleanCase> cases;
    SplitMix rng(0x6A1D5EED);
    for (const Place& at : kPlaces) {
        const std::string where = at.name;
        // Random polygons: every edge long, crossing many others of its own
        // loop and of the other operand.
        for (int i = 0; i < 2; ++i) {
            const int n = static_cast<int>(rng.Int(64, 160));
            const double size = rng.Real(5, 400);
            cases.push_back({"random " + std::to_string(n) + where, {RandomPolygon(rng, at, n, size)},
                             {RandomPolygon(rng, at, static_cast<int>(rng.Int(64, 100)), size * rng.Real(0.3, 1.2))}});
        }
        // Long edges along both axes, each crossing a whole grate of others:
        // two serpentines drawn as one loop, and against each other.
        {
            const int rows = static_cast<int>(rng.Int(33, 48));
            const double size = rng.Real(20, 200);
            Polygon grate = Serpentine(at, rows, size, false, 0);
            const Polygon across = Serpentine(at, rows + 3, size, true, size / (3 * rows));
            grate.insert(grate.end(), across.begin(), across.end());
            cases.push_back({"grate as one loop" + where, {grate}, {RandomPolygon(rng, at, 70, size)}});
            cases.push_back({"serpentines across each other" + where, {Serpentine(at, rows, size, false, 0)}, {across}});
        }
        // Stars: every long point crossed by all the others, divided into
        // short edges or not.
        {
            const int points = 2 * static_cast<int>(rng.Int(16, 32)) + 1;
            const double r = rng.Real(10, 300);
            cases.push_back({"star of " + std::to_string(points) + where, {DividedStar(at, points, r, 1, rng.Real(0, 1))},
                             {DividedStar(at, points + 2, r * 0.8, 3, rng.Real(0, 1))}});
        }
    }
    return cases;
}

std::vector<BooleanCase> AlongOneAnotherTable() {
    std::vector<BooleanCase> cases;
    SplitMix rng(0xA10C6E77);
    for (const Place& at : kPlaces) {
        const std::string where = at.name;
        // The same random polygon, moved by a few raw units, run the other
        // way, or drawn twice in one operand.
        for (int i = 0; i < 2; ++i) {
            const Polygon a = RandomPolygon(rng, at, static_cast<int>(rng.Int(64, 110)), rng.Real(5, 300));
            Polygon moved = a;
            for (Pt& p : moved) p = {p.x + rng.Jitter(6), p.y + rng.Jitter(6)};
            const Polygon reversed(a.rbegin(), a.rend());
            cases.push_back({"random, moved a little #" + std::to_string(i) + where, {a}, {moved}});
            cases.push_back({"random, run the other way #" + std::to_string(i) + where, {a}, {reversed}});
            cases.push_back({"random, drawn twice #" + std::to_string(i) + where, {a, moved}, {}});
        }
        // A serpentine whose rows run back over one another: each row is
        // drawn twice, the second time a few raw units off or on the spot.
        {
            const double size = rng.Real(20, 200);
            Polygon folded = Serpentine(at, 40, size, false, 0);
            const Polygon again = Serpentine(at, 40, size, false, rng.Jitter(3));
            folded.insert(folded.end(), again.rbegin(), again.rend());
            cases.push_back({"serpentine over itself" + where, {folded}, {Serpentine(at, 37, size, true, 0)}});
        }
    }
    return cases;
}

std::vector<BooleanCase> ManyLoopsTable() {
    std::vector<BooleanCase> cases;
    SplitMix rng(0x10095EED);
    for (const Place& at : {kPlaces[0], kPlaces[1], kPlaces[4]}) {
        const std::string where = at.name;
        // Hundreds of small loops, each overlapping its neighbours, some
        // drawn twice; some with long edges of their own.
        {
            BooleanCase c{"crowd of loops" + where, {}, {}};
            for (int row = 0; row < 12; ++row) {
                for (int col = 0; col < 12; ++col) {
                    const double cx = col * 1.5 + rng.Real(-0.3, 0.3);
                    const double cy = row * 1.5 + rng.Real(-0.3, 0.3);
                    const int kind = static_cast<int>(rng.Int(0, 5));
                    Polygon p = kind == 0 ? RandomPolygon(rng, Place{at.x + cx, at.y + cy, ""}, static_cast<int>(rng.Int(3, 70)), 1.2)
                                          : Ring(at, cx, cy, rng.Real(0.6, 1.1), static_cast<int>(rng.Int(3, 40)), kind % 2 == 0);
                    c.a.push_back(p);
                    if (kind == 1) c.a.push_back(p);
                }
            }
            c.b.push_back(RandomPolygon(rng, Place{at.x + 9, at.y + 9, ""}, 80, 10));
            cases.push_back(c);
        }
        // Outer contours, each with many holes, some holes crossing each
        // other or their outer contour.
        {
            BooleanCase c{"holes in many outer contours" + where, {}, {}};
            for (int o = 0; o < 6; ++o) {
                const double ox = 12.0 * (o % 3);
                const double oy = 12.0 * (o / 3);
                c.a.push_back(Ring(at, ox, oy, 5.5, 60, true));
                for (int h = 0; h < 30; ++h) {
                    const double t = rng.Real(0, 2 * M_PI);
                    const double d = rng.Real(0, 5.2);
                    c.a.push_back(Ring(at, ox + d * std::cos(t), oy + d * std::sin(t), rng.Real(0.2, 0.9), static_cast<int>(rng.Int(3, 24)), false));
                }
            }
            c.b.push_back(RandomPolygon(rng, Place{at.x + 12, at.y + 6, ""}, 64, 14));
            cases.push_back(c);
        }
    }
    return cases;
}

// A comb of `rows` long parallel edges slanting across a square `size`
// across, run back and forth and joined by short edges at their ends: the
// boxes of its edges overlap one another all over, so the band grid holds
// them, and more than 2,048 rows give the grid more edges than its
// smallest bitmap of positions holds.
Polygon SlantedComb(const Place& at, int rows, double size, double slant) {
    Polygon p;
    const double gap = 2 * size / rows;
    for (int k = 0; k < rows; ++k) {
        const double y = -size + gap * k;
        const bool forward = k % 2 == 0;
        const Pt left{at.x - size, at.y + y - slant * size};
        const Pt right{at.x + size, at.y + y + slant * size};
        p.push_back(forward ? left : right);
        p.push_back(forward ? right : left);
    }
    return p;
}

// A polygon whose vertices are drawn from a few small clusters: its long
// edges run nearly along one another between two clusters and cross in
// the clusters, where many vertices lie within a few tolerances.
Polygon ClusteredPolygon(SplitMix& rng, const Place& at, int n, double size, int clusters, double spread) {
    std::vector<Pt> centres;
    for (int k = 0; k < clusters; ++k) centres.push_back({at.x + rng.Real(-size, size), at.y + rng.Real(-size, size)});
    Polygon p;
    for (int k = 0; k < n; ++k) {
        const Pt& c = centres[static_cast<size_t>(rng.Int(0, clusters - 1))];
        p.push_back({c.x + rng.Real(-spread, spread), c.y + rng.Real(-spread, spread)});
    }
    return p;
}

std::vector<BooleanCase> CombAndClusterTable() {
    std::vector<BooleanCase> cases;
    SplitMix rng(0xC0B5C1A5);
    for (const Place& at : kPlaces) {
        const std::string where = at.name;
        // The comb searched as the second operand's loop, its pieces
        // crossed by a random polygon and a star, the crossing pieces over
        // one cell of the grid or several; one comb of 1,100 rows at a corner of
        // the coordinate range.
        {
            const double size = rng.Real(20, 300);
            const int rows = static_cast<int>(rng.Int(64, 110));
            cases.push_back({"comb of " + std::to_string(rows) + " crossed by a random polygon" + where,
                             {RandomPolygon(rng, at, static_cast<int>(rng.Int(6, 14)), size)}, {SlantedComb(at, rows, size, rng.Real(0.3, 0.9))}});
            cases.push_back({"comb of " + std::to_string(rows) + " crossed by a star" + where, {DividedStar(at, 9, size, 2, rng.Real(0, 1))},
                             {SlantedComb(at, rows, size, rng.Real(-0.9, -0.3))}});
        }
        if (&at == &kPlaces[4]) {
            cases.push_back({"comb of 1100 crossed by a random polygon" + where, {RandomPolygon(rng, at, 4, 50)}, {SlantedComb(at, 1100, 50, 0.4)}});
        }
        // Clustered vertices, against a random polygon and against a
        // clustered polygon that shares its clusters' places.
        {
            const double size = rng.Real(5, 300);
            const double spread = size * rng.Real(0.0005, 0.02);
            const uint64_t seed = rng.Next();
            SplitMix same(seed);
            SplitMix again(seed);
            const Polygon a = ClusteredPolygon(same, at, static_cast<int>(rng.Int(64, 90)), size, static_cast<int>(rng.Int(3, 6)), spread);
            const Polygon b = ClusteredPolygon(again, at, static_cast<int>(rng.Int(64, 80)), size, 4, spread * 2);
            cases.push_back({"clustered" + where, {a}, {RandomPolygon(rng, at, 70, size)}});
            cases.push_back({"clustered against clustered" + where, {a}, {b}});
        }
    }
    return cases;
}

// Loops whose edge counts sit at and around powers of two (the trees'
// last level full, one leaf past it, or one short), so that the searches
// start at leaves that begin subtrees of every height: self-crossing random
// polygons (rings, from 127 edges on) against rings, and rings finely
// divided against long combs.
// Combs right at the ends of the coordinate range, whose reaches are cut
// off there, and combs whose reaches overlap just about as much as a loop
// needs for a band grid.
std::vector<BooleanCase> TreeSizeTable() {
    std::vector<BooleanCase> cases;
    SplitMix rng(0x7EE512E5);
    for (const int n : {1, 2, 3, 4, 5, 8, 9, 16, 17, 63, 64, 65, 127, 128, 129, 256, 257}) {
        const Place& at = kPlaces[static_cast<size_t>(n) % 5];
        const double size = rng.Real(5, 200);
        cases.push_back({"loop of " + std::to_string(n) + " against a ring" + at.name,
                         {n < 3 ? Ring(at, 0, 0, size, 3, true) : n <= 65 ? RandomPolygon(rng, at, n, size) : Ring(at, 0, 0, size, n, false)},
                         {Ring(at, rng.Real(-size, size) / 4, rng.Real(-size, size) / 4, size * rng.Real(0.3, 0.9), n + 2, n % 2 == 0)}});
        if (n == 3 || n == 64 || n == 65 || n == 129) {
            cases.push_back({"ring of " + std::to_string(n) + " against a comb" + at.name, {Ring(at, 0, 0, size * 0.6, n, true)},
                             {SlantedComb(at, 64 + n % 7, size, rng.Real(0.2, 0.9))}});
        }
    }
    // The comb's right end and lowest corner within a few hundredths of
    // a unit of the range's ends (closer than a reach's margin).
    for (const double slant : {0.05, 0.9}) {
        const double size = 40;
        const Place rim{32767.95 - size, -32767.95 + size * (1 + slant), ""};
        cases.push_back({"comb cut off by the range's ends, slant " + std::to_string(slant), {RandomPolygon(rng, rim, 12, 0.9 * size)},
                         {SlantedComb(rim, 80, size, slant)}});
    }
    // Combs of short rows (few overlaps among their boxes) up to long
    // ones (many): the band grid is laid for some of them only.
    for (const double across : {0.5, 20.0}) {
        Polygon comb = SlantedComb(kPlaces[0], 96, 20, 0.4);
        for (Pt& p : comb) p.x *= across / 20;
        cases.push_back({"comb " + std::to_string(across) + " across", {RandomPolygon(rng, kPlaces[0], 20, 20)}, {comb}});
    }
    return cases;
}

constexpr double kGridClipperScale = 1000.0;

double GridClipperArea(const std::vector<Polygon>& a, bool aNonZero, const std::vector<Polygon>& b, bool bNonZero,
                       ClipperLib::ClipType op) {
    const auto pathsOf = [](const std::vector<Polygon>& polys) {
        ClipperLib::Paths out;
        for (const Polygon& p : polys) {
            ClipperLib::Path path;
            for (const Pt& q : p) {
                path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kGridClipperScale)),
                                                    static_cast<ClipperLib::cInt>(std::llround(q.y * kGridClipperScale))));
            }
            out.push_back(path);
        }
        return out;
    };
    ClipperLib::Clipper clipper;
    clipper.AddPaths(pathsOf(a), ClipperLib::ptSubject, true);
    if (!b.empty()) clipper.AddPaths(pathsOf(b), ClipperLib::ptClip, true);
    ClipperLib::Paths result;
    clipper.Execute(op, result, aNonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd, bNonZero ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd);
    double area = 0;
    for (const auto& p : result) area += ClipperLib::Area(p);
    return std::fabs(area) / (kGridClipperScale * kGridClipperScale);
}

// The area our result covers (nonzero) against Clipper's for the same
// operands, for the overlap removal of a and the intersection and union
// of a and b.
void ExpectClipperAreas(const BooleanCase& c) {
    const auto covered = [](PHandle* r) {
        const std::vector<Polygon> polys = r ? Flatten(r, 64) : std::vector<Polygon>{};
        return GridClipperArea(polys, true, {}, true, ClipperLib::ctUnion);
    };
    struct Op {
        const char* name;
        ClipperLib::ClipType type;
        bool withB;
    };
    for (const Op& op : {Op{"overlap removal", ClipperLib::ctUnion, false}, Op{"intersection", ClipperLib::ctIntersection, true},
                         Op{"union", ClipperLib::ctUnion, true}}) {
        PathLibraryReset();
        PHandle* a = PathOf(c.a);
        PHandle* b = PathOf(c.b);
        const double expected = GridClipperArea(c.a, a->nonZeroWinding, op.withB ? c.b : std::vector<Polygon>{}, b->nonZeroWinding, op.type);
        PHandle* r = op.withB ? (op.type == ClipperLib::ctUnion ? PHandleUnion(a, b, 0) : PHandleIntersect(a, b, 0)) : PHandleRemoveOverlap(a, 0);
        // Vertices snap together at the crossings of hundreds of small
        // loops: the areas agree to about a part in ten thousand.
        EXPECT_NEAR(covered(r), expected, 1e-3 * (expected + 1)) << c.label << ", " << op.name;
    }
    PathLibraryReset();
}

// Built edges split into many pieces, searched through the index of their
// pieces' runs: grates of long edges, one loop or two, their crossings
// moved by a few raw units (the snaps grow the runs' boxes) or put on the
// other rows' vertices (touching), fans of long edges through nearly one
// point (the pieces near the hub snapped together), teeth whose tips stop
// a few raw units off the rows of a grate, and a random polygon whose long
// edges cross a finely divided ring many times over.
std::vector<BooleanCase> PieceRunTable() {
    std::vector<BooleanCase> cases;
    SplitMix rng(0x9C3E5A11);
    for (const Place& at : kPlaces) {
        const std::string where = at.name;
        const int rows = static_cast<int>(rng.Int(30, 44));
        const double size = rng.Real(2, 120);
        Polygon grate = Serpentine(at, rows, size, false, 0);
        Polygon across = Serpentine(at, rows + 5, size, true, size / (5 * rows));
        for (Pt& p : across) p = {p.x + rng.Jitter(6), p.y + rng.Jitter(6)};
        Polygon jittered = grate;
        jittered.insert(jittered.end(), across.begin(), across.end());
        cases.push_back({"jittered grate as one loop" + where, {jittered}, {RandomPolygon(rng, at, 40, size)}});
        // The rows across end on the rows along: each of their turns lies
        // on a long edge.
        const Polygon onRows = Serpentine(at, rows, size, true, 0);
        cases.push_back({"grate touching its rows" + where, {grate}, {onRows}});
        Polygon fan;
        const int spokes = 2 * static_cast<int>(rng.Int(20, 30)) + 1;
        for (int k = 0; k < spokes; ++k) {
            const double t = M_PI * k / spokes;
            fan.push_back({at.x + size * std::cos(t) + rng.Jitter(3), at.y + size * std::sin(t) + rng.Jitter(3)});
            fan.push_back({at.x - size * std::cos(t) + rng.Jitter(3), at.y - size * std::sin(t) + rng.Jitter(3)});
        }
        cases.push_back({"fan through one point" + where, {fan}, {Ring(at, 0, 0, size / 2, 400, true)}});
        // Teeth whose tips stop within a few hundred raw units of the long
        // rows, either side, pairs of them close together: the tips are
        // joined to the rows, which moves the rows' pieces off their lines
        // and grows their runs' boxes across the rows.
        Polygon teeth;
        const int count = 2 * rows;
        for (int k = 0; k < count; ++k) {
            const double x = at.x - size + 2 * size * (k / 2) / rows + (k % 2) * size / (7 * rows);
            const double tipY = at.y - size + 2 * size * static_cast<double>(rng.Int(1, rows - 2)) / (rows - 1);
            teeth.push_back({x, at.y - size * 1.1});
            teeth.push_back({x + size / (20 * rows), tipY + rng.Jitter(500)});
        }
        teeth.push_back({at.x + size * 1.2, at.y - size * 1.1});
        teeth.push_back({at.x + size * 1.2, at.y - size * 1.3});
        teeth.push_back({at.x - size * 1.2, at.y - size * 1.3});
        cases.push_back({"teeth stopping at the rows" + where, {grate}, {teeth}});
        cases.push_back({"random polygon over a fine ring" + where, {RandomPolygon(rng, at, 90, size)},
                         {Ring(at, size / 7, -size / 9, size * 0.6, 1200, false)}});
    }
    return cases;
}

}  // namespace grid_test

class PathBooleanGrid : public PathLibraryTest {
    // This suite looks into the general engine's passes.
    const GeneralEngineScope general_;
protected:
    void TearDown() override {
        PathBooleanSetPlainSearch(false);
        PathLibraryTest::TearDown();
    }
};

TEST_F(PathBooleanGrid, LongEdgesMatchThePlainSearch) {
    EXPECT_EQ(ExpectSearchesAgree(grid_test::LongEdgeTable()), 5 * 5 * 6);
}

TEST_F(PathBooleanGrid, EdgesAlongOneAnotherMatchThePlainSearch) {
    EXPECT_EQ(ExpectSearchesAgree(grid_test::AlongOneAnotherTable()), 5 * (2 * (6 + 6 + 2) + 6));
}

TEST_F(PathBooleanGrid, CombsAndClustersMatchThePlainSearch) {
    EXPECT_EQ(ExpectSearchesAgree(grid_test::CombAndClusterTable()), (5 * 4 + 1) * 6);
}


TEST_F(PathBooleanGrid, ManyLoopsMatchThePlainSearch) {
    const std::vector<BooleanCase> cases = grid_test::ManyLoopsTable();
    EXPECT_EQ(ExpectSearchesAgree(cases), 3 * 2 * 6);
    for (const BooleanCase& c : cases) grid_test::ExpectClipperAreas(c);
}

// A suite of its own, so that it runs apart from the tables above.
class PathBooleanGridTrees : public PathBooleanGrid {};

TEST_F(PathBooleanGridTrees, TreesOfEverySizeMatchThePlainSearch) {
    EXPECT_EQ(ExpectSearchesAgree(grid_test::TreeSizeTable()), (17 + 4 + 2 + 2) * 6);
}

// Edges in many pieces: the search passes over the runs of pieces that
// cannot meet an edge's box through the index of their boxes, and stops
// where none from there on can; the results are those of the plain search,
// which walks every piece.
TEST_F(PathBooleanGrid, EdgesInManyPiecesMatchThePlainSearch) {
    EXPECT_EQ(ExpectSearchesAgree(grid_test::PieceRunTable()), 5 * 5 * 6);
}

}  // namespace iw::test

namespace iw::test {
namespace grid_test {

// A bar (a thin box whose long sides span 2 size) crossed by a zigzag whose
// teeth cross it one after another along a stretch of its long sides, in
// list order: each tooth splits the piece of the bar that the last one
// left, so that one run of the bar's piece index takes up to hundreds of
// pieces between two makings of the index.
// stretch: how much of the bar the teeth cross (a few tolerances: the
// crossings snap together); lean: how far each tooth runs along the bar
// (teeth along the bar cross many of its pieces at once).
struct CrowdedRun {
    Polygon bar;
    Polygon teeth;
};

CrowdedRun MakeCrowdedRun(SplitMix& rng, const Place& at, int count, double size, double stretch, double lean) {
    CrowdedRun c;
    const double h = size / 50;
    c.bar = {{at.x - size, at.y}, {at.x + size, at.y}, {at.x + size, at.y + h}, {at.x - size, at.y + h}};
    const double from = at.x + rng.Real(-size / 2, size / 4);
    for (int k = 0; k < count; ++k) {
        const double x = from + stretch * k / count;
        c.teeth.push_back({x + rng.Jitter(3), at.y - size / 3});
        c.teeth.push_back({x + lean + rng.Jitter(3), at.y + size / 3});
    }
    c.teeth.push_back({from + stretch + lean, at.y + size / 2});
    c.teeth.push_back({from - size / 8, at.y + size / 2});
    return c;
}

// Runs of pieces crowded into one stretch of a built edge: teeth crossing
// a bar along a stretch of a tenth of it down to a few tolerances (the
// crossings snapped together, moving the pieces' ends), leaning along the
// bar or not; the bar and the teeth as two operands either way round and as
// one loop (crossing itself), and with a second bar lying along the first,
// moved by a few raw units (collinear pieces, overlapping).
std::vector<BooleanCase> CrowdedRunTable() {
    std::vector<BooleanCase> cases;
    SplitMix rng(0x51A7E5ED);
    constexpr double kTol = kPathTolerance / 65536.0;
    for (const Place& at : kPlaces) {
        const std::string where = at.name;
        const double size = rng.Real(5, 200);
        const int count = static_cast<int>(rng.Int(150, 260));
        const CrowdedRun wide = MakeCrowdedRun(rng, at, count, size, size / 10, 0);
        cases.push_back({"teeth across a bar" + where, {wide.teeth}, {wide.bar}});
        cases.push_back({"a bar across teeth" + where, {wide.bar}, {wide.teeth}});
        const CrowdedRun leaning = MakeCrowdedRun(rng, at, count, size, size / 20, size / 30);
        Polygon oneLoop = leaning.bar;
        oneLoop.insert(oneLoop.end(), leaning.teeth.begin(), leaning.teeth.end());
        cases.push_back({"leaning teeth and bar as one loop" + where, {oneLoop}, {}});
        const CrowdedRun snapped = MakeCrowdedRun(rng, at, count, size, rng.Real(2, 20) * kTol, 0);
        cases.push_back({"teeth snapped together across a bar" + where, {snapped.teeth}, {snapped.bar}});
        Polygon along = wide.bar;
        for (Pt& p : along) p = {p.x + rng.Jitter(4), p.y + rng.Jitter(4)};
        cases.push_back({"teeth across a bar along another" + where, {wide.teeth, along}, {wide.bar}});
    }
    return cases;
}

}  // namespace grid_test

// Built edges split again and again within one stretch, so that one run of
// their piece index grows long before the index is made again, and the
// pairing of a run's head splits it while its run is walked: the search
// walks each run found through the index along the list, and goes on from
// the run after it. The results are those of the plain search, which walks
// every piece; so are those from low starting works (the split's bounds
// widened early, the work charged the same).
TEST_F(PathBooleanGrid, CrowdedRunsMatchThePlainSearch) {
    const std::vector<BooleanCase> cases = grid_test::CrowdedRunTable();
    EXPECT_EQ(ExpectSearchesAgree(cases), 5 * (4 * 6 + 2));
    for (int64_t work : {int64_t{1}, int64_t{100}, int64_t{3000}}) {
        for (size_t k = 0; k < cases.size(); k += 5) {
            const BooleanCase& c = cases[k];
            const auto outcome = [&](bool plain) {
                PathBooleanSetPlainSearch(plain);
                PathBooleanSetSplitWorkForTesting(work, 0);
                auto result = BooleanFingerprint([&] { return PHandleIntersect(PathOf(c.a), PathOf(c.b), 0); });
                PathBooleanSetSplitWorkForTesting(0, 0);
                PathBooleanSetPlainSearch(false);
                return result;
            };
            EXPECT_EQ(outcome(true), outcome(false)) << c.label << ", work " << work;
        }
    }
}

}  // namespace iw::test
