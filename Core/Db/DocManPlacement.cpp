// The document manager's placement operations: elements in and out of the
// tree, moves, replacements and exchanges with their bookkeeping (element
// numbers, redraw records, watchers, touched list, dependency queue,
// change record); the block-list operations; layer state; watchers.

#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/VDict.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/OrderList.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/Watcher.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MListIndex.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UserAbort.h"
#include "Core/Db/MultiCmd.h"

namespace iw {

namespace placement_detail {

void AbortCheck() {
    if (CheckUserAbort())
        Raise(0);
}

// The element's parent container that must be redrawn with it: a blend
// (parent or grandparent) first, else a composite path parent.
Element* RedrawContainer(Element* element) {
    Element* parent = element ? element->GetParentElement() : nullptr;
    if (!parent)
        return nullptr;
    if (parent->IsKindOf(classid::kNewBlend))
        return parent;
    if (Element* grand = parent->GetParentElement(); grand && grand->IsKindOf(classid::kNewBlend))
        return grand;
    if (parent->IsKindOf(classid::kCompositePath))
        return parent;
    return nullptr;
}

void RebuildContainer(Element* element) {
    if (auto* blend = ObjectCast<NewBlend>(element))
        blend->Rebuild();
    else if (auto* list = ObjectCast<ElemList>(element))
        list->InvalidateBBox();
}

constexpr TagId kPlacedTag = 18027;

// Moves an element to index in parent, or a layer to index in the layer
// list (kAppendIndex or past the end: last).
void Relocate(MList* layers, Element* element, Element* parent, int16_t index, bool isLayer) {
    if (isLayer) {
        if (layers) {
            layers->Remove(element);
            if (index == kAppendIndex || index >= layers->Count())
                layers->Append(element);
            else
                layers->InsertAt(index < 0 ? 0 : index, element);
        }
        return;
    }
    if (Element* old = element->GetParentElement())
        old->RemoveElem(element);
    element->AddTo(parent, index);
}

}  // namespace placement_detail

void DocMan::InvalidateElement(Element* element) {
    if (orderList_ && element)
        orderList_->InvalidateElement(element);
}

void DocMan::NoteChanged(Element* element) {
    if (orderList_ && element)
        orderList_->NoteChanged(element);
}

void DocMan::InvalidateParentContainer(Element* element) {
    if (Element* container = placement_detail::RedrawContainer(element))
        InvalidateElement(container);
}

void DocMan::NumberSubtree(Element* element) {
    if (!element || !block_ || numberingHeld_)
        return;
    ElemTraversal t(kTraverseMembers | kTraverseContents, kTraverseNoLimit);
    t.Push(element);
    while (t.depth > 0) {
        if (t.current->TraverseStep(t) && t.current->GetSerial() == 0) {
            const int32_t serial = block_->NextSerial();
            if (serial >= 0) {
                const TagValue v = TagValue::Int(serial);
                t.current->PutTag(tag::kUserWord, &v);
            }
        }
    }
}

void DocMan::NumberElements() {
    MList* layers = GetLayers();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        placement_detail::AbortCheck();
        auto* layer = static_cast<Element*>(layers->At(i));
        for (int16_t k = 0; k < layer->GetCount(); ++k)
            NumberSubtree(layer->GetElem(k));
    }
}

void DocMan::ForEachWatcher(const std::function<void(Watcher*)>& fn) {
    auto* watchers = ObjectCast<MList>(GetValue("Watchers"));
    if (!watchers)
        return;
    OPtr<MList> hold(watchers);
    for (int32_t i = watchers->Count() - 1; i >= 0; --i) {
        // A watcher may leave the list while it is told.
        if (i >= watchers->Count())
            continue;
        if (auto* w = ObjectCast<Watcher>(watchers->At(i))) {
            OPtr<Watcher> holdWatcher(w);
            fn(w);
        }
    }
}

void DocMan::NotifyWatchers(int32_t code, Object* object) {
    // The object broadcasts' codes (2, 3, 14, 15, 18, 19) reach the
    // watchers' hooks through the selector delivery; other codes reach none.
    ForEachWatcher([code, object](Watcher* w) { DeliverObjectMessage(code, w, object); });
}

