/*
 * Gives commands one set of functions for working on a document: selection, transform memory,
 * board values, element changes and the notes of affected elements. State that commands share sits
 * in one object on the document's board, which StateOf creates at first use. Most functions accept
 * a null document and then do nothing or return an empty result. DocSetCommandRunning and
 * DocSetBuildingMultiCmd set the context that decides where DocNoteAffected sends its notes.
 */
#include "Core/Other/CommandDocument.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Other/MultiCmd.h"

namespace iw {

namespace command_document_detail {

// What the commands keep per document until the document manager keeps it:
// stored on the document's board under a key of its own, so it lives and
// dies with the document.
class CommandDocState : public Object {
public:
    OPtr<List> selection{NewList(classid::kElement)};
    TransformRecord accumulated;
    TransformRecord last;
    bool accumulate = false;
    int32_t staleBits = 0;
    // Whoever sets this must clear it through DocSetBuildingMultiCmd before the command dies,
    // since DocNoteAffected calls through it.
    MultiCmd* building = nullptr;  // not retained
    bool commandRunning = false;
};

// No other object may be stored under this key, for instance through DocSetValue: StateOf casts
// whatever it finds there without checking its type.
constexpr const char* kStateKey = "CommandDocState";

CommandDocState* StateOf(DocMan* document) {
    if (!document)
        return nullptr;
    if (auto* state = static_cast<CommandDocState*>(document->GetValue(kStateKey)))
        return state;
    OPtr<CommandDocState> fresh(NewObject<CommandDocState>());
    // The local pointer gives up its reference on return, so the result stays valid only because
    // the board holds the object.
    document->SetValue(kStateKey, fresh.get());
    return fresh.get();
}

// Held by the runtime, so one hook serves all documents.
struct BroadcastHookState : RuntimeState {
    BroadcastHook hook = nullptr;
};

}  // namespace command_document_detail

using command_document_detail::StateOf;

// Puts the given values on the board and returns the ones they replaced, so passing the result
// back reverses the swap. If A holds x, swapping in {A: y} returns {A: x}. Null or empty input
// changes nothing and returns null.
MQuickDict* DocSwapValues(DocMan* document, MQuickDict* values) {
    if (!values || values->Count() == 0)
        return nullptr;
    OPtr<MQuickDict> previous(NewMQuickDict(true));
    for (int32_t i = 0; i < values->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        values->GetAt(i, &key, &value);
        auto* name = static_cast<MName*>(key);
        // Must be read before the SetValue below overwrites it.
        Object* before = document ? document->GetValue(name->GetText()) : nullptr;
        previous->Set(key, before);
        if (document)
            document->SetValue(name->GetText(), value);
    }
    // The extra reference outlives the local pointer and passes to the caller, who has to release
    // it.
    return static_cast<MQuickDict*>(RetainObj(previous.get()));
}

void DocBroadcastToOthers(DocMan* document, bool beginning, Command* command) {
    if (document)
        document->BroadcastToOthers(beginning, command);
    // Called after the document's own broadcast, and also when the document is null.
    if (BroadcastHook hook = Runtime::Get().State<command_document_detail::BroadcastHookState>().hook)
        hook(document, beginning, command);
}

void SetBroadcastToOthersHook(BroadcastHook hook) {
    // There is one slot: a new hook replaces the previous one, and null switches it off.
    Runtime::Get().State<command_document_detail::BroadcastHookState>().hook = hook;
}

// Returns whether transforms accumulate. Either output may be null if not wanted; without a
// document, the outputs get default records.
bool DocGetTransformMemory(DocMan* document, TransformRecord* accumulated, TransformRecord* last) {
    auto* state = StateOf(document);
    const TransformRecord identity;
    if (accumulated)
        *accumulated = state ? state->accumulated : identity;
    if (last)
        *last = state ? state->last : identity;
    return state && state->accumulate;
}

void DocSetTransformMemory(DocMan* document, const TransformRecord& accumulated, const TransformRecord& last) {
    if (auto* state = StateOf(document)) {
        state->accumulated = accumulated;
        state->last = last;
    }
}

void DocSetAccumulateTransform(DocMan* document, bool on) {
    // The stored matrices are left alone. While accumulation is off, the accumulated matrix equals
    // the last recorded one, so turning it on continues from that transform.
    if (auto* state = StateOf(document))
        state->accumulate = on;
}

void DocRecordTransform(DocMan* document, const FixedMatrix& matrix, bool reset) {
    auto* state = StateOf(document);
    if (!state)
        return;
    // A reset ignores the matrix argument and rewrites both records whole, whereas recording
    // replaces only their matrices.
    if (reset) {
        state->accumulated = TransformRecord{kIdentityMatrix, 8};
        state->last = TransformRecord{kIdentityMatrix, 8};
        return;
    }
    state->last.matrix = matrix;
    if (state->accumulate) {
        // The copy goes in as the new matrix and comes back as the combined one, because the
        // parameter itself is const.
        FixedMatrix folded = matrix;
        MtxConcat(state->accumulated.matrix, folded);
        state->accumulated.matrix = folded;
    } else {
        state->accumulated.matrix = matrix;
    }
}

List* DocGetSelection(DocMan* document) {
    auto* state = StateOf(document);
    return state ? state->selection.get() : nullptr;
}

// Replaces the selection with one element, with the contents of a list, or with nothing when given
// null. A list pointer obtained earlier from DocGetSelection no longer shows the current selection
// afterwards.
void DocSetSelection(DocMan* document, Object* elementOrList, bool reset) {
    auto* state = StateOf(document);
    if (!state)
        return;
    if (reset)
        DocRecordTransform(document, kIdentityMatrix, true);
    // Filling a separate list first means the caller may pass the current selection itself.
    OPtr<List> fresh(NewList(classid::kElement));
    if (auto* list = ObjectCast<MList>(elementOrList)) {
        for (int32_t i = 0; i < list->Count(); ++i)
            fresh->Append(list->At(i));
    } else if (elementOrList) {
        fresh->Append(elementOrList);
    }
    state->selection = fresh;
}

void DocMarkSelectionStale(DocMan* document, int32_t bits) {
    // Bits add up over calls until DocRebuildSelection clears them all.
    if (auto* state = StateOf(document))
        state->staleBits |= bits;
}

int32_t DocSelectionStaleBits(DocMan* document) {
    auto* state = StateOf(document);
    return state ? state->staleBits : 0;
}

void DocRebuildSelection(DocMan* document) {
    auto* state = StateOf(document);
    if (!state)
        return;
    List* selection = state->selection.get();
    // Runs backwards so that a removal shifts only entries already visited. Elements without a
    // parent are dropped; entries that are not elements stay.
    for (int32_t i = selection->Count() - 1; i >= 0; --i) {
        auto* element = ObjectCast<Element>(selection->At(i));
        if (element && !element->GetParentElement())
            selection->RemoveAt(i);
    }
    state->staleBits = 0;
}

void DocExchangeElement(DocMan*, Object* target, Object* replacement, bool, int32_t, int32_t) {
    if (!target || !replacement || target == replacement)
        return;
    // The two objects trade contents and keep their addresses, so pointers to the target remain
    // usable, and a second call with the same pair swaps them back.
    target->Swap(*replacement);
    auto* t = ObjectCast<Element>(target);
    auto* r = ObjectCast<Element>(replacement);
    // The children came over with the swapped contents, so both sides have to be linked again to
    // the object that now holds them.
    if (t && r) {
        t->RelinkChildren();
        r->RelinkChildren();
    }
}

void DocInsertElement(DocMan* document, Element* element, Element* parent, int16_t index) {
    if (!element || !parent)
        return;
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

void DocSetBuildingMultiCmd(DocMan* document, MultiCmd* command) {
    if (auto* state = StateOf(document))
        state->building = command;
}

MultiCmd* DocGetBuildingMultiCmd(DocMan* document) {
    auto* state = StateOf(document);
    return state ? state->building : nullptr;
}

void DocNoteAffected(DocMan* document, Element* element, bool add) {
    auto* state = StateOf(document);
    if (!state || !element)
        return;
    // A running command takes precedence over one being built and passes on additions only; a
    // command being built receives additions and removals. With neither, the note is dropped.
    if (state->commandRunning) {
        if (add)
            document->NoteAffected(element, 1);
    } else if (state->building) {
        state->building->AddAffected(element, add);
    }
}

void DocSetCommandRunning(DocMan* document, bool on) {
    if (auto* state = StateOf(document))
        state->commandRunning = on;
}

bool DocIsCommandRunning(DocMan* document) {
    auto* state = StateOf(document);
    return state && state->commandRunning;
}

Object* DocGetValue(DocMan* document, const char* key) {
    return document ? document->GetValue(key) : nullptr;
}

void DocSetValue(DocMan* document, const char* key, Object* value) {
    if (document)
        document->SetValue(key, value);
}

void DocSetCurrent(DocMan* document, const char* key, Object* value) {
    DocSetValue(document, key, value);
}

}  // namespace iw
