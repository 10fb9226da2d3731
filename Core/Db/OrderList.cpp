/*
 * Keeps a document's selection as a list of elements, searches its layers by rectangle, and turns
 * noted changes into rectangles to redraw. Selection changes mostly build a new list from a walk
 * of the layers and then swap it in, while marks on the elements themselves are set through
 * SelectTest. Redrawing is a separate path: NoteChanged gathers elements, InvalidateChanged turns
 * them into boxes in redrawArea_, GetRedrawArea reads those and ClearRedrawArea empties them. Once
 * everything is noted as changed, single entries are no longer kept until InvalidateEverything
 * resets the flag.
 */
#include "Core/Db/OrderList.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Render/InvalList.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderListWalk.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MListIndex.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/EditHelpers.h"

namespace iw {

IW_REGISTER_CLASS(OrderList);

namespace order_list_detail {

using ElementSet = std::unordered_set<const Element*>;

// Gives constant-time membership tests on average where IndexOf would be called per element. A
// null list gives an empty set, duplicates collapse into one entry, and elements are compared by
// address. The set holds no references, so the elements must outlive it.
ElementSet SetOf(const MList* list) {
    ElementSet set;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        set.insert(static_cast<const Element*>(list->At(i)));
    return set;
}

// What a visit answers: go below the element, stay at its level, or stop.
enum class Walk : uint8_t { kDescend, kSkip, kStop };

// Depth-first walk of the children of container (group children), at most
// depthLimit levels below it; the visitor decides per element whether to
// go below it. False when the visitor stopped the walk.
template <class Visit>
bool WalkChildren(Element* container, int32_t depthLimit, bool topDown, Visit& visit) {
    // Ends the recursion: with a limit of 1 the direct children are visited, and a descend from
    // them arrives here with 0 and reports success.
    if (depthLimit <= 0)
        return true;
    // The count is read once, so a visitor must not add or remove children of the container during
    // the walk.
    const int16_t count = container->GetCount();
    for (int16_t k = 0; k < count; ++k) {
        // With 3 children, topDown visits 2, 1, 0 and the other direction 0, 1, 2.
        Element* child = container->GetElem(topDown ? static_cast<int16_t>(count - 1 - k) : k);
        if (!child)
            continue;
        const Walk answer = visit(child);
        if (answer == Walk::kStop)
            return false;
        // A stop deeper down comes back as false and ends every enclosing level as well.
        if (answer == Walk::kDescend && child->GetCount() > 0 && !WalkChildren(child, depthLimit - 1, topDown, visit))
            return false;
    }
    return true;
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap: one ending
// at x 10 and one starting at x 10 fail the test 10 < 10.
bool Overlaps(const FixedRect& r, const FixedRect& b) {
    return r.x0 < b.x1 && b.x0 < r.x1 && r.y0 < b.y1 && b.y0 < r.y1;
}

// Edges count as inside here, unlike in Overlaps, so a rectangle contains an equal one.
bool Contains(const FixedRect& r, const FixedRect& b) {
    return r.x0 <= b.x0 && r.y0 <= b.y0 && b.x1 <= r.x1 && b.y1 <= r.y1;
}

bool IsSelectableElement(Element* element) {
    return !element->IsKindOf(classid::kMasterPageLayerInstance);
}

}  // namespace order_list_detail

OrderList::OrderList() = default;

// Gives back the four references taken in NewOrderList. The document is not released, as none was
// taken on it.
OrderList::~OrderList() {
    ReleaseObj(selection_);
    ReleaseObj(changed_);
    ReleaseObj(lensElements_);
    ReleaseObj(redrawArea_);
}

OrderList* NewOrderList(DocMan* document) {
    // Each list is retained as it is stored, which pairs with the releases in the destructor. A
    // member assigned without RetainObj would be released once too often.
    return NewObjectWith<OrderList>([document](OrderList& list) {
        list.document_ = document;
        list.selection_ = static_cast<List*>(RetainObj(NewList(classid::kElement)));
        list.changed_ = static_cast<MList*>(RetainObj(NewMList(classid::kObject)));
        list.lensElements_ = static_cast<MList*>(RetainObj(NewMList(classid::kObject)));
        list.redrawArea_ = static_cast<InvalList*>(RetainObj(NewInvalList()));
    });
}

bool OrderList::IsOrdinaryLayer(const Layer* layer) {
    return layer && !layer->IsPagesLayer() && !layer->IsGuidesLayer();
}

// A null layer is answered with false by the first test, so callers may pass the result of a
// failed cast directly.
bool OrderList::IsSelectableLayer(Layer* layer) {
    return IsOrdinaryLayer(layer) && layer->IsVisible() && !layer->IsLocked();
}

bool OrderList::IsSelected(const Element* element) const {
    return selection_ && selection_->IndexOf(element) >= 0;
}

// Returns true only when the list really changed, so selecting a selected element or dropping an
// unselected one is a no-op. Only membership changes here; the element gets no SelectTest call.
bool OrderList::SetSelected(Element* element, bool flag) {
    if (!element)
        return false;
    const bool selected = IsSelected(element);
    if (flag && !selected) {
        selection_->Append(element);
        return true;
    }
    if (!flag && selected) {
        selection_->Remove(element);
        return true;
    }
    return false;
}

void OrderList::ReplaceList(List* list) {
    if (!list)
        list = NewList(classid::kElement);
    // The new list is retained before the old one is released, so passing the list that is already
    // held does not destroy it in between.
    RetainObj(list);
    ReleaseObj(std::exchange(selection_, list));
}

// The layers come out in the document's own order, and without a document the result is empty.
// Callers that go on to use document_ inside a loop over this result rely on that.
std::vector<Layer*> OrderList::SelectableLayers() const {
    std::vector<Layer*> out;
    MList* layers = document_ ? document_->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (IsSelectableLayer(layer))
            out.push_back(layer);
    }
    return out;
}

std::vector<Element*> OrderList::SelectableTopElements() const {
    using order_list_detail::Walk;
    std::vector<Element*> out;
    for (Layer* layer : SelectableLayers()) {
        auto visit = [&](Element* e) {
            if (document_->OwnsElement(e) && order_list_detail::IsSelectableElement(e) && !e->IsHidden())
                out.push_back(e);
            // Only direct children of a layer are wanted, so a group is returned as one element
            // and its members are not.
            return Walk::kSkip;
        };
        order_list_detail::WalkChildren(layer, 1, false, visit);
    }
    return out;
}

bool OrderList::SelectAll(bool select) {
    // old keeps the previous list readable after selection_ lets go of it; it is needed below both
    // for comparison and for clearing marks.
    OPtr<List> old(selection_);
    ReleaseObj(std::exchange(selection_, static_cast<List*>(RetainObj(NewList(classid::kElement)))));
    try {
        bool changed = false;
        if (select) {
            const order_list_detail::ElementSet before = order_list_detail::SetOf(old.get());
            for (Element* e : SelectableTopElements()) {
                selection_->Append(e);
                bool unchanged = false;
                if (!changed) {
                    // An element needs no new mark if it was in the old list and is wholly
                    // selected already. This is checked only until the first difference; from then
                    // on each remaining element is marked without asking.
                    unchanged = before.count(e) != 0 && e->IsWholeSelected();
                    changed = !unchanged;
                }
                if (!unchanged) {
                    bool keep = false;
                    e->SelectTest(0, nullptr, 0, nullptr, nullptr, &keep);
                }
            }
            // Catches elements that vanished from the selection. With A, B and C before and only A
            // and B selectable now, the loop finds no difference, but 3 against 2 does.
            if (old && old->Count() != selection_->Count())
                changed = true;
        } else if (old && old->Count() > 0) {
            // Here the first SelectTest argument is 1 to take marks off, where the selecting
            // branch passes 0.
            changed = true;
            for (int32_t i = 0; i < old->Count(); ++i) {
                bool keep = false;
                static_cast<Element*>(old->At(i))->SelectTest(1, nullptr, 0, nullptr, nullptr, &keep);
            }
        }
        return changed;
    } catch (const ExceptionRec& e) {
        // A failure midway leaves an empty selection rather than a partial one. The error is
        // posted instead of passed on, and true tells the caller that the selection may differ.
        ReleaseObj(std::exchange(selection_, static_cast<List*>(RetainObj(NewList(classid::kElement)))));
        PostError(e.code(), 0, nullptr);
        return true;
    }
}

bool OrderList::InvertSelection() {
    OPtr<List> old(selection_);
    ReleaseObj(std::exchange(selection_, static_cast<List*>(RetainObj(NewList(classid::kElement)))));
    try {
        const order_list_detail::ElementSet before = order_list_detail::SetOf(old.get());
        // The old marks come off first, so that an element that is both let
        // go (as a selected member) and inside a newly selected group ends
        // up marked by its group's selection.
        for (int32_t i = 0; old && i < old->Count(); ++i) {
            bool keep = false;
            static_cast<Element*>(old->At(i))->SelectTest(1, nullptr, 0, nullptr, nullptr, &keep);
        }
        for (Element* e : SelectableTopElements()) {
            // Works on top elements: with A, B and C on a layer and B selected, A and C end up
            // selected. If only a member of a group was selected, the group itself is not in the
            // old set and so becomes selected whole.
            if (before.count(e))
                continue;
            selection_->Append(e);
            bool keep = false;
            e->SelectTest(0, nullptr, 0, nullptr, nullptr, &keep);
        }
        // False only when nothing was selected before and nothing is selected now.
        return (old && old->Count() > 0) || selection_->Count() > 0;
    } catch (const ExceptionRec& e) {
        ReleaseObj(std::exchange(selection_, static_cast<List*>(RetainObj(NewList(classid::kElement)))));
        PostError(e.code(), 0, nullptr);
        return true;
    }
}

// Brings the selection back in line with the document: the layers are walked and selected elements
// are collected in walk order, so those no longer reachable through a selectable layer fall out.
// They are added to dropped if the caller passed a list.
bool OrderList::Rebuild(MList* dropped) {
    using order_list_detail::Walk;
    if (!selection_ || selection_->Count() == 0)
        return false;
    const order_list_detail::ElementSet selected = order_list_detail::SetOf(selection_);
    OPtr<List> fresh(NewList(classid::kElement));
    for (Layer* layer : SelectableLayers()) {
        auto visit = [&](Element* e) {
            if (selected.count(e))
                fresh->Append(e);
            // Descends below selected elements too, since a selected element may lie inside
            // another one.
            return Walk::kDescend;
        };
        order_list_detail::WalkChildren(layer, kTraverseNoLimit, false, visit);
    }
    // Compares counts only, so a mere change of order is not reported. With 5 selected and one of
    // them on a layer that was locked, 4 are found and the answer is true.
    const bool changed = fresh->Count() != selection_->Count();
    if (dropped && changed) {
        const order_list_detail::ElementSet kept = order_list_detail::SetOf(fresh.get());
        order_list_detail::ElementSet already = order_list_detail::SetOf(dropped);
        for (int32_t i = 0; i < selection_->Count(); ++i) {
            auto* e = static_cast<Element*>(selection_->At(i));
            // The insert succeeds once per element, so dropped gains no duplicates, neither of its
            // earlier entries nor of repeated ones in the selection.
            if (!kept.count(e) && already.insert(e).second)
                dropped->Append(e);
        }
    }
    // Swapped in even when nothing was dropped, because the order may be new.
    ReplaceList(fresh.get());
    return changed;
}

// Unlike Rebuild, this climbs from each selected element to its topmost parent instead of walking
// the layers, and it keeps the selection's existing order. When nothing is dropped, the current
// list stays in place.
bool OrderList::DropUnselectable() {
    if (!selection_ || selection_->Count() == 0)
        return false;
    OPtr<List> fresh(NewList(classid::kElement));
    for (int32_t i = 0; i < selection_->Count(); ++i) {
        auto* e = static_cast<Element*>(selection_->At(i));
        Element* top = e;
        while (Element* parent = top->GetParentElement())
            top = parent;
        // An element whose topmost parent is not a layer is detached and gets dropped. The second
        // condition drops a layer that is itself in the selection.
        if (IsSelectableLayer(ObjectCast<Layer>(top)) && top != e)
            fresh->Append(e);
    }
    if (fresh->Count() == selection_->Count())
        return false;
    ReplaceList(fresh.get());
    return true;
}

// Splits the selected elements, in bottom-to-top order, into those up to a pivot and those after
// it. The pivot is a child of container, or a layer when there is no container. Both lists go to
// the caller.
void OrderList::SelectRange(Element* container, int16_t index, List** lower, List** upper) {
    using order_list_detail::Walk;
    Element* pivot = nullptr;
    if (container) {
        const int16_t count = container->GetCount();
        // An index past the end means the last child: with 3 children, index 7 gives child 2. An
        // empty container is its own pivot.
        pivot = count > 0 ? container->GetElem(std::min<int16_t>(index, static_cast<int16_t>(count - 1))) : container;
    } else if (MList* layers = document_ ? document_->GetLayers() : nullptr; layers && layers->Count() > 0) {
        pivot = static_cast<Element*>(layers->At(std::min<int32_t>(index, layers->Count() - 1)));
    }
    NewGuard<List> below(NewList(classid::kElement));
    NewGuard<List> above(NewList(classid::kElement));
    const order_list_detail::ElementSet selected = order_list_detail::SetOf(selection_);
    bool passed = false;
    MList* layers = document_ ? document_->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = static_cast<Element*>(layers->At(i));
        if (layer == pivot)
            passed = true;
        auto visit = [&](Element* e) {
            const bool isPivot = e == pivot;
            // A selected pivot goes into the lower list, and only what follows it counts as above.
            // The walk does not go below a selected element, so its members are not listed
            // separately.
            if (selected.count(e)) {
                (passed && !isPivot ? above.get() : below.get())->Append(e);
                if (isPivot)
                    passed = true;
                return Walk::kSkip;
            }
            // An unselected pivot is passed before its children are visited, so selected elements
            // inside it land in the upper list.
            if (isPivot)
                passed = true;
            return Walk::kDescend;
        };
        order_list_detail::WalkChildren(layer, kTraverseNoLimit, false, visit);
    }
    *lower = below.Hand();
    *upper = above.Hand();
}

