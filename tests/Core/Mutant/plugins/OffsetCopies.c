/* A plug-in that edits documents through the callback interfaces alone:
 * one menu item "Offset Copies" in the category "Sample Edits". For every
 * selected element it makes three copies, moved right and down by 10, 20
 * and 30 points, all in one command named "Offset Copies", so that one Undo
 * takes them away. Written against the SDK headers only (C99). When
 * IW_SAMPLE_MARKER names a file, a line "offset <elements> <copies>" is
 * appended to it, then the first element's outline as the host walks it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

/* The exported entries describe one class to the host and hand out its interface objects; each
   object pairs one of the constant tables below with the owning instance, through MakeObj.
   Register files the menu item in the host's registry, and Invoke does the document work: it
   collects the selection, inserts the copies inside one command, then logs through Note and
   NoteOutline. The plug-in keeps no changeable state of its own between calls, since everything
   Invoke gathers lives on its stack. */
#define EXPORT __attribute__((visibility("default")))
#define MAX_ELEMS 256

PEX_GUID(kOffsetClass, 0x5A3B1E00, 0x0002, 0x0001, 0x4F, 0x46, 0x46, 0x53, 0x45, 0x54, 0x43, 0x50);

#include "PluginObject.h"

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    /* The entry is filled in by this call, so the Put calls below run only after it succeeds; the
       first failing result skips the rest and is returned. */
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kOffsetClass, &PexIID_IPexIwMenuItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Edits", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Offset Copies", 0, "IPex_Item_Name");
    return r;
}
/* The first three slots are the shared Obj functions, cast because they take an Obj rather than
   this interface. That works because the table pointer is the first field of Obj, so both pointers
   hold the same address. */
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

static void Note(int elements, int copies) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "offset %d %d\n", elements, copies);
    fclose(f);
}

/* The outline of the first selected element as the host walks it, one
 * letter and the whole points of each step: "outline M 100 100 L 140 100 ... Z". */
typedef struct Outline {
    char text[512];
    /* Offset of the terminating zero in text, where the next piece is written. */
    size_t used;
} Outline;
/* Appends the letter, then n points. The offset advances only when a piece fitted whole, so it
   stays below the size of text and the space left never reaches zero. Division drops the fraction
   of the 16.16 value: 6586368 (100.5 points) prints as 100. */
static void Put(Outline* o, const char* step, int32_t n, const PexFixedPoint* const* p) {
    int32_t i;
    int written = snprintf(o->text + o->used, sizeof o->text - o->used, " %s", step);
    if (written > 0 && (size_t)written < sizeof o->text - o->used)
        o->used += (size_t)written;
    for (i = 0; i < n; ++i) {
        written = snprintf(o->text + o->used, sizeof o->text - o->used, " %d %d", (int)(p[i]->x / 65536),
                           (int)(p[i]->y / 65536));
        if (written > 0 && (size_t)written < sizeof o->text - o->used)
            o->used += (size_t)written;
    }
}
static int32_t OutMove(const PexFixedPoint* p, void* user) {
    /* The address of the parameter serves as an array of one point. */
    Put((Outline*)user, "M", 1, &p);
    return 1;
}
static int32_t OutLine(const PexFixedPoint* p, void* user) {
    Put((Outline*)user, "L", 1, &p);
    return 1;
}
static int32_t OutCurve(const PexFixedPoint* a, const PexFixedPoint* b, const PexFixedPoint* e, void* user) {
    const PexFixedPoint* p[3];
    p[0] = a;
    p[1] = b;
    p[2] = e;
    Put((Outline*)user, "C", 3, p);
    return 1;
}
static int32_t OutClose(void* user) {
    /* With a count of 0 the point array is never read, so NULL will do. */
    Put((Outline*)user, "Z", 0, NULL);
    return 1;
}
static void NoteOutline(IPexIwCallback* cb, ElemHandle element) {
    Outline o;
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    o.used = 0;
    o.text[0] = 0;
    /* The marker is tested first, so without one the path is not walked at all; a walk that
       answers 0 leaves no line. */
    if (!path || !*path || !cb->vtbl->IWIElemPathForAll(cb, element, NULL, &o, OutMove, OutLine, OutCurve, OutClose))
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    /* No space follows "outline" because each piece in the text begins with its own. */
    fprintf(f, "outline%s\n", o.text);
    fclose(f);
}

/* The object comes from MakeObj, so the cast reaches the instance and its callback. If the command
   cannot begin, nothing is edited, yet "offset 0 0" is still logged and the result is 0. */
static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    IPexIw90Callback* cb90 = NULL;
    ElemHandle elems[MAX_ELEMS];
    ElemHandle h;
    int count = 0, copies = 0, i, k;
    (void)repeat;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    /* The newest traversal entry is reached through its own generation. */
    if (cb->vtbl->QueryInterface(cb, &PexIID_IPexIw90Callback, (void**)&cb90) != 0)
        cb90 = NULL;
    if (cb->vtbl->IWIBeginCommand(cb, "Offset Copies")) {
        int started = cb90 ? cb90->vtbl->IWIBeginElemTraversal(cb90, 1) == 1
                           : cb->vtbl->IWIBeginElemTraversal(cb, 1, 0);
        if (started) {
            /* Handles are gathered before anything is inserted, so the traversal is closed by the
               time the document changes. The limit is tested first: a full array stops the loop
               without fetching another element, and elements past 256 get no copies. */
            while (count < MAX_ELEMS && (h = cb->vtbl->IWINextElem(cb)) != NULL)
                elems[count++] = h;
            cb->vtbl->IWIEndElemTraversal(cb);
        }
        for (i = 0; i < count; ++i) {
            for (k = 1; k <= 3; ++k) {
                PexFixedPoint offset;
                ElemHandle copy = cb->vtbl->IWICopyElement(cb, elems[i]);
                if (!copy)
                    continue;
                /* Points in 16.16 form: for k = 3 this is 30 * 65536 = 1966080. */
                offset.x = 10 * k * 0x10000;
                offset.y = 10 * k * 0x10000;
                /* Each copy keeps its step with the document. */
                {
                    int32_t step = k;
                    cb->vtbl->IWISetCustomData(cb, copy, "OffsetStep", &step, (int32_t)sizeof step);
                }
                /* A copy is inserted only once it has moved, and counted only once inserted; two
                   elements with every step succeeding log "offset 2 6". */
                if (cb->vtbl->IWITranslate(cb, copy, &offset) && cb->vtbl->IWICmdInsertElem(cb, copy))
                    ++copies;
            }
        }
        cb->vtbl->IWIEndCommand(cb);
    }
    Note(count, copies);
    if (count > 0)
        NoteOutline(cb, elems[0]);
    /* Both references obtained by QueryInterface above are given back here. */
    if (cb90)
        cb90->vtbl->Release(cb90);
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

/* The output is cleared first, so an unknown interface leaves NULL behind. The three interfaces
   answered here also stand in DllGetClassInfo, so the two lists change together. */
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

/* An instance is just the header with no data after it, which is why Construct and Destruct have
   nothing to do. */
EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    if (!Same(classId, &kOffsetClass))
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
    const PexClassInfo records[] = {{kOffsetClass, 1, PexIID_ClassFactory, 1},
                                    {kOffsetClass, 1, PexIID_IPexRegister, 1},
                                    {kOffsetClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kOffsetClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    /* The records are local to this call, so the host receives a copy made with its own allocator,
       the zeroed closing record included. */
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
