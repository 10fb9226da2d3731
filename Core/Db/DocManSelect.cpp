// The selection operations of the document manager: replacing the
// selection, hiding and showing elements, selecting group members, the
// enclosing groups and the elements of a page, and picking.

#include <algorithm>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/OrderListWalk.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"

namespace iw {

namespace docman_select_detail {

// A null list counts as holding nothing, so callers may pass a selection or hit list that was
// never made. The test is by IndexOf, which means a linear search for each call.
bool Has(const MList* list, const Object* o) {
    return list && list->IndexOf(o) >= 0;
}

// The members of a group-like element that a selection of its members
// takes: all but the clip path of a clip group.
void AppendMembers(Element* e, MList* out) {
    // A clip group keeps its clip path at index 0. With four elements the loop therefore takes 1,
    // 2 and 3, while a plain group gives all four. Null slots are dropped.
    const int16_t first = e->IsKindOf(classid::kClipGroup) ? 1 : 0;
    for (int16_t i = first; i < e->GetCount(); ++i)
        if (Element* m = e->GetElem(i))
            out->Append(m);
}

// SelectEnclosingGroups relies on clip groups passing this test, since it singles them out only
// afterwards. Blends count here but not in IsGroupLike.
bool IsCollection(const Element* e) {
    return e->IsKindOf(classid::kGroup) || e->IsKindOf(classid::kCompositePath) || e->IsKindOf(classid::kNewBlend);
}

// The element whose parent is a layer.
Element* TopLevelOf(Element* e) {
    // For a path in a group in another group on a layer, the climb ends at the outer group. It
    // also ends at an element whose parent is missing or is no Element, so a result need not sit
    // on a layer. A null argument gives null.
    while (e) {
        auto* parent = ObjectCast<Element>(e->GetParent());
        if (!parent || parent->IsKindOf(classid::kLayer))
            return e;
        e = parent;
    }
    return nullptr;
}

}  // namespace docman_select_detail

// A null element is handed on as a null list, not as an empty one, matching what ReplaceSelection
// passes when it has no list.
void DocMan::SetSelectionElement(Element* element, bool reset) {
    OPtr<MList> list(NewMList(classid::kElement));
    if (element)
        list->Append(element);
    SetSelection(element ? list.get() : nullptr, reset);
}

// Mode 2 subtracts the list from the selection, mode 1 puts the list in front of the selection,
// and other modes take the list alone. With A, B, C selected and a list of B, D, mode 2 gives A,
// C, mode 1 gives B, D, A, C, and mode 0 gives B, D. A null list ends as a null selection in every
// mode.
void DocMan::ReplaceSelection(MList* list, int32_t mode) {
    selectionChanged_ = true;
    staleBits_ |= kStaleSelection;
    OPtr<MList> result;
    if (list) {
        result = NewMList(classid::kElement);
        if (mode == 2) {
            for (int32_t i = 0; selection_ && i < selection_->Count(); ++i)
                if (!docman_select_detail::Has(list, selection_->At(i)))
                    result->Append(selection_->At(i));
        } else {
            for (int32_t i = 0; i < list->Count(); ++i)
                result->Append(list->At(i));
            // Elements already copied from the list are passed over here, so an element in both
            // the list and the selection is not added a second time.
            if (mode == 1)
                for (int32_t i = 0; selection_ && i < selection_->Count(); ++i)
                    if (!docman_select_detail::Has(list, selection_->At(i)))
                        result->Append(selection_->At(i));
        }
    }
    SetSelection(result.get(), true);
}

void DocMan::InvalidateRect(const FixedRect& rect) {
    if (orderList_)
        orderList_->InvalidateRect(rect);
    // Reset even when there is no order list to invalidate.
    drawingWord_ = 0;
}

void DocMan::ClearSelectionBounds() {
    if (orderList_)
        orderList_->ClearBounds();
    // The comparison with this stops the call from recursing forever in a document that is its own
    // main document.
    if (mainDoc_ && mainDoc_ != this)
        mainDoc_->ClearSelectionBounds();
}

// The list of changed elements is emptied in every mode, but the list object itself is kept. Mode
// 2 additionally tells each selected path that its marks are drawn.
void DocMan::ResetChangedSelection(int32_t mode) {
    if (changedSelection_)
        changedSelection_->RemoveAll();
    if (mode == 2)
        for (int32_t i = 0; selection_ && i < selection_->Count(); ++i)
            if (auto* path = ObjectCast<Path>(selection_->At(i)))
                path->NoteMarksDrawn();
}

// Hides what it can of the selection, then clears the selection. If no element qualifies it
// returns before touching the selection, the hidden flag or the snapshot.
void DocMan::HideSelection() {
    if (!selection_)
        return;
    FixedRect bounds{};
    bool any = false;
    for (int32_t i = 0; i < selection_->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection_->At(i));
        Object* parent = e ? e->GetParent() : nullptr;
        // Members of blends, clip groups and composite paths are not hidden on their own. An
        // element without a parent is passed over as well.
        if (!e || !parent || parent->IsKindOf(classid::kNewBlend) || parent->IsKindOf(classid::kClipGroup) ||
            parent->IsKindOf(classid::kCompositePath))
            continue;
        // The box is taken while the element is still visible, because it must cover the area that
        // has to be repainted once the element is gone.
        const FixedRect box = orderlist_walk::VisualBox(e);
        // The first box replaces the zero rectangle instead of being joined to it. Otherwise a
        // lone element spanning 100 to 120 would give bounds stretching from 0 to 120.
        bounds = any ? orderlist_walk::Union(bounds, box) : box;
        e->SetHidden(true);
        any = true;
    }
    if (!any)
        return;
    InvalidateRect(bounds);
    SetValue("UndrawSelection", nullptr);
    // The selection may be replaced only after the loop above, which indexes into selection_ while
    // it hides the elements.
    SetSelection(nullptr, true);
    hiddenElements_ = true;
    SnapshotSelection(true, true);
    UpdateSelection(true);
}

