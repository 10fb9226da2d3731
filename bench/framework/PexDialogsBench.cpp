// Speed of the plug-in dialog layer: translating 1,000,000 mouse moves
// across 50 items (each crossing sends the leave and enter events), a
// scroll group's thumb tracking with 2,000 items inside it, and building a
// described dialog of 200 items (a modal dialog with labels, edit fields,
// check boxes and a radio group, each with a text attribute) through the
// layer's item services, destroyed again each round.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Win/Framework/PexEuiSlots.h"
#include "Win/Framework/UIListResource.h"
#include "platform/resources.h"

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

// The description as the resource files write it: 200 items in rows.
std::string DescriptionText(int items) {
    std::string text = "uilist BENCH\n  item kind 17 id 0 name \"\" rect 0 0 900 700\n  end\n";
    int made = 0;
    for (int row = 0; made < items; ++row) {
        const int top = 4 + (row % 40) * 22, left = 4 + (row / 40) * 170;
        const int kind = row % 8 == 7 ? 15 : (row % 3 == 0 ? 14 : row % 3 == 1 ? 13 : 1);
        text += "  item kind " + std::to_string(kind) + " id " + std::to_string(100 + row) + " name \"\" rect " +
                std::to_string(top) + " " + std::to_string(left) + " " + std::to_string(top + 20) + " " +
                std::to_string(left + 160) + "\n";
        if (kind == 15) {
            text += "    item kind 3 id 1 name \"\" rect 0 0 20 70\n      prop 0 text \"A\"\n    end\n";
            text += "    item kind 3 id 2 name \"\" rect 0 80 20 150\n      prop 0 text \"B\"\n    end\n";
            made += 2;
        } else {
            text += "    prop 0 text \"Item " + std::to_string(row) + "\"\n";
        }
        text += "  end\n";
        ++made;
    }
    return text + "end\n";
}

void BM_BuildDescribedDialog(benchmark::State& state) {
    const plat::WindowId host = Host();
    iw::InstallPexDialogLayer();
    plat::Module module;
    std::string error;
    if (!module.parse(DescriptionText(int(state.range(0))), "bench.iwr", {}, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        const plat::WindowId dialog = iw::LoadUIListResource(module, host, "BENCH");
        if (!dialog) {
            state.SkipWithError("no dialog");
            break;
        }
        plat::destroy(dialog);
    }
    iw::SetEuiItemServices({});
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildDescribedDialog)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
