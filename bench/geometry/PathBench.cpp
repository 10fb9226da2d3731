// Boolean operations on two 10,000-node paths and winding tests of a million
// points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "bench/geometry/WavyRing.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/Winding.h"

namespace iw {
namespace {

// A wavy ring of straight segments: radius r + a sin(waves theta).
PHandle* WavyRing(double cx, double cy, double r, double a, int waves, int nodes) {
    PHandle* ph = PHandleNew();
    benchshapes::AddWavyRing(ph, cx, cy, r, a, waves, nodes);
    return ph;
}

// Both rings are built anew on each pass because PHandleFreeAll ends it, so the time covers
// building and freeing as well as the boolean.
void BooleanOfLargePaths(benchmark::State& state, bool intersect) {
    PathLibraryReset();
    for (auto _ : state) {
        PHandle* a = WavyRing(0, 0, 100, 6, 50, 10000);
        PHandle* b = WavyRing(40, 10, 100, 6, 37, 10000);
        PHandle* r = nullptr;
        try {
            r = intersect ? PHandleIntersect(a, b, 0) : PHandleUnion(a, b, 0);
        } catch (const ExceptionRec& e) {
            // SkipWithError does not leave a range-for loop by itself, hence the break below.
            state.SkipWithError(("path library error " + std::to_string(e.code())).c_str());
            PHandleFreeAll();
            break;
        }
        benchmark::DoNotOptimize(r);
        // The count must be read before PHandleFreeAll; a null result counts as 0 contours.
        state.counters["contours"] = r ? r->contourCount : 0;
        PHandleFreeAll();
    }
}

void BM_UnionOf10000NodePaths(benchmark::State& state) { BooleanOfLargePaths(state, false); }
void BM_IntersectionOf10000NodePaths(benchmark::State& state) { BooleanOfLargePaths(state, true); }
BENCHMARK(BM_UnionOf10000NodePaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectionOf10000NodePaths)->Unit(benchmark::kMillisecond);

void BM_WindingOfAMillionPoints(benchmark::State& state) {
    PathLibraryReset();
    // The radius swings between 60 and 140, so the sampled square of ±150 holds points both inside
    // and outside.
    PHandle* star = WavyRing(0, 0, 100, 40, 7, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int64_t inside = 0;
        // Restarting the seed on each pass asks about the same million points every time.
        uint32_t seed = 12345;
        for (int i = 0; i < 1000000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The remainder spans 0 to just under 300 in 16.16, and the shift centres it on 0. The
            // first seed becomes 87628868, its remainder 8985668, and x is -844732, about -12.89.
            const Fixed x = static_cast<Fixed>(seed % (300u << 16)) - (150 << 16);
            seed = seed * 1664525u + 1013904223u;
            const Fixed y = static_cast<Fixed>(seed % (300u << 16)) - (150 << 16);
            // Testing against zero counts a point whichever way the ring runs.
            inside += PHandleWinding(star, x, y) != 0;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    PathLibraryReset();
}
BENCHMARK(BM_WindingOfAMillionPoints)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw
