// The component runtime: session start over 200 plug-in libraries without
// and with the cache file, instance creation through the class table, the
// cache file written and read, and the name pool against malloc.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Mutant/PexRuntime.h"

namespace {

namespace fs = std::filesystem;

// Times the component runtime that finds plug-in libraries, creates their classes and keeps a
// cache file of them. A small application class, made of the App functions and the Handle object,
// is registered with each session, since a session is started on behalf of an application.
// PluginFolder copies one test library many times and its Start runs the full opening sequence,
// which the cold, warm and instance benchmarks share; they stop with an error if the library is
// absent. The cache file and the name pool are also timed by themselves, without a session.
const PexGuid kBenchApp{0xB0000001, 0x7E57, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};
const PexGuid kManyClass{0x7E570200, 0x7E57, 0x0001, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}};

// Reached through IPexUnknown pointers by casts, so vtbl has to stay the first member. Each handle
// holds one reference on its owner, taken in AppInterface and given back in HRelease.
struct Handle {
    const IPexUnknownVtbl* vtbl;
    PexInstanceHeader* owner;
    int32_t refs;
};
// Queries go to the owning instance, so the handle answers for the interfaces of its owner and not
// for a list of its own.
PexResult HQuery(IPexUnknown* self, const PexGuid* iid, void** out) {
    auto* owner = reinterpret_cast<IPexUnknown*>(reinterpret_cast<Handle*>(self)->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
uint32_t HAddRef(IPexUnknown* self) {
    return static_cast<uint32_t>(++reinterpret_cast<Handle*>(self)->refs);
}
uint32_t HRelease(IPexUnknown* self) {
    auto* h = reinterpret_cast<Handle*>(self);
    if (--h->refs > 0)
        return static_cast<uint32_t>(h->refs);
    // The owner is copied out because h is about to be freed. The block goes back to the owner's
    // allocator before the owner is released, since that release may be the last and take the
    // instance with it.
    PexInstanceHeader* owner = h->owner;
    owner->allocator->vtbl->Free(owner->allocator, h);
    reinterpret_cast<IPexUnknown*>(owner)->vtbl->Release(reinterpret_cast<IPexUnknown*>(owner));
    return 0;
}
const IPexUnknownVtbl kHandleVtbl = {HQuery, HAddRef, HRelease};

PexResult AppObject(const PexGuid*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_CLASSNOTREG;
}
PexResult AppInterface(PexInstanceHeader* instance, const PexGuid*, const PexGuid* iid, void** out) {
    *out = nullptr;
    // One interface is served; for any other id the caller gets a null pointer and the error.
    if (!(*iid == PexIID_IPexHandle))
        return PEX_E_NOINTERFACE;
    auto* h = static_cast<Handle*>(instance->allocator->vtbl->Alloc(instance->allocator, sizeof(Handle)));
    h->vtbl = &kHandleVtbl;
    h->owner = instance;
    h->refs = 1;
    // The handle keeps its instance alive from here on; HRelease gives this reference back when
    // the handle's count reaches 0.
    reinterpret_cast<IPexUnknown*>(instance)->vtbl->AddRef(reinterpret_cast<IPexUnknown*>(instance));
    *out = h;
    return 0;
}
// Instances are just the header, with no extra data, so there is nothing to construct or destroy.
PexResult AppForm(const PexGuid*, uint32_t* size, PexConstructor* ctor, PexDestructor* dtor) {
    *size = sizeof(PexInstanceHeader);
    *ctor = nullptr;
    *dtor = nullptr;
    return 0;
}
PexResult AppCanUnload() {
    return PEX_E_CANNOTUNLOAD;
}
PexResult AppInfo(IPexCalloc* allocator, PexClassInfo** out) {
    // The empty third record ends the list and is copied with the other two. The copy lives in a
    // block from the caller's allocator, because the local array is gone on return.
    const PexClassInfo records[] = {{kBenchApp, 1, PexIID_ClassFactory, 1}, {kBenchApp, 1, PexIID_IPexHandle, 1}, {}};
    auto* info = static_cast<PexClassInfo*>(allocator->vtbl->Alloc(allocator, sizeof records));
    std::memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}

fs::path PluginDir() {
    // A non-empty variable wins. Otherwise the folder is found beside the program's own:
    // /b/bench/run gives /b/testplugins.
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
}

// A folder of n copies of one test plug-in.
struct PluginFolder {
    explicit PluginFolder(int n) {
        root = fs::temp_directory_path() / ("iw_bench_pex_" + std::to_string(::getpid()) + "_" + std::to_string(n));
        // Clears what an earlier run with the same process id may have left, because copy_file
        // throws if the target exists.
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        const fs::path source = PluginDir() / "many_0.m32";
        ok = fs::exists(source);
        for (int i = 0; ok && i < n; ++i)
            fs::copy_file(source, root / "plugins" / ("lib" + std::to_string(i) + ".m32"));
        // The cache file lies next to the plugins folder and not in it, so the search for
        // libraries doesn't come across it.
        cache = (root / "PexCacheWin32_32").native();
        folder = (root / "plugins").native() + "/";
    }
    ~PluginFolder() { fs::remove_all(root); }
    // Opens a session in a fixed order: create, open, application callbacks, search folder, then
    // registration, which needs the folder to be known. The local allocator reference is dropped
    // once the session exists. The caller ends the session with PexDestroySession.
    PexSession* Start() const {
        IPexCalloc* host = CIWCallocCreate();
        PexSession* s = nullptr;
        PexCreateSession(host, cache.c_str(), &kBenchApp, &s);
        host->vtbl->Release(host);
        PexSessionOpen(s);
        PexSetAppClassCallbacks(s, AppObject, AppInterface, AppForm, AppCanUnload, AppInfo);
        PexAddSearchFolder(s, folder.c_str(), 3);
        PexRegisterModlets(s, nullptr, nullptr);
        return s;
    }
    fs::path root;
    std::string cache, folder;
    bool ok = false;
};

void BM_SessionStartCold(benchmark::State& state) {
    PluginFolder plugins(static_cast<int>(state.range(0)));
    if (!plugins.ok) {
        state.SkipWithError("test plug-ins not built");
        return;
    }
    for (auto _ : state) {
        // Removed on each pass, so that no start finds the cache file of the one before. The
        // removal and the end of the session are part of the measured time.
        fs::remove(plugins.cache);
        PexSession* s = plugins.Start();
        PexDestroySession(&s);
    }
}
BENCHMARK(BM_SessionStartCold)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_SessionStartWarm(benchmark::State& state) {
    PluginFolder plugins(static_cast<int>(state.range(0)));
    if (!plugins.ok) {
        state.SkipWithError("test plug-ins not built");
        return;
    }
    // One untimed session leaves the cache file behind for the timed ones.
    PexSession* first = plugins.Start();
    PexDestroySession(&first);
    for (auto _ : state) {
        PexSession* s = plugins.Start();
        PexDestroySession(&s);
    }
}
BENCHMARK(BM_SessionStartWarm)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CreateInstance(benchmark::State& state) {
    PluginFolder plugins(10);
    if (!plugins.ok) {
        state.SkipWithError("test plug-ins not built");
        return;
    }
    PexSession* s = plugins.Start();
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            void* out = nullptr;
            PexCreateInstance(s, &kManyClass, &PexIID_IPexUnknown, &out);
            static_cast<IPexUnknown*>(out)->vtbl->Release(static_cast<IPexUnknown*>(out));
        }
    }
    // Reports the rate per instance, as one pass makes 100,000.
    state.SetItemsProcessed(state.iterations() * 100000);
    PexDestroySession(&s);
}
BENCHMARK(BM_CreateInstance)->Unit(benchmark::kMillisecond);

void BM_CacheWriteAndRead(benchmark::State& state) {
    IPexCalloc* host = CIWCallocCreate();
    PexAllocator* a = PexCallocCreate(0, 0, host, 0);
    host->vtbl->Release(host);
    PexNameTable* keys = PexNameTableCreate();
    IPexCache* cache = AsICache(PexCacheCreate(a, keys, nullptr));
    cache->vtbl->RebuildFileIndex(cache);
    for (int f = 0; f < 200; ++f) {
        IPexDictionary* file = nullptr;
        cache->vtbl->AddFile(cache, ("/plugins/library" + std::to_string(f) + ".m32").c_str(), 1, 2, 0, &file, 3);
        for (int e = 0; e < 5; ++e) {
            const int32_t v = e;
            char key[16];
            std::snprintf(key, sizeof key, "Entry%d", e);
            file->vtbl->Put(file, PEX_TYPE_INT32, &v, 4, key);
        }
    }
    const std::string path =
        (fs::temp_directory_path() / ("iw_bench_pexcache_" + std::to_string(::getpid()))).native();
    for (auto _ : state) {
        cache->vtbl->WriteCacheFile(cache, path.c_str(), keys);
        // The reading side gets its own allocator and name table, so nothing but the file links it
        // to the cache that was written.
        IPexCalloc* h2 = CIWCallocCreate();
        PexAllocator* a2 = PexCallocCreate(0, 0, h2, 0);
        h2->vtbl->Release(h2);
        PexNameTable* k2 = PexNameTableCreate();
        IPexCache* back = AsICache(PexCacheCreate(a2, k2, nullptr));
        benchmark::DoNotOptimize(back->vtbl->ReadCacheFile(back, path.c_str(), k2));
        // The cache goes first, then the name table and the allocator it was created with; the
        // reverse would pull them from under a live cache.
        back->vtbl->Release(back);
        PexNameTableDestroy(k2);
        a2->vtbl->Release(reinterpret_cast<IPexCalloc*>(a2));
    }
    fs::remove(path);
    cache->vtbl->Release(cache);
    PexNameTableDestroy(keys);
    a->vtbl->Release(reinterpret_cast<IPexCalloc*>(a));
}
BENCHMARK(BM_CacheWriteAndRead)->Unit(benchmark::kMillisecond);

