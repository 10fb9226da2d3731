/* A plug-in panel that shows a thumbnail of the document the plug-in draws
 * itself: one menu item "Document Thumbnail" in the category "Sample
 * Panels". The item opens a modeless panel with a gadget ("SampleThumb")
 * and a "Refresh" button. The gadget asks the host to draw the document's
 * first page (IWIDraw, style 1) into the plug-in's own pixels, scaled to
 * fit, and copies the pixels onto its item through the host's drawing port
 * in runs of one colour. The item also reads the document's structure
 * through the layer and page operations. The open panel has an item
 * "Document Thumbnail..." in the Window menu (IWISetWindowMenuItem), checked
 * while it shows, which hides and shows it; closing the panel removes it.
 *
 * When IW_SAMPLE_MARKER names a file, each drawing appends "thumbnail
 * <width>x<height> inked <n>" (n: pixels that are not white), and the item
 * first appends "layers <count> current <index> pages <count> page <x0>
 * <y0> <x1> <y1>" (whole points). With IW_SAMPLE_PANEL_AUTO set the item
 * draws the thumbnail once without opening the panel.
 * Written against the SDK headers only (C99). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stdint.h>

#include "Core/Mutant/sdk/PexCPGraf.h"
#include "Core/Mutant/sdk/PexSdk.h"
#include "Core/Mutant/sdk/PexUiProc.h"

#define EXPORT __attribute__((visibility("default")))

PEX_GUID(kThumbClass, 0x5A3B1E00, 0x0003, 0x0001, 0x54, 0x48, 0x55, 0x4D, 0x42, 0x50, 0x4E, 0x4C);

enum { kThumbId = 21, kRefreshId = 22 };
enum { kHit = 1045, kPaint = 1041, kMayClose = 1048 };
enum { kThumbWidth = 240, kThumbHeight = 180 };

#include "PluginObject.h"

static PexResult Register(IPexRegister* self, IPexCache* cache, IPexDictionary* classDictionary) {
    IPexDictionary* entry = NULL;
    PexResult r = cache->vtbl->AddRegistryEntry(cache, classDictionary, &kThumbClass, &PexIID_IPexIwMenuItem, &entry);
    (void)self;
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Sample Panels", 0, "IPex_Item_Category");
    if (r == 0)
        r = entry->vtbl->Put(entry, PEX_TYPE_STRING, "Document Thumbnail", 0, "IPex_Item_Name");
    return r;
}
static const IPexRegisterVtbl kRegisterVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, Register};

static PexResult InitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    (void)self;
    (void)entry;
    return 0;
}
static const IPexInitFromDictVtbl kInitVtbl = {(void*)ObjQuery, (void*)ObjAddRef, (void*)ObjRelease, InitFromDict};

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

/* The panel: one for the library's life, with the callback interfaces it
 * holds while it is open. */
typedef struct Panel {
    IPexUiProc iface;
    IPexUiProc gadget;
    IPexIwCallback* cb;
    IPexEUI* eui;
    PexWindow dialog;
    uint32_t pixels[kThumbWidth * kThumbHeight];
} Panel;
static Panel gPanel;

/* The first page (or a letter page at the origin) drawn into the panel's
 * pixels, white behind, centred and scaled to fit with a margin of 4
 * pixels. Answers the number of pixels that are not white, -1 when the
 * host refused. */
