#include "Core/Object/MemoryPrefault.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
// The request exists from Linux 5.14 on; older headers lack its number.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace iw {

#if defined(__linux__)
namespace {

size_t PageBytes() {
    static const size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<size_t>(page) : size_t{4096};
    }();
    return bytes;
}

// Cleared once the system is found to have no such request (an older
// kernel), so that it is not asked on every call.
std::atomic<bool> gPrefaultKnown{true};

// The end of the highest range of the C library's heap (the memory below
// its break) asked for so far, or the break, where the heap shrank below
// that since. What the heap hands out below it again was backed when first
// used (blocks freed and taken again, as every job after the first takes
// them): asking for it once more would cost a request a block, with nothing
// to gain. Memory above the break (blocks the C library maps for
// themselves, new for each block) is always asked for.
std::atomic<uintptr_t> gHeapAsked{0};

// The heap's break as the C library keeps it (no call to the system), or 0
// where it is not known.
uintptr_t HeapBreak() {
    void* const brk = sbrk(0);
    return brk == reinterpret_cast<void*>(-1) ? 0 : reinterpret_cast<uintptr_t>(brk);
}

// Whether the pages up to last may not be backed yet, by the account above;
// top is the heap's break.
bool MayBeFresh(uintptr_t last, uintptr_t top) {
    if (last > top) return true;
    uintptr_t asked = gHeapAsked.load(std::memory_order_relaxed);
    if (asked > top) asked = top;  // the heap gave memory back
    const bool fresh = last > asked;
    gHeapAsked.store(fresh ? last : asked, std::memory_order_relaxed);
    return fresh;
}

// The end of the heap marked for huge pages so far (see HeapHugePages),
// or the break, where the heap shrank below that since (the system drops
// the mark with the memory).
std::atomic<uintptr_t> gHeapHuge{0};

// Marks the part of span not marked before for huge pages. Most of the
// memory there is still to be touched for the first time: the system backs
// each of those huge pages whole at the first touch, with one fault, where
// it has a huge page to give, and with small pages otherwise.
void MarkHugePages(AddressSpan span, uintptr_t top) {
#ifdef MADV_HUGEPAGE
    uintptr_t marked = gHeapHuge.load(std::memory_order_relaxed);
    if (marked > top) marked = top & ~(kHeapHugePageBytes - 1);
    const uintptr_t begin = std::max(span.begin, marked);
    if (begin >= span.end) {
        gHeapHuge.store(marked, std::memory_order_relaxed);
        return;
    }
    // A refusal leaves small pages, which only costs time; the span is not
    // asked for again either way.
    madvise(reinterpret_cast<void*>(begin), span.end - begin, MADV_HUGEPAGE);
    gHeapHuge.store(span.end, std::memory_order_relaxed);
#else
    (void)span;
    (void)top;
#endif
}

// Whether a request for a fresh private page of this process's own is
// refused as unknown: EINVAL also answers a range that cannot be backed for
// writing (read-only memory, say), which says nothing of other ranges.
bool RequestUnknown() {
    const size_t bytes = PageBytes();
    void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    const bool unknown = madvise(probe, bytes, MADV_POPULATE_WRITE) != 0 && errno == EINVAL;
    munmap(probe, bytes);
    return unknown;
}

}  // namespace
#endif

size_t PrefaultForWrite(void* p, size_t bytes) noexcept {
#if defined(__linux__)
    if (!p || bytes == 0 || !gPrefaultKnown.load(std::memory_order_relaxed)) return 0;
    const uintptr_t page = PageBytes();
    const auto start = reinterpret_cast<uintptr_t>(p);
    // Every page the range reaches into is asked for, those it covers only
    // in part too: writing the range touches them all the same. The end is
    // clipped at the top of the address space, never wrapped round.
    const uintptr_t end = bytes > UINTPTR_MAX - start ? UINTPTR_MAX : start + bytes;
    const uintptr_t first = start & ~(page - 1);
    const uintptr_t last = end > UINTPTR_MAX - (page - 1) ? end & ~(page - 1) : (end + page - 1) & ~(page - 1);
    if (last <= first || (last - first) / page < kPrefaultMinPages) return 0;
    const uintptr_t top = HeapBreak();
    if (!MayBeFresh(last, top)) return 0;
    const size_t whole = last - first;
    // The caller's errno is left as it was.
    const int savedErrno = errno;
    MarkHugePages(HeapHugePages(first, last, top), top);
    size_t asked = whole;
    if (madvise(reinterpret_cast<void*>(first), whole, MADV_POPULATE_WRITE) != 0) {
        // The range is left to the faults (no memory for now, a range not
        // all mapped writable); where the system has no such request at
        // all, none is made again.
        if (errno == EINVAL && RequestUnknown()) gPrefaultKnown.store(false, std::memory_order_relaxed);
        asked = 0;
    }
    errno = savedErrno;
    return asked;
#else
    (void)p;
    (void)bytes;
    return 0;
#endif
}

