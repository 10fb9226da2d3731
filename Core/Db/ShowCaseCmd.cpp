/*
 * Captures and restores a document's selection and transform memory around a command's own work.
 * Init loads the same transform memory into the before and after records, and RecordTransform
 * later moves only the after side on. Show then works on the current selection and the two stored
 * lists, and writes one side's records back to the document when it selects. Init therefore has to
 * come before Show or RecordTransform.
 */
#include "Core/Db/ShowCaseCmd.h"

#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Db/CommandDocument.h"

namespace iw {

IW_REGISTER_CLASS(ShowCaseCmd);

namespace show_case_detail {

// The objects as a List: a List as it is, the entries of another list
// copied into a new one, any other object wrapped into a one-entry list.
OPtr<List> AsShowList(Object* objects, bool wrapNull) {
    // The result is the caller's own List, not a copy, so later changes to that list show up in
    // the command too.
    if (auto* list = ObjectCast<List>(objects))
        return OPtr<List>(list);
    if (!objects && !wrapNull)
        return {};
    OPtr<List> fresh(NewList(classid::kElement));
    if (auto* other = ObjectCast<MList>(objects)) {
        for (int32_t i = 0; i < other->Count(); ++i)
            fresh->Append(other->At(i));
    } else {
        fresh->Append(objects);
    }
    return fresh;
}

bool SameEntries(const MList* a, const MList* b) {
    if (a->Count() != b->Count())
        return false;
    for (int32_t i = 0; i < a->Count(); ++i)
        if (a->At(i) != b->At(i))
            return false;
    return true;
}

// A copy of the document's selection list; null when there is none or it
// cannot be copied (the selection step goes on without it).
OPtr<List> CopySelection(DocMan* document) {
    List* selection = DocGetSelection(document);
    if (!selection)
        return {};
    // A failed clone becomes null here, so running out of memory for the copy does not stop the
    // command; Show deals with the null.
    try {
        OPtr<List> copy(static_cast<List*>(selection->Clone()));
        return copy;
    } catch (const ExceptionRec&) {
        return {};
    }
}

}  // namespace show_case_detail

ShowCaseCmd::ShowCaseCmd() = default;
ShowCaseCmd::ShowCaseCmd(const ShowCaseCmd& other) = default;
ShowCaseCmd::~ShowCaseCmd() = default;

void ShowCaseCmd::Init(int32_t classId, DocMan* document, MName* name, Object* showObjects) {
    Command::Init(classId, document, name);
    const bool accumulate = DocGetTransformMemory(document, &beforeAccumulated_, &beforeLast_);
    afterAccumulated_ = beforeAccumulated_;
    afterLast_ = beforeLast_;
    // With both sides equal, a command that never calls RecordTransform restores the same memory
    // whichever side Show picks.
    beforeAccumulate_ = afterAccumulate_ = accumulate;
    afterList_ = show_case_detail::AsShowList(showObjects, false);
}

void ShowCaseCmd::SetShowList(Object* objects) {
    afterList_ = show_case_detail::AsShowList(objects, false);
}

void ShowCaseCmd::SetBeforeList(Object* objects) {
    beforeList_ = show_case_detail::AsShowList(objects, true);
}

void ShowCaseCmd::SetAfterListRaw(List* list) {
    afterList_ = list;
}

void ShowCaseCmd::Show(bool captureBefore, bool captureAfter, bool selectBefore, bool selectAfter,
                       bool afterTransform) {
    if (IsNested()) {
        beforeList_.reset();
        afterList_.reset();
        return;
    }
    // Selecting works from the lists as they were on entry. For example, with before [A], after
    // [B] and [C] selected, Show(false, true, true, false, false) selects [A] and leaves [C] as
    // the after list.
    const OPtr<List> oldBefore = beforeList_;
    const OPtr<List> oldAfter = afterList_;
    DocMan* document = GetDocMan();
    OPtr<List> capturedBefore, capturedAfter;
    // Copies are taken before RestoreSelection below replaces the selection they have to record.
    if (captureBefore)
        capturedBefore = show_case_detail::CopySelection(document);
    if (captureAfter)
        capturedAfter = show_case_detail::CopySelection(document);
    // Captures succeed or fail together: if one requested copy is missing, both are dropped and
    // each requested list ends up null.
    if ((captureBefore && !capturedBefore) || (captureAfter && !capturedAfter)) {
        capturedBefore.reset();
        capturedAfter.reset();
    }
    if (selectBefore)
        RestoreSelection(document, oldBefore.get(), oldAfter.get());
    if (selectAfter)
        RestoreSelection(document, oldAfter.get(), oldBefore.get());
    // The side is chosen by afterTransform alone, not by which list was selected; a call that only
    // captures leaves the transform memory as it is.
    if (selectBefore || selectAfter) {
        if (afterTransform)
            DocSetTransformMemory(document, afterAccumulated_, afterLast_);
        else
            DocSetTransformMemory(document, beforeAccumulated_, beforeLast_);
        DocSetAccumulateTransform(document, afterTransform ? afterAccumulate_ : beforeAccumulate_);
    }
    // Stored last, so an exception in the steps above leaves the old lists in place.
    if (captureBefore)
        beforeList_ = capturedBefore;
    if (captureAfter)
        afterList_ = capturedAfter;
}

void ShowCaseCmd::RestoreSelection(DocMan* document, List* list, List* other) {
    List* current = DocGetSelection(document);
    // All three must match, order included: [A, B] against a current [B, A] is selected anew. A
    // null list also goes on to DocSetSelection.
    if (list && other && current && show_case_detail::SameEntries(list, other) &&
        show_case_detail::SameEntries(list, current)) {
        DocMarkSelectionStale(document, 1);
        return;
    }
    DocSetSelection(document, list, false);
}

void ShowCaseCmd::RecordTransform(const FixedMatrix& matrix, bool setAccumulate, bool reset) {
    DocMan* document = GetDocMan();
    if (reset)
        DocRecordTransform(document, matrix, true);
    DocRecordTransform(document, matrix, false);
    // Read back only after recording, so the after records hold the document's combined result.
    // The before records stay as Init left them.
    DocGetTransformMemory(document, &afterAccumulated_, &afterLast_);
    if (setAccumulate)
        afterAccumulate_ = true;
}

// Each field of the class is exchanged here; a new one left out would stay with the wrong object
// after a swap.
void ShowCaseCmd::SwapMembers(Object& other) {
    Command::SwapMembers(other);
    auto& o = static_cast<ShowCaseCmd&>(other);
    std::swap(beforeList_, o.beforeList_);
    std::swap(afterList_, o.afterList_);
    std::swap(beforeAccumulated_, o.beforeAccumulated_);
    std::swap(beforeLast_, o.beforeLast_);
    std::swap(afterAccumulated_, o.afterAccumulated_);
    std::swap(afterLast_, o.afterLast_);
    std::swap(beforeAccumulate_, o.beforeAccumulate_);
    std::swap(afterAccumulate_, o.afterAccumulate_);
}

}  // namespace iw
