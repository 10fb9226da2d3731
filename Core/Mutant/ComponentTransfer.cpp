// The host's component objects: references, the list enumerators and the
// transfer made from a function.
#include "Core/Mutant/ComponentTransfer.h"

#include <cstring>

#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Object/ExceptionRec.h"

namespace iw {

uint32_t ComponentUnknown::Release() {
    // The new count goes into a local because refs_ can no longer be read once the object has
    // deleted itself.
    const uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

// A non-zero code from the component is raised as an exception with that code. The buffer starts
// zeroed, so a component that succeeds without writing gives an empty name.
std::string ComponentName(EnumeratedComponent& component) {
    char buffer[kComponentNameBytes] = {};
    if (const int32_t code = component.GetName(sizeof buffer, buffer); code != 0)
        throw ExceptionRec(code);
    // A component that filled the whole buffer without an end is cut there.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

namespace componenttransfer_detail {

class ListEnumerator : public ComponentEnumerator {
public:
    explicit ListEnumerator(std::vector<ComponentRef<EnumeratedComponent>> items) : items_(std::move(items)) {}
    int32_t Reset() override {
        cursor_ = 0;
        return 0;
    }
    // Each pointer handed out carries its own reference, which the caller must release. With three
    // items, asking for two gives 2 fetched and 0, then 1 fetched and 1. Slots past the fetched
    // count are not written, and a null array leaves the cursor in place.
    int32_t Next(uint32_t count, EnumeratedComponent** items, uint32_t* fetched) override {
        uint32_t n = 0;
        if (items)
            for (; n < count && cursor_ < items_.size(); ++n, ++cursor_)
                items[n] = ComponentRef<EnumeratedComponent>(items_[cursor_]).Detach();
        if (fetched)
            *fetched = n;
        return n == count && count > 0 ? 0 : 1;
    }

private:
    std::vector<ComponentRef<EnumeratedComponent>> items_;
    size_t cursor_ = 0;
};

}  // namespace componenttransfer_detail

ComponentRef<ComponentEnumerator> NewComponentEnumerator(std::vector<ComponentRef<EnumeratedComponent>> items) {
    return ComponentRef<ComponentEnumerator>::Adopt(new componenttransfer_detail::ListEnumerator(std::move(items)));
}

ComponentRef<ComponentEnumerator> NewRegistryComponentEnumerator() {
    // A snapshot: the registry's cursor is free again when this returns.
    std::vector<ComponentRef<EnumeratedComponent>> items;
    CComponentRegistry& registry = GetComponentRegistry();
    // Null clears filters left by an earlier iteration. The walk uses the registry's one cursor,
    // so an iteration under way elsewhere cannot go on after it.
    registry.RestartEnumeration(nullptr);
    while (CComponent* c = registry.Next())
        if (c->present && c->enumerated)
            items.push_back(c->enumerated);
    return NewComponentEnumerator(std::move(items));
}

// The result is handed over whatever the state says, so callers must release it in every state.
// Without a poll function the answer is cancelled.
int32_t FunctionTransfer::Poll(ComponentUnknown** result) {
    ComponentRef<ComponentUnknown> delivered;
    const int32_t state = poll_ ? poll_(&delivered) : int32_t(kTransferCancelled);
    if (result)
        *result = delivered.Detach();
    return state;
}

}  // namespace iw
