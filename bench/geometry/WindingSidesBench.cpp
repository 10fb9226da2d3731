// The side counts of a boolean on their own: a winding index is made over
// a path and every straight segment of it is asked for the windings on its
// two sides, as the boolean asks of every piece of its arrangement. Two
// shapes at about 1,000, 10,000 and 100,000 vertices: n / 64 overlapping
// circles of 64 vertices (many crossings on every line, as in overlap
// removal), two wavy rings (few crossings on every line), and stacked
// zigzag stripes that touch but do not cross, their edges long against
// the spacing of the vertices (as the split pieces of crossing-rich
// polygons are: many edges across every line, in one order along it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/Winding.h"
#include "bench/geometry/WavyRing.h"
#include "tests/support/PolygonCrossings.h"

namespace iw::winding_sides_bench {

PHandle* Circles(int n) {
    PHandle* ph = PHandleNew();
    std::mt19937 rng(43);
    std::uniform_real_distribution<double> pos(0, 40 * std::sqrt(n / 64.0));
    for (int i = 0; i < n / 64; ++i) benchshapes::AddWavyRing(ph, pos(rng), pos(rng), 20, 0, 0, 64);
    return ph;
}

PHandle* Rings(int n) {
    PHandle* ph = PHandleNew();
    benchshapes::AddWavyRing(ph, 0, 0, 100, 6, 50, n / 2);
    benchshapes::AddWavyRing(ph, 40, 10, 100, 6, 37, n / 2);
    return ph;
}

PHandle* Stripes(int n) {
    PHandle* ph = PHandleNew();
    std::mt19937 rng(43);
    std::uniform_int_distribution<int> rise(-2, 3);
    // knots * 2 vertices a stripe, layers stripes.
    const int knots = std::max(2, static_cast<int>(std::sqrt(n / 2.0)));
    const int layers = std::max(1, n / (2 * knots));
    std::vector<int> low(static_cast<size_t>(knots), 0);
    for (int layer = 0; layer < layers; ++layer) {
        std::vector<int> high = low;
        for (int& h : high) h += std::max(0, rise(rng));
        high.front() += 1;
        high.back() += 1;
        const auto point = [](int knot, int h) { return FixedPoint{DoubleToFixed(knot * 2.0), DoubleToFixed(h * 0.01)}; };
        const FixedPoint start = point(0, low[0]);
        PHandleMoveTo(ph, start.x, start.y);
        for (int j = 1; j < knots; ++j) {
            const FixedPoint p = point(j, low[static_cast<size_t>(j)]);
            PHandleLineTo(ph, p.x, p.y);
        }
        for (int j = knots - 1; j >= 0; --j) {
            const FixedPoint p = point(j, high[static_cast<size_t>(j)]);
            PHandleLineTo(ph, p.x, p.y);
        }
        PHandleClosePath(ph);
        low = high;
    }
    return ph;
}

PHandle* SplitRandom(int n) {
    struct P {
        double x;
        double y;
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, 1000);
    std::vector<P> poly(static_cast<size_t>(n));
    for (P& p : poly) p = P{pos(rng), pos(rng)};
    // Every edge's crossings with the others, as parameters along it.
    const std::vector<std::vector<double>> cuts = iw::test::PolygonCrossings(poly);
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, DoubleToFixed(poly[0].x), DoubleToFixed(poly[0].y));
    for (size_t i = 0; i < poly.size(); ++i) {
        const P a = poly[i];
        const P b = poly[(i + 1) % poly.size()];
        for (const double s : cuts[i]) PHandleLineTo(ph, DoubleToFixed(a.x + s * (b.x - a.x)), DoubleToFixed(a.y + s * (b.y - a.y)));
        if (i + 1 < poly.size()) PHandleLineTo(ph, DoubleToFixed(b.x), DoubleToFixed(b.y));
    }
    PHandleClosePath(ph);
    return ph;
}

