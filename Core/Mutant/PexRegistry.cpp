#include "Core/Mutant/PexRegistry.h"

#include "Core/Mutant/PexRuntime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Core/Object/Runtime.h"
#include "platform/resources.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace pexregistry_detail {

struct PexHostState : RuntimeState {
    int32_t liveObjects = 0;
};

PexHostState& ThePexHostState() {
    return Runtime::Get().State<PexHostState>();
}

// The size a type takes; 0 for the types whose size the value gives.
uint32_t FixedSizeOf(uint8_t type) {
    switch (type) {
    case kPexTypeDictionary:
    case kPexTypeInterface:
    case kPexTypeInt32:
    case kPexTypeValue32:
        return 4;
    case kPexTypeFileTime:
    case kPexTypeValue64:
    case kPexTypeValue64b:
        return 8;
    case kPexTypeBoolean:
        return 1;
    case kPexTypeGuid:
    case kPexTypeValue128:
        return 16;
    default:
        return 0;
    }
}

bool NameFits(const char* key) {
    return key && std::strlen(key) + 1 <= kPexMaxNameBytes;
}

// Standard categories are items 1 ... of the list; the host's item n is
// list item n + 1.
constexpr int32_t kMaxStdCategory = 10000;

}  // namespace pexregistry_detail

// --- IPexDictionary

IPexDictionary* IPexDictionary::Create(int32_t capacity) {
    auto* dict = new (std::nothrow) IPexDictionary();
    if (!dict)
        return nullptr;
    if (dict->Reserve(capacity > 0 ? capacity : 4) != 0) {
        delete dict;
        return nullptr;
    }
    return dict;
}

IPexDictionary::~IPexDictionary() {
    for (Entry& e : entries_)
        if (e.object)
            e.object->Release();
}

int32_t IPexDictionary::QueryInterface(const PexGuid& iid, void** out) {
    if (iid == kIID_IPexUnknown) {
        AddRef();
        *out = this;
        return 0;
    }
    *out = nullptr;
    return kPexNoInterface;
}

uint32_t IPexDictionary::Release() {
    const uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

int32_t IPexDictionary::Reserve(int32_t count) {
    try {
        if (count > 0)
            entries_.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return kPexOutOfMemory;
    }
    return 0;
}

const IPexDictionary::Entry* IPexDictionary::Find(const char* key, size_t* index) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, const char* k) { return e.key < k; });
    if (index)
        *index = static_cast<size_t>(it - entries_.begin());
    return it != entries_.end() && it->key == key ? &*it : nullptr;
}

int32_t IPexDictionary::NewSubDictionary(const char* key, IPexDictionary** out) {
    *out = nullptr;
    IPexDictionary* sub = Create(4);
    if (!sub)
        return kPexOutOfMemory;
    const int32_t result = Put(kPexTypeDictionary, &sub, 4, key);
    sub->Release();  // the parent's reference is the only one
    if (result == 0)
        *out = sub;
    return result;
}

int32_t IPexDictionary::Get(uint8_t type, void* buffer, uint32_t bufferSize, const char* key) const {
    if (!pexregistry_detail::NameFits(key))
        return kPexOutOfMemory;
    const Entry* e = Find(key, nullptr);
    if (!e)
        return kPexKeyAbsent;
    if (e->type != type)
        return kPexWrongType;
    if (e->object) {
        if (bufferSize < sizeof(void*))
            return kPexBufferTooSmall;
        e->object->AddRef();
        std::memcpy(buffer, &e->object, sizeof(void*));
        return 0;
    }
    if (bufferSize < e->bytes.size())
        return kPexBufferTooSmall;
    if (!e->bytes.empty())
        std::memcpy(buffer, e->bytes.data(), e->bytes.size());
    return 0;
}