// Reverses HideSelection for all ordinary layers, not just for the elements hidden last, and
// selects what reappears. Without a hidden element it leaves the selection and hiddenElements_ as
// they are.
void DocMan::ShowHiddenElements() {
    MList* layers = GetLayers();
    OPtr<MList> shown(NewMList(classid::kElement));
    bool any = false;
    FixedRect bounds{};
    for (int32_t li = 0; layers && li < layers->Count(); ++li) {
        Layer* layer = orderlist_walk::LayerAt(layers, li);
        if (!layer || !OrderList::IsOrdinaryLayer(layer))
            continue;
        auto visit = [&](Element* e) {
            if (OwnsElement(e) && e->IsHidden()) {
                e->SetHidden(false);
                // Measured after the flag is cleared, the mirror image of HideSelection, so that
                // the box is that of the element as it will be shown.
                const FixedRect box = orderlist_walk::VisualBox(e);
                bounds = any ? orderlist_walk::Union(bounds, box) : box;
                any = true;
                // Elements on an invisible layer lose their hidden flag and add to the bounds, but
                // do not join the selection. If all of them are on such layers, the new selection
                // is an empty list.
                if (layer->IsVisible())
                    shown->Append(e);
            }
            // The walk goes on into members whether or not the element was hidden, since a member
            // can carry a hidden flag of its own.
            return orderlist_walk::Step::kDescend;
        };
        orderlist_walk::Members(layer, 32000, false, visit);
    }
    if (!any)
        return;
    SetValue("UndrawSelection", nullptr);
    SetSelection(shown.get(), true);
    InvalidateRect(bounds);
    hiddenElements_ = false;
    SnapshotSelection(true, true);
    UpdateSelection(true);
}

// Replaces each selected group, composite path or blend by its direct members and keeps other
// elements as they are. Only one level is opened: a group inside a selected group comes out as a
// group, and a further call opens that one.
void DocMan::SelectGroupMembers() {
    if (!selection_)
        return;
    OPtr<MList> result(NewMList(classid::kElement));
    std::vector<Path*> paths;
    for (int32_t i = 0; i < selection_->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection_->At(i));
        if (!e)
            continue;
        if (docman_select_detail::IsCollection(e)) {
            docman_select_detail::AppendMembers(e, result.get());
            continue;
        }
        if (auto* path = ObjectCast<Path>(e))
            paths.push_back(path);
        result->Append(e);
    }
    SetValue("UndrawSelection", nullptr);
    SetSelection(result.get(), false);
    SetValue("RedrawSelection", nullptr);
    // Runs after the redraw, and only for paths that were selected in their own right. Paths that
    // came in as members of a collection are not in this list.
    for (Path* p : paths)
        p->NoteMarksDrawn();
    UpdateSelection(true);
}

