#include "Core/Mutant/PexRegistry.h"

#include "Core/Mutant/PexRuntime.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Core/Object/Runtime.h"
#include "platform/resources.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace pexregistry_detail {

struct PexHostState : RuntimeState {
    // Changed atomically: the runtime's unload check reads it.
    std::atomic<int32_t> liveObjects{0};
};

PexHostState& ThePexHostState() {
    return Runtime::Get().State<PexHostState>();
}

// Standard categories are items 1 ... of the list; the host's item n is
// list item n + 1.
constexpr int32_t kMaxStdCategory = 10000;

}  // namespace pexregistry_detail

// --- Entry helpers

int32_t AddMenuItemEntry(IPexCache* cache, IPexDictionary* classDictionary, const PexGuid& classId,
                         const char* category, const char* name, const char* help, int32_t refCon) {
    IPexDictionary* entry = nullptr;
    int32_t result = cache->vtbl->AddRegistryEntry(cache, classDictionary, &classId, &kIID_IPexIwMenuItem, &entry);
    if (result == 0)
        result = entry->vtbl->Put(entry, kPexTypeString, category, 0, "IPex_Item_Category");
    if (result == 0)
        result = entry->vtbl->Put(entry, kPexTypeString, name, 0, "IPex_Item_Name");
    if (result == 0)
        result = entry->vtbl->Put(entry, kPexTypeString, help, 0, "IPex_Item_Help");
    if (result == 0)
        result = entry->vtbl->Put(entry, kPexTypeInt32, &refCon, 4, "IwItemRefCon");
    return result;
}

int32_t AddButtonItemEntry(IPexCache* cache, IPexDictionary* classDictionary, const PexGuid& classId,
                           const char* name, const char* help, int32_t refCon) {
    IPexDictionary* entry = nullptr;
    int32_t result = cache->vtbl->AddRegistryEntry(cache, classDictionary, &classId, &kIID_IPexIwButtonItem, &entry);
    if (result == 0)
        result = entry->vtbl->Put(entry, kPexTypeString, name, 0, "IPex_Item_Name");
    if (result == 0)
        result = entry->vtbl->Put(entry, kPexTypeString, help, 0, "IPex_Item_Help");
    if (result == 0)
        result = entry->vtbl->Put(entry, kPexTypeInt32, &refCon, 4, "IwItemRefCon");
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
    return pexregistry_detail::ThePexHostState().liveObjects.load();
}

void HostLiveObjectAdded() {
    pexregistry_detail::ThePexHostState().liveObjects.fetch_add(1);
}

void HostLiveObjectRemoved() {
    pexregistry_detail::ThePexHostState().liveObjects.fetch_sub(1);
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
