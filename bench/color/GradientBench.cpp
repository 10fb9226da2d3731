// Gradient fill speed: the bands of a linear, a radial and a contour
// gradient over a 2,000-unit device box in high quality, painted into a
// recording port (each call counted), and the PostScript of 10,000
// gradient-filled rectangles.
#include <benchmark/benchmark.h>

#include "Core/Props/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/GradientFills.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/PSEmitter.h"

namespace gradient_bench {

// Builds gradient fills once and times how long they take to draw or to write out. Both benchmarks
// reset the runtime first, get their colours from Cmyk and make the fill and its rectangle before
// the timed loop, so a pass covers the output and the port or emitter that receives it. The
// drawing benchmark also needs PortInit and the quality preference in place before its first pass,
// and it counts the logged port calls beside the time.
iw::OPtr<iw::Object> Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    iw::OPtr<iw::Color6> color(iw::NewColor6());
    color->SetCMYK(c, m, y, k);
    // The caller gets the object that InternColor returns, held by its own OPtr; the local colour
    // is released when the function ends.
    return iw::OPtr<iw::Object>(iw::InternColor(color.get()));
}

constexpr iw::Fixed kSide = 2000 * iw::kFixedOne;

// state.range(0): 0 linear, 1 radial, 2 contour.
void BM_GradientBands2000(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::PortInit();
    iw::SetPrefByName("HighQualityGrads", "Yes");
    iw::OPtr<iw::Object> white = Cmyk(0, 0, 0, 0), red = Cmyk(0, 65535, 65535, 0), black = Cmyk(0, 0, 0, 65535);
    iw::OPtr<iw::MultiColorList> stops(iw::NewMultiColorList());
    // The first and last stops repeat the white and black that the fills get in Init, so red at
    // the halfway position is the colour that the list adds.
    stops->InsertStop(white.get(), 0, 1);
    stops->InsertStop(red.get(), iw::kFixedHalf, 2);
    stops->InsertStop(black.get(), iw::kFixedOne, 3);
    iw::OPtr<iw::Procedure> fill;
    switch (state.range(0)) {
    case 0: {
        iw::OPtr<iw::TaperedFillX> f(iw::NewTaperedFillX());
        f->Init(white.get(), black.get(), 30 * iw::kFixedOne, 1);
        f->SetObjectProp(iw::PropName(iw::Prop::kColorList), 0, stops.get());
        // The assignment to fill keeps the gradient alive past the end of the case, where the
        // local owner f is destroyed.
        fill = f.get();
        break;
    }
    case 1: {
        iw::OPtr<iw::RadialFillX> f(iw::NewRadialFillX());
        f->Init(white.get(), black.get(), 0, 0, 0, 0);
        f->SetObjectProp(iw::PropName(iw::Prop::kColorList), 0, stops.get());
        fill = f.get();
        break;
    }
    default: {
        iw::OPtr<iw::ContourFill> f(iw::NewContourFill());
        f->Init(white.get(), black.get(), 0, 0, 0, 0);
        f->SetObjectProp(iw::PropName(iw::Prop::kColorList), 0, stops.get());
        fill = f.get();
        break;
    }
    }
    iw::OPtr<iw::RectFigure> rect(
        iw::NewRectFigure(nullptr, nullptr, 0, 0, iw::FixedRect{0, 0, kSide, kSide}, nullptr));
    iw::FigureShape shape;
    shape.kind = 1;
    shape.rect = iw::FixedRect{0, 0, kSide, kSide};
    // The shape holds a plain pointer, so rect has to outlive the loop. Its bounds are the same
    // box as shape.rect.
    shape.element = rect.get();
    int64_t calls = 0;
    for (auto _ : state) {
        // A new port starts with an empty log, so the size added below belongs to this pass alone.
        // The scope is declared after the port and therefore ends before the port is destroyed.
        iw::RecordingPort port;
        iw::PortScope scope(&port);
        iw::DrawInfo request;
        fill->Draw(request, shape);
        calls += static_cast<int64_t>(port.Log().size());
    }
    // The sum is divided by the number of iterations: 3 passes of 500 calls add up to 1,500 and
    // are reported as 500.
    state.counters["port calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
    iw::PortShutdown();
}
BENCHMARK(BM_GradientBands2000)->Arg(0)->Arg(1)->Arg(2);

void BM_GradientPostScript10000(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::OPtr<iw::Object> white = Cmyk(0, 0, 0, 0), black = Cmyk(0, 0, 0, 65535);
    iw::OPtr<iw::TaperedFill> fill(iw::NewTaperedFill());
    fill->Init(white.get(), black.get(), 45 * iw::kFixedOne, 1);
    iw::OPtr<iw::RectFigure> rect(iw::NewRectFigure(nullptr, nullptr, 0, 0,
                                                    iw::FixedRect{0, 0, 50 * iw::kFixedOne, 30 * iw::kFixedOne}, nullptr));
    for (auto _ : state) {
        iw::OPtr<iw::PSEmitter> emitter(iw::PSEmitter::Create(nullptr, 300, 0, 0));
        // The same rectangle is written 10,000 times into one emitter, so its output grows
        // throughout the pass; the next pass starts again with a new emitter.
        for (int i = 0; i < 10000; ++i)
            fill->WritePS(emitter.get(), rect.get(), false);
        benchmark::DoNotOptimize(emitter->GetOutput().size());
    }
}
BENCHMARK(BM_GradientPostScript10000)->Unit(benchmark::kMillisecond);

}  // namespace gradient_bench