// Moves the selection one level up, from members to the group, composite path or blend that holds
// them. Elements directly on a layer stay selected as they are.
void DocMan::SelectEnclosingGroups() {
    if (!selection_ || !orderList_)
        return;
    // The loop works on a clone because it changes selection states through the order list as it
    // goes, and its indexes must not depend on those changes.
    OPtr<List> copy(static_cast<List*>(selection_->Clone()));
    bool groups = false;
    for (int32_t i = copy->Count() - 1; i >= 0; --i) {
        auto* e = ObjectCast<Element>(copy->At(i));
        // A member that an earlier step gave way to its clip group is done:
        // reselecting its fellow members would select them with the group.
        if (e && !orderList_->IsSelected(e))
            continue;
        auto* parent = e ? ObjectCast<Element>(e->GetParent()) : nullptr;
        if (!parent || parent->IsKindOf(classid::kLayer) || !docman_select_detail::IsCollection(parent))
            continue;
        if (parent->IsKindOf(classid::kClipGroup)) {
            // A clip group is taken in two stages. With only member 2 of members 1 to 3 selected,
            // this step selects 1 and 3 as well. Once none is missing, the next step or call
            // deselects them all and selects the clip group.
            bool missing = false;
            for (int16_t k = 1; k < parent->GetCount(); ++k)
                missing = missing || !orderList_->IsSelected(parent->GetElem(k));
            if (missing) {
                for (int16_t k = 1; k < parent->GetCount(); ++k)
                    orderList_->SetSelected(parent->GetElem(k), true);
            } else {
                // Starts at 0, unlike the loops above, so that the clip path is deselected too if
                // it was selected.
                for (int16_t k = 0; k < parent->GetCount(); ++k)
                    orderList_->SetSelected(parent->GetElem(k), false);
                orderList_->SetSelected(parent, true);
            }
        } else {
            // The member is released before its parent is selected, so the two do not end up
            // selected together. Two members of one group both lead to the same parent, and the
            // second merely selects it again.
            orderList_->SetSelected(e, false);
            orderList_->SetSelected(parent, true);
        }
        groups = true;
    }
    if (!groups)
        return;
    SetValue("UndrawSelection", nullptr);
    orderList_->Rebuild(nullptr);
    SnapshotSelection(true, true);
    SetValue("RedrawSelection", nullptr);
}

// Collects the visible elements that the order list finds in the page's bleed rectangle. The
// result is null without a page or an order list. Callers hold the returned list in an OPtr, so
// ownership passes to them.
List* DocMan::PageElements(Object* page) {
    if (!page || !orderList_)
        return nullptr;
    FixedRect rect;
    PageGetBleedRect(page, &rect);
    List* found = orderList_->HitTest(rect, false, false, true, false, false, nullptr);
    // Going backwards keeps the remaining indexes valid after RemoveAt. A null list starts at -1
    // and skips the loop.
    for (int32_t i = found ? found->Count() - 1 : -1; i >= 0; --i)
        if (auto* e = ObjectCast<Element>(found->At(i)); !e || e->IsHidden())
            found->RemoveAt(i);
    return found;
}

namespace docman_select_detail {

// Exactly one selected layer wins. Otherwise the current layer is used, and the default layer
// stands in only if no layer is selected. With several layers selected and no current one the
// result is null, and callers give up.
Layer* ChosenLayer(DocMan* doc) {
    auto* selected = ObjectCast<MList>(doc->GetValue("SelectedLayers"));
    Object* choice = selected && selected->Count() == 1 ? selected->At(0) : doc->GetValue("CurrentLayer");
    if (!choice && (!selected || selected->Count() == 0))
        choice = doc->GetDefaultLayer();
    return ObjectCast<Layer>(choice);
}

}  // namespace docman_select_detail

