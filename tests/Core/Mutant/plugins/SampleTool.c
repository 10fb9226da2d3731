/* A plug-in tool written against the SDK headers only (C99): "Sample Box
 * Tool". A drag shows the box from the press to the pointer through the
 * callback's tracking slots and the release inserts that box as one
 * command "Sample Box". The first press sets the tool's cursor to the
 * host's "pencil". Key "K" pressed while dragging is taken (result bit 0),
 * every other key is left to the host. The flags are 11 (auto-scroll, snap,
 * keys) unless IW_SAMPLE_TOOL_FLAGS gives others. When IW_SAMPLE_MARKER
 * names a file, every step appends a line: "begin x y", "move x y",
 * "feedback", "key code", "end x y made", "options" (whole points), and
 * "icon" when its toolbar icon came through the host's drawing port. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexCPGraf.h"

#define EXPORT __attribute__((visibility("default")))

PEX_GUID(kToolClass, 0x5A3B1E00, 0x0003, 0x0001, 0x53, 0x42, 0x4F, 0x58, 0x54, 0x4F, 0x4F, 0x4C);

typedef struct ToolData {
    PexInstanceHeader header;
    IPexDictionary* entry; /* the host's registry entry of the tool */
    int32_t cursorSet;
} ToolData;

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
static void NotePoint(const char* what, int32_t x, int32_t y) {
    char line[96];
    snprintf(line, sizeof line, "%s %d %d", what, (int)(x / 65536), (int)(y / 65536));
    Note(line);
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
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kToolClass, &PexIID_IPexIwToolItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Box Tool", 0, "IPex_Item_Name");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Draws a box", 0, "IPex_Item_Help");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    ((ToolData*)((Obj*)self)->owner)->entry = entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

/* Any address inside this library names its resources to the host. */
static int gOwnLibrary;

static PexResult TrackBegin(IPexIwToolItem* self, PexTrackRecord* r) {
    ToolData* data = (ToolData*)((Obj*)self)->owner;
    IPexIwCallback* cb = Callback((Obj*)self);
    if (cb && !data->cursorSet && data->entry) {
        /* Its own box cursor when a resources folder lies beside the library,
           else the host's pencil. */
        void* cursor = cb->vtbl->IWILoadCursor(cb, &gOwnLibrary, "SAMPLEBOX");
        if (!cursor)
            cursor = cb->vtbl->IWILoadCursor(cb, NULL, "pencil");
        if (cursor) {
            cb->vtbl->IWIToolSetCursor(cb, data->entry, cursor);
            data->cursorSet = 1;
        }
    }
    if (cb)
        cb->vtbl->Release(cb);
    NotePoint("begin", r->currentX, r->currentY);
    return 0;
}
static PexResult TrackMove(IPexIwToolItem* self, PexTrackRecord* r) {
    char line[64];
    (void)self;
    if (r->modifiers < 0) {
        snprintf(line, sizeof line, "key %d", (int)r->key);
        Note(line);
        if (r->key == 'K')
            r->result |= 1;
        return 0;
    }
    NotePoint("move", r->currentX, r->currentY);
    return 0;
}
static PexResult DrawFeedback(IPexIwToolItem* self, PexTrackRecord* r) {
    IPexIwCallback* cb = Callback((Obj*)self);
    PexFixedPoint p;
    if (!cb)
        return PEX_E_MISSING;
    p.x = r->startX;
    p.y = r->startY;
    cb->vtbl->IWITrackMoveTo(cb, &p);
    p.x = r->currentX;
    cb->vtbl->IWITrackLineTo(cb, &p);
    p.y = r->currentY;
    cb->vtbl->IWITrackLineTo(cb, &p);
    p.x = r->startX;
    cb->vtbl->IWITrackLineTo(cb, &p);
    cb->vtbl->IWITrackClosePath(cb);
    cb->vtbl->IWITrackStroke(cb);
    cb->vtbl->Release(cb);
    Note("feedback");
    return 0;
}
static PexResult TrackEnd(IPexIwToolItem* self, PexTrackRecord* r) {
    IPexIwCallback* cb = Callback((Obj*)self);
    PexFixedPoint a, b;
    int made = 0;
    char line[96];
    if (!cb)
        return PEX_E_MISSING;
    a.x = r->startX < r->currentX ? r->startX : r->currentX;
    a.y = r->startY < r->currentY ? r->startY : r->currentY;
    b.x = r->startX < r->currentX ? r->currentX : r->startX;
    b.y = r->startY < r->currentY ? r->currentY : r->startY;
    if (b.x > a.x && b.y > a.y && cb->vtbl->IWIBeginCommand(cb, "Sample Box")) {
        ElemHandle box = cb->vtbl->IWINewRect(cb, &a, &b, 0);
        if (box && cb->vtbl->IWICmdInsertElem(cb, box))
            made = 1;
        cb->vtbl->IWIEndCommand(cb);
    }
    cb->vtbl->Release(cb);
    snprintf(line, sizeof line, "end %d %d %d", (int)(r->currentX / 65536), (int)(r->currentY / 65536), made);
    Note(line);
    return 0;
}
static PexResult GetFlags(IPexIwToolItem* self, uint32_t* flags) {
    const char* given = getenv("IW_SAMPLE_TOOL_FLAGS");
    (void)self;
    *flags = given && *given ? (uint32_t)strtoul(given, NULL, 0) : 11u;
    return 0;
}
static PexResult ShowOptions(IPexIwToolItem* self) {
    (void)self;
    Note("options");
    return 0;
}
/* The toolbar icon: the host's pen tool icon ("#627") through the host's
 * drawing port and its resources interface. */
