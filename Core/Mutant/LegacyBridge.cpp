#include "Core/Mutant/LegacyBridge.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>
#include <strings.h>

#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/sdk/PexCPGraf.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "platform/sys.h"

namespace iw {

namespace golem_detail {

GolemContext*& Current() {
    static GolemContext* current = nullptr;
    return current;
}

// --- Instances of the five classes

struct ContextInstance {
    PexInstanceHeader header;
    GolemContext context;
};
struct InterrogatorInstance {
    PexInstanceHeader header;
    IPexUnknown* context;  // the context's instance, counted
};
struct ItemInstance {
    PexInstanceHeader header;
    void* procedure;
    intptr_t refCon;
    IPexUnknown* context;  // not counted
};
struct UiInstance {
    PexInstanceHeader header;
    void* procedure;
    IPexUnknown* context;  // counted
};

HostInterfaceObject* Obj(void* self) {
    return static_cast<HostInterfaceObject*>(self);
}
template <typename T>
T* InstanceOf(void* self) {
    return reinterpret_cast<T*>(Obj(self)->owner);
}
GolemContext* ContextOf(IPexUnknown* instance) {
    return instance ? &reinterpret_cast<ContextInstance*>(instance)->context : nullptr;
}

template <typename I>
PexResult Query(I* self, const PexGuid* iid, void** out) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
template <typename I>
uint32_t AddRef(I* self) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    owner->vtbl->AddRef(owner);
    return uint32_t(std::atomic_ref<int32_t>(Obj(self)->refs).fetch_add(1) + 1);
}
template <typename I>
uint32_t Release(I* self) {
    return HostInterfaceRelease(self);
}

IPexCalloc* AllocatorOf(GolemContext* c) {
    return c && c->instance ? c->instance->allocator : nullptr;
}
void* Allocate(GolemContext* c, size_t size) {
    IPexCalloc* a = AllocatorOf(c);
    void* block = a ? PexHostAlloc(size, a) : nullptr;
    if (block)
        std::memset(block, 0, size);
    return block;
}
void Free(GolemContext* c, void* block) {
    if (block)
        PexHostFree(block, AllocatorOf(c));
}

// --- Files and libraries

GolemFile* NewFile(GolemContext* c, const char* path) {
    const size_t length = std::strlen(path);
    void* block = Allocate(c, sizeof(GolemFile));
    char* copy = static_cast<char*>(Allocate(c, length + 1));
    if (!block || !copy) {
        Free(c, block);
        Free(c, copy);
        return nullptr;
    }
    std::memcpy(copy, path, length + 1);
    auto* file = new (block) GolemFile();
    file->path = copy;
    return file;
}
PexResult LoadModule(GolemFile* file) {
    if (!file)
        return PEX_E_MISSING;
    if (!file->module.isOpen() && !file->module.open(file->path))
        return PEX_E_OUTOFMEMORY;
    return 0;
}
PexResult FindEntry(GolemFile* file, const char* name, void** out) {
    *out = nullptr;
    if (!file)
        return PEX_E_MISSING;
    if (!file->module.isOpen())
        return PEX_E_NOTLOADED;
    *out = file->module.symbol(name);
    return *out ? 0 : PEX_E_NOEXPORT;
}
void DisposeFile(GolemContext* c, GolemFile** slot) {
    if (!*slot)
        return;
    GolemFile* file = *slot;
    file->module.close();
    Free(c, file->path);
    file->~GolemFile();
    Free(c, file);
    *slot = nullptr;
}
void DisposeLibrary(GolemContext* c, GolemLibrary* library) {
    DisposeFile(c, &library->file);
    Free(c, library->privateData);
    library->~GolemLibrary();
    Free(c, library);
}
void DisposeAllLibraries(GolemContext* c) {
    while (GolemLibrary* library = c->libraries) {
        c->libraries = library->next;
        DisposeLibrary(c, library);
    }
}
void* Export(GolemLibrary* library, const char* name) {
    void* f = nullptr;
    (void)FindEntry(library ? library->file : nullptr, name, &f);
    return f;
}

PexResult LoadLibraryFile(GolemContext* c, GolemFile* file) {
    void* block = Allocate(c, sizeof(GolemLibrary));
    if (!block) {
        DisposeFile(c, &file);
        return PEX_E_OUTOFMEMORY;
    }
    auto* library = new (block) GolemLibrary();
    library->file = file;
    PexResult r = LoadModule(file);
    void* initialize = nullptr;
    if (r == 0)
        r = FindEntry(file, "IWXInitialize", &initialize);
    if (r == 0) {
        GolemContextScope scope(c);
        if (reinterpret_cast<IwxInitializeProc>(initialize)(reinterpret_cast<IwxLibrary*>(library), &c->table) == 0)
            r = 1;
    }
    if (r != 0) {
        DisposeLibrary(c, library);
        return r == PexResult(0x80040015) ? 0 : r;
    }
    if (void* debugger = Export(library, "MagicMutantDebugger")) {
        GolemContextScope scope(c);
        (void)RegisterGolemItem(PexIID_IPexMutantDebugger, debugger, 0);
    }
    library->next = c->libraries;
    c->libraries = library;
    return 0;
}

bool IsLegacyPath(const char* path) {
    const size_t n = path ? std::strlen(path) : 0;
    return n >= 4 && strcasecmp(path + n - 4, ".iwx") == 0;
}

struct Walk {
    GolemContext* context;
    PexResult failure = 0;
};
PexResult EachFile(IPexDictionary*, const char* path, uint32_t, uint32_t, int32_t, void* user) {
    auto* walk = static_cast<Walk*>(user);
    if (!IsLegacyPath(path))
        return 0;
    GolemFile* file = NewFile(walk->context, path);
    if (!file)
        return walk->failure = PEX_E_OUTOFMEMORY;
    // A library that fails is skipped; the walk goes on.
    (void)LoadLibraryFile(walk->context, file);
    return 0;
}
// Every ".iwx" file of the context's registry, loaded; the first failure to
// make a record ends the walk with its code.
PexResult ForEachLegacyFile(GolemContext* c) {
    Walk walk{c};
    const PexResult r = c->cache->vtbl->EnumerateFiles(c->cache, EachFile, &walk);
    return walk.failure ? walk.failure : r;
}

// --- The context class

const PexGuid* const kInterfaceIds[kGolemInterfaceCount] = {
    &PexIID_IPexIwCallback, &PexIID_IPexIwFixMath, &PexIID_IPexIwMtx,       &PexIID_IPexEUI,
    &PexIID_IPexCPGraf,     &PexIID_IPexCPRes,     &PexIID_IPexProgressBox, &PexIID_IPexStdPrefs};

void ReleaseInterfaces(GolemContext* c) {
    for (void*& i : c->interfaces)
        if (i) {
            static_cast<IPexUnknown*>(i)->vtbl->Release(static_cast<IPexUnknown*>(i));
            i = nullptr;
        }
}

// --- The register class

PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexCallback* cb = Obj(self)->owner->callback;
    if (!cb || !cache)
        return PEX_E_MISSING;
    void* made = nullptr;
    if (PexResult r = cb->vtbl->CreateInstance(cb, &kCLSID_GolemContext, &PexIID_IPexUnknown, &made))
        return r;
    auto* unknown = static_cast<IPexUnknown*>(made);
    GolemContext* c = ContextOf(unknown);
    c->cache = cache;
    c->classDictionary = classDictionary;
    PexResult walk;
    {
        GolemContextScope scope(c);
        // The entries made hold addresses valid for this run only: the
        // registration runs at every start.
        (void)cache->vtbl->SetAlwaysCallRegister(cache, classDictionary);
        walk = ForEachLegacyFile(c);
    }
    PexResult r = walk;
    // Without a library there is nothing to interrogate or terminate, and
    // the entries would keep the context and its eight interfaces alive for
    // as long as the registry lives.
    if (walk == 0 && c->libraries)
        for (const PexGuid* iid : {&PexIID_IPexIwInterrogator, &PexIID_IPexIwTerminator}) {
            IPexDictionary* entry = nullptr;
            r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kCLSID_GolemInterrogator, iid, &entry);
            if (r == 0)
                r = entry->vtbl->Put(entry, PEX_TYPE_INTERFACE, &made, sizeof made, "_rt_GolemOwner");
            if (r != 0)
                break;
        }
    unknown->vtbl->Release(unknown);
    return r;
}
const IPexRegisterVtbl kRegisterTable = {Query<IPexRegister>, AddRef<IPexRegister>, Release<IPexRegister>, Register};

