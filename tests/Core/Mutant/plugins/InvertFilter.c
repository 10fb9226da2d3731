/* A pixel filter: "Invert" in the category "Test Filters". Every sample of
 * each selected placed image becomes its complement (255 - v; bits flip in
 * 1-bit images), bands of BAND rows a step, through the host's pixel
 * accessor. Its settings interface is asked once a run. When
 * IW_SAMPLE_MARKER names a file, lines are appended to it: "ask" for each
 * settings question, "image <width> <height> <components> <depth>" for
 * each image started, "steps <n>" at its finish. IW_FILTER_REFUSE makes
 * the settings question refuse; IW_FILTER_FAIL_END makes the finish fail
 * after the pixels were written.
 * Written against the SDK headers only (C99). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexPixelAccess.h"

#define EXPORT __attribute__((visibility("default")))
/* Rows handled by one Continue call. An image 20 rows high takes three steps: rows 0 to 7, 7 to 14
   and 14 to 20, each end row excluded. */
#define BAND 7

PEX_GUID(kInvertClass, 0x5A3B1E00, 0x0007, 0x0001, 0x49, 0x4E, 0x56, 0x45, 0x52, 0x54, 0x46, 0x4C);

#include "PluginObject.h"

/* Lies in the same block of memory, directly behind the instance header. DllGetClassForm asks for
   the room, Construct zeroes it and State finds it, so those three must agree on the layout. */
typedef struct FilterState {
    /* Held with a reference from a successful Start until Finish; null outside that span. */
    IPexPixelAccess* access;
    /* Obtained by Load and given back by Unload; Continue uses it without a check, so Load must
       have succeeded first. */
    IPexHandle* handles;
    /* next is the first row not yet inverted, and steps counts the bands taken since Start. */
    int32_t width, height, components, depth, next, steps;
} FilterState;

/* owner + 1 steps over one whole header, not one byte. Interface objects of the same instance thus
   reach the same state. */
static FilterState* State(void* self) {
    return (FilterState*)(((Obj*)self)->owner + 1);
}

/* Opens and closes the file for each line, so a line is written out before the next step runs. An
   unset or empty path, or a failed open, drops the line and leaves the filter's result alone. */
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

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    const uint8_t native = 1;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kInvertClass, &PexIID_IPexPixelFilter, &entry);
    (void)self;
    /* The first failure skips the remaining entries and is what the caller gets. */
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Test Filters", 0, "IPexPixelFilter_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Invert", 0, "IPexPixelFilter_Name");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_BOOLEAN, &native, 1, "IPexPixelFilter_IsPexNative");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

static PexResult Load(IPexPixelFilter* self) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    FilterState* s = State(self);
    IPexCallback* host = owner->callback;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexHandle, (void**)&s->handles) != 0)
        return PEX_E_MISSING;
    return 0;
}

/* Reads the image's measures and resets the band counter. The calls that can fail come before the
   reference is taken, so a failed Start leaves Finish nothing to end. */
static PexResult Start(IPexPixelFilter* self, IPexPixelAccess* access) {
    FilterState* s = State(self);
    uint8_t info[PEX_PIXINFO_BYTES];
    uint8_t black[4], white[4];
    char line[96];
    int32_t v32;
    uint16_t v16;
    PexResult r;
    /* The record goes in zeroed except for the 2 in its first four bytes. Fields are moved with
       memcpy because a byte array need not be aligned for wider integers. */
    memset(info, 0, sizeof info);
    v32 = 2;
    memcpy(info, &v32, 4);
    if ((r = access->vtbl->PixelAccessGetInfo(access, info)) != 0)
        return r;
    memcpy(&s->width, info + PEX_PIXINFO_WIDTH, 4);
    memcpy(&s->height, info + PEX_PIXINFO_HEIGHT, 4);
    /* Components and depth are 16-bit fields: they pass through v16, since a four-byte copy would
       also take in the two bytes that follow. */
    memcpy(&v16, info + PEX_PIXINFO_COMPONENTS, 2);
    s->components = v16;
    memcpy(&v16, info + PEX_PIXINFO_DEPTH, 2);
    s->depth = v16;
    if ((r = access->vtbl->PixelAccessGetBlackWhite(access, black, white)) != 0)
        return r;
    /* The accessor is used after this call returns, so it needs a reference of its own; Finish
       releases it. */
    access->vtbl->AddRef(access);
    s->access = access;
    s->next = 0;
    s->steps = 0;
    snprintf(line, sizeof line, "image %d %d %d %d", (int)s->width, (int)s->height, (int)s->components,
             (int)s->depth);
    Note(line);
    return 0;
}

/* Fetches one band, inverts it in memory and writes it back. When the fetch fails, next and done
   stay as they were. */