void DocMan::TellWatchersCopyBegin(Object* object) {
    ForEachWatcher([object](Watcher* w) { w->CopyBegin(object); });
}

void DocMan::TellWatchersPasted(Object* pasted, Object* target, bool flag) {
    ForEachWatcher([=](Watcher* w) { w->Pasted(pasted, target, flag); });
}

void DocMan::TellWatchersElementCopied(Element* element, Element* copy) {
    ForEachWatcher([=](Watcher* w) { w->ElementCopied(element, copy); });
}

void DocMan::TellWatchersElementPasted(Element* source, Element* copy, Object* argument) {
    ForEachWatcher([=](Watcher* w) { w->ElementPasted(source, copy, argument); });
}

void DocMan::TellWatchersCopiesMade(Object* copies, Object* elements) {
    ForEachWatcher([=](Watcher* w) { w->CopiesMade(copies, elements); });
}

void DocMan::NotifyWatchersChanged(Element* element, int32_t flags) {
    ForEachWatcher([=](Watcher* w) { w->ElementChanged(element, flags); });
}

void DocMan::TellWatchersCopyDone(Object* object) {
    ForEachWatcher([object](Watcher* w) { w->CopyDone(object); });
    SnapshotSelection(true, true);
}

void DocMan::PutInPlace(Element* element, Element* parent, int16_t index) {
    if (element->IsKindOf(classid::kLayer)) {
        MList* layers = GetLayers();
        if (layers && layers->IndexOf(element) < 0) {
            if (index == kAppendIndex || index >= layers->Count())
                layers->Append(element);
            else
                layers->InsertAt(index < 0 ? 0 : index, element);
        }
        element->SetParent(nullptr);
        return;
    }
    element->AddTo(parent, index);
}

void DocMan::AdoptUnowned(Element* element) {
    if (!IsMasterPageDocument() || element->GetDocContext())
        return;
    ElemTraversal walk(kTraverseMembers | kTraverseContents);
    walk.Push(element);
    while (walk.depth > 0)
        if (walk.current->TraverseStep(walk) && !walk.current->GetDocContext())
            walk.current->SetDocContext(this);
}

void DocMan::InsertElement(Element* element, Element* parent, int16_t index, bool dirty, bool, bool notify,
                           bool note) {
    if (!element)
        return;
    placement_detail::AbortCheck();
    OPtr<Element> hold(element);
    AdoptUnowned(element);
    NumberSubtree(element);
    element->AttachToDocument(this);
    PutInPlace(element, parent, index);
    if (note)
        NoteChanged(element);
    if (dirty)
        InvalidateElement(element);
    if (notify)
        TellWatchers(18, element);
}

void DocMan::InsertElementInto(Element* element, Element* container, int16_t index) {
    if (!element)
        return;
    placement_detail::AbortCheck();
    OPtr<Element> hold(element);
    AdoptUnowned(element);
    NumberSubtree(element);
    element->AttachToDocument(this);
    PutInPlace(element, container, index);
    if (!container || container->CanContain(element))
        NoteChanged(element);
    TellWatchers(18, element);
}

int16_t DocMan::RemoveElement(Element* element, bool dirty, bool notify) {
    if (!element)
        return kAppendIndex;
    placement_detail::AbortCheck();
    OPtr<Element> hold(element);
    if (notify)
        TellWatchers(19, element);
    element->DetachFromDocument(this);
    int16_t index = kAppendIndex;
    if (element->IsKindOf(classid::kLayer)) {
        if (MList* layers = GetLayers(); layers && layers->IndexOf(element) >= 0) {
            index = static_cast<int16_t>(layers->IndexOf(element));
            layers->RemoveAt(index);
        }
        if (Element* parent = element->GetParentElement())
            parent->RemoveElem(element);
    } else if (Element* parent = element->GetParentElement()) {
        const int16_t at = parent->RemoveElem(element);
        index = at < 0 ? kAppendIndex : at;
    }
    if (dirty) {
        InvalidateElement(element);
        InvalidateParentContainer(element);
    }
    return index;
}

