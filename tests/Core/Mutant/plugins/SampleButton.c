/* A plug-in button and a key monitor written against the SDK headers only
 * (C99). The button "Sample Operation" sits on the Xtra Operations toolbar;
 * a click runs its command. At the host's start notification the plug-in
 * asks to be told about the board key IW_SAMPLE_MONITOR_KEY names (default
 * "CurrentSelection") and stays registered for the run. When
 * IW_SAMPLE_MARKER names a file, every step appends a line: "invoke
 * repeat", "monitor key 1" (registered) or "monitor key 0" (refused), and
 * "changed key" for every change the host reports. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexCallbacks.h"

#define EXPORT __attribute__((visibility("default")))

PEX_GUID(kButtonClass, 0x5A3B1E00, 0x0004, 0x0001, 0x53, 0x42, 0x55, 0x54, 0x54, 0x4F, 0x4E, 0x31);

#include "PluginObject.h"

static void Note(const char* text) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s\n", text);
    fclose(f);
}

static const char* MonitoredKey(void) {
    const char* key = getenv("IW_SAMPLE_MONITOR_KEY");
    return key && *key ? key : "CurrentSelection";
}

static IPexIwCallback* Callback(Obj* self) {
    IPexCallback* host = self->owner->callback;
    IPexIwCallback* cb = NULL;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0)
        return NULL;
    return cb;
}

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kButtonClass, &PexIID_IPexIwButtonItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Operation", 0, "IPex_Item_Name");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Logs its run", 0, "IPex_Item_Help");
    if (r == 0)
        r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kButtonClass, &PexIID_IPexIwStartupNotifier, &entry);
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Monitor", 0, "IPex_Item_Name");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult Invoke(IPexIwButtonItem* self, int32_t repeat) {
    char line[32];
    (void)self;
    snprintf(line, sizeof line, "invoke %d", (int)repeat);
    Note(line);
    return 0;
}
static PexResult GetButtonIcon(IPexIwButtonItem* self, uint32_t* iconOut) {
    (void)self;
    *iconOut = 0;
    return 0;
}
static const IPexIwButtonItemVtbl kButtonVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Invoke,
                                                 GetButtonIcon};

static PexResult KeyChanged(IPexIwMonitorItem* self, const char* keyName) {
    char line[300];
    (void)self;
    snprintf(line, sizeof line, "changed %s", keyName ? keyName : "");
    Note(line);
    return 0;
}
static const IPexIwMonitorItemVtbl kMonitorVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, KeyChanged};

/* The start notification registers the instance itself as the listener:
 * the host keeps a reference to it for as long as the registration lasts. */
static PexResult Started(IPexIwNotified* self) {
    IPexIwCallback* cb = Callback((Obj*)self);
    char line[300];
    int32_t ok = 0;
    if (cb) {
        ok = cb->vtbl->IWIAddNotifier(cb, (IPexUnknown*)((Obj*)self)->owner, MonitoredKey());
        cb->vtbl->Release(cb);
    }
    snprintf(line, sizeof line, "monitor %s %d", MonitoredKey(), ok ? 1 : 0);
    Note(line);
    return 0;
}
static const IPexIwNotifiedVtbl kNotifiedVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Started};

static PexResult Construct(PexInstanceHeader* instance) {
    (void)instance;
    return 0;
}
static void Destruct(PexInstanceHeader* instance) {
    (void)instance;
}

EXPORT PexResult DllGetClassObject(const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)classId;
    (void)iid;
    *out = NULL;
    return PEX_E_CLASSNOTREG;
}

EXPORT PexResult DllGetInterface(PexInstanceHeader* instance, const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)classId;
    *out = NULL;
    if (Same(iid, &PexIID_IPexRegister))
        return MakeObj(instance, &kRegisterVtbl, out);
    if (Same(iid, &PexIID_IPexIwButtonItem))
        return MakeObj(instance, &kButtonVtbl, out);
    if (Same(iid, &PexIID_IPexIwStartupNotifier))
        return MakeObj(instance, &kNotifiedVtbl, out);
    if (Same(iid, &PexIID_IPexIwMonitorItem))
        return MakeObj(instance, &kMonitorVtbl, out);
    return PEX_E_NOINTERFACE;
}

EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    if (!Same(classId, &kButtonClass))
        return PEX_E_CLASSNOTREG;
    *instanceSize = sizeof(PexInstanceHeader);
    *constructor = Construct;
    *destructor = Destruct;
    return 0;
}

EXPORT PexResult DllCanUnloadNow(void) {
    return 0;
}

EXPORT PexResult DllGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    const PexClassInfo records[] = {{kButtonClass, 1, PexIID_ClassFactory, 1},
                                    {kButtonClass, 1, PexIID_IPexRegister, 1},
                                    {kButtonClass, 1, PexIID_IPexIwButtonItem, 1},
                                    {kButtonClass, 1, PexIID_IPexIwStartupNotifier, 1},
                                    {kButtonClass, 1, PexIID_IPexIwMonitorItem, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
