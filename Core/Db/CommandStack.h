#pragma once
// CommandStack: the undo and redo list of a document, of bounded depth,
// with the change counter that tells whether the document has unsaved
// changes. Commands below `position` are done; those from `position` up to
// `kept` - 1 were undone and can be redone. Invariant: 0 <= position <=
// kept <= depth, and the list holds `kept` entries (the list retains them).
//
// CommandState: the wrapper of a document-wide ("global") command. It runs
// the wrapped command on the main document and tells the other documents
// of the family before and after every run (InGlobalChangeRestore).

#include <cstdint>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Db/Command.h"

namespace iw {

// Commands kept at most: the list capacity below the list's hard limit.
inline constexpr int32_t kMaxUndoDepth = 31999;

// The change counter: +1 for every command done or redone, -1 for every
// command undone; 0 with neverClean clear means the document is as saved.
struct ChangeCounter {
    int32_t count = 0;
    bool neverClean = false;  // the saved state cannot be reached again

    // The document was saved.
    void Reset() {
        count = 0;
        neverClean = false;
    }
    // A new command done while below the save point discards the way back
    // to it.
    void CountDo() {
        if (count < 0)
            neverClean = true;
        ++count;
    }
    void CountRedo() { ++count; }
    void CountUndo() { --count; }
    void MarkDirty() { neverClean = true; }
};

class CommandStack : public MList {
    IW_OBJECT_CLASS(CommandStack, classid::kCommandStack)
public:
    CommandStack() : MList(classid::kCommand) {}

    // A stack keeping at most `depth` commands (clamped to 0..31999; 0
    // keeps none), counters zero. -108 when memory runs out.
    static CommandStack* Create(int32_t depth);

    // Discards the redo entries (or, when full with nothing undone, the
    // oldest entry) and appends the command. Nothing at depth 0. With
    // discarded given, the redo entries go there (lowest first) instead of
    // being released, for TakeOffTop to put back.
    void Push(Command* command, std::vector<OPtr<Command>>* discarded = nullptr);
    // The command the next Undo takes, without moving; null when none.
    Command* Top() const;
    // The command below the position, the position moving down; null when
    // none.
    Command* PopUndo();
    // The command at the position, the position moving up; null when none.
    Command* NextRedo();
    // The commands the next Undo and the next Redo would take (null when
    // none), without moving.
    void PeekBoth(Command** undo, Command** redo) const;
    // Empties the entry at the position (a command just undone), releasing
    // it; `kept` stays.
    void ClearNextRedo();
    // Takes a command that was just pushed and failed to run off the stack
    // again: when it is the entry below the position (and nothing lies
    // above it), it is removed and released and both `position` and `kept`
    // go down by one, and the redo entries its push discarded (redo, as
    // Push gave them) go back above the position, so that a command that
    // refused leaves the redo list as it was. Answers whether it was taken
    // off; the document marks itself never clean, since the oldest entry,
    // dropped by the push of a full stack, is gone.
    bool TakeOffTop(Command* command, std::vector<OPtr<Command>>* redo = nullptr);

    // Unsaved changes: count != 0 or neverClean.
    bool IsModified() const { return counter_.count != 0 || counter_.neverClean; }
    // Nothing can be undone and nothing was ever dropped.
    bool IsPristine() const { return position_ == 0 && !overflowed_; }

    ChangeCounter& GetCounter() { return counter_; }
    const ChangeCounter& GetCounter() const { return counter_; }
    int32_t GetDepth() const { return depth_; }
    int32_t GetKept() const { return kept_; }
    int32_t GetPosition() const { return position_; }
    bool HasOverflowed() const { return overflowed_; }

private:
    Command* EntryAt(int32_t index) const;

    ChangeCounter counter_;
    uint16_t depth_ = 0;
    uint16_t kept_ = 0;
    uint16_t position_ = 0;
    bool overflowed_ = false;
};

// The depth of a new document's stack: the preference "UndoCount" read as a
// decimal number, limited to 0..31999 (10 when it does not read as one).
int32_t UndoCountDepth();

class CommandState : public Command {
    IW_OBJECT_CLASS(CommandState, classid::kCommandState)
    IW_CLONEABLE(CommandState)
public:
    CommandState() = default;

    // A command named `name`, owned by `document`, holding `wrapped`.
    static CommandState* Create(DocMan* document, MName* name, Command* wrapped);
    void Init(DocMan* document, MName* name, Command* wrapped);
    using Command::Init;

    // Each runs the same operation of the wrapped command inside an
    // InGlobalChangeRestore on the owner.
    void Do() override;
    void Redo() override;
    void Undo() override;

    Command* GetWrapped() const { return wrapped_.get(); }

protected:
    CommandState(const CommandState& other) = default;
    void SwapMembers(Object& other) override;

private:
    OPtr<Command> wrapped_;
};

}  // namespace iw