int32_t IPexDictionary::Put(uint8_t type, const void* data, uint32_t size, const char* key) {
    using namespace pexregistry_detail;
    if (type < kPexTypeDictionary || type > kPexTypeValue128)
        return kPexWrongType;
    if (!NameFits(key))
        return kPexOutOfMemory;
    Entry made;
    made.key = key;
    made.type = type;
    if (type == kPexTypeDictionary || type == kPexTypeInterface) {
        if (size != 0 && size != 4)
            return kPexBufferTooSmall;
        IPexUnknown* object = nullptr;
        std::memcpy(&object, data, sizeof object);
        made.object = object;
    } else {
        uint32_t need = FixedSizeOf(type);
        if (type == kPexTypeBytes) {
            if (size < 1)
                return kPexBufferTooSmall;
            need = size;
        } else if (type == kPexTypeString) {
            need = static_cast<uint32_t>(std::strlen(static_cast<const char*>(data)) + 1);
            if (size != 0 && size < need)
                return kPexBufferTooSmall;
        } else if (size != 0 && size != need) {
            return kPexBufferTooSmall;
        }
        try {
            made.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + need);
        } catch (const std::bad_alloc&) {
            return kPexOutOfMemory;
        }
    }
    size_t index = 0;
    try {
        if (Find(key, &index)) {
            Entry& old = entries_[index];
            if (made.object)
                made.object->AddRef();
            IPexUnknown* replaced = std::exchange(old.object, nullptr);
            old = std::move(made);
            if (replaced)
                replaced->Release();
            return 0;
        }
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), std::move(made));
    } catch (const std::bad_alloc&) {
        return kPexOutOfMemory;
    }
    if (IPexUnknown* object = entries_[index].object)
        object->AddRef();
    return 0;
}

int32_t IPexDictionary::Remove(const char* key) {
    size_t index = 0;
    if (!pexregistry_detail::NameFits(key))
        return kPexOutOfMemory;
    if (!Find(key, &index))
        return kPexKeyAbsent;
    IPexUnknown* object = entries_[index].object;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    if (object)
        object->Release();
    return 0;
}

int32_t IPexDictionary::Count(int32_t* out) const {
    *out = static_cast<int32_t>(entries_.size());
    return 0;
}

int32_t IPexDictionary::EntryAt(int32_t index, uint8_t* type, uint32_t* size, const char** key) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return kPexKeyAbsent;
    const Entry& e = entries_[static_cast<size_t>(index)];
    if (type)
        *type = e.type;
    if (size)
        *size = e.object ? 4 : static_cast<uint32_t>(e.bytes.size());
    if (key)
        *key = e.key.c_str();
    return 0;
}

int32_t IPexDictionary::TypeAndSize(uint8_t* type, uint32_t* size, const char* key) const {
    if (!pexregistry_detail::NameFits(key))
        return kPexOutOfMemory;
    size_t index = 0;
    if (!Find(key, &index))
        return kPexKeyAbsent;
    return EntryAt(static_cast<int32_t>(index), type, size, nullptr);
}

// --- IPexCache

IPexCache* IPexCache::Create() {
    return new (std::nothrow) IPexCache();
}

IPexCache::~IPexCache() {
    for (ClassRecord& record : classes_) {
        for (IPexDictionary* entry : record.entries)
            entry->Release();
        record.dictionary->Release();
    }
}

int32_t IPexCache::QueryInterface(const PexGuid& iid, void** out) {
    if (iid == kIID_IPexUnknown) {
        AddRef();
        *out = this;
        return 0;
    }
    *out = nullptr;
    return kPexNoInterface;
}

