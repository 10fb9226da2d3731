#!/usr/bin/env python3
"""Writes the plug-in callback tables from tests/data/mutant/callback_slots.txt.

Outputs Core/Mutant/sdk/PexCallbacks.h (the C tables plug-ins compile
against) and Core/Mutant/CallbackSlotNames.inc (the host's table of slot
names). Slots listed in SIGNATURES get their C type; every other slot is a
PexAnySlot under its name. Run from the source tree's root after changing
the list or the signatures."""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LIST = ROOT / "tests/data/mutant/callback_slots.txt"

H = "ElemHandle"
P = "const PexFixedPoint*"
SIGNATURES = {
    "IPexIwCallback": {
        "IWIAddNotifier": ("int32_t", "IPexUnknown* listener, const char* key"),
        "IWIRemoveNotifier": ("int32_t", "IPexUnknown* listener, const char* key"),
        "IWIToolSetCursor": ("void", "IPexDictionary* tool, void* cursor"),
        "IWIGetActiveModletTool": ("void*", ""),
        "IWISetActiveTool": ("void", "IPexDictionary* tool"),
        "IWIGetIndString": ("int32_t", "void* module, const char* name, int32_t index, char* buffer"),
        "IWILoadCursor": ("void*", "void* module, const char* name"),
        "IWIGetCPGraf": ("void*", ""),
        "IWIShowPanel": ("void", "void* color"),
        "IWIViewHitElem": (H, f"{P} point"),
        "IWIElemMeasure": ("int32_t", "void* color, PexFixedPoint* point"),
        "IWIDialogAlert": ("void", "const char* text, void* window, int32_t add"),
        "IWIGetStdCategory": ("int32_t", "int32_t number, char* buffer"),
        "IWITrackMoveTo": ("void", f"{P} point"),
        "IWITrackLineTo": ("void", f"{P} point"),
        "IWITrackCurveTo": ("void", f"{P} c1, {P} c2, {P} end"),
        "IWITrackClosePath": ("void", ""),
        "IWITrackDrawRect": ("void", f"{P} anchor, {P} point, PexFixedPoint* out"),
        "IWITrackStroke": ("void", ""),
        "IWITrackFill": ("void", "void* paint"),
        "IWIUpdateScreen": ("void", ""),
        "IWIBeginCommand": ("int32_t", "const char* name"),
        "IWINewBlend": (H, f"{H} first, int32_t firstStart, {H} second, int32_t secondStart, int32_t steps"),
        "IWICmdDeleteElem": ("int32_t", f"{H} element"),
        "IWICmdInsertElem": ("int32_t", f"{H} element"),
        "IWICmdInsertElemAt": ("int32_t", f"{H} element, {H} target, int32_t before, int32_t inside"),
        "IWICmdReorderElemAt": ("int32_t", f"{H} element, {H} target, int32_t before, int32_t inside"),
        "IWICmdReplaceCurrentElem": ("int32_t", f"{H} changed"),
        "IWIEndCommand": ("void", ""),
        "IWIAbortCommand": ("void", ""),
        "IWICopyElement": (H, f"{H} element"),
        "IWIBeginElemTraversal": ("int32_t", "int32_t selectedOnly, int32_t intoGroups"),
        "IWINextElem": (H, ""),
        "IWIEndElemTraversal": ("int32_t", ""),
        "IWIElemBBox": ("int32_t", f"{H} element, PexFixedPoint* topLeft, PexFixedPoint* bottomRight"),
        "IWIElemType": ("int32_t", f"{H} element"),
        "IWITranslate": ("int32_t", f"{H} element, {P} offset"),
        "IWIScale": ("int32_t", f"{H} element, {P} centre, int32_t xFactor, int32_t yFactor"),
        "IWIRotate": ("int32_t", f"{H} element, {P} centre, int32_t degrees"),
        "IWIMatrix": ("int32_t", f"{H} element, const PexFixedMatrix* matrix"),
        "IWIGetTagBool": ("int32_t", f"{H} element, int32_t tag"),
        "IWIGetTagInt": ("int32_t", f"{H} element, int32_t tag"),
        "IWIGetTagFixed": ("int32_t", f"{H} element, int32_t tag"),
        "IWIGetTagObject": (H, f"{H} element, int32_t tag"),
        "IWICopyAttrs": ("int32_t", f"{H} source, {H} target"),
        "IWIPutTagObject": ("void", f"{H} element, int32_t tag, {H} object"),
        "IWIInsertGroupedElem": ("int32_t", f"{H} element"),
        "IWINewGroupFromGrouped": (H, ""),
        "IWINewGroup": (H, "int32_t identity"),
        "IWIPutTagBool": ("void", f"{H} element, int32_t tag, int32_t value"),
        "IWIPutTagInt": ("void", f"{H} element, int32_t tag, int32_t value"),
        "IWIPutTagFixed": ("void", f"{H} element, int32_t tag, int32_t value"),
        "IWIGetLayerFirstElem": (H, "int32_t layer"),
        "IWIGetElemPriorSibling": (H, f"{H} element"),
        "IWIGetElemSibling": (H, f"{H} element"),
        "IWIGetElemFirstChild": (H, f"{H} element"),
        "IWIGetElemLayer": ("int32_t", f"{H} element"),
        "IWIGetElemParent": (H, f"{H} element"),
        "IWIStrToNum": ("const char*", "const char* text, int32_t* number"),
        "IWINumToStr": ("char*", "int32_t number, char* buffer"),
        "IWIDebugPrintf": ("void", "const char* format, ..."),
        "IWISetStatusText": ("void", "const char* text"),
        "IWIFindElemAtPoint": (H, "const PexFixedPoint* point"),
        "IWIGetPickDistance": (H, "const PexFixedPoint* point, int32_t exact, int32_t flagA, int32_t flagB, "
                                  "int32_t flagC"),
        "IWIGetDocPrefs": ("int32_t", "char* path, void* record"),
        "IWIGetViewRect": ("int32_t", "PexFixedPoint* topLeft, PexFixedPoint* bottomRight"),
        "IWISetViewRect": ("int32_t", ""),
        "IWIUnitToString": ("void", "int32_t value, int32_t axis, char* buffer"),
        "IWIStringToUnit": ("int32_t", "const char* text, int32_t axis"),
        "IWIFixedToString": ("void", "int32_t value, int32_t decimals, char* buffer"),
        "IWIStringToFixed": ("int32_t", "char* text"),
        "IWIGetUnitName": ("int32_t", "char* buffer"),
        "IWISetCustomData": ("int32_t", f"{H} element, const char* name, const void* data, int32_t size"),
        "IWIGetCustomData": ("int32_t", f"{H} element, const char* name, void* data, int32_t size"),
        "IWIElemIsContentsOrTile": ("int32_t", f"{H} element"),
        "IWIElemGetFlags": ("int32_t", f"{H} element"),
        "IWIElemSetFlags": ("int32_t", f"{H} element, int32_t flags"),
        "IWIGetPart": ("int32_t", "int32_t part"),
        "IWINewCMYKColor": ("void*", "int32_t c, int32_t m, int32_t y, int32_t k"),
        "IWINewSpotColor": ("void*", "int32_t c, int32_t m, int32_t y, int32_t k"),
        "IWIColorListCount": ("int32_t", ""),
        "IWIColorListGetNth": ("void*", "int32_t index"),
        "IWIColorListModify": ("int32_t", "int32_t index, void* color"),
        "IWIColorListAdd": ("void*", "void* color, int32_t index, const char* name"),
        "IWIColorListMove": ("int32_t", "int32_t from, int32_t to"),
        "IWIColorGetCMYK": ("int32_t", "void* color, int32_t* c, int32_t* m, int32_t* y, int32_t* k"),
        "IWIColorGetFlags": ("int32_t", "void* color"),
        "IWIColorGetName": ("int32_t", "void* color, char* buffer, int32_t length"),
        "IWIGetStdColor": ("void*", "int32_t kind"),
        "IWIColorsEqual": ("int32_t", "void* color1, void* color2, int32_t tolerance, int32_t checkKind"),
        "IWINewTintColor": ("void*", "void* base, int32_t tint"),
        "IWITintColorInfo": ("int32_t", "void* color, void** base, int32_t* tint"),
        "IWIColorGetDisplayRGB": ("int32_t", "void* color, uint16_t* r, uint16_t* g, uint16_t* b"),
        "IWIFindDataType_229": ("void*", "const char* name"),
        "IWIRandom": ("int32_t", "int32_t* seed"),
        "IWIRandomNormal": ("int32_t", "int32_t* seed"),
        "IWIBeginColorTraversal": ("int32_t", "int32_t selectedOnly"),
        "IWINextColor": ("void*", "int32_t* newElement"),
        "IWIReplaceCurrentColor": ("int32_t", "void* color"),
        "IWIEndColorTraversal": ("int32_t", ""),
        "IWIDrawBevelBox": ("void", "void* port, const PexRect32* rect, int32_t fill, int32_t depth, int32_t shadow, "
                                    "int32_t shrink"),
        "IWIDrawEtchedLine": ("void", "void* port, int32_t x0, int32_t y0, int32_t x1, int32_t y1"),
        "IWIDrawIconFrame": ("void", "void* port, void* icon, const PexRect32* rect, int32_t inset"),
        "IWITileIcon": ("void", "void* port, void* icon, const PexRect32* rect, const PexRect32* clip, "
                                "int32_t horizontal"),
        "IWIIsColorPort": ("int32_t", "void* port, int32_t device, int32_t flag"),
        "IWIGetUIColor": ("uint32_t", "int32_t kind, int32_t setPen"),
        "IWIDrawButtonFrame": ("void", "void* port, void* content, const PexRect32* rect, const PexRect32* clip, "
                                       "int32_t pressed, int32_t bevelled, int32_t argument"),
        "IWIFillGet": ("void*", f"{H} element, int32_t* found"),
        "IWIFillGetType": ("int32_t", "void* fill"),
        "IWIFillSet": ("int32_t", f"{H} element, void* fill"),
        "IWIStrokeGet": ("void*", f"{H} element, int32_t* found"),
        "IWIStrokeGetType": ("int32_t", "void* stroke"),
        "IWIStrokeSet": ("int32_t", f"{H} element, void* stroke"),
        "IWINewBasicFill": ("void*", "const PexBasicFillRec* record"),
        "IWINewBasicStroke": ("void*", "const PexBasicStrokeRec* record"),
        "IWINewGradFill": ("void*", "const PexGradFillRec* record"),
        "IWINewPatternFill": ("void*", "const PexPatternFillRec* record"),
        "IWINewPatternStroke": ("void*", "const PexPatternStrokeRec* record"),
        "IWINewPsFill": ("void*", "void* color, const char* postscript"),
        "IWINewPsStroke": ("void*", "void* color, int32_t width, const char* postscript"),
        "IWINewRadialFill": ("void*", "const PexRadialFillRec* record"),
        "IWIGetBasicFillRec": ("int32_t", "PexBasicFillRec* record, void* fill"),
        "IWIGetBasicStrokeRec": ("int32_t", "PexBasicStrokeRec* record, void* stroke"),
        "IWIGetGradFillRec": ("int32_t", "PexGradFillRec* record, void* fill"),
        "IWIGetPatternFillRec": ("int32_t", "PexPatternFillRec* record, void* fill"),
        "IWIGetPatternStrokeRec": ("int32_t", "PexPatternStrokeRec* record, void* stroke"),
        "IWIGetRadialFillRec": ("int32_t", "PexRadialFillRec* record, void* fill"),
        "IWIInitBasicFillRec": ("int32_t", "PexBasicFillRec* record"),
        "IWIInitBasicStrokeRec": ("int32_t", "PexBasicStrokeRec* record"),
        "IWIInitGradFillRec": ("int32_t", "PexGradFillRec* record"),
        "IWIInitPatternFillRec": ("int32_t", "PexPatternFillRec* record"),
        "IWIInitPatternStrokeRec": ("int32_t", "PexPatternStrokeRec* record"),
        "IWIInitRadialFillRec": ("int32_t", "PexRadialFillRec* record"),
        "IWIImportGetMatrix": ("int32_t", f"{H} element, PexFixedMatrix* matrix"),
        "IWIImportGetRect": ("int32_t", f"{H} element, PexFixedPoint* topLeft, PexFixedPoint* bottomRight"),
        # pixel access to placed images
        "IWIGetPixelAccess": ("void*", f"{H} element"),
        "IWIGetTiffInfo": ("int32_t", f"{H} element, void* info"),
        "IWIOpenTiffRowData": ("int32_t", f"{H} element, int32_t row, uint8_t** planes"),
        "IWICloseTiffRowData": ("int32_t", f"{H} element, int32_t ignored, uint8_t** planes"),
        "IWIStreamRead": ("int32_t", "void* stream, int32_t* count, void* buffer"),
        "IWIStreamWrite": ("int32_t", "void* stream, int32_t* count, const void* buffer"),
        "IWIStreamGetPos": ("int32_t", "void* stream, int32_t* size"),
        "IWIStreamTell": ("int32_t", "void* stream, int32_t* position"),
        "IWIStreamSeek": ("int32_t", "void* stream, int32_t position"),
        "IWINewDataType": ("void*", "const char* name, const char* description, int32_t codeA, int32_t word, "
                                    "const char* extension"),
        "IWIFindDataType": ("void*", "const char* name, const char* description"),
        "IWIAddMatchData": ("int32_t", "void* dataType, int32_t codeA, const char* extension"),
        "IWINewRect": (H, f"{P} topLeft, {P} bottomRight, int32_t radius"),
        "IWINewOval": (H, f"{P} topLeft, {P} bottomRight"),
        "IWIViewScroll": ("int32_t", "void* color, const PexFixedPoint* point"),
        "IWIShowPanel": ("void", "void* color"),
        "IWIViewHitElem": (H, "const PexFixedPoint* point"),
        "IWIElemMeasure": ("int32_t", "void* color, PexFixedPoint* point"),
        "IWIFindPart": ("int32_t", f"{H} element, const PexFixedPoint* point, int32_t usePickDistance, "
                                   "int32_t* part, int32_t* parameter"),
        "IWIGetPartLocation": ("int32_t", f"{H} element, int32_t part, int32_t parameter, PexFixedPoint* point"),
        "IWIElemPathForAll": ("int32_t", f"{H} element, const PexFixedMatrix* matrix, void* user, "
                                         "PexPathMoveToProc moveTo, PexPathLineToProc lineTo, "
                                         "PexPathCurveToProc curveTo, PexPathCloseProc closePath"),
        "IWIElemDrawBBox": ("int32_t", f"{H} element, PexFixedPoint* topLeft, PexFixedPoint* bottomRight"),
        "IWIElemBBoxEx": ("int32_t", f"{H} element, const PexFixedMatrix* matrix, PexFixedPoint* topLeft, "
                                     "PexFixedPoint* bottomRight"),
        "IWIReservedSlot3": ("void", "IPexDictionary* item"),
        "IWIShowPanel": ("void", "void* color"),
        "IWIViewHitElem": (H, f"{P} point"),
        "IWIElemMeasure": ("int32_t", "void* color, PexFixedPoint* point"),
        "IWIElemToPHandle": ("PexPHandle", f"{H} element"),
        "IWIPHandleToElem": (H, "PexPHandle path"),
        "IWIPHandleFree": ("void", "PexPHandle path"),
        "IWIPHandleOrient": ("PexPHandle", "PexPHandle path"),
        "IWIPHandleInset": ("PexPHandle", "PexPHandle path, int32_t distance, int32_t join, int32_t miterLimit"),
        "IWIPHandleExpandStroke": ("PexPHandle", "PexPHandle path, int32_t width, int32_t join, "
                                                 "int32_t miterLimit, int32_t cap"),
        "IWIPHandleUnion": ("PexPHandle", "PexPHandle a, PexPHandle b"),
        "IWIPHandleIntersect": ("PexPHandle", "PexPHandle a, PexPHandle b"),
        "IWIPHandleRemoveOverlap": ("PexPHandle", "PexPHandle path"),
        "IWIPHandleReverse": ("PexPHandle", "PexPHandle path"),
        "IWIPHandleSimplify": ("PexPHandle", "PexPHandle path"),
        "IWIPHandleTransform": ("PexPHandle", "PexPHandle path, int32_t tolerance, int32_t cornerAngle, "
                                              "int32_t density, int32_t keepXExtremes, int32_t keepYExtremes"),
        "IWIPHandlePunch": ("PexPHandle", "PexPHandle cutter, PexPHandle path"),
        "IWIPHandleForAll": ("int32_t", "PexPHandle path, const PexFixedMatrix* matrix, void* user, "
                                        "PexPathMoveToProc moveTo, PexPathLineToProc lineTo, "
                                        "PexPathCurveToProc curveTo, PexPathCloseProc closePath"),
        "IWIPHandleSplit": ("PexPHandle", "PexPHandle path, const PexSplitParams* params, int32_t everyAnchor"),
        "IWIRectToBoundary": ("void", f"{P} corner, {P} opposite, PexRectBoundary* out"),
        "IWIPHandleMatchMatrix": ("int32_t", "PexPHandle a, PexPHandle b, int32_t general, PexFixedMatrix* out"),
        "IWIPHandleAddPoints": ("PexPHandle", "PexPHandle path, PexPHandle other"),
        "IWIPHandleDuplicate": ("PexPHandle", "PexPHandle path"),
        "IWIPHandleGetBounds": ("int32_t", "PexPHandle path, PexFixedPoint* minPoint, PexFixedPoint* maxPoint"),
        "IWIPHandleIsEmpty": ("int32_t", "PexPHandle path"),
        "IWIPHandleSetEvenOdd": ("void", "PexPHandle path, int32_t evenOdd"),
        "IWIOGetPointOnStroke": ("void", f"int32_t part, PexFixedPoint* point, {H} element, PexFixedPoint* tangent"),
        "IWIInitAlongAPath": ("int32_t", f"{H} element"),
        "IWIAlongAPathLength": ("int32_t", ""),
        "IWIAlongAPathGetPoint": ("int32_t", "PexFixedMatrix* out, int32_t distance, int32_t kind"),
        # Layers, pages, guides, drawing and placed graphics (CallbackLayers.cpp, CallbackDraw.cpp).
        "IWIGetCurrentLayer": ("int32_t", ""),
        "IWIGetLayerCount": ("int32_t", ""),
        "IWINewLayer": ("int32_t", "int32_t index, const char* name"),
        "IWISetCurrentLayer": ("int32_t", "int32_t index"),
        "IWIGetLayerFlags": ("int32_t", "int32_t index"),
        "IWISetLayerFlags": ("int32_t", "int32_t index, int32_t visible, int32_t locked"),
        "IWIGetLayerName": ("int32_t", "int32_t index, char* buffer, int32_t length"),
        "IWIGetPageCount": ("int32_t", ""),
        "IWIGetCurrentPage": ("int32_t", ""),
        "IWIGetPageRect": ("int32_t", "int32_t index, PexPageInfo* info"),
        "IWINewPage": ("int32_t", "const PexPageInfo* info, int32_t keepPosition"),
        "IWISetPageRect": ("int32_t", "int32_t index, const PexPageInfo* info, int32_t moveElements"),
        "IWIDeletePage": ("int32_t", "int32_t index, int32_t withElements"),
        "IWIAddGuide": ("int32_t", "int32_t page, int32_t vertical, int32_t position"),
        "IWIDeleteGuide": ("int32_t", "int32_t page, int32_t vertical, int32_t position"),
        "IWIGetGuide": ("int32_t", "int32_t page, int32_t vertical, int32_t n, int32_t* position"),
        "IWICmdElemToGuide": ("int32_t", f"{H} element"),
        "IWICmdGuideToElem": ("int32_t", f"{H} element"),
        "IWIDraw": ("int32_t", "const PexDrawRecord* record"),
        "IWIReservedSlot1": ("int32_t", ""),
        "IWINewImportElem": (H, "int32_t kind"),
        "IWIImportGetName": ("int32_t", f"{H} element, char* buffer, int32_t length"),
        "IWIImportSetMatrix": ("int32_t", f"{H} element, const PexFixedMatrix* matrix"),
        "IWIGetFileInfo": ("int32_t", f"{H} element, char* path"),
        "IWISetFileInfo": ("int32_t", f"{H} element, const char* path"),
        # Selections, conversion to paths, contents, undo; path points and the builder.
        "IWICmdConvertToPath": ("int32_t", f"{H} element"),
        "IWISelectBeginAdd": ("int32_t", ""),
        "IWISelectBeginEmpty": ("int32_t", ""),
        "IWISelectAddElem": ("int32_t", f"{H} element"),
        "IWISelectRemoveElem": ("int32_t", f"{H} element"),
        "IWISelectApply": ("int32_t", ""),
        "IWISelectStatus": ("int32_t", f"{H} element"),
        "IWIGetContents": (H, f"{H} element"),
        "IWISetContents": ("int32_t", f"{H} element, {H} contents"),
        "IWISelectCount": ("int32_t", ""),
        "IWIUndoLastCommand": ("int32_t", ""),
        "IWIGetRedoCommandName": ("int32_t", "char* buffer"),
        "IWIPathNew": (H, "int32_t count"),
        "IWIPathGetNumTriples": ("int32_t", f"{H} path"),
        "IWIPathSetTriple": ("int32_t", f"{H} path, int32_t index, {P} in, {P} anchor, {P} out"),
        "IWIPathGetTriple": ("int32_t", f"{H} path, int32_t index, PexFixedPoint* in, PexFixedPoint* anchor, "
                                        "PexFixedPoint* out"),
        "IWIPathGetTripleFlags": ("int32_t", f"{H} path, int32_t index"),
        "IWIPathSetTripleFlags": ("void", f"{H} path, int32_t index, int32_t flags"),
        "IWIPathDeleteTriple": ("int32_t", f"{H} path, int32_t index"),
        "IWIPathInsertTriple": ("int32_t", f"{H} path, int32_t index, {P} in, {P} anchor, {P} out, int32_t flags"),
        "IWIPathSetClosed": ("void", f"{H} path, int32_t closed"),
        "IWIPathIsClosed": ("int32_t", f"{H} path"),
        "IWIPathCleanup": ("void", f"{H} path"),
        "IWIPathNewPath": ("int32_t", ""),
        "IWIPathMoveTo": ("void", f"{P} point"),
        "IWIPathLineTo": ("void", f"{P} point"),
        "IWIPathCurveTo": ("void", f"{P} c1, {P} c2, {P} end"),
        "IWIPathClose": ("void", ""),
        "IWIPathGetPath": (H, ""),
        "IWIPathGetFlags": ("int32_t", f"{H} path"),
        "IWIPathSetFlags": ("void", f"{H} path, int32_t flags"),
        # Text content, stories, lines, blocks and the editing state (CallbackText.cpp).
        "IWITextBeginTraverse": ("int32_t", "int32_t selection"),
        "IWITextNextRun": ("int32_t", ""),
        "IWITextGetRunChars": ("int32_t", "char* buffer, int32_t size, int32_t position"),
        "IWITextGetParaChars": ("int32_t", "char* buffer, int32_t size, int32_t position"),
        "IWITextEndTraverse": ("int32_t", ""),
        "IWITextReplaceRun": ("int32_t", "int32_t position, int32_t count, const char* text"),
        "IWITextGetChars": ("int32_t", f"{H} element, int32_t position, char* buffer, int32_t count"),
        "IWITextPutChars": ("int32_t", f"{H} element, int32_t position, int32_t count, const char* chars, "
                                       "int32_t length"),
        "IWITextGetUnicodeChars": ("int32_t", f"{H} element, int32_t position, uint16_t* buffer, int32_t count"),
        "IWITextPutUnicodeChars": ("int32_t", f"{H} element, int32_t position, int32_t count, "
                                              "const uint16_t* chars, int32_t length"),
        "IWITextGetParaCount": ("int32_t", f"{H} element"),
        "IWITextGetParaRange": ("int32_t", f"{H} element, int32_t index, int32_t* start, int32_t* length"),
        "IWITextGetGraphicInfo": ("int32_t", f"{H} element, int32_t position, {H}* graphic, int32_t* advance, "
                                             "int32_t* leftInset, int32_t* rightInset, int32_t* size"),
        "IWITextSetGraphicInfo": ("int32_t", f"{H} element, int32_t position, {H} graphic, int32_t flags, "
                                             "int32_t width, int32_t leftInset, int32_t rightInset, int32_t unused"),
        "IWITextEditMode": ("int32_t", ""),
        "IWITextGetSelection": (H, "int32_t* start, int32_t* length"),
        "IWITextSetSelection": ("int32_t", f"{H} element, int32_t start, int32_t length"),
        "IWITextCenterSelection": ("int32_t", ""),
        "IWITextUseTextEdit": ("int32_t", f"{H} element"),
        "IWITextGetLineCount": ("int32_t", f"{H} element"),
        "IWITextGetLine": ("int32_t", f"{H} element, int32_t index, PexTextLine* line"),
        "IWITextGetMatrix": ("int32_t", f"{H} element, PexFixedMatrix* matrix, int32_t ownOnly"),
        "IWITextSetAutoExpand": ("int32_t", f"{H} element, int32_t first, int32_t second"),
        "IWITextDoFlow": ("int32_t", f"{H} element"),
        "IWITextNewColumn": (H, f"{P} point, int32_t width, int32_t height, const char* text, int32_t length"),
        "IWITextSetMatrix": ("int32_t", f"{H} element, const PexFixedMatrix* matrix, int32_t absolute"),
        "IWITextNewInPath": (H, f"{H} path, const char* text, int32_t length"),
        "IWITextNewPath": (H, f"{H} path, const char* text, int32_t length"),
        "IWIGetCurrentDoc": ("void*", ""),
    },
    "IPexIw60Callback": {
        "IWINewGroupFromGroupedEx": (H, "int32_t identity"),
        "IWINewRGBProcessColor": ("void*", "int32_t r, int32_t g, int32_t b"),
        "IWINewColorEx": ("void*", "int32_t c, int32_t m, int32_t y, int32_t k, int32_t orange, int32_t green"),
        "IWIColorGetModel": ("int32_t", "void* color"),
        "IWINewTiledFill": ("void*", "const PexTiledFillRec* record"),
        "IWIGetTiledFillRec": ("int32_t", "PexTiledFillRec* record, void* fill, int32_t option"),
        "IWIInitTiledFillRec": ("int32_t", "PexTiledFillRec* record"),
        "IWIElemGetTransparency": ("int32_t", f"{H} element, void** color"),
        "IWIGetTiledFillOutput": ("int32_t", f"PexTileOutputRec* output, {H} element, void* fill"),
        "IWINewExtGradFill": ("void*", "const PexExtGradFillRec* record"),
        "IWINewExtRadialFill": ("void*", "const PexExtRadialFillRec* record"),
        "IWIGetExtGradFillRec": ("int32_t", "PexExtGradFillRec* record, void* fill"),
        "IWIGetExtRadialFillRec": ("int32_t", "PexExtRadialFillRec* record, void* fill"),
        "IWIInitExtGradFillRec": ("int32_t", "PexExtGradFillRec* record"),
        "IWIInitExtRadialFillRec": ("int32_t", "PexExtRadialFillRec* record"),
        "IWIColorGetRGB": ("int32_t", "void* color, int32_t* r, int32_t* g, int32_t* b"),
        "IWIColorGetSixInks": ("int32_t", "void* color, int32_t* c, int32_t* m, int32_t* y, int32_t* k, "
                                          "int32_t* orange, int32_t* green"),
        # Fonts found, named, measured and compared (CallbackFonts.cpp).
        "IWIFindFont": ("void*", "const PexFontRequest* request, int32_t size"),
        "IWIGetFontNameFace": ("int32_t", "void* font, char* buffer, int32_t* style"),
        "IWIGetTextWidth": ("int32_t", "void* font, const char* text, int32_t* width, int32_t count"),
        "IWIFontIsSame": ("int32_t", "void* first, void* second, int32_t* same"),
        # Clipboard, ungroup warnings and glyph outlines (CallbackDraw.cpp).
        "IWICopyToClipboard": ("int32_t", f"{H} element"),
        "IWISetUngroupWarning": ("int32_t", f"{H} group, const char* text"),
        "IWIGetGlyphOutline": ("PexResult", "const char* font, int32_t style, int32_t size, int32_t character, "
                                            "void* reference, PexPathMoveToProc moveTo, PexPathLineToProc lineTo, "
                                            "PexPathCurveToProc curveTo, PexPathCloseProc closePath"),
    },
    "IPexIw80Callback": {
        "IWIPermitDocAccess": ("int32_t", ""),
        "IWINewBlendOnAPath": (H, f"{H} blend, {H} path"),
        "IWINewBlendFromList": (H, f"{H} blend, PexElemList list"),
        "IWINewBlendGetMatrix": ("int32_t", f"{H} blend, {H} child, PexFixedMatrix* out"),
        "IWIListCreate": ("PexElemList", ""),
        "IWIListInsert": ("PexResult", f"PexElemList list, int32_t index, {H} element"),
        "IWIListInsertFirst": ("PexResult", f"PexElemList list, {H} element"),
        "IWIListInsertLast": ("PexResult", f"PexElemList list, {H} element"),
        "IWIListGetNthItem": (H, "PexElemList list, int32_t index"),
        "IWIListSetNthItem": ("PexResult", f"PexElemList list, int32_t index, {H} element"),
        "IWIListDelNthItem": ("PexResult", "PexElemList list, int32_t index"),
        "IWIListDelAll": ("PexResult", "PexElemList list"),
        "IWIListDelItem": ("PexResult", f"PexElemList list, {H} element"),
        "IWIListFindItem": ("int32_t", f"PexElemList list, {H} element"),
        "IWIListReplaceItem": ("PexResult", f"PexElemList list, {H} oldElement, {H} newElement"),
        "IWIListCount": ("PexResult", "PexElemList list, int32_t* count"),
        "IWIGetCropInfo": ("int32_t", f"{H} element, PexCropInfo* crop"),
        "IWINewLensFill": ("PexResult", "int32_t type, void* color, int32_t amount, int32_t fromSelection, "
                                        "int32_t centerX, int32_t centerY, int32_t flags, void** lens"),
        "IWIGetLensFillInfo": ("PexResult", "void* lens, int32_t* type, void** color, int32_t* amount, "
                                            "PexFixedPoint* center, int32_t* flags"),
        "IWISetLensFillInfo": ("PexResult", "void* lens, int32_t type, void* color, int32_t amount, "
                                            "int32_t fromSelection, int32_t centerX, int32_t centerY, int32_t flags"),
        "IWIInitializeHexColor": ("int32_t", "void* color, int32_t c, int32_t m, int32_t y, int32_t k, "
                                             "int32_t orange, int32_t green"),
        # The frame gadget test (CallbackDraw.cpp).
        "IWIHasFrameGadget": ("int32_t", ""),
    },
    "IPexIw81Callback": {
        "IWIGetSetLayerName": ("int32_t", "int32_t index, void* buffer, int32_t length, int32_t read, "
                                          "int32_t eightBit"),
        "IWIDeleteLayer": ("int32_t", "int32_t index"),
        "IWIGetSetStyleName": ("int32_t", "int32_t index, void* buffer, int32_t length, int32_t read, "
                                          "int32_t eightBit"),
        "IWIDeleteStyle": ("int32_t", "int32_t index"),
        "IWIGetStyleCount81": ("int32_t", ""),
        "IWISetColorName": ("int32_t", "void* color, const void* name, int32_t eightBit"),
    },
    "IPexIwVersionInfo": {
        "IWIGetVersion": ("PexResult", "int32_t* major, int32_t* minor, int32_t* revision"),
        "IWIGetOSVersion": ("PexResult", "char* name, int32_t* major, int32_t* minor, int32_t* build, "
                                         "int32_t* reserved, int32_t* platform"),
        "IWIGetUiLanguage": ("PexResult", "char* buffer, int32_t* number"),
        "IWIIsDbcsMode": ("PexResult", "int32_t* flag"),
    },
    "IPexIw90Callback": {
        "IWIBeginElemTraversal": ("PexResult", "uint32_t flags"),
        # Envelopes, arrowheads, symbols, lens transforms, pages (CallbackIw90.cpp, CallbackLayers.cpp).
        "IWIEnvAddPoints": (H, f"{H} envelope"),
        "IWIEnvGetElem": ("PexResult", f"{H} envelope, {H}* out"),
        "IWIEnvGetOrigElem": ("PexResult", f"{H} envelope, {H}* out"),
        "IWIEnvSetOrigElem": ("PexResult", f"{H} envelope, {H} element"),
        "IWIReservedSlot8": ("PexResult", ""),
        "IWIEnvRebuild": ("PexResult", f"{H} envelope"),
        "IWIGetArrowHeads": ("PexResult", f"{H} path, {H}* first, {H}* second"),
        "IWIGetArrowMatrix": ("PexResult", f"{H} path, {H} arrowhead, int32_t atEnd, PexFixedMatrix* out"),
        "IWIArrowElemParms": ("PexResult", f"{H} arrowhead, int32_t* cap, int32_t* join, int32_t* miterLimit, "
                                           "int32_t* flags"),
        "IWIGetFontFile": ("PexResult", "void* font, char* path"),
        "IWIAutoTrace": ("PexResult", f"{H} image, {H}* out"),
        "IWIGetSymbolElement": ("PexResult", f"{H} instance, {H}* out"),
        "IWISymbolCacheElement": ("PexResult", f"{H} instance, {H} element"),
        "IWIPushTransform": ("PexResult", f"void* lens, {H} element"),
        "IWITransformedContents": ("PexResult", f"void* lens, {H} element, {H}* out"),
        "IWIPopTransform": ("PexResult", ""),
        "IWILensTransformRGB": ("PexResult", "int32_t* red, int32_t* green, int32_t* blue"),
        "IWISetPageRectWithOffset": ("PexResult", "int32_t index, const PexPageInfo* info, int32_t moveElements, "
                                                  "PexFixedMatrix* out"),
        "IWIGetImportedImageLocation": ("PexResult", f"{H} image, char* buffer, int32_t length"),
        "IWIFlushTransformedContents": ("PexResult", ""),
        "MakeSafeTillExit": ("PexResult", f"{H} element"),
    },
    "IPexIw10Callback": {
        "IWINewExtRadialFill10": ("void*", "const PexContourFillRec* record"),
        "IWIGetExtRadialFillRec10": ("int32_t", "PexContourFillRec* record, void* fill"),
        "IWIInitExtRadialFillRec10": ("int32_t", "PexContourFillRec* record"),
    },
    # pixel access to placed images
    "IPexPixelAccess": {
        "PixelAccessGetBlackWhite": ("PexResult", "uint8_t* black, uint8_t* white"),
        "PixelAccessEnd": ("PexResult", ""),
        "PixelAccessGetRect": ("PexResult", "int32_t left, int32_t top, int32_t right, int32_t bottom, "
                                            "int32_t first, int32_t last, int32_t* rowBytes, PexHandle* block"),
        "PixelAccessPutRect": ("PexResult", "PexHandle block, int32_t left, int32_t top, int32_t right, "
                                            "int32_t bottom, int32_t first, int32_t last, int32_t rowBytes"),
        "PixelAccessGetInfo": ("PexResult", "void* info"),
        "PixelAccessGetPalette": ("PexResult", "uint8_t* red, uint8_t* green, uint8_t* blue"),
    },
    "IPexEUI": {
        "EUISetItemParent": ("int32_t", "PexWindow parent, PexWindow item, int32_t show"),
        "EUICreateItem": ("PexWindow", "PexWindow parent, int32_t id, int32_t kind, const PexRect32* rect, "
                                       "const char* text, const char* gadgetName, int32_t dataSize"),
        "EUIRegisterGadget": ("void", "const char* name, IPexUnknown* proc"),
        "EUIAllocItemData": ("int32_t", "PexWindow window, int32_t size"),
        "EUIDestroyItem": ("int32_t", "PexWindow item"),
        "EUIUnregisterGadget": ("void", "const char* name"),
        "EUIFreeItemData": ("void", "PexWindow window"),
        "EUIBeginItemDraw": ("void*", "PexWindow window"),
        "EUIEndItemDraw": ("void", "PexWindow window"),
        "EUIEnableItem": ("void", "PexWindow window, int32_t enable"),
        "EUIGetLastError": ("int32_t", ""),
        "EUIGetItemValue": ("int32_t", "PexWindow window, int32_t selector"),
        "EUIGetItem": ("PexWindow", "PexWindow dialog, int32_t id"),
        "EUIGetItemFixed": ("int32_t", "PexWindow window, int32_t selector"),
        "EUIGetItemID": ("int32_t", "PexWindow window"),
        "EUIGetItemInt": ("int32_t", "PexWindow window, int32_t selector"),
        "EUIGetItemParent": ("PexWindow", "PexWindow window"),
        "EUIGetItemPos": ("void", "PexWindow window, int32_t selector, PexEuiPoint* point"),
        "EUIGetItemRect": ("void", "PexWindow window, int32_t selector, PexRect32* rect"),
        "EUIGetItemText": ("void", "PexWindow window, int32_t selector, char* text"),
        "EUIInitialize": ("int32_t", "void* module"),
        "EUICreateDialog": ("PexWindow", "PexWindow parent, const char* name, void* module"),
        "EUILoadDialogTemplate": ("PexWindow", "const char* name, void* module"),
        "EUIGetItemData": ("void*", "PexWindow window"),
        "EUIRunModal": ("int32_t", "PexWindow dialog, IPexUnknown* proc"),
        "EUIOpenModeless": ("void", "PexWindow dialog, IPexUnknown* proc"),
        "EUISendItemMessage": ("intptr_t", "PexWindow window, int32_t message, intptr_t wparam, intptr_t lparam"),
        "EUISetItemBool": ("int32_t", "PexWindow window, int32_t selector, int32_t value"),
        "EUISetItemFixed": ("void", "PexWindow window, int32_t selector, int32_t value"),
        "EUISetItemInt": ("int32_t", "PexWindow window, int32_t selector, int32_t value"),
        "EUISetItemPoint": ("void", "PexWindow window, int32_t selector, const PexEuiPoint* point"),
        "EUISetItemRect": ("void", "PexWindow window, int32_t selector, const PexRect32* rect"),
        "EUISetItemString": ("void", "PexWindow window, int32_t selector, const char* text"),
        "EUIShowItem": ("int32_t", "PexWindow window, int32_t show"),
        "EUITerminate": ("int32_t", "void* module"),
        "EUIEndModal": ("void", "PexWindow dialog, int32_t code"),
        "EUICloseModeless": ("void", "PexWindow dialog"),
        "EUIUnlockItemData": ("void", "PexWindow window"),
        "EUISetFocus": ("void", "PexWindow window, int32_t flag"),
        "EUIGetFocus": ("PexWindow", ""),
        "EUIRunDialog": ("int32_t", "PexWindow dialog, int32_t message, intptr_t wparam, intptr_t lparam, "
                                    "const char* prefix"),
    },
}
# Graphic find and replace (IPexIw60Callback slots 39 to 61).
SIGNATURES["IPexIw60Callback"].update({
    "IWIGSRBegin": ("int32_t", "void* document"),
    "IWIGSRFindPrintAttr": ("int32_t", "void* document, int32_t which, int32_t scope, int32_t mode"),
    "IWIGSRCleanUp": ("int32_t", "void* document, int32_t which, int32_t scope"),
    "IWIGSRSetName": ("int32_t", "void* document, const char* name, int32_t scope, int32_t mode"),
    "IWIGSRFindFillStroke": ("int32_t", "void* document, int32_t which, int32_t scope, int32_t mode"),
    "IWIGSRFindObject": ("int32_t", f"void* document, {H} element, int32_t which, int32_t scope, int32_t mode"),
    "IWIGSRFindTextEffect": ("int32_t", "void* document, int32_t effect, int32_t scope, int32_t mode"),
    "IWIGSRFindStyle": ("int32_t", "void* document, int32_t index, int32_t scope, int32_t mode"),
    "IWIGSRFindElemKind": ("int32_t", "void* document, int32_t kind, int32_t scope, int32_t mode"),
    "IWIGSRFindFillKind": ("int32_t", "void* document, int32_t kind, int32_t scope, int32_t mode"),
    "IWIGSRFindStrokeKind": ("int32_t", "void* document, int32_t kind, int32_t scope, int32_t mode"),
    "IWIGSRFindFont": ("int32_t", "void* document, const char* family, int32_t style, int32_t sizeA, "
                                  "int32_t opA, int32_t sizeB, int32_t opB, int32_t scope, int32_t mode"),
    "IWIGSRReplaceFont": ("int32_t", "void* document, const char* family, const char* newFamily, int32_t style, "
                                     "int32_t newStyle, int32_t sizeA, int32_t opA, int32_t sizeB, int32_t opB, "
                                     "int32_t newSize, int32_t newOp, int32_t scope"),
    "IWIGSRFindPointCount": ("int32_t", "void* document, int32_t count, int32_t op, int32_t scope, int32_t mode"),
    "IWIGSRFindStrokeWidth": ("int32_t", "void* document, int32_t widthA, int32_t opA, int32_t widthB, "
                                         "int32_t opB, int32_t scope, int32_t mode"),
    "IWIGSRReplaceStrokeWidth": ("int32_t", "void* document, int32_t widthA, int32_t opA, int32_t widthB, "
                                            "int32_t opB, int32_t operand, int32_t op, int32_t scope"),
    "IWIGSRFindColors": ("int32_t", "void* document, void* color, int32_t which, int32_t flag, int32_t scope, "
                                    "int32_t mode"),
    "IWIGSRChangeColors": ("int32_t", "void* document, void* from, void* to, int32_t which, int32_t flag, "
                                      "int32_t scope"),
    "IWIGSRSetBlendSteps": ("int32_t", "void* document, int32_t steps, int32_t useResolution, int32_t value, "
                                       "int32_t scope"),
    "IWIGSRSetRotation": ("int32_t", "void* document, int32_t angle, int32_t scope"),
    "IWIGSRScale": ("int32_t", "void* document, int32_t scaleX, int32_t scaleY, int32_t scope"),
    "IWIGSRSimplify": ("int32_t", "void* document, int32_t tolerance, int32_t minimumPoints, int32_t scope"),
    "IWIGSRReplaceObject": ("int32_t", f"void* document, {H} find, {H} put, int32_t scope"),
})
# Character and paragraph attributes and colours of text (CallbackTextAttrs.cpp).
SIGNATURES["IPexIwCallback"].update({
    "IWIInitCharAttrs": ("void", "TextCharAttrs* attrs"),
    "IWIInitParaAttrs": ("void", "TextParaAttrs* attrs"),
    "IWITextGetCharAttrs": ("int32_t", f"{H} element, int32_t position, TextCharAttrs* attrs"),
    "IWITextGetParaAttrs": ("int32_t", f"{H} element, int32_t position, TextParaAttrs* attrs"),
    "IWITextGetColor": ("void*", f"{H} element, int32_t position, int32_t* count"),
    "IWITextGetStrokeColor": ("void*", f"{H} element, int32_t position, int32_t* count"),
    "IWITextSetCharAttrs": ("int32_t", f"{H} element, int32_t position, int32_t count, const TextCharAttrs* attrs"),
    "IWITextSetColor": ("int32_t", f"{H} element, int32_t position, int32_t count, void* color"),
    "IWITextGetDefaultAttrs": ("int32_t", "TextCharAttrs* charAttrs, TextParaAttrs* paraAttrs"),
    "IWITextSetDefaultAttrs": ("int32_t", "const TextCharAttrs* charAttrs, TextParaAttrs* paraAttrs"),
    "IWITextSetParaAttrs": ("int32_t", f"{H} element, int32_t position, int32_t count, TextParaAttrs* attrs"),
    "IWITextSetStrokeColor": ("int32_t", f"{H} element, int32_t position, int32_t count, void* color"),
})
# Font metrics and the font box (CallbackFonts.cpp).
SIGNATURES["IPexIw60Callback"].update({
    "IWIGetFontBBox": ("int32_t", "const int32_t* record, int32_t a, int32_t b, int32_t* rect"),
    "IWIGetFontMetrics": ("int32_t", "void* font, PexFontMetrics* metrics, int32_t unused"),
    # Custom data of documents, character data and file information
    # (CallbackDocData.cpp, CallbackText.cpp).
    "IWISetCustomDataEx": ("int32_t", "void* document, const char* name, int32_t length, const void* bytes"),
    "IWIGetCustomDataSize": ("int32_t", "void* document, const char* name"),
    "IWIGetCustomDataEx": ("int32_t", "void* document, const char* name, int32_t size, void* buffer"),
    "IWITextSetCharData": ("int32_t", f"{H} element, int32_t position, int32_t count, const char* text"),
    "IWITextGetCharDataSize": ("int32_t", f"{H} element, int32_t position, int32_t* runLength"),
    "IWITextGetCharData": ("int32_t", f"{H} element, int32_t position, char* buffer"),
    "IWIGetDocFileInfo": ("int32_t", "void* document, char* path, void* record"),
})
# East Asian attribute records, initialisers (CallbackTextDbcs.cpp).
SIGNATURES.setdefault("IPexIwDbcsCallback", {}).update({
    "IWIInitDbcsCharAttrs": ("void", "DbcsCharAttrs* attrs"),
    "IWIInitDbcsParaAttrs": ("void", "DbcsParaAttrs* attrs"),
})
SIGNATURES["IPexIw80Callback"].update({
    "IWIInitCharAttrs80": ("int32_t", "DbcsCharAttrs* attrs"),
    "IWIInitParaAttrs80": ("int32_t", "DbcsParaAttrs* attrs"),
})
# East Asian attributes read and set, and the character-group walk
# (CallbackTextDbcs.cpp, CallbackCharGroups.cpp).
SIGNATURES["IPexIwDbcsCallback"].update({
    "IWITextGetDbcsCharAttrs": ("int32_t", f"{H} element, int32_t position, DbcsCharAttrs* attrs"),
    "IWITextGetDbcsParaAttrs": ("int32_t", f"{H} element, int32_t position, DbcsParaAttrs* attrs"),
    "IWITextSetDbcsCharAttrs": ("int32_t", f"{H} element, int32_t position, int32_t count, const DbcsCharAttrs* attrs"),
    "IWITextSetDbcsParaAttrs": ("int32_t", f"{H} element, int32_t position, int32_t count, const DbcsParaAttrs* attrs"),
})
SIGNATURES["IPexIw80Callback"].update({
    "IWITextGetCharAttrs80": ("int32_t", f"{H} element, int32_t position, DbcsCharAttrs* attrs"),
    "IWITextGetParaAttrs80": ("int32_t", f"{H} element, int32_t position, DbcsParaAttrs* attrs"),
    "IWITextSetCharAttrs80": ("int32_t", f"{H} element, int32_t position, int32_t count, const DbcsCharAttrs* attrs"),
    "IWITextSetParaAttrs80": ("int32_t", f"{H} element, int32_t position, int32_t count, const DbcsParaAttrs* attrs"),
})
SIGNATURES["IPexIw60Callback"].update({
    "IWIInitCharGroupRec": ("int32_t", "CharGroupRec* record"),
    "IWICharGroupSetElem": ("int32_t", f"CharGroupRec* record, {H} element"),
    "IWITextElemGetNextCharGroup": ("int32_t", "CharGroupRec* record"),
    "IWIReservedSlot4": ("int32_t", "void* unused"),
    "IWIReservedSlot5": ("int32_t", "void* unused"),
    "IWIReservedSlot6": ("int32_t", "void* unused, void* unused2"),
})
# The file-dialog filter lists of the host's data types (CallbackFgpi.cpp).
SIGNATURES.setdefault("IPexFgpi", {}).update({
    "FgpiGetEmptyFilterList": ("PexResult", "int32_t unused, char** list"),
    "FgpiGetFileFilters": ("PexResult", "int32_t flags, char** list"),
})

