// Speed of the selection tools on large documents: a hover with the hover
// snap request over 20,000 elements, a marquee drag over 100,000 elements,
// and the press of the pointer on an element of a 10,000-element document
// (the selection step's hit tests).
#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "tools/PointerTool.h"
#include "tools/SubSelectTool.h"

namespace selection_tools_bench {

constexpr iw::Fixed Pt(double v) { return static_cast<iw::Fixed>(v * 65536.0); }

// A document of count filled 8-point squares on a grid 10 points apart.
std::unique_ptr<iw::DocMan> GridDocument(int count) {
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    auto doc = std::make_unique<iw::DocMan>();
    iw::SetCurrentDocMan(doc.get());
    iw::OPtr<iw::Color6> ink(iw::NewColor6());
    iw::OPtr<iw::BasicFill> fill(iw::MakeBasicFill(ink.get()));
    const int columns = 200;
    // A layer holds at most 32,767 elements: a new layer every 25,000.
    iw::Layer* layer = doc->GetDefaultLayer();
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % 25000 == 0) {
            iw::OPtr<iw::Layer> next(iw::NewLayer(iw::kLayerForeground | iw::kLayerVisible, nullptr));
            doc->GetLayers()->Append(next.get());
            layer = next.get();
        }
        const double x = (i % columns) * 10.0, y = (i / columns) * 10.0;
        iw::OPtr<iw::RectFigure> e(iw::NewRectFigure(nullptr, nullptr, 0, 0, iw::FixedRect{Pt(x), Pt(y), Pt(x + 8), Pt(y + 8)}, nullptr));
        e->SetAttr(iw::PropKey(iw::Key::kFill), fill.get());
        doc->InsertElement(e.get(), layer, iw::kAppendIndex, false, false, false, false);
    }
    return doc;
}

void Finish(std::unique_ptr<iw::DocMan>& doc) {
    iw::SetCurrentDocMan(nullptr);
    doc.reset();
    iw::Runtime::Get().Reset();
}

void BM_HoverOverDocument(benchmark::State& state) {
    auto doc = GridDocument(20000);
    iw::OPtr<iw::MString> yes(iw::NewMString("Yes"));
    doc->SetCurrent("SnapToPoints", yes.get());
    iw::SubSelectTool* tool = iw::GetSubSelectToolInstance();
    double x = 0;
    for (auto _ : state) {
        x = x > 1900 ? 0 : x + 3.3;
        tool->Hover(Pt(x), Pt(500.5), doc.get(), nullptr, nullptr);
        benchmark::DoNotOptimize(tool->GetCurrentPoint());
    }
    Finish(doc);
}
BENCHMARK(BM_HoverOverDocument)->Unit(benchmark::kMicrosecond);

void BM_MarqueeOver100000Elements(benchmark::State& state) {
    auto doc = GridDocument(100000);
    iw::SelectTool* tool = iw::GetSelectToolInstance();
    for (auto _ : state) {
        // From the gap between squares to the middle of the document.
        iw::Tool* tracker = tool->TrackBegin(Pt(-1), Pt(-1), doc.get(), 1, nullptr);
        tracker->TrackMove(Pt(995), Pt(2495), doc.get());
        tracker->TrackEnd(doc.get(), nullptr);
        tracker->TrackCleanup();
        benchmark::DoNotOptimize(doc->GetSelection());
    }
    Finish(doc);
}
BENCHMARK(BM_MarqueeOver100000Elements)->Unit(benchmark::kMillisecond);

void BM_PressOnElementOf10000(benchmark::State& state) {
    auto doc = GridDocument(10000);
    iw::SelectTool* tool = iw::GetSelectToolInstance();
    int i = 0;
    for (auto _ : state) {
        const double x = (i % 200) * 10.0 + 4, y = ((i / 200) % 50) * 10.0 + 4;
        ++i;
        iw::Tool* tracker = tool->TrackBegin(Pt(x), Pt(y), doc.get(), 1, nullptr);
        if (tracker)
            tracker->TrackCleanup();
        benchmark::DoNotOptimize(doc->GetSelection());
    }
    Finish(doc);
}
BENCHMARK(BM_PressOnElementOf10000)->Unit(benchmark::kMicrosecond);

}  // namespace selection_tools_bench