void DocMan::MoveElement(Element* element, Element* parent, int16_t index) {
    if (!element)
        return;
    placement_detail::AbortCheck();
    OPtr<Element> hold(element);
    const bool isLayer = element->IsKindOf(classid::kLayer);
    if (!isLayer)
        TellWatchers(19, element);
    NoteChanged(element);
    placement_detail::Relocate(GetLayers(), element, parent, index, isLayer);
    selectionChanged_ = true;
    staleBits_ |= kStaleSelection;
    if (!isLayer)
        TellWatchers(18, element);
}

void DocMan::MoveElementQuiet(Element* element, Element* parent, int16_t index, bool note) {
    if (!element)
        return;
    OPtr<Element> hold(element);
    if (note)
        NoteChanged(element);
    placement_detail::Relocate(GetLayers(), element, parent, index, element->IsKindOf(classid::kLayer));
    selectionChanged_ = true;
}

void DocMan::ReplaceElement(Element* oldElement, Element* newElement, bool dirty, bool note) {
    if (!oldElement || !newElement)
        return;
    placement_detail::AbortCheck();
    OPtr<Element> holdOld(oldElement);
    OPtr<Element> holdNew(newElement);
    NumberSubtree(newElement);
    oldElement->DetachFromDocument(this);
    newElement->AttachToDocument(this);
    if (oldElement->IsKindOf(classid::kLayer)) {
        if (MList* layers = GetLayers(); layers && layers->IndexOf(oldElement) >= 0)
            layers->SetAt(layers->IndexOf(oldElement), newElement);
        newElement->SetParent(nullptr);
    } else {
        ReplaceInParent(oldElement, newElement);
    }
    TellWatchers(19, oldElement);
    if (dirty)
        InvalidateElement(oldElement);
    if (note)
        NoteChanged(newElement);
    if (selection_)
        selection_->ReplaceAll(oldElement, newElement);
    TellWatchers(18, newElement);
    staleBits_ |= kStaleSelection;
}

void DocMan::ElementChanged(Element* element, int32_t flags, bool dirty) {
    if (!element)
        return;
    if (!OwnsElement(element)) {
        // An element of another document goes to that document; an element
        // of a context that is no document has nobody to tell.
        if (auto* other = dynamic_cast<DocMan*>(element->GetDocContext()); other && other != this)
            other->ElementChanged(element, flags, dirty);
        return;
    }
    placement_detail::AbortCheck();
    NotifyWatchersChanged(element, flags);
    if (dirty)
        InvalidateElement(element);
    else
        NoteChanged(element);
}

bool DocMan::InvalidateDifference(Element* a, Element* b) {
    if (!a || !b)
        return false;
    FixedRect boxA;
    FixedRect boxB;
    a->GetBBox(5, &boxA);
    b->GetBBox(5, &boxB);
    if (orderList_) {
        orderList_->InvalidateRect(boxA);
        orderList_->InvalidateRect(boxB);
    }
    return true;
}

void DocMan::ExchangeElement(Element* element, Element* replacement, bool invalidate, int32_t mode, int32_t bits) {
    if (!element || !replacement || element == replacement)
        return;
    placement_detail::AbortCheck();
    OPtr<Element> hold(element);
    OPtr<Element> holdReplacement(replacement);
    NumberSubtree(replacement);
    const bool isLayer = element->IsKindOf(classid::kLayer);
    Element* parent = isLayer ? nullptr : element->GetParentElement();
    const bool placed = isLayer || parent != nullptr;
    int16_t index = kAppendIndex;
    bool redrawNewPlace = false;
    if (placed) {
        TellWatchers(19, element);
        // The old place is cleared now and the new one once the element holds
        // the new state: a replacement's box taken before the exchange is
        // wrong for a container whose members still hang below the original
        // (a group with its own matrix maps them by the old matrix).
        if (invalidate && mode == 0) {
            InvalidateElement(element);
            redrawNewPlace = true;
            invalidate = false;
        }
        if (invalidate)
            InvalidateParentContainer(element);
        if (invalidate && mode != 4 && !element->IsKindOf(classid::kGuides))
            InvalidateElement(element);
        if (isLayer) {
            MList* layers = GetLayers();
            index = layers ? static_cast<int16_t>(layers->IndexOf(element)) : -1;
            if (index >= 0)
                layers->RemoveAt(index);
        } else {
            index = parent->RemoveElem(element);
        }
    }
    element->Swap(*replacement);
    if (placed) {
        element->SetAttrListTag(element->GetAttrList());
        replacement->SetAttrListTag(replacement->GetAttrList());
        if (PropLst* own = replacement->GetAttrList())
            own->DetachFromParent(0);
        if (PropLst* own = element->GetAttrList())
            own->AttachToParent(0);
        if (isLayer) {
            if (MList* layers = GetLayers(); layers && index >= 0)
                layers->InsertAt(index, element);
            element->SetParent(nullptr);
        } else {
            element->AddTo(parent, index < 0 ? kAppendIndex : index);
        }
        element->RelinkChildren();
        // The members' boxes were cached under the old state (or computed for
        // the replacement while they still hung below the original): a
        // container's own matrix maps every member, so they are taken again.
        if (!isLayer && element->GetCount() > 0)
            InvalidateBoxesDeep(element);
        if (element->IsKindOf(classid::kElemList) || element->IsKindOf(classid::kNewBlend))
            placement_detail::RebuildContainer(element);
        if (redrawNewPlace)
            InvalidateElement(element);
        if (mode == 2 || mode == 3)
            NoteChanged(element);
        else if (mode != 4 && invalidate)
            InvalidateElement(element);
        TellWatchers(18, element);
    }
    QueueRedraw(element, bits);
}

