// Path editing speed: the simplicity test of a long outline (segment pairs
// pruned by a sweep over their boxes), recomputing every automatic handle,
// inserting points one by one, and the path builder's flattening.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Core/Db/Path.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Object/Runtime.h"

namespace path_edit_bench {

// A closed star-shaped ring of n curve points (simple: radii alternate
// but the outline never crosses itself).
iw::Path* BenchRing(int n, bool curves) {
    iw::Path* path = iw::NewPath();
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = (i % 2) ? 1000.0 : 990.0;
        iw::PathPoint p = iw::MakeCornerPoint(static_cast<iw::Fixed>(r * std::cos(a) * 65536),
                                              static_cast<iw::Fixed>(r * std::sin(a) * 65536));
        if (curves) {
            p.kind = 2;
            p.handleModes = iw::kHandlesAutomatic;
        }
        path->AppendPoint(p);
    }
    path->SetClosed(true, curves);
    return path;
}

void BM_IsSimpleOutline32000(benchmark::State& state) {
    iw::OPtr<iw::Path> path(BenchRing(32000, false));
    for (auto _ : state)
        benchmark::DoNotOptimize(path->IsSimpleOutline());
}
BENCHMARK(BM_IsSimpleOutline32000)->Unit(benchmark::kMillisecond);

void BM_RecomputeAll10000(benchmark::State& state) {
    iw::OPtr<iw::Path> path(BenchRing(10000, true));
    for (auto _ : state)
        path->RefreshAutoHandles();
}
BENCHMARK(BM_RecomputeAll10000)->Unit(benchmark::kMillisecond);

void BM_RefreshAutoHandles32000(benchmark::State& state) {
    iw::OPtr<iw::Path> path(BenchRing(32000, true));
    for (auto _ : state)
        path->RefreshAutoHandles();
}
BENCHMARK(BM_RefreshAutoHandles32000)->Unit(benchmark::kMillisecond);

// 31,000 automatic curve points inserted one at a time, each before the
// last, each refreshing its neighbourhood.
void BM_Insert31000PointsOneByOne(benchmark::State& state) {
    for (auto _ : state) {
        iw::OPtr<iw::Path> path(iw::NewPath());
        for (int i = 0; i < 31000; ++i) {
            iw::PathPoint p = iw::MakeCornerPoint((i % 1000) * 65536, (i / 1000) * 65536);
            p.kind = 2;
            p.handleModes = iw::kHandlesAutomatic;
            path->InsertPoint(static_cast<int16_t>(i > 0 ? i - 1 : 0), p, true);
        }
        benchmark::DoNotOptimize(path->GetPointCount());
    }
}
BENCHMARK(BM_Insert31000PointsOneByOne)->Unit(benchmark::kMillisecond);

void BM_PathBuilderCurves(benchmark::State& state) {
    iw::OPtr<iw::Path> path(BenchRing(2000, true));
    for (auto _ : state) {
        iw::PathBuilderNew();
        iw::PathBuilderSink sink;
        path->PathForAll(nullptr, sink);
        iw::PathBuilderFree(iw::PathBuilderDetach());
    }
}
BENCHMARK(BM_PathBuilderCurves)->Unit(benchmark::kMillisecond);

}  // namespace path_edit_bench
