/* A test hook library, built with HOOK_VERSION: it declines every question
 * (answers 1) except the callback object's interface TestIID_Hooked, which
 * it supplies as an item whose value is its version; attaching, detaching
 * and shutting down are written to the IW_PLUGIN_LOG file. Built with
 * HOOK_SERVES it also serves every ".hkl" file as one library of its own,
 * with the class TEST_CLASS_GUID(0x7E570300) whose item answers 55. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TestPlugin.h"

/* DllGetJinkoHook creates a counted hook object whose table answers the host's questions, mostly
   with 1 to decline. A query for the hooked test interface gets a static item that reports the
   build's version. In the serving build, IsPlugInFile claims the matching files and
   CreateLibraryHook returns one static library hook, whose functions describe a single class and
   make its item objects. Those objects are counted and keep their instance alive, while the static
   ones ignore counting. Life-cycle calls leave lines in the log, so their order can be read there. */
#define EXPORT __attribute__((visibility("default")))

static void Note(const char* what) {
    const char* log = getenv("IW_PLUGIN_LOG");
    if (!log || !*log)
        return;
    FILE* f = fopen(log, "a");
    if (!f)
        return;
    fprintf(f, "%s hook%d\n", what, HOOK_VERSION);
    fclose(f);
}

/* The table pointer must stay the first member, because a Hook is passed about as an IPexHook and
   cast back. */
typedef struct Hook {
    const IPexHookVtbl* vtbl;
    int32_t refs;
} Hook;

static PexResult Query(IPexHook* self, const PexGuid* iid, void** out) {
    (void)self;
    (void)iid;
    *out = NULL;
    return PEX_E_NOINTERFACE;
}
static uint32_t AddRef(IPexHook* self) {
    return (uint32_t)++((Hook*)self)->refs;
}
static uint32_t Release(IPexHook* self) {
    Hook* h = (Hook*)self;
    /* The last release logs before it frees; free matches the calloc in DllGetJinkoHook. */
    if (--h->refs > 0)
        return (uint32_t)h->refs;
    Note("release");
    free(h);
    return 0;
}
static PexResult Attach(IPexHook* self, PexSession* session, IPexCallback* callback) {
    (void)self;
    (void)callback;
    /* A null session is how a detach is told from an attach. */
    Note(session ? "attach" : "detach");
    return 0;
}
#ifdef HOOK_SERVES
static int Served(const char* path) {
    const size_t n = strlen(path);
    /* The length test keeps path + n - 4 from pointing before the string. For "a.hkl" n is 5 and
       the comparison starts at index 1. Case matters, so ".HKL" is not served. */
    return n >= 4 && strcmp(path + n - 4, ".hkl") == 0;
}
static const PexGuid kServedClass = TEST_CLASS_GUID(0x7E570300);

/* An interface object handed out for a served instance. It holds one reference on owner for as
   long as it lives, and vtbl must come first for the casts to work. */
typedef struct Obj {
    const void* vtbl;
    PexInstanceHeader* owner;
    int32_t refs;
} Obj;
/* Queries go to the owning instance, so every interface object of one instance gives the same
   answers. */
static PexResult ObjQuery(Obj* self, const PexGuid* iid, void** out) {
    IPexUnknown* owner = (IPexUnknown*)self->owner;
    return owner->vtbl->QueryInterface(owner, iid, out);
}
static uint32_t ObjAddRef(Obj* self) {
    return (uint32_t)++self->refs;
}
static uint32_t ObjRelease(Obj* self) {
    if (--self->refs > 0)
        return (uint32_t)self->refs;
    /* The owner is copied out before self is freed, and released last, because its allocator is
       still needed for the Free and the release may end the instance. */
    PexInstanceHeader* owner = self->owner;
    owner->allocator->vtbl->Free(owner->allocator, self);
    ((IPexUnknown*)owner)->vtbl->Release((IPexUnknown*)owner);
    return 0;
}
static int32_t ServedValue(ITestItem* self) {
    (void)self;
    return 55;
}
static int32_t ServedWord(ITestItem* self) {
    (void)self;
    return 0;
}
static const ITestItemVtbl kServedItemVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, ServedValue,
                                              ServedWord};

