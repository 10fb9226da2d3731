/*
 * Holds the installed tool hooks and a cache of plug-in cursors in one runtime state object, and
 * checks pointers that come from plug-ins against what the host itself knows. A tool entry is
 * accepted when the registry enumeration meets the same address, a cursor when the cache holds it.
 * Loading a cursor looks in the cache first and calls the hook on a miss, so the hooks must be set
 * before a first load can succeed.
 */
#include "Core/Mutant/ModletTools.h"

#include <map>
#include <string>
#include <utility>

#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace modlettools_detail {

struct ToolState : RuntimeState {
    ModletToolHooks hooks;
    std::map<std::pair<const plat::Module*, std::string>, OPtr<Object>> cursors;
};

ToolState& TheState() {
    return Runtime::Get().State<ToolState>();
}

struct Search {
    const IPexDictionary* wanted;
    bool found = false;
};

PexResult Match(IPexDictionary* entry, const PexGuid*, const PexGuid* iid, void* user) {
    auto* s = static_cast<Search*>(user);
    if (entry == s->wanted && iid && *iid == kIID_IPexIwToolItem)
        s->found = true;
    return 0;
}

}  // namespace modlettools_detail

void SetModletToolHooks(const ModletToolHooks& hooks) {
    modlettools_detail::TheState().hooks = hooks;
}

const ModletToolHooks& GetModletToolHooks() {
    return modlettools_detail::TheState().hooks;
}

bool IsModletToolEntry(IPexDictionary* entry) {
    if (!entry)
        return false;
    PexSession* session = GetModletSession();
    IPexCache* cache = session ? PexGetCache(session) : nullptr;
    if (!cache)
        return false;
    modlettools_detail::Search search{entry};
    cache->vtbl->EnumerateRegistryEntries(cache, modlettools_detail::Match, &search);
    cache->vtbl->Release(cache);
    return search.found;
}

Object* LoadModletCursor(const plat::Module* module, const char* name) {
    auto& st = modlettools_detail::TheState();
    if (!name || !*name || !st.hooks.loadCursor)
        return nullptr;
    // Cursor names match without regard to case.
    std::string key(name);
    // Only ASCII capitals are folded: "Hand" and "HAND" share one cached object, while the hook
    // still gets the name as the caller spelled it.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    std::pair<const plat::Module*, std::string> at(module, std::move(key));
    if (auto it = st.cursors.find(at); it != st.cursors.end())
        return it->second.get();
    OPtr<Object> made(st.hooks.loadCursor(module, name));
    // A failed load is not cached, so the next call for this name asks the hook again.
    if (!made)
        return nullptr;
    // Taken before the move below, which leaves made empty.
    Object* kept = made.get();
    st.cursors.emplace(std::move(at), std::move(made));
    return kept;
}

bool IsModletCursor(const void* cursor) {
    if (!cursor)
        return false;
    for (const auto& [name, object] : modlettools_detail::TheState().cursors)
        if (object.get() == cursor)
            return true;
    return false;
}

}  // namespace iw
