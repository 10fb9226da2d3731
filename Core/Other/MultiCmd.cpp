/*
 * Keeps an ordered list of commands, replayed in either direction, beside a duplicate-free list of
 * elements. Init has to run before parts are added or replayed, since those methods use the lists
 * without a null test.
 */
#include "Core/Other/MultiCmd.h"

#include <utility>

#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"

namespace iw {

IW_REGISTER_CLASS(MultiCmd);

MultiCmd::~MultiCmd() {
    ReleaseObj(subCommands_);
    ReleaseObj(affected_);
}

void MultiCmd::Init(DocMan* document, MName* name) {
    Command::Init(classid::kMultiCmd, document, name);
    // The new list is made before the old one is released, so a throw while making it leaves the
    // member unchanged.
    ReleaseObj(std::exchange(subCommands_, static_cast<MList*>(RetainObj(NewMList(classid::kCommand)))));
    ReleaseObj(std::exchange(affected_, static_cast<MList*>(RetainObj(NewMList(classid::kElement)))));
}

MultiCmd* NewMultiCmd(DocMan* document, MName* name) {
    NewGuard<MultiCmd> cmd(NewObject<MultiCmd>());
    cmd->Init(document, name);
    return cmd.Hand();
}

void MultiCmd::Add(Command* command) {
    if (!command)
        return;
    subCommands_->Append(command);
    command->SetNested(true);
}

void MultiCmd::AddAffected(Element* element, bool flag) {
    if (flag && element && affected_->IndexOf(static_cast<Object*>(element)) < 0)
        affected_->Append(static_cast<Object*>(element));
}

void MultiCmd::Redo() {
    for (int32_t i = 0; i < subCommands_->Count(); ++i)
        static_cast<Command*>(subCommands_->At(i))->Redo();
}

void MultiCmd::Undo() {
    // A part may build on what earlier ones did, so parts 0, 1, 2 are undone as 2, 1, 0.
    for (int32_t i = subCommands_->Count() - 1; i >= 0; --i)
        static_cast<Command*>(subCommands_->At(i))->Undo();
}

}  // namespace iw
