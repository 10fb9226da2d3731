// The registry object (IPexCache): the tree of folder, file, class and
// entry dictionaries, its file index, the folder walk, and the cache file
// that carries the tree from one session to the next.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "Core/Mutant/PexHelpers.h"
#include "Core/Mutant/PexRuntime.h"

namespace pexcache_detail {

using namespace pexrt;

constexpr char kMagic[16] = {'P', 'e', 'x', 'C', 'a', 'c', 'h', 'e', 'W', 'i', 'n', '3', '2', '_', '3', '2'};
constexpr size_t kStreamBuffer = 0x8000;
constexpr int kMaxNesting = 8;
// Paths longer than this are not entered.
constexpr size_t kMaxPath = 4096;

PexCacheObj* C(IPexCache* c) {
    return reinterpret_cast<PexCacheObj*>(c);
}

bool StartsRunTime(const char* key) {
    return std::strncmp(key, "_rt_", 4) == 0;
}

// A string value, or bytes up to their first NUL; empty when absent.
std::string GetText(PexDict* d, const char* key, uint8_t type) {
    uint8_t t = 0;
    uint32_t size = 0;
    if (I(d)->vtbl->TypeAndSize(I(d), &t, &size, key) != 0 || t != type)
        return {};
    std::string bytes(size, '\0');
    if (I(d)->vtbl->Get(I(d), type, bytes.data(), size, key) != 0)
        return {};
    bytes.resize(std::strlen(bytes.c_str()));
    return bytes;
}

// Removes every type-2 value of a dictionary.
void RemoveInterfaces(PexDict* d) {
    for (int32_t i = d->count - 1; i >= 0; --i)
        if (d->entries[i].type == PEX_TYPE_INTERFACE)
            I(d)->vtbl->Remove(I(d), d->entries[i].key);
}


std::string FolderSpec(PexDict* folder) {
    return GetText(folder, "DirSpec", PEX_TYPE_BYTES);
}

// The folder holding a file dictionary; null when in none.
PexDict* FolderOf(PexCacheObj* c, PexDict* file) {
    PexDict* found = nullptr;
    EachIn(c->root, [&](PexDict* folder) {
        return EachIn(PexDictList(folder, "_rt_FileDictList"), [&](PexDict* f) {
            if (f == file)
                found = folder;
            return f == file ? 1 : 0;
        });
    });
    return found;
}

// --- IPexCache slots

PexResult CacheQuery(IPexCache* self, const PexGuid* iid, void** out) {
    if (*iid == PexIID_IPexUnknown || *iid == PexIID_IPexCache) {
        ++C(self)->refs;
        *out = self;
        return 0;
    }
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t CacheAddRef(IPexCache* self) {
    return ++C(self)->refs;
}

void ReleaseTree(PexCacheObj* c) {
    EachIn(c->root, [&](PexDict* folder) {
        EachIn(PexDictList(folder, "_rt_FileDictList"), [&](PexDict* file) {
            PexClearFileDictionary(file);
            return 0;
        });
        RemoveInterfaces(folder);
        return 0;
    });
    if (c->root)
        AsIList(c->root)->vtbl->Release(AsIList(c->root));
    c->root = nullptr;
}

uint32_t CacheRelease(IPexCache* self) {
    PexCacheObj* c = C(self);
    const uint32_t left = --c->refs;
    if (left != 0)
        return left;
    ReleaseTree(c);
    delete c->fileIndex;
    c->fileIndex = nullptr;
    PexAllocator* a = c->allocator;
    c->vtbl = static_cast<const IPexCacheVtbl*>(PexDestroyedTable());
    Free(a, c);
    return 0;
}

PexResult EnumerateFiles(IPexCache* self, PexFileFn fn, void* user) {
    return EachIn(C(self)->root, [&](PexDict* folder) {
        const std::string dir = FolderSpec(folder);
        return EachIn(PexDictList(folder, "_rt_FileDictList"), [&](PexDict* file) {
            const std::string name = GetText(file, "FileName", PEX_TYPE_STRING);
            uint32_t time[2] = {0, 0};
            int32_t os = 0;
            I(file)->vtbl->Get(I(file), PEX_TYPE_FILETIME, time, 8, "Date");
            I(file)->vtbl->Get(I(file), PEX_TYPE_INT32, &os, 4, "OsType");
            if (name.empty())
                return fn(I(file), nullptr, 0, 0, 0, user);
            const std::string path = dir + name;
            return fn(I(file), path.c_str(), time[0], time[1], os, user);
        });
    });
}

PexResult EnumerateClassDictionaries(IPexCache* self, PexClassDictFn fn, void* user) {
    return EachIn(C(self)->root, [&](PexDict* folder) {
        return EachIn(PexDictList(folder, "_rt_FileDictList"), [&](PexDict* file) {
            return EachIn(PexDictList(file, "_rt_ModletDictList"),
                          [&](PexDict* classDict) { return fn(I(classDict), user); });
        });
    });
}

PexResult EnumerateRegistryEntries(IPexCache* self, PexEntryFn fn, void* user) {
    struct Ctx {
        PexEntryFn fn;
        void* user;
    } ctx{fn, user};
    return EnumerateClassDictionaries(
        self,
        [](IPexDictionary* classDict, void* u) -> PexResult {
            auto* x = static_cast<Ctx*>(u);
            return EachIn(PexDictList(AsDict(classDict), "_rt_RegDictList"), [&](PexDict* entry) {
                PexGuid cls{}, iid{};
                I(entry)->vtbl->Get(I(entry), PEX_TYPE_GUID, &cls, 16, "ClassID");
                I(entry)->vtbl->Get(I(entry), PEX_TYPE_GUID, &iid, 16, "InterfaceID");
                return x->fn(I(entry), &cls, &iid, x->user);
            });
        },
        &ctx);
}

PexResult SetAlwaysCallRegister(IPexCache*, IPexDictionary* classDict) {
    if (!classDict || !GetObject(AsDict(classDict), "_rt_ModletRef"))
        return PEX_E_MISSING;
    return PutBool(AsDict(classDict), "AlwaysCallRegister", true);
}

PexResult AddRegistryEntry(IPexCache* self, IPexDictionary* classDict, const PexGuid* classId, const PexGuid* iid,
                           IPexDictionary** out) {
    *out = nullptr;
    if (!classDict || !GetObject(AsDict(classDict), "_rt_ModletRef"))
        return PEX_E_MISSING;
    PexList* list = PexDictListMake(AsDict(classDict), "_rt_RegDictList");
    if (!list)
        return PEX_E_OUTOFMEMORY;
    PexDict* entry = PexDictCreate(C(self)->allocator, C(self)->keys, 6);
    if (!entry)
        return PEX_E_OUTOFMEMORY;
    PexResult r = I(entry)->vtbl->Put(I(entry), PEX_TYPE_GUID, classId, 16, "ClassID");
    if (r == 0)
        r = I(entry)->vtbl->Put(I(entry), PEX_TYPE_GUID, iid, 16, "InterfaceID");
    if (r == 0)
        r = AsIList(list)->vtbl->Push(AsIList(list), I(entry));
    I(entry)->vtbl->Release(I(entry));
    if (r == 0)
        *out = I(entry);
    return r;
}

PexResult CreateNotRemembered(IPexCache* self, IPexDictionary* entry, const PexGuid* iid, void** out) {
    *out = nullptr;
    PexCacheObj* c = C(self);
    PexGuid cls{}, wanted{};
    if (iid)
        wanted = *iid;
    else if (PexResult r = entry->vtbl->Get(entry, PEX_TYPE_GUID, &wanted, 16, "InterfaceID"))
        return r;
    if (PexResult r = entry->vtbl->Get(entry, PEX_TYPE_GUID, &cls, 16, "ClassID"))
        return r;
    if (!c->callback)
        return PEX_E_WRONGSTATE;
    void* made = nullptr;
    if (PexResult r = c->callback->vtbl->CreateInstance(c->callback, &cls, &wanted, &made))
        return r;
    auto* object = static_cast<IPexUnknown*>(made);
    void* init = nullptr;
    if (object->vtbl->QueryInterface(object, &PexIID_IPexInitFromDict, &init) == 0 && init) {
        auto* i = static_cast<IPexInitFromDict*>(init);
        const PexResult r = i->vtbl->InitFromDict(i, entry);
        i->vtbl->Release(i);
        if (r != 0) {
            object->vtbl->Release(object);
            return r;
        }
    }
    *out = made;
    return 0;
}

PexResult CreateFromEntry(IPexCache* self, IPexDictionary* entry, const PexGuid* iid, void** out) {
    *out = nullptr;
    PexGuid wanted{};
    if (iid)
        wanted = *iid;
    else if (PexResult r = entry->vtbl->Get(entry, PEX_TYPE_GUID, &wanted, 16, "InterfaceID"))
        return r;
    if (auto* saved = static_cast<IPexUnknown*>(GetObject(AsDict(entry), "_rt_SavedInstance")))
        return saved->vtbl->QueryInterface(saved, &wanted, out);
    void* made = nullptr;
    if (PexResult r = CreateNotRemembered(self, entry, &wanted, &made))
        return r;
    auto* object = static_cast<IPexUnknown*>(made);
    void* base = nullptr;
    if (object->vtbl->QueryInterface(object, &PexIID_IPexUnknown, &base) == 0 && base) {
        entry->vtbl->Put(entry, PEX_TYPE_INTERFACE, &base, 0, "_rt_SavedInstance");
        static_cast<IPexUnknown*>(base)->vtbl->Release(static_cast<IPexUnknown*>(base));
    }
    *out = made;
    return 0;
}

PexResult RebuildFileIndex(IPexCache* self);

PexResult EnumerateFolderEntries(IPexCache* self, const char* folder, int32_t depth, PexFolderEntryFn fn,
                                 void* user) {
    PexCacheObj* c = C(self);
    if (PexResult r = RebuildFileIndex(self))
        return r;
    struct Ctx {
        PexCacheObj* c;
        PexFolderEntryFn fn;
        void* user;
    } ctx{c, fn, user};
    const PexResult result = PexEnumFolderFiles(
        folder ? folder : "", depth,
        [](const char* path, uint32_t lo, uint32_t hi, int32_t os, uint64_t, void* u) -> PexResult {
            auto* x = static_cast<Ctx*>(u);
            auto it = x->c->fileIndex->find(path);
            if (it == x->c->fileIndex->end())
                return PEX_E_NOFILE;
            PexDict* file = it->second;
            return EachIn(PexDictList(file, "_rt_ModletDictList"), [&](PexDict* classDict) {
                return EachIn(PexDictList(classDict, "_rt_RegDictList"), [&](PexDict* entry) {
                    PexGuid cls{}, iid{};
                    I(entry)->vtbl->Get(I(entry), PEX_TYPE_GUID, &cls, 16, "ClassID");
                    I(entry)->vtbl->Get(I(entry), PEX_TYPE_GUID, &iid, 16, "InterfaceID");
                    return x->fn(I(file), path, lo, hi, os, I(classDict), I(entry), &cls, &iid, x->user);
                });
            });
        },
        &ctx);
    delete c->fileIndex;
    c->fileIndex = nullptr;
    return result;
}

PexResult FilePath(IPexCache* self, IPexDictionary* file, char* buffer, uint32_t bufferSize) {
    PexDict* folder = FolderOf(C(self), AsDict(file));
    if (!folder)
        return PEX_E_MISSING;
    const std::string name = GetText(AsDict(file), "FileName", PEX_TYPE_STRING);
    if (name.empty())
        return static_cast<PexResult>(0xFFFFFFFFu);
    const std::string path = FolderSpec(folder) + name;
    if (path.size() + 1 > bufferSize)
        return PEX_E_SIZE;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}

PexResult RebuildFileIndex(IPexCache* self) {
    PexCacheObj* c = C(self);
    delete c->fileIndex;
    c->fileIndex = new (std::nothrow) std::unordered_map<std::string, PexDict*>();
    if (!c->fileIndex)
        return PEX_E_OUTOFMEMORY;
    return EachIn(c->root, [&](PexDict* folder) {
        const std::string dir = FolderSpec(folder);
        return EachIn(PexDictList(folder, "_rt_FileDictList"), [&](PexDict* file) {
            const std::string name = GetText(file, "FileName", PEX_TYPE_STRING);
            try {
                c->fileIndex->emplace(name.empty() ? std::string() : dir + name, file);
            } catch (const std::bad_alloc&) {
                return PEX_E_OUTOFMEMORY;
            }
            return 0;
        });
    });
}

PexResult StoreFileValues(PexDict* file, const std::string& name, uint32_t lo, uint32_t hi, int32_t os,
                          uint64_t size) {
    const uint32_t time[2] = {lo, hi};
    PexResult r = I(file)->vtbl->Put(I(file), PEX_TYPE_STRING, name.c_str(), 0, "FileName");
    if (r == 0)
        r = I(file)->vtbl->Put(I(file), PEX_TYPE_FILETIME, time, 8, "Date");
    if (r == 0)
        r = I(file)->vtbl->Put(I(file), PEX_TYPE_INT32, &os, 4, "OsType");
    if (r == 0)
        r = I(file)->vtbl->Put(I(file), PEX_TYPE_FILETIME, &size, 8, "FileSize");
    return r;
}

PexResult AddFile(IPexCache* self, const char* path, uint32_t lo, uint32_t hi, int32_t os, IPexDictionary** out,
                  uint64_t size) {
    if (out)
        *out = nullptr;
    PexCacheObj* c = C(self);
    if (!c->fileIndex)
        return PEX_E_WRONGSTATE;
    const std::string full = path ? path : "";
    const size_t slash = full.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    PexDict* file = nullptr;
    if (auto it = c->fileIndex->find(full); it != c->fileIndex->end()) {
        file = it->second;
        uint32_t time[2] = {0, 0};
        uint64_t had = 0;
        const bool sameTime = I(file)->vtbl->Get(I(file), PEX_TYPE_FILETIME, time, 8, "Date") == 0 &&
                              time[0] == lo && time[1] == hi;
        const bool sameSize = I(file)->vtbl->Get(I(file), PEX_TYPE_FILETIME, &had, 8, "FileSize") == 0 &&
                              had == size;
        if (!sameTime || !sameSize) {
            PexClearFileDictionary(file);
            if (PexResult r = StoreFileValues(file, name, lo, hi, os, size))
                return r;
        }
    } else {
        PexDict* folder = nullptr;
        EachIn(c->root, [&](PexDict* f) {
            uint8_t t = 0;
            uint32_t n = 0;
            if (I(f)->vtbl->TypeAndSize(I(f), &t, &n, "DirSpec") == 0 && t == PEX_TYPE_BYTES && n == dir.size() + 1) {
                std::string spec(n, '\0');
                I(f)->vtbl->Get(I(f), PEX_TYPE_BYTES, spec.data(), n, "DirSpec");
                if (std::memcmp(spec.data(), dir.c_str(), n) == 0) {
                    folder = f;
                    return 1;
                }
            }
            return 0;
        });
        if (!folder) {
            folder = PexDictCreate(c->allocator, c->keys, 1);
            if (!folder)
                return PEX_E_OUTOFMEMORY;
            PexResult r = I(folder)->vtbl->Put(I(folder), PEX_TYPE_BYTES, dir.c_str(),
                                               static_cast<uint32_t>(dir.size() + 1), "DirSpec");
            if (r == 0)
                r = AsIList(c->root)->vtbl->Push(AsIList(c->root), I(folder));
            I(folder)->vtbl->Release(I(folder));
            if (r)
                return r;
        }
        PexList* files = PexDictListMake(folder, "_rt_FileDictList");
        file = files ? PexDictCreate(c->allocator, c->keys, 6) : nullptr;
        if (!file)
            return PEX_E_OUTOFMEMORY;
        PexResult r = StoreFileValues(file, name, lo, hi, os, size);
        if (r == 0)
            r = AsIList(files)->vtbl->Push(AsIList(files), I(file));
        I(file)->vtbl->Release(I(file));
        if (r)
            return r;
        try {
            (*c->fileIndex)[full] = file;
        } catch (const std::bad_alloc&) {
            return PEX_E_OUTOFMEMORY;
        }
    }
    if (PexResult r = PutBool(file, "_rt_KeepInCache", true))
        return r;
    if (out)
        *out = I(file);
    return 0;
}

PexResult RemoveFile(IPexCache* self, const char* path) {
    PexCacheObj* c = C(self);
    if (!c->fileIndex)
        return PEX_E_WRONGSTATE;
    if (!path)
        return PEX_E_NOFILE;
    auto it = c->fileIndex->find(path);
    if (it == c->fileIndex->end())
        return PEX_E_NOFILE;
    PexDict* file = it->second;
    c->fileIndex->erase(it);
    PexClearFileDictionary(file);
    if (PexDict* folder = FolderOf(c, file))
        if (PexList* files = PexDictList(folder, "_rt_FileDictList"))
            AsIList(files)->vtbl->Remove(AsIList(files), I(file));
    return 0;
}

PexResult AddClassDictionary(IPexCache* self, IPexDictionary* file, PexLibrary* library, IPexDictionary** out) {
    if (out)
        *out = nullptr;
    PexCacheObj* c = C(self);
    PexList* list = file ? PexDictListMake(AsDict(file), "_rt_ModletDictList") : nullptr;
    if (!list)
        return file ? PEX_E_OUTOFMEMORY : PEX_E_MISSING;
    PexDict* classDict = PexDictCreate(c->allocator, c->keys, 4);
    if (!classDict)
        return PEX_E_OUTOFMEMORY;
    PexResult r = AsIList(list)->vtbl->Push(AsIList(list), I(classDict));
    I(classDict)->vtbl->Release(I(classDict));
    if (r)
        return r;
    if (library) {
        library->classDictionary = I(classDict);
        r = I(classDict)->vtbl->Put(I(classDict), PEX_TYPE_INTERFACE, &library, 0, "_rt_ModletRef");
        if (r)
            return r;
    }
    if (out)
        *out = I(classDict);
    return 0;
}

PexResult ScanFoldersSlot(IPexCache* self, PexSession* session) {
    return PexScanFolders(session ? session : C(self)->session);
}
PexResult CallRegisterSlot(IPexCache* self, IPexDictionary* classDict, const PexGuid* classId) {
    return PexCallRegister(C(self)->session, classDict, classId);
}
PexResult ApplyLoadControl(IPexCache* self) {
    return EnumerateClassDictionaries(
        self,
        [](IPexDictionary* classDict, void*) -> PexResult {
            auto* library = static_cast<PexLibrary*>(GetObject(AsDict(classDict), "_rt_ModletRef"));
            EachIn(PexDictList(AsDict(classDict), "_rt_RegDictList"), [&](PexDict* entry) {
                PexGuid iid{};
                I(entry)->vtbl->Get(I(entry), PEX_TYPE_GUID, &iid, 16, "InterfaceID");
                if (!(iid == PexIID_LoadControl) || !library)
                    return 0;
                int32_t bits = 0;
                if (I(entry)->vtbl->Get(I(entry), PEX_TYPE_INT32, &bits, 4, "ModletLoadControlOptions") != 0)
                    bits = 0;
                PexLibrarySetLoadOptions(library, static_cast<uint32_t>(bits));
                return 0;
            });
            return 0;
        },
        nullptr);
}

// --- Writing

class Writer {
public:
    Writer(PexFileStream& s, PexNameTable* keys) : s_(s), keys_(keys) {}
    PexResult U32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return s_.Write(b, 4);
    }
    PexResult U16(uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        return s_.Write(b, 2);
    }
    PexResult Bytes(const void* p, size_t n) { return s_.Write(p, n); }

    PexResult KeyTable() {
        std::free(keys_->index);
        keys_->index = nullptr;
        keys_->indexCount = 0;
        intptr_t number = 0;
        for (PexName* bucket : keys_->buckets)
            for (PexName* n = bucket; n; n = n->link)
                n->value = ++number;
        if (PexResult r = U32(static_cast<uint32_t>(number)))
            return r;
        for (PexName* bucket : keys_->buckets)
            for (PexName* n = bucket; n; n = n->link) {
                PexResult r = U32(static_cast<uint32_t>(n->value));
                if (r == 0)
                    r = U16(n->length);
                if (r == 0)
                    r = Bytes(n->bytes, n->length);
                if (r)
                    return r;
            }
        return 0;
    }

    static bool Cached(const PexDictEntry& e) { return e.type != PEX_TYPE_INTERFACE && !StartsRunTime(e.key); }

    PexResult Dict(PexDict* d) {
        if (!d)
            return U32(0xFFFFFFFFu);
        uint32_t cached = 0;
        for (uint16_t i = 0; i < d->count; ++i)
            cached += Cached(d->entries[i]) ? 1 : 0;
        PexResult r = U32(cached);
        if (r == 0)
            r = U32(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(d->capacity))));
        for (uint16_t i = 0; r == 0 && i < d->count; ++i) {
            const PexDictEntry& e = d->entries[i];
            if (!Cached(e))
                continue;
            PexName* name = PexNameFind(keys_, e.key);
            if (!name || name->bytes != e.key || name->value <= 0)
                return PEX_E_WRONGSTATE;
            const uint16_t size = e.type == PEX_TYPE_DICTIONARY ? 4 : e.size;
            uint8_t word[4] = {0, 0, 0, 0};
            if (e.type != PEX_TYPE_DICTIONARY && size <= 4)
                std::memcpy(word, e.value.bytes, size);
            r = U32(static_cast<uint32_t>(name->value));
            if (r == 0)
                r = Bytes(word, 4);
            if (r == 0)
                r = U16(size);
            if (r == 0) {
                const uint8_t tail[2] = {e.type, 1};
                r = Bytes(tail, 2);
            }
        }
        for (uint16_t i = 0; r == 0 && i < d->count; ++i) {
            const PexDictEntry& e = d->entries[i];
            if (!Cached(e))
                continue;
            if (e.type == PEX_TYPE_DICTIONARY)
                r = Dict(AsDict(reinterpret_cast<IPexDictionary*>(e.value.object)));
            else if (e.size > 4)
                r = Bytes(PexDictValue(e), e.size);
        }
        return r;
    }

    PexResult Tree(PexCacheObj* c) {
        PexResult r = EachIn(c->root, [&](PexDict* folder) -> PexResult {
            if (FolderSpec(folder).empty())
                return 0;
            if (PexResult e = Dict(folder))
                return e;
            PexResult e = EachIn(PexDictList(folder, "_rt_FileDictList"), [&](PexDict* file) -> PexResult {
                if (PexResult f = Dict(file))
                    return f;
                PexResult f = EachIn(PexDictList(file, "_rt_ModletDictList"), [&](PexDict* cd) -> PexResult {
                    if (PexResult g = Dict(cd))
                        return g;
                    PexResult g = EachIn(PexDictList(cd, "_rt_RegDictList"), [&](PexDict* en) { return Dict(en); });
                    return g ? g : U32(0xFFFFFFFFu);
                });
                return f ? f : U32(0xFFFFFFFFu);
            });
            return e ? e : U32(0xFFFFFFFFu);
        });
        return r ? r : U32(0xFFFFFFFFu);
    }

