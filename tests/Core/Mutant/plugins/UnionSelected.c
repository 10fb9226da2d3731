/* A plug-in that edits geometry through the host's path records alone: one
 * menu item "Union and Blend" in the category "Sample Edits". The selected
 * elements' outlines (ovals aside) become PHandles, are united one by one
 * (each intermediate freed at once), and the result goes back into the
 * document as a path in place of the originals. When an oval is selected
 * too, the union is blended with it in 5 steps and the blend takes the
 * place of both. All in one command named "Union and Blend". When
 * IW_SAMPLE_MARKER names a file, a line "union <elements> <contours>
 * <length>" is appended to it: the united elements, the result's contour
 * count and the whole points of its outline's length, walked along by the
 * host; then "blend <steps>" when a blend was made.
 * Written against the SDK headers only (C99). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

#define EXPORT __attribute__((visibility("default")))
#define MAX_ELEMS 256
#define BLEND_STEPS 5
#define KIND_OVAL 3

PEX_GUID(kUnionClass, 0x5A3B1E00, 0x0003, 0x0001, 0x55, 0x4E, 0x49, 0x4F, 0x4E, 0x53, 0x45, 0x4C);

#include "PluginObject.h"

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kUnionClass, &PexIID_IPexIwMenuItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Edits", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Union and Blend", 0, "IPex_Item_Name");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

static int32_t CountMove(const PexFixedPoint* p, void* user) {
    (void)p;
    ++*(int*)user;
    return 1;
}

static void Note(int elements, int contours, int32_t length, int blended) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "union %d %d %d\n", elements, contours, (int)(length / 65536));
    if (blended)
        fprintf(f, "blend %d\n", BLEND_STEPS);
    fclose(f);
}

static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    ElemHandle elems[MAX_ELEMS];
    ElemHandle h, circle = NULL;
    PexPHandle all = NULL;
    int count = 0, contours = 0, blended = 0, i;
    int32_t length = 0;
    (void)repeat;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    if (cb->vtbl->IWIBeginCommand(cb, "Union and Blend")) {
        if (cb->vtbl->IWIBeginElemTraversal(cb, 1, 0)) {
            while (count < MAX_ELEMS && (h = cb->vtbl->IWINextElem(cb)) != NULL) {
                if (!circle && cb->vtbl->IWIElemType(cb, h) == KIND_OVAL)
                    circle = h;
                else
                    elems[count++] = h;
            }
            cb->vtbl->IWIEndElemTraversal(cb);
        }
        for (i = 0; i < count; ++i) {
            PexPHandle one = cb->vtbl->IWIElemToPHandle(cb, elems[i]);
            if (!one)
                continue;
            if (!all) {
                all = one;
                continue;
            }
            {
                PexPHandle both = cb->vtbl->IWIPHandleUnion(cb, all, one);
                cb->vtbl->IWIPHandleFree(cb, all);
                cb->vtbl->IWIPHandleFree(cb, one);
                all = both;
            }
        }
        if (count > 1 && all && !cb->vtbl->IWIPHandleIsEmpty(cb, all)) {
            ElemHandle result = cb->vtbl->IWIPHandleToElem(cb, all);
            cb->vtbl->IWIPHandleForAll(cb, all, NULL, &contours, CountMove, NULL, NULL, NULL);
            if (result) {
                cb->vtbl->IWICopyAttrs(cb, elems[0], result);
                for (i = 0; i < count; ++i)
                    cb->vtbl->IWICmdDeleteElem(cb, elems[i]);
                if (cb->vtbl->IWIInitAlongAPath(cb, result))
                    length = cb->vtbl->IWIAlongAPathLength(cb);
                if (circle) {
                    ElemHandle blend = cb->vtbl->IWINewBlend(cb, result, -1, circle, -1, BLEND_STEPS);
                    if (blend) {
                        cb->vtbl->IWICmdDeleteElem(cb, circle);
                        result = blend;
                        blended = 1;
                    }
                }
                cb->vtbl->IWICmdInsertElem(cb, result);
            }
        }
        cb->vtbl->IWIEndCommand(cb);
    }
    Note(count, contours, length, blended);
    cb->vtbl->Release(cb);
    return 0;
}
static const IPexIwMenuItemVtbl kMenuVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Invoke};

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
    if (Same(iid, &PexIID_IPexIwMenuItem))
        return MakeObj(instance, &kMenuVtbl, out);
    if (Same(iid, &PexIID_IPexInitFromDict))
        return MakeObj(instance, &kInitVtbl, out);
    return PEX_E_NOINTERFACE;
}

EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    if (!Same(classId, &kUnionClass))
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
    const PexClassInfo records[] = {{kUnionClass, 1, PexIID_ClassFactory, 1},
                                    {kUnionClass, 1, PexIID_IPexRegister, 1},
                                    {kUnionClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kUnionClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
