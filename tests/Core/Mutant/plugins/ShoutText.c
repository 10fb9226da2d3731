/* A plug-in that styles the selected text blocks through their element
 * handles: one menu item "Shout" in the category "Sample Edits". In one
 * command named "Shout", every selected text block's paragraphs are
 * upper-cased, the whole text set bold at 18 points, and the second
 * paragraph given a baseline shift of 4 points. When IW_SAMPLE_MARKER names
 * a file, a line "shouted <blocks>" is appended to it.
 * Written against the SDK headers only (C99). */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

#define EXPORT __attribute__((visibility("default")))
#define MAX_BLOCKS 64

PEX_GUID(kShoutClass, 0x5A3B1E00, 0x0006, 0x0001, 0x53, 0x48, 0x4F, 0x55, 0x54, 0x54, 0x58, 0x54);

#include "PluginObject.h"

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kShoutClass, &PexIID_IPexIwMenuItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Edits", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Shout", 0, "IPex_Item_Name");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

static void Note(int blocks) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "shouted %d\n", blocks);
    fclose(f);
}

/* Upper-cases, embolds and enlarges one text block; answers whether it is
 * a text at all. */
static int Shout(IPexIwCallback* cb, ElemHandle h) {
    char buffer[512];
    int32_t paragraphs = cb->vtbl->IWITextGetParaCount(cb, h), i, total = 0;
    TextCharAttrs attrs;
    if (paragraphs <= 0)
        return 0;
    for (i = 0; i < paragraphs; ++i) {
        int32_t start = 0, length = 0, n, k, j;
        if (!cb->vtbl->IWITextGetParaRange(cb, h, i, &start, &length))
            break;
        total = start + length;
        /* The paragraph's characters without its end: the buffer's size
         * counts the terminator. */
        n = cb->vtbl->IWITextGetChars(cb, h, start, buffer, length < (int32_t)sizeof buffer ? length : (int32_t)sizeof buffer);
        k = n;
        while (k > 0 && (buffer[k - 1] == '\r' || buffer[k - 1] == '\n'))
            --k;
        for (j = 0; j < k; ++j)
            buffer[j] = (char)toupper((unsigned char)buffer[j]);
        if (k > 0)
            cb->vtbl->IWITextPutChars(cb, h, start, k, buffer, k);
    }
    cb->vtbl->IWIInitCharAttrs(cb, &attrs);
    memset(&attrs.setFill, 0, (size_t)(&attrs.usePsName - &attrs.setFill) + 1);
    attrs.setStyle = 1;
    attrs.styleIndex = 1;
    attrs.setPointSize = 1;
    attrs.pointSize = 18 << 16;
    cb->vtbl->IWITextSetCharAttrs(cb, h, 0, total, &attrs);
    if (paragraphs >= 2) {
        int32_t start = 0, length = 0;
        if (cb->vtbl->IWITextGetParaRange(cb, h, 1, &start, &length)) {
            memset(&attrs.setFill, 0, (size_t)(&attrs.usePsName - &attrs.setFill) + 1);
            attrs.setBaselineShift = 1;
            attrs.baselineShift = 4 << 16;
            cb->vtbl->IWITextSetCharAttrs(cb, h, start, length, &attrs);
        }
    }
    return 1;
}

static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    ElemHandle blocks[MAX_BLOCKS];
    int count = 0, shouted = 0, i;
    ElemHandle h;
    (void)repeat;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    if (cb->vtbl->IWIBeginCommand(cb, "Shout")) {
        if (cb->vtbl->IWIBeginElemTraversal(cb, 1, 0)) {
            while (count < MAX_BLOCKS && (h = cb->vtbl->IWINextElem(cb)) != NULL)
                blocks[count++] = h;
            cb->vtbl->IWIEndElemTraversal(cb);
        }
        for (i = 0; i < count; ++i)
            shouted += Shout(cb, blocks[i]);
        cb->vtbl->IWIEndCommand(cb);
    }
    Note(shouted);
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
    if (!Same(classId, &kShoutClass))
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
    const PexClassInfo records[] = {{kShoutClass, 1, PexIID_ClassFactory, 1},
                                    {kShoutClass, 1, PexIID_IPexRegister, 1},
                                    {kShoutClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kShoutClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
