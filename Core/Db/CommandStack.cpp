/*
 * Keeps the commands of one document in a single list split by position_: done commands below it,
 * undone ones from it up to kept_. Undo and redo move that boundary and leave the entries in
 * place, while a push drops whatever was undone. When a pushed command fails to run, TakeOffTop
 * reverses the push, using the redo entries that Push collected. CommandState carries another
 * command and runs it inside a scope that covers the whole document family.
 */
#include "Core/Db/CommandStack.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"

namespace iw {

IW_REGISTER_CLASS(CommandStack);
IW_REGISTER_CLASS(CommandState);

CommandStack* CommandStack::Create(int32_t depth) {
    CommandStack* stack = NewObject<CommandStack>();
    stack->depth_ = static_cast<uint16_t>(std::clamp(depth, 0, kMaxUndoDepth));
    return stack;
}

// An entry emptied by ClearNextRedo also reads as null, so null does not prove that the index was
// out of range.
Command* CommandStack::EntryAt(int32_t index) const {
    if (index < 0 || index >= kept_ || index >= Count())
        return nullptr;
    return static_cast<Command*>(At(index));
}

void CommandStack::Push(Command* command, std::vector<OPtr<Command>>* discarded) {
    if (depth_ == 0)
        return;
    // Full with nothing undone: at depth 3 with three done commands the oldest goes, the new one
    // is appended, and position_ and kept_ both stay 3. Nothing is collected in discarded here.
    if (position_ == depth_) {
        RemoveAt(0);
        overflowed_ = true;
    } else {
        if (discarded)
            for (int32_t i = position_; i < kept_ && i < Count(); ++i)
                discarded->emplace_back(static_cast<Command*>(At(i)));
        // Removal runs from the top so that the lower indices stay valid. With position_ 2 and
        // kept_ 5, entries 4, 3 and 2 go, and the append then brings both to 3.
        for (int32_t i = kept_ - 1; i >= position_; --i)
            RemoveAt(i);
        kept_ = position_;
    }
    Append(command);
    if (position_ < depth_) {
        ++position_;
        kept_ = position_;
    }
}

Command* CommandStack::Top() const {
    return position_ == 0 ? nullptr : EntryAt(position_ - 1);
}

Command* CommandStack::PopUndo() {
    if (position_ == 0)
        return nullptr;
    --position_;
    return EntryAt(position_);
}

Command* CommandStack::NextRedo() {
    if (position_ >= kept_)
        return nullptr;
    return EntryAt(position_++);
}

void CommandStack::PeekBoth(Command** undo, Command** redo) const {
    if (undo)
        *undo = Top();
    if (redo)
        *redo = position_ < kept_ ? EntryAt(position_) : nullptr;
}

void CommandStack::ClearNextRedo() {
    if (position_ < depth_ && position_ < Count())
        SetAt(position_, nullptr);
}

bool CommandStack::TakeOffTop(Command* command, std::vector<OPtr<Command>>* redo) {
    if (!command || position_ == 0 || position_ != kept_ || EntryAt(position_ - 1) != command)
        return false;
    RemoveAt(position_ - 1);
    --position_;
    --kept_;
    if (redo) {
        for (const OPtr<Command>& entry : *redo)
            Append(entry.get());
        // Just kept_ grows: the entries put back are undone commands, so position_ stays below
        // them.
        kept_ = static_cast<uint16_t>(kept_ + redo->size());
        redo->clear();
    }
    return true;
}

int32_t UndoCountDepth() {
    constexpr int32_t kDefaultDepth = 10;
    MString* value = GetPrefValue("UndoCount");
    if (!value)
        return kDefaultDepth;
    std::string_view text = value->GetText();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    int64_t number = 0;
    // from_chars accepts neither leading blanks nor a plus sign, and stops at the first character
    // that is no digit: "25x" gives 25, "-5" is clamped to 0, "+5" and "abc" give 10.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec == std::errc::result_out_of_range)
        return text.starts_with('-') ? 0 : kMaxUndoDepth;
    if (ec != std::errc() || end == text.data())
        return kDefaultDepth;
    return static_cast<int32_t>(std::clamp<int64_t>(number, 0, kMaxUndoDepth));
}

// --- CommandState

CommandState* CommandState::Create(DocMan* document, MName* name, Command* wrapped) {
    return CreateCommand<CommandState>(document, name, wrapped);
}

void CommandState::Init(DocMan* document, MName* name, Command* wrapped) {
    Command::Init(classid::kCommandState, document, name);
    wrapped_ = wrapped;
}

void CommandState::Do() {
    InGlobalChangeRestore scope(this, GetDocMan());
    scope.Begin();
    if (wrapped_)
        wrapped_->Do();
}

void CommandState::Redo() {
    InGlobalChangeRestore scope(this, GetDocMan());
    scope.Begin();
    if (wrapped_)
        wrapped_->Redo();
}

void CommandState::Undo() {
    InGlobalChangeRestore scope(this, GetDocMan());
    scope.Begin();
    if (wrapped_)
        wrapped_->Undo();
}

void CommandState::SwapMembers(Object& other) {
    Command::SwapMembers(other);
    std::swap(wrapped_, static_cast<CommandState&>(other).wrapped_);
}

}  // namespace iw
