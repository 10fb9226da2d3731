// Tool protocol speed: the base tool's hover (snapping with request 0x57,
// the hover request of every tool) over a document of 20,000 elements, and
// one press, motion and release through the view's dispatch with the track
// keys on the boards.
#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Path.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "tools/Tool.h"

namespace tool_dispatch_bench {

constexpr iw::Fixed Pt(double v) { return static_cast<iw::Fixed>(v * 65536.0); }

// A document with n small rectangles on a grid, viewed at zoom 1.
struct Setup {
    explicit Setup(int n) {
        iw::Runtime::Get().Reset();
        iw::RegisterPrefs();
        iw::PortInit();
        app = iw::NewBlackBoard();
        for (const char* key : {"TrackSetup", "TrackBegin", "TrackMovedSetup", "TrackMoved", "TrackUpdateInfo",
                                "TrackEndSetup", "TrackEnd", "ActiveTool"})
            app->Declare(iw::MNameIntern(key), nullptr);
        iw::SetAppBoard(app.get());
        doc = std::make_unique<iw::DocMan>();
        for (int i = 0; i < n; ++i) {
            const double x = (i % 200) * 6.0, y = (i / 200) * 6.0;
            iw::OPtr<iw::Path> box(iw::NewRectPath(iw::FixedRect{Pt(x), Pt(y), Pt(x + 4), Pt(y + 4)}));
            doc->InsertElement(box.get(), doc->GetDefaultLayer(), iw::kAppendIndex);
        }
        aide = std::make_unique<iw::MemoryViewAide>(800, 600);
        view = iw::OPtr<iw::GrafView>(iw::NewObject<iw::GrafView>());
        view->InitWithBoard(iw::classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        tool = iw::OPtr<iw::Tool>(iw::NewObject<iw::Tool>());
        tool->Init(iw::classid::kTool);
        view->SetTool(tool.get(), false, true);
        // The document snaps to the points of its elements.
        doc->SetCurrent("SnapToPoints", iw::MStringFromBool(true));
    }
    ~Setup() {
        view->Detach();
        view.reset();
        tool.reset();
        aide.reset();
        doc.reset();
        iw::SetAppBoard(nullptr);
        app.reset();
        iw::PortShutdown();
        iw::Runtime::Get().Reset();
    }
    iw::OPtr<iw::BlackBoard> app;
    std::unique_ptr<iw::DocMan> doc;
    std::unique_ptr<iw::MemoryViewAide> aide;
    iw::OPtr<iw::GrafView> view;
    iw::OPtr<iw::Tool> tool;
};

void BM_HoverWithSnapping(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        const iw::Fixed x = Pt((i * 37) % 1200 + 0.3), y = Pt((i * 53) % 600 + 0.7);
        s.tool->Hover(x, y, s.doc.get(), s.view.get(), nullptr);
        benchmark::DoNotOptimize(s.tool->GetCurrentPoint());
        ++i;
    }
}
BENCHMARK(BM_HoverWithSnapping)->Arg(1000)->Arg(20000);

void BM_PressDragRelease(benchmark::State& state) {
    Setup s(100);
    for (auto _ : state) {
        s.view->MouseDown(Pt(10), Pt(10), 1, 0);
        for (int m = 0; m < 10; ++m)
            s.view->MouseMoved(Pt(10 + m), Pt(10 + m));
        s.view->MouseUp(Pt(20), Pt(20), true);
    }
}
BENCHMARK(BM_PressDragRelease);

}  // namespace tool_dispatch_bench
