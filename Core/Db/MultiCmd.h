#pragma once
// MultiCmd: one undoable edit made of sub-commands that have each run as
// soon as they happened (a plug-in's edit between its begin and end calls,
// the page tool's drags, several editing builders). While it is being built
// the document adds every element reported as changed to its affected list.
// When the edit is finished the MultiCmd goes to the document like any
// command: its Do only completes the selection step, since its parts have
// already run. Undo runs the parts' Undo from the last added to the first,
// Redo their Redo in the order they were added. An abandoned edit is rolled
// back the same way (Rollback).
//
// Building, as the callers do it: create the command and make it the one
// being built (DocSetBuildingMultiCmd); for each step build a command, run
// its Do directly and Add it; to finish clear the building mark and hand
// the command to the document when it has parts (drop it otherwise); to
// abandon clear the after list and the building mark, and Rollback when it
// has parts.

#include <cstdint>

#include "Core/Db/ShowCaseCmd.h"

namespace iw {

class Element;
class MList;

class MultiCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(MultiCmd, classid::kMultiCmd)
    IW_CLONEABLE(MultiCmd)
public:
    MultiCmd();
    ~MultiCmd() override;

    // Class id 257: ShowCaseCmd::Init without show objects, empty part and
    // affected lists, then the current selection as both the before and the
    // after list. -108 when memory runs out.
    static MultiCmd* Create(DocMan* document, MName* name);
    void Init(DocMan* document, MName* name);
    using ShowCaseCmd::Init;

    // Appends a command that has already run and marks it nested.
    void Add(Command* command);
    // With flag set, appends the element unless it is there already.
    void AddAffected(Element* element, bool flag);
    MList* GetSubCommands() const { return subCommands_.get(); }
    MList* GetAffected() const { return affected_.get(); }
    bool HasParts() const;

    // Intermediate refresh while the edit goes on: the affected elements
    // refresh, and the after list is selected again when there is one.
    void Finish();
    // Abandons the edit: the parts are undone, last first, and dropped; the
    // selection from before the edit comes back.
    void Rollback();

    void Do() override;
    void Redo() override;
    void Undo() override;

protected:
    MultiCmd(const MultiCmd& other);
    void SwapMembers(Object& other) override;

private:
    void NoteAffectedTouched();

    OPtr<MList> subCommands_;  // commands (class id 79)
    OPtr<MList> affected_;     // elements (class id 143), each once
};

// MultiCmd::Create.
MultiCmd* NewMultiCmd(DocMan* document, MName* name);

// Makes the document's current layer a normal one: when it is no longer in
// the layer list or is the guides or the pages layer, the first layer from
// the bottom that is neither (the last layer when all are) becomes current.
void EnsureNormalCurrentLayer(DocMan* document);

}  // namespace iw