# Whole documents: the clipboard, the open documents, output options,
# export and printing, hidden documents, files, ruler origins and updates
# (CallbackDocuments.cpp, CallbackOutput.cpp, CallbackDocumentsHidden.cpp).
SIGNATURES["IPexIwCallback"].update({
    "IWIPasteAtPoint": ("int32_t", f"{P} point, const char* dataType"),
    "IWIPasteInRect": ("int32_t", f"{P} a, {P} b, int16_t kind, const char* dataType"),
    "IWICanPaste": ("int32_t", ""),
    "IWIPasteAsElem": (H, ""),
    "IWICountOpenDocs": ("int32_t", ""),
    "IWIGetNthOpenDoc": ("void*", "int32_t index"),
    "IWIGetFrontDoc": ("void*", ""),
    "IWIShowDoc": ("int32_t", "void* document"),
    "IWIOpenDoc": ("void*", "const char* path"),
    "IWICloseDoc": ("int32_t", "void* document, int32_t ask"),
    "IWISaveDoc": ("int32_t", "void* document"),
    "IWISaveDocAs": ("int32_t", "void* document, void* dataType, const char* path"),
})
SIGNATURES["IPexIw60Callback"].update({
    "IWIGetOutputOptions": ("int32_t", "void* document, PexOutputOptions* options"),
    "IWISetOutputOptions": ("int32_t", "void* document, const PexOutputOptions* options"),
    "IWIPlaceFile": ("int32_t", f"void* document, const char* path, int32_t page, {P} a, {P} b, int32_t kind"),
    "IWIExportPages": ("int32_t", "void* document, void* dataType, const char* path, int32_t firstPage"),
    "IWIPrintDoc": ("int32_t", "void* document, int32_t useDocumentSettings"),
    "IWIGetPrintInfo": ("int32_t", "void* document, PexPrintInfo* info"),
    "IWIPrintWithInfo": ("int32_t", "void* document, const PexPrintInfo* info"),
    "IWIExportScitex": ("int32_t", "void* document, const char* path"),
    "IWIOpenDocument": ("void*", "const char* path, void* dataType"),
    "IWISaveDocumentAs": ("int32_t", "void* document, void* dataType, const char* path"),
})
SIGNATURES["IPexIw80Callback"].update({
    "IWIOpenHiddenDocument": ("void*", "const char* path"),
    "IWISetDocOverride": ("void*", "void* document"),
    "IWIGetAppFolder": ("int32_t", "int32_t folder, char* path"),
    "IWIFileExists": ("int32_t", "const char* pattern"),
    "IWIForEachFile": ("int32_t", "const char* pattern, int32_t (*proc)(const char* name, void* user), void* user"),
    "IWIGetRulerOrigin": ("int32_t", "void* document, int32_t page, PexFixedPoint* origin"),
    "IWISetRulerOrigin": ("int32_t", "void* document, int32_t page, int32_t x, int32_t y, int32_t undoable"),
    "IWIUpdateElem": ("int32_t", f"{H} element"),
    "IWIInvalElemBBox": ("int32_t", f"{H} element"),
    "IWINewGetMatrix": ("int32_t", f"{H} element, PexFixedMatrix* matrix, int32_t ownOnly, int32_t withOwn"),
    "IWISaveDocumentCopy": ("int32_t", "void* document, void* dataType, const char* path"),
    "IWIUpdateDuringCommand": ("void", ""),
})

