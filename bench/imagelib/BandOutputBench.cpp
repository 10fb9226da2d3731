// The band output stage over a 5,000 x 5,000 image in each mode: black and
// white (8-bit grey source), halftoned against a 53 lpi screen at 300 dpi,
// and direct (32-bit RGB rows copied), bands of 16 rows to a device that
// only takes them; beside it the peer, a plain copy of every row.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/ImageLib/BandOutput.h"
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

void Run(benchmark::State& state, int16_t mode, int16_t kind) {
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
        std::unique_ptr<iw::BandOutputContext> c;
        iw::BandOutputBegin(s, &c);
        std::vector<uint8_t> row(size_t(c->w) * c->unit);
        for (int32_t y = 0; y < kSide; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<uint8_t>(i * 7 + size_t(y));
            iw::BandOutputRow(c.get(), row.data(), 0, kSide - 1, false, y);
        }
        iw::BandOutputFlush(c.get());
        iw::BandOutputEnd(&c);
        benchmark::DoNotOptimize(device.rows);
    }
}

void BM_BandOutputBlackWhite(benchmark::State& state) { Run(state, iw::kBandBlackWhite, iw::kBandGrey); }
void BM_BandOutputHalftone(benchmark::State& state) { Run(state, iw::kBandHalftone, iw::kBandGrey); }
void BM_BandOutputDirect(benchmark::State& state) { Run(state, iw::kBandDirect, iw::kBandRGB); }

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
BENCHMARK(BM_RowCopyPeer)->Unit(benchmark::kMillisecond);

}  // namespace band_output_bench