void DocMan::ExchangeContents(Element* container, Element* other, int32_t, bool invalidate) {
    if (!container || !other || container == other)
        return;
    placement_detail::AbortCheck();
    OPtr<Element> hold(container);
    OPtr<Element> holdOther(other);
    const bool isGuides = container->IsKindOf(classid::kGuides);
    const bool group = container->IsKindOf(classid::kGroup) && !isGuides;
    const bool placed = container->GetParentElement() != nullptr || container->IsKindOf(classid::kLayer);
    if (placed && !isGuides && invalidate) {
        InvalidateElement(container);
        InvalidateParentContainer(container);
        if (Element* parent = container->GetParentElement())
            parent->InvalidateBBox();
    }
    Element* parent = container->GetParentElement();
    container->Swap(*other);
    container->SetParent(parent);
    container->RelinkChildren();
    if (group) {
        ElemTraversal t(18, kTraverseNoLimit);
        t.Push(container);
        while (t.depth > 0)
            if (t.current->TraverseStep(t))
                t.current->InvalidateBBox();
    }
    if (placed) {
        container->SetAttrListTag(container->GetAttrList());
        other->SetAttrListTag(other->GetAttrList());
        if (PropLst* own = container->GetAttrList())
            own->AttachToParent(0);
        if (container->IsKindOf(classid::kElemList) || container->IsKindOf(classid::kNewBlend))
            placement_detail::RebuildContainer(container);
        // The state an effect plug-in keeps on the element no longer applies.
        container->RemoveAttr(PropKey(Key::kSavedObj));
        container->RemoveAttr(MNameIntern("IWXCD_WarpSave"));
        NoteChanged(container);
    }
}

void DocMan::NoteAffected(Element* element, int32_t once) {
    if (!element)
        return;
    if (touched_) {
        if (!once || touched_->IndexOf(element) < 0)
            touched_->Append(element);
    } else if (building_) {
        building_->AddAffected(element, true);
    }
}

namespace {

// A dictionary that depends on a changed object is redrawn after the
// command when it is an element-like object the queue can take; the
// queue holds elements only.
void QueueDictionaryRedraw(DocMan* document, Object* dict, int32_t bits) {
    if (auto* element = ObjectCast<Element>(dict))
        document->QueueRedraw(element, bits);
}

[[maybe_unused]] const bool g_dictionaryRedrawInstalled = (SetVDictRedrawHook(&QueueDictionaryRedraw), true);

}  // namespace

bool DocMan::QueueRedraw(Element* element, int32_t bits) {
    // Nothing is queued while a container is read or written: the elements
    // being transferred are not yet (or no longer) this document's to
    // update.
    if (!redrawOn_ || !element || !IsRedrawQueueing())
        return false;
    element->MarkAssocChanged(bits);
    if (!depQueue_)
        depQueue_ = static_cast<MList*>(RetainObj(NewList(classid::kElement)));
    if (!depIndex_)
        depIndex_ = std::make_unique<MListIndex>();
    if (!depIndex_->Contains(depQueue_, element)) {
        const uint64_t before = depQueue_->Revision();
        depQueue_->Append(element);
        depIndex_->NoteAdded(depQueue_, before, element);
    }
    return true;
}

