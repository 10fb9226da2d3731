/* A plug-in with a dialog of its own, written against the SDK headers only
 * (C99): one menu item "Sample Copies..." in the category "Sample Dialogs".
 * The command builds its dialog from the description "SAMPLE_DIALOG" in the
 * resources beside its library (or, without them, item by item), takes its
 * title from its own string list, fills a drop-down list, answers the check
 * box's clicks in a status line, runs the dialog modally and, when it ends
 * with OK, appends what was chosen to the file IW_SAMPLE_MARKER names:
 * "dialog <code> source=<description|built> title=<t> copies=<n>
 *  offset=<0|1> direction=<i> error=<last error> swatch=<colour>".
 * A gadget of its own ("SampleSwatch") shows the offset choice as a colour
 * swatch drawn through the host's drawing port; the log gives the colour
 * the port read back from the swatch when it was last drawn (0x00BBGGRR in
 * hexadecimal, "none" when it never was).
 * With IW_SAMPLE_DIALOG_AUTO set the dialog fills its fields itself (copies
 * 5, offset on, direction 2) and ends with OK as soon as it runs, so that
 * tests need no mouse. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexCPGraf.h"
#include "Core/Mutant/sdk/PexSdk.h"
#include "Core/Mutant/sdk/PexUiProc.h"

#define EXPORT __attribute__((visibility("default")))

PEX_GUID(kDialogClass, 0x5A3B1E00, 0x0003, 0x0001, 0x44, 0x49, 0x41, 0x4C, 0x4F, 0x47, 0x53, 0x4D);

enum { kCopiesId = 11, kOffsetId = 12, kStatusId = 13, kDirectionId = 15, kSwatchId = 16 };
enum { kHit = 1045, kModalBegins = 1032, kPaint = 1041, kMayClose = 1048 };

#include "PluginObject.h"

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kDialogClass, &PexIID_IPexIwMenuItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Dialogs", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Copies...", 0, "IPex_Item_Name");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

static intptr_t ProcInitNothing(IPexUiProc* self, void* record) {
    (void)self;
    (void)record;
    return 0;
}

/* The dialog's event procedure: one object for the run, counted by the
 * host while it is bound to the dialog. */
typedef struct DialogProc {
    IPexUiProc iface;
    int32_t refs;
    IPexEUI* eui;
    IPexIwCallback* cb;
    PexWindow dialog;
} DialogProc;

/* The swatch gadget: drawn inside the host's drawing bracket of its item,
 * through the one port the callback hands out. */
typedef struct Swatch {
    IPexUiProc iface;
    IPexEUI* eui;
    IPexIwCallback* cb;
    int32_t offset;
    int32_t drawn;
    uint32_t seen;
} Swatch;
static Swatch gSwatch;

static void DrawSwatch(Swatch* s, PexWindow w) {
    IPexCPGraf* port = (IPexCPGraf*)s->cb->vtbl->IWIGetCPGraf(s->cb);
    PexRect32 r, inner;
    if (!port)
        return;
    s->eui->vtbl->EUIBeginItemDraw(s->eui, w);
    if (port->vtbl->CPGetNativePort(port)) {
        port->vtbl->CPGetPortRect(port, &r);
        inner.left = r.left + 2;
        inner.top = r.top + 2;
        inner.right = r.right - 2;
        inner.bottom = r.bottom - 2;
        /* Levels are 16.16 fixed-point percentages: 100 is black. */
        port->vtbl->CPSetForeColor(port, 1, port->vtbl->CPMakeGray(port, 100 << 16));
        port->vtbl->CPFrameRect(port, &r);
        port->vtbl->CPSetForeColor(port, 1, s->offset ? port->vtbl->CPMakeColor(port, 0, 128, 255)
                                                      : port->vtbl->CPMakeColor(port, 255, 128, 0));
        port->vtbl->CPFillRect(port, &inner);
        port->vtbl->CPSetForeColor(port, 1, port->vtbl->CPMakeGray(port, 0));
        port->vtbl->CPMoveTo(port, inner.left, inner.bottom - 1);
        port->vtbl->CPLineTo(port, inner.right, inner.bottom - 1);
        port->vtbl->CPDrawTextInRect(port, &inner, s->offset ? "Offset" : "In place", 1, 2);
        s->seen = port->vtbl->CPGetPixel(port, inner.left + 1, inner.top + 1);
        s->drawn = 1;
    }
    s->eui->vtbl->EUIEndItemDraw(s->eui, w);
    port->vtbl->Release(port);
}

