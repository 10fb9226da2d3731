#include "Core/Other/ScratchArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define IW_SCRATCH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IW_SCRATCH_ASAN 1
#endif
#endif
#ifdef IW_SCRATCH_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace iw {

namespace {

constexpr int kMinClass = 12;    // 4 KB
constexpr int kChunkClass = 21;  // 2 MB: blocks this size and larger are mapped alone
constexpr int kClassCount = 64;
constexpr size_t kChunk = kScratchArenaChunkBytes;
static_assert(size_t{1} << kMinClass == kScratchArenaMinBytes);
static_assert(size_t{1} << kChunkClass == kChunk);

// Under AddressSanitizer the memory no block in use covers (free blocks
// past their link, the uncut rest of a chunk, a block past the bytes asked
// for) is poisoned, so that reads and writes there are reported as they
// are for the C library's memory.
void Poison([[maybe_unused]] const void* p, [[maybe_unused]] size_t n) {
#ifdef IW_SCRATCH_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#endif
}

void Unpoison([[maybe_unused]] const void* p, [[maybe_unused]] size_t n) {
#ifdef IW_SCRATCH_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

int ClassOf(size_t bytes) {
    const int k = 64 - __builtin_clzll(bytes - 1);  // the smallest power of two >= bytes
    return std::max(k, kMinClass);
}

// `size` bytes (a multiple of kChunk) on a kChunk boundary, with the system
// asked to back them with huge pages; null when it refuses memory. A
// refused huge page leaves small pages, which only costs time.
std::byte* MapAligned(size_t size) {
    const size_t span = size + kChunk;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kChunk - 1) & ~(uintptr_t{kChunk} - 1);
    const size_t head = aligned - start;
    const size_t tail = span - head - size;
    if (head) munmap(raw, head);
    if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* p = reinterpret_cast<std::byte*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void Unmap(std::byte* p, size_t size) {
    // The shadow of unmapped memory must not keep its poison: the system may
    // map the range again for anything.
    Unpoison(p, size);
    munmap(p, size);
}

struct FreeBlock {
    FreeBlock* next;
};

// A 2 MB chunk cut into blocks below 2 MB, and how many of them are in use.
struct Chunk {
    std::byte* base = nullptr;
    size_t live = 0;
};

struct Arena {
    std::mutex lock;
    FreeBlock* free[kClassCount] = {};
    size_t freeCount[kClassCount] = {};
    std::vector<Chunk> chunks;  // by base address
    std::byte* cut = nullptr;   // the uncut rest of the last chunk: cut to cutEnd
    std::byte* cutEnd = nullptr;
    size_t mapped = 0;
    size_t inUse = 0;
    size_t peak = 0;  // the most in use since the last trim
    size_t largeBlocks = 0;
    size_t maps = 0;
    // Blocks in use by size class, the most at once since the last trim,
    // and how many were in use then.
    size_t live[kClassCount] = {};
    size_t jobPeak[kClassCount] = {};
    size_t jobStartLive[kClassCount] = {};
    // The blocks of each class the last jobs took beyond those in use when
    // they began: what the next jobs are kept.
    size_t recentNeed[kScratchArenaJobs][kClassCount] = {};
    int nextJob = 0;

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    // Memory still in use at exit (a kept array of a static) stays mapped
    // until the process ends.
    ~Arena() = default;

    Chunk* ChunkOf(const void* p) {
        const auto at = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kChunk} - 1);
        const auto it = std::lower_bound(chunks.begin(), chunks.end(), at, [](const Chunk& c, uintptr_t a) {
            return reinterpret_cast<uintptr_t>(c.base) < a;
        });
        return it != chunks.end() && reinterpret_cast<uintptr_t>(it->base) == at ? &*it : nullptr;
    }

    void Push(std::byte* p, int k) {
        const size_t size = size_t{1} << k;
        Poison(p, size);
        Unpoison(p, sizeof(FreeBlock));
        auto* b = reinterpret_cast<FreeBlock*>(p);
        b->next = free[k];
        free[k] = b;
        ++freeCount[k];
    }

