/* A plug-in reader and writer, against the SDK headers alone (C99): files
 * named "*.rects" hold lines "rect x0 y0 x1 y1" or "oval x0 y0 x1 y1" in
 * whole points, each made into a shape of the document being read; the
 * writer writes a document's rectangles and ovals back in that form. Both
 * items declare the data type "DataTypeSampleRects" with the pattern
 * "rects" when the host asks, so the format appears among the readable and
 * writable ones. When IW_SAMPLE_MARKER names a file, a line "read <shapes>"
 * or "wrote <shapes>" is appended to it for every file read or written,
 * and "after <name>" when the host reports the file written. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

#define EXPORT __attribute__((visibility("default")))
#define MAX_TEXT 65536

PEX_GUID(kRectsClass, 0x5A3B1E00, 0x0003, 0x0001, 0x52, 0x45, 0x43, 0x54, 0x53, 0x52, 0x44, 0x52);

#include "PluginObject.h"


static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    PexResult r;
    (void)self;
    r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kRectsClass, &PexIID_IPexIwReaderItem, &entry);
    if (r == 0)
        r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kRectsClass, &PexIID_IPexIwWriterItem, &entry);
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

static IPexIwCallback* Callback(void* self) {
    IPexCallback* host = ((Obj*)self)->owner->callback;
    IPexIwCallback* cb = NULL;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0)
        return NULL;
    return cb;
}

static void Note(const char* text, int value) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s %d\n", text, value);
    fclose(f);
}

static PexResult BeginRead(IPexIwReaderItem* self, const char* path) {
    size_t n = path ? strlen(path) : 0;
    (void)self;
    /* Only files named as the format is: the data type's pattern. */
    return n > 6 && strcmp(path + n - 6, ".rects") == 0 ? 0 : 1;
}

static PexResult Read(IPexIwReaderItem* self, void* stream) {
    IPexIwCallback* cb = Callback(self);
    char text[MAX_TEXT + 1];
    int32_t used = 0, made = 0, count;
    char* line;
    if (!cb)
        return PEX_E_MISSING;
    /* The whole file, up to MAX_TEXT bytes, through the host's stream. */
    do {
        count = MAX_TEXT - used;
        if (count <= 0 || !cb->vtbl->IWIStreamRead(cb, stream, &count, text + used))
            break;
        used += count;
    } while (count > 0);
    text[used] = 0;
    for (line = strtok(text, "\n"); line; line = strtok(NULL, "\n")) {
        long x0, y0, x1, y1;
        char kind[8];
        PexFixedPoint a, b;
        ElemHandle shape;
        if (sscanf(line, "%7s %ld %ld %ld %ld", kind, &x0, &y0, &x1, &y1) != 5)
            continue;
        a.x = (int32_t)(x0 * 65536);
        a.y = (int32_t)(y0 * 65536);
        b.x = (int32_t)(x1 * 65536);
        b.y = (int32_t)(y1 * 65536);
        if (strcmp(kind, "rect") == 0)
            shape = cb->vtbl->IWINewRect(cb, &a, &b, 0);
        else if (strcmp(kind, "oval") == 0)
            shape = cb->vtbl->IWINewOval(cb, &a, &b);
        else
            continue;
        if (shape && cb->vtbl->IWICmdInsertElem(cb, shape))
            ++made;
    }
    cb->vtbl->Release(cb);
    Note("read", made);
    /* A file without one shape is not of this format. */
    return made > 0 ? 0 : 1;
}

static PexResult FinishRead(IPexIwReaderItem* self, const char* path) {
    (void)self;
    (void)path;
    return 0;
}

static PexResult Reserved(IPexIwReaderItem* self, void* argument) {
    (void)self;
    (void)argument;
    return 0;
}

/* The format's data type, declared through the host with its pattern. */
static PexResult GetDataType(IPexIwReaderItem* self, void** dataType) {
    IPexIwCallback* cb = Callback(self);
    void* type;
    if (!cb)
        return PEX_E_MISSING;
    type = cb->vtbl->IWINewDataType(cb, "DataTypeSampleRects", "Sample Rectangles|*.rects", 0, 0,
                                    "rects");
    if (type)
        cb->vtbl->IWIAddMatchData(cb, type, 0, "rects");
    else /* declared already, and written by the writer item */
        type = cb->vtbl->IWIFindDataType(cb, "DataTypeSampleRects", "Sample Rectangles|*.rects");
    cb->vtbl->Release(cb);
    *dataType = type;
    return type ? 0 : PEX_E_MISSING;
}

