/*
 * Makes the copies up front, so that Do and Undo merely move finished elements in and out of the
 * document. Init takes the copies from CopyElementsCmd, brings them into page space, applies the
 * transform and stores the target layer as the copy's parent, which Do reads back. Do inserts in
 * list order and Undo removes in reverse; both carry the companion edit along. Init must therefore
 * have run before either of them.
 */
#include "Core/Command/DuplicateCmd.h"

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/CopyElementsCmd.h"

namespace iw {

IW_REGISTER_CLASS(DuplicateCmd);

namespace duplicate_cmd_detail {

// The layer an element lies on, or null.
Layer* LayerOf(Element* element) {
    // The search starts at the parent, so an element that is itself a layer does not count as its
    // own layer.
    for (Element* p = element ? element->GetParentElement() : nullptr; p; p = p->GetParentElement())
        if (auto* layer = ObjectCast<Layer>(p))
            return layer;
    return nullptr;
}

}  // namespace duplicate_cmd_detail

DuplicateCmd::~DuplicateCmd() = default;

DuplicateCmd* DuplicateCmd::CreateClone(DocMan* document, MName* name, MList* list,
                                        const TransformRecord* transform) {
    return CreateCommand<DuplicateCmd>(document, name, list, transform, nullptr, false);
}

DuplicateCmd* DuplicateCmd::CreateDuplicate(DocMan* document, MName* name, MList* list,
                                            const TransformRecord* transform, AssocCmd* companion) {
    return CreateCommand<DuplicateCmd>(document, name, list, transform, companion, true);
}

void DuplicateCmd::Init(DocMan* document, MName* name, MList* list, const TransformRecord* transform,
                        AssocCmd* companion, bool duplicate) {
    companion_ = companion;
    // The copies take serial numbers before the command is made: its undo
    // gives the counter back to where it stood before them.
    Block* block = document ? document->AccessBlock() : nullptr;
    const int32_t counterBefore = block ? block->GetSerialCounter() : -1;
    FixedRect box = kEmptyUnionBox;
    OPtr<MList> copies(CopyElementsCmd(list, document, &box));
    // Without copies the box still holds its empty starting value and there is nothing to check.
    // The check comes before the loop, so a refusal happens before a copy is moved or the command
    // is set up.
    if (copies->Count() > 0)
        CheckRectInDocBounds(document, box, transform ? &transform->matrix : nullptr);
    // k counts copies while i counts list entries, because entries that are not elements have no
    // copy. In a list of element, other object, element, the entry at i = 2 is paired with the
    // copy at k = 1.
    int32_t k = 0;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* source = ObjectCast<Element>(list->At(i));
        if (!source || k >= copies->Count())
            continue;
        auto* copy = static_cast<Element*>(copies->At(k++));
        copy->SetLocked(false);
        Element* parent = source->GetParentElement();
        // A copy of a step of a blend on a path is placed by the blend.
        FixedMatrix step = kIdentityMatrix;
        if (duplicate && parent && parent->GetStepMatrix(source, &step)) {
            TransformRecord place;
            place.matrix = step;
            place.options = 15;
            copy->Transform(place, kPartWhole, 0);
        }
        // Into page space: the matrix of the groups above the source.
        FixedMatrix toPage = kIdentityMatrix;
        if (parent && !parent->IsKindOf(classid::kLayer)) {
            parent->GetMatrix(&toPage, nullptr, true);
            if (!MtxEqual(toPage, kIdentityMatrix)) {
                TransformRecord page;
                page.matrix = toPage;
                page.options = 15;
                copy->Transform(page, kPartWhole, 0);
            }
        }
        // The transform is meant in page space, so it follows the step and group matrices. Applied
        // before a group matrix that scales by 2, an offset of 10 would become 20.
        if (transform)
            copy->Transform(*transform, kPartWhole, 0);
        // This parent is only a note of where Do has to insert the copy. It is null for a source
        // on no layer, and Do then takes the document's default layer.
        copy->SetParent(duplicate_cmd_detail::LayerOf(source));
    }
    copies_ = copies;
    ShowCaseCmd::Init(classid::kDuplicateCmd, document, name, copies.get());
    NoteSerialCounterBefore(counterBefore);
    if (!transform)
        return;
    if (!duplicate) {
        RecordTransform(transform->matrix, true, true);
        return;
    }
    TransformRecord accumulated, last;
    if (!DocGetTransformMemory(document, &accumulated, &last))
        RecordTransform(transform->matrix, true, false);
}

void DuplicateCmd::Do() {
    DocMan* document = GetDocument();
    int32_t inserted = 0;
    try {
        for (; inserted < copies_->Count(); ++inserted) {
            auto* copy = static_cast<Element*>(copies_->At(inserted));
            Element* layer = copy->GetParentElement();
            if (!layer && document)
                layer = document->GetDefaultLayer();
            DocInsertElement(document, copy, layer, kAppendIndex);
            NoteElemChanged(copy);
        }
    } catch (...) {
        // inserted is still the index of the copy that failed, so the rollback starts one below
        // it: a failure at index 2 takes out copies 1 and 0.
        for (int32_t i = inserted - 1; i >= 0; --i)
            DocRemoveElement(document, static_cast<Element*>(copies_->At(i)));
        throw;
    }
    if (companion_)
        companion_->Apply();
    Show(true, false, false, true, true);
}

bool DuplicateCmd::IsEmpty() const {
    return (!copies_ || copies_->Count() == 0) && (!companion_ || companion_->IsEmpty());
}

void DuplicateCmd::Undo() {
    Show(false, true, true, false, false);
    for (int32_t i = copies_->Count() - 1; i >= 0; --i)
        DocRemoveElement(GetDocument(), static_cast<Element*>(copies_->At(i)));
    if (companion_)
        companion_->Revert();
}

}  // namespace iw
