// The selection operations of the document manager: replacing the
// selection, hiding and showing elements, selecting group members, the
// enclosing groups and the elements of a page, and picking.

#include <algorithm>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/OrderListWalk.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"

namespace iw {

namespace docman_select_detail {

bool Has(const MList* list, const Object* o) {
    return list && list->IndexOf(o) >= 0;
}

// The members of a group-like element that a selection of its members
// takes: all but the clip path of a clip group.
void AppendMembers(Element* e, MList* out) {
    const int16_t first = e->IsKindOf(classid::kClipGroup) ? 1 : 0;
    for (int16_t i = first; i < e->GetCount(); ++i)
        if (Element* m = e->GetElem(i))
            out->Append(m);
}

bool IsCollection(const Element* e) {
    return e->IsKindOf(classid::kGroup) || e->IsKindOf(classid::kCompositePath) || e->IsKindOf(classid::kNewBlend);
}

// The element whose parent is a layer.
Element* TopLevelOf(Element* e) {
    while (e) {
        auto* parent = ObjectCast<Element>(e->GetParent());
        if (!parent || parent->IsKindOf(classid::kLayer))
            return e;
        e = parent;
    }
    return nullptr;
}

}  // namespace docman_select_detail

void DocMan::SetSelectionElement(Element* element, bool reset) {
    OPtr<MList> list(NewMList(classid::kElement));
    if (element)
        list->Append(element);
    SetSelection(element ? list.get() : nullptr, reset);
}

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
    drawingWord_ = 0;
}

void DocMan::ClearSelectionBounds() {
    if (orderList_)
        orderList_->ClearBounds();
    if (mainDoc_ && mainDoc_ != this)
        mainDoc_->ClearSelectionBounds();
}

void DocMan::ResetChangedSelection(int32_t mode) {
    if (changedSelection_)
        changedSelection_->RemoveAll();
    if (mode == 2)
        for (int32_t i = 0; selection_ && i < selection_->Count(); ++i)
            if (auto* path = ObjectCast<Path>(selection_->At(i)))
                path->NoteMarksDrawn();
}

void DocMan::HideSelection() {
    if (!selection_)
        return;
    FixedRect bounds{};
    bool any = false;
    for (int32_t i = 0; i < selection_->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection_->At(i));
        Object* parent = e ? e->GetParent() : nullptr;
        if (!e || !parent || parent->IsKindOf(classid::kNewBlend) || parent->IsKindOf(classid::kClipGroup) ||
            parent->IsKindOf(classid::kCompositePath))
            continue;
        const FixedRect box = orderlist_walk::VisualBox(e);
        bounds = any ? orderlist_walk::Union(bounds, box) : box;
        e->SetHidden(true);
        any = true;
    }
    if (!any)
        return;
    InvalidateRect(bounds);
    SetValue("UndrawSelection", nullptr);
    SetSelection(nullptr, true);
    hiddenElements_ = true;
    SnapshotSelection(true, true);
    UpdateSelection(true);
}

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
                const FixedRect box = orderlist_walk::VisualBox(e);
                bounds = any ? orderlist_walk::Union(bounds, box) : box;
                any = true;
                if (layer->IsVisible())
                    shown->Append(e);
            }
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
    for (Path* p : paths)
        p->NoteMarksDrawn();
    UpdateSelection(true);
}

void DocMan::SelectEnclosingGroups() {
    if (!selection_ || !orderList_)
        return;
    OPtr<List> copy(static_cast<List*>(selection_->Clone()));
    bool groups = false;
    for (int32_t i = copy->Count() - 1; i >= 0; --i) {
        auto* e = ObjectCast<Element>(copy->At(i));
        auto* parent = e ? ObjectCast<Element>(e->GetParent()) : nullptr;
        if (!parent || parent->IsKindOf(classid::kLayer) || !docman_select_detail::IsCollection(parent))
            continue;
        if (parent->IsKindOf(classid::kClipGroup)) {
            bool missing = false;
            for (int16_t k = 1; k < parent->GetCount(); ++k)
                missing = missing || !orderList_->IsSelected(parent->GetElem(k));
            if (missing) {
                for (int16_t k = 1; k < parent->GetCount(); ++k)
                    orderList_->SetSelected(parent->GetElem(k), true);
            } else {
                for (int16_t k = 0; k < parent->GetCount(); ++k)
                    orderList_->SetSelected(parent->GetElem(k), false);
                orderList_->SetSelected(parent, true);
            }
        } else {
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

List* DocMan::PageElements(Object* page) {
    if (!page || !orderList_)
        return nullptr;
    FixedRect rect;
    PageGetBleedRect(page, &rect);
    List* found = orderList_->HitTest(rect, false, false, true, false, false, nullptr);
    for (int32_t i = found ? found->Count() - 1 : -1; i >= 0; --i)
        if (auto* e = ObjectCast<Element>(found->At(i)); !e || e->IsHidden())
            found->RemoveAt(i);
    return found;
}

namespace docman_select_detail {

Layer* ChosenLayer(DocMan* doc) {
    auto* selected = ObjectCast<MList>(doc->GetValue("SelectedLayers"));
    Object* choice = selected && selected->Count() == 1 ? selected->At(0) : doc->GetValue("CurrentLayer");
    if (!choice && (!selected || selected->Count() == 0))
        choice = doc->GetDefaultLayer();
    return ObjectCast<Layer>(choice);
}

}  // namespace docman_select_detail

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
    for (int32_t i = 0; selection_ && i < selection_->Count(); ++i)
        if (Element* top = docman_select_detail::TopLevelOf(ObjectCast<Element>(selection_->At(i))))
            onPage->Remove(top);
    SetValue("UndrawSelection", nullptr);
    SetSelection(onPage.get(), false);
    SetValue("RedrawSelection", nullptr);
    SnapshotSelection(true, true);
    UpdateSelection(true);
}

void DocMan::SelectOnPage(int32_t mode) {
    Object* page = GetValue("CurrentPage");
    OPtr<List> onPage(PageElements(page));
    if (!onPage || onPage->Count() == 0)
        return;
    Layer* layer = docman_select_detail::ChosenLayer(this);
    if (!layer)
        return;
    OPtr<MList> kept(NewMList(classid::kElement));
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

Element* DocMan::PickAt(int16_t mode, Fixed x, Fixed y, bool preferBelow, bool searchSelection, bool substitute) {
    return orderList_ ? orderList_->PickAt(mode, x, y, pickDistance_ * kFixedOne, preferBelow, searchSelection,
                                           substitute)
                      : nullptr;
}

Element* DocMan::FindNearPoint(Fixed x, Fixed y, bool selectionOnly) {
    return orderList_ ? orderList_->FindTextAt(x, y, pickDistance_ * kFixedOne, selectionOnly) : nullptr;
}

}  // namespace iw
