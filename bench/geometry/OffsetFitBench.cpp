// Stroke expansion of a 10,000-node path and simplification of 100,000
// samples.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathFit.h"
#include "Core/Geometry/PathOffset.h"

namespace iw {
namespace {

// An open wavy line of curves: y = a sin(x), one cubic per step.
PHandle* WavyCurve(int nodes, double step, double amplitude) {
    PHandle* ph = PHandleNew();
    auto y = [&](double x) { return amplitude * std::sin(x * 0.7); };
    auto slope = [&](double x) { return amplitude * 0.7 * std::cos(x * 0.7); };
    PHandleMoveTo(ph, 0, DoubleToFixed(y(0)));
    for (int i = 1; i < nodes; ++i) {
        const double x0 = (i - 1) * step;
        const double x1 = i * step;
        const double h = step / 3;
        PHandleCurveTo(ph, DoubleToFixed(x0 + h), DoubleToFixed(y(x0) + h * slope(x0)), DoubleToFixed(x1 - h),
                       DoubleToFixed(y(x1) - h * slope(x1)), DoubleToFixed(x1), DoubleToFixed(y(x1)));
    }
    return ph;
}

// A closed ring of straight segments through n samples of a smooth curve.
PHandle* SampledRing(int samples) {
    PHandle* ph = PHandleNew();
    for (int i = 0; i < samples; ++i) {
        const double t = -2 * M_PI * i / samples;
        const double r = 1000 + 80 * std::sin(7 * t) + 30 * std::cos(13 * t);
        const Fixed x = DoubleToFixed(r * std::cos(t));
        const Fixed y = DoubleToFixed(r * std::sin(t));
        if (i == 0) PHandleMoveTo(ph, x, y);
        else PHandleLineTo(ph, x, y);
    }
    PHandleClosePath(ph);
    return ph;
}

// Runs make (building the input and the result) once per iteration and
// reports the result's node count; a path library error ends the run.
template <typename Make>
void RunPathJob(benchmark::State& state, Make make) {
    PathLibraryReset();
    for (auto _ : state) {
        PHandle* r = nullptr;
        try {
            r = make();
        } catch (const ExceptionRec& e) {
            state.SkipWithError(("path library error " + std::to_string(e.code())).c_str());
            PHandleFreeAll();
            break;
        }
        state.counters["nodes"] = PHandleCountNodes(r);
        PHandleFreeAll();
    }
}

void BM_ExpandStrokeOf10000NodePath(benchmark::State& state) {
    RunPathJob(state, [] {
        // Waves tighter than the stroke: every crest folds the inner side.
        PHandle* ph = WavyCurve(10000, 1.5, 6);
        return PHandleExpandStroke(ph, DoubleToFixed(2), kJoinRound, 4 * kFixedOne, kCapRound);
    });
}
BENCHMARK(BM_ExpandStrokeOf10000NodePath)->Unit(benchmark::kMillisecond);

void BM_SimplifyOf100000Samples(benchmark::State& state) {
    RunPathJob(state, [] {
        // The fitter copies contours of more than 40960 samples unchanged, so
        // the samples come as ten rings of 10,000.
        PHandle* ph = PHandleNew();
        for (int k = 0; k < 10; ++k) {
            PHandle* ring = SampledRing(10000);
            PHandleAppendContour(ph, ring->contours);
        }
        return PHandleRebuildContours(ph, false, false, false);
    });
}
BENCHMARK(BM_SimplifyOf100000Samples)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw
