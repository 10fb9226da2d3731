/*
 * Puts document operations behind free functions that accept a null document, so that commands can
 * call them without testing for one. With a document the call is passed on to it; without one the
 * function does nothing or answers a neutral value, while insertion and exchange work on the
 * elements directly. Two hooks stand beside this path: one kept in runtime state hears of
 * broadcasts, and a process-wide one hears of non-elements whose contents were exchanged in place.
 */
#include "Core/Db/CommandDocument.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/MultiCmd.h"

namespace iw {

namespace command_document_detail {

struct BroadcastHookState : RuntimeState {
    BroadcastHook hook = nullptr;
};

// Installed once by the text layer for the whole process (a runtime reset
// leaves it: the text classes stay registered too).
ExchangedInPlaceHook g_exchangedInPlace = nullptr;

}  // namespace command_document_detail

MQuickDict* DocSwapValues(DocMan* document, MQuickDict* values) {
    // Null stands for "nothing to exchange", so a caller has to be ready for it as well as for a
    // dictionary.
    if (!values || values->Count() == 0)
        return nullptr;
    // The manager answers a new dictionary nobody holds yet; the caller is
    // handed it retained.
    if (document)
        return static_cast<MQuickDict*>(RetainObj(document->SwapValues(values)));
    // Without a document every key held nothing before.
    OPtr<MQuickDict> previous(NewMQuickDict(true));
    for (int32_t i = 0; i < values->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        values->GetAt(i, &key, &value);
        // The key is kept with a null value, so the answer still names what was set: values {A: 5}
        // give {A: null}.
        previous->Set(key, nullptr);
    }
    // The local holder gives up its reference on return; the extra one keeps the dictionary alive
    // until the caller releases it.
    return static_cast<MQuickDict*>(RetainObj(previous.get()));
}

void DocBroadcastToOthers(DocMan* document, bool beginning, Command* command) {
    if (document)
        document->BroadcastToOthers(beginning, command);
    // Runs after the document's own broadcast, and also when there is no document.
    if (BroadcastHook hook = Runtime::Get().State<command_document_detail::BroadcastHookState>().hook)
        hook(document, beginning, command);
}

void SetBroadcastToOthersHookForTesting(BroadcastHook hook) {
    Runtime::Get().State<command_document_detail::BroadcastHookState>().hook = hook;
}

bool DocGetTransformMemory(DocMan* document, TransformRecord* accumulated, TransformRecord* last) {
    if (document)
        return document->GetTransformMemory(accumulated, last);
    // Either output may be null. Without a document each one given receives a default-made record,
    // and false tells the caller that no memory was read.
    const TransformRecord identity;
    if (accumulated)
        *accumulated = identity;
    if (last)
        *last = identity;
    return false;
}

void DocSetTransformMemory(DocMan* document, const TransformRecord& accumulated, const TransformRecord& last) {
    if (document)
        document->SetTransformMemory(accumulated, last);
}

void DocSetAccumulateTransform(DocMan* document, bool on) {
    if (document)
        document->SetAccumulateTransform(on);
}

void DocRecordTransform(DocMan* document, const FixedMatrix& matrix, bool reset) {
    if (!document)
        return;
    // The matrix keeps the kind word of the last transform.
    TransformRecord last;
    // The accumulated record is not needed, so null is passed for it. The last record is read
    // first because RecordTransform takes a whole record, of which just the matrix is replaced
    // here.
    document->GetTransformMemory(nullptr, &last);
    last.matrix = matrix;
    document->RecordTransform(last, reset);
}

List* DocGetSelection(DocMan* document) {
    return document ? document->GetSelection() : nullptr;
}

void DocSetSelection(DocMan* document, Object* elementOrList, bool reset) {
    if (!document)
        return;
    if (auto* list = ObjectCast<MList>(elementOrList)) {
        document->SetSelection(list, reset);
        return;
    }
    // A single object is wrapped in a list of its own, and null leaves that list empty, so the
    // document is handed a list in either case.
    OPtr<List> single(NewList(classid::kElement));
    if (elementOrList)
        single->Append(elementOrList);
    document->SetSelection(single.get(), reset);
}

void DocMarkSelectionStale(DocMan* document, int32_t bits) {
    // Bits other than kStaleSelection are ignored. This can set the mark but not clear it;
    // DocRebuildSelection does that.
    if (document && (bits & kStaleSelection))
        document->MarkSelectionStale(true);
}

int32_t DocSelectionStaleBits(DocMan* document) {
    return document ? document->GetStaleBits() : 0;
}

void DocRebuildSelection(DocMan* document) {
    if (!document)
        return;
    // The snapshot comes before the mark is cleared, so a snapshot that throws leaves the
    // selection marked stale.
    document->SnapshotSelection(true, true);
    document->MarkSelectionStale(false);
}

void DocExchangeElement(DocMan* document, Object* target, Object* replacement, bool full, int32_t level,
                        int32_t changeBits) {
    if (!target || !replacement || target == replacement)
        return;
    auto* t = ObjectCast<Element>(target);
    auto* r = ObjectCast<Element>(replacement);
    // The document takes over just when both objects are elements. Otherwise the contents change
    // places inside the two objects, so pointers to target stay valid and find the new contents
    // there; full and level play no part on that path.
    if (document && t && r) {
        document->ExchangeElement(t, r, full, level, changeBits);
        return;
    }
    target->Swap(*replacement);
    // After the swap each element holds the children the other had, so both have to be relinked,
    // not target alone.
    if (t && r) {
        t->RelinkChildren();
        r->RelinkChildren();
    } else if (!t) {
        // A styled text keeps its dependents through the swap: they are
        // told now that it shows other contents, so that the containers
        // compose it again (their lines were composed from the old ones).
        if (const ExchangedInPlaceHook hook = command_document_detail::g_exchangedInPlace)
            hook(document, target, changeBits);
    }
}

void SetExchangedInPlaceHook(ExchangedInPlaceHook hook) {
    command_document_detail::g_exchangedInPlace = hook;
}

ExchangedInPlaceHook GetExchangedInPlaceHook() {
    return command_document_detail::g_exchangedInPlace;
}

void DocInsertElement(DocMan* document, Element* element, Element* parent, int16_t index) {
    if (!element || !parent)
        return;
    // The document is given the insertion when there is one, so that it can take part in the
    // change; otherwise the parent receives the element at the same index.
    if (document)
        document->InsertElement(element, parent, index);
    else
        parent->InsertElem(element, index);
}

int16_t DocRemoveElement(DocMan* document, Element* element) {
    if (!element)
        return 0;
    return document ? document->RemoveElement(element, true, true) : element->IndexInParent();
}

// Without a document the command is not remembered, and DocGetBuildingMultiCmd answers null
// whatever was set.
void DocSetBuildingMultiCmd(DocMan* document, MultiCmd* command) {
    if (document)
        document->SetBuildingMultiCmd(command);
}

MultiCmd* DocGetBuildingMultiCmd(DocMan* document) {
    return document ? document->GetBuildingMultiCmd() : nullptr;
}

// Adding and removing are not mirror images: adding goes to the document whether or not a command
// runs, while removing has no effect during a run or when no MultiCmd is being built.
void DocNoteAffected(DocMan* document, Element* element, bool add) {
    if (!document || !element)
        return;
    if (add) {
        document->NoteAffected(element, 1);
        return;
    }
    // An element leaves the affected list of the MultiCmd being built; a
    // running command's touched list only grows.
    if (!document->IsRunningCommand())
        if (MultiCmd* building = document->GetBuildingMultiCmd())
            building->AddAffected(element, false);
}

void DocSetCommandRunning(DocMan* document, bool on) {
    if (document)
        document->SetCommandRunning(on);
}

bool DocIsCommandRunning(DocMan* document) {
    return document && document->IsRunningCommand();
}

Object* DocGetValue(DocMan* document, const char* key) {
    return document ? document->GetValue(key) : nullptr;
}

// Without a document the value is kept nowhere, so a later DocGetValue answers null.
void DocSetValue(DocMan* document, const char* key, Object* value) {
    if (document)
        document->SetValue(key, value);
}

void DocSetCurrent(DocMan* document, const char* key, Object* value) {
    if (document)
        document->SetCurrent(key, value);
}

}  // namespace iw
