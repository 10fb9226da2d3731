/*
 * Swaps perspective grids in the document's block and, with them, the artwork elements that go
 * along. The command holds both the old and the new state, so running and undoing only exchange
 * objects and compute no geometry. In both directions the grids change first, then the element
 * pairs, and last the affected area is invalidated. Undo walks the pairs backwards, because their
 * recorded positions hold only in that order.
 */
#include "Core/Command/GridCmd.h"

#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/MName.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/MList.h"
#include "Core/Db/DocumentView.h"

namespace iw {

IW_REGISTER_CLASS(GridCmd);

GridCmd::~GridCmd() {
    // These six are raw pointers, each with its own reference from Create. The pairs and the two
    // element lists sit in OPtr members and need no release here.
    for (Object* o : {old_, new_, static_cast<Object*>(current_), static_cast<Object*>(active_),
                      static_cast<Object*>(newCurrent_), static_cast<Object*>(newActive_)})
        ReleaseObj(o);
}

GridCmd* GridCmd::Create(DocMan* document, MName* name, Object* oldObject, Object* newObject,
                         PerspectiveGrid* current, PerspectiveGrid* active, PerspectiveGrid* newCurrent,
                         PerspectiveGrid* newActive) {
    return NewObjectWith<GridCmd>([&](GridCmd& c) {
        c.Command::Init(classid::kGridCmd, document, name);
        // Each slot takes its own reference even when two name the same object: a grid passed as
        // both newObject and newCurrent is retained twice here and released twice in the
        // destructor.
        c.old_ = RetainObj(oldObject);
        c.new_ = RetainObj(newObject);
        c.current_ = static_cast<PerspectiveGrid*>(RetainObj(current));
        c.active_ = static_cast<PerspectiveGrid*>(RetainObj(active));
        c.newCurrent_ = static_cast<PerspectiveGrid*>(RetainObj(newCurrent));
        c.newActive_ = static_cast<PerspectiveGrid*>(RetainObj(newActive));
    });
}

void GridCmd::AddElementPair(Element* oldElement, Element* newElement) {
    if (!newElement)
        return;
    DocMan* doc = GetDocMan();
    if (pairs_.empty()) {
        selectionBefore_ = NewMList();
        // The items go into a list of the command's own, since RunPairs later replaces the
        // document's selection. Without a document or a selection the list stays empty.
        if (List* selection = doc ? doc->GetSelection() : nullptr)
            for (int32_t i = 0; i < selection->Count(); ++i)
                selectionBefore_->Append(selection->At(i));
        newElements_ = NewMList();
    }
    if (pairs_.size() == pairs_.capacity())
        pairs_.reserve(pairs_.size() + 3);
    Pair pair;
    pair.oldElement = oldElement;
    pair.newElement = newElement;
    Element* parent = oldElement ? oldElement->GetParentElement() : newElement->GetParentElement();
    pair.parent = parent;
    // 0x7FFF stands for the end of the parent's children. An index taken here is provisional:
    // RunPairs overwrites it with the position that the removal reports.
    pair.index = oldElement && parent ? int16_t(oldElement->GetIndexInParent()) : int16_t(0x7FFF);
    pairs_.push_back(std::move(pair));
    newElements_->Append(newElement);
}

void GridCmd::RunPairs(bool forward) {
    DocMan* doc = GetDocMan();
    if (!doc || pairs_.empty())
        return;
    if (forward) {
        for (Pair& p : pairs_) {
            if (p.oldElement) {
                const int16_t at = doc->RemoveElement(p.oldElement.get(), true, true);
                // Recorded again on every run, because earlier pairs may have shifted the
                // siblings. The new element goes in at the same index, so the stacking order is
                // kept.
                p.index = at;
                doc->InsertElement(p.newElement.get(), p.parent.get(), at);
            } else {
                doc->InsertElement(p.newElement.get(), p.parent.get(), 0x7FFF);
            }
        }
        doc->SetSelection(newElements_.get(), true);
    } else {
        // Last pair first, so each index meets the sibling order it was recorded in. If pair 1
        // replaced index 2 and pair 2 added an element, the added one leaves before the old
        // element returns to 2.
        for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
            doc->RemoveElement(it->newElement.get(), true, true);
            if (it->oldElement)
                doc->InsertElement(it->oldElement.get(), it->parent.get(), it->index);
        }
        doc->SetSelection(selectionBefore_.get(), true);
    }
    doc->BroadcastValue("UndrawSelection", nullptr);
    doc->SnapshotSelection(true, true);
}

