/*
 * Builds and runs the commands that move, transform and repeatedly duplicate elements.
 * TransformOrRepeat is the common way in: it ends on-screen editing, then either transforms the
 * elements in place with one XformCmd or chains DuplicateCmd steps into one MultiCmd. The builders
 * also write the transform to the document's transform memory, which RunTransformAgain reads back
 * to repeat it on the current selection. SelectionCenter works out a centre point from the
 * selection, page or view. Two hooks, kept in one shared state, connect text measuring and
 * on-screen editing, and both steps are skipped while no hook is set.
 */
#include "Core/Command/TransformBuilders.h"

#include <algorithm>

#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/Element.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Command/DuplicateCmd.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Object/UserAbort.h"
#include "Core/Command/XformCmd.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace transform_builders_detail {

// Both hooks start as null, so each use has to test its hook before calling it.
struct TransformBuildersState {
    TextRangeBoundsHook textRangeBounds = nullptr;
    OnscreenEndHook onscreenEnd = nullptr;
};

// The state is created on first use, so a hook can be set during static initialisation, whatever
// order the source files are initialised in.
TransformBuildersState& TheTransformBuildersState() {
    static TransformBuildersState state;
    return state;
}

// The record goes into the document's transform memory: reset first, then
// folded in.
void RememberTransform(DocMan* document, const TransformRecord& record) {
    if (!document)
        return;
    document->RecordTransform(record, true);
    document->RecordTransform(record, false);
}

// While the active view's drawing environment is active, the on-screen
// editing of the view ends before the elements change.
void ReleaseActiveOnscreenManager(DocMan* document) {
    // A null document or a value of another type gives a null view, and nothing is ended.
    auto* view = ObjectCast<DocumentView>(document ? document->GetValue("ActiveView") : nullptr);
    if (!view)
        return;
    DrawEnvZero* env = view->GetDrawEnv();
    if (env && env->IsActive())
        EndOnscreenEditing(view->GetDocMan(), view);
}

// TransformElements, with the ends of open paths closed within the
// tolerance when one is given.
void TransformInto(XformCmd* command, MList* list, const TransformRecord& record, const TransformOptions& options) {
    // Without a tolerance the whole list goes to TransformElements. The loop below is needed only
    // because the tolerance has to be handed to each path.
    if (options.tolerance <= 0) {
        TransformElements(command, list, record, options.mode, options.flags);
        return;
    }
    bool first = true;
    for (int32_t i = list->Count() - 1; i >= 0; --i) {
        auto* element = ObjectCast<Element>(list->At(i));
        if (!element)
            continue;
        // The first element is handled without asking, and the user can stop before each later
        // one. Raise leaves through TransformInPlace before its DoCommand, so the unfinished
        // command is never run.
        if (!first && ForwardUserAbortCheck())
            Raise(0);
        first = false;
        // A fresh copy for each element, since the next test may replace it and the following
        // element must start from the caller's mode again.
        int32_t part = options.mode;
        // A mode with bit 21 set applies only to path-like elements, and others get -2. With mode
        // 2097153 (bits 21 and 0) a path keeps 2097153 while a group that is not path-like gets
        // -2. The sign test is needed because negative numbers such as -1 also have bit 21 set.
        if (part > 0 && (part & (1 << 21)) && !IsPathLike(element))
            part = -2;
        if (auto* path = ObjectCast<Path>(element))
            path->AssocTransformCopy(command, part, record, options.flags, options.tolerance);
        else
            element->TransformCopy(command, record, part, options.flags);
    }
}

void TransformInPlace(DocMan* document, MName* name, MList* list, const TransformRecord& record,
                      const TransformOptions& options, const FixedPoint* centreBefore, const FixedPoint* centreAfter) {
    OPtr<XformCmd> command(XformCmd::Create(document, name, record, centreBefore, centreAfter));
    // Without a list no element is added, but the command is still completed and then judged by
    // IsEmpty.
    if (list)
        TransformInto(command.get(), list, record, options);
    command->CompleteTransform(options.mode);
    // Leaving here keeps an empty command out of the undo history and the transform memory
    // unchanged.
    if (command->IsEmpty())
        return;
    // The command folds the matrix into the transform memory with the kind
    // word of the memory's last record: that word becomes the record's own,
    // so that the move is remembered with its kind (duplicate takes only
    // remembered moves).
    TransformRecord accumulated, last;
    document->GetTransformMemory(&accumulated, &last);
    last.options = record.options;
    document->SetTransformMemory(accumulated, last);
    // Has to follow SetTransformMemory, which has just put this record's kind word where the
    // command picks it up.
    command->RecordTransform(record.matrix, true, false);
    document->DoCommand(command.get());
}