// --- The interrogator class

PexResult InterInit(IPexInitFromDict* self, IPexDictionary* entry) {
    auto* i = InstanceOf<InterrogatorInstance>(self);
    if (!entry)
        return PEX_E_MISSING;
    IPexUnknown* context = nullptr;
    if (entry->vtbl->Get(entry, PEX_TYPE_INTERFACE, &context, sizeof context, "_rt_GolemOwner") == 0 && context) {
        context->vtbl->AddRef(context);
        if (i->context)
            i->context->vtbl->Release(i->context);
        i->context = context;
        // The entry no longer holds the context.
        IPexUnknown* none = nullptr;
        (void)entry->vtbl->Put(entry, PEX_TYPE_INTERFACE, &none, sizeof none, "_rt_GolemOwner");
    }
    return 0;
}
PexResult StampProcType(IPexDictionary* entry, const PexGuid*, const PexGuid* iid, void*) {
    const int32_t kind = GolemKindOfInterface(iid);
    (void)entry->vtbl->Put(entry, PEX_TYPE_INT32, &kind, sizeof kind, "_rt_GolemProcType");
    return 0;
}
PexResult Interrogate(IPexIwNotified* self) {
    GolemContext* c = ContextOf(InstanceOf<InterrogatorInstance>(self)->context);
    if (!c)
        return 0;
    if (c->cache)
        (void)c->cache->vtbl->EnumerateRegistryEntries(c->cache, StampProcType, nullptr);
    GolemContextScope scope(c);
    for (GolemLibrary* library = c->libraries; library; library = library->next) {
        void* interrogate = Export(library, "IWXInterrogate");
        if (interrogate && !Export(library, "MagicMutantDebugger"))
            reinterpret_cast<IwxLibraryProc>(interrogate)(reinterpret_cast<IwxLibrary*>(library));
    }
    return 0;
}
PexResult Terminate(IPexIwNotified* self) {
    GolemContext* c = ContextOf(InstanceOf<InterrogatorInstance>(self)->context);
    if (!c)
        return 0;
    GolemContextScope scope(c);
    for (GolemLibrary* library = c->libraries; library; library = library->next)
        if (void* terminate = Export(library, "IWXTerminate"))
            reinterpret_cast<IwxLibraryProc>(terminate)(reinterpret_cast<IwxLibrary*>(library));
    DisposeAllLibraries(c);
    return 0;
}
const IPexInitFromDictVtbl kInterInitTable = {Query<IPexInitFromDict>, AddRef<IPexInitFromDict>,
                                              Release<IPexInitFromDict>, InterInit};