static PexResult Continue(IPexPixelFilter* self, int32_t* done) {
    FilterState* s = State(self);
    int32_t bottom = s->next + BAND, rowBytes = 0, i, size;
    PexHandle block = NULL;
    uint8_t* p;
    PexResult r;
    /* The last band may be shorter: at row 14 of 20, bottom would be 21 and is cut to 20. */
    if (bottom > s->height)
        bottom = s->height;
    /* Component bounds include the last one, so three components are asked for as 0 to 2. The
       rowBytes received here goes back unchanged with the write. */
    r = s->access->vtbl->PixelAccessGetRect(s->access, 0, s->next, s->width, bottom, 0, s->components - 1, &rowBytes,
                                            &block);
    if (r != 0)
        return r;
    size = s->handles->vtbl->PexHandleGetSize(s->handles, block);
    p = (uint8_t*)s->handles->vtbl->PexHandleLock(s->handles, block);
    /* 255 - v flips all eight bits of a byte, so packed 1-bit pixels need no case of their own:
       0xA5 (165) becomes 0x5A (90). */
    for (i = 0; i < size; ++i)
        p[i] = (uint8_t)(255 - p[i]);
    s->handles->vtbl->PexHandleUnlock(s->handles, block);
    r = s->access->vtbl->PixelAccessPutRect(s->access, block, 0, s->next, s->width, bottom, 0, s->components - 1,
                                            rowBytes);
    /* The block is disposed of whether or not the write succeeded; r still carries the write's
       result. */
    s->handles->vtbl->PexHandleDispose(s->handles, block);
    ++s->steps;
    s->next = bottom;
    *done = s->next >= s->height;
    return r;
}

/* Clearing access keeps a second call from ending or releasing it twice. The steps line is written
   even when there was nothing to end. */
static PexResult Finish(IPexPixelFilter* self) {
    FilterState* s = State(self);
    char line[32];
    PexResult r = 0;
    if (s->access) {
        r = s->access->vtbl->PixelAccessEnd(s->access);
        s->access->vtbl->Release(s->access);
        s->access = NULL;
    }
    snprintf(line, sizeof line, "steps %d", (int)s->steps);
    Note(line);
    /* Replaces only a success, so a real error from PixelAccessEnd still reaches the caller. */
    if (r == 0 && getenv("IW_FILTER_FAIL_END"))
        r = -108;
    return r;
}

static PexResult Unload(IPexPixelFilter* self) {
    FilterState* s = State(self);
    /* Null when Load failed or Unload has already run. */
    if (s->handles)
        s->handles->vtbl->Release(s->handles);
    s->handles = NULL;
    return 0;
}

static PexResult About(IPexPixelFilter* self) {
    (void)self;
    return 0;
}
/* Entries are matched by position, so their order must follow the interface's declaration. */
static const IPexPixelFilterVtbl kFilterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Load, Start,
                                                Continue,        Finish,           Unload,            About};

static PexResult Ask(IPexPixelFilterSettings* self, IPexPixelAccess* access) {
    (void)self;
    (void)access;
    /* Noted before the answer, so refused questions are logged too. The variable refuses by being
       set at all, even to an empty value. */
    Note("ask");
    return getenv("IW_FILTER_REFUSE") ? PEX_E_FILTER_CANCELLED : 0;
}
static const IPexPixelFilterSettingsVtbl kSettingsVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Ask};

static PexResult Construct(PexInstanceHeader* instance) {
    /* Finish and Unload test these pointers for null, so they must not start with leftover bytes.
       The header in front is left untouched. */
    memset(instance + 1, 0, sizeof(FilterState));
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
    /* Each interface is answered with an object made for this instance; an unknown one leaves out
       null. */
    if (Same(iid, &PexIID_IPexRegister))
        return MakeObj(instance, &kRegisterVtbl, out);
    if (Same(iid, &PexIID_IPexPixelFilter))
        return MakeObj(instance, &kFilterVtbl, out);
    if (Same(iid, &PexIID_IPexPixelFilterSettings))
        return MakeObj(instance, &kSettingsVtbl, out);
    if (Same(iid, &PexIID_IPexInitFromDict))
        return MakeObj(instance, &kInitVtbl, out);
    return PEX_E_NOINTERFACE;
}

EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    if (!Same(classId, &kInvertClass))
        return PEX_E_CLASSNOTREG;
    *instanceSize = sizeof(PexInstanceHeader) + sizeof(FilterState);
    *constructor = Construct;
    *destructor = Destruct;
    return 0;
}

EXPORT PexResult DllCanUnloadNow(void) {
    return 0;
}

EXPORT PexResult DllGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    /* The zeroed record closes the list. An interface added to DllGetInterface needs its line here
       as well. */
    const PexClassInfo records[] = {{kInvertClass, 1, PexIID_ClassFactory, 1},
                                    {kInvertClass, 1, PexIID_IPexRegister, 1},
                                    {kInvertClass, 1, PexIID_IPexPixelFilter, 1},
                                    {kInvertClass, 1, PexIID_IPexPixelFilterSettings, 1},
                                    {kInvertClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    /* The array above ends with this call, so the caller gets a copy in memory from its own
       allocator. */
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
