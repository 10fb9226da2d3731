/*
 * Offers translators the host's services: making sources and attaching files or streams to them,
 * file specs, new dictionaries, and the list of known translators. A source is a separate class
 * whose instance holds one stream; the convert utilities create it and attach the stream, and
 * GetStream then hands it out rewound. Attach is the one place where a source's stream is
 * replaced, closed and released. The translator list joins the registry's entries with those added
 * for tests. Creating sources, dictionaries or the services object needs a modlet session.
 */
#include "Core/Mutant/TranslationServices.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/PexStreamClass.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MutantFileStream.h"

namespace iw {

namespace transservices_detail {

// The header comes first because instance pointers are cast between the two types.
struct SourceInstance {
    PexInstanceHeader header;
    ::IPexStream* stream;  // one reference, or null
    // Decides whether Attach closes the stream before releasing it. AttachPath sets it, and so
    // does GetStream when its own open succeeds.
    bool opened;           // the stream was opened here
};

// Each entry holds one reference, taken by AddTranslatorForTesting and given back by
// ClearTranslatorsForTesting.
std::vector<IPexTranslatorDesc*>& TestTranslators() {
    static std::vector<IPexTranslatorDesc*> list;
    return list;
}

HostInterfaceObject* Obj(void* self) {
    return static_cast<HostInterfaceObject*>(self);
}
// Passed to the owning instance, so the interfaces of one instance can be reached from each other.
template <class T>
PexResult Query(T* self, const PexGuid* iid, void** out) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
// Counts on the instance as well as on the interface object, so a held interface keeps its
// instance alive.
template <class T>
uint32_t AddRef(T* self) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    owner->vtbl->AddRef(owner);
    return uint32_t(std::atomic_ref<int32_t>(Obj(self)->refs).fetch_add(1) + 1);
}
template <class T>
uint32_t Release(T* self) {
    return HostInterfaceRelease(self);
}
// Fills slots without a service, so that calling one gives an error code instead of jumping
// through a null pointer.
template <class T>
PexResult Reserved(T*) {
    return PEX_E_MISSING;
}

// Finds the instance behind a source interface. The cast is unchecked, so the source has to be one
// made by this class.
SourceInstance* SourceOf(IPexTransSource* source) {
    return source ? reinterpret_cast<SourceInstance*>(Obj(source)->owner) : nullptr;
}

// Takes over the caller's reference to the new stream. The old stream is closed only if it was
// opened here, and before its release, as that may be the last reference. A null stream simply
// detaches.
void Attach(SourceInstance* s, ::IPexStream* stream, bool opened) {
    if (::IPexStream* before = std::exchange(s->stream, stream)) {
        if (s->opened)
            before->vtbl->PexStreamClose(before);
        before->vtbl->Release(before);
    }
    s->opened = opened;
}

// --- IPexConvertUtils

PexResult NewSource(IPexConvertUtils*, IPexTransSource** out) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    PexSession* session = GetModletSession();
    if (!session)
        return PEX_E_MISSING;
    void* made = nullptr;
    // Goes through a local pointer, so the caller's stays null when creation fails.
    if (PexResult r = PexCreateInstance(session, &PexCLSID_TransSource, &PexIID_IPexTransSource, &made))
        return r;
    *out = static_cast<IPexTransSource*>(made);
    return 0;
}

// Leaves room for the terminating zero: the longest path accepted has PEX_PATH_BUFFER - 1 bytes.
bool PathFits(const char* path) {
    return path && std::strlen(path) < PEX_PATH_BUFFER;
}

// Opens the file for the source and attaches it only when everything has worked, so on failure the
// source keeps the stream it had. Exceptions are turned into result codes here and do not reach
// the caller.
PexResult AttachPath(IPexConvertUtils*, IPexTransSource* source, const PexTransDescriptor*, const char* path,
                     intptr_t) {
    SourceInstance* s = SourceOf(source);
    if (!s || !path)
        return PEX_E_MISSING;
    if (!PathFits(path))
        return PEX_E_SIZE;
    try {
        OPtr<MFile> file(NewMFile(path, nullptr));
        if (!file || !file->Exists())
            return PEX_E_NOFILE;
        OPtr<MFileStream> host(OpenStreamForFile(file.get()));
        ::IPexStream* stream = nullptr;
        if (PexResult r = WrapMStream(host.get(), &stream))
            return r;
        // A stream that failed to open is released without a close.
        if (PexResult r = stream->vtbl->PexStreamOpen(stream, 0, 1)) {
            stream->vtbl->Release(stream);
            return r;
        }
        Attach(s, stream, true);
        return 0;
    } catch (const ExceptionRec& e) {
        // A raised code of 0 would read as success, so it is replaced by PEX_E_IO.
        return e.code() ? PexResult(e.code()) : PEX_E_IO;
    } catch (...) {
        return PEX_E_OUTOFMEMORY;
    }
}