    std::byte* Pop(int k) {
        FreeBlock* b = free[k];
        if (!b) return nullptr;
        free[k] = b->next;
        --freeCount[k];
        return reinterpret_cast<std::byte*>(b);
    }

    // The uncut rest of the last chunk, in blocks of falling powers of two,
    // goes to the free lists.
    void RetireCut() {
        while (cut && cutEnd - cut >= static_cast<ptrdiff_t>(kScratchArenaMinBytes)) {
            const int k = 63 - __builtin_clzll(static_cast<uint64_t>(cutEnd - cut));
            Push(cut, k);
            cut += size_t{1} << k;
        }
        cut = cutEnd = nullptr;
    }

    // A block of class k (below kChunkClass) cut from the last chunk or a
    // new one; null when the system refuses memory.
    std::byte* Cut(int k) {
        const size_t size = size_t{1} << k;
        if (!cut || static_cast<size_t>(cutEnd - cut) < size) {
            // The chunk's record is made first: a refused vector leaves
            // nothing mapped.
            chunks.reserve(chunks.size() + 1);
            std::byte* base = MapAligned(kChunk);
            if (!base) return nullptr;
            ++maps;
            Poison(base, kChunk);
            mapped += kChunk;
            const auto pos = std::lower_bound(chunks.begin(), chunks.end(), base,
                                              [](const Chunk& c, const std::byte* b) { return c.base < b; });
            chunks.insert(pos, Chunk{base, 0});
            RetireCut();
            cut = base;
            cutEnd = base + kChunk;
        }
        std::byte* p = cut;
        cut += size;
        return p;
    }

    void* Take(size_t bytes) {
        const int k = ClassOf(bytes);
        if (k >= kClassCount - 1) return nullptr;
        const size_t size = size_t{1} << k;
        std::lock_guard<std::mutex> hold(lock);
        std::byte* p = Pop(k);
        if (!p) {
            if (k >= kChunkClass) {
                p = MapAligned(size);
                if (!p) return nullptr;
                ++maps;
                mapped += size;
                ++largeBlocks;
            } else {
                p = Cut(k);
                if (!p) return nullptr;
            }
        }
        if (k < kChunkClass) ++ChunkOf(p)->live;
        inUse += size;
        peak = std::max(peak, inUse);
        jobPeak[k] = std::max(jobPeak[k], ++live[k]);
        Unpoison(p, bytes);
        Poison(p + bytes, size - bytes);
        return p;
    }

    void Give(void* p, size_t bytes) {
        const int k = ClassOf(bytes);
        std::lock_guard<std::mutex> hold(lock);
        if (k < kChunkClass) --ChunkOf(p)->live;
        --live[k];
        inUse -= size_t{1} << k;
        Push(static_cast<std::byte*>(p), k);
    }

