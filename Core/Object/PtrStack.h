#pragma once
// PtrStack: a growable last-in first-out stack of plain pointers that it
// does not own. Slot 0 is never used: the array holds capacity + 1 slots and
// the top index is the number of pointers held. A new stack has capacity 5;
// a push onto a full stack first grows it by 5 slots. Popping an empty stack
// answers slot 0 (null) and leaves it empty.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iw {

class PtrStack {
public:
    static constexpr int32_t kInitialCapacity = 5;
    static constexpr int32_t kGrowth = 5;

    PtrStack() : slots_(static_cast<size_t>(kInitialCapacity) + 1, nullptr) {}
    PtrStack(const PtrStack&) = delete;
    PtrStack& operator=(const PtrStack&) = delete;

    // Stores the pointer above the top, growing the array by 5 slots when
    // it is full; answers the new top index.
    int32_t Push(void* pointer);
    // The pointer at the top, its slot cleared; null when empty.
    void* Pop();
    // The number of pointers held.
    int32_t Count() const { return top_; }
    int32_t Capacity() const { return static_cast<int32_t>(slots_.size()) - 1; }

private:
    std::vector<void*> slots_;
    int32_t top_ = 0;
};

}  // namespace iw