private:
    PexFileStream& s_;
    PexNameTable* keys_;
};

PexResult WriteCacheFile(IPexCache* self, const char* path, PexNameTable* keys) {
    PexCacheObj* c = C(self);
    if (!path || !keys)
        return PEX_E_MISSING;
    EnumerateClassDictionaries(
        self,
        [](IPexDictionary* classDict, void*) -> PexResult {
            if (auto* library = static_cast<PexLibrary*>(GetObject(AsDict(classDict), "_rt_ModletRef")))
                PexLibrarySaveClassInfo(library, classDict);
            return 0;
        },
        nullptr);
    // Written beside the file and renamed over it, so that a reader never
    // meets half a file; on any error neither the partial file nor the old
    // one remains.
    const std::string temp = std::string(path) + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    PexResult r = 0;
    {
        PexFileStream stream(temp, kStreamBuffer);
        r = stream.Open(2);
        Writer w(stream, keys);
        if (r == 0)
            r = w.Bytes(kMagic, sizeof kMagic);
        if (r == 0)
            r = w.KeyTable();
        if (r == 0)
            r = w.Tree(c);
        if (r == 0)
            r = stream.Flush();
        const PexResult closed = stream.Close();
        if (r == 0)
            r = closed;
    }
    if (r == 0 && ::rename(temp.c_str(), path) != 0)
        r = PEX_E_IO;
    if (r != 0) {
        ::unlink(temp.c_str());
        ::unlink(path);
    }
    return r;
}