static PexResult SwatchQuery(IPexUiProc* self, const PexGuid* iid, void** out) {
    if (Same(iid, &PexIID_IPexUnknown) || Same(iid, &PexIID_IPexUiProc)) {
        *out = self;
        return 0;
    }
    *out = NULL;
    return PEX_E_NOINTERFACE;
}
/* One object for the library's life: counting is not needed. */
static uint32_t SwatchAddRef(IPexUiProc* self) {
    (void)self;
    return 1;
}
static uint32_t SwatchRelease(IPexUiProc* self) {
    (void)self;
    return 1;
}
static intptr_t SwatchEvent(IPexUiProc* self, uint32_t window, int32_t code, intptr_t first, intptr_t second) {
    (void)first;
    (void)second;
    if (code == kPaint)
        DrawSwatch((Swatch*)self, window);
    return 0;
}
static const IPexUiProcVtbl kSwatchVtbl = {SwatchQuery, SwatchAddRef, SwatchRelease, ProcInitNothing, SwatchEvent};

static void StatusText(DialogProc* p, int32_t index) {
    char text[256];
    if (p->cb->vtbl->IWIGetIndString(p->cb, (void*)&StatusText, "SampleStrings", index, text))
        p->eui->vtbl->EUISetItemString(p->eui, p->eui->vtbl->EUIGetItem(p->eui, p->dialog, kStatusId), 0, text);
}

static PexResult ProcQuery(IPexUiProc* self, const PexGuid* iid, void** out) {
    if (Same(iid, &PexIID_IPexUnknown) || Same(iid, &PexIID_IPexUiProc)) {
        ++((DialogProc*)self)->refs;
        *out = self;
        return 0;
    }
    *out = NULL;
    return PEX_E_NOINTERFACE;
}
static uint32_t ProcAddRef(IPexUiProc* self) {
    return (uint32_t)++((DialogProc*)self)->refs;
}
static uint32_t ProcRelease(IPexUiProc* self) {
    return (uint32_t)--((DialogProc*)self)->refs;
}
static intptr_t ProcEvent(IPexUiProc* self, uint32_t window, int32_t code, intptr_t first, intptr_t second) {
    DialogProc* p = (DialogProc*)self;
    IPexEUI* eui = p->eui;
    (void)first;
    if (window != p->dialog)
        return 0;
    if (code == kModalBegins) {
        PexWindow direction = eui->vtbl->EUIGetItem(eui, window, kDirectionId);
        eui->vtbl->EUISetItemString(eui, direction, 8, "Right");
        eui->vtbl->EUISetItemString(eui, direction, 8, "Down");
        eui->vtbl->EUISetItemString(eui, direction, 8, "Diagonal");
        eui->vtbl->EUISetItemInt(eui, direction, 7, 0);
        if (getenv("IW_SAMPLE_DIALOG_AUTO")) {
            eui->vtbl->EUISetItemString(eui, eui->vtbl->EUIGetItem(eui, window, kCopiesId), 0, "5");
            eui->vtbl->EUISetItemBool(eui, eui->vtbl->EUIGetItem(eui, window, kOffsetId), 0, 1);
            eui->vtbl->EUISetItemInt(eui, direction, 7, 2);
            gSwatch.offset = 1;
            DrawSwatch(&gSwatch, eui->vtbl->EUIGetItem(eui, window, kSwatchId));
            eui->vtbl->EUIEndModal(eui, window, 1);
        }
    } else if (code == kMayClose) {
        /* The close box: the dialog is closed as by Cancel. */
        eui->vtbl->EUIEndModal(eui, window, 2);
    } else if (code == kHit && second == kOffsetId) {
        PexWindow box = eui->vtbl->EUIGetItem(eui, window, kOffsetId);
        gSwatch.offset = eui->vtbl->EUIGetItemValue(eui, box, 0) != 0;
        StatusText(p, gSwatch.offset ? 1 : 2);
        DrawSwatch(&gSwatch, eui->vtbl->EUIGetItem(eui, window, kSwatchId));
    }
    return 0;
}
static const IPexUiProcVtbl kProcVtbl = {ProcQuery, ProcAddRef, ProcRelease, ProcInitNothing, ProcEvent};

/* The same dialog made item by item, for a library without resources. A
 * drop-down list's rectangle holds its dropped list. */
