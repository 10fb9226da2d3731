// The path pools under the load of large jobs: seeded runs of allocations,
// frees and reallocations checked against a model of the live blocks; pools
// that keep growing with a job of small blocks; the unused tail of a pool
// handed on when a new pool takes over; and the union of many circles, the
// job that runs through the most pools, checked against Clipper.

#include "Core/Geometry/PathPool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <thread>
#include <functional>
#include <algorithm>
#include <utility>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MemoryPrefault.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathState.h"
#include "PathTestUtil.h"

namespace iw::test::pathpool_test {

class PathPoolLists : public PathLibraryTest {};
class PathPoolLargeJob : public PathLibraryTest {};
class PathPoolSpare : public PathLibraryTest {};

// The byte a live block is filled with, from its serial number.
unsigned char FillOf(uint64_t serial) { return static_cast<unsigned char>(serial * 131 + 7); }

struct LiveBlock {
    size_t bytes;
    uint64_t serial;
};

bool Holds(const unsigned char* p, size_t bytes, unsigned char fill) {
    for (size_t i = 0; i < bytes; ++i) {
        if (p[i] != fill) return false;
    }
    return true;
}

// Live blocks, in address order, do not overlap (header included) and each
// still holds its own fill.
void ExpectLiveBlocksApart(const std::map<unsigned char*, LiveBlock>& live) {
    const unsigned char* end = nullptr;
    for (const auto& [p, b] : live) {
        if (end) {
            ASSERT_GE(p, end + sizeof(PoolBlockHeader));
        }
        EXPECT_TRUE(Holds(p, b.bytes, FillOf(b.serial)));
        end = p + b.bytes;
    }
}

// Seeded runs over every size range the pools treat apart (size classes,
// bins, blocks larger than a first pool), with reallocations: every live
// block keeps its own contents, no two live blocks overlap, and freed
// memory is used again instead of new pools.
TEST_F(PathPoolLists, SeededRunsKeepBlocksApartAndIntact) {
    struct Row {
        uint32_t seed;
        size_t maxBytes;  // largest request
        int steps;
    };
    const Row rows[] = {
        {1, 512, 20000},      // size classes only
        {2, 4096, 20000},     // classes and the smaller bins
        {3, 70000, 6000},     // blocks larger than the first pool
        {4, 2000000, 1500},   // blocks of their own pools
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seed);
        PathLibraryReset();
        std::mt19937 rng(row.seed);
        // Mostly small requests, with a long tail up to maxBytes.
        std::uniform_real_distribution<double> logSize(0.0, std::log(static_cast<double>(row.maxBytes)));
        std::uniform_int_distribution<int> action(0, 9);
        std::map<unsigned char*, LiveBlock> live;
        uint64_t serial = 0;
        size_t liveBytes = 0;
        size_t peakBytes = 0;
        auto pickLive = [&]() {
            auto it = live.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
            return it;
        };
        for (int step = 0; step < row.steps; ++step) {
            const int a = action(rng);
            if (a < 5 || live.empty()) {
                const auto bytes = static_cast<size_t>(std::exp(logSize(rng)));
                auto* p = static_cast<unsigned char*>(PathPoolAlloc(bytes));
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
                std::memset(p, FillOf(serial), bytes);
                live[p] = {bytes, serial++};
                liveBytes += bytes;
            } else if (a < 9) {
                auto it = pickLive();
                ASSERT_TRUE(Holds(it->first, it->second.bytes, FillOf(it->second.serial)));
                liveBytes -= it->second.bytes;
                PathPoolFree(it->first);
                live.erase(it);
            } else {
                auto it = pickLive();
                const LiveBlock old = it->second;
                const auto bytes = static_cast<size_t>(std::exp(logSize(rng)));
                auto* p = static_cast<unsigned char*>(PathPoolRealloc(it->first, bytes));
                live.erase(it);
                const size_t kept = std::min(bytes, old.bytes);
                ASSERT_TRUE(Holds(p, kept, FillOf(old.serial)));
                std::memset(p, FillOf(serial), bytes);
                live[p] = {bytes, serial++};
                liveBytes += bytes;
                liveBytes -= old.bytes;
            }
            peakBytes = std::max(peakBytes, liveBytes);
        }
        ExpectLiveBlocksApart(live);
        // Freed memory was used again: the pools hold a small multiple of
        // the peak of live bytes.
        size_t capacity = 0;
        for (int i = 0; i < PathPoolCount(); ++i) capacity += PathState().pools[i].capacity;
        EXPECT_LT(capacity, 4 * peakBytes + 4 * kPathPoolMinBytes);
        for (const auto& [p, b] : live) PathPoolFree(p);
        PathPoolFreeAll();
        EXPECT_EQ(PathPoolCount(), 0);
    }
}

// When a new pool takes over carving, the old pool's unused tail becomes a
// free block that later requests use; blocks from it are checked and freed
// like any other.
TEST_F(PathPoolLists, TailOfAReplacedPoolServesLaterRequests) {
    void* first = PathPoolAlloc(1000);
    const PathPoolEntry pool0 = PathState().pools[0];
    ASSERT_EQ(PathPoolCount(), 1);
    // Larger than the first pool's tail: a second pool, which carves on.
    PathPoolAlloc(kPathPoolMinBytes - 500);
    ASSERT_EQ(PathPoolCount(), 2);
    const auto* base0 = pool0.base;
    auto inPool0 = [&](void* p) {
        const auto* b = static_cast<std::byte*>(p);
        return b > base0 && b < base0 + pool0.capacity;
    };
    // The first pool's tail now serves requests that fit it.
    void* fromTail = PathPoolAlloc(20000);
    EXPECT_TRUE(inPool0(fromTail));
    EXPECT_GT(static_cast<char*>(fromTail), static_cast<char*>(first));
    void* more = PathPoolAlloc(30000);
    EXPECT_TRUE(inPool0(more));
    EXPECT_EQ(PathPoolCount(), 2);
    PathPoolFree(fromTail);
    EXPECT_EQ(PathPoolAlloc(20000), fromTail);
    PathPoolFree(more);
    PathPoolFree(first);
}

// A job of blocks smaller than its pools keeps doubling them past the
// fixed ceiling, so the pool count grows with the logarithm of the job.
TEST_F(PathPoolLargeJob, PoolsKeepDoublingForSmallBlocks) {
    const size_t block = 60000;
    while (PathPoolCount() < kPathPoolDoublings + 3) PathPoolAlloc(block);
    const PathLibraryState& st = PathState();
    for (int i = 1; i < PathPoolCount(); ++i) {
        EXPECT_EQ(st.pools[i].capacity, 2 * st.pools[i - 1].capacity) << i;
    }
    EXPECT_EQ(st.pools[kPathPoolDoublings + 2].capacity, kPathPoolMinBytes << (kPathPoolDoublings + 2));
}

