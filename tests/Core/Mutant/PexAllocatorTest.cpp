// The runtime's pool allocator and the host allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Core/Mutant/PexRuntime.h"

namespace {

struct Pool {
    explicit Pool(uint32_t chunk = 4096, uint32_t threshold = 256) : a(PexCallocCreate(chunk, threshold, nullptr, 0)) {}
    ~Pool() { a->vtbl->Release(reinterpret_cast<IPexCalloc*>(a)); }
    void* Alloc(size_t n) { return a->vtbl->Alloc(reinterpret_cast<IPexCalloc*>(a), n); }
    void Free(void* p) { a->vtbl->Free(reinterpret_cast<IPexCalloc*>(a), p); }
    static int32_t Header(void* p) {
        int32_t h;
        std::memcpy(&h, static_cast<uint8_t*>(p) - kPexBlockHeader, 4);
        return h;
    }
    PexAllocator* a;
};

TEST(PexAllocator, ZeroBytesGiveAHeaderOnlyBlockThatFrees) {
    Pool pool;
    void* p = pool.Alloc(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Pool::Header(p), -static_cast<int32_t>(kPexBlockHeader));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    pool.Free(p);
    EXPECT_EQ(Pool::Header(p), static_cast<int32_t>(kPexBlockHeader));
    EXPECT_EQ(PexAllocatorChunkCount(pool.a), 1u);
}

TEST(PexAllocator, RequestsAtTheThresholdNeverEnterAChunk) {
    Pool pool(4096, 256);
    // 240 bytes round to 240, plus the header: 256, the threshold.
    void* big = pool.Alloc(240);
    EXPECT_EQ(Pool::Header(big), 0);
    EXPECT_FALSE(PexAllocatorOwns(pool.a, big));
    EXPECT_EQ(PexAllocatorChunkCount(pool.a), 0u);
    void* small = pool.Alloc(224);
    EXPECT_TRUE(PexAllocatorOwns(pool.a, small));
    pool.Free(big);
    pool.Free(small);
    // Above 2^31 bytes nothing is handed out (the rounding would wrap).
    EXPECT_EQ(pool.Alloc(size_t(1) << 32), nullptr);
    EXPECT_EQ(pool.Alloc(SIZE_MAX - 3), nullptr);
}

TEST(PexAllocator, ARemainderSmallerThanABlockIsHandedOutWhole) {
    Pool pool(4080 + kPexChunkHeader, 4096);
    // One chunk: 4080 bytes of blocks. Take all but 48 bytes, free a
    // 48-byte hole, then ask for 32: 16 would be left, which is a block.
    void* rest = pool.Alloc(4080 - 16 - 48);
    ASSERT_TRUE(PexAllocatorOwns(pool.a, rest));
    void* hole = pool.Alloc(32);
    EXPECT_EQ(Pool::Header(hole), -48);
    pool.Free(hole);
    void* again = pool.Alloc(16);  // 32-byte block: remainder 16 splits
    EXPECT_EQ(Pool::Header(again), -32);
    pool.Free(again);
    void* whole = pool.Alloc(24);  // 48 needed: the merged 48 exactly
    EXPECT_EQ(Pool::Header(whole), -48);
    EXPECT_EQ(PexAllocatorChunkCount(pool.a), 1u);
}

TEST(PexAllocator, NeighbouringFreedBlocksServeTheirCombinedSize) {
    Pool pool(4080 + kPexChunkHeader, 8192);
    // 4080 bytes of blocks hold seventeen 240-byte blocks exactly.
    std::vector<void*> blocks;
    for (int i = 0; i < 17; ++i)
        blocks.push_back(pool.Alloc(224));
    ASSERT_EQ(PexAllocatorChunkCount(pool.a), 1u);
    for (void* p : blocks)
        ASSERT_TRUE(PexAllocatorOwns(pool.a, p));
    // Blocks are cut from the free block's end, so blocks[4] lies just
    // before blocks[3].
    pool.Free(blocks[3]);
    pool.Free(blocks[4]);
    void* merged = pool.Alloc(464);
    EXPECT_EQ(merged, blocks[4]);
    EXPECT_EQ(Pool::Header(merged), -480);
    EXPECT_EQ(PexAllocatorChunkCount(pool.a), 1u);
}

TEST(PexAllocator, EveryBlockIsZeroFilled) {
    Pool pool(4096, 1024);
    std::vector<void*> blocks;
    for (size_t n : {1u, 7u, 16u, 100u, 500u, 2000u}) {
        auto* p = static_cast<uint8_t*>(pool.Alloc(n));
        std::memset(p, 0xAB, n);
        pool.Free(p);
        auto* q = static_cast<uint8_t*>(pool.Alloc(n));
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(q[i], 0) << n;
        blocks.push_back(q);
    }
    for (void* p : blocks)
        pool.Free(p);
}

TEST(PexAllocator, HostAllocatorAnswersItsIdsAndIsWrapped) {
    IPexCalloc* host = CIWCallocCreate();
    const int32_t live = CIWCallocLiveCount();
    void* out = nullptr;
    EXPECT_EQ(host->vtbl->QueryInterface(host, &PexIID_IPexCalloc, &out), 0);
    EXPECT_EQ(out, host);
    EXPECT_EQ(host->vtbl->QueryInterface(host, &PexIID_IPexUnknown, &out), 0);
    EXPECT_EQ(host->vtbl->QueryInterface(host, &PexIID_IPexCallback, &out), PEX_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(host->vtbl->Release(host), 2u);
    EXPECT_EQ(host->vtbl->Release(host), 1u);
    // A runtime allocator over it forwards and holds it.
    PexAllocator* runtime = PexCallocCreate(0, 0, host, 0);
    host->vtbl->Release(host);
    EXPECT_EQ(CIWCallocLiveCount(), live);
    auto* rt = reinterpret_cast<IPexCalloc*>(runtime);
    void* p = rt->vtbl->Alloc(rt, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PexAllocatorChunkCount(runtime), 0u);
    rt->vtbl->Free(rt, p);
    EXPECT_EQ(rt->vtbl->QueryInterface(rt, &PexIID_IPexCalloc, &out), 0);
    EXPECT_EQ(out, host);
    static_cast<IPexCalloc*>(out)->vtbl->Release(static_cast<IPexCalloc*>(out));
    rt->vtbl->Release(rt);
    EXPECT_EQ(CIWCallocLiveCount(), live - 1);
}

}  // namespace
