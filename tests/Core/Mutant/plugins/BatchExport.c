/* A plug-in that works on whole documents without showing them: one menu
 * item "Batch Export" in the category "Sample Documents". It opens each
 * file named in IW_BATCH_SOURCES (paths separated by ':') as a hidden
 * document, writes every page of it as "<n>-<page>.<ext>" into the folder
 * IW_BATCH_FOLDER in the data type IW_BATCH_TYPE ("DataTypeEPS" unless
 * set; the extension is the text after "DataType", in lower case) and
 * closes it again. When IW_SAMPLE_MARKER names a file, a line
 * "batch <documents opened> <files written> <windows shown>" is appended,
 * the last the documents IWIShowDoc could bring forward (0: none had a
 * window). Written against the SDK headers only (C99). */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

#define EXPORT __attribute__((visibility("default")))
/* Upper bound of the page loop in Invoke: pages after the 64th of a document are not written. */
#define MAX_PAGES 64

/* Registration, DllGetClassForm and the class records all refer to this one id, so they have to
   change together. */
PEX_GUID(kBatchClass, 0x5A3B1E00, 0x0009, 0x0001, 0x42, 0x41, 0x54, 0x43, 0x48, 0x45, 0x58, 0x50);

#include "PluginObject.h"

/* Each step runs only if the one before it answered 0, so the first failure is what the caller
   gets back. */
static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kBatchClass, &PexIID_IPexIwMenuItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Documents", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Batch Export", 0, "IPex_Item_Name");
    return r;
}
/* The first three slots are the shared object functions. The casts drop their types, so the
   compiler does not check those signatures against the table. */
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

/* Appending lets several runs collect in one file. Without a marker path, or if the file cannot be
   opened, the counts are silently dropped. */
static void Note(int opened, int written, int shown) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "batch %d %d %d\n", opened, written, shown);
    fclose(f);
}

/* Only a missing basic callback is reported as an error, and then no marker line is written. In
   all other cases the result is 0, and the counts in the marker tell how much was done. */
static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    IPexIw60Callback* cb60 = NULL;
    IPexIw80Callback* cb80 = NULL;
    const char* sources = getenv("IW_BATCH_SOURCES");
    const char* folder = getenv("IW_BATCH_FOLDER");
    const char* typeName = getenv("IW_BATCH_TYPE");
    char list[2048], extension[32];
    void* type;
    int opened = 0, written = 0, shown = 0, n = 0;
    char* next;
    size_t i;
    (void)repeat;
    if (!typeName || !*typeName)
        typeName = "DataTypeEPS";
    /* 8 is the length of "DataType", so "DataTypeEPS" yields "eps". At most 31 characters are
       taken, which leaves room for the terminating zero. */
    for (i = 0; i + 1 < sizeof extension && typeName[8 + i] && strlen(typeName) > 8; ++i)
        extension[i] = (char)tolower((unsigned char)typeName[8 + i]);
    extension[i] = 0;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    /* The results are not looked at: both pointers start as NULL and are tested before they are
       used. */
    cb->vtbl->QueryInterface(cb, &PexIID_IPexIw60Callback, (void**)&cb60);
    cb->vtbl->QueryInterface(cb, &PexIID_IPexIw80Callback, (void**)&cb80);
    type = cb->vtbl->IWIFindDataType_229(cb, typeName);
    /* If anything here is missing, the loop is skipped but Note still writes "batch 0 0 0". The
       length test keeps the copy and its terminating zero within list. */
    if (cb60 && cb80 && type && sources && folder && strlen(sources) < sizeof list) {
        /* strtok writes zeros into the string it splits, so it works on a copy and not on the
           environment's own text. */
        strcpy(list, sources);
        for (next = strtok(list, ":"); next; next = strtok(NULL, ":")) {
            void* doc = cb80->vtbl->IWIOpenHiddenDocument(cb80, next);
            int page;
            /* Counted before the open is checked, so file names follow the place in the list: if
               the second source fails, the third still gives "3-1.eps". strtok skips empty
               entries, so "a::b" counts as two. */
            ++n;
            if (!doc)
                continue;
            ++opened;
            if (cb->vtbl->IWIShowDoc(cb, doc))
                ++shown;
            for (page = 0; page < MAX_PAGES; ++page) {
                char path[260];
                /* page counts from 0 for the host and from 1 in the name. A path that does not fit
                   ends this document, so no file is written under a cut-off name. */
                if (snprintf(path, sizeof path, "%s/%d-%d.%s", folder, n, page + 1, extension) >= (int)sizeof path)
                    break;
                /* The page count is never asked for; the first export that fails ends the
                   document. */
                if (!cb60->vtbl->IWIExportPages(cb60, doc, type, path, page))
                    break;
                ++written;
            }
            /* Both breaks above lead here, so each document that was opened is also closed. */
            cb->vtbl->IWICloseDoc(cb, doc, 0);
        }
    }
    Note(opened, written, shown);
    if (cb80)
        cb80->vtbl->Release(cb80);
    if (cb60)
        cb60->vtbl->Release(cb60);
    /* Needs no test, since the function returned early when cb was not obtained. */
    cb->vtbl->Release(cb);
    return 0;
}
static const IPexIwMenuItemVtbl kMenuVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Invoke};

/* The instance is a bare PexInstanceHeader with no fields of its own, so there is nothing to set
   up here or to undo in Destruct. */
static PexResult Construct(PexInstanceHeader* instance) {
    (void)instance;
    return 0;
}
static void Destruct(PexInstanceHeader* instance) {
    (void)instance;
}

/* Refuses every class; this plug-in hands out its objects through DllGetInterface. */
EXPORT PexResult DllGetClassObject(const PexGuid* classId, const PexGuid* iid, void** out) {
    (void)classId;
    (void)iid;
    *out = NULL;
    return PEX_E_CLASSNOTREG;
}

/* The class id is ignored because there is only one class. out is cleared first, so a refused
   interface leaves NULL behind. */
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

/* For a foreign class id the three outputs are left untouched. */
EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    if (!Same(classId, &kBatchClass))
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
    /* The all-zero record ends the list and is included in the size that is allocated and copied.
       The array itself is local, so the caller gets a copy in memory from its own allocator. */
    const PexClassInfo records[] = {{kBatchClass, 1, PexIID_ClassFactory, 1},
                                    {kBatchClass, 1, PexIID_IPexRegister, 1},
                                    {kBatchClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kBatchClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