const IPexIwNotifiedVtbl kInterrogatorTable = {Query<IPexIwNotified>, AddRef<IPexIwNotified>, Release<IPexIwNotified>,
                                               Interrogate};
const IPexIwNotifiedVtbl kTerminatorTable = {Query<IPexIwNotified>, AddRef<IPexIwNotified>, Release<IPexIwNotified>,
                                             Terminate};

// --- The item holder class

PexResult ItemInit(IPexInitFromDict* self, IPexDictionary* entry) {
    auto* i = InstanceOf<ItemInstance>(self);
    if (!entry)
        return PEX_E_MISSING;
    intptr_t procedure = 0, refCon = 0;
    IPexUnknown* context = nullptr;
    (void)entry->vtbl->Get(entry, PEX_TYPE_VALUE64, &procedure, sizeof procedure, "_rt_GolemProc");
    (void)entry->vtbl->Get(entry, PEX_TYPE_VALUE64, &refCon, sizeof refCon, "_rt_GolemRefCon");
    (void)entry->vtbl->Get(entry, PEX_TYPE_INTERFACE, &context, sizeof context, "_rt_GolemOwner");
    i->procedure = reinterpret_cast<void*>(procedure);
    i->refCon = refCon;
    i->context = context;
    return 0;
}
// The procedure called in the item's context; 0 without a procedure.
intptr_t Send(void* self, intptr_t message, intptr_t argument) {
    auto* i = InstanceOf<ItemInstance>(self);
    if (!i->procedure)
        return 0;
    GolemContextScope scope(ContextOf(i->context));
    return reinterpret_cast<IwxItemProc>(i->procedure)(message, argument, i->refCon);
}
intptr_t Ptr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
// Answers 0 whatever the procedure answers.
PexResult Always(void* self, intptr_t message, intptr_t argument) {
    (void)Send(self, message, argument);
    return 0;
}
// Answers 0 when the procedure answers nonzero, else 0x80040014.
PexResult Nonzero(void* self, intptr_t message, intptr_t argument) {
    return Send(self, message, argument) != 0 ? 0 : PEX_E_WRONGSTATE;
}
// The pointed-to value is cleared when the procedure answers 0; then 0 when
// it is nonzero, else 0x80040002.
PexResult ValueOut(void* self, intptr_t message, uint32_t* value) {
    if (Send(self, message, Ptr(value)) == 0 && value)
        *value = 0;
    return value && *value ? 0 : PEX_E_OUTOFMEMORY;
}

