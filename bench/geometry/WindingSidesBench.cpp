// The side counts of a boolean on their own: a winding index is made over
// a path and every straight segment of it is asked for the windings on its
// two sides, as the boolean asks of every piece of its arrangement. Two
// shapes at about 1,000, 10,000 and 100,000 vertices: n / 64 overlapping
// circles of 64 vertices (many crossings on every line, as in overlap
// removal), and two wavy rings (few crossings on every line).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "Core/Math/FixedMath.h"
#include "Core/Other/PHandle.h"
#include "Core/Other/Winding.h"
#include "bench/geometry/WavyRing.h"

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

void Sides(benchmark::State& state, PHandle* (*make)(int)) {
    PathLibraryReset();
    PHandle* ph = make(static_cast<int>(state.range(0)));
    int64_t queries = 0;
    for (auto _ : state) {
        const WindingIndex index(ph);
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
    PathLibraryReset();
}

BENCHMARK_CAPTURE(Sides, Circles, Circles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sides, Rings, Rings)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace iw::winding_sides_bench
