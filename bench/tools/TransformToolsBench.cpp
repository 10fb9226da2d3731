// Speed of the transform tools on large selections: one motion of the
// rotate tool with 10,000 selected elements drawing their outlines under the
// new matrix, and the handle tool's hit classification of points around a
// 5,000-element selection.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "tools/HandleTool.h"
#include "tools/TransformTools.h"

namespace transform_tools_bench {

constexpr iw::Fixed Pt(double v) { return static_cast<iw::Fixed>(v * 65536.0); }

// count 8-point squares on a grid 10 points apart, all selected.
std::unique_ptr<iw::DocMan> SelectedGrid(int count) {
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    iw::PortInit();
    auto doc = std::make_unique<iw::DocMan>();
    iw::SetCurrentDocMan(doc.get());
    iw::OPtr<iw::MList> selection(iw::NewMList(iw::classid::kElement));
    const int columns = 100;
    for (int i = 0; i < count; ++i) {
        const double x = (i % columns) * 10.0, y = (i / columns) * 10.0;
        iw::OPtr<iw::RectFigure> e(iw::NewRectFigure(nullptr, nullptr, 0, 0,
                                                     iw::FixedRect{Pt(x), Pt(y), Pt(x + 8), Pt(y + 8)}, nullptr));
        doc->InsertElement(e.get(), doc->GetDefaultLayer(), iw::kAppendIndex, false, false, false, false);
        selection->Append(e.get());
    }
    doc->SetSelection(selection.get(), true);
    return doc;
}

void Finish(std::unique_ptr<iw::DocMan>& doc) {
    iw::SetCurrentDocMan(nullptr);
    doc.reset();
    iw::PortShutdown();
    iw::Runtime::Get().Reset();
}

void BM_RotateMotionWithOutlinesOf10000(benchmark::State& state) {
    auto doc = SelectedGrid(10000);
    iw::RotateTool* tool = iw::GetRotateTool();
    iw::OPtr<iw::Tool> hold(tool->TrackBegin(Pt(500), Pt(500), doc.get(), 1, nullptr));
    iw::DrawEnvZero env;
    double angle = 0;
    for (auto _ : state) {
        angle += 0.01;
        tool->TrackMove(Pt(500 + 200 * std::cos(angle)), Pt(500 + 200 * std::sin(angle)), doc.get());
        tool->DrawFeedback(nullptr, &env);
        benchmark::DoNotOptimize(tool->GetMatrix());
    }
    tool->TrackCleanup();
    Finish(doc);
}
BENCHMARK(BM_RotateMotionWithOutlinesOf10000)->Unit(benchmark::kMillisecond);

void BM_HandleHitTestOver5000(benchmark::State& state) {
    auto doc = SelectedGrid(5000);
    doc->SetTransformHandles(true);
    iw::HandleTool* tool = iw::GetHandleToolInstance();
    // Points inside, on the handles, in the bands and outside.
    const double xs[] = {-20, -11, -5, 300, 498, 509, 520, 2000};
    const double ys[] = {-20, -11, -5, 200, 248, 259, 270, 2000};
    int i = 0;
    for (auto _ : state) {
        const double x = xs[i % 8], y = ys[(i / 8) % 8];
        ++i;
        benchmark::DoNotOptimize(tool->HitTest(doc.get(), Pt(x), Pt(y), nullptr));
    }
    Finish(doc);
}
BENCHMARK(BM_HandleHitTestOver5000)->Unit(benchmark::kMicrosecond);

}  // namespace transform_tools_bench