// Many seeded overlapping circles of 64 segments merged into one outline:
// the result covers what Clipper's union covers, within 0.01 %. (The
// benchmarks run the same union of 10,000 circles.)
TEST_F(PathPoolLargeJob, UnionOfManyCirclesMatchesClipper) {
    const int circles = 400;
    std::mt19937 rng(43);
    std::uniform_real_distribution<double> pos(0, 40 * std::sqrt(static_cast<double>(circles)));
    PHandle* ph = PHandleNew();
    ClipperLib::Paths clip;
    constexpr double kScale = 65536.0;
    for (int c = 0; c < circles; ++c) {
        const double cx = pos(rng);
        const double cy = pos(rng);
        ClipperLib::Path ring;
        for (int i = 0; i < 64; ++i) {
            const double t = -2 * M_PI * i / 64;
            const Fixed x = DoubleToFixed(cx + 20 * std::cos(t));
            const Fixed y = DoubleToFixed(cy + 20 * std::sin(t));
            if (i == 0)
                PHandleMoveTo(ph, x, y);
            else
                PHandleLineTo(ph, x, y);
            ring.push_back(ClipperLib::IntPoint(x, y));
        }
        PHandleClosePath(ph);
        clip.push_back(ring);
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(clip, ClipperLib::ptSubject, true);
    ClipperLib::Paths merged;
    clipper.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double theirs = 0;
    for (const auto& p : merged) theirs += ClipperLib::Area(p);
    theirs = std::fabs(theirs) / (kScale * kScale);

    PHandle* r = PHandleRemoveOverlap(ph, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->overlapFree, 1);
    // Clipper's area of the result (straight segments only) under nonzero.
    ClipperLib::Paths ours;
    for (const PContour* c = r->contours; c; c = c->next) {
        ClipperLib::Path p;
        for (const PNode* n = c->head; n && n->next; n = n->next) p.push_back(ClipperLib::IntPoint(n->anchor.x, n->anchor.y));
        ours.push_back(p);
    }
    ClipperLib::Clipper check;
    check.AddPaths(ours, ClipperLib::ptSubject, true);
    ClipperLib::Paths covered;
    check.Execute(ClipperLib::ctUnion, covered, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0;
    for (const auto& p : covered) area += ClipperLib::Area(p);
    area = std::fabs(area) / (kScale * kScale);
    EXPECT_NEAR(area, theirs, 1e-4 * theirs);
    EXPECT_GT(theirs, 0.0);
    // The merged outline has Clipper's number of outer contours.
    int outers = 0;
    for (const auto& p : merged) outers += ClipperLib::Orientation(p) ? 1 : 0;
    int ourOuters = 0;
    for (const auto& p : covered) ourOuters += ClipperLib::Orientation(p) ? 1 : 0;
    EXPECT_EQ(ourOuters, outers);
}

int32_t PoolErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

// Every free finds the pool of its block, whichever pool the free before
// it used: seeded frees of blocks spread over many pools, of blocks freed
// already, of addresses just past a pool's carved part and of addresses
// outside every pool, against a model that looks at every pool in turn.
TEST_F(PathPoolLists, FreesFindTheirPoolWhateverCameBefore) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> size(16, 40000);
    std::vector<std::byte*> live;
    while (PathPoolCount() < 7) live.push_back(static_cast<std::byte*>(PathPoolAlloc(size(rng))));
    const auto inSomePool = [](const std::byte* p) {
        const std::byte* h = p - sizeof(PoolBlockHeader);
        const PathLibraryState& st = PathState();
        for (int i = 0; i < st.poolCount; ++i) {
            if (h >= st.pools[i].base && h + sizeof(PoolBlockHeader) <= st.pools[i].base + st.pools[i].used) return true;
        }
        return false;
    };
    std::vector<std::byte*> freed;
    int outside = 0;
    for (int step = 0; step < 3000 && !live.empty(); ++step) {
        std::byte* p = nullptr;
        bool valid = false;
        switch (step % 5) {
            case 0:
            case 1:
            case 2: {
                const size_t k = std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng);
                p = live[k];
                live[k] = live.back();
                live.pop_back();
                valid = true;
                break;
            }
            case 3: {
                const PathPoolEntry& pool = PathState().pools[std::uniform_int_distribution<int>(0, PathPoolCount() - 1)(rng)];
                p = pool.base + pool.used + sizeof(PoolBlockHeader);
                break;
            }
            default:
                p = freed.empty() ? reinterpret_cast<std::byte*>(&outside) : freed[freed.size() / 2];
                break;
        }
        ASSERT_EQ(inSomePool(p) && valid, valid) << step;
        EXPECT_EQ(PoolErrorOf([&] { PathPoolFree(p); }), valid ? 0 : err::kBadPoolBlock) << step;
        if (valid) freed.push_back(p);
    }
}

// Blocks from runs are ordinary blocks: seeded mixes of run blocks of every
// size class (and above, where runs are not used), plain blocks, frees and
// reallocations keep every live block's contents, never overlap, free and
// reallocate like any other block, and reuse freed blocks of their size
// before new ones; a pool is added only where no run fits.
TEST_F(PathPoolLists, RunBlocksAreOrdinaryBlocks) {
    for (const uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        PathLibraryReset();
        std::mt19937 rng(seed);
        // Sizes around the records made in runs, the edge of the size
        // classes and a few larger ones.
        std::uniform_int_distribution<size_t> smallSize(1, 520);
        std::uniform_int_distribution<int> action(0, 19);
        std::map<unsigned char*, LiveBlock> live;
        uint64_t serial = 0;
        const auto place = [&](unsigned char* p, size_t bytes) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            ASSERT_EQ(live.count(p), 0u);
            std::memset(p, FillOf(serial), bytes);
            live[p] = {bytes, serial++};
        };
        for (int step = 0; step < 30000; ++step) {
            const int a = action(rng);
            if (a < 9 || live.empty()) {
                const size_t bytes = a % 3 == 0 ? 112 : smallSize(rng);
                place(static_cast<unsigned char*>(PathPoolAllocRun(bytes)), bytes);
            } else if (a < 11) {
                const size_t bytes = smallSize(rng) * 4;
                place(static_cast<unsigned char*>(PathPoolAlloc(bytes)), bytes);
            } else {
                auto it = live.begin();
                std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
                ASSERT_TRUE(Holds(it->first, it->second.bytes, FillOf(it->second.serial)));
                if (a < 19) {
                    PathPoolFree(it->first);
                    live.erase(it);
                } else {
                    const LiveBlock old = it->second;
                    const size_t bytes = smallSize(rng);
                    auto* p = static_cast<unsigned char*>(PathPoolRealloc(it->first, bytes));
                    live.erase(it);
                    ASSERT_TRUE(Holds(p, std::min(bytes, old.bytes), FillOf(old.serial)));
                    place(p, bytes);
                }
            }
        }
        ExpectLiveBlocksApart(live);
        for (const auto& [p, b] : live) PathPoolFree(p);
        // A freed block of a run's size is the next one handed out.
        void* a = PathPoolAllocRun(112);
        PathPoolFree(a);
        EXPECT_EQ(PathPoolAllocRun(112), a);
        PHandleFreeAll();
        EXPECT_EQ(PathPoolCount(), 0);
        // In a new job, blocks of one size come from one run, one after the
        // other.
        auto* first = static_cast<std::byte*>(PathPoolAllocRun(200));
        auto* second = static_cast<std::byte*>(PathPoolAllocRun(200));
        EXPECT_EQ(second - first, 216);
    }
}

