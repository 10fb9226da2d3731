// Redraw tracking of the order list: which changed elements can be painted
// again on top of the picture (a top update) and what must be repainted as
// rectangles (the redraw area).

#include <algorithm>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Render/InvalList.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/OrderListWalk.h"
#include "Core/Object/MList.h"

namespace iw {

namespace orderlist_redraw_detail {

// Kinds that are repainted as a whole: when a member of one changes, ViewChanged puts the
// container in the member's place.
bool IsWholeRepaintKind(const Object* e) {
    return e->IsKindOf(classid::kClipGroup) || e->IsKindOf(classid::kNewBlend) ||
           e->IsKindOf(classid::kCompositePath);
}

// Clip groups are excluded by name because they can answer to kGroup as well.
bool IsPlainGroup(const Object* e) {
    return e->IsKindOf(classid::kGroup) && !e->IsKindOf(classid::kClipGroup);
}

// The area a lens-filled element shows: its box (a lens with centre offset
// or magnification would move it onto its centre; lens fills keep the box
// until they say otherwise).
FixedRect LensSourceArea(Element* element) {
    return orderlist_walk::VisualBox(element);
}

// One changed element during ViewChanged. Pending lasts until the walk meets the element or its
// box goes to the redraw area; covered means that another element overlapping it is involved, so
// its box is handed on as a moved box.
struct Entry {
    FixedRect changeBox;
    FixedRect visualBox;
    bool covered = false;
    bool pending = true;
    Element* element;
};

bool ListHas(MList* list, Object* o) {
    return list->IndexOf(o) >= 0;
}

void AppendOnce(MList* list, Object* o) {
    if (!ListHas(list, o))
        list->Append(o);
}

// The walk runs from the top down, so putting each find in front leaves the list ordered from
// bottom to top.
void PrependOnce(MList* list, Object* o) {
    if (!ListHas(list, o))
        list->InsertAt(0, o);
}

}  // namespace orderlist_redraw_detail

// Returns the position in the lens list, adding the element if needed. The position holds only
// until PruneLensList removes an entry.
int32_t OrderList::NoteLensElement(Element* element) {
    const int32_t at = lensElements_->IndexOf(element);
    if (at >= 0)
        return at;
    lensElements_->Append(element);
    return lensElements_->Count() - 1;
}

// Drops entries that are no longer valid, have lost their lens fill or hang under an invalid
// parent. It runs backwards so that a removal does not shift entries still to be checked.
int32_t OrderList::PruneLensList() {
    for (int32_t i = lensElements_->Count() - 1; i >= 0; --i) {
        Object* o = lensElements_->At(i);
        // Validity is tested first, since the fill can be asked only of an object that still
        // exists.
        bool keep = IsValidObject(o) && orderlist_walk::HasLensFill(ObjectCast<Element>(o));
        if (keep) {
            // Up a chain of valid elements to a parentless top.
            Object* up = static_cast<Element*>(o)->GetParent();
            // The count bounds the climb, so a parent chain that loops back on itself still ends.
            // A parent that is a VElement but not an Element ends the climb, and the entry is
            // kept.
            for (int32_t guard = 0; up && keep && guard < 32001; ++guard) {
                if (!IsValidObject(up) || !(up->IsKindOf(classid::kElement) || up->IsKindOf(classid::kVElement)))
                    keep = false;
                else if (auto* e = ObjectCast<Element>(up))
                    up = e->GetParent();
                else
                    break;
            }
        }
        if (!keep)
            lensElements_->RemoveAt(i);
    }
    return lensElements_->Count();
}

// The box round all changed elements. With no changes listed, out keeps what the caller put there.
void OrderList::GetChangedBounds(FixedRect* out) {
    if (!out || !changed_)
        return;
    if (everythingChanged_) {
        *out = EverythingBox();
        return;
    }
    // The first box replaces the content of out; a union with it would drag in whatever the caller
    // had there.
    bool first = true;
    for (int32_t i = 0; i < changed_->Count(); ++i) {
        FixedRect box;
        static_cast<Element*>(changed_->At(i))->GetBBoxXformed(true, nullptr, &box);
        *out = first ? box : orderlist_walk::Union(*out, box);
        first = false;
    }
}

void OrderList::ClearBounds() {
    everythingChanged_ = false;
    changed_->RemoveAll();
    redrawArea_->Clear();
}

// Turns the list of changes into work for the painter. On return changed_ no longer holds the
// changes but the elements to paint on top, from bottom to top, and the rest has gone to the
// redraw area as rectangles. True means that there is something to paint on top.
bool OrderList::ViewChanged(bool includeClipGroups) {
    using namespace orderlist_redraw_detail;
    using orderlist_walk::VisualBox;
    MList* c = changed_;
    // Changes too many to list are redrawn as the whole document; no top
    // update, no moved boxes.
    if (everythingChanged_) {
        InvalidateEverything();
        movedCount_ = 0;
        return false;
    }
    if (c->Count() == 0)
        return false;
    const bool full = redrawArea_->IsFull();
    // Collected apart from the changes, because the lens test further down still reads the
    // original list.
    OPtr<MList> d(NewMList(classid::kObject));
    std::vector<Entry> table;
    bool tableMade = false;
    // Longer lists skip the analysis altogether. With 25 changes no table is made, the count makes
    // large true, and each element ends up as a rectangle.
    if (c->Count() <= 20) {
        // a. Whole-repaint ancestors replace their members.
        const int32_t initial = c->Count();
        // The loop works on a copy because it appends to and removes from the list. If two paths
        // of one clip group changed, the first appends the group and is removed; the second finds
        // the group listed and is just removed.
        std::vector<Element*> originals;
        for (int32_t i = 0; i < initial; ++i)
            originals.push_back(static_cast<Element*>(c->At(i)));
        for (Element* e : originals) {
            bool underChanged = false;
            for (Object* up = e->GetParent(); up; up = static_cast<Element*>(up)->GetParent()) {
                if (!up->IsKindOf(classid::kElement) || up->IsKindOf(classid::kLayer))
                    break;
                if (ListHas(c, up)) {
                    underChanged = true;
                } else if (IsWholeRepaintKind(up)) {
                    c->Append(up);
                    underChanged = true;
                }
            }
            if (underChanged)
                c->Remove(e);
        }
        // b. Groups and lens-filled elements go to the redraw area.
        for (int32_t i = c->Count() - 1; i >= 0; --i) {
            // Backwards, as entries are removed on the way.
            auto* e = static_cast<Element*>(c->At(i));
            if (e->IsKindOf(classid::kClipGroup) && !includeClipGroups)
                continue;
            if (e->IsKindOf(classid::kGroup) || orderlist_walk::HasLensFill(e)) {
                InvalidateRect(VisualBox(e));
                c->RemoveAt(i);
            }
        }
        // c. A table of the distinct changed elements, then the layers top
        // down until every entry was met.
        if (c->Count() <= 10) {
            tableMade = true;
            for (int32_t i = 0; i < c->Count(); ++i) {
                auto* e = static_cast<Element*>(c->At(i));
                const FixedRect box = VisualBox(e);
                table.push_back(Entry{box, box, false, true, e});
            }
            auto pendingLeft = [&] {
                return std::any_of(table.begin(), table.end(), [](const Entry& n) { return n.pending; });
            };
            MList* layers = document_ ? document_->GetLayers() : nullptr;
            for (int32_t li = layers ? layers->Count() - 1 : -1; li >= 0; --li) {
                if (d->Count() > 25 || !pendingLeft())
                    break;
                Layer* layer = orderlist_walk::LayerAt(layers, li);
                if (!layer || !layer->IsVisible())
                    continue;
                // What is still pending here was not met in a visible layer above the pages, for
                // instance because its layer is hidden. It becomes a rectangle, and nothing
                // beneath the pages layer is walked.
                if (layer->IsPagesLayer()) {
                    for (Entry& n : table)
                        if (n.pending) {
                            InvalidateRect(n.changeBox);
                            n.pending = false;
                        }
                    break;
                }
                auto visit = [&](Element* e) {
                    if (d->Count() > 25 || !pendingLeft())
                        return orderlist_walk::Step::kStop;
                    const FixedRect r = VisualBox(e);
                    const bool lens = orderlist_walk::HasLensFill(e);
                    auto own = std::find_if(table.begin(), table.end(),
                                            [&](const Entry& n) { return n.pending && n.element == e; });
                    orderlist_walk::Step step = orderlist_walk::Step::kDescend;
                    // A changed element is painted again itself. Its members need no visit, and
                    // the other entries it overlaps are marked as covered.
                    if (own != table.end()) {
                        if (!full)
                            for (Entry& n : table)
                                if (&n != &*own && orderlist_walk::Overlaps(n.visualBox, r))
                                    n.covered = true;
                        PrependOnce(d.get(), e);
                        own->pending = false;
                        step = orderlist_walk::Step::kSkip;
                    } else {
                        // An unchanged element met while an entry is pending lies above that
                        // entry, so it has to be painted again over it. With B over a changed A, B
                        // is met first and put in the list, then A goes in front of it, and
                        // painting in list order draws A and then B.
                        for (Entry& n : table) {
                            if (!n.pending || !orderlist_walk::Overlaps(n.visualBox, r))
                                continue;
                            // Plain groups are descended into, so that only the members that
                            // really overlap are painted again.
                            if (IsPlainGroup(e))
                                continue;
                            step = orderlist_walk::Step::kSkip;
                            if (full) {
                                InvalidateRect(n.changeBox);
                                n.pending = false;
                            } else if (!lens) {
                                n.covered = true;
                                if (orderlist_walk::Overlaps(r, n.changeBox))
                                    PrependOnce(d.get(), e);
                            } else {
                                // A lens shows what lies beneath it and cannot simply be painted
                                // on top again, so the changed area becomes a rectangle and the
                                // entry is settled.
                                InvalidateRect(n.changeBox);
                                n.pending = false;
                                AppendOnce(lensElements_, e);
                            }
                        }
                    }
                    if (lens)
                        AppendOnce(lensElements_, e);
                    return step;
                };
                orderlist_walk::Members(layer, 32001, true, visit);
            }
        }
    }
    // 4. Lens elements showing a changed area.
    PruneLensList();
    // The walk breaks off once the list holds 26 elements, and that makes large true as well, so a
    // list cut short is not used as a top update. Ten table entries are also too many, although a
    // table was made for them.
    const bool large = (tableMade ? table.size() > 9 : c->Count() > 9) || d->Count() > 25;
    for (int32_t i = 0; i < lensElements_->Count(); ++i) {
        // The cast is unchecked and relies on the pruning just before.
        auto* lens = static_cast<Element*>(lensElements_->At(i));
        const FixedRect source = LensSourceArea(lens);
        bool hit = false;
        if (large || !tableMade) {
            for (int32_t k = 0; k < c->Count() && !hit; ++k)
                hit = orderlist_walk::Overlaps(source, VisualBox(static_cast<Element*>(c->At(k))));
        } else {
            for (const Entry& n : table)
                hit = hit || orderlist_walk::Overlaps(source, n.changeBox);
        }
        if (hit)
            InvalidateRect(VisualBox(lens));
    }
    // 5. Too much to paint on top: everything becomes rectangles.
    if (large) {
        // The rectangles must be taken before the list is emptied. With both lists empty, the
        // steps below find nothing to paint on top and the result is false.
        for (int32_t i = 0; i < c->Count(); ++i)
            InvalidateRect(VisualBox(static_cast<Element*>(c->At(i))));
        c->RemoveAll();
        d->RemoveAll();
    }
    // 6. The top-update list replaces the changed elements; the covered
    // entries' change boxes become the moved boxes.
    c->RemoveAll();
    for (int32_t i = 0; i < d->Count(); ++i)
        c->Append(d->At(i));
    // Boxes of the previous call are dropped first; after a large change none are set.
    movedCount_ = 0;
    if (!large)
        for (const Entry& n : table)
            if (n.covered && movedCount_ < kMaxMovedBoxes)
                movedBoxes_[movedCount_++] = n.changeBox;
    return c->Count() > 0;
}

}  // namespace iw