bool OrderList::Considered(Element* element, bool includeUnselectable) const {
    return document_->OwnsElement(element) &&
           (includeUnselectable || order_list_detail::IsSelectableElement(element));
}

// Returns a new list of the elements that rect touches or contains, topmost first. Outside group
// mode an accepted element is tested as a whole; in group mode the walk also goes into groups and
// tests their members.
List* OrderList::HitTest(const FixedRect& rect, bool contain, bool groupMode, bool visibleUnlockedOnly,
                         bool clipContents, bool includeUnselectable, MList* exclusions) {
    using order_list_detail::Walk;
    NewGuard<List> found(NewList(classid::kElement));
    order_list_detail::ElementSet excluded = order_list_detail::SetOf(exclusions);
    MList* layers = document_ ? document_->GetLayers() : nullptr;
    for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!IsOrdinaryLayer(layer))
            continue;
        if (visibleUnlockedOnly && (!layer->IsVisible() || layer->IsLocked()))
            continue;
        auto visit = [&](Element* e) {
            // An element that is not considered is not reported, but its children are still
            // examined.
            if (!Considered(e, includeUnselectable))
                return Walk::kDescend;
            FixedRect box;
            e->GetBBox(groupMode ? 5 : 1, &box);
            const bool isGroup = e->IsKindOf(classid::kCollector) && !e->IsKindOf(classid::kNewBlend);
            if (groupMode) {
                if (isGroup) {
                    // A group is reported only when wholly inside the rectangle and containment
                    // was asked for. Other elements in this mode need only overlap, whatever
                    // contain says.
                    if (contain && order_list_detail::Contains(rect, box))
                        found->Append(e);
                } else if (order_list_detail::Overlaps(rect, box)) {
                    found->Append(e);
                }
                // These two kinds are treated as single objects, so their inner elements are not
                // reported.
                const bool opaque = e->IsKindOf(classid::kTextInPath) || e->IsKindOf(classid::kNewBlend);
                return opaque ? Walk::kSkip : Walk::kDescend;
            }
            const bool hit = contain ? order_list_detail::Contains(rect, box) : order_list_detail::Overlaps(rect, box);
            if (hit) {
                // The exclusion list is consulted only for overlap tests without clipContents.
                // Hits are added to it, so repeated calls with the same list report an element
                // once: if the first finds A and B and the next touches B and C, only C is
                // returned.
                if (!contain && !clipContents && exclusions) {
                    if (excluded.insert(e).second) {
                        found->Append(e);
                        exclusions->Append(e);
                    }
                } else {
                    found->Append(e);
                }
            }
            return Walk::kSkip;
        };
        // Members last to first: what lies on top is found first.
        order_list_detail::WalkChildren(layer, kTraverseNoLimit, true, visit);
    }
    return found.Hand();
}

