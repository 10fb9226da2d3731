// The component host: interface requests and releases through the host's
// callback object, a start and stop of the built-in classes, and reading,
// looking up and writing an enable list of 5,000 records, and the component
// registry's reconciliation with 500 tool and button entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Mutant/EnableList.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"

namespace {

namespace fs = std::filesystem;

struct HostScratch {
    HostScratch() {
        root = fs::temp_directory_path() / ("iw_bench_host_" + std::to_string(::getpid()));
        fs::create_directories(root / "plugins");
        iw::ModletShellHooks hooks;
        static std::string cache;
        cache = (root / "cache").native();
        hooks.prepareMenus = [] { return cache; };
        iw::SetModletShellHooks(hooks);
        iw::SetEnableListPathForTesting((root / "enable").native());
        iw::SetModletFolderForTesting((root / "plugins").native());
        iw::SetShiftHeldForTesting(0);
    }
    ~HostScratch() {
        iw::StopModletHost(false);
        fs::remove_all(root);
    }
    fs::path root;
};

void BM_InterfaceRequestAndRelease(benchmark::State& state) {
    HostScratch scratch;
    iw::StartModletHost(iw::kModletStartBuiltIn);
    ::IPexIwCallback* cb = iw::GetHostIwCallbackObject();
    for (auto _ : state) {
        void* made = nullptr;
        cb->vtbl->QueryInterface(cb, &PexIID_IPexIwFixMath, &made);
        auto* math = static_cast<IPexIwFixMath*>(made);
        benchmark::DoNotOptimize(math->vtbl->FixMathSqrt(math, 0x40000));
        math->vtbl->Release(math);
    }
}
BENCHMARK(BM_InterfaceRequestAndRelease)->Iterations(1000000);

void BM_StartAndStopBuiltIn(benchmark::State& state) {
    HostScratch scratch;
    for (auto _ : state) {
        iw::StartModletHost(iw::kModletStartBuiltIn);
        iw::StopModletHost(false);
    }
}
BENCHMARK(BM_StartAndStopBuiltIn);

std::string ListOf(int records) {
    std::string text = "(" + std::to_string(records) + ")\n";
    for (int c = 0; c < records / 50; ++c) {
        text += "(ModletCategoryID) (Category " + std::to_string(c) + ") (y)\n";
        for (int i = 0; i < 49; ++i)
            text += "(Category " + std::to_string(c) + ") (Item " + std::to_string(i) + ") (" + (i % 3 ? "y" : "n") +
                    ")\n";
    }
    return text;
}

void BM_EnableListReadSortLookUpWrite(benchmark::State& state) {
    const std::string text = ListOf(5000);
    const fs::path path = fs::temp_directory_path() / ("iw_bench_enable_" + std::to_string(::getpid()));
    for (auto _ : state) {
        iw::EnableList list;
        list.ReadText(text);
        list.Sort();
        benchmark::DoNotOptimize(list.IsDisabled("Item 48", "Category 99"));
        list.Save(path.native());
    }
    fs::remove(path);
}
BENCHMARK(BM_EnableListReadSortLookUpWrite);

// One start with a library of 500 tool and button entries makes their
// components; each pass then reconciles them again (every entry found
// again by interface, class and name, the enable list read and written).
void BM_ReconcileFiveHundredToolsAndButtons(benchmark::State& state) {
    HostScratch scratch;
    fs::path plugins = fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        plugins = env;
    std::error_code error;
    fs::copy_file(plugins / "many_entries.m32", scratch.root / "plugins" / "many_entries.m32", error);
    if (error) {
        state.SkipWithError("the test plug-ins are not built");
        return;
    }
    iw::CComponentRegistry& registry = iw::GetComponentRegistry();
    iw::PrepareModletHost();
    iw::StartModletHost(iw::kModletStartFull);
    if (registry.Count() < 500) {
        state.SkipWithError("the entries were not registered");
        return;
    }
    for (auto _ : state)
        registry.OnComponentEvent(1);
    state.counters["components"] = double(registry.Count());
}
BENCHMARK(BM_ReconcileFiveHundredToolsAndButtons)->Unit(benchmark::kMillisecond);

}  // namespace
