/* A test hook library, built with HOOK_VERSION: it declines every question
 * (answers 1) except the callback object's interface TestIID_Hooked, which
 * it supplies as an item whose value is its version; attaching, detaching
 * and shutting down are written to the IW_PLUGIN_LOG file. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TestPlugin.h"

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
    if (--h->refs > 0)
        return (uint32_t)h->refs;
    Note("release");
    free(h);
    return 0;
}
static PexResult Attach(IPexHook* self, PexSession* session, IPexCallback* callback) {
    (void)self;
    (void)callback;
    Note(session ? "attach" : "detach");
    return 0;
}
static PexResult IsPlugInFile(IPexHook* self, const char* path, int32_t osType, int32_t* count) {
    (void)self;
    (void)path;
    (void)osType;
    (void)count;
    return 1;
}
static PexResult CreateLibraryHook(IPexHook* self, const char* path, int32_t osType, int32_t index,
                                   IPexLibraryHook** out) {
    (void)self;
    (void)path;
    (void)osType;
    (void)index;
    *out = NULL;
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
static uint32_t ItemRef(ITestItem* self) {
    (void)self;
    return 1;
}
static const ITestItemVtbl kItemVtbl = {ItemQuery, ItemRef, ItemRef, Value, Word};
static const ITestItem kItem = {&kItemVtbl};

static PexResult QueryCallbackInterface(IPexHook* self, const PexGuid* iid, void** out) {
    (void)self;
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
    Hook* h = (Hook*)calloc(1, sizeof(Hook));
    if (!h)
        return PEX_E_OUTOFMEMORY;
    h->vtbl = &kHookVtbl;
    h->refs = 1;
    *version = HOOK_VERSION;
    *out = (IPexHook*)h;
    return 0;
}
