#pragma once
// CommandStack: the undo and redo list of one document, of bounded depth,
// with the change counter that says whether the document has unsaved
// changes. Commands below the position are done, those from the position
// up to the kept count are undone and can be redone.
//
// CommandState: a document-wide command run on the main document of a
// family; each run is bracketed by InGlobalChangeRestore, which tells the
// other documents of the family that a global change begins and ends.

#include <cstdint>

#include "Core/Object/MList.h"
#include "Core/Other/Command.h"

namespace iw {

class DocMan;

// The change counter: +1 per command done or redone, -1 per command
// undone; 0 means as saved. neverClean is set when the saved state can no
// longer be reached (a new command done below the save point, or an edit
// merged into an existing command) and cleared only by a save.
struct ChangeCounter {
    int32_t count = 0;
    int32_t neverClean = 0;

    void Reset() {
        count = 0;
        neverClean = 0;
    }
    void CountDo() {
        if (count < 0)
            neverClean = 1;
        ++count;
    }
    void CountRedo() { ++count; }
    void CountUndo() { --count; }
    void MarkDirty() { neverClean = 1; }
    bool IsModified() const { return count != 0 || neverClean != 0; }
};

class CommandStack : public MList {
    IW_OBJECT_CLASS(CommandStack, classid::kCommandStack)
public:
    CommandStack() : MList(classid::kCommand) {}

    // A new stack keeping at most depth commands (0 keeps none); -108 when
    // memory runs out.
    static CommandStack* Create(uint16_t depth);

    // Drops the undone commands above the position (or, when full, the
    // oldest) and appends the command; nothing at depth 0.
    void Push(Command* command);
    // The command the next Undo would take, or null.
    Command* Top() const;
    Command* PopUndo();
    Command* NextRedo();
    // The next Undo's and the next Redo's commands, without moving.
    void PeekBoth(Command** undo, Command** redo) const;
    // Empties the entry at the position (the command is released).
    void ClearNextRedo();
    bool IsModified() const { return counter_.IsModified(); }
    bool IsPristine() const { return position_ == 0 && !overflowed_; }

    ChangeCounter& Counter() { return counter_; }
    const ChangeCounter& Counter() const { return counter_; }
    uint16_t GetDepth() const { return depth_; }
    uint16_t GetKept() const { return kept_; }
    uint16_t GetPosition() const { return position_; }
    bool HasOverflowed() const { return overflowed_ != 0; }

private:
    Command* EntryAt(int32_t index) const;

    ChangeCounter counter_;
    uint16_t depth_ = 0;
    uint16_t kept_ = 0;
    uint16_t position_ = 0;
    uint8_t overflowed_ = 0;
};

class CommandState : public Command {
    IW_OBJECT_CLASS(CommandState, classid::kCommandState)
public:
    CommandState() = default;
    ~CommandState() override;

    // A command owned by the document, with the wrapped command's name,
    // running the wrapped command (retained); -108 when memory runs out.
    static CommandState* Create(DocMan* document, MName* name, Command* wrapped);

    void Do() override;
    void Redo() override;
    void Undo() override;
    Command* GetWrapped() const { return wrapped_; }

private:
    Command* wrapped_ = nullptr;  // retained
};

// Tells the other documents of the family that a global change begins
// (Begin) and that it ended (End, once; also from the destructor).
class InGlobalChangeRestore {
public:
    InGlobalChangeRestore(Command* command, DocMan* document) : command_(command), document_(document) {}
    ~InGlobalChangeRestore() { End(); }
    InGlobalChangeRestore(const InGlobalChangeRestore&) = delete;
    InGlobalChangeRestore& operator=(const InGlobalChangeRestore&) = delete;
    void Begin();
    void End();

private:
    Command* command_;
    DocMan* document_;
    bool open_ = false;
};

}  // namespace iw