static const IPexIwReaderItemVtbl kReaderVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease,
                                                BeginRead, Read, FinishRead, Reserved, GetDataType, Reserved};


/* --- The writer */

static PexResult CanWrite(IPexIwWriterItem* self, int32_t* canWrite) {
    (void)self;
    *canWrite = 1;
    return 0;
}

static PexResult WriterFlags(IPexIwWriterItem* self, int32_t* flags) {
    (void)self;
    /* The word the host hands in before a write (0x8000 set). */
    if (*flags & 0x8000)
        Note("write flags", *flags);
    *flags |= 8; /* available; the host opens and closes the stream */
    return 0;
}

static PexResult Write(IPexIwWriterItem* self, void* stream) {
    IPexIwCallback* cb = Callback(self);
    ElemHandle h;
    int written = 0;
    if (!cb)
        return PEX_E_MISSING;
    if (cb->vtbl->IWIBeginElemTraversal(cb, 0, 0)) {
        while ((h = cb->vtbl->IWINextElem(cb)) != NULL) {
            const int32_t kind = cb->vtbl->IWIElemType(cb, h);
            PexFixedPoint a, b;
            char line[96];
            int32_t n;
            if ((kind != 2 && kind != 3) || !cb->vtbl->IWIElemBBox(cb, h, &a, &b))
                continue;
            n = (int32_t)snprintf(line, sizeof line, "%s %ld %ld %ld %ld\n", kind == 2 ? "rect" : "oval",
                                  (long)(a.x / 65536), (long)(a.y / 65536), (long)(b.x / 65536),
                                  (long)(b.y / 65536));
            if (n > 0 && cb->vtbl->IWIStreamWrite(cb, stream, &n, line))
                ++written;
        }
        cb->vtbl->IWIEndElemTraversal(cb);
    }
    cb->vtbl->Release(cb);
    Note("wrote", written);
    /* A document without rectangles or ovals has nothing this format holds. */
    return written > 0 ? 0 : (PexResult)0x80040123;
}

static PexResult AfterWrite(IPexIwWriterItem* self, const char* path) {
    const char* marker = getenv("IW_SAMPLE_MARKER");
    const char* name = path ? strrchr(path, '/') : NULL;
    FILE* f;
    (void)self;
    if (!marker || !*marker || !(f = fopen(marker, "a")))
        return 0;
    fprintf(f, "after %s\n", name ? name + 1 : "");
    fclose(f);
    return 0;
}

static PexResult WriterDataType(IPexIwWriterItem* self, void** dataType) {
    return GetDataType((IPexIwReaderItem*)self, dataType);
}

static PexResult WriterOptions(IPexIwWriterItem* self, void* argument) {
    (void)self;
    (void)argument;
    return 0;
}

static const IPexIwWriterItemVtbl kWriterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, CanWrite,
                                                Write, AfterWrite, WriterFlags, WriterDataType, WriterOptions};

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
    if (Same(iid, &PexIID_IPexIwReaderItem))
        return MakeObj(instance, &kReaderVtbl, out);
    if (Same(iid, &PexIID_IPexIwWriterItem))
        return MakeObj(instance, &kWriterVtbl, out);
    if (Same(iid, &PexIID_IPexInitFromDict))
        return MakeObj(instance, &kInitVtbl, out);
    return PEX_E_NOINTERFACE;
}

EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    if (!Same(classId, &kRectsClass))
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
    const PexClassInfo records[] = {{kRectsClass, 1, PexIID_ClassFactory, 1},
                                    {kRectsClass, 1, PexIID_IPexRegister, 1},
                                    {kRectsClass, 1, PexIID_IPexIwReaderItem, 1},
                                    {kRectsClass, 1, PexIID_IPexIwWriterItem, 1},
                                    {kRectsClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
