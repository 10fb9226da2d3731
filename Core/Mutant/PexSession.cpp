// Plug-in libraries, the class table, instances, the session's callback
// object, hook libraries, and the session with its registration pass.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "Core/Mutant/PexHelpers.h"
#include "Core/Mutant/PexRuntime.h"

namespace pexsession_detail {

using namespace pexrt;

bool IsZero(const PexGuid& g) {
    static const PexGuid zero{};
    return g == zero;
}
bool EndsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

// --- Library

PexResult LibQuery(IPexUnknown*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t LibAddRef(IPexUnknown* self) {
    return PexLibraryAddRef(reinterpret_cast<PexLibrary*>(self));
}
uint32_t LibRelease(IPexUnknown* self) {
    return PexLibraryRelease(reinterpret_cast<PexLibrary*>(self));
}
const IPexUnknownVtbl kLibraryVtbl = {LibQuery, LibAddRef, LibRelease};

// Loads the module, without binding exports.
PexResult LoadModule(PexLibrary* library) {
    PexFileRecord* file = library->file;
    if (!file)
        return PEX_E_MISSING;
    if (!file->module.isOpen() && !file->module.open(file->path))
        return PEX_E_LOADFAILED;
    file->inUse = true;
    return 0;
}

// An allocator handed to a library's DllGetClassInfo: forwards to the
// runtime's and remembers the last block and its size, so that the walk
// for the zero record stays inside the block.
struct RecordingAlloc {
    const IPexCallocVtbl* vtbl;
    PexAllocator* inner;
    void* block;
    size_t size;
};
PexResult RecQuery(IPexCalloc* self, const PexGuid* iid, void** out) {
    if (*iid == PexIID_IPexUnknown || *iid == PexIID_IPexCalloc) {
        *out = self;
        return 0;
    }
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t RecRef(IPexCalloc*) {
    return 1;
}
void* RecAlloc(IPexCalloc* self, size_t n) {
    auto* r = reinterpret_cast<RecordingAlloc*>(self);
    void* p = Alloc(r->inner, n);
    if (p) {
        r->block = p;
        r->size = n;
    }
    return p;
}
void RecFree(IPexCalloc* self, void* p) {
    auto* r = reinterpret_cast<RecordingAlloc*>(self);
    if (p == r->block)
        r->block = nullptr;
    Free(r->inner, p);
}
const IPexCallocVtbl kRecordingVtbl = {RecQuery, RecRef, RecRef, RecAlloc, RecFree};

// The number of records before the zero record within n records; n when
// there is none.
size_t CountToZero(const PexClassInfo* info, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (IsZero(info[i].classId))
            return i;
    return n;
}

// --- Class table

void FreeEntry(PexSession* s, PexClassEntry* e) {
    Free(s->allocator, e);
}

void InsertRecord(PexSession* s, const PexClassInfo* record, PexLibrary* library) {
    PexClassTable* t = s->classTable;
    if (record->classVersion != 0) {
        for (PexClassEntry*& head : t->buckets) {
            for (PexClassEntry** at = &head; *at;) {
                PexClassEntry* e = *at;
                if (e->record->classVersion != 0 && e->record->classId == record->classId) {
                    if (e->record->classVersion > record->classVersion)
                        return;
                    if (e->record->classVersion < record->classVersion) {
                        *at = e->next;
                        FreeEntry(s, e);
                        continue;
                    }
                }
                at = &e->next;
            }
        }
    }
    PexClassEntry*& bucket = t->buckets[PexClassBucket(record->classId, record->iid)];
    for (PexClassEntry* e = bucket; e; e = e->next)
        if (e->record->classId == record->classId && e->record->iid == record->iid) {
            if (record->classVersion >= e->record->classVersion &&
                record->interfaceVersion >= e->record->interfaceVersion) {
                e->record = record;
                e->library = library;
            }
            return;
        }
    auto* e = static_cast<PexClassEntry*>(Alloc(s->allocator, sizeof(PexClassEntry)));
    if (!e)
        return;
    e->record = record;
    e->library = library;
    e->next = bucket;
    bucket = e;
}

void FreeClassTable(PexSession* s) {
    if (!s->classTable)
        return;
    for (PexClassEntry* head : s->classTable->buckets)
        for (PexClassEntry* e = head; e;) {
            PexClassEntry* next = e->next;
            FreeEntry(s, e);
            e = next;
        }
    Free(s->allocator, s->classTable);
    s->classTable = nullptr;
}

// --- Instances

PexSession* SessionOf(PexInstanceHeader* h) {
    return reinterpret_cast<PexCallbackObj*>(h->callback)->session;
}
PexResult InstQuery(IPexUnknown* self, const PexGuid* iid, void** out) {
    auto* h = reinterpret_cast<PexInstanceHeader*>(self);
    *out = nullptr;
    if (*iid == PexIID_IPexUnknown) {
        ++h->refs;
        *out = self;
        return 0;
    }
    PexLibrary* library = nullptr;
    const PexGuid* cls = nullptr;
    PexSession* s = SessionOf(h);
    // Before the class table exists (the progress box made while the
    // application registers its classes) the instance's own library serves.
    if (!s->classTable)
        library = h->library;
    else if (!PexClassLookup(s, *h->classId, *iid, &library, &cls))
        return PEX_E_NOINTERFACE;
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->GetInterface(library->hook, h, h->classId, iid, out)) != 1)
        return r;
    if ((r = PexLibraryLoad(library)))
        return r;
    if (!library->getInterface)
        return PEX_E_NOTLOADED;
    r = library->getInterface(h, h->classId, iid, out);
    if (r != 0)
        *out = nullptr;
    return r;
}
uint32_t InstAddRef(IPexUnknown* self) {
    return static_cast<uint32_t>(++reinterpret_cast<PexInstanceHeader*>(self)->refs);
}

PexResult ClassForm(PexLibrary* library, const PexGuid* cls, uint32_t* size, PexConstructor* ctor, PexDestructor* dtor) {
    *size = 0;
    *ctor = nullptr;
    *dtor = nullptr;
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->GetClassForm(library->hook, cls, size, ctor, dtor)) != 1)
        return r;
    if ((r = PexLibraryLoad(library)))
        return r;
    if (!library->getClassForm)
        return PEX_E_NOTLOADED;
    return library->getClassForm(cls, size, ctor, dtor);
}

