#pragma once
// Command: every change to a document is a command. The code that handles a
// menu item, a tool's mouse-up, a panel or a plug-in call builds a command
// for the document it edits and hands it to the document manager, which
// runs it, keeps it on its command stack and can later undo and redo it.
//
// A command carries its name (the interned item of the command-name list
// shown in the Undo and Redo items), its owner document, four virtual
// operations (Merge, Do, Redo, Undo) and optionally a set of board values of
// the document that it puts in place whenever it runs (RecordDocValue): the
// values change places with the board's on every run, so they are in force
// after Do and Redo and the earlier ones after Undo.
//
// Construction follows one pattern for every command class: a Create
// function allocates the command (-108 when memory runs out), runs the
// class's Init with the document, the name and its own arguments and, when
// Init throws, destroys the half-built command and passes the same
// exception on (CreateCommand below).

#include <cstdint>
#include <new>
#include <utility>

#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Object.h"

namespace iw {

class Block;
class DocMan;
class MName;
class MQuickDict;

class Command : public Object {
    IW_OBJECT_CLASS(Command, classid::kCommand)
    IW_CLONEABLE(Command)
public:
    Command();
    // Clears the owner and releases the board values; outside a plug-in
    // edit bracket also frees the path library's temporary handles.
    ~Command() override;

    // The object part with the class id, then the owner and the name.
    void Init(int32_t classId, DocMan* document, MName* name);
    using Object::Init;

    // Offered on the typing path with the command on top of the document's
    // stack (may be null): true when this command folded its edit into top
    // and performed it; it is then discarded. Commands do not merge.
    virtual bool Merge(Command* top);
    // Performs the edit the first time.
    virtual void Do() {}
    // Performs it again after Undo; calls Do.
    virtual void Redo() { Do(); }
    // Reverts it completely.
    virtual void Undo() {}
    // Whether running the command would change nothing: the builders then
    // drop it instead of handing it to the document (DoCommandUnlessEmpty),
    // so that the undo list only holds steps that undo something. Asked
    // before the first run.
    virtual bool IsEmpty() const { return false; }

    MName* GetName() const { return name_.get(); }
    DocMan* GetDocMan() const { return owner_; }
    DocMan* GetDocument() const { return owner_; }
    // The global-command wrapping moves a command to the main document.
    void SetDocMan(DocMan* document) { owner_ = document; }
    // A nested command is part of a MultiCmd: it keeps no selection of its
    // own and is never pushed on a command stack by itself.
    void SetNested(bool nested) { nested_ = nested; }
    bool IsNested() const { return nested_; }
    // The document pushes a command on its stack only while it is undoable;
    // other commands run once and are forgotten.
    bool IsUndoable() const { return undoable_; }
    void SetUndoable(bool on) { undoable_ = on; }

    // After the command has run, board key `key` of the owner holds value
    // (a later call with the same key replaces the value).
    void RecordDocValue(MName* key, Object* value);
    // Called by the document after every run: the recorded values go onto
    // the owner's board and the values they replace take their place here.
    void SwapDocValues();
    MQuickDict* GetDocValues() const { return docValues_.get(); }

    // The element serial counter of the document's block, which the copies
    // a command makes advance: noted when the command is made and after it
    // was done (run kRunDo of DocMan), given back by its undo and taken
    // again by its redo, each only while no one else has taken a serial in
    // between, so that an undone command leaves the stored document as it
    // was. The document calls it after every run on its own block.
    void KeepSerialCounter(Block* block, int32_t run);

protected:
    // Member by member: references are shared, not cloned.
    Command(const Command& other);
    // A command that makes its copies before it is initialised names the
    // counter as it stood before them (-1: no block).
    void NoteSerialCounterBefore(int32_t counter) {
        if (serialBlock_ && counter >= 0)
            serialBefore_ = counter;
    }
    void SwapMembers(Object& other) override;

private:
    DocMan* owner_ = nullptr;  // not retained
    bool nested_ = false;
    OPtr<MName> name_;
    OPtr<MQuickDict> docValues_;
    bool undoable_ = true;
    // KeepSerialCounter: the block (compared only), the counter before and
    // after the command.
    const void* serialBlock_ = nullptr;
    int32_t serialBefore_ = -1;
    int32_t serialAfter_ = -1;
};

// Allocates a T, runs T::Init(args...) and answers the command (reference
// count 0, for the caller to hold). An exception from Init destroys the
// half-built command and passes on; failing allocation raises -108.
template <class T, class... Args>
T* CreateCommand(Args&&... args) {
    T* command = nullptr;
    try {
        command = NewObject<T>();
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
    try {
        command->Init(std::forward<Args>(args)...);
    } catch (...) {
        delete command;
        throw;
    }
    return command;
}

// The scope around one run of a global command: opening tells the other
// documents of the family that a global change begins, closing that it
// ended. Destroying the scope closes it, so the end is announced exactly
// once, also when the wrapped operation throws.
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

// The interned command name: item `item` of the command-name list (string
// list 20100).
MName* GetCommandName(int32_t item);
inline constexpr int32_t kCommandNameList = 20100;

}  // namespace iw
