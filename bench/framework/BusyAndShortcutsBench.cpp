// Speed of the abort poll that long operations call (PollAbortShowBusy, in
// a loop of 10,000,000 steps as a long drawing or search makes it), and of
// building the Customize sheet's command tree over the program's whole menu
// bar in both modes.
#include <benchmark/benchmark.h>

#include "Core/Db/BusyIndicator.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/BusyThread.h"
#include "Win/Framework/CommandTree.h"
#include "Win/Framework/MApp.h"
#include "platform/app.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"

namespace {

// The function-local static runs its lambda on the first call and never again, so each benchmark
// may call this and the start-up still happens once per process, whichever benchmark is run first
// or alone.
void StartOnce() {
    static bool started = [] {
        plat::init(0, nullptr);
        iw::LoadLanguageLibraries();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        iw::InstallLanguageStrings();
        return true;
    }();
    (void)started;
}

void BM_PollAbortShowBusy(benchmark::State& state) {
    StartOnce();
    iw::StartBusyThread();
    for (auto _ : state) {
        // The sum goes to DoNotOptimize after the loop, so the result of each poll is used and the
        // compiler cannot drop the calls.
        int64_t aborted = 0;
        for (int64_t i = 0; i < state.range(0); ++i)
            aborted += iw::PollAbortShowBusy() ? 1 : 0;
        benchmark::DoNotOptimize(aborted);
        // Stopped inside the timed part, but its cost is spread over the ten million polls before
        // it.
        iw::StopBusyIndicator();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    iw::EndBusyThread();
}
BENCHMARK(BM_PollAbortShowBusy)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BuildCommandTree(benchmark::State& state) {
    StartOnce();
    const plat::Module* lang = iw::GetLanguageModule();
    const std::vector<plat::MenuItem>* items = lang ? lang->menu(plat::ResId(1u)) : nullptr;
    // Without a language module or its menu, an empty bar is built instead, so the nodes counter
    // shows how large the measured tree was.
    const plat::MenuId bar = items ? plat::loadMenu(*items) : plat::createMenu();
    const std::vector<plat::Accel>* table = iw::GetFrameAccelerators();
    const std::vector<plat::Accel> accel = table ? *table : std::vector<plat::Accel>{};
    size_t nodes = 0;
    for (auto _ : state) {
        // The tree is a local of the loop body, so its destruction is timed along with its
        // building.
        iw::CommandTree tree = iw::BuildCommandTree(bar, int32_t(state.range(0)), accel);
        nodes = tree.size();
        benchmark::DoNotOptimize(tree.data());
    }
    state.counters["nodes"] = double(nodes);
    plat::destroyMenu(bar);
}
// Each Arg registers a separate run, and the mode reaches BuildCommandTree through range(0).
BENCHMARK(BM_BuildCommandTree)->Arg(iw::kCommandTreeShortcuts)->Arg(iw::kCommandTreeToolbars);

}  // namespace
