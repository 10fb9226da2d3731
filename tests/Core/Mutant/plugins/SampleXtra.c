/* The sample plug-in of the running program's tests: one class with two
 * menu items in the category "Sample Effects" ("Zeta Shade..." and
 * "&Alpha Blur...") and one item placed in a fixed host menu ("Sample Host
 * Item"). Choosing an item appends a line to the file IW_SAMPLE_MARKER
 * names: "run <refcon> repeat=<0|1> sqrt=<hex>", the last the host maths
 * interface's square root of 4.0, reached through the instance's callback. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

/* Each menu item is a registry entry carrying a number, and that number is the link between
   registering and running. Register stores it under "IwItemRefCon", InitFromDict reads it back
   into the int32_t that follows the instance header, and Invoke prints it to tell which item was
   chosen. One class and one method table therefore serve all the items. DllGetClassForm must ask
   for the extra four bytes, or the constructor and InitFromDict would write past the instance. */
#define EXPORT __attribute__((visibility("default")))

#ifdef SAMPLE_MANY_ITEMS
/* Built for the benchmarks: SAMPLE_MANY_ITEMS menu items instead, spread
 * over 20 categories and registered out of order, so that the host sorts
 * them. */
PEX_GUID(kSampleClass, 0x5A3B1E00, 0x0001, 0x0002, 0x53, 0x41, 0x4D, 0x50, 0x4C, 0x45, 0x58, 0x54);
#else
PEX_GUID(kSampleClass, 0x5A3B1E00, 0x0001, 0x0001, 0x53, 0x41, 0x4D, 0x50, 0x4C, 0x45, 0x58, 0x54);
#endif

#include "PluginObject.h"

/* Makes one entry and fills in its keys; the first failing call skips the rest and its code is
   returned. A null category leaves that key out, as for the host menu item. */
static PexResult AddItem(IPexCache* cache, IPexDictionary* classDictionary, const PexGuid* iid, const char* category,
                         const char* name, int32_t refCon) {
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kSampleClass, iid, &entry);
    if (r == 0 && category)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, category, 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, name, 0, "IPex_Item_Name");
    /* The number is passed by address with its size of 4, whereas the strings are passed with size
       0. */
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_INT32, &refCon, 4, "IwItemRefCon");
    return r;
}

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    (void)self;
#ifdef SAMPLE_MANY_ITEMS
    {
        /* In this build the block returns by itself, so the three fixed items below are not
           registered. */
        PexResult r = 0;
        int i;
        /* With a count of 100, i = 3 gives n = 111 % 100 = 11: "Bench Item 011..." in "Bench
           Category 11" with number 11. The loop stops at the first failure. */
        for (i = 0; i < SAMPLE_MANY_ITEMS && r == 0; ++i) {
            /* 37 is prime to the count: every number once, out of order. */
            const int n = (i * 37) % SAMPLE_MANY_ITEMS;
            char category[32], name[32];
            snprintf(category, sizeof category, "Bench Category %02d", n % 20);
            snprintf(name, sizeof name, "Bench Item %03d...", n);
            r = AddItem(cache, classDictionary, &PexIID_IPexIwMenuItem, category, name, n);
        }
        return r;
    }
#endif
    /* The numbers 1, 0 and 2 are what Invoke later prints, so they must stay distinct to tell the
       items apart. "Zeta" is registered before "Alpha", against alphabetical order. */
    PexResult r = AddItem(cache, classDictionary, &PexIID_IPexIwMenuItem, "Sample Effects", "Zeta Shade...", 1);
    if (r == 0)
        r = AddItem(cache, classDictionary, &PexIID_IPexIwMenuItem, "Sample Effects", "&Alpha Blur...", 0);
    if (r == 0)
        r = AddItem(cache, classDictionary, &PexIID_IPexIwHostMenuItem, NULL, "Sample Host Item", 2);
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    /* owner + 1 is the address just past the header, where the instance's own number lies. The
       result of Get is returned as it is, so a failed read is reported to the host. */
    return entry->vtbl->Get(entry, PEX_TYPE_INT32, (int32_t*)(owner + 1), 4, "IwItemRefCon");
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    /* Stays 0 when there is no callback or no maths interface, and the line then ends in sqrt=0x0. */
    int32_t root = 0;
    void* math = NULL;
    IPexCallback* callback = owner->callback;
    if (callback && callback->vtbl->QueryInterface(callback, &PexIID_IPexIwFixMath, &math) == 0 && math) {
        IPexIwFixMath* m = (IPexIwFixMath*)math;
        /* 0x40000 is 4.0 with 16 fraction bits (4 * 65536). The root, 2.0, is 0x20000 in the same
           form. */
        root = m->vtbl->FixMathSqrt(m, 0x40000);
        /* Balances the reference that QueryInterface handed over. */
        m->vtbl->Release(m);
    }
    /* Read on every call, so the marker file can be changed between two choices. Without it the
       item still runs and returns 0. */
    const char* path = getenv("IW_SAMPLE_MARKER");
    if (path && *path) {
        FILE* f = fopen(path, "a");
        if (f) {
            fprintf(f, "run %d repeat=%d sqrt=0x%x\n", (int)*(int32_t*)(owner + 1), (int)repeat, (unsigned)root);
            fclose(f);
        }
    }
    return 0;
}
static const IPexIwMenuItemVtbl kMenuVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Invoke};

/* Starts the number at -1, which none of the registered items uses, so "run -1" in the marker file
   shows an instance whose number was never read. */
static PexResult Construct(PexInstanceHeader* instance) {
    *(int32_t*)(instance + 1) = -1;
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
    /* Each request makes a new object bound to this instance, through which the methods reach the
       callback and the number. */
    if (Same(iid, &PexIID_IPexRegister))
        return MakeObj(instance, &kRegisterVtbl, out);
    /* Both menu kinds have the same one operation. */
    if (Same(iid, &PexIID_IPexIwMenuItem) || Same(iid, &PexIID_IPexIwHostMenuItem))
        return MakeObj(instance, &kMenuVtbl, out);
    if (Same(iid, &PexIID_IPexInitFromDict))
        return MakeObj(instance, &kInitVtbl, out);
    return PEX_E_NOINTERFACE;
}

EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    /* The size set below must match what Construct writes: the header plus one int32_t directly
       after it. */
    if (!Same(classId, &kSampleClass))
        return PEX_E_CLASSNOTREG;
    *instanceSize = sizeof(PexInstanceHeader) + sizeof(int32_t);
    *constructor = Construct;
    *destructor = Destruct;
    return 0;
}

EXPORT PexResult DllCanUnloadNow(void) {
    return 0;
}

EXPORT PexResult DllGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    /* Both menu kinds are listed, since Register makes entries under each. The zero record closes
       the list and is part of the copied size. */
    const PexClassInfo records[] = {{kSampleClass, 1, PexIID_ClassFactory, 1},
                                    {kSampleClass, 1, PexIID_IPexRegister, 1},
                                    {kSampleClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kSampleClass, 1, PexIID_IPexIwHostMenuItem, 1},
                                    {kSampleClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    /* The block comes from the host's allocator and is handed over through out; the library keeps
       no pointer to it. */
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