// --- Reading

class Reader {
public:
    Reader(PexFileStream& s, int64_t size, PexCacheObj* c, PexNameTable* keys)
        : s_(s), left_(size), c_(c), keys_(keys) {}
    PexResult Bytes(void* p, size_t n) {
        if (static_cast<int64_t>(n) > left_)
            return PEX_E_EOF;
        left_ -= static_cast<int64_t>(n);
        return s_.Read(p, n);
    }
    PexResult U32(uint32_t* v) {
        uint8_t b[4];
        if (PexResult r = Bytes(b, 4))
            return r;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return 0;
    }
    int64_t Left() const { return left_; }

    PexResult KeyTable() {
        for (PexName* bucket : keys_->buckets)
            for (PexName* n = bucket; n; n = n->link)
                n->value = 0;
        std::free(keys_->index);
        keys_->index = nullptr;
        keys_->indexCount = 0;
        uint32_t count = 0;
        if (PexResult r = U32(&count))
            return r;
        if (static_cast<int64_t>(count) * 7 > left_)
            return PEX_E_EOF;
        std::vector<bool> seen;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t number = 0;
            uint8_t len[2];
            PexResult r = U32(&number);
            if (r == 0)
                r = Bytes(len, 2);
            if (r)
                return r;
            const uint16_t length = uint16_t(len[0] | len[1] << 8);
            if (length < 1 || length > PEX_MAX_NAME)
                return PEX_E_OUTOFMEMORY;
            char bytes[PEX_MAX_NAME];
            if (PexResult e = Bytes(bytes, length))
                return e;
            if (std::memchr(bytes, 0, length) != bytes + length - 1)
                return PEX_E_SIZE;
            if (number == 0 || number > count)
                return PEX_E_WRONGSTATE;
            if (seen.size() <= number)
                seen.resize(count + 1);
            if (seen[number])
                return PEX_E_WRONGSTATE;
            seen[number] = true;
            PexName* name = PexNameIntern(keys_, bytes);
            if (!name)
                return PEX_E_OUTOFMEMORY;
            if (name->value != 0)
                return PEX_E_WRONGSTATE;  // the same name twice
            name->value = number;
        }
        std::free(keys_->index);
        keys_->index = nullptr;
        keys_->indexCount = 0;
        return 0;
    }

    // A dictionary, or null at a terminator (*end set).
    PexResult Dict(int depth, PexDict** out, bool* end) {
        *out = nullptr;
        *end = false;
        uint32_t count = 0, capacity = 0;
        if (PexResult r = U32(&count))
            return r;
        if (count == 0xFFFFFFFFu) {
            *end = true;
            return 0;
        }
        if (PexResult r = U32(&capacity))
            return r;
        if (count > 0xFFFF || static_cast<int64_t>(count) * 12 > left_)
            return PEX_E_EOF;
        const int32_t cap = static_cast<int32_t>(capacity);
        // Room for the larger of the two; a capacity far above the count
        // (which the file's bytes do not bound) is not taken at its word.
        const int32_t room = std::max<int32_t>(static_cast<int32_t>(count),
                                               std::min<int32_t>(cap, static_cast<int32_t>(count) + 64));
        PexDict* d = PexDictCreate(c_->allocator, keys_, std::max(room, 1));
        if (!d)
            return PEX_E_OUTOFMEMORY;
        PexResult r = Fill(d, count, depth);
        if (r) {
            I(d)->vtbl->Release(I(d));
            return r;
        }
        *out = d;
        return 0;
    }

