/*
 * Holds what commands share: owner and name, the board values that change places with the
 * document's, and the element serial counter. Init notes the counter before the edit; after each
 * run the document calls KeepSerialCounter and SwapDocValues, and both count on do, undo and redo
 * following one another in that order.
 */
#include "Core/Db/Command.h"

#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Resources/AppResources.h"

namespace iw {

IW_REGISTER_CLASS(Command);

Command::Command() = default;
Command::Command(const Command& other) = default;

Command::~Command() {
    owner_ = nullptr;
    docValues_.reset();
    // Temporary path handles live for one command; a plug-in's edit bracket
    // spans several commands and keeps them.
    if (!IsPlugInEditBracketOpen())
        PHandleFreeAll();
}

void Command::Init(int32_t classId, DocMan* document, MName* name) {
    Object::Init(classId);
    owner_ = document;
    name_ = name;
    if (Block* block = document ? document->AccessBlock() : nullptr) {
        serialBlock_ = block;
        serialBefore_ = block->GetSerialCounter();
    }
}

// Example: the counter is 10 at Init and 13 after Do. Undo finds 13 and sets 10; redo finds 10 and
// sets 13. If undo finds 14, someone else took a serial, and the counter stays, because going back
// would hand out numbers already in use. Another block than the one noted at Init is ignored.
void Command::KeepSerialCounter(Block* block, int32_t run) {
    if (!block || block != serialBlock_ || serialBefore_ < 0)
        return;
    const int32_t now = block->GetSerialCounter();
    if (run == kRunDo) {
        serialAfter_ = now;
    } else if (run == kRunUndo) {
        if (serialAfter_ >= 0 && now == serialAfter_)
            block->SetSerialCounter(serialBefore_);
    } else if (run == kRunRedo) {
        if (serialAfter_ >= 0 && now == serialBefore_)
            block->SetSerialCounter(serialAfter_);
    }
}

bool Command::Merge(Command*) {
    return false;
}

void Command::RecordDocValue(MName* key, Object* value) {
    if (!key)
        return;
    if (!docValues_)
        docValues_ = NewMQuickDict(true);
    docValues_->Set(key, value);
}

void Command::SwapDocValues() {
    if (!docValues_ || docValues_->Count() == 0) {
        docValues_.reset();
        return;
    }
    // The answer holds the replaced values under the same keys, so the swap after the next run
    // reverses this one.
    MQuickDict* previous = DocSwapValues(owner_, docValues_.get());
    // The member takes its own reference here, before the answered one is released; the other
    // order could destroy the dictionary.
    docValues_ = previous;
    ReleaseObj(previous);  // DocSwapValues answered it retained
}

void Command::SwapMembers(Object& other) {
    Object::SwapMembers(other);
    auto& o = static_cast<Command&>(other);
    std::swap(owner_, o.owner_);
    std::swap(nested_, o.nested_);
    std::swap(name_, o.name_);
    std::swap(docValues_, o.docValues_);
    std::swap(undoable_, o.undoable_);
    std::swap(serialBlock_, o.serialBlock_);
    std::swap(serialBefore_, o.serialBefore_);
    std::swap(serialAfter_, o.serialAfter_);
}

void InGlobalChangeRestore::Begin() {
    // Set before the broadcast, so that closing the scope still announces the end when the
    // broadcast throws.
    open_ = true;
    DocBroadcastToOthers(document_, true, command_);
}

void InGlobalChangeRestore::End() {
    if (!open_)
        return;
    // Cleared first, so an explicit End followed by the destructor announces the end once.
    open_ = false;
    DocBroadcastToOthers(document_, false, command_);
}

MName* GetCommandName(int32_t item) {
    const std::string text = LoadListString(kCommandNameList, item);
    // Without the language resources every name would read as the same
    // empty text and compare equal; such a command carries no name.
    return text.empty() ? nullptr : MNameIntern(text);
}

}  // namespace iw
