// Speed of moving and lassoing: dragging 10,000 selected elements (the
// outline feedback of each motion, and the commit with its undo), building
// the preview image of 10 complex paths, and a 2,000-point lasso over
// 50,000 elements.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/DrawPort.h"
#include "tools/DragPartTool.h"
#include "tools/LassoTool.h"
#include "tools/PointerTool.h"

namespace drag_lasso_bench {

constexpr iw::Fixed Pt(double v) { return static_cast<iw::Fixed>(v * 65536.0); }

// A document of count filled 8-point squares on a grid 10 points apart.
std::unique_ptr<iw::DocMan> GridDocument(int count) {
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    iw::PortInit();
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
        iw::OPtr<iw::Path> e(iw::NewRectPath(iw::FixedRect{Pt(x), Pt(y), Pt(x + 8), Pt(y + 8)}));
        e->SetAttr(iw::PropKey(iw::Key::kFill), fill.get());
        doc->InsertElement(e.get(), layer, iw::kAppendIndex, false, false, false, false);
    }
    return doc;
}

void SelectEverything(iw::DocMan* doc) {
    iw::OPtr<iw::MList> all(iw::NewMList(iw::classid::kElement));
    iw::MList* layers = doc->GetLayers();
    for (int32_t l = 0; layers && l < layers->Count(); ++l)
        if (auto* layer = iw::ObjectCast<iw::Layer>(layers->At(l)))
            for (int16_t i = 0; i < layer->GetCount(); ++i)
                all->Append(layer->GetElem(i));
    doc->SetSelection(all.get(), true);
}

void Finish(std::unique_ptr<iw::DocMan>& doc) {
    iw::SetCurrentDocMan(nullptr);
    doc.reset();
    iw::PortShutdown();
    iw::Runtime::Get().Reset();
}

// One motion of a drag of 10,000 selected squares and its outline.
void BM_DragOutlineFeedback10000(benchmark::State& state) {
    auto doc = GridDocument(10000);
    SelectEverything(doc.get());
    iw::OPtr<iw::DrawEnvZero> env(iw::NewDrawEnvZero());
    iw::Tool* tracker = iw::GetSelectToolInstance()->TrackBegin(Pt(4), Pt(4), doc.get(), 1, nullptr);
    double dx = 10;
    for (auto _ : state) {
        dx = dx > 400 ? 10 : dx + 1.5;
        tracker->TrackMove(Pt(4 + dx), Pt(4 + dx / 2), doc.get());
        env->BeginDraw(false);
        tracker->DrawFeedback(nullptr, env.get());
        env->EndDraw();
    }
    tracker->TrackCleanup();
    Finish(doc);
}
BENCHMARK(BM_DragOutlineFeedback10000)->Unit(benchmark::kMicrosecond);

// The whole drag of 10,000 selected squares: press, motion, the move
// command, and its undo (so that each iteration starts alike).
void BM_DragCommit10000(benchmark::State& state) {
    auto doc = GridDocument(10000);
    SelectEverything(doc.get());
    for (auto _ : state) {
        iw::Tool* tracker = iw::GetSelectToolInstance()->TrackBegin(Pt(4), Pt(4), doc.get(), 1, nullptr);
        tracker->TrackMove(Pt(54), Pt(34), doc.get());
        tracker->TrackEnd(doc.get(), nullptr);
        tracker->TrackCleanup();
        doc->UndoCommand();
    }
    Finish(doc);
}
BENCHMARK(BM_DragCommit10000)->Unit(benchmark::kMillisecond);

// The preview image of 10 paths of 400 curve points each.
void BM_PreviewOf10ComplexPaths(benchmark::State& state) {
    auto doc = GridDocument(0);
    iw::OPtr<iw::Color6> ink(iw::NewColor6());
    iw::OPtr<iw::BasicFill> fill(iw::MakeBasicFill(ink.get()));
    iw::OPtr<iw::MList> paths(iw::NewMList(iw::classid::kElement));
    for (int p = 0; p < 10; ++p) {
        iw::OPtr<iw::Path> path(iw::NewPath());
        for (int i = 0; i < 400; ++i) {
            const double a = 2 * M_PI * i / 400, r = 60 + 25 * std::sin(a * 17 + p);
            path->AppendPoint(iw::MakeCornerPoint(Pt(100 + p * 30 + r * std::cos(a)), Pt(100 + r * std::sin(a))));
        }
        path->SetClosed(true, true);
        path->SetAttr(iw::PropKey(iw::Key::kFill), fill.get());
        doc->InsertElement(path.get(), doc->GetDefaultLayer(), iw::kAppendIndex, false, false, false, false);
        paths->Append(path.get());
    }
    for (auto _ : state) {
        iw::DragPreviewImage image;
        benchmark::DoNotOptimize(image.Build(paths.get(), iw::kFixedOne, true));
    }
    paths.reset();
    Finish(doc);
}
BENCHMARK(BM_PreviewOf10ComplexPaths)->Unit(benchmark::kMillisecond);

// A lasso of 2,000 points round the middle of 50,000 squares.
void BM_Lasso2000PointsOver50000(benchmark::State& state) {
    auto doc = GridDocument(50000);
    iw::LassoTool* lasso = iw::GetLassoTool();
    for (auto _ : state) {
        lasso->TrackBegin(Pt(1000 + 400), Pt(1250), doc.get(), 1, nullptr);
        for (int i = 1; i < 2000; ++i) {
            const double a = 2 * M_PI * i / 2000, r = 400 + 30 * std::sin(a * 40);
            lasso->TrackMove(Pt(1000 + r * std::cos(a)), Pt(1250 + r * std::sin(a)), doc.get());
        }
        lasso->TrackEnd(doc.get(), nullptr);
        lasso->TrackCleanup();
    }
    Finish(doc);
}
BENCHMARK(BM_Lasso2000PointsOver50000)->Unit(benchmark::kMillisecond);

}  // namespace drag_lasso_bench
