/* A plug-in that works on the selected text blocks through their element
 * handles: two menu items in the category "Sample Edits". "Shout": in one
 * command named "Shout", every selected text block's paragraphs are
 * upper-cased, the whole text set bold at 18 points, and the second
 * paragraph given a baseline shift of 4 points. "Outline Glyphs": in one
 * command, walks each selected block's character groups and draws a
 * rectangle around each group (from its start to its pen, over its line's
 * box), placed by the group's matrix. When IW_SAMPLE_MARKER names a file, a
 * line "shouted <blocks>" or "outlined <groups>" is appended to it.
 * Written against the SDK headers only (C99). */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

/* Two menu item classes share one set of interface tables here, and the code tells them apart at
   run time by the class id in the owning instance. DllGetClassInfo lists the interfaces of both
   classes, DllGetClassForm gives their instance size, and DllGetInterface hands out objects for
   registering, initialising and invoking. Register writes the menu entry for its own class, and
   Invoke later runs either Shout or InvokeOutline on the selected blocks. Both runs first collect
   the element handles, close the traversal, and only then edit, all inside one begun and ended
   command. Note writes its marker line after the command. */
#define EXPORT __attribute__((visibility("default")))
#define MAX_BLOCKS 64

PEX_GUID(kShoutClass, 0x5A3B1E00, 0x0006, 0x0001, 0x53, 0x48, 0x4F, 0x55, 0x54, 0x54, 0x58, 0x54);
PEX_GUID(kOutlineClass, 0x5A3B1E00, 0x0006, 0x0002, 0x4F, 0x55, 0x54, 0x4C, 0x49, 0x4E, 0x45, 0x47);


#include "PluginObject.h"

/* A null owner or a null class id answers 0, so callers then take the "Shout" branch. */
static int IsOutline(PexInstanceHeader* owner) {
    return owner && owner->classId && Same(owner->classId, &kOutlineClass);
}

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    /* The cast to Obj holds because DllGetInterface makes each interface object through MakeObj;
       its owner is the instance whose class is being registered. */
    const int outline = IsOutline(((Obj*)self)->owner);
    /* The steps are chained through r: once one fails, the later Put calls are skipped, so entry
       is not used after a failed AddRegistryEntry, and the first error is the answer. */
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, outline ? &kOutlineClass : &kShoutClass,
                                                &PexIID_IPexIwMenuItem, &entry);
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Edits", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, outline ? "Outline Glyphs" : "Shout", 0, "IPex_Item_Name");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

/* Appends, so several runs gather in one file. An unset or empty variable, or a file that can't be
   opened, drops the line silently and leaves the menu command's result alone. */
static void Note(const char* what, int count) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s %d\n", what, count);
    fclose(f);
}

/* Upper-cases, embolds and enlarges one text block; answers whether it is
 * a text at all. */