void FreeInstance(PexInstanceHeader* h) {
    PexLibrary* library = h->library;
    PexAllocator* allocator = reinterpret_cast<PexAllocator*>(h->allocator);
    PexLibraryRelease(library);
    h->vtbl = static_cast<const IPexUnknownVtbl*>(PexDestroyedTable());
    Free(allocator, h);
}

uint32_t InstRelease(IPexUnknown* self) {
    auto* h = reinterpret_cast<PexInstanceHeader*>(self);
    const int32_t left = --h->refs;
    if (left > 0)
        return static_cast<uint32_t>(left);
    uint32_t size = 0;
    PexConstructor ctor = nullptr;
    PexDestructor dtor = nullptr;
    if (ClassForm(h->library, h->classId, &size, &ctor, &dtor) == 0 && dtor) {
        PexLibraryLock(h->library);
        h->refs = 1;
        dtor(h);
        h->refs = 0;
        PexLibraryUnlock(h->library);
    }
    FreeInstance(h);
    return 0;
}
const IPexUnknownVtbl kInstanceVtbl = {InstQuery, InstAddRef, InstRelease};

PexResult BuildInstance(PexSession* s, PexLibrary* library, const PexGuid* cls, uint32_t size, PexConstructor ctor,
                        PexDestructor dtor, const PexGuid* iid, void** out) {
    if (size < sizeof(PexInstanceHeader))
        return PEX_E_SIZE;
    PexLibraryAddRef(library);
    auto* h = static_cast<PexInstanceHeader*>(Alloc(s->allocator, size));
    if (!h) {
        PexLibraryRelease(library);
        return PEX_E_OUTOFMEMORY;
    }
    h->vtbl = &kInstanceVtbl;
    h->library = library;
    h->callback = reinterpret_cast<IPexCallback*>(s->callback);
    h->allocator = AsCalloc(s->allocator);
    h->classId = cls;
    h->refs = 1;
    PexResult r = ctor ? ctor(h) : 0;
    h->refs = 0;
    if (r == 0) {
        h->refs = 1;
        r = InstQuery(reinterpret_cast<IPexUnknown*>(h), iid, out);
        --h->refs;
        if (r == 0)
            return 0;
    }
    ++h->refs;
    if (dtor)
        dtor(h);
    --h->refs;
    *out = nullptr;
    FreeInstance(h);
    return r;
}

// --- Callback

PexCallbackObj* CB(IPexCallback* c) {
    return reinterpret_cast<PexCallbackObj*>(c);
}
PexResult CbQuery(IPexCallback* self, const PexGuid* iid, void** out) {
    PexCallbackObj* c = CB(self);
    *out = nullptr;
    if (*iid == PexIID_IPexUnknown || *iid == PexIID_IPexCallback) {
        ++c->refs;
        *out = self;
        return 0;
    }
    PexSession* s = c->session;
    if (s && s->hook && s->hook->vtbl->QueryCallbackInterface(s->hook, iid, out) == 0)
        return 0;
    *out = nullptr;
    if (!c->bound)
        return PEX_E_NOINTERFACE;
    if (c->bound->vtbl->QueryInterface(c->bound, iid, out) == 0)
        return 0;
    *out = nullptr;
    if (*iid == PexIID_IPexCalloc && s) {
        AsCalloc(s->allocator)->vtbl->AddRef(AsCalloc(s->allocator));
        *out = s->allocator;
        return 0;
    }
    return PEX_E_NOINTERFACE;
}
uint32_t CbAddRef(IPexCallback* self) {
    return ++CB(self)->refs;
}
uint32_t CbRelease(IPexCallback* self) {
    PexCallbackObj* c = CB(self);
    const uint32_t left = --c->refs;
    if (left != 0)
        return left;
    if (IPexUnknown* bound = c->bound) {
        c->bound = nullptr;
        bound->vtbl->Release(bound);
    }
    PexAllocator* a = c->session->allocator;
    c->vtbl = static_cast<const IPexCallbackVtbl*>(PexDestroyedTable());
    Free(a, c);
    return 0;
}
PexResult CbCreate(IPexCallback* self, const PexGuid* cls, const PexGuid* iid, void** out) {
    return PexCreateInstance(CB(self)->session, cls, iid, out);
}
IPexCache* CbGetCache(IPexCallback* self) {
    return PexGetCache(CB(self)->session);
}
PexResult CbClear(IPexCallback*, PexResult result, void** out) {
    if (result != 0 && out)
        *out = nullptr;
    return result;
}
void CbNothing(IPexCallback*, void*, void*, void*) {}
const IPexCallbackVtbl kCallbackVtbl = {CbQuery, CbAddRef, CbRelease, CbCreate, CbGetCache, CbClear, CbNothing};