static PexResult GetIcon(IPexIwToolItem* self, uint32_t* icon) {
    IPexIwCallback* cb = Callback((Obj*)self);
    IPexCPGraf* port;
    IPexCPRes* res = NULL;
    *icon = 0;
    if (!cb)
        return PEX_E_MISSING;
    port = (IPexCPGraf*)cb->vtbl->IWIGetCPGraf(cb);
    cb->vtbl->Release(cb);
    if (!port)
        return PEX_E_OUTOFMEMORY;
    if (port->vtbl->QueryInterface(port, &PexIID_IPexCPRes, (void**)&res) == 0 && res) {
        *icon = (uint32_t)(uintptr_t)res->vtbl->CPResLoadIcon(res, &gOwnLibrary, "SAMPLEICON");
        if (!*icon)
            *icon = (uint32_t)(uintptr_t)res->vtbl->CPResLoadIcon(res, NULL, "#627");
        res->vtbl->Release(res);
    }
    port->vtbl->Release(port);
    Note(*icon ? "icon" : "no icon");
    return *icon ? 0 : PEX_E_OUTOFMEMORY;
}
static const IPexIwToolItemVtbl kToolVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, TrackBegin,
                                             TrackMove,       DrawFeedback,      TrackEnd,           GetFlags,
                                             ShowOptions,     GetIcon};

static PexResult Construct(PexInstanceHeader* instance) {
    ToolData* data = (ToolData*)instance;
    data->entry = NULL;
    data->cursorSet = 0;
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
    if (Same(iid, &PexIID_IPexIwToolItem))
        return MakeObj(instance, &kToolVtbl, out);
    if (Same(iid, &PexIID_IPexInitFromDict))
        return MakeObj(instance, &kInitVtbl, out);
    return PEX_E_NOINTERFACE;
}

EXPORT PexResult DllGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                                 PexDestructor* destructor) {
    if (!Same(classId, &kToolClass))
        return PEX_E_CLASSNOTREG;
    *instanceSize = sizeof(ToolData);
    *constructor = Construct;
    *destructor = Destruct;
    return 0;
}

EXPORT PexResult DllCanUnloadNow(void) {
    return 0;
}

EXPORT PexResult DllGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    const PexClassInfo records[] = {{kToolClass, 1, PexIID_ClassFactory, 1},
                                    {kToolClass, 1, PexIID_IPexRegister, 1},
                                    {kToolClass, 1, PexIID_IPexIwToolItem, 1},
                                    {kToolClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
