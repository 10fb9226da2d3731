// Speed of the platform utilities and the one-bit raster reader: a million
// block-pool allocations and frees, and every row of an 8,000 by 8,000 OBM
// image read through the raster front end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Core/ImageLib/RasterFile.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/PlatformUtils.h"
#include "Win/Framework/ObmReader.h"

namespace {

void BM_PoolMillionAllocationsAndFrees(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    std::vector<void*> live;
    // Room for a full round, reserved ahead, so the vector never reallocates while the pool is
    // being timed.
    live.reserve(1000);
    for (auto _ : state) {
        iw::BlockPool pool;
        iw::InitBlockPool(pool, 24, 256, false, 0x504F4F4C);
        for (int round = 0; round < 1000; ++round) {
            // At most 1,000 blocks are live at once. They are freed in the order they were
            // allocated, oldest first, and the next round starts with none in use.
            for (int i = 0; i < 1000; ++i)
                live.push_back(iw::PoolAllocate(pool));
            for (void* p : live)
                iw::PoolFree(pool, p);
            live.clear();
        }
        // Counts in the time, as does setting up the pool: each iteration starts with a new one.
        iw::PoolReleaseAll(pool);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_PoolMillionAllocationsAndFrees)->Unit(benchmark::kMillisecond);

void BM_ObmAllRows8000(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::InstallObmReader();
    constexpr uint32_t kSide = 8000;
    const uint32_t rowBytes = iw::ObmRowBytes(kSide);
    std::vector<uint8_t> file(iw::kObmHeaderBytes + size_t(rowBytes) * kSide);
    // The side is stored twice in little-endian order, as 32 bits at offset 4 and as 16 bits at
    // offset 8, where 8000 fits. The other header bytes stay zero from the vector's
    // initialisation.
    iw::StoreLE32(file.data() + 4, kSide);
    iw::StoreLE16(file.data() + 8, kSide);
    // 31 is odd, so the low byte of i * 31 takes all 256 values before it repeats, and the rows
    // are not uniform.
    for (size_t i = iw::kObmHeaderBytes; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i * 31);
    std::vector<uint8_t> row(rowBytes);
    for (auto _ : state) {
        iw::MemoryIOSource source{file.data(), file.size()};
        const iw::TiffIOContext io = iw::MemoryIO(&source);
        iw::RasterFileContext context;
        iw::RasterFileContextInit(&context);
        // Passed by address, so it is set again for each open.
        uint32_t type = iw::kFileTypeOBM;
        if (iw::RasterFileOpen(io, &type, &context) != 0) {
            // SkipWithError does not leave the loop by itself, hence the break. No rows are read
            // from a context that failed to open.
            state.SkipWithError("the image did not open");
            break;
        }
        for (uint32_t r = 0; r < kSide; ++r)
            iw::RasterFileReadRowBytes(io, &context, r, 0, rowBytes, row.data());
        benchmark::DoNotOptimize(row.data());
        iw::RasterFileClose(&context);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(rowBytes) * kSide);
}
BENCHMARK(BM_ObmAllRows8000)->Unit(benchmark::kMillisecond);

}  // namespace