// --- Walk into the registry

struct AddCtx {
    PexSession* session;
};
PexResult AddWalked(const char* path, uint32_t lo, uint32_t hi, int32_t os, uint64_t size, void* user) {
    PexSession* s = static_cast<AddCtx*>(user)->session;
    if (!s->cache)
        return PEX_E_WRONGSTATE;
    if (s->progress)
        s->progress->vtbl->Tick(s->progress, 0, 0);
    IPexCache* cache = AsICache(s->cache);
    return cache->vtbl->AddFile(cache, path, lo, hi, os, nullptr, size);
}

}  // namespace pexsession_detail

using namespace pexrt;
using namespace pexsession_detail;

// --- Library operations

uint32_t PexLibraryAddRef(PexLibrary* library) {
    return ++library->refs;
}

uint32_t PexLibraryRelease(PexLibrary* library) {
    const uint32_t left = --library->refs;
    if (left != 0)
        return left;
    library->options = 0;
    PexLibraryUnload(library);
    if (library->file) {
        library->file->~PexFileRecord();
        Free(library->session->allocator, library->file);
        library->file = nullptr;
    }
    if (library->hook)
        library->hook->vtbl->Release(library->hook);
    if (library->info)
        Free(library->session->allocator, library->info);
    PexAllocator* a = library->session->allocator;
    library->vtbl = static_cast<const IPexUnknownVtbl*>(PexDestroyedTable());
    Free(a, library);
    return 0;
}

PexResult PexLibraryLoad(PexLibrary* library) {
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->Load(library->hook)) != 1)
        return r;
    if (PexLibraryIsLoaded(library) == 0)
        return 0;
    if ((r = LoadModule(library)))
        return r;
    const plat::DynLib& m = library->file->module;
    if (!(library->getClassObject = m.function<PexDllGetClassObject>("DllGetClassObject")))
        return PEX_E_NOEXPORT;
    if (!(library->getInterface = m.function<PexDllGetInterface>("DllGetInterface")))
        return PEX_E_NOEXPORT;
    if (!(library->getClassForm = m.function<PexDllGetClassForm>("DllGetClassForm")))
        return PEX_E_NOEXPORT;
    if (!(library->canUnloadNow = m.function<PexDllCanUnloadNow>("DllCanUnloadNow")))
        return PEX_E_NOEXPORT;
    if (!(library->getClassInfo = m.function<PexDllGetClassInfo>("DllGetClassInfo")))
        return PEX_E_NOEXPORT;
    return 0;
}

PexResult PexLibraryIsLoaded(PexLibrary* library) {
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->IsLoaded(library->hook)) != 1)
        return r;
    if (!library->file)
        return 0;
    return library->file->module.isOpen() && library->file->inUse ? 0 : PEX_E_NOTLOADED;
}

PexResult PexLibraryUnload(PexLibrary* library) {
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->Unload(library->hook)) != 1)
        return r;
    if (library->file)
        library->file->inUse = false;
    return 0;
}

PexResult PexLibraryCanUnloadNow(PexLibrary* library) {
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->CanUnloadNow(library->hook)) != 1)
        return r;
    if (library->locks >= 1)
        return PEX_E_CANNOTUNLOAD;
    if (PexLibraryIsLoaded(library) != 0)
        return 0;
    if (!(library->options & 2) && library->canUnloadNow)
        return library->canUnloadNow();
    return PEX_E_CANNOTUNLOAD;
}

PexResult PexLibraryGetClassInfo(PexLibrary* library, IPexDictionary* classDict, const PexClassInfo** out,
                                 size_t* count) {
    *out = nullptr;
    *count = 0;
    PexAllocator* a = library->session->allocator;
    if (!library->info && library->hook) {
        PexClassInfo* given = nullptr;
        const PexResult r = library->hook->vtbl->GetClassInfo(library->hook, classDict, &given);
        if (r != 1) {
            // A hook hands over no block size: its array is walked as far as
            // the zero record, which the hook promises.
            if (r != 0 || !given)
                return r ? r : PEX_E_MISSING;
            *out = given;
            *count = CountToZero(given, SIZE_MAX / sizeof(PexClassInfo));
            return 0;
        }
    }
    if (!library->info && classDict) {
        uint8_t type = 0;
        uint32_t size = 0;
        if (classDict->vtbl->TypeAndSize(classDict, &type, &size, "ModletClassInfo") == 0) {
            if (type == PEX_TYPE_BYTES && size >= sizeof(PexClassInfo) && size % sizeof(PexClassInfo) == 0) {
                auto* copy = static_cast<PexClassInfo*>(Alloc(a, size));
                if (!copy)
                    return PEX_E_OUTOFMEMORY;
                classDict->vtbl->Get(classDict, PEX_TYPE_BYTES, copy, size, "ModletClassInfo");
                const size_t n = size / sizeof(PexClassInfo);
                if (CountToZero(copy, n) == n - 1) {
                    library->info = copy;
                    library->infoCount = n - 1;
                } else {
                    Free(a, copy);
                }
            }
            classDict->vtbl->Remove(classDict, "ModletClassInfo");
        }
    }
    if (!library->info) {
        if (PexResult r = PexLibraryLoad(library))
            return r;
        if (!library->getClassInfo)
            return PEX_E_NOTLOADED;
        RecordingAlloc rec{&kRecordingVtbl, a, nullptr, 0};
        PexClassInfo* given = nullptr;
        const PexResult r = library->getClassInfo(reinterpret_cast<IPexCalloc*>(&rec), &given);
        if (r != 0)
            return r;
        // Only an array in the block the allocator handed out is taken, and
        // only up to its end.
        if (!given || given != rec.block)
            return PEX_E_MISSING;
        const size_t n = rec.size / sizeof(PexClassInfo);
        const size_t before = CountToZero(given, n);
        if (before == n) {
            Free(a, given);
            return PEX_E_SIZE;
        }
        library->info = given;
        library->infoCount = before;
    }
    *out = library->info;
    *count = library->infoCount;
    return 0;
}

