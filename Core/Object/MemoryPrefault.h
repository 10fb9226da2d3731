#pragma once
// Backing memory that is about to be written whole in one request to the
// system, instead of one page fault per page at its first touch. Where the
// engine's large jobs run in a fresh process (or grow past what earlier
// jobs left), those first touches are a good part of their time, and the
// system backs a range in one request at well under the cost of faulting
// its pages one by one.
//
// Only for memory that is written to its end right after: what is backed
// here is held from then on, used or not.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>

namespace iw {

// Ranges that reach into fewer pages are left to fault as they are
// touched: the request costs about as much as the faults it saves.
inline constexpr size_t kPrefaultMinPages = 2;

// Asks the system to back every page that [p, p + bytes) reaches into, for
// writing, now: the range is to be written whole, which touches each of
// them (pages already backed are passed over). Ranges of the C library's
// heap that lie below the highest one asked for before are taken to be
// backed (memory freed and handed out again) and are not asked for: a
// request costs a call to the system even where it finds nothing to do.
// A range of the heap that is asked for also has the heap's whole huge
// pages from the range on up to the break (HeapHugePages) marked for huge
// pages, each part of the heap once: the rest of the heap's new memory is
// then backed 2 MB at a time as it is first touched, the range's own
// included.
// Returns the bytes asked for: 0 for a range that reaches into fewer than
// kPrefaultMinPages pages, one taken to be backed, or where the system has
// no such request (it is then not asked again). Nothing is written, and a
// refusal only costs the faults it would have saved.
size_t PrefaultForWrite(void* p, size_t bytes) noexcept;

// The size of the huge pages that PrefaultForWrite marks the heap in (that
// of x86-64; where the system's are larger, fewer of them are whole).
inline constexpr uintptr_t kHeapHugePageBytes = uintptr_t{2} << 20;

// Memory of its own from the system for a large table that a job fills
// from the front: `bytes` (rounded up to whole huge pages) starting on a
// huge page boundary, marked for huge pages before anything touches it, so
// that no small page can keep a huge page of it from being used (as the
// heap's memory, touched by blocks that lay there before, can). Null when
// the system refuses. Given back with UnmapHugeAligned.
void* MapHugeAligned(size_t bytes) noexcept;

// Backs the mapping [p, p + bytes) from MapHugeAligned on a short-lived
// thread of its own while the caller goes on and writes it from the front:
// the thread asks for a huge page at a time, lowest first, and reads each
// small page of it once (some virtual machines fill the process's own
// page tables only at a page's first access from the process, backed or
// not, at a cost near that of a fault; a read on the thread takes that
// off the caller too). The caller never waits for the thread: pages it
// reaches first it backs itself, as it would without. Returns whether a
// thread was started: not for fewer than kBackgroundPrefaultMinBytes,
// where the process may run on one processor only (the thread would only
// take turns with the caller), where kBackgroundPrefaultThreads threads
// are still at work, or where threads cannot be made.
bool PrefaultInBackground(void* p, size_t bytes) noexcept;
inline constexpr size_t kBackgroundPrefaultMinBytes = size_t{4} << 20;
inline constexpr int kBackgroundPrefaultThreads = 4;

// Gives the mapping [p, p + bytes) of MapHugeAligned back to the system:
// at once, or, where a thread of PrefaultInBackground is still backing it,
// by that thread as soon as it has stopped (at its next huge page at the
// latest). Never waits.
void UnmapHugeAligned(void* p, size_t bytes) noexcept;

// Threads of PrefaultInBackground still at work (for tests).
int BackgroundPrefaultsRunning() noexcept;

// For tests: while held, threads of PrefaultInBackground wait before they
// back anything (so they stay at work, their mappings untouched); releasing
// lets them all go on.
void HoldBackgroundPrefaults(bool held) noexcept;

// Addresses [begin, end); empty when end <= begin.
struct AddressSpan {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

// The whole huge pages of the heap that a fresh heap range [first, last)
// marks, the break being at top: from the first huge page boundary at or
// after first up to the last one at or below top. Most first touches there
// are yet to come: the range itself, and past it the top of the heap,
// which the C library hands out from the front and which grows by at
// least its top pad (SetAllocatorThresholds) at a time. Pages that blocks
// in use already touched keep their small pages (the system may gather
// them into huge pages later, as it does for a heap marked whole); the
// huge page that holds first is not marked, as blocks below the range
// touched it. Empty for a range that does not lie below the break.
AddressSpan HeapHugePages(uintptr_t first, uintptr_t last, uintptr_t top) noexcept;

// Room in v for n items that are written right after, every one of them
// (assign, resize, or push_back up to n): reserved where v has less room,
// and the new storage past v's items backed at once. Storage v already had
// is not asked for again.
template <class Vector>
void ReserveWritten(Vector& v, size_t n) {
    if (n <= v.capacity()) return;
    v.reserve(n);
    PrefaultForWrite(v.data() + v.size(), (n - v.size()) * sizeof(typename Vector::value_type));
}

// Frees the storage of MakePrefaultedArray.
struct PrefaultedArrayFree {
    template <class T>
    void operator()(T* items) const noexcept {
        ::operator delete(static_cast<void*>(items));
    }
};

template <class T>
using PrefaultedArray = std::unique_ptr<T[], PrefaultedArrayFree>;

// n items default-initialised, as new T[n] makes them (member initializers
// run, other members left as they are), their storage backed at once
// first: for arrays whose construction writes every item. Items are not
// destroyed, so only for types whose destructor does nothing.
template <class T>
PrefaultedArray<T> MakePrefaultedArray(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>, "the items are freed without being destroyed");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "plain operator new aligns the items");
    static_assert(std::is_nothrow_default_constructible_v<T>, "the storage is not freed on a throw");
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    void* const storage = ::operator new(n * sizeof(T));
    PrefaultForWrite(storage, n * sizeof(T));
    T* const items = static_cast<T*>(storage);
    std::uninitialized_default_construct_n(items, n);
    return PrefaultedArray<T>(items);
}

// For a vector filled by push_back, where the next push_back would grow
// it: moves its items into storage with twice the room (at least 16 items),
// the part they are moved into backed at once, as the move writes it whole.
template <class Vector>
void GrowForPush(Vector& v) {
    Vector grown;
    grown.reserve(v.capacity() > 8 ? 2 * v.capacity() : 16);
    PrefaultForWrite(grown.data(), v.size() * sizeof(typename Vector::value_type));
    grown.insert(grown.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    v.swap(grown);
}

}  // namespace iw