# Generated groups, arrowheads, arcs and run-around (CallbackArrows.cpp,
# CallbackArcs.cpp); IPTC data, brushes and window menu items
# (CallbackIptc.cpp).
_WALK = "void* user, PexPathMoveToProc moveTo, PexPathLineToProc lineTo, PexPathCurveToProc curveTo, " \
        "PexPathCloseProc closePath"
SIGNATURES["IPexIw60Callback"].update({
    "IWIGenerateGroup": ("int32_t", f"{H} blend, {H}* out"),
    "IWIGenerateGroupEx": ("int32_t", f"{H} element, void* fill, {H}* out"),
    "IWIArrowPathForAll": ("int32_t", f"{H} arrowhead, {H} figure, int32_t atStart, {_WALK}, "
                                      "PexArrowParamsProc params"),
})
SIGNATURES["IPexIw80Callback"].update({
    "IWIReservedSlot7": ("void", "int32_t unused, int32_t unused2"),
    "IWIArrowPathForAllEx": ("int32_t", f"{H} arrowhead, {H} figure, int32_t atStart, {_WALK}, "
                                        "PexArrowParamsProc begin, PexArrowEndProc end"),
    "IWIMouseStillDown": ("int32_t", ""),
    "IWIZoomViewToRect": ("int32_t", f"{P} first, {P} second"),
    "IWIGetArcPath": ("int32_t", "const PexFixedRect* rect, int32_t start, int32_t sweep, PexArcTriple* out, "
                                 "int32_t flags"),
    "IWINewArcPath": (H, "const PexFixedRect* rect, int32_t start, int32_t sweep, int32_t flags"),
    "IWICreateRunAround": ("int32_t", f"{H} element, const PexRunAround* record"),
    "IWINewArrowPath": ("void*", "int32_t count, int32_t fill, int32_t stroke, int32_t cap, int32_t join, "
                                 "int32_t miterLimit"),
    "IWIArrowGetSetParms": ("int32_t", "void* arrowhead, int32_t cap, int32_t join, int32_t miterLimit, "
                                       "int32_t flags, int32_t read"),
    "IWICopyPathToArrow": ("int32_t", f"{H} path, void* arrowhead"),
})
SIGNATURES["IPexIw10Callback"].update({
    "IWIGetMovieTestFileName": ("PexResult", "char* buffer"),
    "IWIIptcRemove": ("PexResult", "int32_t record, int32_t dataset"),
    "IWIIptcCountRepeats": ("PexResult", "int32_t record, int32_t dataset, int32_t* count"),
    "IWIIptcGetDataset": ("PexResult", "int32_t record, int32_t dataset, int32_t repeat, void* buffer, "
                                       "int32_t size, int32_t* length"),
    "IWIIptcSetDataset": ("PexResult", "int32_t record, int32_t dataset, int32_t repeat, void* bytes, "
                                       "int32_t length"),
    "IWIDoesElementHasBrush": ("PexResult", f"{H} element, uint8_t* hasBrush"),
    "IWIGenerateReleasedBrushForElement": ("PexResult", f"{H} element, {H}* out"),
    "IWISetWindowMenuItem": ("PexResult", "int32_t show, int32_t check, void* window, "
                                          "const PexWindowMenuItem* item"),
})

