#include "Core/Object/PtrStack.h"

#include <utility>

namespace iw {

int32_t PtrStack::Push(void* pointer) {
    if (top_ == Capacity()) {
        // A new array with the five new slots null; the held pointers move.
        std::vector<void*> grown(slots_.size() + kGrowth, nullptr);
        for (int32_t i = 1; i <= top_; ++i)
            grown[static_cast<size_t>(i)] = slots_[static_cast<size_t>(i)];
        slots_ = std::move(grown);
    }
    ++top_;
    slots_[static_cast<size_t>(top_)] = pointer;
    return top_;
}

void* PtrStack::Pop() {
    void* pointer = slots_[static_cast<size_t>(top_)];
    if (top_ > 0) {
        slots_[static_cast<size_t>(top_)] = nullptr;
        --top_;
    }
    return pointer;
}

}  // namespace iw
