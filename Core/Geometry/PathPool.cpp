#include "Core/Geometry/PathPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MemoryPrefault.h"
#include "Core/Geometry/PathState.h"

namespace iw {

namespace {

constexpr size_t kHeader = sizeof(PoolBlockHeader);
// Blocks are multiples of 8 bytes so that the records in them, which hold
// pointers, stay aligned.
constexpr size_t kGrain = 8;
constexpr size_t kMaxBlock = 0x40000000;

PoolBlockHeader* HeaderAt(std::byte* p) { return reinterpret_cast<PoolBlockHeader*>(p); }

void WriteHeader(std::byte* at, uint32_t magic, size_t size, PoolBlockHeader* next) {
    PoolBlockHeader* h = HeaderAt(at);
    h->magic = magic;
    h->size = static_cast<uint32_t>(size);
    h->nextFree = next;
}

void* UserArea(PoolBlockHeader* h) { return reinterpret_cast<std::byte*>(h) + kHeader; }

// The bin of a free block larger than every size class: four bins for each
// power of two from 512 bytes up.
size_t PoolBinOf(size_t size) {
    const int top = 63 - __builtin_clzll(size);  // 9 or more
    const size_t quarter = (size >> (top - 2)) & 3;
    return static_cast<size_t>(top - 9) * 4 + quarter;
}

// The first non-empty bin at or above b, or kPoolBinCount.
size_t NextPoolBin(const PathPoolFreeLists& lists, size_t b) {
    for (size_t word = b / 64; word < 2; ++word) {
        const uint64_t bits = b > word * 64 ? lists.binMask[word] & (~uint64_t{0} << (b - word * 64)) : lists.binMask[word];
        if (bits) return word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    }
    return kPoolBinCount;
}

// Puts the free block h (magic and size written) on the list of its size,
// or, when larger than every size class, at the front of its bin.
void PushFreeBlock(PathPoolFreeLists& lists, PoolBlockHeader* h) {
    if (h->size <= kPoolClassBytes) {
        const size_t k = h->size / kGrain - 1;
        h->nextFree = lists.classLists[k];
        lists.classLists[k] = h;
        lists.classMask |= uint64_t{1} << k;
        return;
    }
    const size_t b = PoolBinOf(h->size);
    h->nextFree = lists.bins[b];
    lists.bins[b] = h;
    lists.binMask[b / 64] |= uint64_t{1} << (b % 64);
}

// Hands out the free block h, already taken off its list, for a request of
// s bytes: split when it is at least twice s (the tail goes back to the
// list of its own size), whole otherwise.
void* UseFreeBlock(PathPoolFreeLists& lists, PoolBlockHeader* h, size_t s) {
    const size_t size = h->size;
    if (size >= 2 * s) {
        std::byte* tail = reinterpret_cast<std::byte*>(h) + s;
        WriteHeader(tail, kPoolMagicFree, size - s, nullptr);
        PushFreeBlock(lists, HeaderAt(tail));
        WriteHeader(reinterpret_cast<std::byte*>(h), kPoolMagicInUse, s, nullptr);
        return UserArea(h);
    }
    h->magic = kPoolMagicInUse;
    h->nextFree = nullptr;
    return UserArea(h);
}

// The smallest size class that holds a block of s bytes or more: its first
// block is handed out.
void* TakeFromSizeClasses(PathPoolFreeLists& lists, size_t s) {
    if (s > kPoolClassBytes) return nullptr;
    const uint64_t fitting = lists.classMask & (~uint64_t{0} << (s / kGrain - 1));
    if (fitting == 0) return nullptr;
    const auto k = static_cast<size_t>(__builtin_ctzll(fitting));
    PoolBlockHeader* h = lists.classLists[k];
    if (h->magic != kPoolMagicFree) PHandleRaise(err::kBadPoolBlock);
    lists.classLists[k] = h->nextFree;
    if (!h->nextFree) lists.classMask &= ~(uint64_t{1} << k);
    return UseFreeBlock(lists, h, s);
}

// How many blocks of a request's own bin are looked at before a larger bin
// is used: the bin also holds blocks a little smaller than the request.
constexpr int kPoolBinProbes = 8;

// A block larger than every size class: first fit over the first few
// blocks of the request's own bin, else the first block of the next
// non-empty bin above it (every block there is large enough).
void* TakeFromBins(PathPoolFreeLists& lists, size_t s) {
    if ((lists.binMask[0] | lists.binMask[1]) == 0) return nullptr;
    size_t b = 0;
    if (s > kPoolClassBytes) {
        b = PoolBinOf(s);
        PoolBlockHeader** link = &lists.bins[b];
        int probes = 0;
        for (PoolBlockHeader* h = *link; h && probes < kPoolBinProbes; link = &h->nextFree, h = h->nextFree, ++probes) {
            if (h->magic != kPoolMagicFree) PHandleRaise(err::kBadPoolBlock);
            if (h->size < s) continue;
            *link = h->nextFree;
            if (!lists.bins[b]) lists.binMask[b / 64] &= ~(uint64_t{1} << (b % 64));
            return UseFreeBlock(lists, h, s);
        }
        ++b;
    }
    b = NextPoolBin(lists, b);
    if (b >= kPoolBinCount) return nullptr;
    PoolBlockHeader* h = lists.bins[b];
    if (h->magic != kPoolMagicFree) PHandleRaise(err::kBadPoolBlock);
    lists.bins[b] = h->nextFree;
    if (!h->nextFree) lists.binMask[b / 64] &= ~(uint64_t{1} << (b % 64));
    return UseFreeBlock(lists, h, s);
}

void* CarveFromTail(PathPoolEntry& pool, size_t s) {
    if (pool.capacity - pool.used <= s) return nullptr;
    std::byte* at = pool.base + pool.used;
    if (HeaderAt(at)->magic != kPoolMagicFree) PHandleRaise(err::kBadPoolBlock);
    WriteHeader(at, kPoolMagicInUse, s, nullptr);
    pool.used += s;
    WriteHeader(pool.base + pool.used, kPoolMagicFree, 0, nullptr);
    return UserArea(HeaderAt(at));
}

// Hands the unused tail of a pool that no longer carves to the free lists
// as one free block; the end marker moves to the pool's end. A tail too
// short for a header stays unused.
void RetirePoolTail(PathPoolFreeLists& lists, PathPoolEntry& pool) {
    const size_t rest = pool.capacity - pool.used;
    if (rest < kHeader) return;
    std::byte* at = pool.base + pool.used;
    if (HeaderAt(at)->magic != kPoolMagicFree) PHandleRaise(err::kBadPoolBlock);
    WriteHeader(at, kPoolMagicFree, rest, nullptr);
    pool.used = pool.capacity;
    WriteHeader(pool.base + pool.used, kPoolMagicFree, 0, nullptr);
    PushFreeBlock(lists, HeaderAt(at));
}

// The pools in order of their base addresses, so that the pool holding a
// block is found by halving (every free checks its block's range). Made again whenever a pool is added or all are released.
struct PathPoolOrder {
    int count = 0;
    uintptr_t bases[kMaxPathPools] = {};
    int index[kMaxPathPools] = {};
    // The pool that held the last block looked up (-1: none). Blocks are
    // mostly freed near the ones freed before them, and the pools' ranges
    // never overlap, so when this pool holds the block the search would
    // find no other.
    int lastHit = -1;
    // The block headers lastHit held when it was looked up: from hitBase,
    // fewer than hitSpan bytes on. The pool may have carved on since, so a
    // header past that range is looked up again, never wrongly taken.
    uintptr_t hitBase = 0;
    uintptr_t hitSpan = 0;
    // The pool of the hit before lastHit and its range as taken then: the
    // records of one list (the edges of a loop, split at different times)
    // often come from two pools in turn.
    int priorHit = -1;
    uintptr_t priorBase = 0;
    uintptr_t priorSpan = 0;
};

PathPoolOrder& ThePathPoolOrder() {
    static PathPoolOrder order;
    return order;
}

void SortPathPools() {
    PathLibraryState& st = PathState();
    PathPoolOrder& order = ThePathPoolOrder();
    order.count = st.poolCount;
    order.lastHit = -1;
    order.hitBase = 0;
    order.hitSpan = 0;
    order.priorHit = -1;
    order.priorBase = 0;
    order.priorSpan = 0;
    for (int i = 0; i < st.poolCount; ++i) order.index[i] = i;
    std::sort(order.index, order.index + st.poolCount, [&st](int a, int b) {
        return reinterpret_cast<uintptr_t>(st.pools[a].base) < reinterpret_cast<uintptr_t>(st.pools[b].base);
    });
    for (int i = 0; i < st.poolCount; ++i) order.bases[i] = reinterpret_cast<uintptr_t>(st.pools[order.index[i]].base);
}

// The pool whose carved range holds a block starting at header h, or null.
PathPoolEntry* PoolOf(const std::byte* h) {
    PathLibraryState& st = PathState();
    PathPoolOrder& order = ThePathPoolOrder();
    if (order.count != st.poolCount) SortPathPools();
    // Compared as addresses: h need not point into any pool.
    const auto at = reinterpret_cast<uintptr_t>(h);
    const auto holds = [at](const PathPoolEntry& pool) {
        const auto base = reinterpret_cast<uintptr_t>(pool.base);
        return at >= base && at + kHeader <= base + pool.used;
    };
    if (at - order.hitBase < order.hitSpan) return &st.pools[order.lastHit];
    // The hit before the last one, within its range as taken then (a pool
    // only grows past it), changes places with it.
    if (at - order.priorBase < order.priorSpan) {
        std::swap(order.lastHit, order.priorHit);
        std::swap(order.hitBase, order.priorBase);
        std::swap(order.hitSpan, order.priorSpan);
        return &st.pools[order.lastHit];
    }
    // The last pool starting at or before h is the only candidate.
    const uintptr_t* const first = order.bases;
    const uintptr_t* const after = std::upper_bound(first, first + order.count, at);
    if (after == first) return nullptr;
    const int index = order.index[after - first - 1];
    if (!holds(st.pools[index])) return nullptr;
    order.priorHit = order.lastHit;
    order.priorBase = order.hitBase;
    order.priorSpan = order.hitSpan;
    order.lastHit = index;
    // holds: base <= at and at + kHeader <= base + used, that is at - base
    // <= used - kHeader (a pool's used part always holds a header).
    order.hitBase = reinterpret_cast<uintptr_t>(st.pools[index].base);
    order.hitSpan = st.pools[index].used - kHeader + 1;
    return &st.pools[index];
}

// In line: every free starts with it.
[[gnu::always_inline]] inline PoolBlockHeader* CheckedHeader(void* p) {
    // The range is checked before the header is read: a pointer that is not
    // ours may point anywhere.
    if (!p) PHandleRaise(err::kBadPoolBlock);
    std::byte* h = static_cast<std::byte*>(p) - kHeader;
    // The pool of the last block looked up answers most frees without a
    // call.
    const PathPoolOrder& order = ThePathPoolOrder();
    const bool lastPool = order.count == PathState().poolCount &&
                          reinterpret_cast<uintptr_t>(h) - order.hitBase < order.hitSpan;
    if (!lastPool && !PoolOf(h)) PHandleRaise(err::kBadPoolBlock);
    PoolBlockHeader* header = HeaderAt(h);
    if (header->magic != kPoolMagicInUse) PHandleRaise(err::kBadPoolBlock);
    return header;
}

// Pools of a megabyte or more are mappings of their own on whole huge
// pages, marked for huge pages before anything touches them: a job's first
// touches of fresh pool memory then cost one page fault per 2 MB instead of
// one per 4 KB, and those faults were most of the time of the largest jobs.
// (Taken from the heap, a pool shared its first and last huge pages with
// blocks that had touched them with small pages before, and a huge page
// once touched so keeps its small pages.) Where the system has no huge
// page to give, the pool simply gets small pages.
constexpr size_t kHugePageBytes = size_t{2} << 20;

// The bytes a pool of `capacity` takes from the system.
size_t PoolMemoryBytes(size_t capacity) {
    const size_t bytes = capacity + kHeader;  // the end marker follows the capacity
    if (bytes < kHugePageBytes / 2) return bytes;
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

bool PoolIsMapping(size_t capacity) { return PoolMemoryBytes(capacity) >= kHugePageBytes; }

// Memory for a pool of `capacity` bytes, or null when the system refuses;
// released with FreePoolMemory. A fresh pool of kBackgroundPrefaultMinBytes
// or more is backed by a thread of its own from the start, ahead of the
// job that carves it from the front (PrefaultInBackground).
std::byte* NewPoolMemory(size_t capacity) {
    const size_t bytes = PoolMemoryBytes(capacity);
    if (!PoolIsMapping(capacity)) return static_cast<std::byte*>(std::malloc(bytes));
    void* p = MapHugeAligned(bytes);
    if (p) PrefaultInBackground(p, bytes);
    return static_cast<std::byte*>(p);
}

void FreePoolMemory(std::byte* base, size_t capacity) {
    if (PoolIsMapping(capacity)) {
        UnmapHugeAligned(base, PoolMemoryBytes(capacity));
    } else {
        std::free(base);
    }
}

// Pool memory given back by PathPoolFreeAll, kept for the pools of the
// next jobs: pools are made in the same sizes every time, and memory fresh
// from the system costs a page fault at every first touch. What is kept is
// bounded by the most pool memory any of the last kPathPoolSpareJobs jobs
// used (and by kPathPoolSpareMaxBytes), so a job repeated at one size finds
// all its pools again, while the memory of a large job goes back to the
// system once that many smaller jobs have followed it. At most as many
// blocks as there are pools are kept; nothing here allocates, so releasing
// the pools cannot fail.
struct SparePoolBlock {
    std::byte* base = nullptr;
    size_t capacity = 0;
};

struct SparePoolBlocks {
    SparePoolBlock blocks[kMaxPathPools];
    int count = 0;
    size_t bytes = 0;
    size_t recentJobs[kPathPoolSpareJobs] = {};  // pool bytes of the last jobs
    int nextJob = 0;
    SparePoolBlocks() = default;
    SparePoolBlocks(const SparePoolBlocks&) = delete;
    SparePoolBlocks& operator=(const SparePoolBlocks&) = delete;
    ~SparePoolBlocks() {
        for (int i = 0; i < count; ++i) FreePoolMemory(blocks[i].base, blocks[i].capacity);
    }
};

SparePoolBlocks& TheSparePoolBlocks() {
    static SparePoolBlocks spare;
    return spare;
}

std::byte* TakeSpareBlock(size_t capacity) {
    SparePoolBlocks& spare = TheSparePoolBlocks();
    for (int i = 0; i < spare.count; ++i) {
        if (spare.blocks[i].capacity != capacity) continue;
        std::byte* base = spare.blocks[i].base;
        std::copy(spare.blocks + i + 1, spare.blocks + spare.count, spare.blocks + i);
        --spare.count;
        spare.bytes -= capacity;
        return base;
    }
    return nullptr;
}

// Takes the pools of a job that ended into the spare memory: the job's size
// joins the recent ones, then the job's pools and the older spare blocks,
// smallest first within each, are kept as long as they fit in the bound;
// the rest is freed.
void KeepSparePools(SparePoolBlock* pools, int poolCount) {
    SparePoolBlocks& spare = TheSparePoolBlocks();
    size_t jobBytes = 0;
    for (int i = 0; i < poolCount; ++i) jobBytes += pools[i].capacity;
    if (jobBytes > 0) {
        spare.recentJobs[spare.nextJob] = jobBytes;
        spare.nextJob = (spare.nextJob + 1) % kPathPoolSpareJobs;
    }
    const size_t bound =
        std::min(*std::max_element(std::begin(spare.recentJobs), std::end(spare.recentJobs)), kPathPoolSpareMaxBytes);
    const auto bySize = [](const SparePoolBlock& a, const SparePoolBlock& b) { return a.capacity < b.capacity; };
    SparePoolBlock older[kMaxPathPools];
    const int olderCount = spare.count;
    std::copy(spare.blocks, spare.blocks + olderCount, older);
    std::sort(pools, pools + poolCount, bySize);
    std::sort(older, older + olderCount, bySize);
    spare.count = 0;
    spare.bytes = 0;
    const auto keepOrFree = [&spare, bound](const SparePoolBlock& b) {
        if (spare.count < kMaxPathPools && spare.bytes + b.capacity <= bound) {
            spare.blocks[spare.count++] = b;
            spare.bytes += b.capacity;
        } else {
            FreePoolMemory(b.base, b.capacity);
        }
    };
    std::for_each(pools, pools + poolCount, keepOrFree);
    std::for_each(older, older + olderCount, keepOrFree);
}

// PathPoolAlloc without the abort poll, for a block of s bytes (header
// included, a multiple of kGrain).
void* AllocBlock(size_t s) {
    PathLibraryState& st = PathState();
    if (void* p = TakeFromSizeClasses(st.freeLists, s)) return p;
    if (void* p = TakeFromBins(st.freeLists, s)) return p;
    if (st.carvePool >= 0) {
        if (void* p = CarveFromTail(st.pools[st.carvePool], s)) return p;
    }
    if (st.poolCount >= kMaxPathPools) PHandleRaise(err::kMemory);
    // Pools grow: each one doubles in size up to a ceiling, and past it as
    // long as the job fills its pools with blocks smaller than a pool, up to
    // kPathPoolMaxBytes. A job of any size then needs few pools, and the
    // pool count is bounded by the memory the system gives, not by the
    // table. A block at least as large as the last pool gets a pool of the
    // ceiling's size or its own.
    size_t grown = kPathPoolMinBytes << std::min(st.poolCount, kPathPoolDoublings);
    if (st.poolCount > 0) {
        const size_t last = st.pools[st.poolCount - 1].capacity;
        if (s < last) grown = std::max(grown, std::min(2 * last, kPathPoolMaxBytes));
    }
    const size_t capacity = s > grown ? s : grown;
    std::byte* base = TakeSpareBlock(capacity);
    if (!base) base = NewPoolMemory(capacity);
    if (!base) PHandleRaise(err::kMemory);
    const int index = st.poolCount++;
    PathPoolEntry& pool = st.pools[index];
    pool = PathPoolEntry{};
    pool.base = base;
    pool.capacity = capacity;
    pool.used = s;
    SortPathPools();
    WriteHeader(base, kPoolMagicInUse, s, nullptr);
    WriteHeader(base + s, kPoolMagicFree, 0, nullptr);
    // Only one pool carves: the one with the longer tail keeps carving, the
    // other's tail goes to the free lists.
    if (st.carvePool < 0) {
        st.carvePool = index;
    } else {
        PathPoolEntry& carving = st.pools[st.carvePool];
        if (capacity - s >= carving.capacity - carving.used) {
            RetirePoolTail(st.freeLists, carving);
            st.carvePool = index;
        } else {
            RetirePoolTail(st.freeLists, pool);
        }
    }
    return UserArea(HeaderAt(base));
}

// Runs of small blocks of one size each (see PathPoolAllocRun): blocks
// from next up to end are reserved for the run and not yet handed out; they
// carry no header until they are. Dropped with the pools.
constexpr size_t kRunBlocks = 64;

struct PathPoolRuns {
    std::byte* next[kPoolClassCount] = {};
    std::byte* end[kPoolClassCount] = {};
};

PathPoolRuns& ThePathPoolRuns() {
    static PathPoolRuns runs;
    return runs;
}

// Reserves a new run of blocks of s bytes from the free lists or the
// carving pool's tail; false when neither has room, and no pool is added
// for a run.
bool RefillRun(PathLibraryState& st, PathPoolRuns& runs, size_t k, size_t s) {
    const size_t want = kRunBlocks * s;
    void* p = TakeFromBins(st.freeLists, want);
    if (!p && st.carvePool >= 0) p = CarveFromTail(st.pools[st.carvePool], want);
    if (!p) return false;
    std::byte* at = static_cast<std::byte*>(p) - kHeader;
    const size_t size = HeaderAt(at)->size;
    const size_t blocks = size / s;
    const size_t rest = size - blocks * s;
    // A block a little larger than asked for: what no block of the run
    // can use goes back to the free lists when it can hold a header.
    if (rest >= kHeader) {
        WriteHeader(at + blocks * s, kPoolMagicFree, rest, nullptr);
        PushFreeBlock(st.freeLists, HeaderAt(at + blocks * s));
    }
    // The reserved blocks are marked free until handed out: the memory may
    // hold the headers of an earlier job's blocks, and a stale pointer to
    // one must not pass for a block in use.
    for (size_t i = 0; i < blocks; ++i) HeaderAt(at + i * s)->magic = kPoolMagicFree;
    runs.next[k] = at;
    runs.end[k] = at + blocks * s;
    return true;
}

}  // namespace

void* PathPoolAlloc(size_t bytes) {
    PathPollAbort();
    if (bytes > kMaxBlock) PHandleRaise(err::kMemory);
    return AllocBlock((bytes + kHeader + kGrain - 1) / kGrain * kGrain);
}

void* PathPoolAllocRun(size_t bytes) {
    PathPollAbort();
    if (bytes > kMaxBlock) PHandleRaise(err::kMemory);
    const size_t s = (bytes + kHeader + kGrain - 1) / kGrain * kGrain;
    if (s > kPoolClassBytes) return AllocBlock(s);
    PathLibraryState& st = PathState();
    PathPoolFreeLists& lists = st.freeLists;
    const size_t k = s / kGrain - 1;
    // A freed block of this very size is used first, as PathPoolAlloc
    // would: it is warm in the cache. Its size class is then the smallest
    // that fits.
    if (lists.classMask & (uint64_t{1} << k)) return TakeFromSizeClasses(lists, s);
    PathPoolRuns& runs = ThePathPoolRuns();
    if (runs.next[k] == runs.end[k] && !RefillRun(st, runs, k, s)) {
        // No room for a run: the block is placed as PathPoolAlloc places
        // it, by a new pool if need be.
        return AllocBlock(s);
    }
    std::byte* at = runs.next[k];
    runs.next[k] = at + s;
    WriteHeader(at, kPoolMagicInUse, s, nullptr);
    return UserArea(HeaderAt(at));
}

size_t PathPoolAllocRunBlocks(size_t bytes, void** out, size_t count) {
    PathLibraryState& st = PathState();
    if (st.abortProc && st.abortEnabled) return 0;
    if (bytes > kMaxBlock) return 0;
    const size_t s = (bytes + kHeader + kGrain - 1) / kGrain * kGrain;
    if (s > kPoolClassBytes) return 0;
    PathPoolFreeLists& lists = st.freeLists;
    const size_t k = s / kGrain - 1;
    const uint64_t bit = uint64_t{1} << k;
    PathPoolRuns& runs = ThePathPoolRuns();
    size_t n = 0;
    while (n < count) {
        if (lists.classMask & bit) {
            // What TakeFromSizeClasses does for a block of the list of this
            // very size: it is handed out whole.
            PoolBlockHeader* h = lists.classLists[k];
            if (h->magic != kPoolMagicFree) break;
            lists.classLists[k] = h->nextFree;
            if (!h->nextFree) lists.classMask &= ~bit;
            h->magic = kPoolMagicInUse;
            h->nextFree = nullptr;
            out[n++] = UserArea(h);
            continue;
        }
        // The rest of the run, as far as it serves.
        std::byte* at = runs.next[k];
        const size_t left = static_cast<size_t>(runs.end[k] - at) / s;
        if (left == 0) break;
        const size_t take = std::min(left, count - n);
        for (size_t i = 0; i < take; ++i, at += s) {
            WriteHeader(at, kPoolMagicInUse, s, nullptr);
            out[n++] = UserArea(HeaderAt(at));
        }
        runs.next[k] = at;
    }
    return n;
}

void PathPoolFree(void* p) {
    PoolBlockHeader* header = CheckedHeader(p);
    header->magic = kPoolMagicFree;
    PushFreeBlock(PathState().freeLists, header);
}

void PathPoolFreeBlocks(void* const* blocks, size_t count) {
    PathPoolFreeLists& lists = PathState().freeLists;
    // Blocks of one size class (the usual case: a record's nodes or edges)
    // are pushed on a head kept here and stored before a block of another
    // size, at the end, and before a block that is not found at once (which
    // may raise).
    // classSize is the size of the blocks on head (0 when none is kept), so
    // that a block of the same size joins them after one comparison.
    size_t k = kPoolClassCount;
    size_t classSize = 0;
    PoolBlockHeader* head = nullptr;
    const auto store = [&] {
        if (k == kPoolClassCount) return;
        lists.classLists[k] = head;
        lists.classMask |= uint64_t{1} << k;
        k = kPoolClassCount;
        classSize = 0;
    };
    // The range CheckedHeader answers at once (the pool of the last block
    // looked up), kept here: no pool comes or goes while blocks are freed.
    uintptr_t hitBase = 0;
    uintptr_t hitSpan = 0;
    const auto takeRange = [&] {
        const PathPoolOrder& order = ThePathPoolOrder();
        const bool current = order.count == PathState().poolCount;
        hitBase = order.hitBase;
        hitSpan = current ? order.hitSpan : 0;
    };
    takeRange();
    for (size_t i = 0; i < count; ++i) {
        // Worked out as a number: the block may be null (its header's
        // address then wraps round, beyond every pool) or no pool's.
        const uintptr_t at = reinterpret_cast<uintptr_t>(blocks[i]) - kHeader;
        auto* header = reinterpret_cast<PoolBlockHeader*>(at);
        if (at - hitBase >= hitSpan || header->magic != kPoolMagicInUse) {
            store();
            header = CheckedHeader(blocks[i]);
            takeRange();
        }
        header->magic = kPoolMagicFree;
        const size_t size = header->size;
        if (size == classSize || size <= kPoolClassBytes) {
            if (size != classSize) {
                store();
                k = size / kGrain - 1;
                classSize = size;
                head = lists.classLists[k];
            }
            header->nextFree = head;
            head = header;
            continue;
        }
        store();
        PushFreeBlock(lists, header);
    }
    store();
}

void* PathPoolRealloc(void* p, size_t bytes) {
    PoolBlockHeader* header = CheckedHeader(p);
    const size_t oldBytes = header->size - kHeader;
    void* fresh = PathPoolAlloc(bytes);
    std::memcpy(fresh, p, oldBytes < bytes ? oldBytes : bytes);
    PathPoolFree(p);
    return fresh;
}

void PathPoolFreeAll() {
    PathLibraryState& st = PathState();
    SparePoolBlock pools[kMaxPathPools];
    for (int i = 0; i < st.poolCount; ++i) {
        pools[i] = SparePoolBlock{st.pools[i].base, st.pools[i].capacity};
        st.pools[i] = PathPoolEntry{};
    }
    KeepSparePools(pools, st.poolCount);
    st.poolCount = 0;
    st.carvePool = -1;
    st.freeLists = PathPoolFreeLists{};
    ThePathPoolRuns() = PathPoolRuns{};
    SortPathPools();
}

int PathPoolCount() { return PathState().poolCount; }

size_t PathPoolSpareBytes() { return TheSparePoolBlocks().bytes; }

}  // namespace iw
