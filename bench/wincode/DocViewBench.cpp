// A document of 1,000, 20,000 or 100,000 filled and stroked rectangles
// drawn by its view into a 1920 x 1080 memory view at fit-page zoom, in
// keyline (0), preview (2) and web (8) mode.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Win/View/DocView.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafView.h"
#include "Core/Props/Prefs.h"

namespace {

using namespace iw;

// A list holds at most 31,999 entries: larger documents spread their
// elements over several layers.
constexpr int kElementsPerLayer = 25000;

struct DocViewBenchSetup {
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> aide;
    OPtr<GrafView> view;

    explicit DocViewBenchSetup(int elements) {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        doc = std::make_unique<DocMan>();
        aide = std::make_unique<MemoryViewAide>(1920, 1080);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        Color6* ink = NewColor6();
        ink->SetCMYK(0, 40000, 65535, 0);
        OPtr<Color6> colour(InternColor(ink));
        OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
        OPtr<BasicLine> stroke(MakeBasicLine(colour.get(), 2 * kFixedOne));
        std::mt19937 random(7);
        std::uniform_int_distribution<int> at(0, 600);
        std::uniform_int_distribution<int> size(2, 30);
        Layer* layer = doc->GetDefaultLayer();
        for (int i = 0; i < elements; ++i) {
            if (i > 0 && i % kElementsPerLayer == 0) {
                OPtr<Layer> more(NewLayer(kLayerVisible | kLayerForeground, nullptr));
                doc->InsertElement(more.get(), nullptr, kAppendIndex, false, false, false, false);
                layer = more.get();
            }
            const int x = at(random), y = at(random);
            OPtr<Path> path(NewRectPath(FixedRect{x * kFixedOne, y * kFixedOne, (x + size(random)) * kFixedOne,
                                                  (y + size(random)) * kFixedOne}));
            path->SetAttr(PropKey(Key::kFill), fill.get());
            path->SetAttr(PropKey(Key::kStroke), stroke.get());
            doc->InsertElement(path.get(), layer, kAppendIndex);
        }
        // Fit the 630 x 630 page area.
        view->ZoomTo(true, FixedRect{0, 0, 630 * kFixedOne, 630 * kFixedOne}, FixedPoint{0, 0}, 1);
    }
    ~DocViewBenchSetup() {
        view.reset();
        aide.reset();
        doc.reset();
        PortShutdown();
    }
};

// state.range(0): the mode; state.range(1): the number of elements.
void BM_DrawDocumentView(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(1));
    DocViewBenchSetup setup(elements);
    setup.view->SetDrawMode(static_cast<int16_t>(state.range(0)), false);
    FixedRect visible;
    setup.view->GetVisibleDocRect(visible);
    for (auto _ : state) {
        setup.view->DrawRects(&visible, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * elements);
}
BENCHMARK(BM_DrawDocumentView)
    ->ArgNames({"mode", "elements"})
    ->ArgsProduct({{kDrawKeyline, kDrawPreview, kDrawWeb}, {1000, 20000, 100000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