static PexResult LQuery(IPexLibraryHook* self, const PexGuid* iid, void** out) {
    (void)self;
    (void)iid;
    *out = NULL;
    return PEX_E_NOINTERFACE;
}
/* Fills both the add and the release place in the table: the library hook is static, so there is
   nothing to count or free. */
static uint32_t LRef(IPexLibraryHook* self) {
    (void)self;
    return 1;
}
static PexResult LDone(IPexLibraryHook* self) {
    (void)self;
    return 0;
}
static PexResult LGoOn(IPexLibraryHook* self) {
    (void)self;
    return 1;
}
static PexResult LClassForm(IPexLibraryHook* self, const PexGuid* classId, uint32_t* size, PexConstructor* ctor,
                            PexDestructor* dtor) {
    (void)self;
    /* The class form asks for four bytes beyond the header and names no constructor or destructor. */
    if (memcmp(classId, &kServedClass, sizeof *classId) != 0)
        return PEX_E_CLASSNOTREG;
    *size = sizeof(PexInstanceHeader) + 4;
    *ctor = NULL;
    *dtor = NULL;
    return 0;
}
static PexResult LClassObject(IPexLibraryHook* self, const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)self;
    (void)classId;
    (void)iid;
    *out = NULL;
    return PEX_E_CLASSNOTREG;
}
static PexResult LInterface(IPexLibraryHook* self, PexInstanceHeader* instance, const PexGuid* classId,
                            const PexGuid* iid, void** out) {
    (void)self;
    (void)classId;
    *out = NULL;
    if (memcmp(iid, &TestIID_Item, sizeof *iid) != 0)
        return PEX_E_NOINTERFACE;
    Obj* o = (Obj*)instance->allocator->vtbl->Alloc(instance->allocator, sizeof(Obj));
    if (!o)
        return PEX_E_OUTOFMEMORY;
    o->vtbl = &kServedItemVtbl;
    o->owner = instance;
    /* The new object starts with the caller's one reference, and the instance gains one that
       ObjRelease gives back. */
    o->refs = 1;
    ((IPexUnknown*)instance)->vtbl->AddRef((IPexUnknown*)instance);
    *out = o;
    return 0;
}
static const PexClassInfo kServedInfo[] = {
    {TEST_CLASS_GUID(0x7E570300), 1, {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, 1},
    {TEST_CLASS_GUID(0x7E570300), 1, {0x7E570001, 0, 0, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}}, 1},
    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
/* Hands out the static table itself, not a copy, so it does not come from an allocator and stays
   valid while the library is loaded. */
static PexResult LClassInfo(IPexLibraryHook* self, IPexDictionary* classDictionary, PexClassInfo** out) {
    (void)self;
    (void)classDictionary;
    *out = (PexClassInfo*)kServedInfo;
    return 0;
}
static PexResult LSave(IPexLibraryHook* self, IPexDictionary* classDictionary) {
    (void)self;
    (void)classDictionary;
    return 0;
}
static PexResult LModuleInfo(IPexLibraryHook* self, void** module, int32_t* a, int32_t* b) {
    (void)self;
    (void)module;
    (void)a;
    (void)b;
    return 1;
}
static PexResult LOptions(IPexLibraryHook* self, uint32_t bits) {
    (void)self;
    (void)bits;
    return 0;
}
static void LEnd(IPexLibraryHook* self) {
    (void)self;
    Note("end");
}
static PexResult LEnumerate(IPexLibraryHook* self, PexRegistrationFn fn, void* context) {
    (void)self;
    Note("enumerate");
    /* Reports the single served class and passes the callback's own result back to the host. */
    return fn(context, &kServedClass);
}
/* Places in the table are fixed by position. LDone (answers 0) and LGoOn (answers 1) each fill
   several of them, so an inserted entry would shift all those after it. */
static const IPexLibraryHookVtbl kLibraryHookVtbl = {LQuery, LRef,       LRef,        LDone,    LDone,
                                                     LDone,  LDone,      LClassForm,  LClassObject, LInterface,
                                                     LClassInfo, LSave,  LGoOn,       LGoOn,    LModuleInfo,
                                                     LGoOn,  LOptions,   LEnd,        LEnumerate};
/* One object stands for every served file; it can be shared because it keeps no state about any of
   them. */
static IPexLibraryHook kLibraryHook = {&kLibraryHookVtbl};
#endif

static PexResult IsPlugInFile(IPexHook* self, const char* path, int32_t osType, int32_t* count) {
    (void)self;
    (void)path;
    (void)osType;
    (void)count;
#ifdef HOOK_SERVES
    /* The count is written only for a served file; otherwise it stays as the caller left it and
       the answer is 1. */
    if (Served(path)) {
        *count = 1;
        return 0;
    }
#endif
    return 1;
}
static PexResult CreateLibraryHook(IPexHook* self, const char* path, int32_t osType, int32_t index,
                                   IPexLibraryHook** out) {
    (void)self;
    (void)path;
    (void)osType;
    (void)index;
    *out = NULL;
#ifdef HOOK_SERVES
    /* Uses the same test as IsPlugInFile, so a file claimed there also gets its library hook here. */
    if (Served(path)) {
        *out = &kLibraryHook;
        return 0;
    }
#endif
    return 1;
}
static PexResult CreateInstance(IPexHook* self, int32_t phase, const PexGuid* classId, const PexGuid* factoryIid,
                                IPexClassFactory** out) {
    (void)self;
    (void)phase;
    (void)classId;
    (void)factoryIid;
    *out = NULL;
    return 1;
}
static PexResult Reserved(IPexHook* self) {
    (void)self;
    return 1;
}
static PexResult Shutdown(IPexHook* self) {
    (void)self;
    Note("shutdown");
    return 0;
}

static int32_t Value(ITestItem* self) {
    (void)self;
    /* The version as value shows which build of the hook answered the query. */
    return HOOK_VERSION;
}
static int32_t Word(ITestItem* self) {
    (void)self;
    return 0;
}
static PexResult ItemQuery(ITestItem* self, const PexGuid* iid, void** out) {
    (void)self;
    (void)iid;
    *out = NULL;
    return PEX_E_NOINTERFACE;
}
/* Serves as both add and release for the static item, and writes nothing, which lets kItem be
   const. */
static uint32_t ItemRef(ITestItem* self) {
    (void)self;
    return 1;
}
static const ITestItemVtbl kItemVtbl = {ItemQuery, ItemRef, ItemRef, Value, Word};
static const ITestItem kItem = {&kItemVtbl};

static PexResult QueryCallbackInterface(IPexHook* self, const PexGuid* iid, void** out) {
    (void)self;
    /* The one interface supplied. The cast drops const only to fit the out parameter, and no
       reference is counted. */
    if (memcmp(iid, &TestIID_Hooked, sizeof *iid) == 0) {
        *out = (void*)&kItem;
        return 0;
    }
    return 1;
}

static const IPexHookVtbl kHookVtbl = {Query,          AddRef,   Release,  Attach,
                                       IsPlugInFile,   CreateLibraryHook, CreateInstance,
                                       Reserved,       Shutdown, QueryCallbackInterface};

EXPORT PexResult DllGetJinkoHook(IPexCalloc* allocator, int32_t* version, IPexHook** out) {
    (void)allocator;
    /* Taken from the C heap, not from the allocator passed in, to match the free in Release. The
       caller gets the first reference; on failure neither *version nor *out is written. */
    Hook* h = (Hook*)calloc(1, sizeof(Hook));
    if (!h)
        return PEX_E_OUTOFMEMORY;
    h->vtbl = &kHookVtbl;
    h->refs = 1;
    *version = HOOK_VERSION;
    *out = (IPexHook*)h;
    return 0;
}