// The copy is a separate list of the same elements, so later changes to the selection's membership
// do not affect it.
List* OrderList::CloneSelection() const {
    List* copy = NewList(classid::kElement);
    for (int32_t i = 0; selection_ && i < selection_->Count(); ++i)
        copy->Append(selection_->At(i));
    return copy;
}

// The filter and the rectangle only leave out single elements, while a false from callback ends
// the whole walk and is returned. Elements on pages and guides layers are not visited.
bool OrderList::ForEachElement(ElementCallback callback, void* user, ElementCallback filter, const FixedRect* rect,
                               bool bottomUp, bool visibleOnly) {
    MList* layers = document_ ? document_->GetLayers() : nullptr;
    const int32_t n = layers ? layers->Count() : 0;
    for (int32_t k = 0; k < n; ++k) {
        auto* layer = ObjectCast<Layer>(layers->At(bottomUp ? k : n - 1 - k));
        if (!IsOrdinaryLayer(layer) || (visibleOnly && !layer->IsVisible()))
            continue;
        ElemTraversal t(bottomUp ? 6 : 7, kTraverseNoLimit);
        t.Push(layer);
        while (t.depth > 0) {
            // The step can move t.current, so the comparison after it sees the new position. The
            // layer is only the start of the walk and is not passed to callback.
            if (!t.current->TraverseStep(t) || t.current == layer)
                continue;
            Element* e = t.current;
            if (filter && !filter(e, user))
                continue;
            if (rect) {
                FixedRect box;
                e->GetBBox(5, &box);
                if (!order_list_detail::Overlaps(*rect, box))
                    continue;
            }
            if (!callback(e, user))
                return false;
        }
    }
    return true;
}