// Runs end with their job: after PHandleFreeAll the next job's run blocks
// lie in its own pools (the last job's pool memory, kept for reuse, holds
// the headers of its blocks). The blocks reserved for a run but not handed
// out yet are no blocks in use, whatever the memory held before; requests
// over the largest block fail with -108 as for PathPoolAlloc; and the abort
// is polled once per block, a run's refill included.
TEST_F(PathPoolLists, RunsEndWithTheirJobAndCheckLikeOtherBlocks) {
    const auto inSomePool = [](const void* p) {
        const auto* h = static_cast<const std::byte*>(p) - sizeof(PoolBlockHeader);
        const PathLibraryState& st = PathState();
        for (int i = 0; i < st.poolCount; ++i) {
            if (h >= st.pools[i].base && h + sizeof(PoolBlockHeader) <= st.pools[i].base + st.pools[i].used) return true;
        }
        return false;
    };
    for (int job = 0; job < 3; ++job) {
        SCOPED_TRACE(job);
        // Every block of the first run in use, then freed by the job's end.
        std::vector<std::byte*> blocks;
        for (int i = 0; i < 64; ++i) blocks.push_back(static_cast<std::byte*>(PathPoolAllocRun(112)));
        for (std::byte* b : blocks) EXPECT_TRUE(inSomePool(b));
        PHandleFreeAll();
        ASSERT_EQ(PathPoolCount(), 0);
        // The new job gets the same memory back (kept pools): its first
        // block makes the pool, the next starts a run in it.
        EXPECT_TRUE(inSomePool(PathPoolAllocRun(112)));
        auto* p = static_cast<std::byte*>(PathPoolAllocRun(112));
        EXPECT_TRUE(inSomePool(p));
        EXPECT_EQ(p, blocks[1]);
        // The block after it in the run once held a block in use.
        std::byte* reserved = p + 128;
        ASSERT_TRUE(inSomePool(reserved));
        EXPECT_EQ(PoolErrorOf([&] { PathPoolFree(reserved); }), err::kBadPoolBlock);
        EXPECT_EQ(PoolErrorOf([&] { PathPoolFree(p); }), 0);
        EXPECT_EQ(PoolErrorOf([&] { PathPoolFree(p); }), err::kBadPoolBlock);
        PHandleFreeAll();
    }
    EXPECT_EQ(PoolErrorOf([] { PathPoolAllocRun(size_t{1} << 40); }), err::kMemory);
    EXPECT_EQ(PoolErrorOf([] { PathPoolAllocRun(SIZE_MAX); }), err::kMemory);
    PHandleFreeAll();
    static int polls = 0;
    polls = 0;
    PHandleSetAbortProc([] {
        ++polls;
        return false;
    });
    for (int i = 0; i < 200; ++i) PathPoolAllocRun(56);
    EXPECT_EQ(polls, 200);
    PHandleSetAbortProc([] { return true; });
    bool cancelled = false;
    try {
        PathPoolAllocRun(56);
    } catch (const ExceptionRec& e) {
        cancelled = e.code() == 0;
    }
    EXPECT_TRUE(cancelled);
    PHandleSetAbortProc(nullptr);
}

// A job that fills `pools` pools with blocks of 1,000 bytes, then ends;
// answers the pools' bases and the bytes they held.
std::vector<std::byte*> RunPoolJob(int pools, size_t* bytes) {
    while (PathPoolCount() < pools) PathPoolAlloc(1000);
    std::vector<std::byte*> bases;
    *bytes = 0;
    for (int i = 0; i < PathPoolCount(); ++i) {
        bases.push_back(PathState().pools[i].base);
        *bytes += PathState().pools[i].capacity;
    }
    PHandleFreeAll();
    return bases;
}

// The pools of a job are kept for the next ones: a job of the same size
// gets the same memory back, and the memory of a large job is given back
// once kPathPoolSpareJobs smaller jobs have followed it.
TEST_F(PathPoolSpare, KeepsWhatRecentJobsUsed) {
    size_t small = 0;
    // Only one-pool jobs in the recent history.
    for (int i = 0; i < kPathPoolSpareJobs; ++i) RunPoolJob(1, &small);
    EXPECT_EQ(small, kPathPoolMinBytes);
    EXPECT_EQ(PathPoolSpareBytes(), small);

    size_t large = 0;
    const std::vector<std::byte*> first = RunPoolJob(3, &large);
    EXPECT_EQ(large, 7 * kPathPoolMinBytes);
    EXPECT_EQ(PathPoolSpareBytes(), large);
    // The same job again runs in the same memory, all of it taken from the
    // spare memory.
    while (PathPoolCount() < 3) PathPoolAlloc(1000);
    EXPECT_EQ(PathPoolSpareBytes(), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PathState().pools[i].base, first[static_cast<size_t>(i)]) << i;
    PHandleFreeAll();
    EXPECT_EQ(PathPoolSpareBytes(), large);

    // Smaller jobs keep the large job's memory until it leaves the history.
    for (int i = 1; i < kPathPoolSpareJobs; ++i) {
        RunPoolJob(1, &small);
        EXPECT_EQ(PathPoolSpareBytes(), large) << i;
    }
    RunPoolJob(1, &small);
    EXPECT_EQ(PathPoolSpareBytes(), small);
    // Releasing without a job changes nothing.
    PHandleFreeAll();
    EXPECT_EQ(PathPoolSpareBytes(), small);
}

// Jobs of pools from 64,000 bytes up to 16 MB: pools of a megabyte or more
// start on a 2 MB boundary (so the system can back them with huge pages),
// every byte of every pool can be written, and a repeated job finds the
// same memory again.
TEST_F(PathPoolSpare, LargePoolsAreWholeAndComeBack) {
    for (const int pools : {4, 9, 10}) {
        SCOPED_TRACE(pools);
        size_t bytes = 0;
        const std::vector<std::byte*> first = RunPoolJob(pools, &bytes);
        EXPECT_GE(PathPoolSpareBytes(), bytes);
        std::vector<void*> blocks;
        while (PathPoolCount() < pools) blocks.push_back(PathPoolAlloc(1000));
        const PathLibraryState& st = PathState();
        for (int i = 0; i < pools; ++i) {
            const PathPoolEntry& pool = st.pools[i];
            EXPECT_EQ(pool.base, first[static_cast<size_t>(i)]) << i;
            if (pool.capacity >= (size_t{1} << 20)) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.base) % (size_t{2} << 20), 0u) << i;
            }
        }
        // The largest block the carving pool's tail still holds reaches
        // past its capacity with the end marker: all of it is the pool's
        // own memory (the sanitizer checks the writes).
        const PathPoolEntry& carving = st.pools[st.carvePool];
        const size_t restBytes = carving.capacity - carving.used - sizeof(PoolBlockHeader) - 8;
        void* rest = PathPoolAlloc(restBytes);
        std::memset(rest, 0x5A, restBytes);
        EXPECT_EQ(carving.used, carving.capacity - 8);
        EXPECT_EQ(PathPoolCount(), pools);
        for (void* p : blocks) PathPoolFree(p);
        PathPoolFree(rest);
        PHandleFreeAll();
    }
}

// A job larger than the bound keeps no more than the bound: a block above
// it is given back at once.
TEST_F(PathPoolSpare, KeepsNoMoreThanTheBound) {
    size_t bytes = 0;
    RunPoolJob(1, &bytes);
    PathPoolAlloc(kPathPoolSpareMaxBytes + (size_t{1} << 20));
    PHandleFreeAll();
    EXPECT_LE(PathPoolSpareBytes(), kPathPoolSpareMaxBytes);
    EXPECT_GE(PathPoolSpareBytes(), bytes);
}

}  // namespace iw::test::pathpool_test