private:
    PexResult Fill(PexDict* d, uint32_t count, int depth) {
        std::vector<uint8_t> records(size_t(count) * 12);
        if (PexResult r = Bytes(records.data(), records.size()))
            return r;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* rec = &records[size_t(i) * 12];
            const uint32_t number = uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 |
                                    uint32_t(rec[3]) << 24;
            const uint16_t size = uint16_t(rec[8] | rec[9] << 8);
            const uint8_t type = rec[10];
            PexName* name = number ? PexNameByValue(keys_, number) : nullptr;
            if (!name)
                return PEX_E_WRONGSTATE;
            if (type < 1 || type > 12 || type == PEX_TYPE_INTERFACE)
                return PEX_E_WRONGTYPE;
            const uint32_t fixed = PexTypeFileSize(type);
            if ((fixed != 0 && size != fixed) || size == 0)
                return PEX_E_SIZE;
            PexDictEntry e{};
            e.key = name->bytes;
            e.type = type;
            e.use = 1;
            if (type == PEX_TYPE_DICTIONARY) {
                e.size = sizeof(void*);
            } else {
                e.size = size;
                if (size <= 4)
                    std::memcpy(e.value.bytes, rec + 4, size);
            }
            d->entries[d->count++] = e;
        }
        // The values, in record order.
        for (uint16_t k = 0; k < d->count; ++k) {
            PexDictEntry& e = d->entries[k];
            if (e.type == PEX_TYPE_DICTIONARY) {
                if (depth >= kMaxNesting)
                    return PEX_E_WRONGTYPE;
                PexDict* nested = nullptr;
                bool end = false;
                if (PexResult r = Dict(depth + 1, &nested, &end))
                    return r;
                e.value.object = nested ? reinterpret_cast<IPexUnknown*>(nested) : nullptr;
            } else if (e.size > 4) {
                void* target = e.value.bytes;
                if (e.size > sizeof e.value) {
                    e.value.block = Alloc(c_->allocator, e.size);
                    if (!e.value.block) {
                        e.size = 0;  // nothing to free
                        return PEX_E_OUTOFMEMORY;
                    }
                    target = e.value.block;
                }
                if (PexResult r = Bytes(target, e.size))
                    return r;
                if (e.type == PEX_TYPE_STRING &&
                    std::memchr(target, 0, e.size) != static_cast<uint8_t*>(target) + e.size - 1)
                    return PEX_E_SIZE;
            } else if (e.type == PEX_TYPE_STRING && std::memchr(e.value.bytes, 0, e.size) != e.value.bytes + e.size - 1) {
                return PEX_E_SIZE;
            }
        }
        std::sort(d->entries, d->entries + d->count, [](const PexDictEntry& a, const PexDictEntry& b) {
            return std::less<const char*>()(a.key, b.key);
        });
        for (uint16_t k = 1; k < d->count; ++k)
            if (d->entries[k].key == d->entries[k - 1].key)
                return PEX_E_WRONGTYPE;  // a key twice in one dictionary
        return 0;
    }

    PexFileStream& s_;
    int64_t left_;
    PexCacheObj* c_;
    PexNameTable* keys_;
};

