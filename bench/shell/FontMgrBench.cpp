// The font manager's Font menu layout with 2,000 installed families and a
// document using 25 of them and 5 that are not installed, at the limits of
// the three screen heights: what a rebuild lays out before the menu is made.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Win/Framework/IWMenu.h"
#include "Win/Panels/FontMgr.h"

namespace font_mgr_bench {

using namespace iw;

void BM_LayoutFontMenu(benchmark::State& state) {
    std::vector<std::string> installed;
    for (int i = 0; i < 2000; ++i)
        installed.push_back("Family " + std::to_string(10000 + i));
    std::vector<std::string> used;
    for (int i = 0; i < 25; ++i)
        used.push_back(installed[size_t(i * 79)]);
    for (int i = 0; i < 5; ++i)
        used.push_back("Missing " + std::to_string(i));
    const int32_t limit = FontMenuLimit(int32_t(state.range(0)));
    for (auto _ : state) {
        std::vector<FontMenuEntry> entries = LayoutFontMenu(used, installed, limit);
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_LayoutFontMenu)->Arg(600)->Arg(768)->Arg(1080);

}  // namespace font_mgr_bench