PexResult PexLibrarySaveClassInfo(PexLibrary* library, IPexDictionary* classDict) {
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->SaveClassInfo(library->hook, classDict)) != 1)
        return r;
    if (!library->info)
        return PEX_E_OUTOFMEMORY;
    return classDict->vtbl->Put(classDict, PEX_TYPE_BYTES, library->info,
                                static_cast<uint32_t>((library->infoCount + 1) * sizeof(PexClassInfo)),
                                "ModletClassInfo");
}

PexResult PexLibrarySetLoadOptions(PexLibrary* library, uint32_t bits) {
    if (library->hook)
        library->hook->vtbl->SetLoadOptions(library->hook, bits);
    library->options = bits;
    if (bits & 1)
        return PexLibraryLoad(library);
    return 0;
}

PexResult PexLibraryModuleInfo(PexLibrary* library, void** module, int32_t* a, int32_t* b) {
    *module = nullptr;
    *a = 0;
    *b = 0;
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->ModuleInfo(library->hook, module, a, b)) != 1)
        return r;
    if ((r = LoadModule(library)))
        return r;
    *module = library->file;
    *a = 128;
    return 0;
}

PexResult PexLibraryReleaseModuleInfo(PexLibrary* library) {
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->ReleaseModuleInfo(library->hook)) != 1)
        return r;
    return library->file ? 0 : PEX_E_NOFILE;
}

PexResult PexLibraryLock(PexLibrary* library) {
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->Lock(library->hook)) != 1)
        return r;
    ++library->locks;
    return 0;
}

PexResult PexLibraryUnlock(PexLibrary* library) {
    PexResult r = 0;
    if (library->hook && (r = library->hook->vtbl->Unlock(library->hook)) != 1)
        return r;
    --library->locks;
    return 0;
}

// --- Class table

uint32_t PexClassBucket(const PexGuid& classId, const PexGuid& iid) {
    return (classId.d1 + iid.d1) % kPexClassBuckets;
}

bool PexClassLookup(PexSession* s, const PexGuid& classId, const PexGuid& iid, PexLibrary** library,
                    const PexGuid** recordClassId) {
    if (!s->classTable)
        return false;
    for (PexClassEntry* e = s->classTable->buckets[PexClassBucket(classId, iid)]; e; e = e->next)
        if (e->record->classId == classId && e->record->iid == iid) {
            *library = e->library;
            *recordClassId = &e->record->classId;
            return true;
        }
    for (PexClassEntry* e = s->classTable->buckets[PexClassBucket(PexCLSID_Wildcard, iid)]; e; e = e->next)
        if (e->record->classId == PexCLSID_Wildcard && e->record->iid == iid) {
            *library = e->library;
            *recordClassId = &e->record->classId;
            return true;
        }
    return false;
}

PexResult PexClassTableEnumerate(PexSession* s, PexClassTableFn fn, void* user) {
    if (!s->classTable)
        return 0;
    for (PexClassEntry* head : s->classTable->buckets)
        for (PexClassEntry* e = head; e; e = e->next)
            if (PexResult r = fn(e->record, &e->record->iid, e->library, user))
                return r;
    return 0;
}

PexResult PexCreateThroughLibrary(PexSession* s, PexLibrary* library, const PexGuid* cls, const PexGuid* iid,
                                  void** out) {
    *out = nullptr;
    if (*cls == PexCLSID_Wildcard)
        return PEX_E_CLASSNOTREG;
    uint32_t size = 0;
    PexConstructor ctor = nullptr;
    PexDestructor dtor = nullptr;
    if (ClassForm(library, cls, &size, &ctor, &dtor) != 0) {
        void* made = nullptr;
        PexResult r = 1;
        if (library->hook)
            r = library->hook->vtbl->GetClassObject(library->hook, cls, &PexIID_ClassFactory, &made);
        if (r == 1 && (r = PexLibraryLoad(library)) == 0)
            r = library->getClassObject ? library->getClassObject(cls, &PexIID_ClassFactory, &made) : PEX_E_NOTLOADED;
        if (r != 0 || !made)
            return r ? r : PEX_E_MISSING;
        auto* factory = static_cast<IPexClassFactory*>(made);
        r = factory->vtbl->CreateInstance(factory, nullptr, iid, out);
        factory->vtbl->Release(factory);
        return r;
    }
    PexLibraryLock(library);
    const PexResult r = BuildInstance(s, library, cls, size, ctor, dtor, iid, out);
    PexLibraryUnlock(library);
    return r;
}

