#pragma once
// Memory for the large working arrays of the path library (the boolean
// engine's indexes, the pools' own memory), kept from job to job and laid on
// huge pages.
// Fresh memory from the system costs a page fault at its first touch, and a
// large job touching tens of megabytes for the first time spent much of its
// time in those faults: memory here is taken from the system in whole 2 MB
// huge pages (asked for with MADV_HUGEPAGE), which fault once per 2 MB, and
// what a job gives back is handed to the next jobs instead of the system.
// Blocks are kept in power-of-two sizes from 4 KB: those below 2 MB are cut
// from shared 2 MB chunks, larger ones are mapped alone. Smaller requests go
// to operator new.
// What is kept is bounded: ScratchArenaTrim (at the end of every path
// library job, from PathPoolFreeAll) keeps, of each block size, as many
// free blocks as any of the last kScratchArenaJobs jobs had in use at once
// beyond those in use when it began (so a job repeated at one size maps
// nothing new, even where its arrays of different sizes come and go in
// turn), never more than kScratchArenaKeptMaxBytes of blocks of 2 MB and
// up, and of the chunks only one more than the smaller sizes need; the rest
// goes back to the system. A chunk goes back only when none of its blocks
// is in use.
// Thread-safe; blocks are aligned to at least 64 bytes.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace iw {

inline constexpr size_t kScratchArenaMinBytes = size_t{4} << 10;     // smaller requests: operator new
inline constexpr size_t kScratchArenaChunkBytes = size_t{2} << 20;   // one huge page
inline constexpr int kScratchArenaJobs = 8;
inline constexpr size_t kScratchArenaKeptMaxBytes = size_t{128} << 20;
inline constexpr size_t kScratchArenaAlign = 64;

// At least `bytes` of memory, not cleared; std::bad_alloc when the system
// refuses.
void* ScratchAlloc(size_t bytes);
// ScratchAlloc that answers null where it would throw.
void* ScratchTryAlloc(size_t bytes) noexcept;
// Gives back a block of ScratchAlloc with the size it was asked for (null
// is ignored).
void ScratchFree(void* p, size_t bytes) noexcept;
// The end of a job: the free memory kept is cut to the bound described
// above, and the next job's use is measured from what is in use now.
void ScratchArenaTrim() noexcept;
// Gives back every chunk and block with nothing in use (the job history
// is kept).
void ScratchArenaReleaseFree() noexcept;

struct ScratchArenaStats {
    size_t mappedBytes = 0;  // taken from the system and not given back
    size_t inUseBytes = 0;   // in blocks handed out, by their rounded sizes
    size_t peakInUseBytes = 0;  // the most in use at once since the last trim
    size_t chunks = 0;          // 2 MB chunks cut into smaller blocks
    size_t largeBlocks = 0;     // blocks mapped alone, in use or kept
    size_t maps = 0;            // chunks and blocks taken from the system so far
};
ScratchArenaStats ScratchArenaGetStats() noexcept;

// A standard allocator on the arena, for std::vector and the like. The
// elements are constructed as std::allocator constructs them.
template <typename T>
struct ScratchAllocator {
    using value_type = T;
    ScratchAllocator() = default;
    template <typename U>
    ScratchAllocator(const ScratchAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(ScratchAlloc(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { ScratchFree(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const ScratchAllocator<U>&) const noexcept {
        return true;
    }
};

template <typename T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

// Destroys and gives back an array made by ScratchMakeArray.
template <typename T>
struct ScratchArrayDeleter {
    size_t count = 0;
    void operator()(T* p) const noexcept {
        if (!p) return;
        std::destroy_n(p, count);
        ScratchFree(p, count * sizeof(T));
    }
};

template <typename T>
using ScratchArray = std::unique_ptr<T[], ScratchArrayDeleter<T>>;

// An array of n default-initialised T (as new T[n] makes them: trivial
// types are not cleared).
template <typename T>
ScratchArray<T> ScratchMakeArray(size_t n) {
    static_assert(alignof(T) <= kScratchArenaAlign);
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    T* p = static_cast<T*>(ScratchAlloc(n * sizeof(T)));
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
        size_t made = 0;
        try {
            for (; made < n; ++made) ::new (static_cast<void*>(p + made)) T;
        } catch (...) {
            std::destroy_n(p, made);
            ScratchFree(p, n * sizeof(T));
            throw;
        }
    }
    return ScratchArray<T>(p, ScratchArrayDeleter<T>{n});
}

}  // namespace iw
