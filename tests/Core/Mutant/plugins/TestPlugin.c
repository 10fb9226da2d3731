/* A test plug-in library, built once per case with these settings:
 * PLUGIN_CLASS (d1 of its class id), PLUGIN_VERSION, PLUGIN_VALUE,
 * PLUGIN_NAME, and optionally PLUGIN_MISSING_EXPORT (no DllGetClassForm),
 * PLUGIN_FAIL_CTOR, PLUGIN_WILDCARD (an interface for every class),
 * PLUGIN_NO_TERMINATOR (class information without its zero record),
 * PLUGIN_TINY_INSTANCE (a class form smaller than the instance header),
 * PLUGIN_ALWAYS_REGISTER, PLUGIN_TWIN_ENTRY (a second entry of the same
 * interface, class and name), PLUGIN_ENTRY_COUNT (that many more tool and
 * button entries), PLUGIN_LOAD_NOW (a load-control entry asking to
 * be loaded at once) and PLUGIN_ITEM_IID (the item's interface id). Its
 * entry carries "Word" (the value + 1), which IPexInitFromDict copies into
 * the instance.
 * Loading, registering, constructing and destroying are written to the file
 * that IW_PLUGIN_LOG names, one line each. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TestPlugin.h"

#ifndef PLUGIN_ITEM_IID
#define PLUGIN_ITEM_IID TestIID_Item
#endif

#define EXPORT __attribute__((visibility("default")))

static const PexGuid kClass PEX_UNUSED = TEST_CLASS_GUID(PLUGIN_CLASS);

static void Note(const char* what) {
    const char* log = getenv("IW_PLUGIN_LOG");
    if (!log || !*log)
        return;
    FILE* f = fopen(log, "a");
    if (!f)
        return;
    fprintf(f, "%s %s\n", what, PLUGIN_NAME);
    fclose(f);
}

__attribute__((constructor)) static void Loaded(void) {
    Note("load");
}

static int Same(const PexGuid* a, const PexGuid* b) {
    return memcmp(a, b, sizeof *a) == 0;
}

/* An interface object: its table, the instance that owns it (referenced)
 * and its own count. */
typedef struct Obj {
    const void* vtbl;
    PexInstanceHeader* owner;
    int32_t refs;
} Obj;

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
    PexInstanceHeader* owner = self->owner;
    owner->allocator->vtbl->Free(owner->allocator, self);
    ((IPexUnknown*)owner)->vtbl->Release((IPexUnknown*)owner);
    return 0;
}

static PexResult MakeObj(PexInstanceHeader* owner, const void* vtbl, void** out) {
    Obj* o = (Obj*)owner->allocator->vtbl->Alloc(owner->allocator, sizeof(Obj));
    if (!o)
        return PEX_E_OUTOFMEMORY;
    o->vtbl = vtbl;
    o->owner = owner;
    o->refs = 1;
    ((IPexUnknown*)owner)->vtbl->AddRef((IPexUnknown*)owner);
    *out = o;
    return 0;
}

static int32_t ItemValue(ITestItem* self) {
    (void)self;
    return PLUGIN_VALUE;
}
static int32_t ItemWord(ITestItem* self) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    return *(int32_t*)(owner + 1);
}
static const ITestItemVtbl kItemVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, ItemValue, ItemWord};

#ifndef PLUGIN_WILDCARD
static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    (void)self;
    Note("register");
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kClass, &PLUGIN_ITEM_IID, &entry);
    if (r != 0)
        return r;
    r = entry->vtbl->Put(entry, PEX_TYPE_STRING, PLUGIN_NAME, 0, "IPex_Item_Name");
    const int32_t word = PLUGIN_VALUE + 1;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_INT32, &word, 4, "Word");
#ifdef PLUGIN_ENTRY_COUNT
    /* More entries, tools and buttons by turns, each of its own name. */
    for (int i = 0; i < PLUGIN_ENTRY_COUNT && r == 0; ++i) {
        IPexDictionary* more = NULL;
        char name[64];
        snprintf(name, sizeof name, "%s %d", PLUGIN_NAME, i);
        r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kClass,
                                          i % 2 ? &PexIID_IPexIwButtonItem : &PexIID_IPexIwToolItem, &more);
        if (r == 0)
            r = more->vtbl->Put(more, PEX_TYPE_STRING, name, 0, "IPex_Item_Name");
    }
