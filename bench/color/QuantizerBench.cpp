// The colour quantiser on a 2,000 x 2,000 image of 15-bit pixels: the
// palette alone, and the palette with the pixels rewritten.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Core/Paint/ColorQuantizer.h"

namespace {

constexpr int32_t kQuantizeBenchSide = 2000;

// Smooth colour ramps with some noise, so that the histogram is filled the
// way a scanned picture fills it.
std::vector<uint16_t> QuantizeBenchImage() {
    std::vector<uint16_t> pixels(static_cast<size_t>(kQuantizeBenchSide) * kQuantizeBenchSide);
    std::mt19937 random(2000);
    std::uniform_int_distribution<int> noise(0, 3);
    for (int32_t y = 0; y < kQuantizeBenchSide; ++y)
        for (int32_t x = 0; x < kQuantizeBenchSide; ++x) {
            const int r = std::min(31, x * 32 / kQuantizeBenchSide + noise(random));
            const int g = std::min(31, y * 32 / kQuantizeBenchSide + noise(random));
            const int b = std::min(31, (x + y) * 16 / kQuantizeBenchSide + noise(random));
            pixels[static_cast<size_t>(y) * kQuantizeBenchSide + static_cast<size_t>(x)] =
                static_cast<uint16_t>((r << 10) | (g << 5) | b);
        }
    return pixels;
}

void QuantizeBench(benchmark::State& state) {
    const std::vector<uint16_t> source = QuantizeBenchImage();
    std::vector<uint16_t> pixels;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = source;
        iw::QuantizeRequest request;
        request.image.rowBytes = kQuantizeBenchSide * 2;
        request.image.right = kQuantizeBenchSide << 16;
        request.image.bottom = kQuantizeBenchSide << 16;
        request.image.base = reinterpret_cast<uint8_t*>(pixels.data());
        request.format = iw::kQuantizeFormat15;
        request.colors = 254;
        request.remap = state.range(0) != 0 ? 1 : 0;
        state.ResumeTiming();
        iw::QuantizeColors(&request);
        benchmark::DoNotOptimize(request.lastIndex);
    }
    state.SetItemsProcessed(state.iterations() * kQuantizeBenchSide * kQuantizeBenchSide);
}
BENCHMARK(QuantizeBench)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
