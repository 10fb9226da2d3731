// Colour throughput: image rows through colour-management transforms, and
// the interning of many distinct unnamed colours.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorManagement.h"
#include "platform/color.h"

namespace {

constexpr uint32_t kColorBenchRowPixels = 4000;

// Values wrap at 256: with step 7, entry 36 is 252 and entry 37 is 3. The steps used here (1, 3
// and 7) are odd, so each ramp runs through all 256 byte values before it repeats, and a row of
// 4,000 pixels holds 256 distinct colours.
std::vector<uint8_t> ColorBenchRamp(uint32_t n, uint32_t step) {
    std::vector<uint8_t> row(n);
    for (uint32_t i = 0; i < n; ++i)
        row[i] = static_cast<uint8_t>(i * step);
    return row;
}

// A 4,000-pixel row through the proof transform (monitor, separation
// printer, monitor) of the default profiles.
void BM_CmRGBRowToRGB(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::CmSetMode(iw::kCmProfiles);
    // Without usable profiles the benchmark is reported as skipped, and it returns before the
    // timing loop is entered.
    if (!iw::CmCheckProfiles("Default", "Default (CMYK)")) {
        state.SkipWithError("the default profiles cannot be opened");
        return;
    }
    iw::CmXformRef proof;
    if (!iw::CmBuildProofXform(proof, iw::CmMonitorProfile(), iw::CmSeparationProfile(), iw::CmMonitorProfile())) {
        state.SkipWithError("no proof transform");
        return;
    }
    std::vector<uint8_t> r = ColorBenchRamp(kColorBenchRowPixels, 1), g = ColorBenchRamp(kColorBenchRowPixels, 3), b = ColorBenchRamp(kColorBenchRowPixels, 7);
    for (auto _ : state) {
        // The call is given no separate output, so the rows are converted in place. The ramps are
        // the input of the first iteration only; each later one converts the result of the one
        // before.
        iw::CmRGBRowToRGB(r.data(), g.data(), b.data(), kColorBenchRowPixels, proof);
        benchmark::DoNotOptimize(r.data());
    }
    // Counting pixels rather than rows makes the reported rate pixels per second.
    state.SetItemsProcessed(state.iterations() * kColorBenchRowPixels);
    iw::CmFreeXform(proof);
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_CmRGBRowToRGB);

// A 4,000-pixel row into six ink rows, through the first six-ink printer
// profile of the system's colour folders.
void BM_CmRGBRowToSixInks(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::CmSetMode(iw::kCmProfiles);
    iw::CmEnsureInitialised();
    bool found = false;
    for (const iw::CmProfileEntry& entry : iw::CmProfileList()) {
        // A six-ink profile that cannot be set is passed over and the search goes on, so the loop
        // stops at the first one that is both of the right colour space and accepted.
        if (entry.colorSpace == plat::icc::kSpaceSixInks && iw::CmSetSixInkProfile(entry.path)) {
            found = true;
            break;
        }
    }
    iw::CmEnsureSixInkXform();
    // This is a reference to a transform held by colour management, so unlike the proof transform
    // above it is not freed here. The test below covers both a search that found nothing and a
    // transform that could not be built.
    const iw::CmXformRef& xform = iw::CmGetXform(iw::CmXformKind::kMonitorToSixInks);
    if (!found || !xform.IsBuilt()) {
        state.SkipWithError("no six-ink printer profile is installed");
        return;
    }
    std::vector<uint8_t> r = ColorBenchRamp(kColorBenchRowPixels, 1), g = ColorBenchRamp(kColorBenchRowPixels, 3), b = ColorBenchRamp(kColorBenchRowPixels, 7);
    std::vector<std::vector<uint8_t>> inks(6, std::vector<uint8_t>(kColorBenchRowPixels));
    // These point into the ink vectors, which must not be resized while the loop runs. The source
    // rows stay separate from the output, so every iteration converts the same ramps.
    uint8_t* const planes[6] = {inks[0].data(), inks[1].data(), inks[2].data(),
                                inks[3].data(), inks[4].data(), inks[5].data()};
    for (auto _ : state) {
        iw::CmRGBRowToSixInks(r.data(), g.data(), b.data(), kColorBenchRowPixels, planes, xform);
        benchmark::DoNotOptimize(planes[0]);
    }
    state.SetItemsProcessed(state.iterations() * kColorBenchRowPixels);
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_CmRGBRowToSixInks);

// 100,000 unnamed CMYK colours interned, 50,000 distinct values each met
// twice (the table holds at most 65,535 entries), then a lookup of every
// seventh value by an equal colour.
void BM_Intern100000Colours(benchmark::State& state) {
    constexpr int kColours = 100000;
    // 50,000 keeps the distinct values below the table's limit and within 16 bits, so the casts
    // below lose nothing and the first ink alone tells the colours apart.
    constexpr int kDistinct = kColours / 2;
    for (auto _ : state) {
        state.PauseTiming();
        iw::Runtime::Get().Reset();
        iw::CmSetMode(iw::kCmOff);
        std::vector<iw::OPtr<iw::Color6>> held;
        // Reserved while the clock is paused, so that growing the vector is not measured.
        held.reserve(kColours);
        state.ResumeTiming();
        for (int i = 0; i < kColours; ++i) {
            iw::Color6* color = iw::NewColor6();
            const int v = i % kDistinct;
            color->SetCMYK(static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 3), 0, 0);
            iw::Color6* shared = iw::Color6::Intern(color);
            held.emplace_back(shared);
            // From i = 50,000 on, the value has been met before (50,000 gives v = 0 again) and
            // Intern can answer the earlier colour. The new object then has no holder, and the
            // retain and release pair lets go of it.
            if (shared != color) {
                color->Retain();
                color->Release();
            }
        }
        // Steps through 0, 7, 14 up to 49,994, which makes 7,143 lookups. They are timed, but the
        // item count below covers only the 100,000 interned colours.
        for (int i = 0; i < kDistinct; i += 7) {
            iw::OPtr<iw::Color6> probe(iw::NewColor6());
            probe->SetCMYK(static_cast<uint16_t>(i), static_cast<uint16_t>(i >> 3), 0, 0);
            benchmark::DoNotOptimize(iw::Color6::Intern(probe.get()));
        }
        state.PauseTiming();
        // The references are dropped before the reset, while the runtime the colours were made
        // under is still in place.
        held.clear();
        iw::Runtime::Get().Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kColours);
}
BENCHMARK(BM_Intern100000Colours)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Interning 100,000 fills of distinct colours, then releasing them.
void BM_InternBasicFills(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    std::vector<iw::OPtr<iw::Color6>> colors;
    for (uint32_t i = 0; i < 100000; ++i) {
        iw::OPtr<iw::Color6> c(iw::NewColor6());
        // The first ink wraps at 65,536, but the second keeps the colours distinct: i = 0 gives 0
        // and 0, while i = 65,536 gives 0 and 8,192.
        c->SetCMYK(static_cast<uint16_t>(i), static_cast<uint16_t>(i >> 3), 0, 0);
        colors.push_back(c);
    }
    for (auto _ : state) {
        // Declared inside the loop, so the fills are released at the end of each iteration and the
        // release is part of the measured time. The colours outlive the loop and are made only
        // once.
        std::vector<iw::OPtr<iw::BasicFill>> fills;
        fills.reserve(colors.size());
        for (const auto& c : colors)
            fills.emplace_back(iw::MakeBasicFill(c.get()));
        benchmark::DoNotOptimize(fills.data());
    }
}
BENCHMARK(BM_InternBasicFills)->Unit(benchmark::kMillisecond);

}  // namespace