// Returns the element's position in changed_, or -1 when a full redraw is pending and single
// entries no longer matter. Noting an element twice keeps one entry.
int32_t OrderList::NoteChanged(Element* element) {
    if (everythingChanged_)
        return -1;
    if (!changedIndex_)
        changedIndex_ = std::make_unique<MListIndex>();
    if (changedIndex_->Contains(changed_, element))
        return changed_->IndexOf(element);
    // Must be read before Append, since NoteAdded is given the revision from before the change.
    const uint64_t before = changed_->Revision();
    try {
        changed_->Append(element);
    } catch (const ExceptionRec& e) {
        // The list refused the entry and is unchanged. Noting happens in
        // the middle of placing or exchanging elements, where raising would
        // leave the document half changed: a redraw of everything stands
        // for the entries instead.
        if (e.code() != err::kMemory)
            throw;
        NoteEverythingChanged();
        return -1;
    }
    changedIndex_->NoteAdded(changed_, before, element);
    return changed_->Count() - 1;
}

// The single entries are emptied because the full redraw covers them, and the index must be
// cleared along with the list it describes.
void OrderList::NoteEverythingChanged() {
    everythingChanged_ = true;
    changed_->RemoveAll();
    if (changedIndex_)
        changedIndex_->Forget();
}

FixedRect OrderList::EverythingBox() const {
    FixedRect box{};
    if (document_)
        document_->GetBounds(&box);
    MList* layers = document_ ? document_->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Element>(layers->At(i));
        if (!layer)
            continue;
        FixedRect r;
        layer->GetBBox(5, &r);
        if (r.x0 >= r.x1 || r.y0 >= r.y1)
            continue;
        // An empty box is replaced, not joined. Otherwise the zero rectangle would pull the result
        // to the origin: a layer from 100 to 200 would give 0 to 200.
        box = box.x0 < box.x1 && box.y0 < box.y1 ? orderlist_walk::Union(box, r) : r;
    }
    return box;
}