// Makes count copies in a row, each step duplicating the copies of the step before. Moving by 10
// with a count of 3 puts copies at 10, 20 and 30 from the original, and the original stays where
// it is.
void StepAndRepeat(DocMan* document, MName* name, MList* list, const TransformRecord& record, int32_t count) {
    if (!list || list->Count() == 0)
        return;
    RememberTransform(document, record);
    OPtr<MultiCmd> multi(MultiCmd::Create(document, name));
    // The document knows of the unfinished MultiCmd from here on, so every way out below has to
    // clear it again.
    DocSetBuildingMultiCmd(document, multi.get());
    OPtr<MList> current(list);
    try {
        for (int32_t i = 0; i < count; ++i) {
            OPtr<DuplicateCmd> step;
            // A failing step reports its error and ends the loop, but the steps already added are
            // kept. If step 4 of 5 fails, the first three copies remain as one command.
            try {
                step = DuplicateCmd::CreateDuplicate(document, name, current.get(), &record, nullptr);
            } catch (const ExceptionRec& e) {
                PostError(e.code(), 0, name);
                break;
            }
            if (!step) {
                PostError(-1, 0, name);
                break;
            }
            // Done as a part of the edit being built: its own selection
            // step is left to the whole.
            step->SetNested(true);
            // Run at once rather than with the whole, because the next pass duplicates the copies
            // this step makes.
            try {
                step->Do();
            } catch (const ExceptionRec& e) {
                PostError(e.code(), 0, name);
                break;
            }
            // Added only after Do has succeeded, so a failed step is never part of the whole.
            multi->Add(step.get());
            current = step->GetCopies();
        }
    } catch (...) {
        // Other exceptions end the whole edit: the building state is cleared, the steps already
        // done are rolled back, and the exception goes on to the caller.
        DocSetBuildingMultiCmd(document, nullptr);
        if (multi->HasParts())
            multi->Rollback();
        throw;
    }
    DocSetBuildingMultiCmd(document, nullptr);
    // Reached with no parts when the first step failed or count was not positive; there is then
    // nothing to undo.
    if (!multi->HasParts())
        return;
    // current now holds the copies of the last successful step.
    multi->SetShowList(current.get());
    document->DoCommand(multi.get());
}

}  // namespace transform_builders_detail

uint16_t TransformPreferenceBits() {
    uint16_t bits = 0;
    if (GetPrefBool("TransformFills"))
        bits |= 1;
    if (GetPrefBool("TransformLines"))
        bits |= 2;
    if (GetPrefBool("TransformContents"))
        bits |= 4;
    return bits;
}

// The preference bits are added to 12, not or-ed in, so the result runs from 12 to 19: fills and
// lines give 15, contents alone 16.
uint16_t MoveTransformKind() {
    return static_cast<uint16_t>(12 + TransformPreferenceBits());
}

// A count of zero or less transforms the elements themselves, and a positive count leaves them in
// place and makes that many copies. The options and the two centres matter only in the first case,
// as StepAndRepeat does not receive them.
void TransformOrRepeat(DocMan* document, MName* name, MList* list, const TransformRecord& record,
                       const TransformOptions& options, const FixedPoint* centreBefore,
                       const FixedPoint* centreAfter, int32_t count) {
    using namespace transform_builders_detail;
    if (!document)
        return;
    // The list is the caller's: the clip contents are dropped from a copy.
    OPtr<MList> elements;
    if (list) {
        elements = NewList(classid::kElement);
        for (int32_t i = 0; i < list->Count(); ++i)
            elements->Append(list->At(i));
        DropClipContentsFromList(elements.get());
    }
    // Has to come before either branch, since both change elements that may still be under
    // on-screen editing.
    ReleaseActiveOnscreenManager(document);
    if (count <= 0)
        TransformInPlace(document, name, elements.get(), record, options, centreBefore, centreAfter);
    else
        StepAndRepeat(document, name, elements.get(), record, count);
}