// --- Block lists

BlockListKind DocMan::KindOfList(const MList* list) const {
    if (!block_ || !list)
        return BlockListKind::kOther;
    if (list == block_->GetColorList())
        return BlockListKind::kColors;
    if (list == block_->GetLayerList())
        return BlockListKind::kLayers;
    if (list == block_->GetStyleList())
        return BlockListKind::kStyles;
    if (list == block_->GetDashPatterns())
        return BlockListKind::kDashPatterns;
    if (list == block_->GetArrowheads())
        return BlockListKind::kArrowheads;
    return BlockListKind::kOther;
}

void DocMan::PendList(BlockListKind kind) {
    if (!block_)
        return;
    switch (kind) {
    case BlockListKind::kColors:
        changes_.colorList = block_->GetColorList();
        break;
    case BlockListKind::kLayers:
        changes_.layerList = block_->GetLayerList();
        break;
    case BlockListKind::kStyles:
        changes_.styleList = block_->GetStyleList();
        break;
    case BlockListKind::kDashPatterns:
        changes_.dashPatterns = block_->GetDashPatterns();
        break;
    case BlockListKind::kArrowheads:
        changes_.arrowheads = block_->GetArrowheads();
        break;
    case BlockListKind::kOther:
        break;
    }
}

void DocMan::AddToBlockList(MList* list, Object* object, int16_t index) {
    if (!list || !object)
        return;
    if (list->Count() >= kBlockListLimit)
        Raise(-108);
    const BlockListKind kind = KindOfList(list);
    OPtr<Object> hold(object);
    if (object->IsClass(classid::kMList)) {
        auto* entries = static_cast<MList*>(object);
        if (list->Count() + entries->Count() > kBlockListLimit)
            Raise(-108);
        // Appended entries go in their order; entries put at one index go
        // there last first, which leaves them in their order too.
        if (index == kAppendIndex || index >= list->Count()) {
            for (int32_t i = 0; i < entries->Count(); ++i)
                AddToBlockList(list, entries->At(i), kAppendIndex);
        } else {
            for (int32_t i = entries->Count() - 1; i >= 0; --i)
                AddToBlockList(list, entries->At(i), index);
        }
        return;
    }
    if (kind == BlockListKind::kLayers) {
        if (auto* layer = ObjectCast<Layer>(object))
            InsertElement(layer, nullptr, index, true, false, true, true);
    } else if (index == kAppendIndex || index >= list->Count()) {
        list->Append(object);
    } else {
        list->InsertAt(index < 0 ? 0 : index, object);
    }
    PendList(kind);
}

int16_t DocMan::RemoveFromBlockList(MList* list, Object* object) {
    if (!list || !object)
        return -1;
    const BlockListKind kind = KindOfList(list);
    OPtr<Object> hold(object);
    if (object->IsClass(classid::kMList)) {
        auto* entries = static_cast<MList*>(object);
        int16_t last = -1;
        for (int32_t i = entries->Count() - 1; i >= 0; --i)
            last = RemoveFromBlockList(list, entries->At(i));
        return last;
    }
    int16_t index = -1;
    if (kind == BlockListKind::kLayers) {
        if (auto* layer = ObjectCast<Layer>(object)) {
            index = static_cast<int16_t>(list->IndexOf(layer));
            RemoveElement(layer, true, true);
            if (block_ && block_->GetDefaultLayer() == layer && list->Count() > 0)
                block_->SetDefaultLayer(static_cast<Layer*>(list->At(list->Count() - 1)));
        }
    } else {
        index = static_cast<int16_t>(list->Remove(object));
    }
    PendList(kind);
    return index;
}

Layer* DocMan::FindPagesLayer() const {
    MList* layers = block_ ? block_->GetLayerList() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)); layer && layer->IsPagesLayer())
            return layer;
    return nullptr;
}

