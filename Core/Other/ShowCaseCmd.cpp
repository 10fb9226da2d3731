/*
 * Records the selection and the document's transform memory before and after a command, and puts
 * either moment back on undo or redo. Init fills both transform records from the document,
 * RecordTransform moves the after record on, and Show captures and restores around a subclass's
 * work. The lists are copies of the selection's entries, so later changes to the selection list do
 * not alter them.
 */
#include "Core/Other/ShowCaseCmd.h"

#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"

namespace iw {

IW_REGISTER_CLASS(ShowCaseCmd);

namespace show_case_detail {

// A new list for objects: a list is copied entry by entry, another object
// becomes the only entry, null stays null.
List* ListFor(Object* objects, bool wrapNull) {
    // With wrapNull a null becomes an empty list, so "nothing was selected" stays distinct from
    // "no list recorded".
    if (!objects && !wrapNull)
        return nullptr;
    if (auto* list = ObjectCast<MList>(objects)) {
        List* copy = NewList();
        for (int32_t i = 0; i < list->Count(); ++i)
            copy->Append(list->At(i));
        return copy;
    }
    List* wrapped = NewList();
    if (objects)
        wrapped->Append(objects);
    return wrapped;
}

// Order counts: {A, B} and {B, A} differ. Entries are compared by address.
bool SameEntries(const MList* a, const MList* b) {
    if (a->Count() != b->Count())
        return false;
    for (int32_t i = 0; i < a->Count(); ++i)
        if (a->At(i) != b->At(i))
            return false;
    return true;
}

}  // namespace show_case_detail

ShowCaseCmd::~ShowCaseCmd() {
    ReleaseObj(before_);
    ReleaseObj(after_);
}

void ShowCaseCmd::Init(int32_t classId, DocMan* document, MName* name, Object* showObjects) {
    Command::Init(classId, document, name);
    if (document) {
        // Both records start equal, so a command that records no transform restores the same
        // memory either way.
        beforeAccumulate_ = document->GetTransformMemory(&beforeAccumulated_, &beforeLast_);
        afterAccumulated_ = beforeAccumulated_;
        afterLast_ = beforeLast_;
        afterAccumulate_ = beforeAccumulate_;
    }
    SetShowList(showObjects);
}

void ShowCaseCmd::RecordTransform(const TransformRecord& transform, bool setAccumulate, bool reset) {
    DocMan* document = GetDocument();
    if (!document)
        return;
    if (reset)
        document->RecordTransform(transform, true);
    document->RecordTransform(transform, false);
    // Read back only after the document has folded the matrix in; the after record must hold the
    // accumulated result, not the single step.
    document->GetTransformMemory(&afterAccumulated_, &afterLast_);
    if (setAccumulate)
        afterAccumulate_ = true;
}

void ShowCaseCmd::SetShowList(Object* objects) {
    List* list = show_case_detail::ListFor(objects, false);
    ReleaseObj(std::exchange(after_, static_cast<List*>(RetainObj(list))));
}

void ShowCaseCmd::SetBeforeList(Object* objects) {
    List* list = show_case_detail::ListFor(objects, true);
    ReleaseObj(std::exchange(before_, static_cast<List*>(RetainObj(list))));
}

void ShowCaseCmd::SetAfterListRaw(List* list) {
    // The new list is retained before the old one is released, so passing the list already held
    // does not destroy it.
    ReleaseObj(std::exchange(after_, static_cast<List*>(RetainObj(list))));
}

void ShowCaseCmd::Show(bool captureBefore, bool captureAfter, bool selectBefore, bool selectAfter,
                       bool afterTransform) {
    // A nested command keeps no lists and leaves the selection alone.
    if (IsNested()) {
        ReleaseObj(std::exchange(before_, nullptr));
        ReleaseObj(std::exchange(after_, nullptr));
        return;
    }
    DocMan* document = GetDocument();
    // The restores below use the lists as they were on entry; the members are replaced only at the
    // end.
    OPtr<List> oldBefore(before_);
    OPtr<List> oldAfter(after_);
    OPtr<List> capturedBefore;
    OPtr<List> capturedAfter;
    try {
        MList* current = document ? document->GetSelection() : nullptr;
        if (captureBefore)
            capturedBefore = show_case_detail::ListFor(current, true);
        if (captureAfter)
            capturedAfter = show_case_detail::ListFor(current, true);
    } catch (const ExceptionRec&) {
        // A failed capture drops both lists but does not stop the restore; the members asked for
        // then become null.
        capturedBefore = nullptr;
        capturedAfter = nullptr;
    }
    if (selectBefore)
        RestoreSelection(document, oldBefore.get(), oldAfter.get());
    if (selectAfter)
        RestoreSelection(document, oldAfter.get(), oldBefore.get());
    if ((selectBefore || selectAfter) && document) {
        if (afterTransform) {
            document->SetTransformMemory(afterAccumulated_, afterLast_);
            document->SetAccumulateTransform(afterAccumulate_);
        } else {
            document->SetTransformMemory(beforeAccumulated_, beforeLast_);
            document->SetAccumulateTransform(beforeAccumulate_);
        }
    }
    if (captureBefore)
        ReleaseObj(std::exchange(before_, static_cast<List*>(RetainObj(capturedBefore.get()))));
    if (captureAfter)
        ReleaseObj(std::exchange(after_, static_cast<List*>(RetainObj(capturedAfter.get()))));
}

void ShowCaseCmd::RestoreSelection(DocMan* document, List* list, List* other) {
    if (!document)
        return;
    // With list, other and selection all {A, B}, marking stale is enough; if the selection is {B,
    // A}, it is set anew.
    if (list && other && show_case_detail::SameEntries(list, other))
        if (MList* current = document->GetSelection(); current && show_case_detail::SameEntries(current, list)) {
            document->MarkSelectionStale(true);
            return;
        }
    document->SetSelection(list, false);
}

}  // namespace iw