PexResult PexCreateInstance(PexSession* s, const PexGuid* cls, const PexGuid* iid, void** out) {
    *out = nullptr;
    if (!s || !s->classTable)
        return PEX_E_WRONGSTATE;
    auto askHook = [&](int32_t phase) -> PexResult {
        IPexClassFactory* factory = nullptr;
        const PexResult r = s->hook->vtbl->CreateInstance(s->hook, phase, cls, &PexIID_ClassFactory, &factory);
        if (r == 0 && factory) {
            const PexResult made = factory->vtbl->CreateInstance(factory, nullptr, iid, out);
            factory->vtbl->Release(factory);
            return made;
        }
        return r;
    };
    if (s->hook)
        if (PexResult r = askHook(1); r != 1)
            return r;
    PexLibrary* library = nullptr;
    const PexGuid* recordClass = nullptr;
    if (!PexClassLookup(s, *cls, PexIID_ClassFactory, &library, &recordClass))
        return PEX_E_CLASSNOTREG;
    if (s->hook)
        if (PexResult r = askHook(0); r != 1)
            return r;
    return PexCreateThroughLibrary(s, library, recordClass, iid, out);
}

IPexCallback* PexCallbackCreate(PexSession* s) {
    auto* c = static_cast<PexCallbackObj*>(Alloc(s->allocator, sizeof(PexCallbackObj)));
    if (!c)
        return nullptr;
    c->vtbl = &kCallbackVtbl;
    c->session = s;
    c->refs = 1;
    c->handle = s->allocator->handle;
    return reinterpret_cast<IPexCallback*>(c);
}

// --- Library records and hooks

namespace pexsession_detail {

PexLibrary* NewLibrary(PexSession* s) {
    auto* library = static_cast<PexLibrary*>(Alloc(s->allocator, sizeof(PexLibrary)));
    if (!library)
        return nullptr;
    library->vtbl = &kLibraryVtbl;
    library->handle = s->allocator->handle;
    library->session = s;
    library->refs = 1;
    return library;
}

PexFileRecord* NewFileRecord(PexSession* s, const char* path) {
    void* raw = Alloc(s->allocator, sizeof(PexFileRecord));
    if (!raw)
        return nullptr;
    auto* file = new (raw) PexFileRecord();
    try {
        file->path = path;
    } catch (const std::bad_alloc&) {
        file->~PexFileRecord();
        Free(s->allocator, raw);
        return nullptr;
    }
    return file;
}

void FreeFileRecord(PexSession* s, PexFileRecord* file) {
    if (!file)
        return;
    file->~PexFileRecord();
    Free(s->allocator, file);
}

}  // namespace pexsession_detail

PexResult PexMakeFileLibrary(PexSession* s, const char* path, int32_t osType, int32_t index, PexLibrary** out) {
    *out = nullptr;
    PexLibrary* library = NewLibrary(s);
    if (!library)
        return PEX_E_OUTOFMEMORY;
    PexResult r = 1;
    if (s->hook) {
        IPexLibraryHook* hook = nullptr;
        r = s->hook->vtbl->CreateLibraryHook(s->hook, path, osType, index, &hook);
        if (r == 0)
            library->hook = hook;
        else if (r != 1) {
            PexLibraryRelease(library);
            return r;
        }
    }
    if (r == 1) {
        library->file = NewFileRecord(s, path);
        if (!library->file) {
            PexLibraryRelease(library);
            return PEX_E_OUTOFMEMORY;
        }
    }
    library->next = s->libraries;
    s->libraries = library;
    ++library->refs;
    *out = library;
    return 0;
}

PexResult PexLoadHookLibrary(PexSession* s, const char* path) {
    const std::string p = path ? path : "";
    if (!EndsWithNoCase(p, ".jnk"))
        return 0;
    PexFileRecord* file = NewFileRecord(s, path);
    if (!file)
        return PEX_E_OUTOFMEMORY;
    if (!file->module.open(file->path)) {
        FreeFileRecord(s, file);
        return PEX_E_LOADFAILED;
    }
    file->inUse = true;
    auto get = file->module.function<PexDllGetJinkoHook>("DllGetJinkoHook");
    if (!get) {
        FreeFileRecord(s, file);
        return PEX_E_NOEXPORT;
    }
    int32_t version = 0;
    IPexHook* hook = nullptr;
    if (PexResult r = get(AsCalloc(s->allocator), &version, &hook)) {
        FreeFileRecord(s, file);
        return r;
    }
    if (hook && version > s->hookVersion) {
        if (s->hook)
            s->hook->vtbl->Release(s->hook);
        FreeFileRecord(s, s->hookLibrary);
        s->hook = hook;
        s->hookVersion = version;
        s->hookLibrary = file;
        return hook->vtbl->Attach(hook, s, reinterpret_cast<IPexCallback*>(s->callback));
    }
    if (hook)
        hook->vtbl->Release(hook);
    FreeFileRecord(s, file);
    return 0;
}

// --- Registration