static int32_t Render(Panel* p, int32_t width, int32_t height) {
    PexPageInfo page = {0, 0, 0, 612 << 16, 792 << 16, 0};
    PexDrawTarget target;
    PexDrawRecord record;
    double sx, sy, scale, pageW, pageH, left, top;
    int32_t i, inked = 0;
    for (i = 0; i < width * height; ++i)
        p->pixels[i] = 0xFFFFFFFFu;
    if (p->cb->vtbl->IWIGetPageCount(p->cb) > 0)
        p->cb->vtbl->IWIGetPageRect(p->cb, 0, &page);
    pageW = (page.x1 - page.x0) / 65536.0;
    pageH = (page.y1 - page.y0) / 65536.0;
    sx = (width - 8) / pageW;
    sy = (height - 8) / pageH;
    scale = sx < sy ? sx : sy;
    left = (width - pageW * scale) / 2;
    top = (height - pageH * scale) / 2;
    memset(&target, 0, sizeof target);
    target.width = width;
    target.height = height;
    target.rowBytes = width * 4;
    target.format = PEX_PIXELS_ARGB32;
    target.pixels = (uint8_t*)p->pixels;
    target.resolution = 72;
    memset(&record, 0, sizeof record);
    record.version = 0;
    record.target = &target;
    record.canvasRight = width;
    record.canvasBottom = height;
    /* Document y grows upwards, the pixels' downwards: the page's top-left
     * corner lands at (left, top). */
    record.matrix.a = (int32_t)(scale * 65536);
    record.matrix.d = (int32_t)(-scale * 65536);
    record.matrix.tx = (int32_t)((left - page.x0 / 65536.0 * scale) * 65536);
    record.matrix.ty = (int32_t)((top + page.y1 / 65536.0 * scale) * 65536);
    record.style = PEX_DRAW_PRINT;
    record.styleFlag = 1;
    if (!p->cb->vtbl->IWIDraw(p->cb, &record))
        return -1;
    for (i = 0; i < width * height; ++i)
        if ((p->pixels[i] & 0xFFFFFF) != 0xFFFFFF)
            ++inked;
    return inked;
}

static void LogThumbnail(int32_t width, int32_t height, int32_t inked) {
    char line[80];
    snprintf(line, sizeof line, "thumbnail %dx%d inked %d", (int)width, (int)height, (int)inked);
    Note(line);
}

/* The pixels copied onto the gadget's item, row by row in runs of one
 * colour, inside a grey frame. */
static void DrawGadget(Panel* p, PexWindow item) {
    IPexCPGraf* port = (IPexCPGraf*)p->cb->vtbl->IWIGetCPGraf(p->cb);
    PexRect32 r;
    int32_t inked, x, y;
    if (!port)
        return;
    p->eui->vtbl->EUIBeginItemDraw(p->eui, item);
    if (port->vtbl->CPGetNativePort(port)) {
        port->vtbl->CPGetPortRect(port, &r);
        inked = Render(p, kThumbWidth, kThumbHeight);
        LogThumbnail(kThumbWidth, kThumbHeight, inked);
        for (y = 0; y < kThumbHeight && y < r.bottom - r.top; ++y) {
            const uint32_t* row = p->pixels + y * kThumbWidth;
            for (x = 0; x < kThumbWidth && x < r.right - r.left;) {
                int32_t end = x + 1;
                PexRect32 run;
                while (end < kThumbWidth && end < r.right - r.left && row[end] == row[x])
                    ++end;
                port->vtbl->CPSetForeColor(port, 1,
                                           port->vtbl->CPMakeColor(port, (row[x] >> 16) & 0xFF, (row[x] >> 8) & 0xFF,
                                                                   row[x] & 0xFF));
                run.left = r.left + x;
                run.top = r.top + y;
                run.right = r.left + end;
                run.bottom = r.top + y + 1;
                port->vtbl->CPFillRect(port, &run);
                x = end;
            }
        }
        port->vtbl->CPSetForeColor(port, 1, port->vtbl->CPMakeGray(port, 50 << 16));
        port->vtbl->CPFrameRect(port, &r);
    }
    p->eui->vtbl->EUIEndItemDraw(p->eui, item);
    port->vtbl->Release(port);
}

static PexResult ProcQuery(IPexUiProc* self, const PexGuid* iid, void** out) {
    if (Same(iid, &PexIID_IPexUnknown) || Same(iid, &PexIID_IPexUiProc)) {
        *out = self;
        return 0;
    }
    *out = NULL;
    return PEX_E_NOINTERFACE;
}
/* Static objects: counting is not needed. */
static uint32_t ProcAddRef(IPexUiProc* self) {
    (void)self;
    return 1;
}
static uint32_t ProcRelease(IPexUiProc* self) {
    (void)self;
    return 1;
}
static intptr_t ProcInitNothing(IPexUiProc* self, void* record) {
    (void)self;
    (void)record;
    return 0;
}

