/*
 * Changes attributes and styles undoably by exchanging stored values with current ones. Applying a
 * PropCmd record leaves in it what is needed to reverse it, so the same pass serves both
 * directions. PropLstCmd adds, removes or edits a style, re-parents the lists that depend on it,
 * and keeps the resulting attribute changes in a nested PropCmd. Its changes are worked out when
 * the command is created, from the state at that time. When it runs, style records come first,
 * then the nested changes, the notification and the exchange of the current style.
 */
#include "Core/Command/PropCmd.h"

#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Props/Prefs.h"

namespace iw {

IW_REGISTER_CLASS(PropCmd);
IW_REGISTER_CLASS(PropLstCmd);

namespace prop_cmd_detail {

// Compares pointers, so a key matches only if it is the same name object that PropKey returns.
bool IsPaintKey(const MName* key) {
    return key == PropKey(Key::kFill) || key == PropKey(Key::kStroke);
}

// A symbol instance takes no fill or stroke but "none": any other value,
// removal included, becomes a record that changes nothing, so that undo
// and redo stay exact inverses.
void GuardSymbolPaint(PropCmd::Record& r) {
    if (r.kind != PropCmd::TargetKind::kElement || !r.target || !r.target->IsKindOf(classid::kSymbolInstance) ||
        !IsPaintKey(r.key.get()))
        return;
    // A put with a null value is "none" and passes unchanged. Putting a colour, or removing the
    // key, becomes notify-only: Apply then leaves the list alone but still reports the element as
    // changed.
    if (r.action == PropCmd::Action::kRemove || (r.action == PropCmd::Action::kPut && r.value)) {
        r.action = PropCmd::Action::kNotifyOnly;
        r.value = nullptr;
    }
}

// Accepts null. Apply relies on this test before it casts a record's target to Element.
bool IsElementLike(const Object* o) {
    return o && (o->IsKindOf(classid::kElement) || o->IsKindOf(classid::kVElement));
}

}  // namespace prop_cmd_detail

// --- PropCmd

void PropCmd::Init(int32_t classId, DocMan* document, MName* name) {
    Command::Init(classId, document, name);
    key_ = nullptr;
    value_ = nullptr;
    records_.clear();
    records_.reserve(1);
    descend_ = true;
}

PropCmd* PropCmd::Create(DocMan* document, MName* name, MName* key, Object* value, Object* targets, bool defaults,
                         bool descend) {
    return NewObjectWith<PropCmd>([&](PropCmd& cmd) {
        cmd.Command::Init(classid::kPropCmd, document, name);
        // The key, value and descend flag must be set before targets are added, because AddTarget
        // copies them into each record.
        cmd.key_ = key;
        cmd.value_ = value;
        cmd.descend_ = descend;
        if (auto* list = ObjectCast<MList>(targets)) {
            for (int32_t i = 0; i < list->Count(); ++i)
                if (auto* e = ObjectCast<Element>(list->At(i)))
                    cmd.AddTarget(e);
        } else if (auto* e = ObjectCast<Element>(targets)) {
            cmd.AddTarget(e);
        }
        // The block is recorded as an element target, so Apply looks for its attribute list
        // through MpObject instead of taking the block itself for a list.
        if (defaults && document)
            if (Block* block = document->AccessBlock())
                cmd.records_.push_back(Record{block, key, value, Action::kPut, TargetKind::kElement});
    });
}

void PropCmd::AddTarget(Element* element) {
    // With descend on, a collector is walked and gets a record for each element the traversal
    // reports. Otherwise the element itself gets the only record, even if it is a collector.
    if (descend_ && element->IsKindOf(classid::kCollector)) {
        ElemTraversal t(0xC2, kTraverseNoLimit);
        t.Push(element);
        while (t.depth > 0)
            if (t.current->TraverseStep(t))
                AddRecord(Record{t.current, key_, value_, Action::kPut, TargetKind::kElement});
        return;
    }
    AddRecord(Record{element, key_, value_, Action::kPut, TargetKind::kElement});
}

void PropCmd::AddChanges(const PropChangeList& changes, Element* element) {
    records_.reserve(records_.size() + static_cast<size_t>(changes.Count()) + 3);
    for (const PropChangeList::Record& c : changes.Records()) {
        Record r;
        // A given element receives all the changes, whichever list they were found on; without
        // one, each change goes to its own list.
        r.target = element ? static_cast<Object*>(element) : static_cast<Object*>(c.list);
        r.key = c.key;
        r.kind = element ? TargetKind::kElement : TargetKind::kList;
        // Present with a null object means "none", which differs from absent. Going from a colour
        // to "none" is a put of null, going from a colour to absent is a remove, and "none" to
        // "none" only notifies.
        const bool bothNull = c.oldValue.present && c.newValue.present && !c.oldValue.object && !c.newValue.object;
        if (!c.key || bothNull) {
            r.action = Action::kNotifyOnly;
        } else if (!c.newValue.present) {
            r.action = Action::kRemove;
        } else {
            r.action = Action::kPut;
            r.value = c.newValue.object;
        }
        AddRecord(std::move(r));
    }
}

void PropCmd::AddRecord(Record record) {
    prop_cmd_detail::GuardSymbolPaint(record);
    records_.push_back(std::move(record));
}

void PropCmd::Apply() {
    DocMan* document = GetDocument();
    for (Record& r : records_) {
        PropLst* list = nullptr;
        if (r.kind == TargetKind::kElement) {
            if (auto* mp = dynamic_cast<MpObject*>(r.target.get()))
                list = mp->GetAttrList();
        } else {
            list = ObjectCast<PropLst>(r.target.get());
        }
        // The element's area before the change is repainted too: a stroke
        // taken away or made thinner leaves its old extent behind.
        auto* placed = r.kind == TargetKind::kElement && prop_cmd_detail::IsElementLike(r.target.get())
                           ? static_cast<Element*>(r.target.get())
                           : nullptr;
        if (placed && document && placed->GetParentElement()) {
            FixedRect before;
            placed->GetBBox(5, &before);
            document->InvalidateRect(before);
        }
        if (r.action != Action::kNotifyOnly) {
            // Without an attribute list the record stays as it is and the notifications below are
            // skipped too.
            if (!list)
                continue;
            // The list's own value before the change becomes the record's,
            // so that the next run restores it.
            Object* own = nullptr;
            const bool hadOwn = list->FindOwn(r.key.get(), &own);
            // This reference keeps the old value alive while the list drops it.
            OPtr<Object> previous(hadOwn ? own : nullptr);
            if (r.action == Action::kRemove) {
                list->Remove(r.key.get());
            } else if (prop_cmd_detail::IsPaintKey(r.key.get())) {
                list->PutValue(r.key.get(), r.value.get());
            } else {
                list->Put(r.key.get(), r.value.get());
            }
            // Turns the record into its inverse. If the list held A and the record put B, the
            // record now puts A. If the list had no value of its own, the record becomes a remove;
            // running that finds B and turns the record back into a put of B.
            r.action = hadOwn ? Action::kPut : Action::kRemove;
            r.value = previous;
        }
        // Notify-only records reach this point as well, possibly with a null key.
        if (placed) {
            placed->AttrChanged(r.key.get(), document);
            ClearBrushCache(placed);
            // The attributes alone changed: nothing else tells the views
            // to repaint the element.
            if (document)
                document->ElementChanged(placed, 0, true);
        }
    }
    if (document)
        document->MarkSelectionStale(true);
}

// --- PropLstCmd

PropLstCmd* PropLstCmd::Create(DocMan* document, MName* name, PropLst* a, PropLst* b, MList* container,
                               Object* elements) {
    return NewObjectWith<PropLstCmd>([&](PropLstCmd& cmd) {
        // The nested command must exist before any AddChanges call below.
        cmd.changes_ = NewObject<PropCmd>();
        cmd.changes_->Init(classid::kPropCmd, document, name);
        cmd.Command::Init(classid::kPropLstCmd, document, name);
        // The index is where a style is inserted again. Removing the style at position 2 keeps 2
        // for Undo, while a new style in a container of 5 gets 5, the end.
        const int16_t index = static_cast<int16_t>(a && container ? container->IndexOf(a)
                                                   : container      ? container->Count()
                                                                    : 0);
        OPtr<PropLst> flatA(a ? a->Flatten() : nullptr);
        OPtr<PropLst> flatB(b ? b->Flatten() : nullptr);
        // When a and b are the same, no style is added, removed or edited, and only the elements
        // are affected. The container must not be null here, since ApplyRecords takes a record
        // without one for a re-parenting.
        if (a != b)
            cmd.records_.push_back(Record{a, b, container, index});
        if (a && b) {
            cmd.changes_->AddChanges(a->CollectDependentChanges(flatA->Diff(flatB.get())), nullptr);
        } else if (a) {
            // Removing a style hands its dependents to its own parent. The style's record was
            // pushed first, so Undo puts the style back before the dependents return to it.
            PropLst* parent = a->GetParent();
            std::vector<OPtr<PropLst>> dependents;
            if (PropLst* head = a->GetDependents()) {
                PropLst* list = head;
                do {
                    dependents.emplace_back(list);
                    list = list->GetNextDependent();
                } while (list && list != head);
            }
            for (const OPtr<PropLst>& d : dependents) {
                cmd.AddReparent(d.get(), parent);
                cmd.changes_->AddChanges(d->ChangesForReparent(a, parent), nullptr);
            }
        } else {
            // A newly added style is the one the elements are attached to below.
            a = b;
        }
        if (elements) {
            bool fillFlag = false;
            bool strokeFlag = false;
            if (flatB) {
                Object* value = nullptr;
                // Where the multiple-value marker is found, the single fill or stroke is taken out
                // of the flattened style, and a flag tells ChangesForStyle about it instead.
                if (flatB->FindOwn(PropKey(Key::kFillMultiple), &value) && value == MultiValuedMarker()) {
                    flatB->Remove(PropKey(Key::kFill));
                    fillFlag = true;
                }
                if (flatB->FindOwn(PropKey(Key::kStrokeMultiple), &value) && value == MultiValuedMarker()) {
                    flatB->Remove(PropKey(Key::kStroke));
                    strokeFlag = true;
                }
            }
            auto handle = [&](Element* g) {
                PropLst* list = g->GetAttrList();
                if (!list)
                    return;
                // An element already under the style gets no re-parent record, but its attribute
                // changes are still collected.
                cmd.AddReparent(list, a);
                if (flatB)
                    cmd.changes_->AddChanges(list->ChangesForStyle(flatB.get(), fillFlag, strokeFlag), g);
            };
            int32_t counted = 0;
            MList* list = ObjectCast<MList>(elements);
            const int32_t n = list ? list->Count() : 1;
            for (int32_t i = 0; i < n; ++i) {
                Object* o = list ? list->At(i) : elements;
                if (!o || o->IsKindOf(classid::kEnvelope))
                    continue;
                ++counted;
                auto* e = ObjectCast<Element>(o);
                if (!e)
                    continue;
                ElemTraversal t(0x2E2, kTraverseNoLimit);
                t.Push(e);
                while (t.depth > 0)
                    if (t.current->TraverseStep(t))
                        handle(t.current);
            }
            // An empty list changes the document defaults whatever the preference says. Otherwise
            // the preference must be on and at least one entry counted: a list of two envelopes
            // counts 0 and leaves the defaults alone.
            const bool emptyList = list && list->Count() == 0;
            if (emptyList || (GetPrefBool("EditsChangeDefaults") && counted > 0)) {
                Block* block = document ? document->AccessBlock() : nullptr;
                if (PropLst* defaults = block ? block->GetAttrList() : nullptr) {
                    cmd.AddReparent(defaults, a);
                    if (flatB)
                        cmd.changes_->AddChanges(defaults->ChangesForStyle(flatB.get(), false, false), nullptr);
                }
            }
        }
    });
}

void PropLstCmd::AddReparent(PropLst* list, PropLst* parent) {
    // Compares with the parent at creation time, so lists already in place add nothing to undo.
    if (!list || list->GetParent() == parent)
        return;
    records_.push_back(Record{list, parent, nullptr, 0});
}

void PropLstCmd::SetStoredStyle(PropLst* style) {
    storedStyle_ = style;
}

void PropLstCmd::ApplyRecords() {
    DocMan* document = GetDocument();
    for (Record& r : records_) {
        if (!r.container) {
            // Re-parenting: the list takes the stored parent and remembers
            // the one it had (null when that one no longer exists).
            PropLst* list = r.first.get();
            PropLst* current = list->GetParent();
            // Detaching acts on the present parent, so it has to come before SetParent replaces
            // it.
            list->DetachFromParent(0);
            list->SetParent(r.second.get());
            list->AttachToParent(0);
            r.second = IsValidObject(current) ? current : nullptr;
        } else if (r.first && r.second) {
            // Edit: the style keeps its identity and its dependents while
            // taking the other's contents.
            PropLst* a = r.first.get();
            PropLst* b = r.second.get();
            a->DetachFromParent(0);
            // The dependents are copied first because RemoveDependent alters the ring being
            // walked. They are taken off before the swap and put back after it, so they stay with
            // a.
            std::vector<OPtr<PropLst>> ring;
            if (PropLst* head = a->GetDependents()) {
                PropLst* list = head;
                do {
                    ring.emplace_back(list);
                    list = list->GetNextDependent();
                } while (list && list != head);
            }
            for (const OPtr<PropLst>& d : ring)
                a->RemoveDependent(d.get(), 0);
            // The other list now holds the old contents, so running the same record again restores
            // them.
            a->Swap(*b);
            for (const OPtr<PropLst>& d : ring)
                a->AddDependent(d.get(), 0);
            a->AttachToParent(0);
            if (document && document->AccessBlock()) {
                auto notify = [](Element* e, void* user) {
                    auto* doc = static_cast<DocMan*>(user);
                    e->AttrChanged(nullptr, doc);
                    ClearBrushCache(e);
                    doc->ElementChanged(e, 0, true);
                    return true;
                };
                document->AccessBlock()->ForEachStyleUser(a, 0, notify, document);
            }
        } else if (r.first) {
            PropLst* a = r.first.get();
            a->DetachFromParent(0);
            if (document)
                document->RemoveFromBlockList(r.container.get(), a);
            else
                r.container->Remove(a);
            // The style moves to the second slot, which makes the next run insert it at the stored
            // index. The branch below moves it back, so the two alternate.
            std::swap(r.first, r.second);
        } else if (r.second) {
            PropLst* b = r.second.get();
            b->AttachToParent(0);
            if (document)
                document->AddToBlockList(r.container.get(), b, r.index);
            else
                r.container->InsertAt(r.index, b);
            std::swap(r.first, r.second);
        }
    }
}

void PropLstCmd::SwapCurrentStyle() {
    DocMan* document = GetDocument();
    // Without a stored style the current one is left alone. Otherwise the two trade places, and
    // the next run trades them back.
    if (storedStyle_ && document) {
        OPtr<Object> current(document->GetValue("CurrentStyle"));
        document->SetCurrent("CurrentStyle", storedStyle_.get());
        storedStyle_ = ObjectCast<PropLst>(current.get());
    }
    if (document)
        document->MarkSelectionStale(true);
}

void PropLstCmd::Do() {
    ApplyRecords();
    changes_->Do();
    if (GetDocument())
        GetDocument()->NotifyChanges(false);
    SwapCurrentStyle();
}

void PropLstCmd::Undo() {
    // The records run in the same order as in Do, since each one has already become its own
    // inverse.
    ApplyRecords();
    changes_->Undo();
    if (GetDocument())
        GetDocument()->NotifyChanges(false);
    SwapCurrentStyle();
}

}  // namespace iw