PexResult PexScanFolders(PexSession* s) {
    if (!s || !s->cache)
        return PEX_E_WRONGSTATE;
    PexCacheObj* c = s->cache;
    IPexCache* cache = AsICache(c);
    delete c->fileIndex;
    c->fileIndex = nullptr;
    if (!s->hooksScanned) {
        s->hooksScanned = true;
        // Only files this session's walk met: a path read from the cache
        // file alone is never loaded.
        cache->vtbl->EnumerateFiles(
            cache,
            [](IPexDictionary* file, const char* path, uint32_t, uint32_t, int32_t, void* u) -> PexResult {
                if (path && GetBool(file, "_rt_KeepInCache"))
                    PexLoadHookLibrary(static_cast<PexSession*>(u), path);
                return 0;
            },
            s);
    }
    return EachIn(c->root, [&](PexDict* folder) -> PexResult {
        std::string dir;
        {
            uint8_t t = 0;
            uint32_t n = 0;
            if (I(folder)->vtbl->TypeAndSize(I(folder), &t, &n, "DirSpec") == 0 && t == PEX_TYPE_BYTES) {
                dir.assign(n, '\0');
                I(folder)->vtbl->Get(I(folder), PEX_TYPE_BYTES, dir.data(), n, "DirSpec");
                dir.resize(std::strlen(dir.c_str()));
            }
        }
        PexList* files = PexDictList(folder, "_rt_FileDictList");
        return EachIn(files, [&](PexDict* file) -> PexResult {
            IPexDictionary* f = I(file);
            if (!GetBool(f, "_rt_KeepInCache")) {
                PexClearFileDictionary(file);
                AsIList(files)->vtbl->Remove(AsIList(files), f);
                return 0;
            }
            std::string name;
            {
                uint8_t t = 0;
                uint32_t n = 0;
                if (f->vtbl->TypeAndSize(f, &t, &n, "FileName") == 0 && t == PEX_TYPE_STRING) {
                    name.assign(n, '\0');
                    f->vtbl->Get(f, PEX_TYPE_STRING, name.data(), n, "FileName");
                    name.resize(std::strlen(name.c_str()));
                }
            }
            const std::string path = name.empty() ? std::string() : dir + name;
            const bool exists = !path.empty() && plat::fileStamp(path).has_value();
            int32_t os = 0;
            f->vtbl->Get(f, PEX_TYPE_INT32, &os, 4, "OsType");
            if (!GetBool(f, "FileHasModletEntriesAdded")) {
                if (exists) {
                    int32_t count = 0;
                    PexResult asked = 1;
                    if (s->hook)
                        asked = s->hook->vtbl->IsPlugInFile(s->hook, path.c_str(), os, &count);
                    if (asked == 1) {
                        const size_t n = path.size();
                        count = n >= 4 && path[n - 4] == '.' && (path[n - 3] == 'm' || path[n - 3] == 'M') &&
                                        path[n - 2] == '3' && path[n - 1] == '2'
                                    ? 1
                                    : 0;
                    } else if (asked != 0) {
                        count = 0;
                    }
                    for (int32_t i = 0; i < std::clamp(count, 0, 64); ++i)
                        if (PexResult r = cache->vtbl->AddClassDictionary(cache, f, nullptr, nullptr))
                            return r;
                }
                PutBool(f, "FileHasModletEntriesAdded", true);
            }
            int32_t index = 0;
            return EachIn(PexDictList(file, "_rt_ModletDictList"), [&](PexDict* classDict) -> PexResult {
                IPexDictionary* cd = I(classDict);
                if (exists && !GetObject(cd, "_rt_ModletRef")) {
                    PexLibrary* library = nullptr;
                    if (PexResult r = PexMakeFileLibrary(s, path.c_str(), os, index, &library))
                        return r;
                    library->classDictionary = cd;
                    cd->vtbl->Put(cd, PEX_TYPE_INTERFACE, &library, 0, "_rt_ModletRef");
                    PexLibraryRelease(library);
                }
                ++index;
                PexList* entries = PexDictList(classDict, "_rt_RegDictList");
                if (GetBool(cd, "AlwaysCallRegister") && !GetBool(cd, "_rt_CalledRegisterOnceThisRun") && entries)
                    AsIList(entries)->vtbl->Clear(AsIList(entries));
                PexListIter it{};
                PutBool(cd, "_rt_NeedsRegistration", !entries || AsIList(entries)->vtbl->First(AsIList(entries), &it) != 0);
                return 0;
            });
        });
    });
}

PexResult PexCallRegister(PexSession* s, IPexDictionary* classDict, const PexGuid* cls) {
    if (!s || !classDict || !GetBool(classDict, "_rt_NeedsRegistration"))
        return 0;
    void* made = nullptr;
    IPexCallback* cb = reinterpret_cast<IPexCallback*>(s->callback);
    if (PexResult r = cb->vtbl->CreateInstance(cb, cls, &PexIID_IPexRegister, &made)) {
        // Only running out of memory ends the pass: a class whose
        // registering instance cannot be made (a failing constructor) has
        // failed its own registration, and the other classes go on.
        if (r == PEX_E_OUTOFMEMORY)
            return r;
        if (PexList* entries = PexDictList(AsDict(classDict), "_rt_RegDictList"))
            AsIList(entries)->vtbl->Clear(AsIList(entries));
        return 0;
    }
    auto* reg = static_cast<IPexRegister*>(made);
    const PexResult r = reg->vtbl->Register(reg, AsICache(s->cache), classDict);
    reg->vtbl->Release(reg);
    if (r != 0) {
        if (PexList* entries = PexDictList(AsDict(classDict), "_rt_RegDictList"))
            AsIList(entries)->vtbl->Clear(AsIList(entries));
    } else {
        PutBool(classDict, "_rt_CalledRegisterOnceThisRun", true);
    }
    return 0;
}

// --- Session