// Reads one level: dictionaries until the terminator, each pushed onto the
// list under key of parent (or the root), then its children.
PexResult ReadLevel(Reader& rd, PexCacheObj* c, PexList* list, int level) {
    static const char* const kChildList[] = {"_rt_FileDictList", "_rt_ModletDictList", "_rt_RegDictList"};
    for (;;) {
        PexDict* d = nullptr;
        bool end = false;
        if (PexResult r = rd.Dict(0, &d, &end))
            return r;
        if (end)
            break;
        PexResult r = AsIList(list)->vtbl->Push(AsIList(list), I(d));
        I(d)->vtbl->Release(I(d));
        if (r)
            return r;
        if (level < 3) {
            PexList* children = PexDictListMake(d, kChildList[level]);
            if (!children)
                return PEX_E_OUTOFMEMORY;
            if (PexResult e = ReadLevel(rd, c, children, level + 1))
                return e;
        }
    }
    return AsIList(list)->vtbl->Reverse(AsIList(list));
}

PexResult ReadCacheFile(IPexCache* self, const char* path, PexNameTable* keys) {
    PexCacheObj* c = C(self);
    ReleaseTree(c);
    c->root = PexListCreate(c->allocator);
    if (!c->root)
        return PEX_E_OUTOFMEMORY;
    if (!path || !keys)
        return PEX_E_MISSING;
    PexResult r = 0;
    {
        PexFileStream stream(path, kStreamBuffer);
        r = stream.Open(0);
        int64_t size = 0;
        if (r == 0)
            r = stream.GetEnd(&size);
        if (r == 0)
            r = stream.SetPosition(0);
        Reader rd(stream, size, c, keys);
        char magic[16];
        if (r == 0)
            r = rd.Bytes(magic, 16);
        if (r == 0 && std::memcmp(magic, kMagic, 16) != 0)
            r = PEX_E_IO;
        if (r == 0)
            r = rd.KeyTable();
        if (r == 0)
            r = ReadLevel(rd, c, c->root, 0);
        if (r == 0 && rd.Left() != 0)
            r = PEX_E_IO;  // bytes after the tree: not a file this program wrote
        if (stream.Close() != 0 && r == 0)
            r = PEX_E_IO;
    }
    if (r != 0) {
        ReleaseTree(c);
        c->root = PexListCreate(c->allocator);
    }
    return r;
}

