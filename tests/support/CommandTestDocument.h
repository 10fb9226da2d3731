#pragma once
// A small document family for the command tests: real DocMan objects with
// a command stack each, and the document manager's run protocol (do, run,
// undo, redo, typing, global-command wrapping, publishing the undo state)
// written out step by step as the commands rely on it. The log records the
// board broadcasts and the global-change announcements in order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/CommandStack.h"
#include "Core/Resources/AppResources.h"
#include "platform/resources.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw::test {

// Loads the English string lists, so that command names read as ours.
inline void LoadEnglishLists() {
    const char* root = std::getenv("IW_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::string path = std::string(root) + "/resources/lang/English/lists.iwr";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    auto module = std::make_unique<plat::Module>();
    std::string error;
    ASSERT_TRUE(module->parse(text.str(), "lists.iwr", {}, &error)) << error;
    SetLanguageModule(std::move(module));
    InstallLanguageStrings();
}

class CommandFamily {
public:
    struct Doc {
        std::unique_ptr<DocMan> doc = std::make_unique<DocMan>();
        OPtr<CommandStack> stack;
        Doc* parent = nullptr;  // the main document of a sub-document
        std::string label;
    };

    CommandFamily() { Current() = this; }
    ~CommandFamily() {
        SetBroadcastToOthersHookForTesting(nullptr);
        for (auto& d : docs_) {
            d->doc->SetValue("UndoneCmd", nullptr);
            d->doc->SetValue("DoneCmd", nullptr);
        }
        Current() = nullptr;
    }

    // A main document (parent null) or a sub-document of parent.
    Doc& Add(const std::string& label, int32_t depth, Doc* parent = nullptr) {
        auto d = std::make_unique<Doc>();
        d->stack = CommandStack::Create(depth);
        d->parent = parent;
        d->label = label;
        docs_.push_back(std::move(d));
        SetBroadcastToOthersHookForTesting(&CommandFamily::Broadcast);
        return *docs_.back();
    }

    Doc& Of(DocMan* document) {
        for (auto& d : docs_)
            if (d->doc.get() == document)
                return *d;
        ADD_FAILURE() << "not a document of the family";
        return *docs_.front();
    }
    Doc& Main(Doc& d) { return d.parent ? *d.parent : d; }
    // Sub-documents of the main document first, then the main document.
    std::vector<Doc*> FamilyOf(Doc& d) {
        Doc& main = Main(d);
        std::vector<Doc*> family;
        for (auto& x : docs_)
            if (x->parent == &main)
                family.push_back(x.get());
        family.push_back(&main);
        return family;
    }

    static bool IsGlobal(Command* command) {
        MName* name = command->GetName();
        if (!name)
            return false;
        for (int32_t item : {22, 63, 65, 105, 117})
            if (name == GetCommandName(item))
                return true;
        return name == GetCommandName(33) && !command->IsKindOf(classid::kDuplicateCmd);
    }

    // DocMan::DoCommand.
    int32_t DoCommand(Doc& receiver, Command* command) {
        if (!command)
            return 0;
        OPtr<Command> hold(command);
        if (!command->IsKindOf(classid::kCommandState) && IsGlobal(command)) {
            Doc& main = Main(receiver);
            if (command->GetName() != GetCommandName(105))
                command->SetDocMan(main.doc.get());
            OPtr<CommandState> state(CommandState::Create(main.doc.get(), command->GetName(), command));
            return DoCommand(receiver, state.get());
        }
        std::vector<OPtr<Command>> discarded;
        if (command->IsUndoable())
            receiver.stack->Push(command, &discarded);
        try {
            RunCommand(Of(command->GetDocMan()), command, 0);
        } catch (...) {
            // A command that failed to run is taken off again, and the redo
            // entries its push discarded go back; the saved state may be
            // unreachable, so the document stays modified.
            receiver.stack->TakeOffTop(command, &discarded);
            receiver.stack->GetCounter().MarkDirty();
            throw;
        }
        return 1;
    }

    // DocMan::RunCommand.
    void RunCommand(Doc& d, Command* command, int32_t mode) {
        OPtr<Command> hold(command);
        DocSetCommandRunning(d.doc.get(), true);
        try {
            BroadcastValue(d, "CmdBegin");
            if (mode == 0) {
                command->Do();
                d.stack->GetCounter().CountDo();
            } else if (mode == 1) {
                command->Redo();
                d.stack->GetCounter().CountRedo();
            } else if (mode == 2) {
                command->Undo();
                d.stack->GetCounter().CountUndo();
            }
            command->SwapDocValues();
            BroadcastValue(d, "CmdEnd");
        } catch (...) {
            DocSetCommandRunning(d.doc.get(), false);
            throw;
        }
        DocSetCommandRunning(d.doc.get(), false);
        for (Doc* x : FamilyOf(d))
            PublishUndoState(*x);
    }

    void UndoCommand(Doc& d) {
        if (Command* command = d.stack->PopUndo())
            RunCommand(Of(command->GetDocMan()), command, 2);
    }
    void RedoCommand(Doc& d) {
        if (Command* command = d.stack->NextRedo())
            RunCommand(Of(command->GetDocMan()), command, 1);
    }

    // DocMan::DoMergingCommand.
    void DoMergingCommand(Doc& d, Command* command) {
        if (!command)
            return;
        OPtr<Command> hold(command);
        if (command->Merge(d.stack->Top())) {
            if (!IsModified(d))
                d.stack->GetCounter().MarkDirty();
            return;
        }
        d.stack->Push(command);
        command->Do();
        d.stack->GetCounter().CountDo();
        for (Doc* x : FamilyOf(d))
            PublishUndoState(*x);
    }

    bool IsModified(Doc& d) { return d.stack->IsModified() || Main(d).stack->IsModified(); }
    void MarkSaved(Doc& d) { d.stack->GetCounter().Reset(); }

    void PublishUndoState(Doc& d) {
        Command* undo = nullptr;
        Command* redo = nullptr;
        d.stack->PeekBoth(&undo, &redo);
        d.doc->SetValue("UndoneCmd", undo);
        d.doc->SetValue("DoneCmd", redo);
    }

    std::vector<std::string> log;

private:
    static CommandFamily*& Current() {
        static CommandFamily* current = nullptr;
        return current;
    }
    void BroadcastValue(Doc& d, const char* key) {
        for (Doc* x : FamilyOf(d)) {
            x->doc->SetValue(key, nullptr);
            log.push_back(std::string(key) + " " + x->label);
        }
    }
    // DocMan::BroadcastToOthers: every other document of the family.
    static void Broadcast(DocMan* document, bool beginning, Command*) {
        CommandFamily* family = Current();
        if (!family)
            return;
        Doc& d = family->Of(document);
        for (Doc* x : family->FamilyOf(d))
            if (x != &d)
                family->log.push_back(std::string(beginning ? "begin " : "end ") + x->label);
    }

    std::vector<std::unique_ptr<Doc>> docs_;
};

}  // namespace iw::test
