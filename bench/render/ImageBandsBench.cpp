// Speed of banded image drawing: a 10,000 x 8,000 image of 32-bit pixels in
// bands of 64 rows, scaled onto a 2,500 x 2,000 destination, opaque and with
// a mask, through the device method (2) and the device-independent one (3).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Core/Render/ImageBands.h"
#include "platform/app.h"
#include "platform/gfx.h"

namespace {

// Times drawing one large image in strips onto a smaller bitmap, between a begin and an end call
// that share a context. The same band of random pixels, and the same mask, serve for every strip,
// so the full image is never held in memory. The arguments choose masked or opaque drawing and the
// source kind.
void BM_DrawImageBands(benchmark::State& state) {
    plat::init(0, nullptr);
    constexpr int32_t kWidth = 10000, kHeight = 8000, kBand = 64, kDestW = 2500, kDestH = 2000;
    plat::Bitmap dst = plat::Bitmap::create(kDestW, kDestH, 32);
    auto dc = plat::DC::onBitmap(dst);
    const bool transparent = state.range(0) != 0;
    const int32_t kind = int32_t(state.range(1));
    // The band takes 10000 * 4 * 64 = 2560000 bytes; the mask has one byte a pixel, 640000 in all.
    std::vector<uint8_t> band(size_t(kWidth) * 4 * kBand), mask(size_t(kWidth) * kBand);
    std::mt19937 rng(3);
    for (auto& b : band)
        b = uint8_t(rng());
    // About one mask byte in four is 0xFF and the rest are zero, scattered so that long runs are
    // rare.
    for (auto& m : mask)
        m = uint8_t(rng() % 4 == 0 ? 0xFF : 0);
    for (auto _ : state) {
        iw::ImageBandContext ctx;
        ctx.target = dc.get();
        ctx.sourceKind = kind;
        ctx.depth = 32;
        ctx.transparent = transparent;
        ctx.bandWidth = kWidth;
        ctx.maxRows = kBand;
        if (iw::BeginImageBands(ctx) != 0) {
            // The loop has to be left by hand after the error is set; EndImageBands is not called
            // for a context that failed to begin.
            state.SkipWithError("begin failed");
            break;
        }
        ctx.band = band.data();
        ctx.mask = transparent ? mask.data() : nullptr;
        ctx.maskRowBytes = kWidth;
        for (int32_t y = 0; y < kHeight; y += kBand) {
            ctx.rows = std::min(kBand, kHeight - y);
            // Both edges are scaled by the same rule, so a strip ends where the next one starts.
            // The strip at y = 64 goes to rows 16 to 32, and 125 strips cover the 8,000 rows.
            const int32_t top = int32_t(int64_t(y) * kDestH / kHeight);
            const int32_t bottom = int32_t(int64_t(y + ctx.rows) * kDestH / kHeight);
            benchmark::DoNotOptimize(iw::DrawImageBand(ctx, {0, top, kDestW, bottom}));
        }
        iw::EndImageBands(ctx);
    }
}
BENCHMARK(BM_DrawImageBands)
    ->ArgNames({"transparent", "kind"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 7})
    ->Args({1, 7})
    ->Unit(benchmark::kMillisecond);

}  // namespace
