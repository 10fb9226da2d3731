/*
 * Keeps element edits as an ordered list of entries and plays it forwards to apply them or
 * backwards to undo them. An entry with both objects exchanges their contents, one with a target
 * alone removes it, and one with a replacement alone inserts it. The dictionary tells whether a
 * target is already held, while the list keeps the order, the levels and the child positions.
 * Edits are recorded before Do, and undoing a deletion relies on the position stored when it was
 * applied.
 */
#include "Core/Other/AssocCmd.h"

#include <algorithm>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/MpObject.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MDict.h"
#include "Core/Object/NewGuard.h"
#include "Core/Other/EditHelpers.h"

namespace iw {

IW_REGISTER_CLASS(AssocCmd);

AssocCmd::AssocCmd() : table_(NewMQuickDict(true)) {}

AssocCmd::~AssocCmd() = default;

// A linear search, used here once the dictionary has confirmed that the target is held. A null
// target would match the first insertion.
int32_t AssocCmd::FindEntry(Object* target) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].target.get() == target)
            return static_cast<int32_t>(i);
    return -1;
}

Object* AssocCmd::GetCopyAt(Object* element, int32_t applyLevel, int32_t revertLevel) {
    (void)CheckUserAbort();  // shows the busy indicator; its answer does not stop the copy
    Object* existing = nullptr;
    if (table_->Find(element, &existing)) {
        // Asking again can lower the recorded levels but never raise them: an entry at 1 asked for
        // at 0 becomes 0, and a later request at 1 leaves it at 0.
        const int32_t index = FindEntry(element);
        if (index >= 0) {
            Entry& e = entries_[static_cast<size_t>(index)];
            e.applyLevel = static_cast<uint8_t>(std::min<int32_t>(e.applyLevel, applyLevel));
            e.revertLevel = static_cast<uint8_t>(std::min<int32_t>(e.revertLevel, revertLevel));
        }
        return existing;
    }
    auto* fileable = ObjectCast<Fileable>(element);
    CurrentDocContextScope scope(fileable ? fileable->GetDocContext() : GetCurrentDocContext());
    // The copy to edit: containers share their members with it (each member
    // gets a copy of its own when it is edited).
    auto* mp = ObjectCast<MpObject>(element);
    NewGuard<Object> copy(mp ? mp->ShallowClone() : element->Clone());
    entries_.push_back(Entry{element, copy.get(), 0, static_cast<uint8_t>(applyLevel), static_cast<uint8_t>(revertLevel)});
    table_->Set(element, copy.get());
    return copy.get();
}

bool AssocCmd::Lookup(Object* target, Object** replacement) {
    Object* found = nullptr;
    const bool present = table_->Find(target, &found);
    // The return value tells a recorded deletion from a target that is not held, since both give a
    // null replacement.
    if (replacement)
        *replacement = present ? found : nullptr;
    return present;
}

void AssocCmd::Associate(Object* target, Object* replacement) {
    if (target && replacement && target->GetInstanceSize() != replacement->GetInstanceSize()) {
        auto* t = ObjectCast<Element>(target);
        auto* r = ObjectCast<Element>(replacement);
        if (t && r) {
            // AddInsertion reads the parent from the new element, so it is set first. The
            // insertion is recorded ahead of the deletion: with the target at index 2 the
            // replacement goes in at 3, and removing the target then moves it to 2.
            r->SetParent(t->GetParent());
            AddInsertion(t, r);
        }
        AddEntry(target, nullptr, 1, 1);
        return;
    }
    AddEntry(target, replacement, 1, 1);
}

void AssocCmd::AddEntry(Object* target, Object* replacement, int32_t applyLevel, int32_t revertLevel) {
    if (target && table_->Contains(target)) {
        const int32_t index = FindEntry(target);
        if (index < 0)
            return;
        Entry& e = entries_[static_cast<size_t>(index)];
        if (applyLevel < e.applyLevel || revertLevel < e.revertLevel) {
            e.replacement = replacement;
            e.applyLevel = static_cast<uint8_t>(std::min<int32_t>(e.applyLevel, applyLevel));
            e.revertLevel = static_cast<uint8_t>(std::min<int32_t>(e.revertLevel, revertLevel));
        }
        return;
    }
    // Insertions have no key, so they go into the list alone and several can be held at once.
    if (target)
        table_->Set(target, replacement);
    entries_.push_back(Entry{target, replacement, 0x7FFF, static_cast<uint8_t>(applyLevel),
                             static_cast<uint8_t>(revertLevel)});
}

void AssocCmd::AddInsertion(Element* after, Element* element) {
    if (!element)
        return;
    // Without a parent, with a null sibling, or with one that is not among the parent's children,
    // the position stays 0, the front.
    int16_t position = 0;
    if (Element* parent = element->GetParentElement()) {
        const int16_t index = after ? parent->IndexOfChild(after) : -1;
        position = index >= 0 ? static_cast<int16_t>(index + 1) : 0;
    }
    entries_.push_back(Entry{nullptr, element, position, 1, 1});
}

void AssocCmd::Do() {
    SwapPairs(true);
}

void AssocCmd::Undo() {
    SwapPairs(false);
}

void AssocCmd::SwapPairs(bool forward) {
    const auto n = static_cast<int32_t>(entries_.size());
    for (int32_t k = 0; k < n; ++k) {
        // Undo walks from the last entry to the first, because a stored position fits the child
        // list only as it was when that entry was applied.
        Entry& e = entries_[static_cast<size_t>(forward ? k : n - 1 - k)];
        auto* target = ObjectCast<Element>(e.target.get());
        auto* replacement = ObjectCast<Element>(e.replacement.get());
        if (e.target && e.replacement) {
            if (e.target.get() == e.replacement.get())
                continue;
            e.target->Swap(*e.replacement);
            if (target && replacement) {
                target->RelinkChildren();
                replacement->RelinkChildren();
                NoteElemChanged(target);
            }
        } else if (target) {
            if (forward) {
                // The index given back by the removal is kept so that undo can put the element
                // back in its place.
                e.position = document_ ? document_->RemoveElement(target, true, true) : target->IndexInParent();
            } else if (Element* parent = target->GetParentElement()) {
                if (document_)
                    document_->InsertElement(target, parent, e.position);
                else
                    parent->InsertElem(target, e.position);
                NoteElemChanged(target);
            }
        } else if (replacement) {
            if (forward) {
                if (Element* parent = replacement->GetParentElement()) {
                    if (document_)
                        document_->InsertElement(replacement, parent, e.position);
                    else
                        parent->InsertElem(replacement, e.position);
                    NoteElemChanged(replacement);
                }
            } else {
                e.position = document_ ? document_->RemoveElement(replacement, true, true)
                                       : replacement->IndexInParent();
            }
        }
    }
}

AssocCmd* NewAssocCmd(DocMan* document) {
    return NewObjectWith<AssocCmd>([document](AssocCmd& cmd) { cmd.SetDocument(document); });
}

}  // namespace iw
