// The toolbar registry's idle work: enabling and messaging controls by id
// over 9 toolbars of about 33 controls each (300 in all), as the host does
// on every idle step; and laying out a tabbed panel of 40 sheets.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace {

bool Platform(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!plat::initialized() && !plat::init(0, nullptr)) {
        state.SkipWithError("no platform");
        return false;
    }
    iw::kui::Attach();
    return true;
}

// Nine toolbars made by the callback, 300 buttons with ids 600..699 (each
// id three times).
std::vector<plat::WindowId> NineToolBars() {
    std::vector<plat::WindowId> bars;
    int made = 0;
    for (int b = 0; b < 9; ++b) {
        int own = 0;
        const int count = b < 3 ? 34 : 33;
        bars.push_back(iw::CToolBar::CreateDynamicToolBar(
            0, "Bench",
            [&](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
                if (own >= count)
                    return 0;
                plat::CreateSpec s;
                s.cls = "BUTTON";
                s.style = plat::WS_CHILD | plat::WS_VISIBLE;
                s.parent = toolbar;
                s.id = uint32_t(600 + made % 100);
                s.rect = {own * 24, 2, own * 24 + 20, 22};
                *control = plat::create(s);
                ++own;
                ++made;
                return 1;
            },
            nullptr));
    }
    return bars;
}

void Clear() {
    while (!iw::CToolBar::Registry().empty())
        delete iw::CToolBar::Registry().front();
}

void BM_EnableCtrlOverThreeHundredControls(benchmark::State& state) {
    if (!Platform(state))
        return;
    NineToolBars();
    int32_t step = 0;
    for (auto _ : state) {
        // One idle step: every command's state, one id at a time.
        for (uint16_t id = 600; id < 700; ++id)
            iw::CToolBar::EnableCtrl(id, (id + step) % 3 != 0);
        ++step;
    }
    Clear();
}
BENCHMARK(BM_EnableCtrlOverThreeHundredControls)->Unit(benchmark::kMicrosecond);

void BM_SendCtrlMessageOverThreeHundredControls(benchmark::State& state) {
    if (!Platform(state))
        return;
    NineToolBars();
    for (auto _ : state)
        for (uint16_t id = 600; id < 700; ++id)
            benchmark::DoNotOptimize(iw::CToolBar::SendCtrlMessage(id, 32900, 0, 0));
    Clear();
}
BENCHMARK(BM_SendCtrlMessageOverThreeHundredControls)->Unit(benchmark::kMicrosecond);

const plat::Module& SheetTemplates() {
    static std::unique_ptr<plat::Module> m = [] {
        auto module = std::make_unique<plat::Module>();
        std::string error;
        module->parse("dialog 200 \"T\" rect 0 0 120 100 style WS_POPUP|WS_CAPTION|WS_MINIMIZEBOX class \"KUIPanel\"\n"
                      "end\n"
                      "dialog 300 \"Sheet\" rect 0 0 100 60 style WS_CHILD\nend\n",
                      "bench.iwr", {}, &error);
        return module;
    }();
    return *m;
}

// Laying out the tabs of 40 sheets after the current one changes.
void BM_LayOutFortySheetTabbedPanel(benchmark::State& state) {
    if (!Platform(state))
        return;
    auto* panel = new iw::KUITabPanel;
    panel->Create(plat::ResId(200u), nullptr, 0, &SheetTemplates());
    for (int i = 0; i < 40; ++i)
        panel->LoadKUISheet(plat::ResId(300u), nullptr, nullptr, false);
    panel->Show(1);
    int32_t i = 0;
    for (auto _ : state) {
        panel->SelectSheet(int32_t(i % 40));
        panel->_ResizeTabCtrls();
        ++i;
    }
    delete panel;
}
BENCHMARK(BM_LayOutFortySheetTabbedPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