const IPexCacheVtbl kCacheVtbl = {CacheQuery,
                                  CacheAddRef,
                                  CacheRelease,
                                  EnumerateFiles,
                                  EnumerateClassDictionaries,
                                  EnumerateRegistryEntries,
                                  SetAlwaysCallRegister,
                                  AddRegistryEntry,
                                  CreateFromEntry,
                                  CreateNotRemembered,
                                  EnumerateFolderEntries,
                                  FilePath,
                                  ReadCacheFile,
                                  WriteCacheFile,
                                  RebuildFileIndex,
                                  AddFile,
                                  RemoveFile,
                                  AddClassDictionary,
                                  ScanFoldersSlot,
                                  CallRegisterSlot,
                                  ApplyLoadControl};

// --- Folder walk

PexResult Walk(const std::string& path, int32_t depth, PexWalkFn fn, void* user) {
    const bool listing = !path.empty() && path.back() == '/';
    std::vector<std::string> names;
    if (listing)
        names = plat::folderEntryNames(path);
    else
        names.emplace_back();
    for (const std::string& name : names) {
        std::string entry = listing ? path + name : path;
        if (entry.empty() || entry.size() > kMaxPath)
            continue;
        std::optional<plat::FileStamp> stamp;
        if (plat::isSymbolicLink(entry)) {
            const std::filesystem::path target = plat::linkTarget(entry);
            if (!target.empty() && target.native().size() <= kMaxPath)
                if ((stamp = plat::fileStamp(target)))
                    entry = target.native();
            if (!stamp)
                stamp = plat::FileStamp{};  // a link that leads nowhere: the link itself, no time
        } else {
            stamp = plat::fileStamp(entry);
            if (!stamp)
                continue;  // vanished meanwhile
        }
        if (stamp->isFolder) {
            if (depth > 0) {
                if (entry.back() != '/')
                    entry += '/';
                if (PexResult r = Walk(entry, depth - 1, fn, user))
                    return r;
            }
            continue;
        }
        if (PexResult r = fn(entry.c_str(), static_cast<uint32_t>(stamp->time100ns),
                             static_cast<uint32_t>(stamp->time100ns >> 32), 0, stamp->size, user))
            return r;
    }
    return 0;
}

}  // namespace pexcache_detail

