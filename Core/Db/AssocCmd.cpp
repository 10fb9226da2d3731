#include "Core/Db/AssocCmd.h"

#include <algorithm>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Props/CommandCopies.h"
#include "Core/Props/MpObject.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Object/UserAbort.h"

namespace iw {

IW_REGISTER_CLASS(AssocCmd);

// The property objects' CopyPutTag and CopyRemoveTag write to the copies of
// the command they are given.
const CommandCopyProvider kCommandCopies([](AssocCmd* command, Object* element) {
    return command->GetCopy(element);
});

namespace assoc_cmd_detail {

uint8_t Level(int32_t level) {
    return static_cast<uint8_t>(std::clamp(level, 0, 15));
}

// The copy an edit works on: containers share their members with it (each
// member gets a copy of its own when it is edited); other objects clone.
Object* CloneForEdit(Object* element) {
    auto* mp = ObjectCast<MpObject>(element);
    return mp ? mp->ShallowClone() : element->Clone();
}

bool IsElementLike(Object* object) {
    return object && (object->IsKindOf(classid::kElement) || object->IsKindOf(classid::kVElement));
}

}  // namespace assoc_cmd_detail

AssocCmd::AssocCmd() = default;
AssocCmd::AssocCmd(const AssocCmd& other) = default;

AssocCmd::~AssocCmd() {
    table_.reset();
    entries_.clear();
}

AssocCmd* AssocCmd::Create(DocMan* document, MName* name) {
    return CreateCommand<AssocCmd>(document, name);
}

void AssocCmd::Init(DocMan* document, MName* name) {
    ShowCaseCmd::Init(classid::kAssocCmd, document, name, nullptr);
    table_ = NewMQuickDict(true);
    Show(false, true, false, false, false);
}

AssocCmd* NewAssocCmd(DocMan* document) {
    return AssocCmd::Create(document, nullptr);
}

int32_t AssocCmd::FindEntry(Object* target) const {
    if (options_ & kAssocCopiesOnly)
        return -1;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].target.get() == target)
            return static_cast<int32_t>(i);
    return -1;
}

Object* AssocCmd::GetCopyAt(Object* element, int32_t applyLevel, int32_t revertLevel) {
    (void)CheckUserAbort();  // shows the busy indicator; its answer does not stop the copy
    if (!element)
        return nullptr;
    Object* existing = nullptr;
    if (table_->Find(element, &existing)) {
        const int32_t index = FindEntry(element);
        if (index >= 0) {
            Entry& e = entries_[static_cast<size_t>(index)];
            if (applyLevel < e.applyLevel || revertLevel < e.revertLevel) {
                e.applyLevel = std::min(e.applyLevel, assoc_cmd_detail::Level(applyLevel));
                e.revertLevel = std::min(e.revertLevel, assoc_cmd_detail::Level(revertLevel));
            }
        }
        return existing;
    }
    DocumentContext* context = copyContext_;
    if (!context)
        if (auto* fileable = ObjectCast<Fileable>(element))
            context = fileable->GetDocContext();
    CurrentDocContextScope scope(context ? context : GetCurrentDocContext());
    NewGuard<Object> copy(assoc_cmd_detail::CloneForEdit(element));
    AppendEntry(element, copy.get(), applyLevel, revertLevel, 0);
    table_->Set(element, copy.get());
    return copy.get();
}

void AssocCmd::DropCopy(Object* element) {
    if (!element)
        return;
    RemoveEntry(FindEntry(element));
    table_->Remove(element);
}

bool AssocCmd::Lookup(Object* target, Object** replacement) {
    Object* found = nullptr;
    const bool present = target && table_->Find(target, &found);
    if (replacement)
        *replacement = present ? found : nullptr;
    return present;
}

