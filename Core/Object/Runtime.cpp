#include "Core/Object/Runtime.h"

#include <algorithm>
#include <bit>

namespace iw {

void LiveObjectSet::Erase(uintptr_t key) {
    const uintptr_t address = ~key;
    if (count_ == 0 || (address & (kAlignment - 1)) != 0)
        return;
    Page* page = FindPage(PageKey(address));
    if (!page)
        return;
    uint64_t& word = page->bits[WordOf(address)];
    const uint64_t bit = BitOf(address);
    if (!(word & bit))
        return;
    word &= ~bit;
    --count_;
    for (uint64_t w : page->bits)
        if (w != 0)
            return;
    // The page's last object is gone: its entry leaves the table. Entries
    // after the freed slot whose probe would pass it move back into it, so
    // that every lookup still finds its key before a free slot.
    size_t i = static_cast<size_t>(page - pages_.data());
    for (size_t j = (i + 1) & mask_; pages_[j].key != 0; j = (j + 1) & mask_) {
        const size_t home = SlotOf(pages_[j].key);
        // Distances along the probe order, modulo the table size.
        if (((j - home) & mask_) >= ((j - i) & mask_)) {
            pages_[i] = pages_[j];
            i = j;
        }
    }
    pages_[i] = Page{};
    --pageCount_;
}

LiveObjectSet::Page* LiveObjectSet::AddPage(uintptr_t key) {
    if ((pageCount_ + 1) * 4 > pages_.size() * 3)
        Grow();
    size_t i = SlotOf(key);
    while (pages_[i].key != 0)
        i = (i + 1) & mask_;
    pages_[i].key = key;
    ++pageCount_;
    lastSlot_ = i;
    return &pages_[i];
}

void LiveObjectSet::Grow() {
    std::vector<Page> old = std::move(pages_);
    const size_t size = old.empty() ? size_t{256} : old.size() * 2;
    pages_.assign(size, Page{});
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
    for (const Page& page : old) {
        if (page.key == 0)
            continue;
        size_t i = SlotOf(page.key);
        while (pages_[i].key != 0)
            i = (i + 1) & mask_;
        pages_[i] = page;
    }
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