namespace iw::test::pathpool_batch_test {

using pathpool_test::PoolErrorOf;

class PathPoolBatch : public PathLibraryTest {};

// Where a block lies: its pool's place in the table and its offset there.
// The same blocks taken in the same order lie in the same places, whatever
// memory the pools got.
using Place = std::pair<int, std::ptrdiff_t>;

Place PlaceOf(const void* p) {
    const auto* b = static_cast<const std::byte*>(p);
    const PathLibraryState& st = PathState();
    for (int i = 0; i < st.poolCount; ++i) {
        if (b >= st.pools[i].base && b < st.pools[i].base + st.pools[i].capacity) return {i, b - st.pools[i].base};
    }
    return {-1, 0};
}

// A job's history before blocks are taken: blocks of several sizes, some
// in runs, a seeded part of them freed, so that size classes hold freed
// blocks and runs are part used.
void MakeHistory(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<void*> live;
    for (int i = 0; i < 600; ++i) {
        const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
        if (kind == 0) live.push_back(PathPoolAlloc(std::uniform_int_distribution<size_t>(1, 3000)(rng)));
        else live.push_back(PathPoolAllocRun(kind == 1 ? 40 : (kind == 2 ? 112 : 496)));
    }
    std::shuffle(live.begin(), live.end(), rng);
    live.resize(live.size() / 2);
    for (void* p : live) PathPoolFree(p);
}

// Takes count blocks of `bytes`: in batches of up to `batch` where batch > 0
// (a block the batch does not give is taken singly), else singly. Answers
// the blocks' places; `batched` counts those the batches gave.
std::vector<Place> TakeBlocks(size_t bytes, size_t count, size_t batch, size_t& batched) {
    std::vector<Place> places;
    std::vector<void*> out(std::max<size_t>(batch, 1));
    while (places.size() < count) {
        size_t got = 0;
        if (batch > 0) got = PathPoolAllocRunBlocks(bytes, out.data(), std::min(batch, count - places.size()));
        batched += got;
        if (got == 0) {
            out[0] = PathPoolAllocRun(bytes);
            got = 1;
        }
        for (size_t i = 0; i < got; ++i) places.push_back(PlaceOf(out[i]));
    }
    return places;
}

// Blocks taken in batches are the blocks single calls hand out, in the same
// order: freed blocks of the size first, then the run, a new run or a new
// pool taken singly where a batch stops. Sizes above the classes are never
// given in batches.
TEST_F(PathPoolBatch, BatchesTakeTheBlocksOfSingleCalls) {
    struct Row {
        const char* label;
        uint32_t seed;
        size_t bytes;
        size_t count;
        size_t batch;
    };
    const Row rows[] = {
        {"one node", 1, 40, 1, 64},
        {"nodes past a run", 2, 40, 65, 64},
        {"nodes over new pools", 3, 40, 5000, 64},
        {"edges in odd batches", 4, 112, 700, 7},
        {"largest class", 5, 496, 300, 64},
        {"above the classes", 6, 600, 50, 64},
        {"fresh job", 0, 112, 200, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<Place> expected;
        std::vector<Place> got;
        size_t batched = 0;
        for (const bool inBatches : {false, true}) {
            PathLibraryReset();
            if (row.seed != 0) MakeHistory(row.seed);
            std::vector<Place>& places = inBatches ? got : expected;
            places = TakeBlocks(row.bytes, row.count, inBatches ? row.batch : 0, batched);
        }
        EXPECT_EQ(got, expected);
        if (row.bytes > kPoolClassBytes - sizeof(PoolBlockHeader)) EXPECT_EQ(batched, 0u);
        else EXPECT_GT(batched, 0u);
    }
}

// A batch stops where a single call would do more than take a block: with
// an abort callback to poll (none is taken), before a damaged free block
// (the single call then raises 8203), and for requests over the largest
// block (the single call raises -108).
TEST_F(PathPoolBatch, BatchesStopWhereASingleCallWouldDoMore) {
    void* out[8];
    // A run to take from: the job's first block makes the pool, the next
    // starts a run.
    PathPoolAllocRun(112);
    PathPoolAllocRun(112);
    static int polls = 0;
    polls = 0;
    PHandleSetAbortProc([] {
        ++polls;
        return false;
    });
    EXPECT_EQ(PathPoolAllocRunBlocks(112, out, 8), 0u);
    EXPECT_EQ(polls, 0);
    PHandleEnableAbort(false);
    EXPECT_EQ(PathPoolAllocRunBlocks(112, out, 8), 8u);
    PHandleEnableAbort(true);
    PHandleSetAbortProc(nullptr);
    EXPECT_EQ(PathPoolAllocRunBlocks(size_t{1} << 40, out, 8), 0u);
    EXPECT_EQ(PoolErrorOf([] { PathPoolAllocRun(size_t{1} << 40); }), err::kMemory);
    EXPECT_EQ(PathPoolAllocRunBlocks(112, out, 0), 0u);

    // Freed x then y: y is handed out first, then x, whose header is
    // damaged.
    void* x = PathPoolAllocRun(112);
    void* y = PathPoolAllocRun(112);
    PathPoolFree(x);
    PathPoolFree(y);
    auto* header = reinterpret_cast<PoolBlockHeader*>(static_cast<std::byte*>(x) - sizeof(PoolBlockHeader));
    const uint32_t magic = header->magic;
    header->magic = 0x12345678;
    EXPECT_EQ(PathPoolAllocRunBlocks(112, out, 8), 1u);
    EXPECT_EQ(out[0], y);
    EXPECT_EQ(PathPoolAllocRunBlocks(112, out, 8), 0u);
    EXPECT_EQ(PoolErrorOf([] { PathPoolAllocRun(112); }), err::kBadPoolBlock);
    header->magic = magic;
    EXPECT_EQ(PathPoolAllocRunBlocks(112, out, 8), 8u);
    EXPECT_EQ(out[0], x);
}

// Freeing blocks in batches leaves the free lists as freeing them one at a
// time does: seeded blocks of every kind (run blocks, size classes, bins,
// several pools) freed in a seeded order, singly or in batches of seeded
// lengths, then the same seeded requests get the same blocks.
TEST_F(PathPoolBatch, BatchFreesLeaveTheListsOfSingleFrees) {
    for (const uint32_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        std::vector<Place> expected;
        for (const bool inBatches : {false, true}) {
            PathLibraryReset();
            std::mt19937 rng(seed);
            std::vector<void*> blocks;
            for (int i = 0; i < 4000; ++i) {
                const int kind = std::uniform_int_distribution<int>(0, 4)(rng);
                if (kind == 0) blocks.push_back(PathPoolAlloc(std::uniform_int_distribution<size_t>(1, 4000)(rng)));
                else blocks.push_back(PathPoolAllocRun(kind == 1 ? 40 : (kind == 2 ? 112 : (kind == 3 ? 56 : 300))));
            }
            ASSERT_GT(PathPoolCount(), 2);
            std::shuffle(blocks.begin(), blocks.end(), rng);
            size_t at = 0;
            while (at < blocks.size()) {
                const size_t length = std::min(blocks.size() - at, std::uniform_int_distribution<size_t>(1, 200)(rng));
                if (inBatches) {
                    PathPoolFreeBlocks(blocks.data() + at, length);
                } else {
                    for (size_t i = 0; i < length; ++i) PathPoolFree(blocks[at + i]);
                }
                at += length;
            }
            std::vector<Place> places;
            for (int i = 0; i < 3000; ++i) {
                const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
                const size_t bytes = std::uniform_int_distribution<size_t>(1, 3000)(rng);
                places.push_back(PlaceOf(kind == 0 ? PathPoolAlloc(bytes) : PathPoolAllocRun(kind == 1 ? 112 : 40)));
            }
            if (inBatches) EXPECT_EQ(places, expected);
            else expected = places;
        }
    }
}

// A bad block in a batch raises 8203 as its single free would: the blocks
// before it are freed (handed out again, last freed first), those after it
// are still in use.
TEST_F(PathPoolBatch, BadBlockInABatchRaisesWithTheBlocksBeforeItFreed) {
    int onStack[8] = {};
    struct Row {
        const char* label;
        int bad;  // 0: null, 1: not a pool's, 2: freed before, 3: inside a block
    };
    for (const Row row : {Row{"null", 0}, Row{"stack", 1}, Row{"freed", 2}, Row{"inside", 3}}) {
        SCOPED_TRACE(row.label);
        PathLibraryReset();
        void* a = PathPoolAllocRun(112);
        void* b = PathPoolAllocRun(40);
        void* c = PathPoolAllocRun(112);
        void* d = PathPoolAllocRun(112);
        void* freed = PathPoolAllocRun(112);
        PathPoolFree(freed);
        std::memset(d, 0, 112);
        void* bad = row.bad == 0 ? nullptr
                    : row.bad == 1 ? static_cast<void*>(onStack)
                    : row.bad == 2 ? freed
                                   : static_cast<std::byte*>(d) + sizeof(PoolBlockHeader);
        void* batch[] = {a, b, bad, c};
        EXPECT_EQ(PoolErrorOf([&] { PathPoolFreeBlocks(batch, 4); }), err::kBadPoolBlock);
        EXPECT_EQ(PathPoolAllocRun(40), b);
        EXPECT_EQ(PathPoolAllocRun(112), a);
        EXPECT_EQ(PoolErrorOf([&] { PathPoolFree(c); }), 0);
        EXPECT_EQ(PoolErrorOf([&] { PathPoolFree(d); }), 0);
    }
}

// A batch whose blocks come from two pools in turn (the edges of a loop
// split at different times) frees them as single frees would, and a bad
// block that lies in either pool's range raises 8203 with the blocks
// before it freed: one freed before, one inside a block, one past the
// carved part of the pool freed from before the last.
TEST_F(PathPoolBatch, BatchesAlternatingBetweenPoolsCheckEveryBlock) {
    struct Row {
        const char* label;
        int bad;  // 0: none, 1: freed before, 2: inside a block, 3: past the carved part
    };
    for (const Row row : {Row{"sound", 0}, Row{"freed", 1}, Row{"inside", 2}, Row{"past the end", 3}}) {
        SCOPED_TRACE(row.label);
        PathLibraryReset();
        std::vector<void*> first;
        for (int i = 0; i < 6; ++i) first.push_back(PathPoolAllocRun(112));
        // Large blocks until a second pool carves.
        while (PathPoolCount() < 2) PathPoolAlloc(20000);
        // Run blocks until the run reserved in the first pool is used up.
        const int firstPool = PlaceOf(first[0]).first;
        std::vector<void*> second;
        for (int i = 0; i < 1000 && second.size() < 6; ++i) {
            void* p = PathPoolAllocRun(112);
            if (PlaceOf(p).first != firstPool) second.push_back(p);
        }
        ASSERT_EQ(second.size(), 6u);
        void* freed = first[5];
        PathPoolFree(freed);
        std::memset(first[4], 0, 112);
        const PathPoolEntry& pool = PathState().pools[PlaceOf(first[0]).first];
        void* bad = row.bad == 1 ? freed
                    : row.bad == 2 ? static_cast<std::byte*>(first[4]) + sizeof(PoolBlockHeader)
                                   : static_cast<void*>(pool.base + pool.used + 2 * sizeof(PoolBlockHeader));
        std::vector<void*> batch = {first[0], second[0], first[1], second[1], first[2], second[2]};
        if (row.bad != 0) batch.push_back(bad);
        batch.push_back(second[3]);
        EXPECT_EQ(PoolErrorOf([&] { PathPoolFreeBlocks(batch.data(), batch.size()); }),
                  row.bad == 0 ? 0 : err::kBadPoolBlock);
        // The blocks freed before the bad one come back last freed first
        // (freed earlier: under them).
        const std::vector<void*> back = row.bad == 0
                                            ? std::vector<void*>{second[3], second[2], first[2], second[1], first[1], second[0], first[0], freed}
                                            : std::vector<void*>{second[2], first[2], second[1], first[1], second[0], first[0], freed};
        for (void* expected : back) EXPECT_EQ(PathPoolAllocRun(112), expected);
        if (row.bad != 0) {
            EXPECT_EQ(PoolErrorOf([&] { PathPoolFree(second[3]); }), 0);
        }
        EXPECT_EQ(PoolErrorOf([&] { PathPoolFree(first[3]); }), 0);
    }
}

}  // namespace iw::test::pathpool_batch_test

// Backing memory ahead of writing it (Core/Object/MemoryPrefault.h): which
// pages a range asks for (every page it reaches into, no page past it,
// nothing for ranges of under kPrefaultMinPages pages), checked with the
// system's own account of which pages of a fresh mapping are backed; and
// the vector and array helpers built on it keep their items as the plain
// calls would.

namespace iw::test::memory_prefault_test {

size_t Page() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// A fresh private mapping of `pages` pages, none of them backed yet.
class FreshPages {
public:
    explicit FreshPages(size_t pages) : bytes_(pages * Page()) {
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
#ifdef MADV_NOHUGEPAGE
        // A huge page would back the neighbours of a page as well.
        if (base_) madvise(base_, bytes_, MADV_NOHUGEPAGE);
#endif
    }
    ~FreshPages() {
        if (base_) munmap(base_, bytes_);
    }
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;
    unsigned char* base() const { return base_; }
    // Which pages are backed, as '1' and '0' in page order.
    std::string Backed() const {
        std::vector<unsigned char> v(bytes_ / Page());
        if (mincore(base_, bytes_, v.data()) != 0) return "mincore failed";
        std::string s;
        for (unsigned char c : v) s += (c & 1) ? '1' : '0';
        return s;
    }

private:
    size_t bytes_;
    unsigned char* base_;
};

// Whether this system backs memory on request at all (Linux 5.14 on).
bool SystemPrefaults() {
    FreshPages probe(4);
    return probe.base() && PrefaultForWrite(probe.base(), 2 * Page()) == 2 * Page();
}

struct RangeCase {
    const char* name;
    size_t offset;  // from the mapping's start, in bytes
    size_t bytes;
    const char* backed;  // the mapping's pages after the request
};

// Offsets and lengths in pages (P) and bytes; the mapping has 8 pages.
TEST(MemoryPrefault, BacksEveryPageTheRangeReachesAndNoOther) {
    if (!SystemPrefaults()) GTEST_SKIP() << "the system does not back memory on request";
    const size_t p = Page();
    const RangeCase cases[] = {
        {"two whole pages", 0, 2 * p, "11000000"},
        {"whole pages inside", 2 * p, 3 * p, "00111000"},
        {"unaligned both ends", 100, 3 * p, "11110000"},
        {"unaligned start, end on a page", p + 1, 2 * p - 1, "01100000"},
        {"a byte into each of two pages", 3 * p - 1, 2, "00110000"},
        {"to the mapping's end", 5 * p + 7, 3 * p - 7, "00000111"},
        {"within one page", p + 10, p - 20, "00000000"},
        {"a single whole page", 4 * p, p, "00000000"},
        {"nothing", 3 * p, 0, "00000000"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FreshPages pages(8);
        ASSERT_NE(pages.base(), nullptr);
        ASSERT_EQ(pages.Backed(), "00000000");
        const size_t asked = PrefaultForWrite(pages.base() + c.offset, c.bytes);
        const std::string backed = pages.Backed();
        EXPECT_EQ(backed, c.backed);
        EXPECT_EQ(asked, static_cast<size_t>(std::count(backed.begin(), backed.end(), '1')) * p);
        // The memory reads as zeros and takes writes as usual.
        if (c.bytes > 0) {
            EXPECT_EQ(pages.base()[c.offset], 0);
            std::memset(pages.base() + c.offset, 0x5A, c.bytes);
            EXPECT_EQ(pages.base()[c.offset + c.bytes - 1], 0x5A);
        }
    }
}

TEST(MemoryPrefault, NullAndUnmappedRangesAreLeftAlone) {
    EXPECT_EQ(PrefaultForWrite(nullptr, 1 << 20), 0u);
    // A range over pages no longer mapped is refused; nothing is raised and
    // the next request is still made.
    auto* gone = static_cast<unsigned char*>(mmap(nullptr, 4 * Page(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(gone, MAP_FAILED);
    ASSERT_EQ(munmap(gone, 4 * Page()), 0);
    EXPECT_EQ(PrefaultForWrite(gone, 4 * Page()), 0u);
    // Read-only pages cannot be backed for writing: refused too.
    FreshPages readOnly(4);
    ASSERT_EQ(mprotect(readOnly.base(), 4 * Page(), PROT_READ), 0);
    EXPECT_EQ(PrefaultForWrite(readOnly.base(), 4 * Page()), 0u);
    if (!SystemPrefaults()) GTEST_SKIP() << "the system does not back memory on request";
    FreshPages fresh(4);
    EXPECT_EQ(PrefaultForWrite(fresh.base(), 4 * Page()), 4 * Page());
    EXPECT_EQ(fresh.Backed(), "1111");
}

// Heap memory below what was asked for before has been handed out and
// backed already (a block freed and taken again): it is not asked for
// again, while new heap memory above it is.
TEST(MemoryPrefault, HeapRangesAreAskedForOnce) {
    if (!SystemPrefaults()) GTEST_SKIP() << "the system does not back memory on request";
    const size_t p = Page();
    // Heap memory of the test's own, past the break; never given back, as
    // the C library may take the heap on from there.
    auto* grown = static_cast<unsigned char*>(sbrk(static_cast<intptr_t>(9 * p)));
    ASSERT_NE(grown, reinterpret_cast<unsigned char*>(-1));
    unsigned char* const pages = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(grown) + p - 1) & ~(p - 1));
    EXPECT_EQ(PrefaultForWrite(pages, 4 * p), 4 * p);
    EXPECT_EQ(PrefaultForWrite(pages, 4 * p), 0u);
    EXPECT_EQ(PrefaultForWrite(pages + p, 2 * p), 0u);
    // Reaching past it: asked for, all of it.
    EXPECT_EQ(PrefaultForWrite(pages + 2 * p, 4 * p), 4 * p);
    std::vector<unsigned char> in(8);
    ASSERT_EQ(mincore(pages, 8 * p, in.data()), 0);
    for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(in[i] & 1) << "page " << i;
    EXPECT_FALSE(in[6] & 1);
    std::memset(pages, 1, 8 * p);
}

// The heap's whole huge pages a fresh heap range marks: from the first
// huge page boundary at or after the range's start up to the last one at
// or below the break, nothing for a range that does not lie below the
// break, and no address wraps round.
TEST(MemoryPrefault, HeapHugePagesRunFromTheRangeToTheBreak) {
    constexpr uintptr_t H = kHeapHugePageBytes;
    struct Case {
        const char* name;
        uintptr_t first;
        uintptr_t last;
        uintptr_t top;
        uintptr_t begin;  // 0, 0: empty
        uintptr_t end;
    };
    const Case cases[] = {
        {"inside a huge page, break pages on", 3 * H + 100, 3 * H + 5000, 7 * H + 123, 4 * H, 7 * H},
        {"starting on a boundary", 4 * H, 4 * H + 10, 6 * H, 4 * H, 6 * H},
        {"over whole huge pages", 3 * H + 1, 6 * H + 1, 6 * H + 1, 4 * H, 6 * H},
        {"ending at the break", 3 * H + 1, 5 * H, 5 * H, 4 * H, 5 * H},
        {"break in the range's huge page", 3 * H + 100, 3 * H + 200, 3 * H + H / 2, 0, 0},
        {"break at the next boundary", 3 * H + 1, 3 * H + 2, 4 * H, 0, 0},
        {"range above the break", 9 * H, 9 * H + 10, 5 * H, 0, 0},
        {"range reaching past the break", 3 * H, 5 * H + 1, 5 * H, 0, 0},
        {"no break known", 3 * H, 3 * H + 10, 0, 0, 0},
        {"empty range", 4 * H, 4 * H, 6 * H, 0, 0},
        {"at the top of the address space", UINTPTR_MAX - 10, UINTPTR_MAX - 1, UINTPTR_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AddressSpan span = HeapHugePages(c.first, c.last, c.top);
        if (c.begin == c.end) {
            EXPECT_LE(span.end, span.begin);
        } else {
            EXPECT_EQ(span.begin, c.begin);
            EXPECT_EQ(span.end, c.end);
        }
    }
}

// The flags the system shows for the mapping that holds address a
// (/proc/self/smaps' VmFlags), or "" where it shows none.
std::string MappingFlags(uintptr_t a) {
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return "";
    char line[512];
    bool inside = false;
    std::string flags;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long lo = 0;
        unsigned long hi = 0;
        if (std::sscanf(line, "%lx-%lx ", &lo, &hi) == 2 && std::strchr(line, '-') < std::strchr(line, ' ')) {
            inside = a >= lo && a < hi;
            continue;
        }
        if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    std::fclose(f);
    return flags;
}

bool MarkedHuge(uintptr_t a) { return MappingFlags(a).find(" hg") != std::string::npos; }

// A fresh range of the heap marks the heap's new memory from the range's
// next huge page boundary up to the break for huge pages, and nothing
// below it, as the system's own account of the mappings shows.
TEST(MemoryPrefault, FreshHeapRangeMarksTheHeapToTheBreakForHugePages) {
    if (!SystemPrefaults()) GTEST_SKIP() << "the system does not back memory on request";
    if (MappingFlags(reinterpret_cast<uintptr_t>(&MappingFlags)).empty()) GTEST_SKIP() << "no VmFlags in /proc/self/smaps";
    {
        // Whether the system marks memory for huge pages at all.
        FreshPages probe(2 * kHeapHugePageBytes / Page());
        ASSERT_NE(probe.base(), nullptr);
        if (madvise(probe.base(), kHeapHugePageBytes, MADV_HUGEPAGE) != 0) GTEST_SKIP() << "the system has no huge pages";
    }
    const size_t p = Page();
    constexpr uintptr_t H = kHeapHugePageBytes;
    // New heap memory of the test's own, past the break, reaching over
    // three huge page boundaries; never given back (see above).
    auto* grown = static_cast<unsigned char*>(sbrk(static_cast<intptr_t>(3 * H + H / 2)));
    ASSERT_NE(grown, reinterpret_cast<unsigned char*>(-1));
    const auto start = (reinterpret_cast<uintptr_t>(grown) + p - 1) & ~(p - 1);
    const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t firstWhole = (start + H - 1) & ~(H - 1);
    const uintptr_t lastWhole = top & ~(H - 1);
    ASSERT_LT(firstWhole, lastWhole);
    EXPECT_FALSE(MarkedHuge(firstWhole));
    EXPECT_EQ(PrefaultForWrite(reinterpret_cast<void*>(start), 3 * p), 3 * p);
    EXPECT_TRUE(MarkedHuge(firstWhole));
    EXPECT_TRUE(MarkedHuge(lastWhole - 1));
    if (start < firstWhole) {
        EXPECT_FALSE(MarkedHuge(start)) << "the huge page the range starts in";
    }
    if (lastWhole < top) {
        EXPECT_FALSE(MarkedHuge(lastWhole)) << "the huge page the break lies in";
    }
    // The memory takes writes as usual.
    std::memset(reinterpret_cast<void*>(start), 1, top - start);
    EXPECT_EQ(*reinterpret_cast<unsigned char*>(top - 1), 1);
}

TEST(MemoryPrefault, ReserveWrittenKeepsItemsAndBacksOnlyNewRoom) {
    std::vector<uint64_t> v = {1, 2, 3};
    // Large enough that the C library maps fresh pages for it.
    const size_t n = (size_t{4} << 20) / sizeof(uint64_t);
    ReserveWritten(v, n);
    ASSERT_GE(v.capacity(), n);
    EXPECT_EQ(v, (std::vector<uint64_t>{1, 2, 3}));
    if (SystemPrefaults()) {
        // Every page from the items' end to the n-th item is backed.
        const size_t p = Page();
        const auto from = reinterpret_cast<uintptr_t>(v.data() + v.size()) & ~(p - 1);
        const auto to = reinterpret_cast<uintptr_t>(v.data() + n);
        std::vector<unsigned char> in((to - from + p - 1) / p);
        ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, in.data()), 0);
        for (size_t i = 0; i < in.size(); ++i) EXPECT_TRUE(in[i] & 1) << "page " << i;
    }
    v.resize(n, 7);
    EXPECT_EQ(v[2], 3u);
    EXPECT_EQ(v[n - 1], 7u);
    // Room enough already: the storage stays where it is.
    const uint64_t* const data = v.data();
    ReserveWritten(v, n / 2);
    ReserveWritten(v, n);
    EXPECT_EQ(v.data(), data);
    // An empty vector and no room asked for.
    std::vector<int> empty;
    ReserveWritten(empty, 0);
    EXPECT_TRUE(empty.empty());
    ReserveWritten(empty, 5);
    EXPECT_GE(empty.capacity(), 5u);
}

TEST(MemoryPrefault, GrowForPushMovesItemsInOrder) {
    std::vector<std::unique_ptr<int>> v;
    for (int i = 0; i < 100000; ++i) {
        if (v.size() == v.capacity()) {
            const size_t before = v.capacity();
            GrowForPush(v);
            EXPECT_EQ(v.capacity(), before > 8 ? 2 * before : size_t{16});
        }
        v.push_back(std::make_unique<int>(i));
    }
    ASSERT_EQ(v.size(), 100000u);
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(*v[static_cast<size_t>(i)], i);
}

struct Record {
    int64_t kept = 42;
    double scale = 1.5;
    bool flag = true;
    char tag[13];  // left as it is, as new Record[n] leaves it
};

TEST(MemoryPrefault, PrefaultedArrayItemsTakeTheirInitializers) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{257}, size_t{40000}}) {
        SCOPED_TRACE(n);
        PrefaultedArray<Record> items = MakePrefaultedArray<Record>(n);
        if (n == 0) continue;
        ASSERT_NE(items.get(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(items.get()) % alignof(Record), 0u);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(items[i].kept, 42);
            ASSERT_EQ(items[i].scale, 1.5);
            ASSERT_TRUE(items[i].flag);
        }
        // Every item is writable to its last byte.
        std::memset(items[n - 1].tag, 'x', sizeof(items[n - 1].tag));
        items[n - 1].kept = 7;
        EXPECT_EQ(items[n - 1].kept, 7);
    }
    EXPECT_THROW(MakePrefaultedArray<Record>(SIZE_MAX / 2), std::bad_array_new_length);
}

