// Filling and stroking 20,000 eight-curve paths through the drawing port
// into a 1920 x 1080 canvas: plain fills, 1- and 5-pixel strokes and dashed
// strokes.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"

namespace {

using namespace iw;

constexpr int kPaths = 20000;

// Member order matters: dc draws into bitmap, so bitmap is declared first and, since members are
// destroyed in reverse order, outlives it.
struct ScreenBenchSetup {
    plat::Bitmap bitmap = plat::Bitmap::create(1920, 1080, 32);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
    OPtr<MCanvas> canvas;
    std::vector<FixedPoint> points;  // per path: a start and 8 x 3 curve points

    ScreenBenchSetup() {
        Runtime::Get().Reset();
        PortInit();
        CanvasContext context;
        context.dc = dc.get();
        canvas = NewMCanvasForContext(&context);
        PortPush();
        PortSetCanvas(canvas.get());
        // The fixed seed gives the fill and stroke benchmarks the same paths, so their timings can
        // be compared.
        std::mt19937 random(1);
        std::uniform_real_distribution<double> centre(0, 1);
        std::uniform_real_distribution<double> spread(-40, 40);
        for (int i = 0; i < kPaths; ++i) {
            const double cx = centre(random) * 1920, cy = centre(random) * 1080;
            for (int k = 0; k < 25; ++k)
                points.push_back(FixedPoint{DoubleToFixed(cx + spread(random)), DoubleToFixed(cy + spread(random))});
        }
    }
    ~ScreenBenchSetup() {
        // The port is shut down before the canvas it was given is released, and both go before the
        // runtime is reset. dc and bitmap still exist throughout, because members are destroyed
        // after this body.
        PortShutdown();
        canvas.reset();
        Runtime::Get().Reset();
    }
    // Path i starts at point 25 * i, so path 2 starts at point 50. Curve k takes points 1 + 3k to
    // 3 + 3k of the path; the last, k = 7, ends on point 24. i must be below kPaths.
    void Path(int i) const {
        const FixedPoint* p = points.data() + static_cast<size_t>(i) * 25;
        PortMoveTo(p[0].x, p[0].y);
        for (int k = 0; k < 8; ++k)
            PortCurveTo(p[1 + 3 * k].x, p[1 + 3 * k].y, p[2 + 3 * k].x, p[2 + 3 * k].y, p[3 + 3 * k].x,
                        p[3 + 3 * k].y);
        PortClosePath();
    }
};

void BM_FillPaths(benchmark::State& state) {
    ScreenBenchSetup setup;
    for (auto _ : state) {
        for (int i = 0; i < kPaths; ++i) {
            // Building the path is inside the timed loop, so the result covers construction as
            // well as filling.
            setup.Path(i);
            PortFill();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_FillPaths)->Unit(benchmark::kMillisecond);

void BM_StrokePaths(benchmark::State& state) {
    ScreenBenchSetup setup;
    // The first argument is the width in whole pixels: 5 becomes 5 * kFixedOne. This must follow
    // the setup, whose constructor initialises the port.
    PortCurrentFrame()->lineWidth = static_cast<Fixed>(state.range(0)) * kFixedOne;
    if (state.range(1)) {
        const Fixed dash[2] = {6 * kFixedOne, 4 * kFixedOne};
        PortSetDash(2, dash, 0);
    }
    for (auto _ : state) {
        for (int i = 0; i < kPaths; ++i) {
            setup.Path(i);
            PortStroke();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_StrokePaths)->Args({1, 0})->Args({5, 0})->Args({1, 1})->Args({5, 1})->Unit(benchmark::kMillisecond);

}  // namespace
