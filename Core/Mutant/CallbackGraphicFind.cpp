// Graphic find and replace for plug-ins (IPexIw60Callback slots 39 to 61):
// each slot checks its arguments, resolves the document and runs the find
// criterion or replace action of Core/Command/GraphicFindCriteria.h and
// GraphicReplace.h without a panel. Every slot answers 1 once it has run
// the search (whatever it found) and 0 for arguments out of range, a
// missing document, a plug-in command that already holds edits, or an
// error. The last argument of a replace slot is its scope.

#include <cmath>
#include <cstring>
#include <string>

#include "Core/Command/GraphicFind.h"
#include "Core/Command/GraphicFindCriteria.h"
#include "Core/Command/GraphicReplace.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackPaint.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/PexIwCallback.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"

namespace iw {

namespace callbackgraphicfind_detail {

// Both ends are inclusive. The slots lean on this test before they narrow an argument to int16_t,
// so a wider range here must still fit 16 bits.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
bool ScopeOk(int32_t scope) { return InRange(scope, 0, 2); }
bool ModeOk(int32_t mode) { return InRange(mode, 0, 2); }
// An operator of -1 means the side is not compared at all; Side turns it into an empty criterion.
// 0 to 8 go on unchanged as the comparison.
bool CompareOk(int32_t op) { return InRange(op, -1, 8); }

// The document of a search: any open document, null for the current one;
// none while a plug-in command holds edits (the search runs its own). A
// document that is not the current one is brought to the front first
// through the host's own show-document operation, as a plug-in would; when
// that fails there is no search.
DocMan* Document(void* document) {
    // Tested before the document is resolved, so a refused call neither looks up a document nor
    // brings one to the front. An open plug-in command without edits passes.
    if (GetOpenPlugInCommand() && CbkHasChanges())
        return nullptr;
    // The plug-in's value is read as an Object pointer, so whatever is handed out or passed as a
    // document must have been converted to Object* before it became a void*.
    DocMan* doc = CbkResolveDocMan(static_cast<Object*>(document));
    // Two cases leave here: null, which the callers turn into 0, and the current document, which
    // needs no bringing to the front.
    if (!doc || doc == GetCurrentDocMan())
        return doc;
    ::IPexIwCallback* host = GetHostIwCallback();
    using ShowDoc = int32_t (*)(::IPexIwCallback*, void*);
    // The table entry is cast by way of a plain function pointer type to a signature taking void*,
    // so that a document pointer can be passed directly. ShowDoc must keep the same parameters and
    // result as the table's entry, since the cast hides any mismatch from the compiler.
    auto show = host ? reinterpret_cast<ShowDoc>(reinterpret_cast<void (*)()>(host->vtbl->IWIShowDoc)) : nullptr;
    // The conversion to Object* comes first because the void* loses the type: it has to carry the
    // Object address, the same form Document reads above.
    if (!show || !show(host, static_cast<Object*>(doc)))
        return nullptr;
    return doc;
}

// Runs a search; 1 once it ran, 0 on an error.
template <class Run>
int32_t Search(void* document, int32_t scope, int32_t mode, Run run) {
    // The try spans Document as well as the search, so an ExceptionRec raised while the document
    // is resolved or shown also ends as 0 and does not reach the plug-in.
    try {
        DocMan* doc = Document(document);
        if (!doc)
            return 0;
        // The casts to int16_t lose nothing, as the slots let only 0 to 2 through for scope and
        // mode, or pass a fixed mode of 0. The search runs before Search returns, which is why the
        // slots' lambdas may capture their locals by reference.
        run(FindScope{nullptr, doc, int16_t(scope), int16_t(mode)});
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// Builds one side of a comparison. Side(12, -1) drops the 12 and gives a default CriterionValue;
// Side(12, 0) keeps both the value and the operator. The operator is at most 8 here, so it fits
// int16_t.
CriterionValue Side(int32_t value, int32_t op) {
    return op < 0 ? CriterionValue{} : CriterionValue{value, int16_t(op)};
}

// Resolves a handle for reading only. The name is the one the plug-in author sees in the message
// for an unknown handle; the result can be null and every caller tests it.
Element* ElementOf(::ElemHandle handle, const char* name) {
    return ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(handle), name, kCbkRead));
}

// The plug-in interface's element kinds, as indexes of the find's table.
int32_t ElementKindIndex(int32_t code) {
    // The order differs between the two numberings: 2 gives 2 but 3 gives 1, and 8 and 13 share
    // index 7. Codes not listed, such as 5, 6 or 9, give -1, which FindElemKind takes as an
    // argument out of range.
    switch (code) {
        case 1: return 0;
        case 2: return 2;
        case 3: return 1;
        case 4: return 6;
        case 7: return 8;
        case 8:
        case 13: return 7;
        case 10: return 3;
        case 11: return 5;
        case 12: return 4;
        case 14: return 9;
        case 15: return 10;
        case 16: return 11;
        default: return -1;
    }
}

int16_t FillKindCode(int32_t code) {
    // Several plug-in codes fall together: 2, 5, 8 and 9 all search for kind 4. Every valid result
    // is zero or more, which leaves -1 free to mark an unknown code such as 6.
    switch (code) {
        case 0: return 0;
        case 1000: return 1;
        case 1: return 2;
        case 1001: return 3;
        case 2:
        case 5:
        case 8:
        case 9: return 4;
        case 10: return 5;
        case 3: return 6;
        case 4: return 7;
        case 1002: return 8;
        case 7: return 9;
        default: return -1;
    }
}

int16_t StrokeKindCode(int32_t code) {
    // Not interchangeable with the fill table, though the first entries agree: code 3 gives 5 here
    // and 6 for fills, code 5 gives 8 here and 4 for fills, and code 4 is refused here.
    switch (code) {
        case 0: return 0;
        case 1000: return 1;
        case 1: return 2;
        case 1001: return 3;
        case 2: return 4;
        case 3: return 5;
        case 5: return 8;
        default: return -1;
    }
}

// Empties the document's selection before a run of searches. It does not go through Search, having
// no scope or mode, but uses the same Document rules and the same 0 on an ExceptionRec.
int32_t Begin(::IPexIw60Callback*, void* document) {
    try {
        DocMan* doc = Document(document);
        if (!doc)
            return 0;
        // An empty list stands for no selection. The OPtr holds it until the function returns, so
        // it outlives the call that receives the bare pointer.
        OPtr<List> none(NewList(classid::kElement));
        // The undraw has to come while the old selection is still in place, and the redraw after
        // the replacement; swapped, the marks of the old selection would no longer match what is
        // being undrawn.
        doc->SetValue("UndrawSelection", nullptr);
        doc->ReplaceSelection(none.get(), kFindSelectReplace);
        doc->SetValue("RedrawSelection", nullptr);
        doc->UpdateSelection(true);
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

int32_t FindPrintAttr(::IPexIw60Callback*, void* document, int32_t which, int32_t scope, int32_t mode) {
    if (!InRange(which, 0, 1) || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    // 0 searches for overprint, 1 for halftones.
    return Search(document, scope, mode, [&](const FindScope& w) { which ? FindHalftone(w) : FindOverprint(w); });
}

int32_t CleanUp(::IPexIw60Callback*, void* document, int32_t which, int32_t scope) {
    if (!InRange(which, 0, 3) || !ScopeOk(scope))
        return 0;
    // Slots that change elements take no mode from the plug-in and pass 0.
    return Search(document, scope, 0, [&](const FindScope& w) { RemoveAttributes(w, int16_t(which)); });
}

int32_t SetName(::IPexIw60Callback*, void* document, const char* name, int32_t scope, int32_t mode) {
    // An empty name is refused as well as a null one, unlike the font family in FindFont, where
    // only null is refused.
    if (!name || !*name || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    // strnlen stops after 255 bytes, so a longer name is cut, not refused, and no byte past the
    // 255th is read: a name of 300 bytes is searched by its first 255.
    const std::string text(name, strnlen(name, 255));
    return Search(document, scope, mode, [&](const FindScope& w) { FindByName(w, text); });
}

int32_t FindFillStroke(::IPexIw60Callback*, void* document, int32_t which, int32_t scope, int32_t mode) {
    if (!InRange(which, 1, 3) || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    return Search(document, scope, mode, [&](const FindScope& w) { FindFillAndStroke(w, int16_t(which)); });
}

int32_t FindObject(::IPexIw60Callback*, void* document, ::ElemHandle element, int32_t which, int32_t scope,
                   int32_t mode) {
    // Only a null handle is refused here. The current-element handle has the value -1, so it
    // passes this test and is left to the lookup.
    if (!element || !InRange(which, 1, 3) || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    // Resolved before Search, so a handle that is not known fails without another document having
    // been brought to the front.
    Element* pattern = ElementOf(element, "IWIGSRFindObject");
    if (!pattern)
        return 0;
    // The same shape, with the attributes the plug-in asks for.
    return Search(document, scope, mode,
                  [&](const FindScope& w) { FindGraphic(w, pattern, int16_t(which | kShapeOutline)); });
}

int32_t FindTextEffectSlot(::IPexIw60Callback*, void* document, int32_t effect, int32_t scope, int32_t mode) {
    if (!InRange(effect, 0, 7) || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    return Search(document, scope, mode, [&](const FindScope& w) { FindTextEffect(w, int16_t(effect)); });
}

int32_t FindStyleSlot(::IPexIw60Callback*, void* document, int32_t index, int32_t scope, int32_t mode) {
    if (index < 0 || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    return Search(document, scope, mode, [&](const FindScope& w) { FindStyle(w, index); });
}

int32_t FindElemKind(::IPexIw60Callback*, void* document, int32_t kind, int32_t scope, int32_t mode) {
    // The mapping doubles as the range check: kind 13 becomes index 7 and is searched, kind 5
    // becomes -1 and the slot answers 0.
    const int32_t index = ElementKindIndex(kind);
    if (index < 0 || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    return Search(document, scope, mode, [&](const FindScope& w) { FindElementKind(w, index); });
}

int32_t FindFillKindSlot(::IPexIw60Callback*, void* document, int32_t kind, int32_t scope, int32_t mode) {
    const int16_t code = FillKindCode(kind);
    // The test is on the mapped code, not on the plug-in's: 1002 is valid because it maps to 8.
    if (code < 0 || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    return Search(document, scope, mode, [&](const FindScope& w) { FindFillKind(w, code, 0); });
}

int32_t FindStrokeKindSlot(::IPexIw60Callback*, void* document, int32_t kind, int32_t scope, int32_t mode) {
    const int16_t code = StrokeKindCode(kind);
    if (code < 0 || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    return Search(document, scope, mode, [&](const FindScope& w) { FindStrokeKind(w, code, nullptr); });
}

int32_t FindFont(::IPexIw60Callback*, void* document, const char* family, int32_t style, int32_t sizeA,
                 int32_t opA, int32_t sizeB, int32_t opB, int32_t scope, int32_t mode) {
    // A style of -1 is accepted besides 0 to 3. The sizes have no range of their own; each counts
    // only when its operator is not -1.
    if (!family || !InRange(style, -1, 3) || !CompareOk(opA) || !CompareOk(opB) || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    const std::string name(family, strnlen(family, 255));
    return Search(document, scope, mode, [&](const FindScope& w) {
        // With opA 0 and opB -1 the range has one side only, and sizeB is ignored whatever it
        // holds. With both at -1 the size plays no part in the criterion's values.
        FindText(w, name, style, CriterionRange{Side(sizeA, opA), Side(sizeB, opB)});
    });
}

int32_t ReplaceFont(::IPexIw60Callback*, void* document, const char* family, const char* newFamily, int32_t style,
                    int32_t newStyle, int32_t sizeA, int32_t opA, int32_t sizeB, int32_t opB, int32_t newSize,
                    int32_t newOp, int32_t scope) {
    // The operator for the new size stops at 4, while the two that compare sizes go to 8. A newOp
    // of -1 passes and makes Side drop newSize.
    if (!family || !newFamily || !InRange(style, -1, 3) || !InRange(newStyle, -1, 3) || !CompareOk(opA) ||
        !CompareOk(opB) || !InRange(newOp, -1, 4) || !ScopeOk(scope))
        return 0;
    // Both names are copied, each cut at 255 bytes, before the search starts, so the search works
    // on these strings and not on the plug-in's buffers.
    const std::string from(family, strnlen(family, 255)), to(newFamily, strnlen(newFamily, 255));
    return Search(document, scope, 0, [&](const FindScope& w) {
        ChangeText(w, from, to, style, newStyle, CriterionRange{Side(sizeA, opA), Side(sizeB, opB)},
                   Side(newSize, newOp));
    });
}

int32_t FindPointCount(::IPexIw60Callback*, void* document, int32_t count, int32_t op, int32_t scope, int32_t mode) {
    // The count itself is not limited, as it is ignored when op is -1.
    if (!CompareOk(op) || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    return Search(document, scope, mode, [&](const FindScope& w) { FindPathsByPointCount(w, Side(count, op)); });
}

int32_t FindStrokeWidthSlot(::IPexIw60Callback*, void* document, int32_t widthA, int32_t opA, int32_t widthB,
                            int32_t opB, int32_t scope, int32_t mode) {
    if (!CompareOk(opA) || !CompareOk(opB) || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    return Search(document, scope, mode, [&](const FindScope& w) {
        FindStrokeWidth(w, CriterionRange{Side(widthA, opA), Side(widthB, opB)});
    });
}

int32_t ReplaceStrokeWidth(::IPexIw60Callback*, void* document, int32_t widthA, int32_t opA, int32_t widthB,
                           int32_t opB, int32_t operand, int32_t op, int32_t scope) {
    // The operator of the change starts at 0 here, not at -1 as in ReplaceFont, so Side always
    // passes the operand on: a call without a change to make is refused.
    if (!CompareOk(opA) || !CompareOk(opB) || !InRange(op, 0, 4) || !ScopeOk(scope))
        return 0;
    return Search(document, scope, 0, [&](const FindScope& w) {
        ChangeStrokeWidth(w, CriterionRange{Side(widthA, opA), Side(widthB, opB)}, Side(operand, op));
    });
}

int32_t FindColors(::IPexIw60Callback*, void* document, void* color, int32_t which, int32_t flag, int32_t scope,
                   int32_t mode) {
    if (!InRange(which, 1, 3) || !InRange(flag, 0, 1) || !ScopeOk(scope) || !ModeOk(mode))
        return 0;
    // Checked ahead of Search for the same reason as a handle: a colour that fails ends the call
    // before any document is shown.
    Color6* c = CbkCheckColor(color, "IWIGSRFindColors", false);
    if (!c)
        return 0;
    return Search(document, scope, mode, [&](const FindScope& w) { FindColor(w, c, int16_t(which), flag != 0); });
}

int32_t ChangeColors(::IPexIw60Callback*, void* document, void* from, void* to, int32_t which, int32_t flag,
                     int32_t scope) {
    if (!InRange(which, 1, 3) || !InRange(flag, 0, 1) || !ScopeOk(scope))
        return 0;
    Color6* a = CbkCheckColor(from, "IWIGSRChangeColors", false);
    // The second colour is looked at only once the first has passed, so a call with two bad
    // colours stops at the first.
    Color6* b = a ? CbkCheckColor(to, "IWIGSRChangeColors", false) : nullptr;
    if (!a || !b)
        return 0;
    return Search(document, scope, 0, [&](const FindScope& w) { ChangeColor(w, a, b, int16_t(which), flag != 0); });
}

int32_t SetBlendSteps(::IPexIw60Callback*, void* document, int32_t steps, int32_t useResolution, int32_t value,
                      int32_t scope) {
    // Only one of the two numbers is used: steps when useResolution is 0, value when it is 1. The
    // other is ignored, so neither is checked here.
    if (!InRange(useResolution, 0, 1) || !ScopeOk(scope))
        return 0;
    return Search(document, scope, 0, [&](const FindScope& w) {
        // The resolution comes from the document's print settings when
        // they are built; until then a resolution search changes nothing.
        if (useResolution)
            ChangeBlendSteps(w, CriterionValue{value, kOpEqual}, 1, CriterionValue{}, 0);
        else
            ChangeBlendSteps(w, CriterionValue{steps, kOpEqual}, 0, CriterionValue{});
    });
}

int32_t SetRotation(::IPexIw60Callback*, void* document, int32_t angle, int32_t scope) {
    // A full turn in 16.16 fixed point, 23592960.
    constexpr int32_t kFull = 360 * 65536;
    // Only a positive angle beyond one full turn is refused; a negative one is brought into range
    // below.
    if (angle > kFull || !ScopeOk(scope))
        return 0;
    // Whole turns are taken off and the sign kept: -450 degrees is -29491200, and 29491200 %
    // 23592960 leaves 5898240, so the angle becomes -90 degrees. Exactly -360 degrees is not below
    // the limit and stays as it is.
    if (angle < -kFull)
        angle = -((-angle) % kFull);
    return Search(document, scope, 0, [&](const FindScope& w) { RotateElements(w, angle); });
}

int32_t Scale(::IPexIw60Callback*, void* document, int32_t scaleX, int32_t scaleY, int32_t scope) {
    if (!ScopeOk(scope))
        return 0;
    // Both factors go on as given, with no limit on either.
    return Search(document, scope, 0, [&](const FindScope& w) { ScaleElements(w, scaleX, scaleY); });
}

int32_t Simplify(::IPexIw60Callback*, void* document, int32_t tolerance, int32_t minimumPoints, int32_t scope) {
    // The tolerance is 16.16 fixed point, from 0 to 10.0 (655360). The limit of 32767 on the
    // points is the largest int16_t, so the cast below keeps the value.
    if (!InRange(tolerance, 0, 10 * 65536) || !InRange(minimumPoints, 0, 32767) || !ScopeOk(scope))
        return 0;
    return Search(document, scope, 0,
                  [&](const FindScope& w) { SimplifyPaths(w, tolerance, int16_t(minimumPoints)); });
}

int32_t ReplaceObject(::IPexIw60Callback*, void* document, ::ElemHandle find, ::ElemHandle put, int32_t scope) {
    if (!find || !put || !ScopeOk(scope))
        return 0;
    Element* pattern = ElementOf(find, "IWIGSRReplaceObject");
    // The replacement is resolved only when the pattern was, so a call with two bad handles gets
    // the message for the first alone. Both are settled before Search can show another document.
    Element* replacement = pattern ? ElementOf(put, "IWIGSRReplaceObject") : nullptr;
    if (!pattern || !replacement)
        return 0;
    return Search(document, scope, 0, [&](const FindScope& w) { ReplaceGraphic(w, pattern, replacement, true); });
}

}  // namespace callbackgraphicfind_detail

// Sets only the find and replace entries and leaves the rest of the table as it finds it. Entries
// are assigned by name, so their order here is free, and a function whose parameters differ from
// its entry's type does not compile.
void FillIw60GraphicFindSlots(IPexIw60CallbackVtbl& t) {
    namespace d = callbackgraphicfind_detail;
    t.IWIGSRBegin = d::Begin;
    t.IWIGSRFindPrintAttr = d::FindPrintAttr;
    t.IWIGSRCleanUp = d::CleanUp;
    t.IWIGSRSetName = d::SetName;
    t.IWIGSRFindFillStroke = d::FindFillStroke;
    t.IWIGSRFindObject = d::FindObject;
    t.IWIGSRFindTextEffect = d::FindTextEffectSlot;
    t.IWIGSRFindStyle = d::FindStyleSlot;
    t.IWIGSRFindElemKind = d::FindElemKind;
    t.IWIGSRFindFillKind = d::FindFillKindSlot;
    t.IWIGSRFindStrokeKind = d::FindStrokeKindSlot;
    t.IWIGSRFindFont = d::FindFont;
    t.IWIGSRReplaceFont = d::ReplaceFont;
    t.IWIGSRFindPointCount = d::FindPointCount;
    t.IWIGSRFindStrokeWidth = d::FindStrokeWidthSlot;
    t.IWIGSRReplaceStrokeWidth = d::ReplaceStrokeWidth;
    t.IWIGSRFindColors = d::FindColors;
    t.IWIGSRChangeColors = d::ChangeColors;
    t.IWIGSRSetBlendSteps = d::SetBlendSteps;
    t.IWIGSRSetRotation = d::SetRotation;
    t.IWIGSRScale = d::Scale;
    t.IWIGSRSimplify = d::Simplify;
    t.IWIGSRReplaceObject = d::ReplaceObject;
}

}  // namespace iw