// Inverts the selection on the current page: what is on the page and not selected becomes the
// selection. Mode 0 limits this to the chosen layer, while other modes take all layers.
void DocMan::SelectOnCurrentPage(int32_t mode) {
    OPtr<List> onPage(PageElements(GetValue("CurrentPage")));
    if (!onPage)
        return;
    if (mode == 0) {
        Layer* layer = docman_select_detail::ChosenLayer(this);
        if (!layer)
            return;
        for (int32_t i = onPage->Count() - 1; i >= 0; --i) {
            auto* e = ObjectCast<Element>(onPage->At(i));
            Element* top = docman_select_detail::TopLevelOf(e);
            if (!top || top->GetParent() != layer)
                onPage->RemoveAt(i);
        }
    }
    // Selected elements are matched by their top-level element. With A, B and C on the page and
    // only a member of group B selected, B is removed and A and C are selected.
    for (int32_t i = 0; selection_ && i < selection_->Count(); ++i)
        if (Element* top = docman_select_detail::TopLevelOf(ObjectCast<Element>(selection_->At(i))))
            onPage->Remove(top);
    SetValue("UndrawSelection", nullptr);
    SetSelection(onPage.get(), false);
    SetValue("RedrawSelection", nullptr);
    SnapshotSelection(true, true);
    UpdateSelection(true);
}

// Combines the chosen layer's direct elements on the page with the selection. If those are A and B
// while B and C are selected, mode 1 selects A and B, mode 2 leaves C, and mode 0 leaves B.
// Another mode changes nothing.
void DocMan::SelectOnPage(int32_t mode) {
    Object* page = GetValue("CurrentPage");
    OPtr<List> onPage(PageElements(page));
    if (!onPage || onPage->Count() == 0)
        return;
    Layer* layer = docman_select_detail::ChosenLayer(this);
    if (!layer)
        return;
    OPtr<MList> kept(NewMList(classid::kElement));
    // Walking the layer rather than the hit list gives kept the layer's own order and leaves out
    // elements nested in groups.
    for (int16_t i = 0; i < layer->GetCount(); ++i)
        if (Element* e = layer->GetElem(i); e && docman_select_detail::Has(onPage.get(), e))
            kept->Append(e);
    OPtr<MList> result(NewMList(classid::kElement));
    if (mode == 1) {
        for (int32_t i = 0; i < kept->Count(); ++i)
            result->Append(kept->At(i));
    } else if (mode == 2) {
        for (int32_t i = 0; selection_ && i < selection_->Count(); ++i)
            if (!docman_select_detail::Has(kept.get(), selection_->At(i)))
                result->Append(selection_->At(i));
    } else if (mode == 0) {
        // The count is fixed beforehand because the visitor appends to the same list. The added
        // members let a selected element inside an on-page group survive the intersection.
        const int32_t direct = kept->Count();
        for (int32_t i = 0; i < direct; ++i) {
            auto* e = ObjectCast<Element>(kept->At(i));
            if (e && docman_select_detail::IsCollection(e)) {
                auto visit = [&](Element* m) {
                    kept->Append(m);
                    return orderlist_walk::Step::kDescend;
                };
                orderlist_walk::Members(e, 32000, false, visit);
            }
        }
        for (int32_t i = 0; selection_ && i < selection_->Count(); ++i)
            if (docman_select_detail::Has(kept.get(), selection_->At(i)))
                result->Append(selection_->At(i));
    } else {
        return;
    }
    SetValue("UndrawSelection", nullptr);
    SetSelection(result.get(), false);
    SetValue("RedrawSelection", nullptr);
    SnapshotSelection(true, true);
    UpdateSelection(true);
}

namespace docman_select_detail {

FixedMatrix PageMatrixOf(Element* e) {
    FixedMatrix toPage = kIdentityMatrix;
    e->GetMatrix(&toPage, nullptr, true);
    return toPage;
}

// The flags go in as a copy, so whatever SelectTest writes to its options does not reach the
// request, which SelectInRect reuses for many elements. Keep is cleared first so that no earlier
// result shows through.
int32_t Test(Element* e, int16_t kind, SelectionRequest& request, bool* keep) {
    const FixedMatrix m = PageMatrixOf(e);
    int32_t options = request.flags;
    *keep = false;
    return e->SelectTest(kind, &request.rect, request.tolerance, &m, &options, keep);
}

bool IsGroupLike(const Element* e) {
    return e->IsKindOf(classid::kGroup) || e->IsKindOf(classid::kCompositePath);
}

}  // namespace docman_select_detail