PexResult AttachStream(IPexConvertUtils*, IPexTransSource* source, const PexTransDescriptor*, ::IPexStream* stream) {
    SourceInstance* s = SourceOf(source);
    if (!s || !stream)
        return PEX_E_MISSING;
    // Referenced before Attach releases the old stream, so attaching the same stream again does
    // not destroy it.
    stream->vtbl->AddRef(stream);
    // Marked as not opened here: a stream the caller opened is also left for the caller to close.
    Attach(s, stream, false);
    return 0;
}

// Frees the path only when the magic shows that FileSpecFromPath filled the spec, then resets the
// spec so that a second call frees nothing.
PexResult DisposeFileSpec(IPexConvertUtils*, PexFileSpec* spec) {
    if (!spec)
        return PEX_E_MISSING;
    if (spec->magic == PEX_FILESPEC_MAGIC)
        delete[] spec->path;
    *spec = PexFileSpec{};
    return 0;
}

// Gives the spec its own copy of the path, to be freed by DisposeFileSpec. The spec is written
// only on success, and a path it held before is not freed, so dispose of a used spec first. The
// length leaves out the terminating zero.
PexResult FileSpecFromPath(IPexConvertUtils*, const char* path, intptr_t, PexFileSpec* out) {
    if (!out || !path)
        return PEX_E_MISSING;
    if (!PathFits(path))
        return PEX_E_SIZE;
    const size_t n = std::strlen(path);
    char* copy = new (std::nothrow) char[n + 1];
    if (!copy)
        return PEX_E_OUTOFMEMORY;
    std::memcpy(copy, path, n + 1);
    out->magic = PEX_FILESPEC_MAGIC;
    out->length = uint32_t(n);
    out->path = copy;
    return 0;
}

// The order of entries is the interface's slot order; the reserved entries keep the later ones in
// place.
const IPexConvertUtilsVtbl kUtils = {Query<IPexConvertUtils>,   AddRef<IPexConvertUtils>,   Release<IPexConvertUtils>,
                                     NewSource,                  Reserved<IPexConvertUtils>, AttachPath,
                                     AttachStream,               Reserved<IPexConvertUtils>, Reserved<IPexConvertUtils>,
                                     Reserved<IPexConvertUtils>, Reserved<IPexConvertUtils>, DisposeFileSpec,
                                     FileSpecFromPath};

// --- IPexDictFactory

PexResult NewDictionary(IPexDictFactory*, IPexDictionary** out) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    PexSession* session = GetModletSession();
    // The dictionary is built on the session's allocator and name table, so both must exist.
    if (!session || !session->allocator || !session->names)
        return PEX_E_MISSING;
    PexDict* made = PexDictCreate(session->allocator, session->names, 4);
    if (!made)
        return PEX_E_OUTOFMEMORY;
    *out = AsDictionary(made);
    return 0;
}

const IPexDictFactoryVtbl kFactory = {Query<IPexDictFactory>, AddRef<IPexDictFactory>, Release<IPexDictFactory>,
                                      NewDictionary};

// --- IPexConverterList

struct EntryWalk {
    // Borrowed pointers: no reference is taken, so the list is used only within the call that
    // collected it.
    std::vector<IPexDictionary*> entries;
};
// Keeps the registry entries whose interface is the translator description; user is the EntryWalk
// being filled.
PexResult CollectEntry(IPexDictionary* entry, const PexGuid*, const PexGuid* iid, void* user) {
    if (iid && std::memcmp(iid, &PexIID_IPexTranslatorDesc, sizeof(PexGuid)) == 0)
        static_cast<EntryWalk*>(user)->entries.push_back(entry);
    return 0;
}
// Walks the registry afresh on each call. Without a session or cache the list is empty and the
// cache handed back is null.
std::vector<IPexDictionary*> RegistryTranslators(IPexCache** cacheOut) {
    EntryWalk walk;
    PexSession* session = GetModletSession();
    IPexCache* cache = session ? PexGetCache(session) : nullptr;
    if (cache)
        cache->vtbl->EnumerateRegistryEntries(cache, CollectEntry, &walk);
    *cacheOut = cache;
    return walk.entries;
}

PexResult Count(IPexConverterList*, int32_t* count) {
    if (!count)
        return PEX_E_MISSING;
    IPexCache* cache = nullptr;
    *count = int32_t(RegistryTranslators(&cache).size() + TestTranslators().size());
    return 0;
}

