// The component host in the running program (offscreen): a full start and
// stop with a plug-in of 200 menu items across 20 categories, as the
// application does at a restart: the registry pass, the Xtras submenus
// built and sorted, and at the stop torn down again.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchProgram.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/ModletMenus.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

fs::path TestPlugins() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
}

struct StartedProgram : benchprogram::BenchProgram {
    bool ok = false;

    StartedProgram() : BenchProgram("modlet-start") {
        fs::create_directories(scratch / "plugins");
        std::error_code ec;
        fs::copy_file(TestPlugins() / "many_items.m32", scratch / "plugins" / "many_items.m32", ec);
        if (ec)
            return;
        SetModletFolderForTesting((scratch / "plugins").native());
        SetEnableListPathForTesting((scratch / "enable").native());
        SetShiftHeldForTesting(0);
        Start();
        ok = ModletHostStarted() && ModletSubmenuCount() >= 20;
    }
    ~StartedProgram() {
        Stop();
        SetModletFolderForTesting("");
        SetEnableListPathForTesting("");
    }
};

void BM_StartAndStopWithTwoHundredItems(benchmark::State& state) {
    StartedProgram program;
    if (!program.ok) {
        state.SkipWithError("the program or the many-items plug-in did not start");
        return;
    }
    StopModletHost(false);
    for (auto _ : state) {
        StartModletHost(kModletStartFull);
        benchmark::DoNotOptimize(ModletSubmenuCount());
        StopModletHost(false);
    }
    StartModletHost(kModletStartFull);
}
BENCHMARK(BM_StartAndStopWithTwoHundredItems)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw
