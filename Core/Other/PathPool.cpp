#include "Core/Other/PathPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Other/PathState.h"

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

// Puts the free block h (magic and size written) on the list of its size,
// or, when larger than every size class, at the front of the first-fit
// list.
void PushFreeBlock(PathPoolEntry& pool, PoolBlockHeader* h) {
    if (h->size <= kPoolClassBytes) {
        const size_t k = h->size / kGrain - 1;
        h->nextFree = pool.classLists[k];
        pool.classLists[k] = h;
        pool.classMask |= uint64_t{1} << k;
        return;
    }
    h->nextFree = pool.freeList;
    pool.freeList = h;
    pool.freeBound = std::max<size_t>(pool.freeBound, h->size);
    // The new first block keeps the known small prefix small, or ends it.
    if (pool.scanFrom && h->size >= pool.scanBelow) pool.scanFrom = nullptr;
}

// The smallest size class that holds a block of s bytes or more: its first
// block is handed out, split when it is at least twice s (the tail goes to
// the list of its own size).
void* TakeFromSizeClasses(PathPoolEntry& pool, size_t s) {
    if (s > kPoolClassBytes) return nullptr;
    const uint64_t fitting = pool.classMask & (~uint64_t{0} << (s / kGrain - 1));
    if (fitting == 0) return nullptr;
    const auto k = static_cast<size_t>(__builtin_ctzll(fitting));
    PoolBlockHeader* h = pool.classLists[k];
    if (h->magic != kPoolMagicFree) PHandleRaise(err::kBadPoolBlock);
    pool.classLists[k] = h->nextFree;
    if (!h->nextFree) pool.classMask &= ~(uint64_t{1} << k);
    const size_t size = h->size;
    if (size >= 2 * s) {
        std::byte* tail = reinterpret_cast<std::byte*>(h) + s;
        WriteHeader(tail, kPoolMagicFree, size - s, nullptr);
        PushFreeBlock(pool, HeaderAt(tail));
        WriteHeader(reinterpret_cast<std::byte*>(h), kPoolMagicInUse, s, nullptr);
        return UserArea(h);
    }
    h->magic = kPoolMagicInUse;
    h->nextFree = nullptr;
    return UserArea(h);
}

// First fit over the blocks larger than every size class. The walk is
// skipped when the pool's bound says no free block is large enough; a walk
// that finds none sets the bound to the largest block it passed, so
// requests that cannot fit do not walk the list again.
// The walk also starts past the blocks known to be too small: a request at
// least as large as the last one starts where that one was served.
void* TakeFromFreeList(PathPoolEntry& pool, size_t s) {
    if (s > pool.freeBound) return nullptr;
    const bool resume = pool.scanFrom && s >= pool.scanBelow;
    size_t largest = 0;
    PoolBlockHeader** link = resume ? pool.scanFrom : &pool.freeList;
    for (PoolBlockHeader* h = *link; h; link = &h->nextFree, h = h->nextFree) {
        if (h->magic != kPoolMagicFree) PHandleRaise(err::kBadPoolBlock);
        largest = std::max<size_t>(largest, h->size);
        if (h->size >= s) {
            // The blocks before this one are all smaller than s.
            pool.scanFrom = link;
            pool.scanBelow = s;
        }
        if (h->size >= 2 * s) {
            std::byte* tail = reinterpret_cast<std::byte*>(h) + s;
            const size_t rest = h->size - s;
            if (rest > kPoolClassBytes) {
                // The tail stays on the list in the place of the old block.
                WriteHeader(tail, kPoolMagicFree, rest, h->nextFree);
                *link = HeaderAt(tail);
            } else {
                *link = h->nextFree;
                WriteHeader(tail, kPoolMagicFree, rest, nullptr);
                PushFreeBlock(pool, HeaderAt(tail));
            }
            WriteHeader(reinterpret_cast<std::byte*>(h), kPoolMagicInUse, s, nullptr);
            return UserArea(h);
        }
        if (h->size >= s) {
            *link = h->nextFree;
            h->magic = kPoolMagicInUse;
            h->nextFree = nullptr;
            return UserArea(h);
        }
    }
    // Skipped blocks are smaller than scanBelow.
    pool.freeBound = resume ? std::max<size_t>(largest, pool.scanBelow - 1) : largest;
    return nullptr;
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

// The pools in order of their base addresses, so that the pool holding a
// block is found by halving (every free asks, and large jobs run up to 60
// pools). Made again whenever a pool is added or all are released.
struct PathPoolOrder {
    int count = 0;
    uintptr_t bases[kMaxPathPools] = {};
    int index[kMaxPathPools] = {};
};

PathPoolOrder& ThePathPoolOrder() {
    static PathPoolOrder order;
    return order;
}

void SortPathPools() {
    PathLibraryState& st = PathState();
    PathPoolOrder& order = ThePathPoolOrder();
    order.count = st.poolCount;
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
    // The last pool starting at or before h is the only candidate.
    const uintptr_t* const first = order.bases;
    const uintptr_t* const after = std::upper_bound(first, first + order.count, at);
    if (after == first) return nullptr;
    PathPoolEntry& pool = st.pools[order.index[after - first - 1]];
    const auto base = reinterpret_cast<uintptr_t>(pool.base);
    if (at >= base && at + kHeader <= base + pool.used) return &pool;
    return nullptr;
}

PoolBlockHeader* CheckedHeader(void* p) {
    // The range is checked before the header is read: a pointer that is not
    // ours may point anywhere.
    if (!p) PHandleRaise(err::kBadPoolBlock);
    std::byte* h = static_cast<std::byte*>(p) - kHeader;
    if (!PoolOf(h)) PHandleRaise(err::kBadPoolBlock);
    PoolBlockHeader* header = HeaderAt(h);
    if (header->magic != kPoolMagicInUse) PHandleRaise(err::kBadPoolBlock);
    return header;
}

// Pool memory given back by PathPoolFreeAll, kept (up to kSpareBytes) for
// the pools of the next job: pools are made in the same sizes every time,
// and memory fresh from the system costs a page fault at every first touch
// (about a tenth of a large boolean or stroke).
struct SparePoolBlocks {
    std::vector<std::pair<std::byte*, size_t>> blocks;  // base, capacity
    size_t bytes = 0;
    SparePoolBlocks() = default;
    SparePoolBlocks(const SparePoolBlocks&) = delete;
    SparePoolBlocks& operator=(const SparePoolBlocks&) = delete;
    ~SparePoolBlocks() {
        for (const auto& b : blocks) std::free(b.first);
    }
};

constexpr size_t kSpareBytes = size_t{32} << 20;

SparePoolBlocks& TheSparePoolBlocks() {
    static SparePoolBlocks spare;
    return spare;
}

std::byte* TakeSpareBlock(size_t capacity) {
    SparePoolBlocks& spare = TheSparePoolBlocks();
    for (size_t i = 0; i < spare.blocks.size(); ++i) {
        if (spare.blocks[i].second != capacity) continue;
        std::byte* base = spare.blocks[i].first;
        spare.blocks.erase(spare.blocks.begin() + static_cast<std::ptrdiff_t>(i));
        spare.bytes -= capacity;
        return base;
    }
    return nullptr;
}

}  // namespace

void* PathPoolAlloc(size_t bytes) {
    PathPollAbort();
    if (bytes > kMaxBlock) PHandleRaise(err::kMemory);
    const size_t s = (bytes + kHeader + kGrain - 1) / kGrain * kGrain;
    PathLibraryState& st = PathState();
    for (int i = 0; i < st.poolCount; ++i) {
        if (void* p = TakeFromSizeClasses(st.pools[i], s)) return p;
        if (void* p = TakeFromFreeList(st.pools[i], s)) return p;
        if (void* p = CarveFromTail(st.pools[i], s)) return p;
    }
    if (st.poolCount >= kMaxPathPools) PHandleRaise(err::kMemory);
    // Pools grow: each one doubles in size up to a ceiling, so the 60 pools
    // hold the working sets of large jobs (a crossing-rich boolean of a few
    // thousand vertices splits into millions of edges) and few pools are
    // searched by every request.
    const size_t grown = kPathPoolMinBytes << std::min(st.poolCount, kPathPoolDoublings);
    const size_t capacity = s > grown ? s : grown;
    std::byte* base = TakeSpareBlock(capacity);
    if (!base) base = static_cast<std::byte*>(std::malloc(capacity + kHeader));
    if (!base) PHandleRaise(err::kMemory);
    PathPoolEntry& pool = st.pools[st.poolCount++];
    pool = PathPoolEntry{};
    pool.base = base;
    pool.capacity = capacity;
    pool.used = s;
    SortPathPools();
    WriteHeader(base, kPoolMagicInUse, s, nullptr);
    WriteHeader(base + s, kPoolMagicFree, 0, nullptr);
    return UserArea(HeaderAt(base));
}

void PathPoolFree(void* p) {
    PoolBlockHeader* header = CheckedHeader(p);
    PathPoolEntry* pool = PoolOf(reinterpret_cast<std::byte*>(header));
    header->magic = kPoolMagicFree;
    PushFreeBlock(*pool, header);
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
    SparePoolBlocks& spare = TheSparePoolBlocks();
    for (int i = 0; i < st.poolCount; ++i) {
        const size_t capacity = st.pools[i].capacity;
        if (spare.bytes + capacity <= kSpareBytes) {
            spare.blocks.emplace_back(st.pools[i].base, capacity);
            spare.bytes += capacity;
        } else {
            std::free(st.pools[i].base);
        }
        st.pools[i] = PathPoolEntry{};
    }
    st.poolCount = 0;
    SortPathPools();
}

int PathPoolCount() { return PathState().poolCount; }

}  // namespace iw