using namespace pexrt;
using pexcache_detail::kCacheVtbl;
using pexcache_detail::RemoveInterfaces;

PexCacheObj* PexCacheCreate(PexAllocator* allocator, PexNameTable* keys, IPexCallback* callback) {
    auto* c = static_cast<PexCacheObj*>(Alloc(allocator, sizeof(PexCacheObj)));
    if (!c)
        return nullptr;
    c->vtbl = &kCacheVtbl;
    c->allocator = allocator;
    c->callback = callback;
    c->keys = keys;
    c->refs = 1;
    c->root = PexListCreate(allocator);
    if (!c->root) {
        Free(allocator, c);
        return nullptr;
    }
    return c;
}

void PexClearFileDictionary(PexDict* file) {
    EachIn(PexDictList(file, "_rt_ModletDictList"), [](PexDict* classDict) {
        if (PexList* entries = PexDictList(classDict, "_rt_RegDictList")) {
            EachIn(entries, [](PexDict* entry) {
                RemoveInterfaces(entry);
                return 0;
            });
            AsIList(entries)->vtbl->Clear(AsIList(entries));
        }
        if (auto* library = static_cast<PexLibrary*>(GetObject(classDict, "_rt_ModletRef")))
            library->classDictionary = nullptr;
        RemoveInterfaces(classDict);
        return 0;
    });
    if (PexList* classes = PexDictList(file, "_rt_ModletDictList"))
        AsIList(classes)->vtbl->Clear(AsIList(classes));
    while (file->count > 0)
        I(file)->vtbl->Remove(I(file), file->entries[file->count - 1].key);
}

PexList* PexDictList(PexDict* dict, const char* key) {
    return static_cast<PexList*>(GetObject(dict, key));
}

PexList* PexDictListMake(PexDict* dict, const char* key) {
    if (PexList* list = PexDictList(dict, key))
        return list;
    PexList* list = PexListCreate(dict->allocator);
    if (!list)
        return nullptr;
    const PexResult r = I(dict)->vtbl->Put(I(dict), PEX_TYPE_INTERFACE, &list, 0, key);
    AsIList(list)->vtbl->Release(AsIList(list));
    return r == 0 ? list : nullptr;
}