/* The panel's item in the Window menu: added (show 1) checked while the
 * panel shows, and choosing it shows or hides the panel; removed (show 0)
 * when the panel goes. */
static void SetWindowItem(IPexIwCallback* cb, uint32_t dialog, int32_t show, int32_t check) {
    IPexIw10Callback* iw10 = NULL;
    if (cb->vtbl->QueryInterface(cb, &PexIID_IPexIw10Callback, (void**)&iw10) == 0 && iw10) {
        const PexWindowMenuItem item = {"Window", NULL, "Document Thumbnail", 0};
        PexResult r = iw10->vtbl->IWISetWindowMenuItem(iw10, show, check, (void*)(uintptr_t)dialog, &item);
        char line[64];
        snprintf(line, sizeof line, "window menu item %s %s", show ? "set" : "removed", r == 0 ? "done" : "failed");
        Note(line);
        iw10->vtbl->Release(iw10);
    }
}

static void ClosePanel(Panel* p) {
    if (!p->dialog)
        return;
    SetWindowItem(p->cb, p->dialog, 0, 0);
    p->eui->vtbl->EUICloseModeless(p->eui, p->dialog);
    p->eui->vtbl->EUIDestroyItem(p->eui, p->dialog);
    p->dialog = 0;
    p->eui->vtbl->EUIUnregisterGadget(p->eui, "SampleThumb");
    p->eui->vtbl->Release(p->eui);
    p->cb->vtbl->Release(p->cb);
    p->eui = NULL;
    p->cb = NULL;
}

static intptr_t PanelEvent(IPexUiProc* self, uint32_t window, int32_t code, intptr_t first, intptr_t second) {
    Panel* p = &gPanel;
    (void)self;
    (void)first;
    if (!p->dialog || window != p->dialog)
        return 0;
    if (code == kHit && second == kRefreshId)
        DrawGadget(p, p->eui->vtbl->EUIGetItem(p->eui, p->dialog, kThumbId));
    else if (code == kMayClose)
        ClosePanel(p);
    return 0;
}
static const IPexUiProcVtbl kPanelVtbl = {ProcQuery, ProcAddRef, ProcRelease, ProcInitNothing, PanelEvent};

static intptr_t GadgetEvent(IPexUiProc* self, uint32_t window, int32_t code, intptr_t first, intptr_t second) {
    (void)self;
    (void)first;
    (void)second;
    if (code == kPaint && gPanel.dialog)
        DrawGadget(&gPanel, window);
    return 0;
}
static const IPexUiProcVtbl kGadgetVtbl = {ProcQuery, ProcAddRef, ProcRelease, ProcInitNothing, GadgetEvent};

static void LogStructure(IPexIwCallback* cb) {
    PexPageInfo page = {0, 0, 0, 0, 0, 0};
    char line[200];
    int32_t pages = cb->vtbl->IWIGetPageCount(cb);
    if (pages > 0)
        cb->vtbl->IWIGetPageRect(cb, 0, &page);
    snprintf(line, sizeof line, "layers %d current %d pages %d page %d %d %d %d", (int)cb->vtbl->IWIGetLayerCount(cb),
             (int)cb->vtbl->IWIGetCurrentLayer(cb), (int)pages, (int)(page.x0 >> 16), (int)(page.y0 >> 16),
             (int)(page.x1 >> 16), (int)(page.y1 >> 16));
    Note(line);
}

