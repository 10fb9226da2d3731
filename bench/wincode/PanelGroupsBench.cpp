// Speed of restoring the panel layout: validating and loading the stored
// layout of the 13 panel groups (tab lists, dock lists) and saving it back.
#include <benchmark/benchmark.h>

#include "Core/Object/Runtime.h"
#include "Win/Panels/PanelGroupKeys.h"
#include "Win/Panels/PanelGroups.h"
#include "Core/Props/Prefs.h"

namespace {

void BM_RestoreThirteenPanelGroups(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::WriteFactoryPanelLayout();
    for (auto _ : state) {
        iw::SetPrefByName("PCPanel_2_DockList", "4 3 ");
        benchmark::DoNotOptimize(iw::LoadPanelGroups());
        iw::SavePanelGroups();
    }
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_RestoreThirteenPanelGroups);

void BM_CheckPanelGroupsOrReset(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::WriteFactoryPanelLayout();
    for (auto _ : state)
        benchmark::DoNotOptimize(iw::CheckPanelGroupsOrReset());
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_CheckPanelGroupsOrReset);

}  // namespace