PexResult MenuInvoke(IPexIwMenuItem* self, int32_t repeat) { return Always(self, repeat ? 2 : 1, 0); }
PexResult ButtonInvoke(IPexIwButtonItem* self, int32_t repeat) { return Always(self, repeat ? 6 : 5, 0); }
PexResult ButtonIcon(IPexIwButtonItem* self, uint32_t* icon) { return ValueOut(self, 7, icon); }
PexResult ToolBegin(IPexIwToolItem* self, PexTrackRecord* r) { return Always(self, 9, Ptr(r)); }
PexResult ToolMove(IPexIwToolItem* self, PexTrackRecord* r) { return Always(self, 10, Ptr(r)); }
PexResult ToolFeedback(IPexIwToolItem* self, PexTrackRecord* r) { return Always(self, 11, Ptr(r)); }
PexResult ToolEnd(IPexIwToolItem* self, PexTrackRecord* r) { return Always(self, 12, Ptr(r)); }
PexResult ToolFlags(IPexIwToolItem* self, uint32_t* flags) { return Nonzero(self, 13, Ptr(flags)); }
PexResult ToolOptions(IPexIwToolItem* self) { return Always(self, 14, 0); }
PexResult ToolIcon(IPexIwToolItem* self, uint32_t* icon) { return ValueOut(self, 16, icon); }
PexResult ReaderBegin(IPexIwReaderItem* self, const char* path) { return Nonzero(self, 17, Ptr(path)); }
PexResult ReaderRead(IPexIwReaderItem* self, void* stream) { return Nonzero(self, 18, Ptr(stream)); }
PexResult ReaderFinish(IPexIwReaderItem* self, const char* path) { return Nonzero(self, 19, Ptr(path)); }
PexResult Reader6(IPexIwReaderItem* self, void* a) { return Nonzero(self, 20, Ptr(a)); }
PexResult ReaderType(IPexIwReaderItem* self, void** type) { return Always(self, 22, Ptr(type)); }
PexResult Reader8(IPexIwReaderItem* self, void*) { return Always(self, 21, 0); }
PexResult WriterCan(IPexIwWriterItem* self, int32_t* can) {
    if (can)
        *can = 0;
    return Always(self, 23, Ptr(can));
}
PexResult WriterWrite(IPexIwWriterItem* self, void* stream) { return Always(self, 24, Ptr(stream)); }
PexResult WriterAfter(IPexIwWriterItem* self, const char* path) { return Always(self, 25, Ptr(path)); }
PexResult WriterFlags(IPexIwWriterItem* self, int32_t* flags) { return Nonzero(self, 26, Ptr(flags)); }
PexResult WriterType(IPexIwWriterItem* self, void** type) { return Always(self, 28, Ptr(type)); }
PexResult WriterOptions(IPexIwWriterItem* self, void*) { return Always(self, 27, 0); }
PexResult MonitorKey(IPexIwMonitorItem* self, const char* key) { return Always(self, 29, Ptr(key)); }
// The debugging hook: the procedure with the single value, outside any
// context.
void DebuggerPrint(IPexMutantDebugger* self, const char* text) {
    auto* i = InstanceOf<ItemInstance>(self);
    if (i->procedure)
        (void)reinterpret_cast<IwxDebuggerProc>(i->procedure)(Ptr(text));
}

