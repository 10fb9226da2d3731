/* A plug-in that edits through the host's selection, conversion and path
 * operations alone: one menu item "Frame Selection" in the category
 * "Sample Edits". In one command named "Frame Selection" the selected
 * rectangles and ovals become paths in place, and a frame drawn with the
 * path builder around the selection's box (12 points out, its lower edge
 * bowed out at its middle through a curve-point triple; page y grows
 * upward) goes in behind them
 * with the first element's attributes; the plug-in then selects the frame
 * and the converted elements, which the command shows when it is done,
 * undone and redone. When IW_SAMPLE_MARKER names a file, a line
 * "frame <converted> <points> <selected>" is appended to it. With
 * IW_SAMPLE_UNDO set the plug-in undoes its own command afterwards and adds
 * "undo <name of the command Redo would run>".
 * Written against the SDK headers only (C99). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexPathPoint.h"
#include "Core/Mutant/sdk/PexSdk.h"

#define EXPORT __attribute__((visibility("default")))
#define MAX_ELEMS 256
#define KIND_RECT 2
#define KIND_OVAL 3
#define MARGIN (12 * 65536)

PEX_GUID(kFrameClass, 0x5A3B1E00, 0x0004, 0x0001, 0x46, 0x52, 0x41, 0x4D, 0x45, 0x53, 0x45, 0x4C);

#include "PluginObject.h"

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kFrameClass, &PexIID_IPexIwMenuItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Edits", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Frame Selection", 0, "IPex_Item_Name");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

static void Note(int converted, int points, int selected, const char* undone) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "frame %d %d %d\n", converted, points, selected);
    if (undone)
        fprintf(f, "undo %s\n", undone);
    fclose(f);
}

static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    ElemHandle elems[MAX_ELEMS];
    ElemHandle h, frame = NULL;
    PexFixedPoint lo = {0, 0}, hi = {0, 0};
    int count = 0, converted = 0, points = 0, selected = 0, i;
    char undone[260];
    const char* undo = getenv("IW_SAMPLE_UNDO");
    (void)repeat;
    undone[0] = 0;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    if (cb->vtbl->IWIBeginCommand(cb, "Frame Selection")) {
        if (cb->vtbl->IWIBeginElemTraversal(cb, 1, 0)) {
            while (count < MAX_ELEMS && (h = cb->vtbl->IWINextElem(cb)) != NULL)
                elems[count++] = h;
            cb->vtbl->IWIEndElemTraversal(cb);
        }
        for (i = 0; i < count; ++i) {
            int32_t kind = cb->vtbl->IWIElemType(cb, elems[i]);
            PexFixedPoint a, b;
            if ((kind == KIND_RECT || kind == KIND_OVAL) && cb->vtbl->IWICmdConvertToPath(cb, elems[i]))
                ++converted;
            if (!cb->vtbl->IWIElemBBox(cb, elems[i], &a, &b))
                continue;
            if (i == 0 || a.x < lo.x)
                lo.x = a.x;
            if (i == 0 || a.y < lo.y)
                lo.y = a.y;
            if (i == 0 || b.x > hi.x)
                hi.x = b.x;
            if (i == 0 || b.y > hi.y)
                hi.y = b.y;
        }
        if (count > 0 && cb->vtbl->IWIPathNewPath(cb)) {
            PexFixedPoint c[4];
            c[0].x = lo.x - MARGIN, c[0].y = lo.y - MARGIN;
            c[1].x = hi.x + MARGIN, c[1].y = lo.y - MARGIN;
            c[2].x = hi.x + MARGIN, c[2].y = hi.y + MARGIN;
            c[3].x = lo.x - MARGIN, c[3].y = hi.y + MARGIN;
            cb->vtbl->IWIPathMoveTo(cb, &c[0]);
            cb->vtbl->IWIPathLineTo(cb, &c[1]);
            cb->vtbl->IWIPathLineTo(cb, &c[2]);
            cb->vtbl->IWIPathLineTo(cb, &c[3]);
            cb->vtbl->IWIPathClose(cb);
            frame = cb->vtbl->IWIPathGetPath(cb);
        }
        if (frame) {
            /* The lower edge bows out at its middle: a curve point with
             * handles along the edge. */
            PexFixedPoint in, anchor, out;
            anchor.x = lo.x / 2 + hi.x / 2, anchor.y = lo.y - 2 * MARGIN;
            in.x = anchor.x - 3 * MARGIN, in.y = anchor.y;
            out.x = anchor.x + 3 * MARGIN, out.y = anchor.y;
            cb->vtbl->IWIPathInsertTriple(cb, frame, 1, &in, &anchor, &out, PEX_TRIPLE_CURVE);
            points = cb->vtbl->IWIPathGetNumTriples(cb, frame);
            cb->vtbl->IWICopyAttrs(cb, elems[0], frame);
            if (cb->vtbl->IWICmdInsertElemAt(cb, frame, elems[0], 1, 0)) {
                cb->vtbl->IWISelectBeginEmpty(cb);
                cb->vtbl->IWISelectAddElem(cb, frame);
                for (i = 0; i < count; ++i)
                    cb->vtbl->IWISelectAddElem(cb, elems[i]);
                cb->vtbl->IWISelectApply(cb);
            }
        }
        cb->vtbl->IWIEndCommand(cb);
        selected = cb->vtbl->IWISelectCount(cb);
        if (undo && *undo && cb->vtbl->IWIUndoLastCommand(cb))
            cb->vtbl->IWIGetRedoCommandName(cb, undone);
    }
    Note(converted, points, selected, undo && *undo ? undone : NULL);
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
    if (!Same(classId, &kFrameClass))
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
    const PexClassInfo records[] = {{kFrameClass, 1, PexIID_ClassFactory, 1},
                                    {kFrameClass, 1, PexIID_IPexRegister, 1},
                                    {kFrameClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kFrameClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
