#pragma once
// MultiCmd: one undoable edit made of sub-commands that have each run as
// soon as they happened. Undo runs their Undo in reverse order, Redo their
// Redo in the order they were added; Do only completes the edit, since its
// parts have already run. While the edit is being built the elements that
// report a change are collected as affected.
//
// This is the part of the command that the element commands use; the
// selection step and the document's building mark come with the commands
// subsystem.

#include <cstdint>

#include "Core/Other/Command.h"

namespace iw {

class Element;
class MList;

class MultiCmd : public Command {
    IW_OBJECT_CLASS(MultiCmd, classid::kMultiCmd)
public:
    MultiCmd() = default;
    ~MultiCmd() override;

    // The document and name; empty part and affected lists.
    void Init(DocMan* document, MName* name);
    using Command::Init;

    // Appends a command that has already run and marks it nested.
    void Add(Command* command);
    // With flag set, appends the element unless it is there already.
    void AddAffected(Element* element, bool flag);
    MList* GetSubCommands() const { return subCommands_; }
    MList* GetAffected() const { return affected_; }

    void Do() override {}
    void Redo() override;
    void Undo() override;
    // Abandons the edit: the parts are undone, last first.
    void Rollback() { Undo(); }

private:
    MList* subCommands_ = nullptr;  // retained
    MList* affected_ = nullptr;     // retained
};

// A new empty multi-part command for the document; -108 when memory runs
// out.
MultiCmd* NewMultiCmd(DocMan* document, MName* name);

}  // namespace iw