#endif
#ifdef PLUGIN_TWIN_ENTRY
    /* A second entry of the same interface, class and name. */
    IPexDictionary* twin = NULL;
    if (r == 0)
        r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kClass, &PLUGIN_ITEM_IID, &twin);
    if (r == 0)
        r = twin->vtbl->Put(twin, PEX_TYPE_STRING, PLUGIN_NAME, 0, "IPex_Item_Name");
#endif
#ifdef PLUGIN_LOAD_NOW
    IPexDictionary* control = NULL;
    const int32_t bits = 1;
    if (r == 0)
        r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kClass, &PexIID_LoadControl, &control);
    if (r == 0)
        r = control->vtbl->Put(control, PEX_TYPE_INT32, &bits, 4, "ModletLoadControlOptions");
#endif
#ifdef PLUGIN_ALWAYS_REGISTER
    if (r == 0)
        r = cache->vtbl->SetAlwaysCallRegister(cache, classDictionary);
#endif
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    return entry->vtbl->Get(entry, PEX_TYPE_INT32, (int32_t*)(owner + 1), 4, "Word");
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

PEX_UNUSED static PexResult Construct(PexInstanceHeader* instance) {
    Note("construct");
    *(int32_t*)(instance + 1) = 42;
#ifdef PLUGIN_FAIL_CTOR
    return PEX_E_MISSING;
#else
    return 0;
#endif
}
PEX_UNUSED static void Destruct(PexInstanceHeader* instance) {
    (void)instance;
    Note("destruct");
}
#endif

EXPORT PexResult DllGetClassObject(const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)classId;
    (void)iid;
    *out = NULL;
    return PEX_E_CLASSNOTREG;
}

EXPORT PexResult DllGetInterface(PexInstanceHeader* instance, const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)classId;
    *out = NULL;
#ifdef PLUGIN_WILDCARD
    if (Same(iid, &TestIID_Wild))
        return MakeObj(instance, &kItemVtbl, out);
#else
    if (Same(iid, &PexIID_IPexRegister))
        return MakeObj(instance, &kRegisterVtbl, out);
    if (Same(iid, &PLUGIN_ITEM_IID))
        return MakeObj(instance, &kItemVtbl, out);
    if (Same(iid, &PexIID_IPexInitFromDict))
        return MakeObj(instance, &kInitVtbl, out);
#endif
    return PEX_E_NOINTERFACE;
}

#ifndef PLUGIN_MISSING_EXPORT
EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
#ifdef PLUGIN_WILDCARD
    (void)classId;
    (void)instanceSize;
    (void)constructor;
    (void)destructor;
    return PEX_E_CLASSNOTREG;
#else
    if (!Same(classId, &kClass))
        return PEX_E_CLASSNOTREG;
#ifdef PLUGIN_TINY_INSTANCE
    *instanceSize = 8; /* smaller than the header the runtime fills */
#else
    *instanceSize = sizeof(PexInstanceHeader) + sizeof(int32_t);
#endif
    *constructor = Construct;
    *destructor = Destruct;
    return 0;
#endif
}
#endif

EXPORT PexResult DllCanUnloadNow(void) {
    return 0;
}

EXPORT PexResult DllGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
#ifdef PLUGIN_WILDCARD
    const PexClassInfo records[] = {{PexCLSID_Wildcard, 0, TestIID_Wild, 1}, {PexCLSID_Wildcard, 0, PexIID_ClassFactory, 1}};
#else
    const PexClassInfo records[] = {{kClass, PLUGIN_VERSION, PexIID_ClassFactory, 1},
                                    {kClass, PLUGIN_VERSION, PexIID_IPexRegister, 1},
                                    {kClass, PLUGIN_VERSION, PLUGIN_ITEM_IID, 1},
                                    {kClass, PLUGIN_VERSION, PexIID_IPexInitFromDict, 1}};
#endif
    const size_t n = sizeof records / sizeof records[0];
#ifdef PLUGIN_NO_TERMINATOR
    const size_t room = n;
#else
    const size_t room = n + 1;
#endif
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, room * sizeof(PexClassInfo));
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
