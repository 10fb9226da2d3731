// Display speed of a 100,000-element document: a full repaint of its view
// (the order list's PaintAll, keyline mode, 1920 x 1080 memory view), a
// pick at a point, a snap of a point onto guides, page edges and element
// points, and the building of the perspective grid's line cache; and a
// radial gradient drawn at 6400 % in preview mode.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/MList.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/GradientFills.h"
#include "Win/View/DocView.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafView.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VMpObj.h"

namespace docdisplay_bench {

using namespace iw;

// Builds a large document with a view in memory and times what the view and the document do with
// it. The setup struct is shared by the paint, pick and snap benchmarks, whose loops only issue
// calls on a finished document. The grid benchmark needs no document, just a grid's geometry and
// the global line cache. The gradient benchmark makes a small document of its own, as it needs
// another fill, mode and zoom. Wherever a view is used, the drawing port is started before it and
// shut down after it is gone.
constexpr int kDisplayElements = 100000;

// 100,000 small rectangles on a 3,000 x 3,000-point page with a vertical
// and a horizontal guide, shown in a 1920 x 1080 memory view.
struct DisplaySetup {
    // The view is given a plain pointer to the aide, so the aide has to outlive the view; the
    // destructor keeps that order.
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> aide;
    OPtr<GrafView> view;
    OPtr<VMpObj> page;

    DisplaySetup() {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        doc = std::make_unique<DocMan>();
        aide = std::make_unique<MemoryViewAide>(1920, 1080);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        const Fixed side = 3000 * kFixedOne;
        OPtr<List> pages(NewList(classid::kVMpObj));
        page = OPtr<VMpObj>(NewPageRecord(0, 0, false, side, side));
        pages->Append(page.get());
        doc->SetValue("PageList", pages.get());
        // A list holds at most 31,999 entries: the elements are spread over
        // four layers.
        std::vector<Layer*> layers = {doc->GetDefaultLayer()};
        // Three new layers join the default one, so each of the four takes 25,000 elements and
        // stays below the limit.
        for (int i = 1; i < 4; ++i) {
            OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, nullptr));
            doc->InsertElement(layer.get(), nullptr, kAppendIndex, false, false, false, false);
            // The local reference ends with the loop body; the plain pointer stays usable because
            // the document holds the inserted layer.
            layers.push_back(layer.get());
        }
        // The fixed seed gives each setup the same rectangles, so results can be compared between
        // runs.
        std::mt19937 random(11);
        // The largest origin of 2980 plus the largest size of 20 ends at 3000, so no rectangle
        // leaves the page.
        std::uniform_int_distribution<int> at(0, 2980);
        std::uniform_int_distribution<int> size(2, 20);
        for (int i = 0; i < kDisplayElements; ++i) {
            const int x = at(random), y = at(random);
            // Values in a braced list are evaluated from left to right, so the width is drawn
            // before the height and the sequence stays fixed.
            OPtr<Path> path(NewRectPath(FixedRect{x * kFixedOne, y * kFixedOne, (x + size(random)) * kFixedOne,
                                                  (y + size(random)) * kFixedOne}));
            doc->InsertElement(path.get(), layers[static_cast<size_t>(i % 4)], kAppendIndex, false, false, false,
                               false);
        }
        OPtr<Layer> guides(NewLayer(kLayerGuides | kLayerVisible, nullptr));
        doc->InsertElement(guides.get(), nullptr, kAppendIndex, false, false, false, false);
        const FixedRect area{0, 0, side, side};
        // The coordinate that is not kGuideNone sets the direction: an x of 1500 makes the
        // vertical guide, a y of 1500 the horizontal one.
        OPtr<Element> vertical(NewGuideFigure(nullptr, area, 1500 * kFixedOne, kGuideNone, 16 * kFixedOne));
        OPtr<Element> horizontal(NewGuideFigure(nullptr, area, kGuideNone, 1500 * kFixedOne, 16 * kFixedOne));
        doc->InsertElement(vertical.get(), guides.get(), kAppendIndex, false, false, false, false);
        doc->InsertElement(horizontal.get(), guides.get(), kAppendIndex, false, false, false, false);
        // Done after the last insert, so whatever the inserts recorded here is dropped before the
        // timing starts.
        doc->GetOrderList()->GetChangedElements()->RemoveAll();
        doc->SetValue("ActiveView", view.get());
        view->SetDrawMode(kDrawKeyline, false);
        // The zoom takes in the whole page, so the visible rectangle used for painting covers the
        // elements.
        view->ZoomTo(true, area, FixedPoint{0, 0}, 1);
    }
    ~DisplaySetup() {
        // The document lets go of the view first, while both still exist; the port is shut down
        // only when view, document and page are released.
        doc->SetValue("ActiveView", nullptr);
        PageSetGuideGroup(page.get(), nullptr);
        view.reset();
        aide.reset();
        doc.reset();
        page.reset();
        PortShutdown();
    }
};

