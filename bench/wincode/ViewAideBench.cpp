// Speed of a buffered document view in a 1920 x 1080 window of 20,000
// rectangles: scrolling by a line and by a page (the buffers' pixels move,
// only the exposed strip is drawn), and redrawing the highlight of 10,000
// selected elements (layer 1 restored from layer 2, highlighted, copied to
// the window).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Win/View/ClipView.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafViewAide.h"
#include "Core/Render/InvalList.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MView.h"
#include "Win/Framework/MWindow.h"
#include "Core/Props/Prefs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace {

using namespace iw;

// A document of rectangles drawn through the aide's layers.
class BenchView final : public AideView, public LayerCopier {
public:
    // Not owned. ViewFixture sets it before anything draws, and nearly all methods below go
    // through it without a null check.
    GrafViewAide* aide = nullptr;
    std::vector<FixedRect> elements;
    // The first this many elements count as selected, so the value must not exceed the size of
    // elements.
    int32_t selected = 0;
    RedrawLayers layers;

    FixedRect Visible() const {
        FixedRect v{};
        aide->GetVisibleDocArea(&v);
        return v;
    }
    void RestoreLayerRect(int16_t layer, const FixedRect& r) override { aide->RestoreLayerRect(layer, r); }
    void CopyLayerUp(int16_t layer, const FixedRect& r) override { aide->CopyLayerUp(layer, r); }
    void InvalLayerRect(int16_t layer, const FixedRect* r) override { layers.InvalLayerRect(layer, r, Visible()); }
    // Passes itself as the copier: layers keeps track of what is invalid, and the copying comes
    // back through RestoreLayerRect and CopyLayerUp to the aide.
    void RestoreLayer(int16_t layer) override { layers.RestoreLayer(layer, *this); }
    void UpdateLayer(int16_t layer) override { layers.UpdateLayer(layer, *this); }
    void BeginLayerDrawing(int16_t layer) override { aide->BeginLayer(layer); }
    void EndLayerDrawing(int16_t layer) override { aide->EndLayer(layer); }

    // The comparisons are strict, so rectangles that share only an edge do not meet: 0 to 10 and
    // 10 to 20 are apart.
    static bool Meets(const FixedRect& a, const FixedRect& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    }
    // Redraws one area in layer 2: background first, to cover the old pixels, then each element
    // that meets it, in list order so that later ones lie on top. The area is marked invalid and
    // passed upward only after drawing on the layer has ended.
    void DrawArea(const FixedRect& area) {
        BeginLayerDrawing(2);
        PortSetGray(65535);
        PortFillRect(area);
        for (size_t i = 0; i < elements.size(); ++i)
            if (Meets(elements[i], area)) {
                // The casts wrap on purpose of 16-bit range: red restarts near zero at element
                // 1772, green at 721, which varies the colours of neighbours.
                PortSetColor(static_cast<uint16_t>(i * 37), static_cast<uint16_t>(i * 91), 30000);
                PortFillRect(elements[i]);
            }
        EndLayerDrawing(2);
        InvalLayerRect(2, &area);
        UpdateLayer(2);
    }
    void DrawRects(const FixedRect* rects, int32_t count) override {
        // With several rectangles the first is skipped and the rest are drawn; a single one is
        // drawn itself. A count of 3 draws rects[1] and rects[2], and a count of 0 leaves only the
        // highlight.
        for (int32_t i = count > 1 ? 1 : 0; i < count; ++i)
            DrawArea(rects[i]);
        DrawHighlight();
    }
    // Only queues the rectangles; nothing is drawn until DrawPending.
    void InvalidateDocRects(const FixedRect* rects, int32_t count) override {
        for (int32_t i = 0; i < count; ++i)
            pending.push_back(rects[i]);
    }
    void DrawPending() override {
        std::vector<FixedRect> areas;
        // The queue is emptied before drawing, so a rectangle added meanwhile waits for the next
        // call and cannot disturb the loop over areas.
        areas.swap(pending);
        for (const FixedRect& r : areas)
            DrawArea(r);
        // A null rectangle goes in for layer 1 after the strips are done, and the update then
        // carries the layer on to the window.
        InvalLayerRect(1, nullptr);
        UpdateLayer(1);
    }
    // Restoring layer 1 first wipes the old frames; without it they would stay when the selection
    // shrinks. With nothing selected, the restore and the update still run.
    void DrawHighlight() {
        RestoreLayer(1);
        BeginLayerDrawing(1);
        PortSetGray(0);
        for (int32_t i = 0; i < selected; ++i)
            PortFrameRect(elements[static_cast<size_t>(i)]);
        EndLayerDrawing(1);
        InvalLayerRect(1, nullptr);
        UpdateLayer(1);
    }
    std::vector<FixedRect> pending;
};