void DocMan::RecomputeForeground() {
    MList* layers = GetLayers();
    Layer* pages = FindPagesLayer();
    if (!layers || !pages)
        return;
    const int32_t pagesAt = layers->IndexOf(pages);
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer == pages)
            continue;
        const bool foreground = i > pagesAt;
        if (layer->IsForeground() == foreground)
            continue;
        const uint16_t flags = layer->GetLayerFlags();
        layer->SetLayerFlags(foreground ? static_cast<uint16_t>(flags | kLayerForeground)
                                        : static_cast<uint16_t>(flags & ~kLayerForeground));
        InvalidateElement(layer);
    }
}

void DocMan::MoveInBlockList(MList* list, int16_t from, int16_t to) {
    if (!list || from < 0 || from >= list->Count())
        return;
    const BlockListKind kind = KindOfList(list);
    OPtr<Object> object(list->At(from));
    if (kind == BlockListKind::kLayers) {
        MoveElement(static_cast<Element*>(object.get()), nullptr, to);
        RecomputeForeground();
    } else if (kind == BlockListKind::kColors || kind == BlockListKind::kStyles || kind == BlockListKind::kOther) {
        list->RemoveAt(from);
        if (to == kAppendIndex || to >= list->Count())
            list->Append(object.get());
        else
            list->InsertAt(to < 0 ? 0 : to, object.get());
    } else {
        return;
    }
    PendList(kind);
}

void DocMan::ReplaceInBlockList(MList* list, Object* oldObject, Object* newObject) {
    if (!list || !oldObject || !newObject)
        return;
    const BlockListKind kind = KindOfList(list);
    if (kind == BlockListKind::kDashPatterns)
        return;
    if (kind == BlockListKind::kLayers) {
        auto* oldLayer = ObjectCast<Layer>(oldObject);
        auto* newLayer = ObjectCast<Layer>(newObject);
        if (oldLayer && newLayer)
            ReplaceElement(oldLayer, newLayer, true, true);
    } else {
        list->ReplaceAll(oldObject, newObject);
    }
    PendList(kind);
}

void DocMan::AddChangedColor(Object* color) {
    if (!color) {
        PendList(BlockListKind::kColors);
        return;
    }
    if (!changes_.changedColors)
        changes_.changedColors = NewMList(classid::kColor6);
    if (changes_.changedColors->IndexOf(color) < 0)
        changes_.changedColors->Append(color);
}

void DocMan::RefreshStyleList() {
    changes_.styleList = GetValue("StyleList");
}

void DocMan::RefreshDashPatterns() {
    changes_.dashPatterns = GetValue("DashPatterns");
}

void DocMan::RefreshArrowheads() {
    changes_.arrowheads = GetValue("Arrowheads");
}

void DocMan::RenameObject(Object* object, Object* name) {
    auto* fileable = dynamic_cast<Fileable*>(object);
    if (!fileable)
        return;
    const TagValue v = TagValue::Obj(name);
    fileable->PutTag(801, &v);
    if (object->IsKindOf(classid::kColor6))
        AddChangedColor(object);
    else if (object->IsKindOf(classid::kLayer))
        changes_.changedLayer = object;
    else if (object->IsKindOf(classid::kStylePropLst))
        changes_.changedStyle = object;
}

void DocMan::SetItemChange(Object* object) {
    VeltoManager::SetValue(MNameIntern("ItemChange"), object);
}

// --- Layer state

void DocMan::SetLayerPending(Layer* layer, bool single) {
    if (single)
        changes_.changedLayer = layer;
    else
        changes_.layerList = block_ ? block_->GetLayerList() : nullptr;
}

void DocMan::SetLayersVisible(Layer* layer, bool visible) {
    if (!visible)
        BroadcastValue("CmdBegin", nullptr);
    // The layer's contents (a guides layer's guides) are queued for redraw,
    // so that what was shown goes away and what was hidden appears.
    auto apply = [this](Layer* l) { l->ToggleVisible(this); };
    if (!layer) {
        MList* layers = GetLayers();
        for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i)
            if (auto* l = ObjectCast<Layer>(layers->At(i)); l && !l->IsPagesLayer() && l->IsVisible() != visible)
                apply(l);
        SetLayerPending(nullptr, false);
    } else {
        if (layer->IsVisible() != visible)
            apply(layer);
        SetLayerPending(layer, true);
    }
    if (orderList_)
        orderList_->DropUnselectable();
    SnapshotSelection(true, true);
    UpdateAfterChange(false, true);
    if (!visible)
        VeltoManager::SetValue(MNameIntern("CmdEnd"), nullptr);
    NotifyChanges(false);
    SetModified(true);
}