// Mappings of their own on whole huge pages (MapHugeAligned), backed ahead
// of their writes by a thread (PrefaultInBackground) and given back whether
// or not that thread is still at work (UnmapHugeAligned).

constexpr size_t kHuge = kHeapHugePageBytes;

bool SeveralProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) >= 2;
}

// Waits for the backing threads to end (they end on their own, in well
// under a second); false after a minute.
bool BackgroundPrefaultsEnd() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (BackgroundPrefaultsRunning() > 0) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether [p, p + bytes) is mapped at all, and how many of its pages are
// backed.
bool Mapped(const void* p, size_t bytes, size_t* backed = nullptr) {
    std::vector<unsigned char> in(bytes / Page());
    if (mincore(const_cast<void*>(p), bytes, in.data()) != 0) return false;
    if (backed) *backed = static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
    return true;
}

TEST(MemoryPrefault, HugeAlignedMappingsAreWholeFreshAndGoBack) {
    EXPECT_EQ(MapHugeAligned(0), nullptr);
    for (const size_t bytes : {size_t{1}, size_t{1} << 20, kHuge, kHuge + 1, 5 * kHuge + 123}) {
        SCOPED_TRACE(bytes);
        const size_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
        auto* p = static_cast<unsigned char*>(MapHugeAligned(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHuge, 0u);
        size_t backed = 1;
        ASSERT_TRUE(Mapped(p, whole, &backed));
        EXPECT_EQ(backed, 0u) << "nothing touched yet";
        if (!MappingFlags(reinterpret_cast<uintptr_t>(&MappingFlags)).empty()) {
            // Marked for huge pages where the system has them at all.
            FreshPages probe(2 * kHuge / Page());
            if (probe.base() && madvise(probe.base(), kHuge, MADV_HUGEPAGE) == 0) {
                EXPECT_TRUE(MarkedHuge(reinterpret_cast<uintptr_t>(p)));
                EXPECT_TRUE(MarkedHuge(reinterpret_cast<uintptr_t>(p) + whole - 1));
            }
        }
        // Every byte up to the whole huge pages is the caller's.
        std::memset(p, 0x5A, whole);
        EXPECT_EQ(p[whole - 1], 0x5A);
        UnmapHugeAligned(p, bytes);
        EXPECT_FALSE(Mapped(p, whole));
    }
    UnmapHugeAligned(nullptr, kHuge);
}

TEST(MemoryPrefault, BackgroundBackingBacksTheMappingWhileItIsWritten) {
    const size_t bytes = 4 * kHuge + 100;
    const size_t whole = 5 * kHuge;
    auto* p = static_cast<unsigned char*>(MapHugeAligned(bytes));
    ASSERT_NE(p, nullptr);
    // Refused: no mapping, not on a huge page boundary, too short.
    EXPECT_FALSE(PrefaultInBackground(nullptr, bytes));
    EXPECT_FALSE(PrefaultInBackground(p + Page(), bytes - Page()));
    EXPECT_FALSE(PrefaultInBackground(p, kBackgroundPrefaultMinBytes - 1));
    EXPECT_EQ(BackgroundPrefaultsRunning(), 0);
    if (!SystemPrefaults() || !SeveralProcessors()) {
        // One processor: never a thread (it would only take turns with the
        // caller).
        EXPECT_FALSE(PrefaultInBackground(p, bytes));
        UnmapHugeAligned(p, bytes);
        GTEST_SKIP() << "no backing on request, or one processor";
    }
    ASSERT_TRUE(PrefaultInBackground(p, bytes));
    // The caller writes from the front meanwhile; what it writes stays.
    for (size_t i = 0; i < kHuge; i += 64) p[i] = static_cast<unsigned char>(i / 64);
    ASSERT_TRUE(BackgroundPrefaultsEnd());
    size_t backed = 0;
    ASSERT_TRUE(Mapped(p, whole, &backed));
    EXPECT_EQ(backed, whole / Page()) << "every page, the last huge page's too";
    for (size_t i = 0; i < kHuge; i += 64) ASSERT_EQ(p[i], static_cast<unsigned char>(i / 64)) << i;
    EXPECT_EQ(p[whole - 1], 0) << "backed pages read as zeros";
    UnmapHugeAligned(p, bytes);
    EXPECT_FALSE(Mapped(p, whole));
}

// A mapping given back while its thread still backs it is unmapped by the
// thread once it stops; the caller does not wait for it. No more than
// kBackgroundPrefaultThreads threads are at work at once. (How many of the
// requests start a thread depends on how soon earlier threads finish: a
// thread that is done frees its place for the next request.)
TEST(MemoryPrefault, MappingsGivenBackDuringBackingAreUnmapped) {
    if (!SystemPrefaults() || !SeveralProcessors()) GTEST_SKIP() << "no backing on request, or one processor";
    ASSERT_TRUE(BackgroundPrefaultsEnd());
    const size_t bytes = 16 * kHuge;
    std::vector<unsigned char*> maps;
    int started = 0;
    for (int i = 0; i < kBackgroundPrefaultThreads + 2; ++i) {
        maps.push_back(static_cast<unsigned char*>(MapHugeAligned(bytes)));
        ASSERT_NE(maps.back(), nullptr);
        started += PrefaultInBackground(maps.back(), bytes) ? 1 : 0;
        EXPECT_LE(BackgroundPrefaultsRunning(), kBackgroundPrefaultThreads);
    }
    EXPECT_GE(started, 1);
    for (unsigned char* p : maps) UnmapHugeAligned(p, bytes);
    ASSERT_TRUE(BackgroundPrefaultsEnd());
    for (unsigned char* p : maps) EXPECT_FALSE(Mapped(p, bytes));
}

// Holds the backing threads before they back anything while it lives.
class HeldBackgroundPrefaults {
public:
    HeldBackgroundPrefaults() { HoldBackgroundPrefaults(true); }
    ~HeldBackgroundPrefaults() { HoldBackgroundPrefaults(false); }
    HeldBackgroundPrefaults(const HeldBackgroundPrefaults&) = delete;
    HeldBackgroundPrefaults& operator=(const HeldBackgroundPrefaults&) = delete;
};

// While kBackgroundPrefaultThreads threads are at work (held before they
// back anything), a further request starts none and leaves its mapping to
// the caller. Once they go on, each backs its mapping whole, the one given
// back meanwhile is unmapped by its thread, and a request starts a thread
// again.
TEST(MemoryPrefault, ARequestWhileEveryThreadIsAtWorkIsRefused) {
    if (!SystemPrefaults() || !SeveralProcessors()) GTEST_SKIP() << "no backing on request, or one processor";
    ASSERT_TRUE(BackgroundPrefaultsEnd());
    const size_t bytes = kBackgroundPrefaultMinBytes;
    std::vector<unsigned char*> maps;
    for (int i = 0; i <= kBackgroundPrefaultThreads; ++i) {
        maps.push_back(static_cast<unsigned char*>(MapHugeAligned(bytes)));
        ASSERT_NE(maps.back(), nullptr);
    }
    unsigned char* const givenBack = maps.front();
    unsigned char* const refused = maps.back();
    size_t backed = 0;
    {
        HeldBackgroundPrefaults held;
        for (int i = 0; i < kBackgroundPrefaultThreads; ++i) {
            EXPECT_TRUE(PrefaultInBackground(maps[i], bytes)) << i;
            EXPECT_EQ(BackgroundPrefaultsRunning(), i + 1);
        }
        EXPECT_FALSE(PrefaultInBackground(refused, bytes)) << "every thread is at work";
        EXPECT_EQ(BackgroundPrefaultsRunning(), kBackgroundPrefaultThreads);
        UnmapHugeAligned(givenBack, bytes);
        EXPECT_TRUE(Mapped(givenBack, bytes)) << "its thread unmaps it once it stops";
        for (unsigned char* p : maps) {
            ASSERT_TRUE(Mapped(p, bytes, &backed));
            EXPECT_EQ(backed, 0u) << "nothing backed while held";
        }
    }
    ASSERT_TRUE(BackgroundPrefaultsEnd());
    EXPECT_FALSE(Mapped(givenBack, bytes));
    for (int i = 1; i < kBackgroundPrefaultThreads; ++i) {
        ASSERT_TRUE(Mapped(maps[i], bytes, &backed));
        EXPECT_EQ(backed, bytes / Page()) << i;
    }
    ASSERT_TRUE(Mapped(refused, bytes, &backed));
    EXPECT_EQ(backed, 0u) << "the refused request backed nothing";
    EXPECT_TRUE(PrefaultInBackground(refused, bytes)) << "the threads' places are free again";
    ASSERT_TRUE(BackgroundPrefaultsEnd());
    for (size_t i = 1; i < maps.size(); ++i) UnmapHugeAligned(maps[i], bytes);
}

// Pools of a megabyte or more are such mappings: marked for huge pages
// from their first byte to their last, whatever the heap around them did.
TEST(MemoryPrefault, LargePoolsAreHugePageMappings) {
    if (MappingFlags(reinterpret_cast<uintptr_t>(&MappingFlags)).empty()) GTEST_SKIP() << "no VmFlags in /proc/self/smaps";
    {
        FreshPages probe(2 * kHuge / Page());
        ASSERT_NE(probe.base(), nullptr);
        if (madvise(probe.base(), kHuge, MADV_HUGEPAGE) != 0) GTEST_SKIP() << "the system has no huge pages";
    }
    PHandleFreeAll();
    while (PathPoolCount() < 8) PathPoolAlloc(1000);
    const PathLibraryState& st = PathState();
    for (int i = 0; i < PathPoolCount(); ++i) {
        const PathPoolEntry& pool = st.pools[i];
        const auto base = reinterpret_cast<uintptr_t>(pool.base);
        if (pool.capacity < (size_t{1} << 20)) continue;
        EXPECT_TRUE(MarkedHuge(base)) << i;
        EXPECT_TRUE(MarkedHuge(base + pool.capacity)) << i << ": the end marker's page";
    }
    PHandleFreeAll();
    ASSERT_TRUE(BackgroundPrefaultsEnd());
}

}  // namespace iw::test::memory_prefault_test
