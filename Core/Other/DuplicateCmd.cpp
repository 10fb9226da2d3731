/*
 * Clones a list of elements up front and keeps the clones in one list, so Undo removes the very
 * objects that Do inserted. CreateClone settles each clone's target layer and checks their
 * combined bounds before anything enters the document. Do inserts from first to last, and Undo
 * removes from last to first.
 */
#include "Core/Other/DuplicateCmd.h"

#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentContext.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MList.h"

namespace iw {

IW_REGISTER_CLASS(DuplicateCmd);

namespace duplicate_cmd_detail {

// The layer an element lies on, or null.
Layer* LayerOf(Element* element) {
    // The walk starts at the parent, so an element that is itself a layer does not yield itself.
    for (Element* p = element ? element->GetParentElement() : nullptr; p; p = p->GetParentElement())
        if (auto* layer = ObjectCast<Layer>(p))
            return layer;
    return nullptr;
}

}  // namespace duplicate_cmd_detail

DuplicateCmd::~DuplicateCmd() {
    ReleaseObj(copies_);
}

DuplicateCmd* DuplicateCmd::CreateClone(DocMan* document, MName* name, MList* list,
                                        const TransformRecord* transform) {
    return NewObjectWith<DuplicateCmd>([&](DuplicateCmd& cmd) {
        OPtr<MList> copies(NewMList(classid::kElement));
        FixedRect bounds = kEmptyFixedRect;
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            auto* source = ObjectCast<Element>(list->At(i));
            if (!source)
                continue;
            OPtr<Element> copy(static_cast<Element*>(source->Clone()));
            copy->SetLocked(false);
            if (transform)
                copy->Transform(*transform, 0, 0);
            // The parent serves as a note for Do, which reads it back as the insertion target;
            // null there means the document's default layer.
            copy->SetParent(duplicate_cmd_detail::LayerOf(source));
            FixedRect box;
            copy->GetBBox(1, &box);
            FixedRectUnion(bounds, box, bounds);
            copies->Append(copy.get());
        }
        // With no clones the bounds are still the empty starting rectangle, so there is nothing to
        // check.
        if (copies->Count() > 0)
            CheckRectInDocBounds(document, bounds, nullptr);
        cmd.copies_ = static_cast<MList*>(RetainObj(copies.get()));
        cmd.ShowCaseCmd::Init(classid::kDuplicateCmd, document, name, copies.get());
        if (transform)
            cmd.RecordTransform(transform->matrix, true, true);
    });
}

void DuplicateCmd::Do() {
    DocMan* document = GetDocument();
    int32_t inserted = 0;
    try {
        for (; copies_ && inserted < copies_->Count(); ++inserted) {
            auto* copy = static_cast<Element*>(copies_->At(inserted));
            auto* layer = ObjectCast<Element>(copy->GetParent());
            if (document)
                document->InsertElement(copy, layer ? layer : document->GetDefaultLayer(), kAppendIndex);
            NoteElemChanged(copy);
        }
    } catch (...) {
        // inserted is the index of the clone whose step threw, so removal starts one before it: a
        // throw at index 2 removes 1, then 0.
        for (int32_t i = inserted - 1; i >= 0; --i)
            if (document)
                document->RemoveElement(static_cast<Element*>(copies_->At(i)), true, true);
        throw;
    }
    Apply();
    Show(true, false, false, true, true);
}

void DuplicateCmd::Undo() {
    Show(false, true, true, false, false);
    DocMan* document = GetDocument();
    // A null list starts the index at -1 and skips the loop.
    for (int32_t i = copies_ ? copies_->Count() - 1 : -1; i >= 0; --i)
        if (document)
            document->RemoveElement(static_cast<Element*>(copies_->At(i)), true, true);
}

}  // namespace iw