const IPexInitFromDictVtbl kItemInitTable = {Query<IPexInitFromDict>, AddRef<IPexInitFromDict>,
                                             Release<IPexInitFromDict>, ItemInit};
const IPexIwMenuItemVtbl kMenuTable = {Query<IPexIwMenuItem>, AddRef<IPexIwMenuItem>, Release<IPexIwMenuItem>,
                                       MenuInvoke};
const IPexIwButtonItemVtbl kButtonTable = {Query<IPexIwButtonItem>, AddRef<IPexIwButtonItem>,
                                           Release<IPexIwButtonItem>, ButtonInvoke, ButtonIcon};
const IPexIwToolItemVtbl kToolTable = {Query<IPexIwToolItem>, AddRef<IPexIwToolItem>, Release<IPexIwToolItem>,
                                       ToolBegin, ToolMove, ToolFeedback, ToolEnd, ToolFlags, ToolOptions, ToolIcon};
const IPexIwReaderItemVtbl kReaderTable = {Query<IPexIwReaderItem>, AddRef<IPexIwReaderItem>,
                                           Release<IPexIwReaderItem>, ReaderBegin, ReaderRead, ReaderFinish,
                                           Reader6, ReaderType, Reader8};
const IPexIwWriterItemVtbl kWriterTable = {Query<IPexIwWriterItem>, AddRef<IPexIwWriterItem>,
                                           Release<IPexIwWriterItem>, WriterCan, WriterWrite, WriterAfter,
                                           WriterFlags, WriterType, WriterOptions};
const IPexIwMonitorItemVtbl kMonitorTable = {Query<IPexIwMonitorItem>, AddRef<IPexIwMonitorItem>,
                                             Release<IPexIwMonitorItem>, MonitorKey};
const IPexMutantDebuggerVtbl kDebuggerTable = {Query<IPexMutantDebugger>, AddRef<IPexMutantDebugger>,
                                               Release<IPexMutantDebugger>, DebuggerPrint};

// --- The dialog procedure holder

struct UiRecord {
    void* procedure;
    IPexUnknown* context;
};
intptr_t UiInit(IPexUiProc* self, void* record) {
    auto* i = InstanceOf<UiInstance>(self);
    auto* r = static_cast<UiRecord*>(record);
    if (!r)
        return 0;
    if (r->context)
        r->context->vtbl->AddRef(r->context);
    if (i->context)
        i->context->vtbl->Release(i->context);
    i->procedure = r->procedure;
    i->context = r->context;
    return 1;
}
intptr_t UiEvent(IPexUiProc* self, uint32_t window, int32_t code, intptr_t first, intptr_t second) {
    auto* i = InstanceOf<UiInstance>(self);
    if (!i->procedure)
        return 0;
    GolemContextScope scope(ContextOf(i->context));
    using Proc = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t);
    return reinterpret_cast<Proc>(i->procedure)(intptr_t(window), intptr_t(code), first, second);
}
const IPexUiProcVtbl kUiTable = {Query<IPexUiProc>, AddRef<IPexUiProc>, Release<IPexUiProc>, UiInit, UiEvent};

template <auto Table>
PexResult Create(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, Table, out);
}

