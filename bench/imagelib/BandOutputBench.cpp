// The band output stage over a 5,000 x 5,000 image in each mode: black and
// white (8-bit grey source), halftoned against a 53 lpi screen at 300 dpi,
// direct (32-bit RGB rows copied), RGB rows halftoned with the tile phased
// from a device origin in tiles of 500 columns (the placed-image drawing's
// one-bit path), and RGB rows reduced to a 256-colour palette through the
// colour lookup, plain and diffused (palette and one-bit devices), bands of
// 16 rows to a device that only takes them; beside it the peer, a plain
// copy of every row.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/ImageLib/BandOutput.h"
#include "Core/ImageLib/PixelRows.h"
#include "Core/ImageLib/ThresholdArray.h"

namespace band_output_bench {

constexpr int32_t kSide = 5000;

class NullDevice : public iw::BandDevice {
public:
    uint64_t rows = 0;
    uint16_t DrawBand(const iw::BandRecord& b) override {
        rows += uint64_t(b.rows);
        return 0;
    }
};

// A 6 x 6 x 6 palette and its inverse table of 5 bits a channel (each
// cell the nearest cube entry).
struct CubeLookup {
    std::vector<uint8_t> palette = std::vector<uint8_t>(1024, 0), inverse = std::vector<uint8_t>(32768, 0);
    CubeLookup() {
        for (int i = 0; i < 216; ++i) {
            palette[4 * size_t(i)] = static_cast<uint8_t>(51 * (i / 36));
            palette[4 * size_t(i) + 1] = static_cast<uint8_t>(51 * (i / 6 % 6));
            palette[4 * size_t(i) + 2] = static_cast<uint8_t>(51 * (i % 6));
        }
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b)
                    inverse[size_t(r << 10 | g << 5 | b)] =
                        static_cast<uint8_t>(36 * ((8 * r + 4 + 25) / 51) + 6 * ((8 * g + 4 + 25) / 51) + (8 * b + 4 + 25) / 51);
    }
};

void Run(benchmark::State& state, int16_t mode, int16_t kind, int lookupKind = 0, bool tiles = false) {
    static const CubeLookup cube;
    iw::BandColourLookup lookup;
    lookup.type = iw::kReduceType5;
    lookup.inverse = cube.inverse.data();
    lookup.palette = cube.palette.data();
    lookup.diffused = lookupKind == 2;
    static iw::ThresholdCache screen;
    iw::ThresholdRequest request;
    request.resolution = 300;
    request.frequency = 53;
    iw::ComputeThresholdArray(request, &screen);
    for (auto _ : state) {
        NullDevice device;
        iw::BandOutputSettings s;
        s.device = &device;
        s.mode = mode;
        s.colourKind = kind;
        s.bits = 8;
        s.width = kSide;
        s.rowsPerBand = 16;
        s.screen = &screen;
        s.lookup = lookupKind ? &lookup : nullptr;
        const int32_t tileWidth = tiles ? 500 : kSide;
        s.width = tileWidth;
        std::unique_ptr<iw::BandOutputContext> c;
        iw::BandOutputBegin(s, &c);
        std::vector<uint8_t> row(size_t(c->w) * c->unit);
        for (int32_t left = 0; left < kSide; left += tileWidth) {
            iw::BandOutputSetOrigin(c.get(), left + 3, 11);
            for (int32_t y = 0; y < kSide; ++y) {
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] = static_cast<uint8_t>(i * 7 + size_t(y));
                iw::BandOutputRow(c.get(), row.data(), 0, tileWidth - 1, false, y);
            }
            iw::BandOutputFlush(c.get());
        }
        iw::BandOutputFlush(c.get());
        iw::BandOutputEnd(&c);
        benchmark::DoNotOptimize(device.rows);
    }
}

void BM_BandOutputBlackWhite(benchmark::State& state) { Run(state, iw::kBandBlackWhite, iw::kBandGrey); }
void BM_BandOutputHalftone(benchmark::State& state) { Run(state, iw::kBandHalftone, iw::kBandGrey); }
void BM_BandOutputDirect(benchmark::State& state) { Run(state, iw::kBandDirect, iw::kBandRGB); }
void BM_BandOutputHalftoneRgbInTiles(benchmark::State& state) {
    Run(state, iw::kBandHalftone, iw::kBandRGB, 0, true);
}
void BM_BandOutputPaletteLookup(benchmark::State& state) { Run(state, iw::kBandDirect, iw::kBandRGB, 1); }
void BM_BandOutputPaletteDiffused(benchmark::State& state) { Run(state, iw::kBandDirect, iw::kBandRGB, 2); }

// The peer: the same rows copied into bands of 16 and nothing else.
void BM_RowCopyPeer(benchmark::State& state) {
    std::vector<uint8_t> row(size_t(kSide + 2) * 4), band(row.size() * 16);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<uint8_t>(i * 7 + size_t(y));
            std::memcpy(band.data() + size_t(y % 16) * row.size(), row.data(), row.size());
        }
        benchmark::DoNotOptimize(band.data());
    }
}

BENCHMARK(BM_BandOutputBlackWhite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandOutputHalftone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandOutputDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandOutputHalftoneRgbInTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandOutputPaletteLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandOutputPaletteDiffused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowCopyPeer)->Unit(benchmark::kMillisecond);

}  // namespace band_output_bench
