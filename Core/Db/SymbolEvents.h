#pragma once
// The notifications of symbols and libraries. Whatever wants to follow the
// symbols of a document implements ISymbolNotify and adds itself to the
// SymbolEvents of a symbol or a library; a symbol passes on what the
// symbols nested in its artwork tell it, and a library what its items tell
// it, so a listener on the root library hears of every symbol.
//
// Listeners are neither owned nor retained: one that goes away removes
// itself first.

#include <cstdint>
#include <vector>

namespace iw {

class Object;

class ISymbolNotify {
public:
    virtual ~ISymbolNotify() = default;
    // An item (symbol, master page or library) entered the library.
    virtual void SymbolAdded(Object* library, Object* item) { (void)library, (void)item; }
    // The symbol's contents changed in place.
    virtual void SymbolChanged(Object* symbol) { (void)symbol; }
    // An item left the library.
    virtual void SymbolRemoved(Object* library, Object* item) { (void)library, (void)item; }
    // The item's name (tag 801) changed.
    virtual void SymbolRenamed(Object* item) { (void)item; }
    // The number of uses changed; count is the instances alone for
    // registrations, instances plus brush uses for brush uses.
    virtual void SymbolUseCountChanged(Object* symbol, int32_t count) { (void)symbol, (void)count; }
    // Other shown information (the modification date) changed.
    virtual void SymbolInfoChanged(Object* item) { (void)item; }
    // The contents are about to be replaced, and were replaced.
    virtual void SymbolWillChange(Object* symbol) { (void)symbol; }
    virtual void SymbolDidChange(Object* symbol) { (void)symbol; }
    // The library's contents changed after an item was removed (item null
    // when the index held none).
    virtual void LibraryChanged(Object* library, Object* item) { (void)library, (void)item; }
};

class SymbolEvents {
public:
    SymbolEvents() = default;
    // A copy starts without listeners: they listen to the original.
    SymbolEvents(const SymbolEvents&) {}
    SymbolEvents& operator=(const SymbolEvents&) { return *this; }
    virtual ~SymbolEvents() = default;

    // Appends the listener unless it is null or listed already.
    void AddListener(ISymbolNotify* listener);
    // Unlinks the listener; nothing when it is null or absent.
    void RemoveListener(ISymbolNotify* listener);
    bool HasListener(const ISymbolNotify* listener) const;
    int32_t ListenerCount() const { return static_cast<int32_t>(listeners_.size()); }
    void ClearListeners() { listeners_.clear(); }

    // Each calls the listeners front to back. A listener may remove itself
    // or another meanwhile: the walk goes over the list as it was when the
    // broadcast began and skips every entry no longer listed, so no listener
    // is called twice and none that left is called.
    void SymbolAdded(Object* library, Object* item);
    void SymbolChanged(Object* symbol);
    void SymbolRemoved(Object* library, Object* item);
    void SymbolRenamed(Object* item);
    void SymbolUseCountChanged(Object* symbol, int32_t count);
    void SymbolInfoChanged(Object* item);
    void SymbolWillChange(Object* symbol);
    void SymbolDidChange(Object* symbol);
    void LibraryChanged(Object* library, Object* item);

private:
    template <typename Call>
    void Broadcast(Call&& call);

    std::vector<ISymbolNotify*> listeners_;  // plain, in order
};

}  // namespace iw