PexResult PexEnumFolderFiles(const std::string& path, int32_t depth, PexWalkFn fn, void* user) {
    return pexcache_detail::Walk(path, depth, fn, user);
}

// --- PexFileStream

PexFileStream::~PexFileStream() {
    if (fd_ >= 0)
        Close();
}

PexResult PexFileStream::Open(int mode) {
    if (fd_ >= 0)
        return PEX_E_ALREADYOPEN;
    auto take = [&](uint8_t** buffer, size_t* size) {
        for (size_t want = bufferSize_ ? bufferSize_ : 1; want >= 1; want /= 2) {
            if ((*buffer = static_cast<uint8_t*>(std::malloc(want)))) {
                *size = want;
                return true;
            }
        }
        return false;
    };
    if ((mode == 0 || mode == 1) && !take(&readBuffer_, &readSize_))
        return PEX_E_OUTOFMEMORY;
    if ((mode == 1 || mode == 2) && !take(&writeBuffer_, &writeSize_)) {
        std::free(readBuffer_);
        readBuffer_ = nullptr;
        return PEX_E_OUTOFMEMORY;
    }
    const int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_RDWR : O_WRONLY | O_TRUNC;
    fd_ = ::open(path_.c_str(), flags | O_CLOEXEC);
    PexResult r = 0;
    if (fd_ < 0)
        r = errno == EACCES || errno == EPERM ? PEX_E_ACCESS : errno == ENOMEM ? PEX_E_OUTOFMEMORY : PEX_E_IO;
    else if (::flock(fd_, (mode == 0 ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
        r = PEX_E_ACCESS;
    if (r) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        std::free(readBuffer_);
        std::free(writeBuffer_);
        readBuffer_ = writeBuffer_ = nullptr;
    }
    return r;
}

PexResult PexFileStream::WriteOut() {
    size_t done = 0;
    while (done < writeLength_) {
        const ssize_t n = ::write(fd_, writeBuffer_ + done, writeLength_ - done);
        if (n <= 0) {
            writeLength_ = 0;
            return PEX_E_IO;
        }
        done += static_cast<size_t>(n);
    }
    writeLength_ = 0;
    return 0;
}

PexResult PexFileStream::Close() {
    if (fd_ < 0)
        return PEX_E_NOTOPEN;
    PexResult r = writeBuffer_ ? WriteOut() : 0;
    std::free(readBuffer_);
    std::free(writeBuffer_);
    readBuffer_ = writeBuffer_ = nullptr;
    if (::close(fd_) != 0)
        r = PEX_E_IO;
    fd_ = -1;
    return r;
}

PexResult PexFileStream::Read(void* buffer, size_t count) {
    if (fd_ < 0 || !readBuffer_)
        return PEX_E_ACCESS;
    if (writeBuffer_ && writeLength_)
        if (PexResult r = WriteOut())
            return r;
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        if (readAt_ == readLength_) {
            const ssize_t n = ::read(fd_, readBuffer_, readSize_);
            if (n < 0)
                return PEX_E_IO;
            if (n == 0)
                return PEX_E_EOF;
            readAt_ = 0;
            readLength_ = static_cast<size_t>(n);
        }
        const size_t take = std::min(count, readLength_ - readAt_);
        std::memcpy(out, readBuffer_ + readAt_, take);
        readAt_ += take;
        out += take;
        count -= take;
    }
    return 0;
}

PexResult PexFileStream::Write(const void* buffer, size_t count) {
    if (fd_ < 0 || !writeBuffer_)
        return PEX_E_ACCESS;
    readAt_ = readLength_ = 0;
    if (count > writeSize_) {
        if (PexResult r = WriteOut())
            return r;
        const auto* p = static_cast<const uint8_t*>(buffer);
        while (count > 0) {
            const ssize_t n = ::write(fd_, p, count);
            if (n <= 0)
                return PEX_E_IO;
            p += n;
            count -= static_cast<size_t>(n);
        }
        return 0;
    }
    if (writeLength_ + count > writeSize_)
        if (PexResult r = WriteOut())
            return r;
    std::memcpy(writeBuffer_ + writeLength_, buffer, count);
    writeLength_ += count;
    return 0;
}

PexResult PexFileStream::GetPosition(int64_t* out) {
    if (fd_ < 0)
        return PEX_E_NOTOPEN;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0)
        return PEX_E_IO;
    *out = at;
    return 0;
}

PexResult PexFileStream::SetPosition(int64_t position) {
    if (fd_ < 0)
        return PEX_E_NOTOPEN;
    if (writeBuffer_ && writeLength_)
        if (PexResult r = WriteOut())
            return r;
    readAt_ = readLength_ = 0;
    if (position < 0 || position >= (int64_t(1) << 31))
        return PEX_E_POSITION;
    return ::lseek(fd_, position, SEEK_SET) < 0 ? PEX_E_IO : 0;
}

PexResult PexFileStream::GetEnd(int64_t* out) {
    if (fd_ < 0)
        return PEX_E_NOTOPEN;
    const off_t at = ::lseek(fd_, 0, SEEK_END);
    if (at < 0)
        return PEX_E_IO;
    readAt_ = readLength_ = 0;
    *out = at;
    return 0;
}

PexResult PexFileStream::Flush() {
    if (fd_ < 0)
        return PEX_E_NOTOPEN;
    return writeBuffer_ ? WriteOut() : 0;
}