void DocMan::SetLayersLocked(Layer* layer, bool locked) {
    if (!layer) {
        MList* layers = GetLayers();
        for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i)
            if (auto* l = ObjectCast<Layer>(layers->At(i)); l && !l->IsPagesLayer() && l->IsLocked() != locked)
                l->SetLocked(locked);
        SetLayerPending(nullptr, false);
    } else {
        if (layer->IsLocked() != locked)
            layer->SetLocked(locked);
        SetLayerPending(layer, true);
        if (locked && block_ && block_->GetDefaultLayer() == layer) {
            MList* layers = GetLayers();
            for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i) {
                auto* l = ObjectCast<Layer>(layers->At(i));
                if (!l || l == layer || l->IsLocked() || !l->IsVisible() || l->IsGuidesLayer() || l->IsPagesLayer())
                    continue;
                block_->SetDefaultLayer(l);
                SetCurrent("CurrentLayer", l);
                changes_.currentLayer = l;
                break;
            }
        }
    }
    const bool removed = locked && orderList_ && orderList_->DropUnselectable();
    if (removed) {
        VeltoManager::SetValue(MNameIntern("UndrawSelection"), nullptr);
        SnapshotSelection(true, true);
        UpdateAfterChange(false, true);
        NotifyChanges(false);
        VeltoManager::SetValue(MNameIntern("RedrawSelection"), nullptr);
    } else {
        UpdateAfterChange(false, true);
        NotifyChanges(false);
    }
    SetModified(true);
}

void DocMan::SetLayersKeyline(Layer* layer, bool keyline) {
    placement_detail::AbortCheck();
    auto apply = [this, keyline](Layer* l) {
        l->SetKeyline(keyline);
        ElemTraversal t(kTraverseMembers, kTraverseNoLimit);
        t.Push(l);
        while (t.depth > 0)
            if (t.current->TraverseStep(t))
                InvalidateElement(t.current);
    };
    if (!layer) {
        MList* layers = GetLayers();
        for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i)
            if (auto* l = ObjectCast<Layer>(layers->At(i)); l && !l->IsPagesLayer() && l->IsKeyline() != keyline)
                apply(l);
        SetLayerPending(nullptr, false);
    } else {
        apply(layer);
        SetLayerPending(layer, true);
    }
    UpdateSelection(false);
    SetModified(true);
}

void DocMan::FlushLayerChanges() {
    placement_detail::AbortCheck();
    MList* layers = GetLayers();
    bool any = false;
    for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || !layer->GetTransient())
            continue;
        layer->SetTransient(0);
        any = true;
        OPtr<Layer> hold(layer);
        // The members as they are now: a watcher told of a change may move
        // elements.
        std::vector<OPtr<Element>> members;
        for (int16_t k = 0; k < layer->GetCount(); ++k)
            if (Element* e = layer->GetElem(k))
                members.emplace_back(e);
        for (const OPtr<Element>& e : members)
            ElementChanged(e.get(), 0, true);
    }
    if (!any)
        return;
    VeltoManager::SetValue(MNameIntern("CmdBegin"), nullptr);
    if (orderList_)
        orderList_->DropUnselectable();
    SnapshotSelection(true, true);
    UpdateSelection(false);
    SetModified(true);
    VeltoManager::SetValue(MNameIntern("CmdEnd"), nullptr);
}

void DocMan::SetElementsLocked(Object* elements, bool locked) {
    placement_detail::AbortCheck();
    auto lockOne = [this, locked](Element* e) {
        e->SetLocked(locked);
        NotifyWatchersChanged(e, 0);
        if (selection_ && selection_->IndexOf(e) >= 0)
            staleBits_ |= kStaleSelection;
    };
    if (auto* list = ObjectCast<MList>(elements)) {
        for (int32_t i = list->Count() - 1; i >= 0; --i)
            if (auto* e = ObjectCast<Element>(list->At(i)))
                lockOne(e);
    } else if (auto* e = ObjectCast<Element>(elements)) {
        lockOne(e);
    }
}

}  // namespace iw
