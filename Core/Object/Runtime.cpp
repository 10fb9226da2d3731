#include "Core/Object/Runtime.h"

#include <algorithm>
#include <bit>

namespace iw {

void LiveObjectSet::Erase(uintptr_t key) {
    const uintptr_t address = ~key;
    if (count_ == 0 || (address & (kAlignment - 1)) != 0)
        return;
    size_t i = FindSlot(PageKey(address));
    if (i == kNoSlot)
        return;
    uint64_t& word = bits_[i].words[WordOf(address)];
    const uint64_t bit = BitOf(address);
    if (!(word & bit))
        return;
    word &= ~bit;
    --count_;
    for (uint64_t w : bits_[i].words)
        if (w != 0)
            return;
    // The page's last object is gone: its entry leaves the table. Entries
    // after the freed slot whose probe would pass it move back into it, so
    // that every lookup still finds its key before a free slot.
    for (size_t j = (i + 1) & mask_; keys_[j] != 0; j = (j + 1) & mask_) {
        const size_t home = SlotOf(keys_[j]);
        // Distances along the probe order, modulo the table size.
        if (((j - home) & mask_) >= ((j - i) & mask_)) {
            keys_[i] = keys_[j];
            bits_[i] = bits_[j];
            i = j;
        }
    }
    keys_[i] = 0;
    bits_[i] = PageBits{};
    --pageCount_;
    ++layout_;
}

size_t LiveObjectSet::AddPage(uintptr_t key) {
    if ((pageCount_ + 1) * 4 > keys_.size() * 3)
        Grow();
    size_t i = SlotOf(key);
    while (keys_[i] != 0)
        i = (i + 1) & mask_;
    keys_[i] = key;
    ++pageCount_;
    memo_[key & (kMemoEntries - 1)] = PageMemo{key, i, layout_};
    return i;
}

void LiveObjectSet::Grow() {
    std::vector<uintptr_t> oldKeys = std::move(keys_);
    std::vector<PageBits> oldBits = std::move(bits_);
    const size_t size = oldKeys.empty() ? size_t{256} : oldKeys.size() * 2;
    keys_.assign(size, 0);
    bits_.assign(size, PageBits{});
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
    ++layout_;
    for (size_t k = 0; k < oldKeys.size(); ++k) {
        if (oldKeys[k] == 0)
            continue;
        size_t i = SlotOf(oldKeys[k]);
        while (keys_[i] != 0)
            i = (i + 1) & mask_;
        keys_[i] = oldKeys[k];
        bits_[i] = oldBits[k];
    }
}

// Zero before any dynamic initialisation runs, so that a static initialiser
// of another file may already ask for the runtime.
std::atomic<Runtime*> Runtime::instance_{nullptr};

Runtime& Runtime::Create() {
    // Deliberately never destroyed: objects released while the process ends
    // (statics of other subsystems) still unregister themselves here.
    static Runtime* const runtime = new Runtime();
    instance_.store(runtime, std::memory_order_release);
    return *runtime;
}

size_t Runtime::NextStateSlot() {
    static size_t next = 0;
    return next++;
}

void Runtime::AddState(size_t slot, std::unique_ptr<RuntimeState> state) {
    if (slot >= bySlot_.size())
        bySlot_.resize(slot + 1, nullptr);
    bySlot_[slot] = state.get();
    states_.emplace_back(slot, std::move(state));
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
        bySlot_[states_.back().first] = nullptr;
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