// 100,000 name-sized blocks (8 to 260 bytes), all kept until the end.
std::vector<size_t> NameSizes() {
    std::vector<size_t> sizes(100000);
    uint32_t x = 12345;
    for (size_t& s : sizes) {
        // A generator with a fixed seed, wrapping at 32 bits, gives both name benchmarks the same
        // sizes. The upper half is used: the first x is 3554416254, its upper half 54236, modulo
        // 253 that is 94, and the size is 102.
        x = x * 1103515245u + 12345u;
        s = 8 + (x >> 16) % 253;
    }
    return sizes;
}

void BM_NamesFromPool(benchmark::State& state) {
    const std::vector<size_t> sizes = NameSizes();
    std::vector<void*> blocks(sizes.size());
    for (auto _ : state) {
        // Sizes of 256 to 260 reach the threshold of 256, so a small share of the blocks takes the
        // system route and the rest come from chunks.
        PexAllocator* pool = PexCallocCreate(4096, 256, nullptr, 0);
        auto* c = reinterpret_cast<IPexCalloc*>(pool);
        for (size_t i = 0; i < sizes.size(); ++i) {
            blocks[i] = c->vtbl->Alloc(c, sizes[i]);
            benchmark::DoNotOptimize(blocks[i]);
        }
        // Blocks of the threshold and above came from the system; the
        // chunks go with the pool.
        for (void* p : blocks)
            c->vtbl->Free(c, p);
        c->vtbl->Release(c);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}
BENCHMARK(BM_NamesFromPool)->Unit(benchmark::kMillisecond);

void BM_NamesFromMalloc(benchmark::State& state) {
    const std::vector<size_t> sizes = NameSizes();
    std::vector<void*> blocks(sizes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            // calloc clears each block, so the clearing is part of the peer's time.
            blocks[i] = std::calloc(1, sizes[i]);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (void* p : blocks)
            std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}
BENCHMARK(BM_NamesFromMalloc)->Unit(benchmark::kMillisecond);

}  // namespace