void OrderList::InvalidateEverything() {
    // Clearing the flag lets NoteChanged collect single elements again.
    everythingChanged_ = false;
    InvalidateRect(EverythingBox());
}

// Uses the box the element has at this moment. If it moves, its former place is covered only by a
// call made before the move.
void OrderList::InvalidateElement(Element* element) {
    FixedRect box;
    element->GetBBox(5, &box);
    InvalidateRect(box);
}

void OrderList::InvalidateRect(const FixedRect& rect) {
    // Empty and inverted rectangles are ignored, so callers need not check boxes of elements
    // without extent.
    if (rect.x0 < rect.x1 && rect.y0 < rect.y1)
        redrawArea_->Add(rect);
}

std::vector<FixedRect> OrderList::GetRedrawArea() const {
    // The buffer is sized for the largest possible list, then cut to the number of rectangles
    // GetRects reports. Reading does not empty the area.
    std::vector<FixedRect> out(kInvalListMax);
    out.resize(static_cast<size_t>(redrawArea_->GetRects(out.data(), 0)));
    return out;
}

void OrderList::ClearRedrawArea() {
    redrawArea_->Clear();
}

bool OrderList::InvalidateChanged() {
    if (everythingChanged_) {
        InvalidateEverything();
        return true;
    }
    if (changed_->Count() == 0)
        return false;
    // Runs from the back so that removing an entry does not shift those still to come. Each is
    // removed only after its box was added, so if a call raises, the current and remaining entries
    // stay noted.
    for (int32_t i = changed_->Count() - 1; i >= 0; --i) {
        InvalidateElement(static_cast<Element*>(changed_->At(i)));
        changed_->RemoveAt(i);
    }
    return true;
}

}  // namespace iw
