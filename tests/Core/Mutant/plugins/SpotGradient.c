/* A plug-in that paints through the callback interfaces alone: one menu
 * item "Make Spot Gradient" in the category "Sample Edits". It makes a spot
 * colour, adds it to the document's colour list as "Plugin Red" and gives
 * every selected element a three-stop gradient (Plugin Red, a process
 * yellow in the middle, the document's white) made from the multi-colour
 * record, all in one command, so that one Undo takes the colour and the
 * fills away. Written against the SDK headers only (C99). When
 * IW_SAMPLE_MARKER names a file, a line "spot <elements> <filled>" is
 * appended to it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexSdk.h"

/* One menu item class that builds its colours and gradient through two callback interfaces and
   applies them to the selection. The class functions at the end describe the class and hand out
   its interface objects; Register then writes the menu entry, and Invoke does the painting. Invoke
   makes the colours first, collects the selected handles next, and sets the fills after the
   traversal has ended, so that the whole change lies between one begin and one end of a command.
   Note records how many elements were found and how many took the fill. */
#define EXPORT __attribute__((visibility("default")))
#define MAX_ELEMS 256

PEX_GUID(kSpotClass, 0x5A3B1E00, 0x0002, 0x0002, 0x53, 0x50, 0x4F, 0x54, 0x47, 0x52, 0x41, 0x44);

#include "PluginObject.h"

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    /* Each later Put runs only while r is 0, so entry is used only after it has been supplied, and
       the first failure is returned. */
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kSpotClass, &PexIID_IPexIwMenuItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Edits", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Make Spot Gradient", 0, "IPex_Item_Name");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

/* The two numbers differ when some elements refuse the fill: three selected and one refusing gives
   "spot 3 2". */
static void Note(int elements, int filled) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "spot %d %d\n", elements, filled);
    fclose(f);
}

static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    IPexIw60Callback* cb60 = NULL;
    ElemHandle elems[MAX_ELEMS];
    ElemHandle h;
    int count = 0, filled = 0, i;
    (void)repeat;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    /* The second interface is asked of cb, not of the host. If it is missing, cb must be released
       before leaving, as the normal end does for both. */
    if (cb->vtbl->QueryInterface(cb, &PexIID_IPexIw60Callback, (void**)&cb60) != 0 || !cb60) {
        cb->vtbl->Release(cb);
        return PEX_E_MISSING;
    }
    if (cb->vtbl->IWIBeginCommand(cb, "Make Spot Gradient")) {
        /* Colour parts run from 0 to 65535, so this is full magenta and full yellow, which makes
           red. */
        void* spot = cb->vtbl->IWINewSpotColor(cb, 0, 65535, 65535, 0);
        /* The gradient uses what the colour list answers, not the spot colour handed in. The
           colour is added before the selection is looked at, so it enters the list even when
           nothing is selected. */
        void* red = spot ? cb->vtbl->IWIColorListAdd(cb, spot, -1, "Plugin Red") : NULL;
        void* yellow = cb->vtbl->IWINewCMYKColor(cb, 0, 0, 65535, 0);
        void* white = cb->vtbl->IWIGetStdColor(cb, 1);
        if (cb->vtbl->IWIBeginElemTraversal(cb, 1, 0)) {
            /* Testing the limit first keeps elems within its 256 places; further selected elements
               are not touched. */
            while (count < MAX_ELEMS && (h = cb->vtbl->IWINextElem(cb)) != NULL)
                elems[count++] = h;
            cb->vtbl->IWIEndElemTraversal(cb);
        }
        /* Without red or white no fill is tried and filled stays 0, but the command is still ended
           below. */
        for (i = 0; red && white && i < count; ++i) {
            PexExtGradFillRec rec;
            void* fill;
            /* The record is set up afresh for each element, so the fields not assigned below hold
               what the host's initialisation gave them. If that fails, the remaining elements are
               skipped. */
            if (!cb60->vtbl->IWIInitExtGradFillRec(cb60, &rec))
                break;
            rec.color = red;
            rec.color2 = white;
            rec.angle = 0;
            /* The count includes both ends: color and color2 are the first and last stops, so
               three stops leave one inner stop, at index 0 of colors and positions. */
            rec.stopCount = 3;
            rec.colors[0] = yellow;
            /* Halfway along in 16.16 fixed point: 0x8000 is 32768, and 32768 / 65536 = 0.5. */
            rec.positions[0] = 0x8000;
            fill = cb60->vtbl->IWINewExtGradFill(cb60, &rec);
            /* Each element gets a fill object of its own; only those actually set are counted. */
            if (fill && cb->vtbl->IWIFillSet(cb, elems[i], fill))
                ++filled;
        }
        cb->vtbl->IWIEndCommand(cb);
    }
    /* Reached also when the command could not begin, which gives "spot 0 0". */
    Note(count, filled);
    cb60->vtbl->Release(cb60);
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

/* Each successful request makes a new object bound to the instance; an unknown interface leaves
   *out null. */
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
    /* For a foreign class the output parameters are left unwritten. */
    if (!Same(classId, &kSpotClass))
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
    /* The all-zero last record ends the list, so new interfaces must be added before it. */
    const PexClassInfo records[] = {{kSpotClass, 1, PexIID_ClassFactory, 1},
                                    {kSpotClass, 1, PexIID_IPexRegister, 1},
                                    {kSpotClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kSpotClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    /* Copies the local table into the allocator's memory, since the table itself is gone on
       return. */
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
