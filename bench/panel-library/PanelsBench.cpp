// The move loop's snapping of one panel among 40 others, for one motion;
// and moving a docking group of 13 panels (offscreen windows).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace {

// One motion: the outline against every panel until one snaps, lined up
// with it; else against the frame and the screen.
void BM_SnapAmongFortyPanels(benchmark::State& state) {
    std::vector<iw::KUIDRAGINFO> targets;
    for (int i = 0; i < 40; ++i) {
        int32_t x = 40 + (i % 8) * 150, y = 40 + (i / 8) * 180;
        targets.push_back({nullptr, {x, y, x + 120, y + 160}});
    }
    int32_t step = 0;
    for (auto _ : state) {
        // The outline wanders over the grid, near an edge now and then.
        int32_t x = 30 + (step * 37) % 1200, y = 30 + (step * 53) % 900;
        ++step;
        plat::Rect moving{x, y, x + 100, y + 80};
        bool hit = false;
        for (const iw::KUIDRAGINFO& t : targets)
            if (iw::_SnapOutsideRect(t.rect, moving, 1)) {
                iw::_SnapOutsideRectSP(t.rect, moving, 1);
                hit = true;
                break;
            }
        if (!hit && !iw::_SnapInsideRect({0, 0, 1280, 1024}, moving, 1))
            iw::_SnapInsideRect({0, 0, 1600, 1200}, moving, 1);
        benchmark::DoNotOptimize(moving);
    }
}
BENCHMARK(BM_SnapAmongFortyPanels);

const plat::Module& Templates() {
    static std::unique_ptr<plat::Module> m = [] {
        auto module = std::make_unique<plat::Module>();
        std::string error;
        module->parse("dialog 100 \"P\" rect 0 0 60 60 style WS_POPUP|WS_CAPTION|WS_MINIMIZEBOX class \"KUIPanel\"\nend\n",
                      "bench.iwr", {}, &error);
        return module;
    }();
    return *m;
}

// Thirteen panels in a row, each docked to the next; every iteration moves
// the first panel and the group with it.
void BM_MoveDockingGroupOfThirteen(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!plat::initialized() && !plat::init(0, nullptr)) {
        state.SkipWithError("no platform");
        return;
    }
    std::vector<iw::KUIPanel*> panels;
    for (int i = 0; i < 13; ++i) {
        auto* p = new iw::KUIPanel;
        p->Create(plat::ResId(100u), nullptr, 0, &Templates());
        plat::Rect r{100 + i * 88, 300, 180 + i * 88, 400};
        p->SizeAndPosition(&r);
        p->Show(1);
        if (i > 0)
            panels.back()->DockKUIPanel(p);
        panels.push_back(p);
    }
    int32_t sign = 1;
    for (auto _ : state) {
        plat::Size by{3 * sign, 2 * sign};
        sign = -sign;
        panels[0]->OffsetWindow(&by);
        panels[0]->UpdateAllDockedPanels(&by, nullptr);
    }
    delete panels[0];  // the group goes with it
}
BENCHMARK(BM_MoveDockingGroupOfThirteen)->Unit(benchmark::kMicrosecond);

}  // namespace