void RunTransformCmd(DocMan* document, MName* name, const TransformRecord& record, const FixedPoint* centreBefore,
                     const FixedPoint* centreAfter, bool) {
    using namespace transform_builders_detail;
    if (!document)
        return;
    // The selection snapshot as it stands (text selections kept).
    OPtr<MList> elements(NewList(classid::kElement));
    // Copied into a list of its own, so that dropping the clip contents does not alter the
    // document's selection.
    if (List* selection = document->GetSelection())
        for (int32_t i = 0; i < selection->Count(); ++i)
            elements->Append(selection->At(i));
    DropClipContentsFromList(elements.get());
    OPtr<XformCmd> command(XformCmd::Create(document, name, record, centreBefore, centreAfter));
    TransformElements(command.get(), elements.get(), record, -2, 0);
    command->CompleteTransform(-2);
    if (command->IsEmpty())
        return;
    document->DoCommand(command.get());
    // Remembered only once the command has run. An empty command returns earlier, and an exception
    // from DoCommand skips this line, so the memory then keeps its former transform.
    RememberTransform(document, record);
}

// Places a duplicate of the selection at the given offset; the originals are not moved. The record
// is remembered afterwards, so the same offset can be repeated.
void TransformSelectionBy(DocMan* document, MName* name, FixedPoint vector, bool noOptions) {
    using namespace transform_builders_detail;
    if (!document)
        return;
    TransformRecord record;
    MtxSetTranslate(record.matrix, vector.x, vector.y);
    // A kind word of 0 leaves out the preference bits as well as the base value 12.
    record.options = noOptions ? 0 : MoveTransformKind();
    OPtr<DuplicateCmd> command(
        DuplicateCmd::CreateDuplicate(document, name, document->GetSelection(), &record, nullptr));
    document->DoCommand(command.get());
    RememberTransform(document, record);
}

// Moves the unlocked part of the selection. If there is none, the print area is moved instead,
// provided its tool is active.
void NudgeSelection(MName* name, DocMan* document, Fixed dx, Fixed dy) {
    if (!document)
        return;
    OPtr<Object> unlocked;
    if (List* selection = document->GetSelection(); selection && selection->Count() > 0)
        unlocked = UnlockedElements(selection);
    auto* remaining = ObjectCast<MList>(unlocked.get());
    OPtr<MList> single;
    // UnlockedElements may hand back a single element instead of a list. It is wrapped in a list
    // here, because TransformOrRepeat takes only lists.
    if (!remaining && unlocked) {
        single = NewList(classid::kElement);
        single->Append(unlocked.get());
        remaining = single.get();
    }
    if (remaining && remaining->Count() > 0) {
        TransformRecord record;
        MtxSetTranslate(record.matrix, dx, dy);
        // The bare preference bits, 0 to 7, without the 12 that MoveTransformKind adds.
        record.options = TransformPreferenceBits();
        TransformOrRepeat(document, name, remaining, record, TransformOptions{}, nullptr, nullptr, 0);
        return;
    }
    if (!document->PrintAreaToolActive())
        return;
    FixedRect area{};
    // The first call fills area with the present rectangle, and the second, with false, hands the
    // shifted one back to the document.
    document->GetPrintArea(&area, true);
    FixedRectOffset(area, dx, dy);
    document->GetPrintArea(&area, false);
    document->SelectAllOrNone(false);
}

// Applies the last remembered record to what is selected now, which need not be what was
// transformed before. The count passed on is 0, so even a remembered duplication comes back as a
// transform in place.
void RunTransformAgain(DocMan* document, MName* name) {
    if (!document)
        return;
    TransformRecord last;
    document->GetTransformMemory(nullptr, &last);
    // Nothing remembered yet: repeating the identity would only add an
    // undo step that changes nothing (the menu greys the item so).
    if (last.matrix.flags & kMtxIdentity)
        return;
    OPtr<Object> unlocked;
    if (List* selection = document->GetSelection(); selection && selection->Count() > 0)
        unlocked = UnlockedElements(selection);
    auto* list = ObjectCast<MList>(unlocked.get());
    OPtr<MList> single;
    // A single unlocked element is wrapped as in NudgeSelection. With nothing selected the list
    // stays null, which TransformOrRepeat accepts.
    if (!list && unlocked) {
        single = NewList(classid::kElement);
        single->Append(unlocked.get());
        list = single.get();
    }
    TransformOrRepeat(document, name, list, last, TransformOptions{}, nullptr, nullptr, 0);
}