void AssocCmd::Associate(Object* target, Object* replacement) {
    // A replacement that cannot be exchanged in place (another size or
    // another class) goes in as an insertion after the target, which is
    // deleted.
    if (target && replacement && !Object::SwapsInPlace(*target, *replacement)) {
        auto* t = ObjectCast<Element>(target);
        auto* r = ObjectCast<Element>(replacement);
        if (r)
            r->SetParent(t ? t->GetParent() : nullptr);
        AddInsertion(t, r);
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
            e.applyLevel = std::min(e.applyLevel, assoc_cmd_detail::Level(applyLevel));
            e.revertLevel = std::min(e.revertLevel, assoc_cmd_detail::Level(revertLevel));
        }
        return;
    }
    if (target)
        table_->Set(target, replacement);
    AppendEntry(target, replacement, applyLevel, revertLevel, kAtEnd);
}

void AssocCmd::AddInsertion(Element* after, Element* element) {
    if (!element)
        return;
    int16_t position = 0;
    Element* parent = after ? after->GetParentElement() : nullptr;
    if (parent) {
        const int16_t index = parent->IndexOfChild(after);
        position = index >= 0 ? static_cast<int16_t>(index + 1) : 0;
    }
    AppendEntry(nullptr, element, 1, 1, position);
}

bool AssocCmd::ReplaceCopy(Object** ref, Object* newObject) {
    if (!ref)
        return false;
    if (*ref == newObject)
        return true;
    for (Entry& e : entries_) {
        if (!e.target || !e.replacement || e.replacement.get() != *ref)
            continue;
        e.replacement = newObject;
        table_->Set(e.target.get(), newObject);
        *ref = e.target.get();
        return true;
    }
    return false;
}

void AssocCmd::SplitClassChanges() {
    for (;;) {
        int32_t found = -1;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (e.target && e.replacement && e.target.get() != e.replacement.get() &&
                !Object::SwapsInPlace(*e.target, *e.replacement)) {
                found = static_cast<int32_t>(i);
                break;
            }
        }
        if (found < 0)
            return;
        const OPtr<Object> target = entries_[static_cast<size_t>(found)].target;
        const OPtr<Object> replacement = entries_[static_cast<size_t>(found)].replacement;
        table_->Remove(target.get());
        auto* t = ObjectCast<Element>(target.get());
        auto* r = ObjectCast<Element>(replacement.get());
        if (r)
            r->SetParent(t ? t->GetParent() : nullptr);
        AddInsertion(t, r);
        AddEntry(target.get(), nullptr, 1, 1);
        RemoveEntry(found);
    }
}

void AssocCmd::SetFlag(uint16_t bits, bool on) {
    if (on)
        options_ = static_cast<uint16_t>(options_ | bits);
    else
        options_ = static_cast<uint16_t>(options_ & ~bits);
}

void AssocCmd::SetEntry(int32_t index, Object* target, Object* replacement, int16_t position, int32_t applyLevel,
                        int32_t revertLevel) {
    if (index < 0 || index >= Count())
        return;
    Entry& e = entries_[static_cast<size_t>(index)];
    e.target = target;
    e.replacement = replacement;
    e.position = position;
    e.applyLevel = assoc_cmd_detail::Level(applyLevel);
    e.revertLevel = assoc_cmd_detail::Level(revertLevel);
}

void AssocCmd::AppendEntry(Object* target, Object* replacement, int32_t applyLevel, int32_t revertLevel,
                           int16_t position) {
    if (options_ & kAssocCopiesOnly)
        return;
    if (Count() >= capacity_) {
        entries_.reserve(static_cast<size_t>(capacity_) + kCapacityStep);
        capacity_ += kCapacityStep;
    }
    entries_.push_back(Entry{target, replacement, position, assoc_cmd_detail::Level(applyLevel),
                             assoc_cmd_detail::Level(revertLevel)});
}

void AssocCmd::RemoveEntry(int32_t index) {
    if (index < 0 || index >= Count())
        return;
    entries_.erase(entries_.begin() + index);
    AdjustCapacity();
}