# The host streams of IPexIw80Callback and the TIFF written from a row
# procedure (CallbackStreams.cpp). The row procedure writes row `row` to the
# stream it is given and answers 0, or a code that stops the writing.
SIGNATURES["IPexIw80Callback"].update({
    "IWIWriteTiffToPexStream": ("PexResult", "IPexStream* stream, const void* description, const uint8_t* red, "
                                "const uint8_t* green, const uint8_t* blue, "
                                "int32_t (*rowProc)(void* stream, int32_t row, void* reference), void* reference"),
    "IWIStreamWriteTiffFromProc": ("PexResult", "void* stream, const void* description, const uint8_t* red, "
                                   "const uint8_t* green, const uint8_t* blue, "
                                   "int32_t (*rowProc)(void* stream, int32_t row, void* reference), void* reference"),
    "IWIStreamGetFileSpec": ("PexResult", "void* stream, char* path"),
    "IWIStreamOpenFile": ("void*", "const char* path, int32_t create"),
    "IWIStreamFromPexStream": ("void*", "IPexStream* stream"),
    "IWIStreamOpen": ("PexResult", "void* stream, int32_t mode"),
    "IWIStreamClose": ("PexResult", "void* stream, int32_t deleteFile"),
    "IWIStreamFlush": ("PexResult", "void* stream"),
})