static int Shout(IPexIwCallback* cb, ElemHandle h) {
    char buffer[512];
    /* A count of zero or less is taken to mean that the element is no text; Shout then answers 0
       and the block is not counted. */
    int32_t paragraphs = cb->vtbl->IWITextGetParaCount(cb, h), i, total = 0;
    TextCharAttrs attrs;
    if (paragraphs <= 0)
        return 0;
    for (i = 0; i < paragraphs; ++i) {
        int32_t start = 0, length = 0, n, k, j;
        if (!cb->vtbl->IWITextGetParaRange(cb, h, i, &start, &length))
            break;
        /* After the loop this is the end of the last paragraph reached, and so the length to style
           from 0. With paragraphs (0, 6) and (6, 4) it ends as 10. If a range can't be read, the
           loop stops and total covers the paragraphs before it. */
        total = start + length;
        /* The paragraph's characters without its end: the buffer's size
         * counts the terminator. */
        n = cb->vtbl->IWITextGetChars(cb, h, start, buffer, length < (int32_t)sizeof buffer ? length : (int32_t)sizeof buffer);
        k = n;
        /* Line ends that came along are cut off, so the write below leaves the paragraph breaks
           untouched. An empty paragraph gives k = 0 and is not written at all. */
        while (k > 0 && (buffer[k - 1] == '\r' || buffer[k - 1] == '\n'))
            --k;
        /* The cast to unsigned char is needed because toupper is undefined for negative values
           other than EOF, which a plain char above 127 can become. */
        for (j = 0; j < k; ++j)
            buffer[j] = (char)toupper((unsigned char)buffer[j]);
        /* Exactly k characters replace k characters, so the starts of the following paragraphs and
           the running total stay valid while the loop goes on. */
        if (k > 0)
            cb->vtbl->IWITextPutChars(cb, h, start, k, buffer, k);
    }
    cb->vtbl->IWIInitCharAttrs(cb, &attrs);
    /* Clears the run of set flags from setFill through usePsName, both included, so that only
       attributes flagged afterwards are applied. The distance between the two is used as a byte
       count, which relies on the flags being single bytes that stand together in the record. */
    memset(&attrs.setFill, 0, (size_t)(&attrs.usePsName - &attrs.setFill) + 1);
    attrs.setStyle = 1;
    attrs.styleIndex = 1;
    attrs.setPointSize = 1;
    /* Sizes are 16.16 fixed point: 18 points become 18 * 65536 = 1179648. */
    attrs.pointSize = 18 << 16;
    cb->vtbl->IWITextSetCharAttrs(cb, h, 0, total, &attrs);
    if (paragraphs >= 2) {
        int32_t start = 0, length = 0;
        /* Paragraph indexes count from 0, so 1 is the second paragraph. */
        if (cb->vtbl->IWITextGetParaRange(cb, h, 1, &start, &length)) {
            /* The flags are cleared again because attrs still carries the style and size from
               above; this second call then changes the baseline shift alone, here 4 * 65536 =
               262144. */
            memset(&attrs.setFill, 0, (size_t)(&attrs.usePsName - &attrs.setFill) + 1);
            attrs.setBaselineShift = 1;
            attrs.baselineShift = 4 << 16;
            cb->vtbl->IWITextSetCharAttrs(cb, h, start, length, &attrs);
        }
    }
    return 1;
}

/* Rectangles around the block's character groups; answers how many. The
 * record's matrices stand unaligned: they are copied out before use. */
static int Outline(IPexIwCallback* cb, IPexIw60Callback* cb60, IPexIwMtx* mtx, ElemHandle h) {
    CharGroupRec rec;
    int made = 0;
    if (!cb60->vtbl->IWIInitCharGroupRec(cb60, &rec))
        return 0;
    cb60->vtbl->IWICharGroupSetElem(cb60, &rec, h);
    /* The record holds the position of the walk as well as the group found, so the same rec must
       be passed on each turn and not be initialised again inside the loop. */
    while (cb60->vtbl->IWITextElemGetNextCharGroup(cb60, &rec)) {
        PexFixedMatrix m;
        PexCharGroupLine line;
        PexFixedPoint corners[4], mapped, a, b;
        ElemHandle box;
        int i;
        /* Groups without characters get no rectangle, but the walk goes on. */
        if (rec.length <= 0)
            continue;
        memcpy(&m, &rec.textMatrix, sizeof m);
        memcpy(&line, &rec.line, sizeof line);
        /* The four corners run from the group's start to its pen horizontally and between box[1]
           and box[3] vertically, still in the space before the matrix. */
        corners[0].x = rec.startX;
        corners[0].y = line.box[1];
        corners[1].x = rec.penX;
        corners[1].y = line.box[1];
        corners[2].x = rec.penX;
        corners[2].y = line.box[3];
        corners[3].x = rec.startX;
        corners[3].y = line.box[3];
        /* All four corners are mapped because a rotated group no longer has its extremes at two
           opposite ones; a gathers the smallest and b the largest coordinates. If a quarter turn
           sends (0,0), (10,0), (10,2), (0,2) to (0,0), (0,10), (-2,10), (-2,0), then a = (-2,0)
           and b = (0,10). The test i == 0 seeds both, which have no value before. */
        for (i = 0; i < 4; ++i) {
            mtx->vtbl->MtxMapPoint(mtx, &m, &corners[i], &mapped);
            if (i == 0 || mapped.x < a.x)
                a.x = mapped.x;
            if (i == 0 || mapped.y < a.y)
                a.y = mapped.y;
            if (i == 0 || mapped.x > b.x)
                b.x = mapped.x;
            if (i == 0 || mapped.y > b.y)
                b.y = mapped.y;
        }
        box = cb->vtbl->IWINewRect(cb, &a, &b, 0);
        /* Only rectangles that were both made and inserted count. */
        if (box && cb->vtbl->IWICmdInsertElem(cb, box))
            ++made;
    }
    return made;
}