void AssocCmd::AdjustCapacity() {
    if (Count() <= capacity_ - kCapacityStep) {
        capacity_ -= kCapacityStep;
        if (capacity_ == 0)
            entries_.shrink_to_fit();
    }
}

void AssocCmd::Do() {
    Show(true, false, false, false, false);
    Apply();
    Show(false, false, false, true, transformRecorded_);
}

void AssocCmd::Undo() {
    Show(false, true, false, false, false);
    Revert();
    Show(false, false, true, false, false);
}

void AssocCmd::RecordTransform(const FixedMatrix& matrix, bool setAccumulate, bool reset) {
    transformRecorded_ = true;
    ShowCaseCmd::RecordTransform(matrix, setAccumulate, reset);
}

void AssocCmd::Apply() {
    SwapPairs(true);
    NotifyChanged();
}

void AssocCmd::Revert() {
    SwapPairs(false);
    NotifyChanged();
}

void AssocCmd::NotifyChanged() {
    DocMan* document = GetDocMan();
    if (!document)
        return;
    for (const Entry& e : entries_)
        if (e.target && e.replacement)
            DocSetValue(document, "ItemChange", e.target.get());
}

void AssocCmd::SwapPairs(bool forward) {
    DocMan* document = GetDocMan();
    const int32_t changeBits = (options_ & kAssocChangeBits) ? 0x4000 : 0x8000;
    bool structural = false;
    const auto n = static_cast<int32_t>(entries_.size());
    // The exchanged elements leave the document before their contents change
    // and enter it again after.
    auto aroundExchanges = [&](bool enter) {
        for (int32_t k = n - 1; k >= 0; --k) {
            const Entry& e = entries_[static_cast<size_t>(k)];
            if (!e.target || !e.replacement)
                continue;
            if (auto* element = ObjectCast<Element>(e.target.get()))
                enter ? element->EnterDocument(document) : element->LeaveDocument(document);
        }
    };
    aroundExchanges(false);
    for (int32_t k = 0; k < n; ++k) {
        Entry& e = entries_[static_cast<size_t>(forward ? k : n - 1 - k)];
        const int32_t level = forward ? e.applyLevel : e.revertLevel;
        if (e.target && e.replacement) {
            DocExchangeElement(document, e.target.get(), e.replacement.get(), level <= 1, level, changeBits);
            if (assoc_cmd_detail::IsElementLike(e.target.get()))
                if (auto* element = ObjectCast<Element>(e.target.get()))
                    NoteElemChanged(element);
            continue;
        }
        structural = true;
        if (e.target) {
            auto* target = ObjectCast<Element>(e.target.get());
            if (!target)
                continue;
            if (forward) {
                e.position = DocRemoveElement(document, target);
                if (List* after = GetAfterList())
                    after->Remove(target);
            } else if (Element* parent = target->GetParentElement()) {
                DocInsertElement(document, target, parent, e.position);
                NoteElemChanged(target);
            }
        } else if (auto* replacement = ObjectCast<Element>(e.replacement.get())) {
            if (forward) {
                if (Element* parent = replacement->GetParentElement()) {
                    DocInsertElement(document, replacement, parent, e.position);
                    NoteElemChanged(replacement);
                }
            } else {
                e.position = DocRemoveElement(document, replacement);
            }
        }
    }
    aroundExchanges(true);
    if (structural && !IsNested())
        if (List* selection = DocGetSelection(document))
            selection->RemoveAll();
}

void AssocCmd::SwapMembers(Object& other) {
    ShowCaseCmd::SwapMembers(other);
    auto& o = static_cast<AssocCmd&>(other);
    std::swap(copyContext_, o.copyContext_);
    std::swap(table_, o.table_);
    std::swap(capacity_, o.capacity_);
    std::swap(entries_, o.entries_);
    std::swap(transformRecorded_, o.transformRecorded_);
    std::swap(options_, o.options_);
}

}  // namespace iw