# A placed image's data replaced by an image file a stream procedure
# delivers (CallbackTiffRows.cpp): the procedure of a procedure stream.
SIGNATURES["IPexIwCallback"].update({
    "IWISetTiff": ("int32_t", f"{H} element, void (*proc)(int32_t direction, int32_t* position, int32_t* count, "
                   "void* buffer, int32_t reference), int32_t reference"),
})

STATUS = {"IPexIw90Callback", "IPexIw10Callback", "IPexIwVersionInfo"}


def read_list():
    ifaces = []
    for line in LIST.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        m = re.match(r"interface (\w+) \{([0-9A-F-]+)\} (\d+)$", line)
        if m:
            ifaces.append((m.group(1), m.group(2), int(m.group(3)), []))
            continue
        index, name = line.split()
        assert int(index) == len(ifaces[-1][3]), line
        ifaces[-1][3].append(name)
    for name, _, count, slots in ifaces:
        assert len(slots) == count, name
    return ifaces


def guid_macro(name, guid):
    a, b, c, d, e = guid.split("-")
    bytes_ = [d[0:2], d[2:4]] + [e[i:i + 2] for i in range(0, 12, 2)]
    tail = ", ".join("0x" + x for x in bytes_)
    return f"PEX_GUID(PexIID_{name}, 0x{a}, 0x{b}, 0x{c}, {tail});"


