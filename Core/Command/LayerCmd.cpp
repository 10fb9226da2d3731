/*
 * Records a change to the document's layers and carries it out in both directions. Build only
 * collects data: the layers, their indices, the element moves and the selections before and after.
 * Do and Undo then call LayerListStep, which ends by swapping the old and new layer, so that its
 * next run reverses the last one. The element moves and the selections are exchanged in the same
 * way. For this reason Do and Undo have to alternate, beginning with Do.
 */
#include "Core/Command/LayerCmd.h"

#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Db/AssocCmd.h"

namespace iw {

namespace layer_cmd_detail {

// Starts at the element itself, so a layer answers itself. The walk ends with null at the first
// parent that is no Element.
Layer* LayerOf(Element* element) {
    for (Object* p = element; p; p = ObjectCast<Element>(p) ? static_cast<Element*>(p)->GetParent() : nullptr)
        if (auto* layer = ObjectCast<Layer>(p))
            return layer;
    return nullptr;
}

// The element's position among its parent's members, without taking it
// out (Element::IndexInParent removes it); kAppendIndex without a parent.
int16_t PositionInParent(Element* element) {
    auto* parent = element ? ObjectCast<ElemList>(element->GetParentElement()) : nullptr;
    MList* members = parent ? parent->GetElems() : nullptr;
    const int32_t at = members ? members->IndexOf(element) : -1;
    return at < 0 ? kAppendIndex : static_cast<int16_t>(at);
}

MList* CloneList(MList* list) {
    return list ? static_cast<MList*>(list->Clone()) : nullptr;
}

}  // namespace layer_cmd_detail

void LayerCmd::RecordMove(Element* element, Layer* target, int16_t index, bool includeLocked) {
    if (!element || (!includeLocked && element->IsLocked()))
        return;
    // An element that is in the target layer already, directly or inside a group, needs no move
    // and is left out before the member check below.
    Layer* from = layer_cmd_detail::LayerOf(element);
    if (from == target)
        return;
    // In a pure move, only direct children of a layer can be recorded; an element inside a group
    // raises the error.
    if (oldLayer_.get() == newLayer_.get() && !ObjectCast<Layer>(element->GetParent()))
        Raise(kLayerMoveMemberError, kLayerMoveMemberContext);
    Move move;
    move.element = element;
    move.from = from;
    move.to = target;
    move.fromIndex = layer_cmd_detail::PositionInParent(element);
    move.toIndex = index;
    moves_.push_back(std::move(move));
}

// Runs once, after Init, because it asks for the document. Which of the two layers is given, and
// whether they are the same, decides what is recorded.
void LayerCmd::Build(Layer* oldLayer, Layer* newLayer, MList* selection, Object* current, MList* elements) {
    selectionAfter_ = layer_cmd_detail::CloneList(selection);
    selectionBefore_ = layer_cmd_detail::CloneList(selection);
    DocMan* doc = GetDocument();
    currentBefore_ = doc ? doc->GetDefaultContainer() : nullptr;
    MList* layers = doc ? doc->GetLayers() : nullptr;
    oldLayer_ = oldLayer;
    newLayer_ = newLayer;
    oldIndex_ = static_cast<int16_t>(oldLayer && layers ? layers->IndexOf(oldLayer) : -1);
    // The count is the index behind the last layer, so a new layer is appended unless
    // LayerListStep finds another place for it.
    newIndex_ = static_cast<int16_t>(newLayer && layers ? layers->Count() : -1);
    if (!newLayer)
        contents_ = NewAssocCmd(doc);

    if (oldLayer && oldLayer == newLayer) {
        // An explicit list moves locked elements too, while the selection skips them.
        MList* given = elements ? elements : selection;
        for (int32_t i = 0; given && i < given->Count(); ++i)
            RecordMove(ObjectCast<Element>(given->At(i)), newLayer, kAppendIndex, elements != nullptr);
        // Elements moved to a locked or hidden layer do not stay selected.
        if (newLayer->IsLocked() || !newLayer->IsVisible())
            selectionAfter_ = NewList();
        currentAfter_ = currentBefore_;
    } else if (!newLayer && oldLayer) {
        // The deleted layer's members leave the selection; its text elements
        // are recorded so that their links survive undo.
        for (int32_t i = selectionAfter_ ? selectionAfter_->Count() - 1 : -1; i >= 0; --i)
            if (layer_cmd_detail::LayerOf(ObjectCast<Element>(selectionAfter_->At(i))) == oldLayer)
                selectionAfter_->RemoveAt(i);
        ElemTraversal t(kTraverseMembers);
        t.Push(oldLayer);
        while (t.depth > 0)
            if (t.current->TraverseStep(t) && t.current->IsKindOf(classid::kTextFormatter))
                contents_->Associate(t.current, nullptr);
        currentAfter_ = current;
    } else if (newLayer && !oldLayer) {
        for (int16_t i = 0; i < newLayer->GetCount(); ++i)
            if (Element* member = newLayer->GetElem(i); member && !member->IsLocked())
                RecordMove(member, newLayer, 0, false);
        currentAfter_ = current;
    } else {
        currentAfter_ = newLayer;
    }
}

// Example of a deletion: a layer at index 3 is removed and oldIndex_ becomes 3. The swap makes it
// the new layer with newIndex_ 3, so the next call takes the adding branch and puts it back at 3.
// When both layers are the same, no branch applies and the list stays as it is.
void LayerCmd::LayerListStep() {
    DocMan* doc = GetDocument();
    MList* layers = doc ? doc->GetLayers() : nullptr;
    if (!layers)
        return;
    Layer* oldLayer = oldLayer_.get();
    Layer* newLayer = newLayer_.get();
    if (oldLayer && newLayer && oldLayer != newLayer) {
        const int16_t index = doc->RemoveFromBlockList(layers, oldLayer);
        doc->AddToBlockList(layers, newLayer, index);
        oldIndex_ = index;
    } else if (oldLayer && !newLayer) {
        oldIndex_ = doc->RemoveFromBlockList(layers, oldLayer);
    } else if (newLayer && !oldLayer) {
        // Only the first run looks for a place: before the first pages layer, or at the end
        // without one. Later runs must use the index saved by the removal, or a restored layer
        // could land elsewhere.
        if (!placed_ && !newLayer->IsForeground()) {
            newIndex_ = static_cast<int16_t>(layers->Count());
            for (int32_t i = 0; i < layers->Count(); ++i)
                if (auto* layer = ObjectCast<Layer>(layers->At(i)); layer && layer->IsPagesLayer()) {
                    newIndex_ = static_cast<int16_t>(i);
                    break;
                }
        }
        doc->AddToBlockList(layers, newLayer, newIndex_);
    }
    placed_ = true;
    std::swap(oldLayer_, newLayer_);
    std::swap(oldIndex_, newIndex_);
}

void LayerCmd::MoveStep(bool forward) {
    DocMan* doc = GetDocument();
    const auto carry = [doc](Move& move) {
        // The position is read before the move, since afterwards it would be that in the target
        // layer. It becomes the index for the way back.
        const int16_t from = layer_cmd_detail::PositionInParent(move.element.get());
        doc->MoveElement(move.element.get(), move.to.get(), move.toIndex);
        std::swap(move.from, move.to);
        move.toIndex = from;
        move.fromIndex = layer_cmd_detail::PositionInParent(move.element.get());
    };
    if (!doc)
        return;
    // Undo has to go backward. If A and B at 0 and 1 move out, A leaves from 0 and B then also
    // from 0; putting B back at 0 and then A at 0 restores the order A, B.
    if (forward)
        for (Move& move : moves_)
            carry(move);
    else
        for (auto it = moves_.rbegin(); it != moves_.rend(); ++it)
            carry(*it);
}

// A nested command leaves the current layer alone, and a null current changes nothing.
void LayerCmd::PublishCurrent(Object* current) {
    DocMan* doc = GetDocument();
    // Through SetCurrent, so that the block's default layer follows: the
    // document publishes that layer as "CurrentLayer" after each change.
    if (doc && !IsNested() && current)
        doc->SetCurrent("CurrentLayer", current);
}

void LayerCmd::Do() {
    if (contents_)
        contents_->Do();
    LayerListStep();
    // Both are set when elements move or a layer is replaced; a replacement has no moves recorded,
    // so only the first case has work here.
    if (oldLayer_ && newLayer_)
        MoveStep(true);
    // After this the lists have changed roles, so Undo can make the same swap. The current objects
    // are not swapped; Do and Undo each publish their own.
    std::swap(selectionAfter_, selectionBefore_);
    PublishCurrent(currentAfter_.get());
}

void LayerCmd::Undo() {
    // The layer returns to the list before contents_ is undone, the reverse of the order in Do.
    LayerListStep();
    if (contents_)
        contents_->Undo();
    if (oldLayer_ && newLayer_)
        MoveStep(false);
    std::swap(selectionAfter_, selectionBefore_);
    PublishCurrent(currentBefore_.get());
}

LayerCmd* NewLayerCmd(DocMan* document, MName* name, Layer* oldLayer, Layer* newLayer, MList* selection,
                      Object* current, MList* elements) {
    return NewObjectWith<LayerCmd>([&](LayerCmd& command) {
        // Init comes first because Build calls GetDocument.
        command.Command::Init(classid::kLayerCmd, document, name);
        command.Build(oldLayer, newLayer, selection, current, elements);
    });
}

}  // namespace iw