const HostInterfaceRecord kRegisterInterfaces[] = {
    {&PexIID_IPexRegister, Create<&kRegisterTable>, "IPexRegister"},
};
const HostInterfaceRecord kInterrogatorInterfaces[] = {
    {&PexIID_IPexInitFromDict, Create<&kInterInitTable>, "IPexInitFromDict"},
    {&PexIID_IPexIwInterrogator, Create<&kInterrogatorTable>, "IPexIwInterrogator"},
    {&PexIID_IPexIwTerminator, Create<&kTerminatorTable>, "IPexIwTerminator"},
};
const HostInterfaceRecord kItemInterfaces[] = {
    {&PexIID_IPexInitFromDict, Create<&kItemInitTable>, "IPexInitFromDict"},
    {&PexIID_IPexIwMenuItem, Create<&kMenuTable>, "IPexIwMenuItem"},
    {&PexIID_IPexIwButtonItem, Create<&kButtonTable>, "IPexIwButtonItem"},
    {&PexIID_IPexIwToolItem, Create<&kToolTable>, "IPexIwToolItem"},
    {&PexIID_IPexIwMonitorItem, Create<&kMonitorTable>, "IPexIwMonitorItem"},
    {&PexIID_IPexIwReaderItem, Create<&kReaderTable>, "IPexIwReaderItem"},
    {&PexIID_IPexIwWriterItem, Create<&kWriterTable>, "IPexIwWriterItem"},
    {&PexIID_IPexMutantDebugger, Create<&kDebuggerTable>, "IPexMutantDebugger"},
};
const HostInterfaceRecord kUiInterfaces[] = {
    {&PexIID_IPexUiProc, Create<&kUiTable>, "IPexUiProc"},
};

}  // namespace golem_detail

using namespace golem_detail;

GolemContext* CurrentGolemContext() {
    return Current();
}

GolemContextScope::GolemContextScope(GolemContext* context) : saved_(Current()) {
    Current() = context;
    if (context)
        FillGolemTable(context);
}
GolemContextScope::~GolemContextScope() {
    Current() = saved_;
}

int32_t GolemKindOfInterface(const PexGuid* iid) {
    if (!iid)
        return 0;
    const struct {
        const PexGuid* iid;
        int32_t kind;
    } kinds[] = {{&PexIID_IPexIwMenuItem, IWX_KIND_MENU},     {&PexIID_IPexIwButtonItem, IWX_KIND_BUTTON},
                 {&PexIID_IPexIwToolItem, IWX_KIND_TOOL},     {&PexIID_IPexIwReaderItem, IWX_KIND_READER},
                 {&PexIID_IPexIwWriterItem, IWX_KIND_WRITER}, {&PexIID_IPexIwMonitorItem, IWX_KIND_MONITOR}};
    for (const auto& k : kinds)
        if (std::memcmp(k.iid, iid, sizeof *iid) == 0)
            return k.kind;
    return 0;
}

int32_t GolemGetProcType(IPexDictionary* entry) {
    int32_t kind = 0;
    if (!entry || entry->vtbl->Get(entry, PEX_TYPE_INT32, &kind, sizeof kind, "_rt_GolemProcType") != 0)
        return 0;
    return kind;
}

IPexDictionary* RegisterGolemItem(const PexGuid& iid, void* procedure, intptr_t refCon) {
    GolemContext* c = Current();
    if (!c || !c->cache)
        return nullptr;
    IPexDictionary* entry = nullptr;
    if (c->cache->vtbl->AddRegistryEntry(c->cache, c->classDictionary, &kCLSID_GolemItemHolder, &iid, &entry) != 0 ||
        !entry)
        return nullptr;
    const intptr_t proc = Ptr(procedure);
    void* owner = c->instance;
    const int32_t kind = GolemKindOfInterface(&iid);
    if (entry->vtbl->Put(entry, PEX_TYPE_VALUE64, &proc, sizeof proc, "_rt_GolemProc") != 0 ||
        entry->vtbl->Put(entry, PEX_TYPE_VALUE64, &refCon, sizeof refCon, "_rt_GolemRefCon") != 0 ||
        entry->vtbl->Put(entry, PEX_TYPE_INTERFACE, &owner, sizeof owner, "_rt_GolemOwner") != 0 ||
        entry->vtbl->Put(entry, PEX_TYPE_INT32, &kind, sizeof kind, "_rt_GolemProcType") != 0)
        return nullptr;
    return entry;
}

std::span<const HostInterfaceRecord> GolemContextInterfaces() {
    return {};
}
std::span<const HostInterfaceRecord> GolemRegisterInterfaces() {
    return kRegisterInterfaces;
}
std::span<const HostInterfaceRecord> GolemInterrogatorInterfaces() {
    return kInterrogatorInterfaces;
}
std::span<const HostInterfaceRecord> GolemItemHolderInterfaces() {
    return kItemInterfaces;
}
std::span<const HostInterfaceRecord> GolemUiHolderInterfaces() {
    return kUiInterfaces;
}
uint32_t GolemContextInstanceSize() {
    return uint32_t(sizeof(ContextInstance));
}
uint32_t GolemInterrogatorInstanceSize() {
    return uint32_t(sizeof(InterrogatorInstance));
}
uint32_t GolemItemHolderInstanceSize() {
    return uint32_t(sizeof(ItemInstance));
}
uint32_t GolemUiHolderInstanceSize() {
    return uint32_t(sizeof(UiInstance));
}