def field_names(slots):
    seen = {}
    out = []
    for i, n in enumerate(slots):
        if n in seen:
            out.append(f"{n}_{i}")
        else:
            out.append(n)
        seen[n] = i
    return out


def header(ifaces):
    lines = [
        "/* The host callback interfaces plug-ins call: every table in its fixed",
        " * slot order, with its 16-byte identifier. Generated by",
        " * scripts/gen_callback_tables.py from tests/data/mutant/callback_slots.txt;",
        " * do not edit by hand.",
        " *",
        " * Plain C. Every slot takes the interface pointer first. A slot whose",
        " * operation this header gives no C type is a PexAnySlot under its name:",
        " * cast it to the operation's type to call it. Handles, lists and pointers",
        " * are pointer-sized. The host answers a slot it does not offer with its",
        " * failure value (0 or null; 0x80040018 for the status-answering",
        " * interfaces) and writes \"<name>: not available\" to its debug sink. */",
        "#ifndef IW_PEX_CALLBACKS_H",
        "#define IW_PEX_CALLBACKS_H",
        "",
        "#include \"PexSdk.h\"",
        "#include \"PexPaintRecords.h\"",
        "#include \"PexDrawRecords.h\"",
        "#include \"PexTextRecords.h\"",
        "#include \"PexDocRecords.h\"",
        "#include \"PexShapeRecords.h\"",
        "#include \"PexStream.h\"",
        "",
        "#ifdef __cplusplus",
        "extern \"C\" {",
        "#endif",
        "",
        "/* The plug-in's handle of an element: opaque, made by the host, valid until",
        " * the plug-in call ends. CURRENT_ELEMENT names the traversal's current",
        " * element. */",
        "typedef struct PexElemRecord* ElemHandle;",
        "#define CURRENT_ELEMENT ((ElemHandle)(intptr_t)-1)",
        "/* An element list made by IWIListCreate; 0 and 1 mean no list. */",
        "typedef struct PexElemListRecord* PexElemList;",
        "/* A path-geometry record made for the plug-in (IWIElemToPHandle and the",
        " * PHandle operations): opaque, valid until IWIPHandleFree or the end of",
        " * the plug-in call. A freed or unknown value makes an operation answer",
        " * null or 0. */",
        "typedef struct PexPHandleRecord* PexPHandle;",
        "/* The boundary of a rectangle (IWIRectToBoundary), 208 bytes: the",
        " * rectangle, then six points a side, k sixths of the way along it: the",
        " * side x = x0 from y0 towards y1, y = y1 towards x1, x = x1 towards y0,",
        " * y = y0 back towards x0. */",
        "typedef struct PexRectBoundary {",
        "    int32_t x0, y0, x1, y1;",
        "    PexFixedPoint points[24];",
        "} PexRectBoundary;",
        "/* The splitters' setting (IWIPHandleSplit): the turn, in 16.16 degrees",
        " * (0 to 180), above which an anchor counts as a corner; 30 until set. */",
        "typedef struct PexSplitParams {",
        "    int32_t cornerAngle;",
        "    int32_t reserved;",
        "} PexSplitParams;",
        "",
        "/* The steps of an element's outline handed to IWIElemPathForAll's",
        " * callbacks, the plug-in's user value last. Points in page coordinates",
        " * (then mapped by the plug-in's matrix). */",
        "typedef int32_t (*PexPathMoveToProc)(const PexFixedPoint* point, void* user);",
        "typedef int32_t (*PexPathLineToProc)(const PexFixedPoint* point, void* user);",
        "typedef int32_t (*PexPathCurveToProc)(const PexFixedPoint* c1, const PexFixedPoint* c2,",
        "                                      const PexFixedPoint* end, void* user);",
        "typedef int32_t (*PexPathCloseProc)(void* user);",
        "",
        "/* A placed image's description (IWIGetTiffInfo) is a record of this many",
        " * bytes, native byte order; its row data (IWIOpenTiffRowData) comes as",
        " * this many plane pointers: one for interleaved samples, one per sample",
        " * for planar images, the rest null. */",
        "#define PEX_TIFF_INFO_BYTES 300",
        "#define PEX_TIFF_ROW_PLANES 5",
        "/* The crop of a placed image (IWIGetCropInfo), in image pixels. */",
        "typedef struct PexCropInfo {",
        "    int16_t imageWidth;",
        "    int16_t imageHeight;",
        "    int16_t cropWidth;",
        "    int16_t cropHeight;",
        "    int16_t cropOffsetX;",
        "    int16_t cropOffsetY;",
        "} PexCropInfo;",
        "",
        "/* The dialog layer (IPexEUI): a window is the host's window number (0",
        " * none); a rectangle (PexRect32) is in the parent's client",
        " * coordinates; a point is vertical, then horizontal. A module is any",
        " * address inside the plug-in's own library (a function or static of",
        " * it): the host reads the resources of the resources/ folder beside the",
        " * library; null means the host's own. A text read back is written into",
        " * a buffer of PEX_EUI_TEXT_MAX bytes, cut there with its terminator. */",
        "typedef uint32_t PexWindow;",
        "typedef struct PexEuiPoint {",
        "    int32_t v;",
        "    int32_t h;",
        "} PexEuiPoint;",
        "#define PEX_EUI_TEXT_MAX 256",
        "",
        "/* Status answers of the status-answering operations. */",
        "#define PEX_E_BADARG ((PexResult)0x80040001u)",
        "#define PEX_E_FAILED ((PexResult)0x80040018u)",
        "",
    ]
    for name, guid, count, slots in ifaces:
        if name not in ("IPexIwCallback", "IPexIw60Callback", "IPexIw80Callback", "IPexIw81Callback",
                        "IPexIw90Callback", "IPexIw10Callback", "IPexIwDbcsCallback", "IPexIwVersionInfo",
                        "IPexEUI", "IPexFgpi"):
            lines.append(guid_macro(name, guid))
    lines.append("")
    asserts = []
    for name, guid, count, slots in ifaces:
        sigs = SIGNATURES.get(name, {})
        lines.append(f"/* {name}: {count} slots. */")
        lines.append(f"typedef struct {name} {name};")
        lines.append(f"typedef struct {name}Vtbl {{")
        lines.append(f"    PEX_UNKNOWN_SLOTS({name});")
        fields = field_names(slots)
        for i in range(3, count):
            f = fields[i]
            # A repeated name is typed under its numbered field name.
            if f in sigs:
                ret, params = sigs[f]
                args = f"{name}* self" + (", " + params if params else "")
                lines.append(f"    {ret} (*{f})({args}); /* {i} */")
            else:
                lines.append(f"    PexAnySlot {f}; /* {i} */")
        lines.append(f"}} {name}Vtbl;")
        lines.append(f"struct {name} {{")
        lines.append(f"    const {name}Vtbl* vtbl;")
        lines.append("};")
        lines.append("")
        asserts.append(f"static_assert(sizeof({name}Vtbl) == {count} * sizeof(void*));")
        for i in range(3, count, 37):
            asserts.append(f"static_assert(offsetof({name}Vtbl, {fields[i]}) == {i} * sizeof(void*));")
    lines += ["#ifdef __cplusplus", "}  // extern \"C\"", ""]
    lines += ["static_assert(sizeof(PexCropInfo) == 12);"]
    lines += ["static_assert(sizeof(PexRectBoundary) == 208);"]
    lines += asserts
    lines += ["#endif", "", "#endif /* IW_PEX_CALLBACKS_H */", ""]
    return "\n".join(lines)


def names_inc(ifaces):
    lines = ["// The slot names of the host callback interfaces, in table order.",
             "// Generated by scripts/gen_callback_tables.py; do not edit by hand.", ""]
    for name, guid, count, slots in ifaces:
        lines.append(f"inline constexpr const char* kSlotNames_{name}[{count}] = {{")
        for s in slots:
            lines.append(f'    "{s}",')
        lines.append("};")
    lines.append("")
    return "\n".join(lines)


def main():
    ifaces = read_list()
    (ROOT / "Core/Mutant/sdk/PexCallbacks.h").write_text(header(ifaces))
    (ROOT / "Core/Mutant/CallbackSlotNames.inc").write_text(names_inc(ifaces))
    return 0


if __name__ == "__main__":
    sys.exit(main())