void BM_PaintAll100k(benchmark::State& state) {
    // Built ahead of the loop and so not timed. The library may call a benchmark function several
    // times to settle the iteration count, and the setup is then built anew.
    DisplaySetup setup;
    FixedRect visible;
    setup.view->GetVisibleDocRect(visible);
    for (auto _ : state) {
        setup.view->DrawRects(&visible, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDisplayElements);
}
BENCHMARK(BM_PaintAll100k)->Unit(benchmark::kMillisecond);

void BM_PickAt100k(benchmark::State& state) {
    DisplaySetup setup;
    std::mt19937 random(5);
    // The range includes both page edges, so picks fall on elements, on bare page and on the
    // border. Drawing the two numbers is part of the timed work.
    std::uniform_int_distribution<int> at(0, 3000);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            setup.doc->PickAt(2, at(random) * kFixedOne, at(random) * kFixedOne, false, false, false));
}
BENCHMARK(BM_PickAt100k)->Unit(benchmark::kMicrosecond);

void BM_SnapPoint100k(benchmark::State& state) {
    DisplaySetup setup;
    std::mt19937 random(9);
    std::uniform_int_distribution<int> at(0, 3000);
    for (auto _ : state) {
        // The added third of a point keeps the start off the whole points where the rectangles
        // have their corners, as in 10 becoming 10.33. The point is made anew for each pass
        // because the call receives its address and may move it.
        FixedPoint p{at(random) * kFixedOne + kFixedOne / 3, at(random) * kFixedOne + kFixedOne / 3};
        benchmark::DoNotOptimize(setup.doc->SnapPoint(&p, kFixedOne, 0x47));
    }
}
BENCHMARK(BM_SnapPoint100k)->Unit(benchmark::kMicrosecond);

void BM_BuildGridLineCache(benchmark::State& state) {
    const FixedRect page{0, 0, 612 * kFixedOne, 792 * kFixedOne};
    OPtr<PerspectiveGrid> grid(NewPerspectiveGrid("Grid", page));
    // The argument is the cell size in points: 108 goes into the page width of 612 fewer than six
    // times, 10 about 61 times.
    grid->SetCell(static_cast<Fixed>(state.range(0)) * kFixedOne);
    PageGridRec geometry;
    // Worked out once, so the loop times the line cache and not the geometry.
    grid->GetGeometry(page, &geometry);
    for (auto _ : state) {
        // Without this the second pass could be answered from the cache that the first one built.
        FreeGridLineCache();
        benchmark::DoNotOptimize(&EnsureGridLineCache(geometry, 2 * kFixedOne));
    }
    // Leaves no cached lines behind for a later benchmark.
    FreeGridLineCache();
}
BENCHMARK(BM_BuildGridLineCache)->Arg(108)->Arg(10)->Unit(benchmark::kMicrosecond);

// A 200-point square filled with a radial gradient, its middle shown at
// 6400 % (a 30 x 17-point area fills the 1920 x 1080 view).
void BM_RadialGradient6400(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    PortInit();
    {
        auto doc = std::make_unique<DocMan>();
        auto aide = std::make_unique<MemoryViewAide>(1920, 1080);
        OPtr<GrafView> view(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        OPtr<Color6> whiteInk(NewColor6()), blackInk(NewColor6());
        whiteInk->SetCMYK(0, 0, 0, 0);
        blackInk->SetCMYK(0, 0, 0, 65535);
        // The fill receives the interned colours, not the two inks they were looked up from.
        OPtr<Color6> white(InternColor(whiteInk.get())), black(InternColor(blackInk.get()));
        OPtr<RadialFillX> fill(NewRadialFillX());
        fill->Init(white.get(), black.get(), 0, 0, 0, 0);
        OPtr<Path> path(NewRectPath(FixedRect{0, 0, 200 * kFixedOne, 200 * kFixedOne}));
        path->SetAttr(PropKey(Key::kFill), fill.get());
        doc->InsertElement(path.get(), doc->GetDefaultLayer(), kAppendIndex, false, false, false, false);
        view->SetDrawMode(kDrawPreview, false);
        // The area is centred on x = 100 and y = 100.5, close to the middle of the square.
        view->ZoomTo(true, FixedRect{85 * kFixedOne, 92 * kFixedOne, 115 * kFixedOne, 109 * kFixedOne},
                     FixedPoint{0, 0}, 1);
        FixedRect visible;
        view->GetVisibleDocRect(visible);
        for (auto _ : state) {
            view->DrawRects(&visible, 1);
            benchmark::ClobberMemory();
        }
        // A visible width of 30 points gives 100 x 1920 / 30 = 6400. Fitting 17 points into 1080
        // pixels allows only about 63.5 pixels a point, so the counter reports the zoom really
        // reached.
        state.counters["zoom %"] = 100.0 * 1920.0 / (FixedToDouble(visible.x1 - visible.x0));
        // Released while its aide and document still exist, and before the port is shut down.
        view.reset();
    }
    PortShutdown();
}
BENCHMARK(BM_RadialGradient6400)->Unit(benchmark::kMillisecond);

}  // namespace docdisplay_bench