// The context's eight interfaces, from the runtime callback; the drawing
// port through IWIGetCPGraf and its resources from the port. A failing query
// fails the creation with its code, a missing port with -1.
PexResult GolemContextInit(PexInstanceHeader* instance) {
    auto* i = reinterpret_cast<ContextInstance*>(instance);
    new (&i->context) GolemContext();
    GolemContext* c = &i->context;
    c->instance = instance;
    IPexCallback* cb = instance->callback;
    PexResult r = cb ? 0 : PEX_E_MISSING;
    for (int32_t n = 0; r == 0 && n < kGolemInterfaceCount; ++n) {
        if (n == kGolemCPGraf) {
            auto* callback = static_cast<IPexIwCallback*>(c->interfaces[kGolemCallback]);
            c->interfaces[n] = callback->vtbl->IWIGetCPGraf(callback);
            if (!c->interfaces[n])
                r = -1;
        } else if (n == kGolemCPRes) {
            auto* port = static_cast<IPexUnknown*>(c->interfaces[kGolemCPGraf]);
            r = port->vtbl->QueryInterface(port, kInterfaceIds[n], &c->interfaces[n]);
        } else {
            r = cb->vtbl->QueryInterface(cb, kInterfaceIds[n], &c->interfaces[n]);
        }
    }
    if (r != 0) {
        ReleaseInterfaces(c);
        c->~GolemContext();
        return r;
    }
    FillGolemTable(c);
    return 0;
}
void GolemContextDestroy(PexInstanceHeader* instance) {
    GolemContext* c = &reinterpret_cast<ContextInstance*>(instance)->context;
    if (Current() == c)
        Current() = nullptr;
    DisposeAllLibraries(c);
    ReleaseInterfaces(c);
    c->~GolemContext();
}
PexResult GolemInterrogatorInit(PexInstanceHeader* instance) {
    reinterpret_cast<InterrogatorInstance*>(instance)->context = nullptr;
    return 0;
}
PexResult GolemItemHolderInit(PexInstanceHeader* instance) {
    auto* i = reinterpret_cast<ItemInstance*>(instance);
    i->procedure = nullptr;
    i->refCon = 0;
    i->context = nullptr;
    return 0;
}
PexResult GolemUiHolderInit(PexInstanceHeader* instance) {
    auto* i = reinterpret_cast<UiInstance*>(instance);
    i->procedure = nullptr;
    i->context = nullptr;
    return 0;
}
void GolemInterrogatorDestroy(PexInstanceHeader* instance) {
    auto* i = reinterpret_cast<InterrogatorInstance*>(instance);
    if (i->context)
        i->context->vtbl->Release(std::exchange(i->context, nullptr));
}
void GolemUiHolderDestroy(PexInstanceHeader* instance) {
    auto* i = reinterpret_cast<UiInstance*>(instance);
    if (i->context)
        i->context->vtbl->Release(std::exchange(i->context, nullptr));
}
void GolemPlainDestroy(PexInstanceHeader*) {}

// --- For the table's tests

GolemContext* MakeGolemContextForTesting(void* const (&interfaces)[kGolemInterfaceCount]) {
    auto* c = new GolemContext();
    for (int32_t n = 0; n < kGolemInterfaceCount; ++n) {
        c->interfaces[n] = interfaces[n];
        if (interfaces[n])
            static_cast<IPexUnknown*>(interfaces[n])->vtbl->AddRef(static_cast<IPexUnknown*>(interfaces[n]));
    }
    FillGolemTable(c);
    return c;
}
void DestroyGolemContextForTesting(GolemContext* context) {
    if (Current() == context)
        Current() = nullptr;
    ReleaseInterfaces(context);
    delete context;
}

}  // namespace iw
