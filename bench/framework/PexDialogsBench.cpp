// Speed of the plug-in dialog layer: translating 1,000,000 mouse moves
// across 50 items (each crossing sends the leave and enter events), and a
// scroll group's thumb tracking with 2,000 items inside it.
#include <benchmark/benchmark.h>

#include <vector>

#include "Win/Framework/PexDialogControls.h"
#include "Win/Framework/PexDialogLayer.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace {

plat::WindowId Host() {
    static plat::WindowId host = [] {
        plat::init(0, nullptr);
        iw::EuiInitialize();
        return iw::EuiCreateLayerItem(0, 0, iw::kKindModalDialog, {0, 0, 800, 600}, "Bench", "", 0);
    }();
    return host;
}

void BM_TranslateMoves(benchmark::State& state) {
    const plat::WindowId host = Host();
    std::vector<plat::WindowId> items;
    for (int i = 0; i < 50; ++i)
        items.push_back(iw::EuiCreateLayerItem(host, 10 + i, iw::kKindSubGroup, {i * 10, 0, i * 10 + 10, 10}, "", "", 0));
    plat::Event e;
    e.kind = plat::Ev::MouseMove;
    iw::EuiEvent out;
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) {
            // Four moves inside each item, then on to the next.
            e.window = items[size_t((i / 4) % 50)];
            e.lparam = plat::makeLparam(int32_t(i % 10), 5);
            benchmark::DoNotOptimize(iw::TranslateDialogMessage(e, out));
        }
    }
    for (plat::WindowId w : items)
        plat::destroy(w);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TranslateMoves)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ScrollGroupThumbTracking(benchmark::State& state) {
    const plat::WindowId host = Host();
    const plat::WindowId group = iw::EuiCreateLayerItem(host, 5, iw::kKindScrollGroup, {0, 0, 300, 400}, "", "", 0);
    iw::EuiSetItemValue(group, iw::kSelVertBar, 1);
    const int32_t count = int32_t(state.range(0));
    int32_t bounds[4] = {0, 0, 280, count * 20};
    iw::EUISendMessageImpl(group, iw::kEuiSetRect, iw::kSelScrollBounds, intptr_t(bounds));
    for (int32_t i = 0; i < count; ++i)
        iw::EuiCreateLayerItem(group, 100 + i, iw::kKindCheckBox, {4, i * 20, 270, i * 20 + 18}, "Item", "", 0);
    for (auto _ : state) {
        // Down the whole range in 200 steps and back up.
        for (int s = 0; s <= 400; ++s) {
            const int32_t pos = (s <= 200 ? s : 400 - s) * (count * 20) / 200;
            iw::ScrollGroupScroll(group, plat::makeWparam(plat::SB_THUMBTRACK, uint32_t(pos & 0x7FFF)), plat::SB_VERT);
        }
    }
    plat::destroy(group);
}
BENCHMARK(BM_ScrollGroupThumbTracking)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
