// Speed of the display colour conversions: 20,000 element colours (a full
// redraw) in modes 1 (adjusted), 2 (tables) and 3 (ICC transform); the
// building of both tables from the profiles; the grid's dotted rows over a
// 3840 x 2160 view at 10 zooms.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "Core/Db/DocumentGrid.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Win/Framework/DisplayColor.h"
#include "platform/gfx.h"

namespace {

// A linear congruential generator with a fixed seed, so each run and each mode converts the same
// colours. The unsigned product wraps by definition, and the upper 16 bits are taken because the
// low bits of such a generator repeat after short periods.
std::vector<std::array<uint16_t, 4>> Inks(size_t n) {
    std::vector<std::array<uint16_t, 4>> inks(n);
    uint32_t seed = 124;
    for (auto& c : inks)
        for (auto& v : c) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<uint16_t>(seed >> 16);
        }
    return inks;
}

void BM_DisplayConversion(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::InstallDisplayColorManagement();
    const int mode = static_cast<int>(state.range(0));
    // The table mode is not reached through the preference: it is stored as "0", the settings are
    // loaded, and then the tables are built and the mode is switched by hand. The other modes are
    // stored as their own number.
    iw::SetPrefByName("ColorManage", mode == iw::kCmTables ? "0" : std::to_string(mode));
    iw::CmLoadSettings();
    if (mode == iw::kCmTables) {
        iw::CmSetTables(iw::BuildRGBTable(), iw::BuildCMYKTable());
        iw::CmSetMode(iw::kCmTables);
    }
    const auto inks = Inks(20000);
    for (auto _ : state) {
        // Adding up one channel gives the conversions a result that is used, so the compiler
        // cannot drop them.
        uint32_t sum = 0;
        for (const auto& c : inks) {
            uint16_t rgb[3];
            iw::ColorToDisplayRGB(c.data(), rgb);
            sum += rgb[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 20000);
    // Empty hooks replace the installed ones, so that benchmarks run later in the process do not
    // inherit them.
    iw::CmSetDisplayHooks({});
}
BENCHMARK(BM_DisplayConversion)->Arg(iw::kCmBuiltIn)->Arg(iw::kCmTables)->Arg(iw::kCmProfiles)->Unit(benchmark::kMillisecond);

void BM_BuildBothTables(benchmark::State& state) {
    // The reset happens once, outside the timing, so anything the first build leaves in the
    // runtime is there for later iterations.
    iw::Runtime::Get().Reset();
    for (auto _ : state) {
        auto cmyk = iw::BuildCMYKTable();
        auto rgb = iw::BuildRGBTable();
        benchmark::DoNotOptimize(cmyk.data());
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_BuildBothTables)->Unit(benchmark::kMillisecond);

void BM_GridOver4K(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::PortInit();
    plat::Bitmap target = plat::Bitmap::create(3840, 2160, 32);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(target);
    const double zooms[] = {0.06, 0.12, 0.25, 0.5, 1, 2, 4, 8, 16, 32};
    for (auto _ : state) {
        int32_t blits = 0;
        for (double zoom : zooms) {
            // The push and pop around each zoom keep the scales from multiplying: without them,
            // 0.12 would be applied on top of 0.06.
            iw::PortPush();
            iw::PortScale(iw::DoubleToFixed(zoom), iw::DoubleToFixed(zoom));
            // The size of one device pixel in unscaled units: 4 at zoom 0.25, and 0.25 at zoom 4.
            // GridDotSteps uses it to choose the two steps for a grid of 12 units.
            const iw::Fixed pixel = iw::DoubleToFixed(1.0 / zoom);
            iw::Fixed dot = 0, row = 0;
            iw::GridDotSteps(12 * iw::kFixedOne, 0, pixel, &dot, &row);
            // Dividing by the zoom makes the scaled area span the same bitmap each time; at zoom 2
            // it is 1919.5 by 1079.5 units.
            const iw::FixedRect area{0, 0, iw::DoubleToFixed(3839 / zoom), iw::DoubleToFixed(2159 / zoom)};
            blits += iw::DrawGridDotRows(area, 0, 0, dot, row, plat::rgb(255, 0, 0), *dc);
            // The second call swaps the two steps, so dots that were close along one axis are now
            // close along the other, and both directions of the grid are drawn.
            blits += iw::DrawGridDotRows(area, 0, 0, row, dot, plat::rgb(255, 0, 0), *dc);
            iw::PortPop();
        }
        benchmark::DoNotOptimize(blits);
    }
    iw::PortShutdown();
}
BENCHMARK(BM_GridOver4K)->Unit(benchmark::kMillisecond);

}  // namespace