// Tries the selected text range first, then the bounds of the selection. With nothing selected it
// takes the centre of the visible view or of the current page, as the preference says. On false,
// out has not been written.
bool SelectionCenter(DocMan* document, FixedPoint* out) {
    using namespace transform_builders_detail;
    if (!document || !out)
        return false;
    List* selection = document->GetSelection();
    if (!selection || selection->Count() == 0) {
        if (GetPrefBool("ZoomToViewCenter")) {
            auto* view = ObjectCast<DocumentView>(document->GetValue("ActiveView"));
            if (!view)
                return false;
            view->GetVisibleCenter(*out);
            return true;
        }
        Object* page = document->GetValue("CurrentPage");
        if (!page || !page->IsKindOf(classid::kVMpObj))
            return false;
        // Each edge is halved before adding, so the sum cannot overflow. Two odd edges lose one
        // smallest unit this way: 3 and 5 give 1 + 2 = 3 instead of 4.
        const FixedRect r = PageGetRect(page);
        *out = FixedPoint{(r.x0 >> 1) + (r.x1 >> 1), (r.y0 >> 1) + (r.y1 >> 1)};
        return true;
    }
    int32_t start = 0, length = 0;
    // Only the answer whether text is selected matters here; start and length are not used
    // further.
    if (FirstTextSelection(selection, &start, &length)) {
        FixedRect united = kEmptyRect;
        bool any = false;
        if (TextRangeBoundsHook hook = TheTransformBuildersState().textRangeBounds)
            for (int32_t i = 0; i < selection->Count(); ++i) {
                Object* block = selection->At(i);
                FixedRect range{};
                if (!block || !block->IsKindOf(classid::kTextFormatter) || !hook(block, &range))
                    continue;
                // Skipped only when empty in both directions. A range with x0 = x1 = 5 but y from
                // 0 to 12, as a bare insertion point would have, still counts.
                if (range.x0 >= range.x1 && range.y0 >= range.y1)
                    continue;
                // The first range starts the union as it is, so the initial value of united never
                // affects the result.
                united = any ? FixedRect{std::min(united.x0, range.x0), std::min(united.y0, range.y0),
                                         std::max(united.x1, range.x1), std::max(united.y1, range.y1)}
                             : range;
                any = true;
            }
        // If no block gave a usable range, or no hook is set, control falls through to the bounds
        // of the whole selection.
        if (any) {
            // The sums are halved by an arithmetic shift, in 64 bits.
            *out = FixedPoint{static_cast<Fixed>((int64_t{united.x0} + united.x1) >> 1),
                              static_cast<Fixed>((int64_t{united.y0} + united.y1) >> 1)};
            return true;
        }
    }
    // Halved edge by edge, with the same rounding as for the page above.
    FixedRect bounds{};
    selection->GetBounds(false, &bounds);
    *out = FixedPoint{(bounds.x0 >> 1) + (bounds.x1 >> 1), (bounds.y0 >> 1) + (bounds.y1 >> 1)};
    return true;
}

// Replaces the hook set before; null switches the step off again.
void SetOnscreenEndHook(OnscreenEndHook hook) {
    transform_builders_detail::TheTransformBuildersState().onscreenEnd = hook;
}

// Does nothing until a hook is set, so callers need not check for one.
void EndOnscreenEditing(DocMan* document, Object* view) {
    if (OnscreenEndHook hook = transform_builders_detail::TheTransformBuildersState().onscreenEnd)
        hook(document, view);
}

// Without this hook SelectionCenter uses the bounds of the selected elements even when text is
// selected.
void SetTextRangeBoundsHook(TextRangeBoundsHook hook) {
    transform_builders_detail::TheTransformBuildersState().textRangeBounds = hook;
}

}  // namespace iw