    // Gives back free memory beyond need[k] free blocks of each class k
    // (none kept with need null): the large blocks beyond their class's
    // need, then the largest of the rest while they hold more than
    // kScratchArenaKeptMaxBytes, then the chunks with no block in use while
    // the free memory of the chunks holds more than one chunk beyond what
    // the smaller classes need. (Free blocks in chunks that also hold a
    // block in use cannot go back.)
    void ReleaseBeyond(const size_t* need) {
        const auto unmapLarge = [this](int k) {
            std::byte* p = Pop(k);
            Unmap(p, size_t{1} << k);
            mapped -= size_t{1} << k;
            --largeBlocks;
        };
        size_t largeFree = 0;
        for (int k = kChunkClass; k < kClassCount - 1; ++k) {
            while (free[k] && freeCount[k] > (need ? need[k] : 0)) unmapLarge(k);
            largeFree += freeCount[k] << k;
        }
        for (int k = kClassCount - 2; k >= kChunkClass && largeFree > kScratchArenaKeptMaxBytes; --k) {
            while (free[k] && largeFree > kScratchArenaKeptMaxBytes) {
                unmapLarge(k);
                largeFree -= size_t{1} << k;
            }
        }
        size_t smallNeed = 0;
        size_t smallFree = cut ? static_cast<size_t>(cutEnd - cut) : 0;
        for (int k = kMinClass; k < kChunkClass; ++k) {
            smallNeed += need ? need[k] << k : 0;
            smallFree += freeCount[k] << k;
        }
        const size_t smallKeep = need ? smallNeed + kChunk : 0;
        if (smallFree <= smallKeep) return;
        // The chunks to give back: unused, the last cut one too (its uncut
        // rest is then dropped).
        std::vector<Chunk> kept;
        std::vector<std::byte*> dropped;
        try {
            kept.reserve(chunks.size());
            dropped.reserve(chunks.size());
        } catch (...) {
            return;  // nothing is given back this time
        }
        for (const Chunk& c : chunks) {
            if (c.live == 0 && smallFree >= smallKeep + kChunk) {
                dropped.push_back(c.base);
                mapped -= kChunk;
                smallFree -= kChunk;
            } else {
                kept.push_back(c);
            }
        }
        if (dropped.empty()) return;
        const auto isDropped = [&dropped](const void* p) {
            const auto at = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kChunk} - 1);
            return std::binary_search(dropped.begin(), dropped.end(), reinterpret_cast<std::byte*>(at));
        };
        if (cut && isDropped(cutEnd - 1)) cut = cutEnd = nullptr;
        for (int k = kMinClass; k < kChunkClass; ++k) {
            FreeBlock** link = &free[k];
            while (FreeBlock* b = *link) {
                if (isDropped(b)) {
                    *link = b->next;
                    --freeCount[k];
                } else {
                    link = &b->next;
                }
            }
        }
        for (std::byte* base : dropped) Unmap(base, kChunk);
        chunks.swap(kept);
    }
};

Arena& TheArena() {
    static Arena* arena = new Arena;  // never destroyed: blocks may be freed during exit
    return *arena;
}

}  // namespace

void* ScratchTryAlloc(size_t bytes) noexcept {
    if (bytes < kScratchArenaMinBytes) return ::operator new(bytes, std::nothrow);
    try {
        return TheArena().Take(bytes);
    } catch (...) {
        return nullptr;
    }
}

void* ScratchAlloc(size_t bytes) {
    if (bytes < kScratchArenaMinBytes) return ::operator new(bytes);
    void* p = TheArena().Take(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

void ScratchFree(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (bytes < kScratchArenaMinBytes) {
        ::operator delete(p);
        return;
    }
    TheArena().Give(p, bytes);
}

void ScratchArenaTrim() noexcept {
    Arena& a = TheArena();
    std::lock_guard<std::mutex> hold(a.lock);
    size_t* const job = a.recentNeed[a.nextJob];
    for (int k = 0; k < kClassCount; ++k) job[k] = a.jobPeak[k] - std::min(a.jobPeak[k], a.jobStartLive[k]);
    a.nextJob = (a.nextJob + 1) % kScratchArenaJobs;
    size_t need[kClassCount] = {};
    for (const size_t* recent : a.recentNeed) {
        for (int k = 0; k < kClassCount; ++k) need[k] = std::max(need[k], recent[k]);
    }
    a.ReleaseBeyond(need);
    a.peak = a.inUse;
    for (int k = 0; k < kClassCount; ++k) a.jobPeak[k] = a.jobStartLive[k] = a.live[k];
}

void ScratchArenaReleaseFree() noexcept {
    Arena& a = TheArena();
    std::lock_guard<std::mutex> hold(a.lock);
    a.ReleaseBeyond(nullptr);
}

ScratchArenaStats ScratchArenaGetStats() noexcept {
    Arena& a = TheArena();
    std::lock_guard<std::mutex> hold(a.lock);
    return ScratchArenaStats{a.mapped, a.inUse, a.peak, a.chunks.size(), a.largeBlocks, a.maps};
}

}  // namespace iw
