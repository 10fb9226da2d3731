// Interned key names, the registry's typed dictionaries and the lists that
// hold them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Core/Mutant/PexHelpers.h"
#include "Core/Mutant/PexRuntime.h"

namespace pexdictionary_detail {

using namespace pexrt;


// The length of a name with its NUL, 0 when over the limit.
size_t NameLength(const char* name) {
    if (!name)
        return 0;
    const void* nul = std::memchr(name, 0, PEX_MAX_NAME);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - name) + 1 : 0;
}

void DiscardIndex(PexNameTable* t) {
    std::free(t->index);
    t->index = nullptr;
    t->indexCount = 0;
}

// --- Dictionary

PexDict* D(IPexDictionary* d) {
    return reinterpret_cast<PexDict*>(d);
}

PexDictEntry* FindEntry(PexDict* d, const char* key, size_t* at) {
    PexDictEntry* begin = d->entries;
    PexDictEntry* end = d->entries + d->count;
    PexDictEntry* it = std::lower_bound(begin, end, key, [](const PexDictEntry& e, const char* k) {
        return std::less<const char*>()(e.key, k);
    });
    if (at)
        *at = static_cast<size_t>(it - begin);
    return it != end && it->key == key ? it : nullptr;
}

void ReleaseValue(PexDict* d, PexDictEntry& e) {
    if (e.type == PEX_TYPE_DICTIONARY || e.type == PEX_TYPE_INTERFACE) {
        if (e.value.object)
            e.value.object->vtbl->Release(e.value.object);
    } else if (e.size > sizeof e.value) {
        Free(d->allocator, e.value.block);
    }
    e.value.object = nullptr;
}

