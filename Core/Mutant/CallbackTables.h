#pragma once
// The tables of the host callback interfaces: every slot after the three
// base ones starts as "not available" (the failure value, and "<name>: not
// available" on the debug sink), and the built operations replace their
// slots. The slot names come from the generated list (CallbackSlotNames.inc).

#include <cstddef>
#include <cstdint>

#include "Core/Mutant/sdk/PexSdk.h"
#include "Core/Mutant/sdk/PexShapeRecords.h"

namespace iw {

// The interfaces the application object serves, in the order of the name
// tables.
class DocMan;
class Element;
class MName;
class MStream;

// Plug-in custom data on an element (at most 1024 bytes): a general name is
// a byte blob under "IWXCD_" and the name, kept in the element's attribute
// list and so saved with the document; "note" is the note text, "SavedObj"
// a copy of an element, size 0 removes "note" and "SetName" only. Get
// copies at most size bytes (a note at most 259 characters and its
// terminator, within size).
bool SetModletCustomData(Element* element, const char* name, const void* data, int32_t size);
bool GetModletCustomData(Element* element, const char* name, void* out, int32_t size);

enum class CallbackIface : int32_t {
    kCallback,
    kIw60,
    kIw80,
    kIw81,
    kIw90,
    kIw10,
    kDbcs,
    kVersionInfo,
    kEUI,
    kFgpi,
    kCount
};

// The slot count and the name of slot n (null past the end).
size_t CallbackSlotCount(CallbackIface iface);
const char* CallbackSlotName(CallbackIface iface, size_t slot);
// Fills slots 3 .. count-1 of the table with the not-available answers: 0
// (or null), or 0x80040018 for the status-answering interfaces.
void FillNotAvailable(void* table, CallbackIface iface);

void FillCallbackDocumentSlots(IPexIwCallbackVtbl& table);
// IWISetCustomData and IWIGetCustomData (CallbackCustomData.cpp).
void FillCustomDataSlots(IPexIwCallbackVtbl& table);
// The active view's visible area and pixel size (CallbackViews.cpp).
void FillViewSlots(IPexIwCallbackVtbl& table);
// Streams, data types and new shapes for plug-in readers (CallbackFiles.cpp).
void FillFileSlots(IPexIwCallbackVtbl& table);
// A placed image's description, its rows and its data replaced
// (CallbackTiffRows.cpp).
void FillTiffRowSlots(IPexIwCallbackVtbl& table);
void FillIw80Slots(IPexIw80CallbackVtbl& table);
// The host streams and TIFFs written from rows (CallbackStreams.cpp).
void FillIw80StreamSlots(IPexIw80CallbackVtbl& table);
void FillIw90Slots(IPexIw90CallbackVtbl& table);
void FillIw60Slots(IPexIw60CallbackVtbl& table);
// The character-group walk and its reserved slots (CallbackCharGroups.cpp).
void FillIw60CharGroupSlots(IPexIw60CallbackVtbl& table);
// The East Asian attribute records (CallbackTextDbcs.cpp).
void FillDbcsSlots(IPexIwDbcsCallbackVtbl& table);
// The version 2 initialisers of those records (slots 45 and 46).
void FillIw80DbcsSlots(IPexIw80CallbackVtbl& table);
// Colours, the colour list, random numbers and the data-type lookup by name
// (CallbackColors.cpp), with the companions' colour slots, the layer and
// style names and the version information.
void FillColorSlots(IPexIwCallbackVtbl& table);
void FillIw60ColorSlots(IPexIw60CallbackVtbl& table);
void FillIw60GraphicFindSlots(IPexIw60CallbackVtbl& table);
void FillIw80ColorSlots(IPexIw80CallbackVtbl& table);
void FillIw81Slots(IPexIw81CallbackVtbl& table);
void FillVersionInfoSlots(IPexIwVersionInfoVtbl& table);
// Fills and strokes from the plug-ins' records and back, and an element's
// fill and stroke (CallbackFills.cpp).
void FillPaintSlots(IPexIwCallbackVtbl& table);
// The colours the elements use, visited and replaced
// (CallbackColorTraversal.cpp).
void FillColorTraversalSlots(IPexIwCallbackVtbl& table);
// The interface drawing routines through the host's drawing port
// (CallbackUIDrawing.cpp).
void FillUIDrawingSlots(IPexIwCallbackVtbl& table);
// The PHandle operations and the walk along a path (CallbackPHandles.cpp).
void FillPHandleSlots(IPexIwCallbackVtbl& table);
// Selections, conversion to paths, contents and undo
// (CallbackSelection.cpp).
void FillSelectionSlots(IPexIwCallbackVtbl& table);
// Path points as triples, path flags and the path builder (CallbackPaths.cpp).
void FillPathSlots(IPexIwCallbackVtbl& table);
// Blends made by plug-ins (CallbackBlends.cpp).
void FillBlendSlots(IPexIwCallbackVtbl& table);
void FillIw80BlendSlots(IPexIw80CallbackVtbl& table);
void FillIw60PaintSlots(IPexIw60CallbackVtbl& table);
void FillIw80PaintSlots(IPexIw80CallbackVtbl& table);
void FillIw10Slots(IPexIw10CallbackVtbl& table);
// Layers, pages, guides, drawing, placed graphics and the Iw90 operations
// (CallbackLayers.cpp, CallbackDraw.cpp, CallbackIw90.cpp).
void FillLayerSlots(IPexIwCallbackVtbl& table);
void FillDrawSlots(IPexIwCallbackVtbl& table);
void FillIw60DrawSlots(IPexIw60CallbackVtbl& table);
void FillIw80DrawSlots(IPexIw80CallbackVtbl& table);
void FillIw90LayerSlots(IPexIw90CallbackVtbl& table);
void FillIw90OperationSlots(IPexIw90CallbackVtbl& table);
// Text content, stories, lines, blocks and the editing state
// (CallbackText.cpp).
void FillTextSlots(IPexIwCallbackVtbl& table);
// Character and paragraph attributes and colours of text, read side
// (CallbackTextAttrs.cpp).
void FillTextAttrSlots(IPexIwCallbackVtbl& table);
// Character data on ranges of characters (CallbackText.cpp).
void FillIw60TextSlots(IPexIw60CallbackVtbl& table);
// Fonts found, named, measured and compared (CallbackFonts.cpp).
void FillIw60FontSlots(IPexIw60CallbackVtbl& table);
// Named byte blocks kept with a document and its file information
// (CallbackDocData.cpp).
void FillIw60DocDataSlots(IPexIw60CallbackVtbl& table);
// A document entry's name is 1 to 128 characters; its bytes at most the
// budget below (a plug-in's length above it is refused, nothing read).
inline constexpr size_t kMaxCustomDataName = 128;
inline constexpr int32_t kMaxCustomDataBytes = 64 * 1024 * 1024;
// The interned key "IWX_QuibData_" + name; null for an empty name or one
// longer than kMaxCustomDataName.
MName* CbkMakeCustomDataKey(const char* name);
// A document's file state for plug-ins (CallbackViews.cpp): a signed 16-bit
// target resolution at offset 4 of the record, 1 at 6 when the document's
// source and save file are one, 1 at 7 for unsaved changes (other bytes are
// left as the plug-in gave them); the save file's path, at most 259
// characters and the terminator. Either output may be null.
bool CbkFillDocFileInfo(DocMan* document, char* path, void* record);

// The stream a plug-in passed, when it is a live host stream; else null, with
// "<name>: Invalid stream passed in." on the debug sink (CallbackFiles.cpp).
MStream* CbkCheckStream(void* stream, const char* name);

// Whole documents: the clipboard and the open documents
// (CallbackDocuments.cpp), output options, export and printing
// (CallbackOutput.cpp), hidden documents, files, ruler origins and updates
// (CallbackDocumentsHidden.cpp).
void FillDocumentFileSlots(IPexIwCallbackVtbl& table);
void FillOutputSlots(IPexIw60CallbackVtbl& table);
void FillHiddenDocumentSlots(IPexIw80CallbackVtbl& table);
// Generated groups and arrowheads (CallbackArrows.cpp); arcs, run-around,
// zooming and the mouse button (CallbackArcs.cpp); IPTC data, brushes and
// window menu items (CallbackIptc.cpp).
void FillIw60ArrowSlots(IPexIw60CallbackVtbl& table);
void FillIw80ArrowSlots(IPexIw80CallbackVtbl& table);
void FillIw80ArcSlots(IPexIw80CallbackVtbl& table);
void FillIw10IptcSlots(IPexIw10CallbackVtbl& table);
// The records of an elliptical arc inscribed in the rectangle (as
// IWIGetArcPath writes them; out holds PEX_ARC_MAX_TRIPLES): the count.
int32_t ComputeArcTriples(const PexFixedRect& rect, int32_t start, int32_t sweep, PexArcTriple* out, int32_t flags);

// The file-dialog filter lists of the readable and writable data types
// (CallbackFgpi.cpp).
void FillFgpiSlots(IPexFgpiVtbl& table);

// The dialog layer (Win/Framework, above this folder) fills the IPexEUI
// slots; the program installs it at start-up. Until then, and for the
// slots it leaves, every slot answers as not available. Interface objects
// made before the installation see the filled slots too.
using EuiSlotFiller = void (*)(IPexEUIVtbl& table);
void SetEuiSlotFiller(EuiSlotFiller filler);

}  // namespace iw
