// Counts the program's heap allocations (malloc, which operator new takes
// too), so that the drawing benchmarks can report how many a shape takes in
// the steady state. The C library's own allocator does the work.
#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" void* __libc_malloc(std::size_t size);

namespace {
std::atomic<uint64_t> gAllocations{0};
}

uint64_t benchAllocations() { return gAllocations.load(std::memory_order_relaxed); }

extern "C" void* malloc(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