PexResult DictQuery(IPexDictionary* self, const PexGuid* iid, void** out) {
    if (*iid == PexIID_IPexUnknown || *iid == PexIID_IPexDictionary) {
        ++D(self)->refs;
        *out = self;
        return 0;
    }
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t DictAddRef(IPexDictionary* self) {
    return ++D(self)->refs;
}
uint32_t DictRelease(IPexDictionary* self) {
    PexDict* d = D(self);
    const uint32_t left = --d->refs;
    if (left != 0)
        return left;
    // Values may refer back to this dictionary through their own releases;
    // empty the array first.
    while (d->count > 0) {
        PexDictEntry e = d->entries[--d->count];
        ReleaseValue(d, e);
    }
    PexAllocator* a = d->allocator;
    Free(a, d->entries);
    d->vtbl = static_cast<const IPexDictionaryVtbl*>(PexDestroyedTable());
    Free(a, d);
    return 0;
}

PexResult DictReserve(IPexDictionary* self, int32_t count) {
    PexDict* d = D(self);
    if (count <= d->capacity)
        return 0;
    if (count > 0xFFFF)
        return PEX_E_OUTOFMEMORY;
    auto* grown = static_cast<PexDictEntry*>(Alloc(d->allocator, sizeof(PexDictEntry) * static_cast<size_t>(count)));
    if (!grown)
        return PEX_E_OUTOFMEMORY;
    if (d->count)
        std::memcpy(grown, d->entries, sizeof(PexDictEntry) * d->count);
    Free(d->allocator, d->entries);
    d->entries = grown;
    d->capacity = static_cast<uint16_t>(count);
    return 0;
}

PexResult DictPut(IPexDictionary* self, uint8_t type, const void* data, uint32_t size, const char* key);

PexResult DictNewSub(IPexDictionary* self, const char* key, IPexDictionary** out) {
    *out = nullptr;
    PexDict* d = D(self);
    PexDict* sub = PexDictCreate(d->allocator, d->names, 4);
    if (!sub)
        return PEX_E_OUTOFMEMORY;
    IPexDictionary* value = AsDictionary(sub);
    const PexResult r = DictPut(self, PEX_TYPE_DICTIONARY, &value, 0, key);
    value->vtbl->Release(value);
    if (r == 0)
        *out = value;
    return r;
}

// The interned key for a lookup: null with *result set when the key is too
// long (PEX_E_OUTOFMEMORY) or was never interned (PEX_E_KEYABSENT).
const char* LookupKey(PexDict* d, const char* key, PexResult* result) {
    if (NameLength(key) == 0) {
        *result = PEX_E_OUTOFMEMORY;
        return nullptr;
    }
    PexName* name = PexNameFind(d->names, key);
    *result = name ? 0 : PEX_E_KEYABSENT;
    return name ? name->bytes : nullptr;
}

PexResult DictGet(IPexDictionary* self, uint8_t type, void* buffer, uint32_t bufferSize, const char* key) {
    PexDict* d = D(self);
    PexResult r = 0;
    const char* k = LookupKey(d, key, &r);
    if (!k)
        return r;
    PexDictEntry* e = FindEntry(d, k, nullptr);
    if (!e)
        return PEX_E_KEYABSENT;
    if (e->type != type)
        return PEX_E_WRONGTYPE;
    if (bufferSize < e->size)
        return PEX_E_SIZE;
    std::memcpy(buffer, PexDictValue(*e), e->size);
    return 0;
}

PexResult DictPut(IPexDictionary* self, uint8_t type, const void* data, uint32_t size, const char* key) {
    PexDict* d = D(self);
    if (type < 1 || type > 12)
        return PEX_E_WRONGTYPE;
    PexName* name = NameLength(key) ? PexNameIntern(d->names, key) : nullptr;
    if (!name)
        return PEX_E_OUTOFMEMORY;
    uint32_t need = PexTypeSize(type);
    if (type == PEX_TYPE_BYTES) {
        if (size < 1)
            return PEX_E_SIZE;
        need = size;
    } else if (type == PEX_TYPE_STRING) {
        need = static_cast<uint32_t>(std::strlen(static_cast<const char*>(data))) + 1;
        if (size != 0 && size < need)
            return PEX_E_SIZE;
    } else if (size != 0 && size != need) {
        return PEX_E_SIZE;
    }
    if (need > 0xFFFF)
        return PEX_E_SIZE;
    PexDictEntry made{};
    made.key = name->bytes;
    made.size = static_cast<uint16_t>(need);
    made.type = type;
    made.use = 1;
    if (type == PEX_TYPE_DICTIONARY || type == PEX_TYPE_INTERFACE) {
        std::memcpy(&made.value.object, data, sizeof(void*));
        if (made.value.object)
            made.value.object->vtbl->AddRef(made.value.object);
    } else if (need <= sizeof made.value) {
        std::memcpy(made.value.bytes, data, need);
    } else {
        made.value.block = Alloc(d->allocator, need);
        if (!made.value.block)
            return PEX_E_OUTOFMEMORY;
        std::memcpy(made.value.block, data, need);
    }
    size_t at = 0;
    if (PexDictEntry* old = FindEntry(d, made.key, &at)) {
        PexDictEntry previous = *old;
        *old = made;
        ReleaseValue(d, previous);
        return 0;
    }
    if (d->count == d->capacity && DictReserve(self, d->capacity + 4) != 0) {
        ReleaseValue(d, made);
        return PEX_E_OUTOFMEMORY;
    }
    std::memmove(d->entries + at + 1, d->entries + at, sizeof(PexDictEntry) * (d->count - at));
    d->entries[at] = made;
    ++d->count;
    return 0;
}

PexResult DictRemove(IPexDictionary* self, const char* key) {
    PexDict* d = D(self);
    PexResult r = 0;
    const char* k = LookupKey(d, key, &r);
    if (!k)
        return r;
    size_t at = 0;
    PexDictEntry* e = FindEntry(d, k, &at);
    if (!e)
        return PEX_E_KEYABSENT;
    PexDictEntry gone = *e;
    std::memmove(d->entries + at, d->entries + at + 1, sizeof(PexDictEntry) * (d->count - at - 1));
    --d->count;
    ReleaseValue(d, gone);
    return 0;
}

PexResult DictCount(IPexDictionary* self, int32_t* out) {
    *out = D(self)->count;
    return 0;
}

PexResult DictEntryAt(IPexDictionary* self, int32_t index, uint8_t* type, uint32_t* size, const char** key) {
    PexDict* d = D(self);
    if (index < 0 || index >= d->count)
        return PEX_E_KEYABSENT;
    const PexDictEntry& e = d->entries[index];
    if (type)
        *type = e.type;
    if (size)
        *size = e.size;
    if (key)
        *key = e.key;
    return 0;
}

PexResult DictTypeAndSize(IPexDictionary* self, uint8_t* type, uint32_t* size, const char* key) {
    PexDict* d = D(self);
    PexResult r = 0;
    const char* k = LookupKey(d, key, &r);
    if (!k)
        return r;
    size_t at = 0;
    if (!FindEntry(d, k, &at))
        return PEX_E_KEYABSENT;
    return DictEntryAt(self, static_cast<int32_t>(at), type, size, nullptr);
}

const char* DictIntern(IPexDictionary* self, const char* key) {
    PexName* name = NameLength(key) ? PexNameIntern(D(self)->names, key) : nullptr;
    return name ? name->bytes : nullptr;
}

const IPexDictionaryVtbl kDictVtbl = {DictQuery, DictAddRef, DictRelease, DictReserve, DictNewSub,
                                      DictGet,   DictPut,    DictRemove,  DictCount,   DictEntryAt,
                                      DictTypeAndSize, DictIntern};

// --- List

PexList* L(IPexList* l) {
    return reinterpret_cast<PexList*>(l);
}
void ReleaseElement(PexDict* d) {
    d->link = nullptr;
    AsDictionary(d)->vtbl->Release(AsDictionary(d));
}
PexResult ListQuery(IPexList*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t ListAddRef(IPexList* self) {
    return ++L(self)->refs;
}
PexResult ListClear(IPexList* self) {
    PexList* l = L(self);
    while (PexDict* d = l->head) {
        l->head = d->link;
        ReleaseElement(d);
    }
    return 0;
}
uint32_t ListRelease(IPexList* self) {
    PexList* l = L(self);
    const uint32_t left = --l->refs;
    if (left != 0)
        return left;
    ListClear(self);
    PexAllocator* a = l->allocator;
    l->vtbl = static_cast<const IPexListVtbl*>(PexDestroyedTable());
    Free(a, l);
    return 0;
}
PexResult ListPush(IPexList* self, IPexDictionary* element) {
    PexDict* d = D(element);
    if (!d)
        return PEX_E_MISSING;
    element->vtbl->AddRef(element);
    d->link = L(self)->head;
    L(self)->head = d;
    return 0;
}
PexResult ListReverse(IPexList* self) {
    PexDict* reversed = nullptr;
    for (PexDict* d = L(self)->head; d;) {
        PexDict* next = d->link;
        d->link = reversed;
        reversed = d;
        d = next;
    }
    L(self)->head = reversed;
    return 0;
}
PexResult ListRemove(IPexList* self, IPexDictionary* element) {
    for (PexDict** at = &L(self)->head; *at; at = &(*at)->link)
        if (*at == D(element)) {
            *at = D(element)->link;
            ReleaseElement(D(element));
            return 0;
        }
    return -1;
}
PexResult ListIndexOf(IPexList* self, IPexDictionary* element, int32_t* out) {
    int32_t i = 0;
    for (PexDict* d = L(self)->head; d; d = d->link, ++i)
        if (d == D(element)) {
            *out = i;
            return 0;
        }
    *out = -1;
    return -1;
}
PexResult ListFirst(IPexList* self, PexListIter* iter) {
    PexDict* d = L(self)->head;
    iter->current = d ? AsDictionary(d) : nullptr;
    iter->following = d && d->link ? AsDictionary(d->link) : nullptr;
    return d ? 0 : -1;
}
PexResult ListNext(IPexList*, PexListIter* iter) {
    PexDict* d = D(iter->following);
    iter->current = d ? AsDictionary(d) : nullptr;
    iter->following = d && d->link ? AsDictionary(d->link) : nullptr;
    return d ? 0 : -1;
}
const IPexListVtbl kListVtbl = {ListQuery, ListAddRef, ListRelease, ListClear, ListPush,
                                ListReverse, ListRemove, ListIndexOf, ListFirst, ListNext};

}  // namespace pexdictionary_detail

using namespace pexrt;
using pexdictionary_detail::kDictVtbl;
using pexdictionary_detail::kListVtbl;
using pexdictionary_detail::NameLength;
using pexdictionary_detail::DiscardIndex;
using pexdictionary_detail::DictReserve;

uint32_t PexNameHash(const char* name, size_t lengthWithNul) {
    uint32_t h = 0;
    for (size_t i = 0; i < lengthWithNul; ++i)
        h = h * 33u + static_cast<uint8_t>(name[i]);
    return h;
}

PexNameTable* PexNameTableCreate() {
    auto* t = static_cast<PexNameTable*>(std::calloc(1, sizeof(PexNameTable)));
    if (!t)
        return nullptr;
    t->pool = PexCallocCreate(4096, 256, nullptr, 0);
    if (!t->pool) {
        std::free(t);
        return nullptr;
    }
    return t;
}

void PexNameTableDestroy(PexNameTable* t) {
    if (!t)
        return;
    // Names taken from the system directly (long ones) go one by one; a
    // block of a chunk only becomes free, and the chunks go with the pool.
    for (PexName* bucket : t->buckets)
        for (PexName* n = bucket; n;) {
            PexName* next = n->link;
            t->pool->vtbl->Free(reinterpret_cast<IPexCalloc*>(t->pool), n);
            n = next;
        }
    DiscardIndex(t);
    t->pool->vtbl->Release(reinterpret_cast<IPexCalloc*>(t->pool));
    std::free(t);
}

PexName* PexNameFind(PexNameTable* t, const char* name) {
    const size_t length = NameLength(name);
    if (length == 0)
        return nullptr;
    // An interned name is its own record's bytes; any other is compared.
    for (PexName* n = t->buckets[PexNameHash(name, length) % kPexNameBuckets]; n; n = n->link)
        if (n->bytes == name || (n->length == length && std::memcmp(n->bytes, name, length) == 0))
            return n;
    return nullptr;
}

PexName* PexNameIntern(PexNameTable* t, const char* name) {
    const size_t length = NameLength(name);
    if (length == 0)
        return nullptr;
    if (PexName* found = PexNameFind(t, name))
        return found;
    auto* n = static_cast<PexName*>(
        t->pool->vtbl->Alloc(reinterpret_cast<IPexCalloc*>(t->pool), offsetof(PexName, bytes) + length));
    if (!n)
        return nullptr;
    n->length = static_cast<uint16_t>(length);
    std::memcpy(n->bytes, name, length);
    PexName*& bucket = t->buckets[PexNameHash(name, length) % kPexNameBuckets];
    n->link = bucket;
    bucket = n;
    ++t->count;
    DiscardIndex(t);
    return n;
}

PexName* PexNameByValue(PexNameTable* t, intptr_t value) {
    if (!t->index) {
        intptr_t highest = 0;
        for (PexName* bucket : t->buckets)
            for (PexName* n = bucket; n; n = n->link)
                highest = std::max(highest, n->value);
        if (highest <= 0 || highest > 0x7FFFFFF)
            return nullptr;
        t->index = static_cast<PexName**>(std::calloc(static_cast<size_t>(highest) + 1, sizeof(PexName*)));
        if (!t->index)
            return nullptr;
        t->indexCount = static_cast<int32_t>(highest) + 1;
        for (PexName* bucket : t->buckets)
            for (PexName* n = bucket; n; n = n->link)
                if (n->value > 0)
                    t->index[n->value] = n;
    }
    if (value <= 0 || value >= t->indexCount)
        return nullptr;
    return t->index[value];
}

uint32_t PexTypeSize(uint8_t type) {
    switch (type) {
    case PEX_TYPE_DICTIONARY:
    case PEX_TYPE_INTERFACE:
        return sizeof(void*);
    case PEX_TYPE_INT32:
    case PEX_TYPE_VALUE32:
        return 4;
    case PEX_TYPE_FILETIME:
    case PEX_TYPE_VALUE64:
    case PEX_TYPE_VALUE64B:
        return 8;
    case PEX_TYPE_BOOLEAN:
        return 1;
    case PEX_TYPE_GUID:
    case PEX_TYPE_VALUE128:
        return 16;
    default:
        return 0;
    }
}

uint32_t PexTypeFileSize(uint8_t type) {
    return type == PEX_TYPE_DICTIONARY || type == PEX_TYPE_INTERFACE ? 4 : PexTypeSize(type);
}

PexDict* PexDictCreate(PexAllocator* allocator, PexNameTable* names, int32_t capacity) {
    auto* d = static_cast<PexDict*>(Alloc(allocator, sizeof(PexDict)));
    if (!d)
        return nullptr;
    d->vtbl = &kDictVtbl;
    d->allocator = allocator;
    d->names = names;
    d->refs = 1;
    if (capacity <= 0)
        capacity = 4;
    if (DictReserve(AsDictionary(d), capacity) != 0) {
        Free(allocator, d);
        return nullptr;
    }
    return d;
}

const void* PexDictValue(const PexDictEntry& e) {
    if (e.type == PEX_TYPE_DICTIONARY || e.type == PEX_TYPE_INTERFACE || e.size <= sizeof e.value)
        return e.value.bytes;
    return e.value.block;
}

PexList* PexListCreate(PexAllocator* allocator) {
    auto* l = static_cast<PexList*>(Alloc(allocator, sizeof(PexList)));
    if (!l)
        return nullptr;
    l->vtbl = &kListVtbl;
    l->allocator = allocator;
    l->refs = 1;
    return l;
}
