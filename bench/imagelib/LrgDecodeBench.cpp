// LRG decoding of a synthetic 10,000 x 10,000 RGB pyramid (run-length
// tiles, about 8 MB in memory): level 0 decoded band by band, the preview
// level written as a TIFF (what a placed image's cache does on loading),
// and, as the peer, level 0's rows through the raster front end's row cache
// (the path printing and export take).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/ImageLib/LrgFormat.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"

namespace lrg_decode_bench {

constexpr int32_t kSide = 10000;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Every channel of every tile: 128 runs of 128 bytes (two codes a run),
// a value that changes with the tile and the run.
const std::vector<uint8_t>& File() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> b(512, 0);
        std::memcpy(b.data(), "ZORV LARGE FORMAT\x1A", 18);
        Put32(b, 18, 100);
        Put32(b, 22, kSide);
        Put32(b, 26, kSide);
        Put32(b, 34, 300000);
        const int32_t levels = iw::LrgLevelCount(kSide, kSide);
        size_t tiles = 0;
        for (int32_t l = 0; l < levels; ++l) {
            int32_t w = 0, h = 0, c = 0, r = 0;
            iw::LrgLevelSize(kSide, kSide, l, &w, &h);
            iw::LrgLevelTiles(w, h, &c, &r);
            tiles += size_t(c) * size_t(r);
        }
        const size_t tableAt = b.size();
        b.resize(tableAt + 4 * tiles);
        for (size_t t = 0; t < tiles; ++t) {
            Put32(b, tableAt + 4 * t, uint32_t(b.size()));
            for (int ch = 0; ch < 3; ++ch) {
                b.push_back(1);
                const size_t lengthAt = b.size();
                b.resize(lengthAt + 4);
                for (int run = 0; run < 128; ++run) {
                    const auto value = uint8_t(t * 7 + size_t(run) * 3 + size_t(ch) * 50);
                    b.insert(b.end(), {uint8_t(0x80 | 127), value, uint8_t(0x80 | 1), value});
                }
                Put32(b, lengthAt, uint32_t(b.size() - lengthAt - 4));
            }
        }
        return b;
    }();
    return file;
}

void BM_LrgLevelZeroInBands(benchmark::State& state) {
    const std::vector<uint8_t>& file = File();
    iw::LrgHeader header;
    iw::LrgParseHeader(file.data(), file.size(), &header);
    const size_t rowBytes = size_t(kSide) * 3;
    std::vector<uint8_t> band(rowBytes * 128);
    for (auto _ : state) {
        for (int32_t top = 0; top < kSide; top += 128) {
            const int32_t rows = std::min(128, kSide - top);
            benchmark::DoNotOptimize(
                iw::LrgDecodeRows(file.data(), file.size(), header, 0, top, rows, band.data(), rowBytes));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rowBytes) * kSide);
}
BENCHMARK(BM_LrgLevelZeroInBands)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LrgPreviewLevelAsTiff(benchmark::State& state) {
    const std::vector<uint8_t>& file = File();
    const int32_t smallest = iw::LrgLevelCount(kSide, kSide) - 1;
    for (auto _ : state) {
        iw::MemoryIOSource source{file.data(), file.size()};
        iw::Handle block = iw::HandleNew(0, false);
        {
            iw::OPtr<iw::PCStream> out(iw::NewPCStream(block));
            out->Open(iw::kStreamReadWrite);
            benchmark::DoNotOptimize(iw::LrgDecodeLevel(iw::MemoryIO(&source), smallest, out.get()));
            out->Close();
        }
        iw::HandleDispose(block);
    }
}
BENCHMARK(BM_LrgPreviewLevelAsTiff)->Unit(benchmark::kMicrosecond);

// The peer: the first 256 rows of level 0 one by one through the front
// end, whose row cache holds whole rows within 61,440 bytes (two of these).
void BM_LrgFrontEndRows(benchmark::State& state) {
    const std::vector<uint8_t>& file = File();
    const uint32_t rowBytes = uint32_t(kSide) * 3;
    std::vector<uint8_t> row(rowBytes);
    for (auto _ : state) {
        iw::MemoryIOSource source{file.data(), file.size()};
        const iw::TiffIOContext io = iw::MemoryIO(&source);
        iw::RasterFileContext context;
        iw::RasterFileContextInit(&context);
        uint32_t type = 0;
        iw::RasterFileOpen(io, &type, &context);
        for (uint32_t y = 0; y < 256; ++y)
            benchmark::DoNotOptimize(iw::RasterFileReadRowChecked(io, &context, y, 0, rowBytes, row.data()));
        iw::RasterFileContextRelease(&context);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rowBytes) * 256);
}
BENCHMARK(BM_LrgFrontEndRows)->Unit(benchmark::kMillisecond);

}  // namespace lrg_decode_bench