static PexResult Invoke(IPexIwMenuItem* self, int32_t repeat) {
    PexInstanceHeader* owner = ((Obj*)self)->owner;
    IPexCallback* host = owner->callback;
    IPexIwCallback* cb = NULL;
    IPexEUI* eui = NULL;
    Panel* p = &gPanel;
    (void)repeat;
    if (!host || host->vtbl->QueryInterface(host, &PexIID_IPexIwCallback, (void**)&cb) != 0 || !cb)
        return PEX_E_MISSING;
    LogStructure(cb);
    if (getenv("IW_SAMPLE_PANEL_AUTO")) {
        IPexIwCallback* held = p->cb;
        p->cb = cb;
        LogThumbnail(kThumbWidth, kThumbHeight, Render(p, kThumbWidth, kThumbHeight));
        p->cb = held;
        cb->vtbl->Release(cb);
        return 0;
    }
    if (p->dialog) {
        /* Open already: shown and brought up to date. */
        p->eui->vtbl->EUIShowItem(p->eui, p->dialog, 1);
        SetWindowItem(cb, p->dialog, 1, 1);
        DrawGadget(p, p->eui->vtbl->EUIGetItem(p->eui, p->dialog, kThumbId));
        cb->vtbl->Release(cb);
        return 0;
    }
    if (cb->vtbl->QueryInterface(cb, &PexIID_IPexEUI, (void**)&eui) != 0 || !eui) {
        cb->vtbl->Release(cb);
        return PEX_E_MISSING;
    }
    p->iface.vtbl = &kPanelVtbl;
    p->gadget.vtbl = &kGadgetVtbl;
    p->cb = cb;
    p->eui = eui;
    eui->vtbl->EUIRegisterGadget(eui, "SampleThumb", (IPexUnknown*)&p->gadget);
    {
        const PexRect32 frame = {60, 60, 60 + kThumbWidth + 24, 60 + kThumbHeight + 64};
        const PexRect32 thumb = {12, 12, 12 + kThumbWidth, 12 + kThumbHeight};
        const PexRect32 button = {12, kThumbHeight + 22, 112, kThumbHeight + 46};
        p->dialog = eui->vtbl->EUICreateItem(eui, 0, 0, 18, &frame, "Thumbnail", "", 0);
        if (!p->dialog) {
            eui->vtbl->EUIUnregisterGadget(eui, "SampleThumb");
            eui->vtbl->Release(eui);
            cb->vtbl->Release(cb);
            p->eui = NULL;
            p->cb = NULL;
            return PEX_E_FAILED;
        }
        eui->vtbl->EUICreateItem(eui, p->dialog, kThumbId, 16, &thumb, "", "SampleThumb", 0);
        eui->vtbl->EUICreateItem(eui, p->dialog, kRefreshId, 2, &button, "Refresh", "", 0);
    }
    eui->vtbl->EUISetItemString(eui, p->dialog, 0, "Thumbnail");
    eui->vtbl->EUIOpenModeless(eui, p->dialog, (IPexUnknown*)&p->iface);
    eui->vtbl->EUIShowItem(eui, p->dialog, 1);
    SetWindowItem(cb, p->dialog, 1, 1);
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
    if (!Same(classId, &kThumbClass))
        return PEX_E_CLASSNOTREG;
    *instanceSize = sizeof(PexInstanceHeader);
    *constructor = Construct;
    *destructor = Destruct;
    return 0;
}

/* The panel's objects live in the library: it stays while the panel is
 * open. */
EXPORT PexResult DllCanUnloadNow(void) {
    return gPanel.dialog ? 1 : 0;
}

EXPORT PexResult DllGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    const PexClassInfo records[] = {{kThumbClass, 1, PexIID_ClassFactory, 1},
                                    {kThumbClass, 1, PexIID_IPexRegister, 1},
                                    {kThumbClass, 1, PexIID_IPexIwMenuItem, 1},
                                    {kThumbClass, 1, PexIID_IPexInitFromDict, 1},
                                    {{0, 0, 0, {0}}, 0, {0, 0, 0, {0}}, 0}};
    PexClassInfo* info = (PexClassInfo*)allocator->vtbl->Alloc(allocator, sizeof records);
    if (!info)
        return PEX_E_OUTOFMEMORY;
    memcpy(info, records, sizeof records);
    *out = info;
    return 0;
}