static PexWindow BuildDialog(IPexEUI* eui) {
    static const struct {
        int32_t id, kind;
        PexRect32 rect;
        const char* text;
        const char* gadget;
    } items[] = {
        {10, 14, {12, 12, 280, 28}, "Copies to make:", ""},
        {kCopiesId, 13, {12, 32, 120, 54}, "3", ""},
        {kDirectionId, 20, {132, 32, 280, 120}, "", ""},
        {kOffsetId, 1, {12, 64, 200, 84}, "Offset each copy", ""},
        {kStatusId, 14, {12, 90, 280, 106}, "Offset: off", ""},
        {kSwatchId, 16, {12, 136, 100, 160}, "", "SampleSwatch"},
        {1, 2, {120, 136, 200, 160}, "OK", ""},
        {2, 2, {210, 136, 290, 160}, "Cancel", ""},
    };
    const PexRect32 frame = {0, 0, 300, 176};
    size_t i;
    PexWindow dialog = eui->vtbl->EUICreateItem(eui, 0, 0, 17, &frame, "", "", 0);
    if (!dialog)
        return 0;
    for (i = 0; i < sizeof items / sizeof items[0]; ++i)
        if (!eui->vtbl->EUICreateItem(eui, dialog, items[i].id, items[i].kind, &items[i].rect, items[i].text, items[i].gadget, 0))
            return dialog;
    return dialog;
}

static void Note(const char* line) {
    const char* path = getenv("IW_SAMPLE_MARKER");
    FILE* f;
    if (!path || !*path)
        return;
    f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s\n", line);
    fclose(f);
}

static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    IPexEUI* eui = NULL;
    DialogProc proc;
    const char* source = "description";
    char title[256], copies[PEX_EUI_TEXT_MAX], line[800];
    int32_t code;
    (void)repeat;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    if (cb->vtbl->QueryInterface(cb, &PexIID_IPexEUI, (void**)&eui) != 0 || !eui) {
        cb->vtbl->Release(cb);
        return PEX_E_MISSING;
    }
    memset(&proc, 0, sizeof proc);
    proc.iface.vtbl = &kProcVtbl;
    proc.refs = 1;
    proc.eui = eui;
    proc.cb = cb;
    gSwatch.iface.vtbl = &kSwatchVtbl;
    gSwatch.eui = eui;
    gSwatch.cb = cb;
    gSwatch.offset = 0;
    gSwatch.drawn = 0;
    eui->vtbl->EUIRegisterGadget(eui, "SampleSwatch", (IPexUnknown*)&gSwatch.iface);
    /* Any address of this library names its resources. */
    proc.dialog = eui->vtbl->EUILoadDialogTemplate(eui, "SAMPLE_DIALOG", (void*)&Invoke);
    if (!proc.dialog) {
        source = "built";
        proc.dialog = BuildDialog(eui);
    }
    if (proc.dialog) {
        if (!cb->vtbl->IWIGetIndString(cb, (void*)&Invoke, "SampleStrings", 0, title))
            strcpy(title, "Sample Copies");
        eui->vtbl->EUISetItemString(eui, proc.dialog, 0, title);
        code = eui->vtbl->EUIRunModal(eui, proc.dialog, (IPexUnknown*)&proc.iface);
        if (code == 1) {
            PexWindow edit = eui->vtbl->EUIGetItem(eui, proc.dialog, kCopiesId);
            int32_t n = eui->vtbl->EUIGetItemInt(eui, edit, 0);
            int32_t offset = eui->vtbl->EUIGetItemValue(eui, eui->vtbl->EUIGetItem(eui, proc.dialog, kOffsetId), 0);
            int32_t direction = eui->vtbl->EUIGetItemInt(eui, eui->vtbl->EUIGetItem(eui, proc.dialog, kDirectionId), 7);
            int32_t error = eui->vtbl->EUIGetLastError(eui);
            eui->vtbl->EUIGetItemText(eui, edit, 0, copies);
            char seen[16];
            if (gSwatch.drawn)
                snprintf(seen, sizeof seen, "%06x", (unsigned)gSwatch.seen);
            else
                strcpy(seen, "none");
            snprintf(line, sizeof line,
                     "dialog %d source=%s title=%s copies=%d text=%s offset=%d direction=%d error=%d swatch=%s",
                     (int)code, source, title, (int)n, copies, (int)offset, (int)direction, (int)error, seen);
            /* The typed count in the status line. */
            {
                char status[64];
                snprintf(status, sizeof status, "Copies: %d", (int)n);
                cb->vtbl->IWISetStatusText(cb, status);
            }
        } else {
            snprintf(line, sizeof line, "dialog %d source=%s", (int)code, source);
        }
        Note(line);
        eui->vtbl->EUIDestroyItem(eui, proc.dialog);
    }
    eui->vtbl->EUIUnregisterGadget(eui, "SampleSwatch");
    eui->vtbl->Release(eui);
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
    if (!Same(classId, &kDialogClass))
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
    const PexClassInfo records[] = {{kDialogClass, 1, PexIID_ClassFactory, 1},
                                    {kDialogClass, 1, PexIID_IPexRegister, 1},
                                    {kDialogClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kDialogClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