// Tests one element and applies the outcome to its selection state. A nonzero answer with keep
// false deselects it, and an answer of 0 changes nothing unless the kind is 1. The answer is
// returned either way.
int32_t DocMan::SelectElementInRect(SelectionRequest& request) {
    using namespace docman_select_detail;
    Element* e = request.element;
    if (!e || !orderList_)
        return 0;
    bool keep = false;
    const int32_t answer = Test(e, request.kind, request, &keep);
    // Kind 1 deselects: the element leaves the selection whatever it answers.
    const bool deselects = request.kind == 1;
    // The bookkeeping depends on SetSelected returning true. The order list is rebuilt only when
    // the element is being selected, not when it leaves.
    if ((answer != 0 || deselects) && orderList_->SetSelected(e, deselects ? false : keep)) {
        selectionChanged_ = true;
        if (changedSelection_ && changedSelection_->IndexOf(e) < 0)
            changedSelection_->Append(e);
        if (!deselects && keep)
            orderList_->Rebuild(nullptr);
    }
    return answer;
}

// Works in two ways. With selectedOnly it looks for one hit in the current selection and reports
// it through request.element. Otherwise it walks the usable layers and selects what the rectangle
// takes, returning the answer of the last element hit, or 0.
int32_t DocMan::SelectInRect(SelectionRequest& request) {
    using namespace docman_select_detail;
    using orderlist_walk::Step;
    if (!orderList_)
        return 0;
    if (request.selectedOnly) {
        OPtr<List> copy(selection_ ? static_cast<List*>(selection_->Clone()) : nullptr);
        // The last selected element is tried first, and the first hit ends the search. Locked and
        // hidden elements cannot be hit.
        for (int32_t i = copy ? copy->Count() - 1 : -1; i >= 0; --i) {
            auto* e = ObjectCast<Element>(copy->At(i));
            if (!e || e->IsLocked() || e->IsHidden())
                continue;
            bool keep = false;
            if (const int32_t answer = Test(e, request.kind, request, &keep)) {
                request.element = e;
                return answer;
            }
        }
        return 0;
    }
    selectionChanged_ = true;
    const bool entering = (request.flags & SelectionRequest::kEnterGroups) != 0;
    const bool overlapKinds = request.kind == 7 || request.kind == 8;
    // The request's kind is not passed on as it is: 7 and 8 test with 7, the others with 5. What
    // sets 4 and 8 apart is handled in the visitor.
    const int16_t testKind = overlapKinds ? 7 : 5;
    int32_t result = 0;
    auto note = [&](Element* e, bool keep) {
        // SetSelected has to come before the changedSelection_ checks, because it does the
        // selecting and must run even when no list of changes is kept.
        if (keep && orderList_->SetSelected(e, true) && changedSelection_ && changedSelection_->IndexOf(e) < 0)
            changedSelection_->Append(e);
    };
    auto visit = [&](Element* e) {
        if (!OwnsElement(e))
            return Step::kSkip;
        FixedRect box;
        e->GetBBox(1, &box);
        // Skipping drops the whole subtree, so members of a hidden group, or of one whose box
        // misses the rectangle, are never looked at.
        if (e->IsHidden() || !orderlist_walk::Meets(box, request.rect))
            return Step::kSkip;
        auto* parent = ObjectCast<Element>(e->GetParent());
        if (entering && parent && parent->IsKindOf(classid::kClipGroup) && parent->GetElem(0) == e)
            return Step::kSkip;  // the clip path of a clip group
        // Kinds 4 and 8 toggle: an element already selected is released instead of tested. Paths
        // and clip groups are exempt and go on to the normal test.
        if ((request.kind == 4 || request.kind == 8) && !e->IsKindOf(classid::kPath) &&
            !e->IsKindOf(classid::kClipGroup) && orderList_->IsSelected(e)) {
            // The copy keeps the element and kind set here out of the request that the rest of the
            // walk still uses.
            SelectionRequest one = request;
            one.element = e;
            one.kind = 1;
            SelectElementInRect(one);
            // Descending lets the members of a group just released be tested in their own right,
            // if the walk's limit reaches them.
            return Step::kDescend;
        }
        bool keep = false;
        int32_t answer = 0;
        if (overlapKinds && IsGroupLike(e) && !e->IsKindOf(classid::kClipGroup)) {
            // A group is taken by overlap when one of its members is met: the
            // member lets go of its own selection, the group takes it.
            Element* met = nullptr;
            auto probe = [&](Element* m) {
                bool memberKeep = false;
                if (Test(m, 7, request, &memberKeep) != 0) {
                    met = m;
                    return Step::kStop;
                }
                return Step::kDescend;
            };
            orderlist_walk::Members(e, kTraverseNoLimit, false, probe);
            if (met) {
                bool ignored = false;
                Test(met, 1, request, &ignored);
                answer = Test(e, entering && e->IsKindOf(classid::kCompositePath) ? 1 : 0, request, &keep);
                // The met member has already decided that the group is taken, so keep is forced.
                // An answer of 0 becomes -1 because the check below reads 0 as not hit.
                keep = true;
                if (answer == 0)
                    answer = -1;
            } else {
                // No member was met, so the group itself is tested with kind 5, as for requests
                // that do not go by overlap.
                answer = Test(e, 5, request, &keep);
            }
        } else {
            answer = Test(e, testKind, request, &keep);
        }
        if (answer != 0) {
            result = answer;
            note(e, keep);
            return Step::kSkip;  // selected: its members are not tested
        }
        return Step::kDescend;
    };
    MList* layers = GetLayers();
    for (int32_t li = 0; layers && li < layers->Count(); ++li) {
        Layer* layer = orderlist_walk::LayerAt(layers, li);
        if (!layer || layer->IsLocked() || !layer->IsVisible() || layer->IsGuidesLayer() || layer->IsPagesLayer())
            continue;
        // Without kEnterGroups the limit is 1, which keeps the walk at the layer's own elements.
        // The probe above starts a separate walk without a limit, so overlap still finds deeply
        // nested members.
        orderlist_walk::Members(layer, entering ? 32000 : 1, false, visit);
    }
    return result;
}