class TheBenchApp final : public MApp {};

struct ViewFixture {
    TheBenchApp* app = nullptr;
    MWindow* window = nullptr;
    ClipView* clip = nullptr;
    GrafViewAide* aide = nullptr;
    BenchView view;

    ViewFixture() {
        static bool started = plat::init(0, nullptr);
        (void)started;
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        InstallFrameworkStartUp();
        StartUpModules();
        PortInit();
        app = new TheBenchApp();
        app->CreateFrameWindow(MApp::kClassId, plat::SW_HIDE);
        window = NewMWindow();
        plat::setPos(window->GetHWND(), plat::kZTop, plat::Rect{0, 0, 1920, 1080},
                     plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        window->Show();
        FixedRect client{};
        window->GetRootView()->GetInterior(&client);
        clip = NewClipView(&client);
        window->GetRootView()->AddSubview(clip);
        aide = NewGrafViewAide();
        // The two are linked both ways, the view calling the aide and the aide its manager, before
        // the aide is put into the clip view.
        view.aide = aide;
        aide->SetManager(&view);
        clip->SetDocumentView(aide);
        clip->SetBlitScrolling(true);
        aide->SetDocFrame(FixedRect{0, 0, 8000 * kFixedOne, 8000 * kFixedOne});
        std::mt19937 random(20000);
        std::uniform_int_distribution<int> where(0, 7900), size(4, 90);
        for (int i = 0; i < 20000; ++i) {
            // Positions up to 7900 and sizes up to 90 keep every rectangle inside the 8000-point
            // document frame.
            const int x = where(random), y = where(random);
            view.elements.push_back(FixedRect{x * kFixedOne, y * kFixedOne, (x + size(random)) * kFixedOne,
                                              (y + size(random)) * kFixedOne});
        }
        // The preference is set before the buffers are set up.
        SetPrefByName("BufferedDrawing", "Yes");
        aide->SetupBuffers(false, true);
        clip->ScrollTo(0, 0);
        aide->GetCanvas();
        // One full draw ahead of the timed loops, so that scrolling and highlighting start from
        // buffers that already hold the document.
        aide->DrawSelf(nullptr, 0);
    }
    // The windows are deleted while view, a member, still exists, so the aide's link to its
    // manager stays good to the end. The port and the Runtime go last.
    ~ViewFixture() {
        MList* list = GetWindowList();
        while (list && list->Count() > 0)
            static_cast<MWindow*>(list->At(list->Count() - 1))->Delete();
        if (plat::isWindow(app->GetFrameWindow()))
            plat::destroy(app->GetFrameWindow());
        app->Delete();
        PortShutdown();
        plat::testing::resetWindows();
        Runtime::Get().Reset();
    }
};

// Scrolls to and fro by one step, so after every second iteration the view is back where it was.
// The pending areas are drawn inside the loop; left alone, they would pile up from one iteration
// to the next.
void ScrollBench(benchmark::State& state, Fixed step) {
    ViewFixture f;
    bool down = true;
    for (auto _ : state) {
        f.aide->ScrollDocumentBy(0, down ? -step : step);
        f.aide->GetCanvas();
        f.view.DrawPending();
        down = !down;
    }
}

void BM_BufferedScrollByLine(benchmark::State& state) {
    ScrollBench(state, 16 * kFixedOne);
}
BENCHMARK(BM_BufferedScrollByLine)->Unit(benchmark::kMillisecond);

void BM_BufferedScrollByPage(benchmark::State& state) {
    ScrollBench(state, 1000 * kFixedOne);
}
BENCHMARK(BM_BufferedScrollByPage)->Unit(benchmark::kMillisecond);

void BM_HighlightOfTenThousandSelected(benchmark::State& state) {
    ViewFixture f;
    // Set after the fixture's first draw, so only the timed calls frame the elements. It is half
    // of the 20,000 in the list.
    f.view.selected = 10000;
    for (auto _ : state)
        f.view.DrawHighlight();
}
BENCHMARK(BM_HighlightOfTenThousandSelected)->Unit(benchmark::kMillisecond);

}  // namespace