#if defined(__linux__)
namespace {

uintptr_t RoundToHugePages(size_t bytes) {
    return (static_cast<uintptr_t>(bytes) + kHeapHugePageBytes - 1) & ~(kHeapHugePageBytes - 1);
}

// One slot a thread of PrefaultInBackground: its word holds the mapping's
// base (a huge page boundary, so its low bits are free) with the state in
// the low bits; 0 while the slot is free. The base in the word keeps an
// owner giving back one mapping from stopping a thread on another.
constexpr uintptr_t kSlotBacking = 1;  // the thread is at work
constexpr uintptr_t kSlotRelease = 2;  // the owner gave the mapping back:
                                       // the thread stops and unmaps it

struct BackgroundSlot {
    std::atomic<uintptr_t> word{0};
    // Written by the owner before the thread starts.
    uintptr_t bytes = 0;
};

BackgroundSlot gBackgroundSlots[kBackgroundPrefaultThreads];

// Set by tests (HoldBackgroundPrefaults): threads wait before backing.
std::atomic<bool> gBackgroundHeld{false};

void BackInBackground(BackgroundSlot* slot, uintptr_t base) {
    gBackgroundHeld.wait(true, std::memory_order_acquire);
    const uintptr_t page = PageBytes();
    const uintptr_t end = base + slot->bytes;
    for (uintptr_t at = base; at < end; at += kHeapHugePageBytes) {
        if (slot->word.load(std::memory_order_acquire) != (base | kSlotBacking)) break;
        const uintptr_t next = std::min(end, at + kHeapHugePageBytes);
        if (madvise(reinterpret_cast<void*>(at), next - at, MADV_POPULATE_WRITE) != 0) break;
        // A read of each small page (see PrefaultInBackground); the owner
        // may be writing the same memory, so the reads are atomic ones.
        for (uintptr_t q = at; q < next; q += page) {
            (void)__atomic_load_n(reinterpret_cast<const unsigned char*>(q), __ATOMIC_RELAXED);
        }
    }
    uintptr_t backing = base | kSlotBacking;
    if (!slot->word.compare_exchange_strong(backing, 0, std::memory_order_acq_rel)) {
        // Given back meanwhile: the mapping is this thread's to unmap.
        munmap(reinterpret_cast<void*>(base), slot->bytes);
        slot->word.store(0, std::memory_order_release);
    }
}

bool SeveralProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return false;
    return CPU_COUNT(&set) >= 2;
}

}  // namespace
#endif

void* MapHugeAligned(size_t bytes) noexcept {
#if defined(__linux__)
    if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
    const uintptr_t whole = RoundToHugePages(bytes);
    // Mapped a huge page longer, then trimmed to a huge page boundary at
    // both ends.
    void* const mapped = mmap(nullptr, whole + kHeapHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t base = (start + kHeapHugePageBytes - 1) & ~(kHeapHugePageBytes - 1);
    if (base > start) munmap(mapped, base - start);
    const uintptr_t after = start + whole + kHeapHugePageBytes - (base + whole);
    if (after > 0) munmap(reinterpret_cast<void*>(base + whole), after);
#ifdef MADV_HUGEPAGE
    // A refusal leaves small pages, which only costs time.
    const int savedErrno = errno;
    madvise(reinterpret_cast<void*>(base), whole, MADV_HUGEPAGE);
    errno = savedErrno;
#endif
    return reinterpret_cast<void*>(base);
#else
    return std::aligned_alloc(kHeapHugePageBytes, (bytes + kHeapHugePageBytes - 1) / kHeapHugePageBytes * kHeapHugePageBytes);
#endif
}

bool PrefaultInBackground(void* p, size_t bytes) noexcept {
#if defined(__linux__)
    const auto base = reinterpret_cast<uintptr_t>(p);
    if (!p || (base & (kHeapHugePageBytes - 1)) != 0 || bytes < kBackgroundPrefaultMinBytes) return false;
    if (!gPrefaultKnown.load(std::memory_order_relaxed) || !SeveralProcessors()) return false;
    for (BackgroundSlot& slot : gBackgroundSlots) {
        uintptr_t idle = 0;
        if (!slot.word.compare_exchange_strong(idle, base | kSlotBacking, std::memory_order_acq_rel)) continue;
        slot.bytes = RoundToHugePages(bytes);
        try {
            std::thread(BackInBackground, &slot, base).detach();
        } catch (...) {
            slot.word.store(0, std::memory_order_release);
            return false;
        }
        return true;
    }
    return false;
#else
    (void)p;
    (void)bytes;
    return false;
#endif
}

void UnmapHugeAligned(void* p, size_t bytes) noexcept {
    if (!p) return;
#if defined(__linux__)
    const auto base = reinterpret_cast<uintptr_t>(p);
    for (BackgroundSlot& slot : gBackgroundSlots) {
        uintptr_t backing = base | kSlotBacking;
        // The thread backing this mapping, if it is still at work, unmaps
        // it once it stops.
        if (slot.word.compare_exchange_strong(backing, base | kSlotRelease, std::memory_order_acq_rel)) return;
    }
    munmap(p, RoundToHugePages(bytes));
#else
    (void)bytes;
    std::free(p);
#endif
}

void HoldBackgroundPrefaults(bool held) noexcept {
#if defined(__linux__)
    gBackgroundHeld.store(held, std::memory_order_release);
    if (!held) gBackgroundHeld.notify_all();
#else
    (void)held;
#endif
}

int BackgroundPrefaultsRunning() noexcept {
    int running = 0;
#if defined(__linux__)
    for (const BackgroundSlot& slot : gBackgroundSlots) running += slot.word.load(std::memory_order_acquire) != 0;
#endif
    return running;
}

AddressSpan HeapHugePages(uintptr_t first, uintptr_t last, uintptr_t top) noexcept {
    if (last > top || first >= last) return {};
    const uintptr_t mask = kHeapHugePageBytes - 1;
    if (first > UINTPTR_MAX - mask) return {};
    const uintptr_t begin = (first + mask) & ~mask;
    const uintptr_t end = top & ~mask;
    if (end <= begin) return {};
    return {begin, end};
}

}  // namespace iw