uint32_t IPexCache::Release() {
    const uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

int32_t IPexCache::AddClassDictionary(IPexDictionary** out) {
    *out = nullptr;
    IPexDictionary* dict = IPexDictionary::Create(4);
    if (!dict)
        return kPexOutOfMemory;
    try {
        classes_.push_back({dict, {}});
    } catch (const std::bad_alloc&) {
        dict->Release();
        return kPexOutOfMemory;
    }
    *out = dict;
    return 0;
}

int32_t IPexCache::AddRegistryEntry(IPexDictionary* classDictionary, const PexGuid* classId, const PexGuid* iid,
                                    IPexDictionary** out) {
    *out = nullptr;
    auto it = std::find_if(classes_.begin(), classes_.end(),
                           [&](const ClassRecord& r) { return r.dictionary == classDictionary; });
    if (it == classes_.end())
        return kPexFail;
    IPexDictionary* entry = IPexDictionary::Create(6);
    if (!entry)
        return kPexOutOfMemory;
    int32_t result = entry->Put(kPexTypeGuid, classId, sizeof(PexGuid), "ClassID");
    if (result == 0)
        result = entry->Put(kPexTypeGuid, iid, sizeof(PexGuid), "InterfaceID");
    if (result == 0) {
        try {
            it->entries.insert(it->entries.begin(), entry);
        } catch (const std::bad_alloc&) {
            result = kPexOutOfMemory;
        }
    }
    if (result != 0) {
        entry->Release();
        return result;
    }
    *out = entry;
    return 0;
}

int32_t IPexCache::EnumerateRegistryEntries(EntryFn fn, void* user) {
    for (ClassRecord& record : classes_)
        for (IPexDictionary* entry : record.entries) {
            PexGuid classId{}, iid{};
            entry->Get(kPexTypeGuid, &classId, sizeof classId, "ClassID");
            entry->Get(kPexTypeGuid, &iid, sizeof iid, "InterfaceID");
            if (int32_t stop = fn(entry, &classId, &iid, user))
                return stop;
        }
    return 0;
}

// --- Entry helpers

int32_t AddMenuItemEntry(IPexCache* cache, IPexDictionary* classDictionary, const PexGuid& classId,
                         const char* category, const char* name, const char* help, int32_t refCon) {
    IPexDictionary* entry = nullptr;
    int32_t result = cache->AddRegistryEntry(classDictionary, &classId, &kIID_IPexIwMenuItem, &entry);
    if (result == 0)
        result = entry->Put(kPexTypeString, category, 0, "IPex_Item_Category");
    if (result == 0)
        result = entry->Put(kPexTypeString, name, 0, "IPex_Item_Name");
    if (result == 0)
        result = entry->Put(kPexTypeString, help, 0, "IPex_Item_Help");
    if (result == 0)
        result = entry->Put(kPexTypeInt32, &refCon, 4, "IwItemRefCon");
    return result;
}

int32_t AddButtonItemEntry(IPexCache* cache, IPexDictionary* classDictionary, const PexGuid& classId,
                           const char* name, const char* help, int32_t refCon) {
    IPexDictionary* entry = nullptr;
    int32_t result = cache->AddRegistryEntry(classDictionary, &classId, &kIID_IPexIwButtonItem, &entry);
    if (result == 0)
        result = entry->Put(kPexTypeString, name, 0, "IPex_Item_Name");
    if (result == 0)
        result = entry->Put(kPexTypeString, help, 0, "IPex_Item_Help");
    if (result == 0)
        result = entry->Put(kPexTypeInt32, &refCon, 4, "IwItemRefCon");
    return result;
}

// --- Allocator and live objects

void* HostCallocAllocRetry(size_t size, void* allocator) {
    return PexHostAlloc(size, static_cast<IPexCalloc*>(allocator));
}

void HostCallocFree(void* block, void* allocator) {
    PexHostFree(block, static_cast<IPexCalloc*>(allocator));
}

int32_t HostLiveObjectCount() {
    return pexregistry_detail::ThePexHostState().liveObjects;
}

void HostLiveObjectAdded() {
    ++pexregistry_detail::ThePexHostState().liveObjects;
}

void HostLiveObjectRemoved() {
    --pexregistry_detail::ThePexHostState().liveObjects;
}

// --- Instances

PexInstance* PexInstance::Create(const PexClassRecord& record, int32_t* error) {
    *error = 0;
    auto* instance = new (std::nothrow) PexInstance(record);
    if (!instance) {
        *error = kPexOutOfMemory;
        return nullptr;
    }
    try {
        instance->data_.assign(record.instanceSize, 0);
    } catch (const std::bad_alloc&) {
        delete instance;
        *error = kPexOutOfMemory;
        return nullptr;
    }
    if (record.initialise)
        if (int32_t result = record.initialise(instance); result != 0) {
            delete instance;
            *error = result;
            return nullptr;
        }
    return instance;
}

int32_t PexInstance::QueryInterface(const PexGuid& iid, void** out) {
    *out = nullptr;
    if (iid == kIID_IPexUnknown) {
        AddRef();
        *out = static_cast<IPexUnknown*>(this);
        return 0;
    }
    for (const PexInterfaceRecord& r : record_.interfaces)
        if (r.iid == iid)
            return r.create(this, out);
    return kPexNoInterface;
}

uint32_t PexInstance::Release() { return ReleaseMany(1); }

uint32_t PexInstance::ReleaseMany(uint32_t count) {
    const uint32_t left = refs_ -= count;
    if (left == 0) {
        if (record_.terminate)
            record_.terminate(this);
        delete this;
    }
    return left;
}

// --- Host callback strings

bool IWIGetIndString(const char* listName, int32_t index, std::string* out) {
    out->clear();
    const plat::Module* module = GetLanguageModule();
    if (!module || !listName || index < 0)
        return false;
    std::string text;
    plat::ResId id;
    id.name = listName;
    if (!module->findListItem(id, static_cast<uint32_t>(index) + 1, text))
        return false;
    if (text.size() > kListStringMax)
        text.resize(kListStringMax);
    *out = std::move(text);
    return true;
}

bool IWIGetStdCategory(int32_t n, std::string* out) {
    if (n < 0 || n > pexregistry_detail::kMaxStdCategory) {
        out->clear();
        return false;
    }
    return IWIGetIndString("StdCategories", n, out);
}

}  // namespace iw
