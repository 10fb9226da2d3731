// The web mode's element walker and its raster surface: a document of
// seeded rectangles drawn by its view into a 1920 x 1080 memory view with
// solid fills and strokes (kind 0), two-colour linear gradients (1) or
// inside clip groups of ten (2), in web mode beside the same document in
// preview; and the surface alone filling seeded eight-point polygons.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "Core/Db/DocMan.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/RasterSurface.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"

namespace {

using namespace iw;

// Holds the document, the memory view and the graphic view for one run. The constructor brings up
// the Runtime, preferences and port before creating them, and the destructor takes things down in
// reverse.
struct WalkerBenchSetup {
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> aide;
    OPtr<GrafView> view;

    WalkerBenchSetup(int elements, int kind) {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        doc = std::make_unique<DocMan>();
        aide = std::make_unique<MemoryViewAide>(1920, 1080);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        // The view gets the plain address of the aide, so the aide has to outlive the view; the
        // destructor keeps to that order.
        view->SetAideLink(aide.get());
        Color6* ink = NewColor6();
        ink->SetCMYK(0, 40000, 65535, 0);
        // What the fills and strokes use is the colour InternColor returns, not the one passed in.
        OPtr<Color6> colour(InternColor(ink));
        Color6* other = NewColor6();
        other->SetCMYK(65535, 0, 20000, 0);
        OPtr<Color6> colour2(InternColor(other));
        OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
        OPtr<TaperedFill> ramp(NewTaperedFill());
        ramp->Init(colour.get(), colour2.get(), 30 * kFixedOne, 0);
        OPtr<BasicLine> stroke(MakeBasicLine(colour2.get(), 2 * kFixedOne));
        // The seed is fixed, so the preview and web runs with the same count and kind draw the
        // same rectangles and their times can be compared.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> at(0, 600);
        std::uniform_int_distribution<int> size(2, 30);
        Layer* layer = doc->GetDefaultLayer();
        Element* parent = layer;
        OPtr<ClipGroup> group;
        for (int i = 0; i < elements; ++i) {
            const int x = at(random), y = at(random);
            // The first element already opens a group, so with kind 2 no path goes straight into
            // the layer. 1,000 elements give 100 groups; for the other kinds parent stays the
            // layer.
            if (kind == 2 && i % 10 == 0) {
                group = OPtr<ClipGroup>(NewClipGroup());
                doc->InsertElement(group.get(), layer, kAppendIndex);
                // parent is a plain pointer; it is replaced together with group, whose owning
                // pointer keeps the current group alive.
                parent = group.get();
            }
            OPtr<Path> path;
            {
                CurrentDocContextScope scope(doc.get());
                // Braces evaluate their initialisers from left to right, so the width is always
                // drawn before the height and the random sequence stays reproducible.
                path = OPtr<Path>(NewRectPath(FixedRect{x * kFixedOne, y * kFixedOne, (x + size(random)) * kFixedOne,
                                                        (y + size(random)) * kFixedOne}));
            }
            // The cast gives both arms of the conditional a common type, as the two fill classes
            // are different.
            path->SetAttr(PropKey(Key::kFill), kind == 1 ? static_cast<Object*>(ramp.get()) : fill.get());
            path->SetAttr(PropKey(Key::kStroke), stroke.get());
            doc->InsertElement(path.get(), parent, kAppendIndex);
        }
        // Corners reach 600 and sizes 30, so a 630-point square holds every rectangle and none
        // lies outside the zoomed area.
        view->ZoomTo(true, FixedRect{0, 0, 630 * kFixedOne, 630 * kFixedOne}, FixedPoint{0, 0}, 1);
    }
    ~WalkerBenchSetup() {
        // The view goes before the aide it points to, then the document, and the port closes only
        // when all three are gone.
        view.reset();
        aide.reset();
        doc.reset();
        PortShutdown();
    }
};

// range(0): the mode (2 preview, 8 web); range(1): elements; range(2): kind.
void BM_WalkerDocument(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(1));
    WalkerBenchSetup setup(elements, static_cast<int>(state.range(2)));
    setup.view->SetDrawMode(static_cast<int16_t>(state.range(0)), false);
    // Read once, after the constructor's zoom, and used for all iterations. A later zoom would
    // need it read again.
    FixedRect visible;
    setup.view->GetVisibleDocRect(visible);
    for (auto _ : state) {
        setup.view->DrawRects(&visible, 1);
        // Makes the compiler treat the drawn pixels as observed, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * elements);
}
// The product gives 2 * 2 * 3 = 12 runs, each with a set-up of its own.
BENCHMARK(BM_WalkerDocument)
    ->ArgNames({"mode", "elements", "kind"})
    ->ArgsProduct({{kDrawPreview, kDrawWeb}, {1000, 10000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The surface alone: 10,000 seeded eight-point polygons, filled and
// flushed in batches of 100, into its own 1920 x 1080 pixels.
void BM_RasterSurfacePolygons(benchmark::State& state) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(0, 1900);
    std::uniform_real_distribution<double> step(-40, 40);
    std::vector<RasterSurface::Contour> shapes(10000);
    for (auto& c : shapes) {
        // The factor brings y down to at most 1045, within the height of 1080. Steps of up to 40
        // either way still let points fall outside: x runs from about -40 to 1940.
        const double x = at(random), y = at(random) * 0.55;
        for (int i = 0; i < 8; ++i)
            c.push_back({x + step(random), y + step(random)});
    }
    for (auto _ : state) {
        // A new surface for each iteration, so its creation and the paint set-up count in the time
        // and no pixels carry over.
        RasterSurface surface(nullptr, 1920, 1080);
        surface.paint.color = RasterColorWord(200, 40, 10);
        surface.FeedPaint();
        for (size_t i = 0; i < shapes.size(); ++i) {
            const auto& c = shapes[i];
            surface.MoveTo(c[0].x, c[0].y);
            for (size_t k = 1; k < c.size(); ++k)
                surface.LineTo(c[k].x, c[k].y);
            surface.ClosePath();
            surface.EndShape();
            // Flushes after shapes 100, 200 and so on. As 10,000 is a multiple of 100, the last
            // batch is flushed here as well; the call after the loop covers a count that is not.
            if (i % 100 == 99)
                surface.Flush();
        }
        surface.Flush();
        benchmark::DoNotOptimize(surface.PixelAt(960, 540));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shapes.size()));
}
BENCHMARK(BM_RasterSurfacePolygons)->Unit(benchmark::kMillisecond);

}  // namespace
