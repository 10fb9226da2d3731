#include "Core/Object/Runtime.h"

#include <algorithm>

namespace iw {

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
