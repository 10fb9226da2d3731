// Speed of the auto-trace: a 2,000 x 2,000 bitmap of random blobs traced in
// outline mode with 16 colours (the isolated colour tracer on the reduced
// copy) and in centre-line mode, a wand fill on a 4,000 x 4,000 1-bit
// equivalent (an 8-bit bitmap of two colours), and the drawing of an area
// of 20,000 elements into the tracing environment's canvas at 288 dpi.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include <memory>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/DrawPort.h"
#include "tools/TraceEnv.h"
#include "tools/TraceJob.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "tools/TraceCentreLine.h"
#include "tools/TraceOutline.h"

namespace trace_bench {

using namespace iw;

// Discs of up to 16 colours on white, seeded.
OwnedTraceBitmap Blobs(int32_t size, int discs, int colours, int16_t depth) {
    std::mt19937 rng(7);
    OwnedTraceBitmap bm = MakeTraceBitmap(size, size, depth);
    for (int i = 0; i < discs; ++i) {
        const double cx = std::uniform_real_distribution<double>(30, size - 30)(rng);
        const double cy = std::uniform_real_distribution<double>(30, size - 30)(rng);
        const double r = std::uniform_real_distribution<double>(5, 25)(rng);
        const auto c = static_cast<uint8_t>(1 + i % colours);
        for (int32_t y = static_cast<int32_t>(cy - r); y <= cy + r; ++y)
            for (int32_t x = static_cast<int32_t>(cx - r); x <= cx + r; ++x)
                if (std::hypot(x - cx, y - cy) <= r) {
                    if (depth == 1)
                        SetTraceInk(bm.bitmap, x, y, true);
                    else
                        SetTraceIndex(bm.bitmap, x, y, c);
                }
    }
    return bm;
}

TraceColorTable Table() {
    TraceColorTable t;
    for (int i = 0; i < 256; ++i)
        t.rgb[i][0] = t.rgb[i][1] = t.rgb[i][2] = static_cast<uint16_t>(65535 - 257 * i);
    return t;
}

void BM_OutlineTrace16Colours(benchmark::State& state) {
    Runtime::Get().Reset();
    OwnedTraceBitmap bm = Blobs(2000, 3000, 16, 8);
    TraceColorTable colors = Table();
    TraceOptions options;
    TraceFitRecord fit = MakeTraceFitRecord(options);
    TraceTarget target;
    target.fit = &fit;
    target.colors = &colors;
    for (auto _ : state) {
        OPtr<List> paths = TraceIsolatedColorOutlines(bm.bitmap, target, kFixedOne, nullptr, false);
        benchmark::DoNotOptimize(paths->Count());
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_OutlineTrace16Colours)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CentreLineTrace(benchmark::State& state) {
    Runtime::Get().Reset();
    // Strokes: lines of widths 1 to 9 across the bitmap.
    OwnedTraceBitmap bm = MakeTraceBitmap(2000, 2000, 1);
    for (int i = 0; i < 150; ++i) {
        const int32_t y0 = 20 + i * 13, w = 1 + i % 9;
        for (int32_t y = y0; y < y0 + w && y < 1990; ++y)
            for (int32_t x = 20; x < 1980; ++x)
                SetTraceInk(bm.bitmap, x, y, true);
    }
    TraceOptions options;
    options.pathKind = kTraceCentreLines;
    TraceFitRecord fit = MakeTraceFitRecord(options);
    TraceTarget target;
    target.fit = &fit;
    for (auto _ : state) {
        OPtr<List> paths = Trace1BitCentreLines(bm.bitmap, target);
        benchmark::DoNotOptimize(paths->Count());
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_CentreLineTrace)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WandFill(benchmark::State& state) {
    Runtime::Get().Reset();
    TraceColorTable colors = Table();
    for (auto _ : state) {
        state.PauseTiming();
        // White paper with black blobs: the fill runs round them.
        OwnedTraceBitmap bm = Blobs(4000, 2000, 1, 8);
        state.ResumeTiming();
        try {
            WandFloodFill(bm.bitmap, FixedRect{0, 0, 4000 * kFixedOne, 4000 * kFixedOne},
                          FixedPoint{2000 * kFixedOne, 2000 * kFixedOne}, 75, colors);
        } catch (...) {
            state.SkipWithError("the frontier outgrew its limit");
        }
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_WandFill)->Unit(benchmark::kMillisecond)->Iterations(1);

// 20,000 filled 4-point squares, 5 points apart in 200 columns (1,000 x 500
// points), drawn into the canvas at 288 dpi (4,000 x 2,000 pixels) as a
// trace draws its area before copying it.
void BM_RenderTraceArea288Dpi(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    PortInit();
    {
        auto doc = std::make_unique<DocMan>();
        SetCurrentDocMan(doc.get());
        OPtr<Color6> ink(NewColor6());
        OPtr<BasicFill> fill(MakeBasicFill(ink.get()));
        for (int i = 0; i < 20000; ++i) {
            const double x = (i % 200) * 5.0, y = (i / 200) * 5.0;
            OPtr<Path> e(NewRectPath(FixedRect{DoubleToFixed(x), DoubleToFixed(y), DoubleToFixed(x + 4),
                                               DoubleToFixed(y + 4)}));
            e->SetAttr(PropKey(Key::kFill), fill.get());
            doc->InsertElement(e.get(), doc->GetDefaultLayer(), kAppendIndex, false, false, false, false);
        }
        const FixedRect area{0, 0, 1000 * kFixedOne, 500 * kFixedOne};
        const TraceOptions options = ReadTraceOptions();
        const Fixed scale = 4 * kFixedOne;
        for (auto _ : state) {
            OPtr<TraceEnv> env(NewObject<TraceEnv>());
            env->Init(TraceEnv::kClassId, scale, scale, area, 16);
            env->BeginDraw();
            DrawTraceSource(doc.get(), doc->AccessBlock(), options, area);
            env->EndDraw();
        }
        SetCurrentDocMan(nullptr);
    }
    PortShutdown();
    Runtime::Get().Reset();
}
BENCHMARK(BM_RenderTraceArea288Dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace trace_bench
