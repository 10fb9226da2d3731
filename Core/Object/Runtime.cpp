#include "Core/Object/Runtime.h"

#include <algorithm>
#include <bit>

namespace iw {

void LiveObjectSet::Erase(uintptr_t key) {
    if (count_ == 0)
        return;
    size_t i = SlotOf(key);
    while (slots_[i] != key) {
        if (slots_[i] == 0)
            return;
        i = (i + 1) & mask_;
    }
    // Entries after the freed slot whose probe would pass it move back into
    // it, so that every lookup still finds its key before a free slot.
    for (size_t j = (i + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
        const size_t home = SlotOf(slots_[j]);
        // Distances along the probe order, modulo the table size.
        if (((j - home) & mask_) >= ((j - i) & mask_)) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = 0;
    --count_;
}

void LiveObjectSet::Grow() {
    std::vector<uintptr_t> old = std::move(slots_);
    const size_t size = old.empty() ? size_t{1024} : old.size() * 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
    count_ = 0;
    for (uintptr_t key : old)
        if (key != 0)
            Insert(key);
}

Runtime& Runtime::Get() {
    // Deliberately never destroyed: objects released while the process ends
    // (statics of other subsystems) still unregister themselves here.
    static Runtime* const runtime = new Runtime();
    return *runtime;
}

RuntimeState* Runtime::FindState(const void* key) const {
    for (const auto& [k, s] : states_)
        if (k == key)
            return s.get();
    return nullptr;
}

void Runtime::AddState(const void* key, std::unique_ptr<RuntimeState> state) {
    states_.emplace_back(key, std::move(state));
}

void Runtime::AddResetHook(void (*hook)()) {
    if (std::find(resetHooks_.begin(), resetHooks_.end(), hook) == resetHooks_.end())
        resetHooks_.push_back(hook);
}

void Runtime::Reset() {
    // Destroy last-created first: a later state may hold objects of an
    // earlier one (an intern table holding names of the name table). A state
    // destructor may itself touch the runtime, so take each one out first.
    while (!states_.empty()) {
        std::unique_ptr<RuntimeState> s = std::move(states_.back().second);
        states_.pop_back();
        s.reset();
    }
    for (auto it = resetHooks_.rbegin(); it != resetHooks_.rend(); ++it)
        (*it)();
    currentDocContext = nullptr;
    editionCode = 0;
    rightToLeftEdition = false;
    systemCharset = 0;
    outOfMemoryHandlerInstalled = false;
    firstAllocFailureSeen = false;
    allocFailureHook = nullptr;
}

}  // namespace iw