void Sides(benchmark::State& state, PHandle* (*make)(int), WindingIndex::SideListing listing = WindingIndex::kListingChosen,
           bool told = false) {
    PathLibraryReset();
    WindingIndex::SetSideListing(listing);
    PHandle* ph = make(static_cast<int>(state.range(0)));
    // The queries along each axis, for an index told of them.
    int64_t expected[2] = {0, 0};
    for (const PContour* c = ph->contours; c; c = c->next) {
        for (const PNode* n = c->head; n && n->next; n = n->next) ++expected[WindingIndex::SidesAlongY(n->anchor, n->next->anchor) ? 1 : 0];
    }
    int64_t queries = 0;
    for (auto _ : state) {
        WindingIndex index(ph);
        if (told) index.ExpectSideQueries(expected[1], expected[0]);
        int64_t sum = 0;
        for (const PContour* c = ph->contours; c; c = c->next) {
            for (const PNode* n = c->head; n && n->next; n = n->next) {
                int16_t right = 0;
                int16_t left = 0;
                if (index.StraightSides(n->anchor, n->next->anchor, right, left)) sum += right - left;
                ++queries;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(queries);
    WindingIndex::SetSideListing(WindingIndex::kListingChosen);
    PathLibraryReset();
}

BENCHMARK_CAPTURE(Sides, Circles, Circles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sides, Rings, Rings)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sides, Stripes, Stripes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sides, SplitRandom, SplitRandom)->Arg(500)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
// The index told how many queries come (as a boolean whose counts do not
// carry from edge to edge tells it), which lists its strips for them at
// once.
BENCHMARK_CAPTURE(Sides, SplitRandomTold, SplitRandom, WindingIndex::kListingChosen, true)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sides, CirclesTold, Circles, WindingIndex::kListingChosen, true)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same queries with one listing forced: the sorted strips, and the tree.
BENCHMARK_CAPTURE(Sides, SplitRandomStrips, SplitRandom, WindingIndex::kListingStrips)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sides, SplitRandomTree, SplitRandom, WindingIndex::kListingTree)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
// The strips listed in entry order and read one by one until the queries
// have read as many lines as they hold, then sorted: what the first index
// of a process pays, and every index after one asked few questions.
BENCHMARK_CAPTURE(Sides, SplitRandomLazy, SplitRandom, WindingIndex::kListingLazyStrips)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sides, CirclesStrips, Circles, WindingIndex::kListingStrips)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sides, CirclesTree, Circles, WindingIndex::kListingTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A boolean with few crossings asks a large index few questions: q straight
// edges spread evenly over the path (range(1) of them), the index made
// afresh each time. Chosen (the first queries scanned, the strips listed
// once the scans have cost their share) against the strips listed at once.
void FewSides(benchmark::State& state, PHandle* (*make)(int), WindingIndex::SideListing listing) {
    PathLibraryReset();
    WindingIndex::SetSideListing(listing);
    PHandle* ph = make(static_cast<int>(state.range(0)));
    std::vector<std::pair<FixedPoint, FixedPoint>> edges;
    for (const PContour* c = ph->contours; c; c = c->next) {
        for (const PNode* n = c->head; n && n->next; n = n->next) edges.emplace_back(n->anchor, n->next->anchor);
    }
    const size_t asked = std::clamp<size_t>(static_cast<size_t>(state.range(1)), 1, edges.size());
    const size_t step = edges.size() / asked;
    for (auto _ : state) {
        const WindingIndex index(ph);
        int64_t sum = 0;
        for (size_t i = 0; i < asked; ++i) {
            int16_t right = 0;
            int16_t left = 0;
            const auto& [a, b] = edges[i * step];
            if (index.StraightSides(a, b, right, left)) sum += right - left;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(asked));
    WindingIndex::SetSideListing(WindingIndex::kListingChosen);
    PathLibraryReset();
}

BENCHMARK_CAPTURE(FewSides, Circles, Circles, WindingIndex::kListingChosen)
    ->ArgsProduct({{10000, 100000}, {2, 16, 256}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FewSides, CirclesStrips, Circles, WindingIndex::kListingStrips)
    ->ArgsProduct({{10000, 100000}, {2, 16, 256}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FewSides, Rings, Rings, WindingIndex::kListingChosen)
    ->ArgsProduct({{10000, 100000}, {2, 16, 256}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FewSides, RingsStrips, Rings, WindingIndex::kListingStrips)
    ->ArgsProduct({{10000, 100000}, {2, 16, 256}})
    ->Unit(benchmark::kMillisecond);

// An index made as a boolean makes it: the stored segments added one by
// one, each contour closed with its bounds, then asked once (which makes
// the scan's boxes). What a boolean with few crossings pays for its index,
// per segment.
void AddedSides(benchmark::State& state, PHandle* (*make)(int)) {
    PathLibraryReset();
    PHandle* ph = make(static_cast<int>(state.range(0)));
    std::vector<CubicSegment> segments;
    std::vector<size_t> ends;
    std::vector<FixedRect> bounds;
    for (const PContour* c = ph->contours; c; c = c->next) {
        for (const PNode* n = c->head; n && n->next; n = n->next) segments.push_back(ContourSegment(n, n->next));
        ends.push_back(segments.size());
        bounds.push_back(c->bounds);
    }
    const FixedPoint a = segments[segments.size() / 2].p0;
    const FixedPoint b = segments[segments.size() / 2].p3;
    for (auto _ : state) {
        WindingIndex index(segments.size(), ends.size());
        size_t from = 0;
        for (size_t k = 0; k < ends.size(); ++k) {
            for (size_t i = from; i < ends[k]; ++i) index.AddSegment(segments[i]);
            index.CloseContour(bounds[k]);
            from = ends[k];
        }
        int16_t right = 0;
        int16_t left = 0;
        benchmark::DoNotOptimize(index.StraightSides(a, b, right, left));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
    PathLibraryReset();
}

BENCHMARK_CAPTURE(AddedSides, Circles, Circles)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddedSides, Rings, Rings)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace iw::winding_sides_bench