void GridCmd::Invalidate(PerspectiveGrid* before) {
    DocMan* doc = GetDocMan();
    if (!doc || !doc->PerspectiveGridShown())
        return;
    Object* page = doc->GetValue("CurrentPage");
    const FixedRect pageRect = page ? PageGetRect(page) : FixedRect{0, 0, 612 * kFixedOne, 792 * kFixedOne};
    DocumentView* view = doc->GetActiveGrafView();
    const Fixed margin = view ? view->GetPixelSize() : kFixedOne;
    // Both the grid that was first before the change and the one that is first now are covered, so
    // the old lines are erased and the new ones drawn.
    for (PerspectiveGrid* g : {before, doc->AccessBlock()->GetFirstPerspectiveGrid()})
        if (g) {
            FixedRect bounds;
            g->GetDrawBounds(pageRect, margin, &bounds);
            doc->InvalidateRect(bounds);
        }
    FreeGridLineCache();
    doc->UpdateSelection(false);
}

void GridCmd::Do() {
    DocMan* doc = GetDocMan();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    if (!block)
        return;
    // Read before anything changes; afterwards the block would answer the new first grid and the
    // old one's area could not be invalidated.
    PerspectiveGrid* before = block->GetFirstPerspectiveGrid();
    if (auto* list = ObjectCast<MList>(new_)) {
        block->SetPerspectiveGrids(list);
        block->SetFirstPerspectiveGrid(newCurrent_);
        block->SetActivePerspectiveGrid(newActive_);
    } else if (auto* grid = ObjectCast<PerspectiveGrid>(new_)) {
        MList* grids = block->GetPerspectiveGrids(doc);
        if (auto* old = ObjectCast<PerspectiveGrid>(old_)) {
            const int32_t at = grids->IndexOf(old);
            // Replacing in place keeps the other grids' positions: {A, B, C} with B edited becomes
            // {A, B', C}, and Undo finds B' at 1 and puts B back there.
            if (at >= 0)
                grids->SetAt(at, grid);
            // The active role passes to the edited copy only if the replaced grid held it; another
            // active grid stays active.
            if (block->GetActivePerspectiveGrid() == old)
                block->SetActivePerspectiveGrid(grid);
        } else {
            grids->Append(grid);
            block->SetActivePerspectiveGrid(current_);
        }
        block->SetFirstPerspectiveGrid(grid);
    }
    RunPairs(true);
    Invalidate(before);
}

void GridCmd::Undo() {
    DocMan* doc = GetDocMan();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    if (!block)
        return;
    PerspectiveGrid* before = block->GetFirstPerspectiveGrid();
    if (ObjectCast<MList>(new_)) {
        block->SetPerspectiveGrids(ObjectCast<MList>(old_));
    } else if (auto* grid = ObjectCast<PerspectiveGrid>(new_)) {
        MList* grids = block->GetPerspectiveGrids(doc);
        if (auto* old = ObjectCast<PerspectiveGrid>(old_)) {
            const int32_t at = grids->IndexOf(grid);
            if (at >= 0)
                grids->SetAt(at, old);
        } else {
            grids->Remove(grid);
        }
    }
    // Set after the list is restored and for all three kinds of change, so Undo need not work out
    // which roles Do moved.
    block->SetFirstPerspectiveGrid(current_);
    block->SetActivePerspectiveGrid(active_);
    RunPairs(false);
    Invalidate(before);
}

}  // namespace iw