bool DocMan::RebuildSelection(MList* dropped) {
    return orderList_ && orderList_->Rebuild(dropped);
}

// Both results are cleared first, so the caller gets null lists when there is no order list.
void DocMan::SelectAndReport(Element* container, int16_t index, List** lower, List** upper) {
    *lower = nullptr;
    *upper = nullptr;
    if (orderList_)
        orderList_->SelectRange(container, index, lower, upper);
}

// HitTest, HitTestTop and HitTestDeep differ in the fourth and fifth arguments they fix: false and
// false, true and false, true and true. Only this one lets the caller include unselectable
// elements or pass exclusions.
List* DocMan::HitTest(const FixedRect& rect, bool contain, bool groupMode, bool includeUnselectable,
                      MList* exclusions) {
    return orderList_ ? orderList_->HitTest(rect, contain, groupMode, false, false, includeUnselectable, exclusions)
                      : nullptr;
}

List* DocMan::HitTestTop(const FixedRect& rect, bool contain, bool groupMode) {
    return orderList_ ? orderList_->HitTest(rect, contain, groupMode, true, false, false, nullptr) : nullptr;
}

List* DocMan::HitTestDeep(const FixedRect& rect, bool contain, bool groupMode) {
    return orderList_ ? orderList_->HitTest(rect, contain, groupMode, true, true, false, nullptr) : nullptr;
}

// The pick distance is multiplied by kFixedOne to bring it to the same fixed-point scale as x and
// y; a distance of 3 is passed as 3 * kFixedOne.
Element* DocMan::PickAt(int16_t mode, Fixed x, Fixed y, bool preferBelow, bool searchSelection, bool substitute) {
    return orderList_ ? orderList_->PickAt(mode, x, y, pickDistance_ * kFixedOne, preferBelow, searchSelection,
                                           substitute)
                      : nullptr;
}

// The search goes through FindTextAt, so it concerns text and not elements in general, with the
// same scaled distance as PickAt.
Element* DocMan::FindNearPoint(Fixed x, Fixed y, bool selectionOnly) {
    return orderList_ ? orderList_->FindTextAt(x, y, pickDistance_ * kFixedOne, selectionOnly) : nullptr;
}

}  // namespace iw