/* Borrows cb from Invoke, which releases it; the two interfaces queried here are released here, on
   the early return too. */
static PexResult InvokeOutline(IPexCallback* host, IPexIwCallback* cb) {
    IPexIw60Callback* cb60 = NULL;
    IPexIwMtx* mtx = NULL;
    ElemHandle blocks[MAX_BLOCKS];
    int count = 0, outlined = 0, i;
    ElemHandle h;
    if (host->vtbl->QueryInterface(host, &PexIID_IPexIw60Callback, (void**)&cb60) != 0 || !cb60)
        return PEX_E_MISSING;
    if (host->vtbl->QueryInterface(host, &PexIID_IPexIwMtx, (void**)&mtx) != 0 || !mtx) {
        cb60->vtbl->Release(cb60);
        return PEX_E_MISSING;
    }
    if (cb->vtbl->IWIBeginCommand(cb, "Outline Glyphs")) {
        if (cb->vtbl->IWIBeginElemTraversal(cb, 1, 0)) {
            /* The limit is tested before the next element is fetched, so blocks can't overflow;
               selected elements after the 64th are left alone. */
            while (count < MAX_BLOCKS && (h = cb->vtbl->IWINextElem(cb)) != NULL)
                blocks[count++] = h;
            cb->vtbl->IWIEndElemTraversal(cb);
        }
        /* Runs after the traversal has ended, so the rectangles being inserted can't disturb the
           walk over the selection. */
        for (i = 0; i < count; ++i)
            outlined += Outline(cb, cb60, mtx, blocks[i]);
        cb->vtbl->IWIEndCommand(cb);
    }
    /* Written even when the command could not begin; the line then reads "outlined 0". */
    Note("outlined", outlined);
    mtx->vtbl->Release(mtx);
    cb60->vtbl->Release(cb60);
    return 0;
}

static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    ElemHandle blocks[MAX_BLOCKS];
    int count = 0, shouted = 0, i;
    ElemHandle h;
    (void)repeat;
    /* Every later return has to release cb, which this query obtains. */
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    if (IsOutline(owner)) {
        const PexResult r = InvokeOutline(host, cb);
        cb->vtbl->Release(cb);
        return r;
    }
    if (cb->vtbl->IWIBeginCommand(cb, "Shout")) {
        if (cb->vtbl->IWIBeginElemTraversal(cb, 1, 0)) {
            while (count < MAX_BLOCKS && (h = cb->vtbl->IWINextElem(cb)) != NULL)
                blocks[count++] = h;
            cb->vtbl->IWIEndElemTraversal(cb);
        }
        /* Shout answers 1 or 0, so the sum is the number of text blocks, not of selected elements. */
        for (i = 0; i < count; ++i)
            shouted += Shout(cb, blocks[i]);
        cb->vtbl->IWIEndCommand(cb);
    }
    Note("shouted", shouted);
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

/* The class id can be ignored because both classes offer the same three interfaces; the difference
   shows only later, through the owner. */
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
    if (!Same(classId, &kShoutClass) && !Same(classId, &kOutlineClass))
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
    /* Four records for each class, closed by an all-zero record that marks the end of the list. */
    const PexClassInfo records[] = {{kShoutClass, 1, PexIID_ClassFactory, 1},
                                    {kShoutClass, 1, PexIID_IPexRegister, 1},
                                    {kShoutClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kShoutClass, 1, PexIID_IPexInitFromDict, 1},
                                    {kOutlineClass, 1, PexIID_ClassFactory, 1},
                                    {kOutlineClass, 1, PexIID_IPexRegister, 1},
                                    {kOutlineClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kOutlineClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    /* The records stand on the stack, so they are copied into memory from the caller's allocator,
       which outlives this call. On failure *out is not written. */
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