PexResult PexCreateSession(IPexCalloc* hostAllocator, const char* cachePath, const PexGuid* appClassId,
                           PexSession** out) {
    *out = nullptr;
    PexAllocator* a = PexCallocCreate(0, 0, hostAllocator, 0);
    if (!a)
        return PEX_E_OUTOFMEMORY;
    auto fail = [&](PexSession* s, PexResult r) {
        if (s) {
            if (s->cache)
                AsICache(s->cache)->vtbl->Release(AsICache(s->cache));
            if (s->callback)
                reinterpret_cast<IPexCallback*>(s->callback)->vtbl->Release(reinterpret_cast<IPexCallback*>(s->callback));
            delete s->cachePath;
            PexNameTableDestroy(s->names);
            Free(a, s);
        }
        a->vtbl->Release(AsCalloc(a));
        return r;
    };
    if (!appClassId || *appClassId == PexCLSID_Wildcard)
        return fail(nullptr, PEX_E_CLASSNOTREG);
    auto* s = static_cast<PexSession*>(Alloc(a, sizeof(PexSession)));
    if (!s)
        return fail(nullptr, PEX_E_OUTOFMEMORY);
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->allocator = a;
    s->appClass = appClassId;
    s->callback = reinterpret_cast<PexCallbackObj*>(PexCallbackCreate(s));
    if (!s->callback)
        return fail(s, PEX_E_OUTOFMEMORY);
    if (cachePath) {
        s->cachePath = new (std::nothrow) std::string();
        if (!s->cachePath)
            return fail(s, PEX_E_OUTOFMEMORY);
        try {
            *s->cachePath = cachePath;
        } catch (const std::bad_alloc&) {
            return fail(s, PEX_E_OUTOFMEMORY);
        }
    }
    s->names = PexNameTableCreate();
    if (!s->names)
        return fail(s, PEX_E_OUTOFMEMORY);
    s->cache = PexCacheCreate(a, s->names, reinterpret_cast<IPexCallback*>(s->callback));
    if (!s->cache)
        return fail(s, PEX_E_OUTOFMEMORY);
    s->cache->session = s;
    *out = s;
    return 0;
}

PexResult PexSessionOpen(PexSession* s) {
    if (!s || s->open)
        return PEX_E_WRONGSTATE;
    s->open = true;
    IPexCache* cache = AsICache(s->cache);
    if (!s->cacheRead && s->cachePath && s->cache)
        cache->vtbl->ReadCacheFile(cache, s->cachePath->c_str(), s->names);
    s->cacheRead = true;
    return cache->vtbl->RebuildFileIndex(cache);
}

PexResult PexAddSearchFolder(PexSession* s, const char* folder, int32_t depth) {
    if (!s || !s->open)
        return PEX_E_WRONGSTATE;
    if (!folder)
        return PEX_E_MISSING;
    // The folder as the file system names it, so that a file met directly
    // and through a link has one path.
    std::string path = folder;
    const bool separator = !path.empty() && path.back() == '/';
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    if (!ec && !canonical.empty()) {
        path = canonical.native();
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (separator && path != "/")
            path += '/';
    }
    AddCtx ctx{s};
    return PexEnumFolderFiles(path, depth, AddWalked, &ctx);
}

PexResult PexSetAppClassCallbacks(PexSession* s, PexDllGetClassObject getClassObject,
                                  PexDllGetInterface getInterface, PexDllGetClassForm getClassForm,
                                  PexDllCanUnloadNow canUnloadNow, PexDllGetClassInfo getClassInfo) {
    if (!s || !s->open || !s->cache)
        return PEX_E_WRONGSTATE;
    IPexCache* cache = AsICache(s->cache);
    IPexDictionary* file = nullptr;
    if (PexResult r = cache->vtbl->AddFile(cache, nullptr, 0, 0, 0, &file, 0))
        return r;
    PexLibrary* library = NewLibrary(s);
    if (!library)
        return PEX_E_OUTOFMEMORY;
    library->getClassObject = getClassObject;
    library->getInterface = getInterface;
    library->getClassForm = getClassForm;
    library->canUnloadNow = canUnloadNow;
    library->getClassInfo = getClassInfo;
    library->next = s->libraries;
    s->libraries = library;
    if (PexResult r = cache->vtbl->AddClassDictionary(cache, file, library, nullptr))
        return r;
    if (!s->registered && !s->progress && !(s->options & 1)) {
        void* made = nullptr;
        if (PexCreateThroughLibrary(s, library, s->appClass, &PexIID_IPexProgressBox, &made) == 0 && made) {
            s->progress = static_cast<IPexProgressBox*>(made);
            s->progress->vtbl->Begin(s->progress, 0);
        }
    }
    if (s->progress)
        s->progress->vtbl->Tick(s->progress, 0, 0);
    return 0;
}

