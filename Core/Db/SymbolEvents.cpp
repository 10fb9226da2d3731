/*
 * Hands every symbol and library notification to the registered listeners through one private
 * walk, Broadcast; the public methods differ only in the call they pass to it. Listeners are plain
 * pointers kept in the order they were added. The object that broadcasts must outlive the walk,
 * because its list is consulted again before each call.
 */
#include "Core/Db/SymbolEvents.h"

#include <algorithm>

namespace iw {

void SymbolEvents::AddListener(ISymbolNotify* listener) {
    if (listener && !HasListener(listener))
        listeners_.push_back(listener);
}

void SymbolEvents::RemoveListener(ISymbolNotify* listener) {
    if (!listener)
        return;
    if (auto it = std::find(listeners_.begin(), listeners_.end(), listener); it != listeners_.end())
        listeners_.erase(it);
}

bool SymbolEvents::HasListener(const ISymbolNotify* listener) const {
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

template <typename Call>
void SymbolEvents::Broadcast(Call&& call) {
    if (listeners_.empty())
        return;
    // A copy is walked because a call may add or remove listeners, which would invalidate
    // iterators into listeners_. With A, B and C listed, if A removes B while being called, B is
    // still in the copy but fails HasListener, and C comes next. A listener added meanwhile is
    // first called by the next broadcast.
    const std::vector<ISymbolNotify*> snapshot = listeners_;
    for (ISymbolNotify* listener : snapshot)
        if (HasListener(listener))
            call(listener);
}

void SymbolEvents::SymbolAdded(Object* library, Object* item) {
    Broadcast([&](ISymbolNotify* l) { l->SymbolAdded(library, item); });
}

void SymbolEvents::SymbolChanged(Object* symbol) {
    Broadcast([&](ISymbolNotify* l) { l->SymbolChanged(symbol); });
}

void SymbolEvents::SymbolRemoved(Object* library, Object* item) {
    Broadcast([&](ISymbolNotify* l) { l->SymbolRemoved(library, item); });
}

void SymbolEvents::SymbolRenamed(Object* item) {
    Broadcast([&](ISymbolNotify* l) { l->SymbolRenamed(item); });
}

void SymbolEvents::SymbolUseCountChanged(Object* symbol, int32_t count) {
    Broadcast([&](ISymbolNotify* l) { l->SymbolUseCountChanged(symbol, count); });
}

void SymbolEvents::SymbolInfoChanged(Object* item) {
    Broadcast([&](ISymbolNotify* l) { l->SymbolInfoChanged(item); });
}

void SymbolEvents::SymbolWillChange(Object* symbol) {
    Broadcast([&](ISymbolNotify* l) { l->SymbolWillChange(symbol); });
}

void SymbolEvents::SymbolDidChange(Object* symbol) {
    Broadcast([&](ISymbolNotify* l) { l->SymbolDidChange(symbol); });
}

void SymbolEvents::LibraryChanged(Object* library, Object* item) {
    Broadcast([&](ISymbolNotify* l) { l->LibraryChanged(library, item); });
}

}  // namespace iw
