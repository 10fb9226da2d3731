// Building the program's toolbars with their icons: nine toolbars holding
// every command of the icon table (the toolbox, main, text, status,
// envelope and controller buttons), each button taking its command's icon
// through the toolbars' icon hook. Cold renders every icon from the icon
// theme (the cache emptied first); warm takes them from the cache, as every
// toolbar made after the first does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Core/Resources/CommandIcons.h"
#include "panel-library/ToolBarMessages.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/window.h"

namespace {

bool StartIcons(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* source = std::getenv("IW_SOURCE_DIR");
    if (!std::getenv("IW_RESOURCES") && source)
        setenv("IW_RESOURCES", (std::filesystem::path(source) / "resources").c_str(), 1);
    if (!plat::initialized() && !plat::init(0, nullptr)) {
        state.SkipWithError("no platform");
        return false;
    }
    iw::kui::Attach();
    iw::StartCommandIcons();
    iw::SetToolbarButtonIconHook([](plat::WindowId button, int32_t px) { return iw::ApplyCommandIcon(button, px); });
    if (iw::CommandIconTable().empty()) {
        state.SkipWithError("no icon table");
        return false;
    }
    return true;
}

// Nine toolbars sharing the table's commands in turn; answers the buttons
// that show an icon.
int64_t BuildToolbars() {
    std::vector<int32_t> commands;
    for (const auto& [id, name] : iw::CommandIconTable())
        commands.push_back(id);
    int64_t withIcon = 0;
    for (int b = 0; b < 9; ++b) {
        size_t next = size_t(b);
        iw::CToolBar::CreateDynamicToolBar(
            0, "Bench",
            [&](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
                if (next >= commands.size())
                    return 0;
                plat::CreateSpec s;
                s.cls = "BUTTON";
                s.text = "Bn";
                s.style = plat::WS_CHILD | plat::WS_VISIBLE;
                s.parent = toolbar;
                s.id = uint32_t(commands[next]);
                s.rect = {0, 0, 21, 21};
                *control = plat::create(s);
                next += 9;
                return 1;
            },
            nullptr);
    }
    for (iw::CToolBar* bar : iw::CToolBar::Registry())
        for (plat::WindowId c : bar->Children())
            withIcon += plat::send(c, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_ICON, 0) != 0;
    return withIcon;
}

void Clear() {
    while (!iw::CToolBar::Registry().empty())
        delete iw::CToolBar::Registry().front();
}

// Builds and clears the toolbars once an iteration. Cold forgets every
// rendering first; warm has the cache filled by one build before timing.
void RunToolbars(benchmark::State& state, bool cold) {
    if (!StartIcons(state))
        return;
    const std::filesystem::path own = plat::ownIconFolder();
    if (!cold) {
        BuildToolbars();
        Clear();
    }
    int64_t icons = 0;
    for (auto _ : state) {
        if (cold)
            plat::setOwnIconFolder(own);  // forgets every rendering
        icons = BuildToolbars();
        state.PauseTiming();
        Clear();
        state.ResumeTiming();
    }
    state.counters["buttons_with_icons"] = double(icons);
    state.counters["renderings"] = double(plat::themeIconCacheSize());
}

void BM_ToolbarsWithIconsCold(benchmark::State& state) { RunToolbars(state, true); }
BENCHMARK(BM_ToolbarsWithIconsCold)->Unit(benchmark::kMillisecond);

void BM_ToolbarsWithIconsWarm(benchmark::State& state) { RunToolbars(state, false); }
BENCHMARK(BM_ToolbarsWithIconsWarm)->Unit(benchmark::kMillisecond);

}  // namespace
