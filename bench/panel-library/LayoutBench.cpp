// Toolbar layout files: saving and loading nine toolbars of 40 controls
// each (buttons, separators and an edit field per toolbar), as the program
// does at quit and at start-up; and the reader alone over one saved file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panel-library/kui32.h"
#include "panel-library/ToolBarLayout.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace {

// Each benchmark calls this first, and all of them share one process, so the platform is started
// only if no earlier one did it. On false the error is already recorded in the state and the
// caller just returns.
bool LayoutPlatform(benchmark::State& state) {
    // The last argument 0 keeps a value already set in the environment, so the run can be pointed
    // at another platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!plat::initialized() && !plat::init(0, nullptr)) {
        state.SkipWithError("no platform");
        return false;
    }
    iw::kui::Attach();
    return true;
}

// The process id keeps runs at the same time apart. The trailing slash is needed because callers
// append the file name directly, as in folder + "Bar0.set".
std::string LayoutFolder() {
    const std::filesystem::path p = std::filesystem::temp_directory_path() / ("tbar-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p.string() + "/";
}

// Nine named toolbars of 40 controls: 35 buttons, 4 separators, 1 field.
std::vector<iw::CToolBar*> NineNamedToolBars() {
    std::vector<iw::CToolBar*> bars;
    for (int b = 0; b < 9; ++b) {
        int own = 0;
        // The name decides the file: the loading benchmarks look for Bar0.set to Bar8.set.
        const plat::WindowId w = iw::CToolBar::CreateDynamicToolBar(
            0, "Bar" + std::to_string(b),
            [&](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
                // Returning 0 ends the toolbar; returning 1 hands over one control and asks for
                // the next.
                if (own >= 40)
                    return 0;
                plat::CreateSpec s;
                s.cls = own == 39 ? "EDIT" : "BUTTON";
                s.style = plat::WS_CHILD | plat::WS_VISIBLE;
                s.parent = toolbar;
                // Positions 9, 19, 29 and 39 get id 99, the last of them being the edit field; the
                // others get 600 plus their position, up to 638.
                s.id = own % 10 == 9 ? 99u : uint32_t(600 + own);
                s.text = own == 39 ? "100%" : "B";
                // Controls start 24 apart and are 20 wide, leaving gaps of 4; the field at
                // position 39 spans 936 to 996.
                s.rect = {own * 24, 2, own * 24 + (own == 39 ? 60 : 20), 22};
                *control = plat::create(s);
                ++own;
                return 1;
            },
            nullptr);
        bars.push_back(iw::CToolBar::GetObjectPtr(w));
    }
    return bars;
}

void ClearLayouts(const std::string& folder) {
    // The loop ends only because deleting a toolbar takes it out of the registry. Pointers from
    // NineNamedToolBars are dangling afterwards.
    while (!iw::CToolBar::Registry().empty())
        delete iw::CToolBar::Registry().front();
    std::filesystem::remove_all(folder);
}

void BM_SaveNineToolbarsOfFortyControls(benchmark::State& state) {
    if (!LayoutPlatform(state))
        return;
    const std::string folder = LayoutFolder();
    const std::vector<iw::CToolBar*> bars = NineNamedToolBars();
    for (auto _ : state)
        for (iw::CToolBar* bar : bars)
            bar->Save(folder, nullptr);
    ClearLayouts(folder);
}
BENCHMARK(BM_SaveNineToolbarsOfFortyControls)->Unit(benchmark::kMillisecond);

void BM_LoadNineToolbarsOfFortyControls(benchmark::State& state) {
    if (!LayoutPlatform(state))
        return;
    const std::string folder = LayoutFolder();
    for (iw::CToolBar* bar : NineNamedToolBars())
        bar->Save(folder, nullptr);
    // The originals go before the timing starts, so that loading does not meet toolbars of the
    // same names.
    while (!iw::CToolBar::Registry().empty())
        delete iw::CToolBar::Registry().front();
    for (auto _ : state) {
        for (int b = 0; b < 9; ++b)
            benchmark::DoNotOptimize(iw::CToolBar::Load(folder + "Bar" + std::to_string(b) + ".set", nullptr, 0));
        // Deleting the loaded toolbars is not timed, but it has to happen in every pass, or the
        // registry would grow by nine each time.
        state.PauseTiming();
        while (!iw::CToolBar::Registry().empty())
            delete iw::CToolBar::Registry().front();
        state.ResumeTiming();
    }
    ClearLayouts(folder);
}
BENCHMARK(BM_LoadNineToolbarsOfFortyControls)->Unit(benchmark::kMillisecond);

void BM_ReadOneLayoutOfFortyControls(benchmark::State& state) {
    if (!LayoutPlatform(state))
        return;
    const std::string folder = LayoutFolder();
    NineNamedToolBars().front()->Save(folder, nullptr);
    // The file is read into memory once, in binary mode so that no byte is translated; the timed
    // loop then parses without touching the disk.
    std::ifstream in(folder + "Bar0.set", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    iw::ToolBarLayout layout;
    for (auto _ : state)
        benchmark::DoNotOptimize(iw::ReadToolBarLayout(bytes.data(), bytes.size(), &layout));
    // This also deletes the nine toolbars, which stay alive through the timing although only the
    // first was saved.
    ClearLayouts(folder);
}
BENCHMARK(BM_ReadOneLayoutOfFortyControls)->Unit(benchmark::kMicrosecond);

}  // namespace
