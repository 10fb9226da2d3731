#pragma once
// Small helpers the runtime's files share: allocation through a runtime
// allocator, typed reads and writes of registry values, and list walks.

#include "Core/Mutant/PexRuntime.h"

namespace pexrt {

inline void* Alloc(PexAllocator* a, size_t n) {
    return a->vtbl->Alloc(reinterpret_cast<IPexCalloc*>(a), n);
}
inline void Free(PexAllocator* a, void* p) {
    a->vtbl->Free(reinterpret_cast<IPexCalloc*>(a), p);
}
inline IPexCalloc* AsCalloc(PexAllocator* a) {
    return reinterpret_cast<IPexCalloc*>(a);
}
inline IPexDictionary* I(PexDict* d) {
    return AsDictionary(d);
}
inline bool GetBool(IPexDictionary* d, const char* key) {
    uint8_t v = 0;
    return d->vtbl->Get(d, PEX_TYPE_BOOLEAN, &v, 1, key) == 0 && v != 0;
}
inline bool GetBool(PexDict* d, const char* key) {
    return GetBool(I(d), key);
}
inline PexResult PutBool(IPexDictionary* d, const char* key, bool on) {
    const uint8_t v = on ? 1 : 0;
    return d->vtbl->Put(d, PEX_TYPE_BOOLEAN, &v, 1, key);
}
inline PexResult PutBool(PexDict* d, const char* key, bool on) {
    return PutBool(I(d), key, on);
}
// A type-2 value, not referenced; null when absent.
inline void* GetObject(IPexDictionary* d, const char* key) {
    void* p = nullptr;
    return d->vtbl->Get(d, PEX_TYPE_INTERFACE, &p, sizeof p, key) == 0 ? p : nullptr;
}
inline void* GetObject(PexDict* d, const char* key) {
    return GetObject(I(d), key);
}
// Calls fn(element) for every element of a list; the current element may
// be removed. A non-zero answer ends the walk and is returned.
template <class Fn>
PexResult EachIn(PexList* list, Fn fn) {
    if (!list)
        return 0;
    PexListIter it{};
    for (PexResult more = AsIList(list)->vtbl->First(AsIList(list), &it); more == 0;
         more = AsIList(list)->vtbl->Next(AsIList(list), &it))
        if (PexResult r = fn(AsDict(it.current)))
            return r;
    return 0;
}

}  // namespace pexrt