PexResult PexRegisterModlets(PexSession* s, PexLibraryFn perLibrary, void* user) {
    if (!s || !s->open)
        return PEX_E_WRONGSTATE;
    s->open = false;
    if (PexResult r = PexScanFolders(s))
        return r;
    for (PexLibrary** at = &s->libraries; *at;) {
        PexLibrary* library = *at;
        if (!library->classDictionary) {
            *at = library->next;
            library->next = nullptr;
            PexLibraryRelease(library);
            continue;
        }
        at = &library->next;
    }
    FreeClassTable(s);
    s->classTable = static_cast<PexClassTable*>(Alloc(s->allocator, sizeof(PexClassTable)));
    if (!s->classTable)
        return PEX_E_OUTOFMEMORY;
    std::memset(static_cast<void*>(s->classTable), 0, sizeof(PexClassTable));
    for (PexLibrary* library = s->libraries; library; library = library->next) {
        if (s->progress)
            s->progress->vtbl->Tick(s->progress, 0, 0);
        const PexClassInfo* info = nullptr;
        size_t count = 0;
        if (library->classDictionary &&
            PexLibraryGetClassInfo(library, library->classDictionary, &info, &count) == 0)
            for (size_t i = 0; i < count; ++i)
                InsertRecord(s, &info[i], library);
    }
    PexCallbackObj* cb = s->callback;
    if (IPexUnknown* old = cb->bound) {
        cb->bound = nullptr;
        old->vtbl->Release(old);
    }
    void* app = nullptr;
    if (PexCreateInstance(s, s->appClass, &PexIID_IPexUnknown, &app) == 0 && app) {
        auto* unknown = static_cast<IPexUnknown*>(app);
        unknown->vtbl->AddRef(unknown);
        cb->bound = unknown;
        unknown->vtbl->Release(unknown);
    }
    void* handle = nullptr;
    if (PexCreateInstance(s, s->appClass, &PexIID_IPexHandle, &handle) != 0 || !handle)
        return PEX_E_NOHANDLE;
    static_cast<IPexUnknown*>(handle)->vtbl->Release(static_cast<IPexUnknown*>(handle));
    int32_t total = 0;
    if (s->progress)
        PexClassTableEnumerate(
            s,
            [](const PexClassInfo*, const PexGuid* iid, PexLibrary*, void* u) -> PexResult {
                if (*iid == PexIID_IPexRegister)
                    ++*static_cast<int32_t*>(u);
                return 0;
            },
            &total);
    for (PexLibrary* library = s->libraries; library; library = library->next)
        if (library->hook) {
            struct Ctx {
                PexSession* s;
                PexLibrary* library;
            } ctx{s, library};
            library->hook->vtbl->EnumerateRegistrations(
                library->hook,
                [](void* u, const PexGuid* cls) -> PexResult {
                    auto* x = static_cast<Ctx*>(u);
                    return PexCallRegister(x->s, x->library->classDictionary, cls);
                },
                &ctx);
        }
    struct Pass {
        PexSession* s;
        int32_t done;
        int32_t total;
    } pass{s, 0, total};
    if (PexResult r = PexClassTableEnumerate(
            s,
            [](const PexClassInfo* record, const PexGuid* iid, PexLibrary* library, void* u) -> PexResult {
                if (!(*iid == PexIID_IPexRegister))
                    return 0;
                auto* p = static_cast<Pass*>(u);
                if (p->s->progress) {
                    p->s->progress->vtbl->Tick(p->s->progress, p->done, p->total);
                    ++p->done;
                }
                return PexCallRegister(p->s, library->classDictionary, &record->classId);
            },
            &pass))
        return r;
    AsICache(s->cache)->vtbl->ApplyLoadControlOptions(AsICache(s->cache));
    if (perLibrary)
        for (PexLibrary* library = s->libraries; library; library = library->next)
            if (PexResult r = perLibrary(library->classDictionary, user))
                return r;
    s->registered = true;
    if (IPexProgressBox* progress = s->progress) {
        s->progress = nullptr;
        progress->vtbl->End(progress);
        progress->vtbl->Release(progress);
    }
    return 0;
}

IPexCache* PexGetCache(PexSession* s) {
    if (!s || !s->cache)
        return nullptr;
    IPexCache* cache = AsICache(s->cache);
    cache->vtbl->AddRef(cache);
    return cache;
}

IPexCallback* PexGetCallback(PexSession* s) {
    if (!s || !s->callback)
        return nullptr;
    auto* cb = reinterpret_cast<IPexCallback*>(s->callback);
    cb->vtbl->AddRef(cb);
    return cb;
}

void PexDestroySession(PexSession** ps) {
    if (!ps || !*ps)
        return;
    PexSession* s = *ps;
    if (IPexProgressBox* progress = s->progress) {
        s->progress = nullptr;
        progress->vtbl->Release(progress);
    }
    if (s->cachePath && s->cache)
        AsICache(s->cache)->vtbl->WriteCacheFile(AsICache(s->cache), s->cachePath->c_str(), s->names);
    if (s->cache) {
        IPexCache* cache = AsICache(s->cache);
        while (cache->vtbl->Release(cache) != 0) {
        }
        s->cache = nullptr;
    }
    if (s->hook)
        s->hook->vtbl->Attach(s->hook, nullptr, nullptr);
    if (s->callback) {
        auto* cb = reinterpret_cast<IPexCallback*>(s->callback);
        while (cb->vtbl->Release(cb) != 0) {
        }
        s->callback = nullptr;
    }
    FreeClassTable(s);
    while (PexLibrary* library = s->libraries) {
        s->libraries = library->next;
        if (library->hook)
            library->hook->vtbl->EndOfSession(library->hook);
        while (PexLibraryRelease(library) != 0) {
        }
    }
    if (IPexHook* hook = s->hook) {
        s->hook = nullptr;
        hook->vtbl->Shutdown(hook);
        while (hook->vtbl->Release(hook) != 0) {
        }
    }
    FreeFileRecord(s, s->hookLibrary);
    delete s->cachePath;
    PexNameTableDestroy(s->names);
    PexAllocator* a = s->allocator;
    Free(a, s);
    a->vtbl->Release(AsCalloc(a));
    *ps = nullptr;
}

std::string PexDefaultCachePath() {
    return (plat::settingsFolder() / "PexCacheWin32_32").native();
}
