/*
 * Implements the bounded undo list and the wrapper command that announces its runs to a document
 * family. Undo and redo only move a position through the list, so commands stay stored until Push
 * or ClearNextRedo drops them. The change counter is not touched here; whoever runs the commands
 * must update it through Counter().
 */
#include "Core/Other/CommandStack.h"

#include "Core/Db/DocMan.h"

namespace iw {

IW_REGISTER_CLASS(CommandStack);
IW_REGISTER_CLASS(CommandState);

CommandStack* CommandStack::Create(uint16_t depth) {
    return NewObjectWith<CommandStack>([depth](CommandStack& stack) { stack.depth_ = depth; });
}

Command* CommandStack::EntryAt(int32_t index) const {
    if (index < 0 || index >= kept_)
        return nullptr;
    return static_cast<Command*>(At(index));
}

void CommandStack::Push(Command* command) {
    if (depth_ == 0 || !command)
        return;
    // A full stack has nothing to redo, so the oldest command goes; with depth 3 the position
    // stays at 3. Otherwise the undone commands go: at position 1 with 3 kept, entries 2 and 1 are
    // removed and the new command becomes entry 1.
    if (position_ == depth_) {
        RemoveAt(0);
        // Stays set, so IsPristine is false even after undoing everything left.
        overflowed_ = 1;
    } else {
        for (int32_t i = kept_ - 1; i >= position_; --i)
            if (i < Count())
                RemoveAt(i);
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
    // The command stays in the list for NextRedo, and the returned pointer carries no extra
    // reference.
    return EntryAt(position_);
}

Command* CommandStack::NextRedo() {
    if (position_ >= kept_)
        return nullptr;
    Command* command = EntryAt(position_);
    ++position_;
    return command;
}

void CommandStack::PeekBoth(Command** undo, Command** redo) const {
    if (undo)
        *undo = position_ == 0 ? nullptr : EntryAt(position_ - 1);
    if (redo)
        *redo = position_ < kept_ ? EntryAt(position_) : nullptr;
}

void CommandStack::ClearNextRedo() {
    // Right after PopUndo this is the command just undone. The slot remains, so later entries keep
    // their indices.
    if (position_ < depth_ && position_ < Count())
        SetAt(position_, nullptr);
}

CommandState::~CommandState() {
    // Balances the RetainObj in Create.
    ReleaseObj(wrapped_);
}

CommandState* CommandState::Create(DocMan* document, MName* name, Command* wrapped) {
    return NewObjectWith<CommandState>([&](CommandState& state) {
        state.Command::Init(classid::kCommandState, document, name);
        state.wrapped_ = static_cast<Command*>(RetainObj(wrapped));
    });
}

void CommandState::Do() {
    // The scope's destructor sends the closing broadcast after the wrapped command has returned,
    // even when it leaves by an exception.
    InGlobalChangeRestore scope(this, GetDocument());
    scope.Begin();
    if (wrapped_)
        wrapped_->Do();
}

void CommandState::Redo() {
    InGlobalChangeRestore scope(this, GetDocument());
    scope.Begin();
    if (wrapped_)
        wrapped_->Redo();
}

void CommandState::Undo() {
    InGlobalChangeRestore scope(this, GetDocument());
    scope.Begin();
    if (wrapped_)
        wrapped_->Undo();
}

void InGlobalChangeRestore::Begin() {
    open_ = true;
    if (document_)
        document_->BroadcastToOthers(true, command_);
}

void InGlobalChangeRestore::End() {
    if (!open_)
        return;
    // Cleared before the broadcast, so an explicit End followed by the destructor announces the
    // end only once.
    open_ = false;
    if (document_)
        document_->BroadcastToOthers(false, command_);
}

}  // namespace iw
