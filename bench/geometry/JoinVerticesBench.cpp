// Overlap removal of a sawtooth whose inner corners all lie on one
// vertical line (2,000 and 10,000 vertices): thousands of vertex ends share
// one x, the input on which the vertex join of the boolean split used to
// visit every later end of the line for each end. Overlap removal of a
// circle divided more finely than the snapping distance (20,000 and
// 100,000 vertices): the split marks most edges collapsed, the join's check
// reads every end and the split unlinks the collapsed edges after it.
// "plain_ms" is the operation with the join's plain scan, "op_ms" with its
// search.

#include <benchmark/benchmark.h>

#include <cmath>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "bench/geometry/PeerTiming.h"

namespace iw::join_bench {

// n / 2 teeth 0.02 units apart, their inner corners on x = 0, closed by a
// straight back 50 units to the left.
PHandle* Sawtooth(int n) {
    PHandle* ph = PHandleNew();
    const int teeth = n / 2;
    PHandleMoveTo(ph, DoubleToFixed(-50), 0);
    for (int i = 0; i < teeth; ++i) {
        PHandleLineTo(ph, 0, DoubleToFixed(0.02 * i));
        PHandleLineTo(ph, DoubleToFixed(50), DoubleToFixed(0.02 * i + 0.01));
    }
    PHandleLineTo(ph, 0, DoubleToFixed(0.02 * teeth));
    PHandleLineTo(ph, DoubleToFixed(-50), DoubleToFixed(0.02 * teeth));
    PHandleClosePath(ph);
    return ph;
}

// Overlap removal of make(n), the plain search against the search, once
// each per iteration.
void RemoveOverlapBoth(benchmark::State& state, PHandle* (*make)(int)) {
    const int n = static_cast<int>(state.range(0));
    PathLibraryReset();
    double plain = 0;
    double searched = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        PHandle* r = nullptr;
        PathBooleanSetPlainSearch(true);
        const bool ok = benchtiming::TimePathOp(state, &plain, &r, [&] { return PHandleRemoveOverlap(make(n), 0); });
        PathBooleanSetPlainSearch(false);
        if (!ok) break;
        PHandleFreeAll();
        if (!benchtiming::TimePathOp(state, &searched, &r, [&] { return PHandleRemoveOverlap(make(n), 0); })) break;
        benchmark::DoNotOptimize(r);
        PHandleFreeAll();
        ++runs;
    }
    if (runs > 0) {
        state.counters["plain_ms"] = 1000 * plain / runs;
        state.counters["op_ms"] = 1000 * searched / runs;
    }
}

void BM_RemoveOverlapOfSawtooth(benchmark::State& state) { RemoveOverlapBoth(state, Sawtooth); }
BENCHMARK(BM_RemoveOverlapOfSawtooth)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A circle of radius 20 through n vertices (edges of 0.0063 units at
// 20,000 vertices, under the snapping distance of 0.015).
PHandle* FineCircle(int n) {
    PHandle* ph = PHandleNew();
    for (int i = 0; i < n; ++i) {
        const double t = -2 * 3.14159265358979 * i / n;
        const Fixed x = DoubleToFixed(20 * std::cos(t));
        const Fixed y = DoubleToFixed(20 * std::sin(t));
        if (i == 0) {
            PHandleMoveTo(ph, x, y);
        } else {
            PHandleLineTo(ph, x, y);
        }
    }
    PHandleClosePath(ph);
    return ph;
}

void BM_RemoveOverlapOfFineCircle(benchmark::State& state) { RemoveOverlapBoth(state, FineCircle); }
BENCHMARK(BM_RemoveOverlapOfFineCircle)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace iw::join_bench
