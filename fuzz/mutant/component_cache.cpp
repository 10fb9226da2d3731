// The component registry's cache file reader: any input either reads whole
// or leaves an empty registry; what was read writes back and reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/Mutant/PexRuntime.h"
#include "fuzz/input_file.h"

namespace {

// Each input passes through a scratch file into a new Registry, which holds an allocator, a name
// table and the cache created from both. A failed read must leave no files listed. After a good
// one the counts are taken, the cache is written to a second scratch file, and a second Registry
// reads that and compares. The destructor releases the cache before the table and the allocator it
// was created with.
struct Registry {
    Registry() {
        IPexCalloc* host = CIWCallocCreate();
        allocator = PexCallocCreate(0, 0, host, 0);
        host->vtbl->Release(host);
        keys = PexNameTableCreate();
        cache = AsICache(PexCacheCreate(allocator, keys, nullptr));
    }
    ~Registry() {
        cache->vtbl->Release(cache);
        PexNameTableDestroy(keys);
        allocator->vtbl->Release(reinterpret_cast<IPexCalloc*>(allocator));
    }
    int Files() {
        int n = 0;
        cache->vtbl->EnumerateFiles(
            cache, [](IPexDictionary*, const char*, uint32_t, uint32_t, int32_t, void* u) -> PexResult {
                // The lambda captures nothing, so it converts to a plain function pointer; the
                // counter reaches it through the user pointer instead.
                ++*static_cast<int*>(u);
                return 0;
            },
            &n);
        return n;
    }
    int Entries() {
        int n = 0;
        cache->vtbl->EnumerateRegistryEntries(
            cache, [](IPexDictionary*, const PexGuid*, const PexGuid*, void* u) -> PexResult {
                ++*static_cast<int*>(u);
                return 0;
            },
            &n);
        return n;
    }
    PexAllocator* allocator;
    PexNameTable* keys;
    IPexCache* cache;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string in = iw::fuzz::ScratchPath("component_cache").native();
    static const std::string out = iw::fuzz::ScratchPath("component_cache", ".out").native();
    if (!iw::fuzz::WriteInputFile(in, data, size))
        return 0;
    Registry r;
    if (r.cache->vtbl->ReadCacheFile(r.cache, in.c_str(), r.keys) != 0) {
        if (r.Files() != 0)
            std::abort();
        return 0;
    }
    // Counted before the write, as the upper bounds for what the second registry may hold.
    const int files = r.Files(), entries = r.Entries();
    if (r.cache->vtbl->WriteCacheFile(r.cache, out.c_str(), r.keys) != 0)
        std::abort();
    // Starts with its own name table and cache, so its counts can come only from the written file,
    // not from what r still holds.
    Registry back;
    if (back.cache->vtbl->ReadCacheFile(back.cache, out.c_str(), back.keys) != 0)
        std::abort();
    // Folders without "DirSpec" are not written; what was written reads
    // back no larger.
    if (back.Files() > files || back.Entries() > entries)
        std::abort();
    return 0;
}