// Indexes run through the registry's translators first and then the test ones, the same total that
// Count gives. As the registry is walked again here, an index from an earlier Count holds only
// while the registry is unchanged. The caller owns the reference returned.
PexResult At(IPexConverterList*, int32_t index, IPexTranslatorDesc** out) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    IPexCache* cache = nullptr;
    const std::vector<IPexDictionary*> entries = RegistryTranslators(&cache);
    if (index < 0)
        return PEX_E_MISSING;
    // Inside this branch the cache cannot be null, since entries come only from a cache.
    if (size_t(index) < entries.size()) {
        void* made = nullptr;
        if (PexResult r = cache->vtbl->CreateFromEntry(cache, entries[size_t(index)], &PexIID_IPexTranslatorDesc, &made))
            return r;
        *out = static_cast<IPexTranslatorDesc*>(made);
        return *out ? 0 : PEX_E_MISSING;
    }
    // With 3 registry entries, index 4 is test translator 1.
    const size_t test = size_t(index) - entries.size();
    if (test >= TestTranslators().size())
        return PEX_E_MISSING;
    IPexTranslatorDesc* t = TestTranslators()[test];
    t->vtbl->AddRef(t);
    *out = t;
    return 0;
}

const IPexConverterListVtbl kList = {Query<IPexConverterList>, AddRef<IPexConverterList>,
                                     Release<IPexConverterList>, Count, At};

// --- IPexTransSource

PexResult GetStream(IPexTransSource* self, ::IPexStream** out) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    SourceInstance* s = SourceOf(self);
    if (!s || !s->stream)
        return PEX_E_WRONGSTATE;
    // An attached stream the caller has not opened is opened for reading.
    const PexResult opened = s->stream->vtbl->PexStreamOpen(s->stream, 0, 1);
    // When the stream is already open the flag keeps its value: true for one opened by AttachPath,
    // false for one the caller opened.
    if (opened == 0)
        s->opened = true;
    else if (opened != PEX_E_ALREADYOPEN)
        return opened;
    // Every caller starts at the beginning. The stream is shared, though, so a second GetStream
    // also moves the position for whoever got it first.
    if (PexResult r = s->stream->vtbl->PexStreamSetPos(s->stream, 0))
        return r;
    s->stream->vtbl->AddRef(s->stream);
    *out = s->stream;
    return 0;
}

const IPexTransSourceVtbl kSource = {Query<IPexTransSource>, AddRef<IPexTransSource>, Release<IPexTransSource>,
                                     GetStream};

PexResult MakeUtils(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &kUtils, out);
}
PexResult MakeFactory(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &kFactory, out);
}
PexResult MakeList(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &kList, out);
}
PexResult MakeSource(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &kSource, out);
}

const HostInterfaceRecord kServiceInterfaces[] = {
    {&PexIID_IPexConvertUtils, MakeUtils, "IPexConvertUtils"},
    {&PexIID_IPexDictFactory, MakeFactory, "IPexDictFactory"},
    {&PexIID_IPexConverterList, MakeList, "IPexConverterList"},
};
const HostInterfaceRecord kSourceInterfaces[] = {
    {&PexIID_IPexTransSource, MakeSource, "IPexTransSource"},
};

}  // namespace transservices_detail

std::span<const HostInterfaceRecord> TranslationServicesInterfaces() {
    return transservices_detail::kServiceInterfaces;
}
// The services keep no state of their own, so the header alone is enough and init and destroy have
// nothing to do.
uint32_t TranslationServicesInstanceSize() {
    return uint32_t(sizeof(PexInstanceHeader));
}
PexResult TranslationServicesInstanceInit(PexInstanceHeader*) {
    return 0;
}
void TranslationServicesInstanceDestroy(PexInstanceHeader*) {}

std::span<const HostInterfaceRecord> TransSourceInterfaces() {
    return transservices_detail::kSourceInterfaces;
}
uint32_t TransSourceInstanceSize() {
    return uint32_t(sizeof(transservices_detail::SourceInstance));
}
// Both fields must be set before the first Attach, which reads them to decide what to close and
// release.
PexResult TransSourceInstanceInit(PexInstanceHeader* instance) {
    auto* s = reinterpret_cast<transservices_detail::SourceInstance*>(instance);
    s->stream = nullptr;
    s->opened = false;
    return 0;
}
// Detaching closes the stream if it was opened here and drops the source's reference.
void TransSourceInstanceDestroy(PexInstanceHeader* instance) {
    transservices_detail::Attach(reinterpret_cast<transservices_detail::SourceInstance*>(instance), nullptr, false);
}

void AddTranslatorForTesting(IPexTranslatorDesc* translator) {
    if (!translator)
        return;
    translator->vtbl->AddRef(translator);
    transservices_detail::TestTranslators().push_back(translator);
}

// The list is emptied before the first release, so code run by a release already sees it empty.
void ClearTranslatorsForTesting() {
    for (IPexTranslatorDesc* t : std::exchange(transservices_detail::TestTranslators(), {}))
        t->vtbl->Release(t);
}

PexResult CreateTranslationServices(const PexGuid* iid, void** out) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    PexSession* session = GetModletSession();
    if (!session)
        return PEX_E_MISSING;
    return PexCreateInstance(session, &PexCLSID_TranslationServices, iid, out);
}

}  // namespace iw
