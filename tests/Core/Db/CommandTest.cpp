// Commands: class ids, construction, board values that change places on
// every run, global commands wrapped in a CommandState, and the typing path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/ShowCaseCmd.h"
#include "support/CommandTestDocument.h"

namespace iw::command_test {
using test::CommandFamily;
using test::LoadEnglishLists;
namespace {

// A command that writes what it does into a log.
class LogCommand : public Command {
public:
    // Keeps a pointer to the caller's log, which must outlive the command. It has to be called
    // before the first run, since the log pointer starts as null.
    void Set(std::vector<std::string>* log, std::string tag) {
        log_ = log;
        tag_ = std::move(tag);
    }
    void Do() override { log_->push_back("do " + tag_); }
    void Redo() override { log_->push_back("redo " + tag_); }
    // The entry is written before the throw, so the log shows that a failing undo did start.
    void Undo() override {
        log_->push_back("undo " + tag_);
        if (throwOnUndo)
            Raise(77);
    }
    bool throwOnUndo = false;

private:
    std::vector<std::string>* log_ = nullptr;
    std::string tag_;
};

// A command of the duplicate class (id 108).
class DuplicateLikeCmd : public ShowCaseCmd {
    // The class id matters here: it is what exempts a command named by item 33 from being wrapped
    // in a CommandState.
    IW_OBJECT_CLASS(DuplicateLikeCmd, classid::kDuplicateCmd)
};

// A typing command that folds into a typing command on top of the stack.
class TypingCmd : public Command {
public:
    // Runs on the new command and appends its text to the one on top; true tells the caller that
    // the new command is not needed on the stack. Names are compared as pointers, so the check for
    // a null name keeps two unnamed commands from matching. The cast below relies on that name
    // match alone.
    bool Merge(Command* top) override {
        // Typing commands of these tests carry the typing name.
        if (!top || !mergeable || top->GetName() != GetName() || !GetName())
            return false;
        auto* typing = static_cast<TypingCmd*>(top);
        typing->text += text;
        return true;
    }
    std::string text;
    bool mergeable = true;
};

// Counts its destructions; Init throws on request.
int& Destroyed() {
    // The count outlives a single test and is not cleared by the runtime reset, so a test sets it
    // to zero before measuring.
    static int count = 0;
    return count;
}
class FragileCmd : public Command {
public:
    ~FragileCmd() override { ++Destroyed(); }
    // The base part is fully set up before the throw, so a failure leaves a command that already
    // holds state. This overload would hide the inherited Init, hence the using declaration below.
    void Init(DocMan* document, MName* name, bool fail) {
        Command::Init(classid::kCommand, document, name);
        if (fail)
            Raise(-108, 7);
    }
    using Command::Init;
};

// The lists are loaded after the reset because command names come from them; without them
// GetCommandName returns null and the tests on named commands would prove nothing.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        LoadEnglishLists();
    }
    void TearDown() override {
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Builds a logging command that writes to the family's own log. The documents' announcements
    // go to the same log, so one list shows the order of both.
    template <class T = LogCommand>
    OPtr<T> Make(DocMan* document, MName* name, const std::string& tag) {
        OPtr<T> c(NewObject<T>());
        c->Command::Init(classid::kCommand, document, name);
        c->Set(&family.log, tag);
        return c;
    }

    CommandFamily family;
};

// The ids are written as numbers and checked in both directions, id to name and name to id, so a
// renumbered or renamed class fails here.
TEST_F(CommandTest, ClassIdsNamesAndParents) {
    struct Row {
        int32_t id;
        const char* name;
        int32_t parent;
    } rows[] = {{79, "Command", classid::kObject},       {80, "CommandStack", classid::kMList},
                {81, "CommandState", 79},                {374, "ShowCaseCmd", 79},
                {39, "AssocCmd", 374},                   {257, "MultiCmd", 374},
                {108, "DuplicateCmd", 374}};
    for (const Row& r : rows) {
        const MetaClass* meta = GetClassRecord(r.id);
        ASSERT_NE(meta, nullptr) << r.id;
        EXPECT_STREQ(GetClassNameById(r.id), r.name);
        EXPECT_EQ(FindClassIdByName(r.name), r.id);
        EXPECT_TRUE(meta->IsKindOf(r.parent)) << r.name;
    }
    DocMan doc;
    OPtr<AssocCmd> assoc(AssocCmd::Create(&doc, nullptr));
    OPtr<MultiCmd> multi(MultiCmd::Create(&doc, nullptr));
    OPtr<CommandStack> stack(CommandStack::Create(3));
    EXPECT_EQ(assoc->GetClassId(), 39);
    // Kinship is transitive: AssocCmd (39) derives from ShowCaseCmd (374), which derives from
    // Command (79).
    EXPECT_TRUE(assoc->IsKindOf(374) && assoc->IsKindOf(79));
    EXPECT_EQ(multi->GetClassId(), 257);
    EXPECT_EQ(stack->GetClassId(), 80);
    EXPECT_TRUE(stack->IsKindOf(classid::kMList));
}

TEST_F(CommandTest, ANewShowCaseHoldsTheEmptyTransformRecord) {
    OPtr<ShowCaseCmd> blank(NewObject<ShowCaseCmd>());
    for (const TransformRecord* r : {&blank->GetBeforeAccumulated(), &blank->GetBeforeLast(),
                                     &blank->GetAfterAccumulated(), &blank->GetAfterLast()}) {
        EXPECT_EQ(r->matrix.flags, 13456);
        // 65536 is 1.0 in 16.16 fixed point, so the matrix is the identity.
        EXPECT_EQ(r->matrix.a, 65536);
        EXPECT_EQ(r->matrix.d, 65536);
        // The OR of the four values is zero only if every one of them is zero.
        EXPECT_EQ(r->matrix.b | r->matrix.c | r->matrix.tx | r->matrix.ty, 0);
        EXPECT_EQ(r->options, 0);
    }
    // Init copies the document's transform memory.
    DocMan doc;
    // The document's transform memory has to be filled before Create, because Init takes its copy
    // then. The recorded scale of 2 must show up in both the before and the after record.
    DocSetAccumulateTransform(&doc, true);
    DocRecordTransform(&doc, FixedMatrix{0, 0, 2 * 65536, 0, 0, 2 * 65536, 0, 0}, false);
    OPtr<AssocCmd> cmd(AssocCmd::Create(&doc, nullptr));
    EXPECT_EQ(cmd->GetBeforeLast().matrix.a, 2 * 65536);
    EXPECT_EQ(cmd->GetAfterLast().matrix.a, 2 * 65536);
    EXPECT_TRUE(cmd->GetBeforeAccumulate());
    EXPECT_TRUE(cmd->GetAfterAccumulate());
}

// CreateCommand passes its arguments on to Init. When Init throws, the caller never receives a
// pointer to release, so CreateCommand must destroy the object itself, exactly once, and let the
// exception through with its code and context.
TEST_F(CommandTest, AThrowingInitDestroysTheHalfBuiltCommand) {
    Destroyed() = 0;
    try {
        CreateCommand<FragileCmd>(static_cast<DocMan*>(nullptr), static_cast<MName*>(nullptr), true);
        FAIL() << "Init should have thrown";
    } catch (const ExceptionRec& x) {
        EXPECT_EQ(x.code(), -108);
        EXPECT_EQ(x.context(), 7);
    }
    EXPECT_EQ(Destroyed(), 1);
    OPtr<FragileCmd> ok(CreateCommand<FragileCmd>(static_cast<DocMan*>(nullptr), static_cast<MName*>(nullptr), false));
    EXPECT_EQ(ok->GetRefCount(), 1);
}

// The command and the board trade values on each run. After Do the board holds "V" and the command
// holds "before"; the undo trades them back, and the redo trades them again. LogCommand's own Do
// and Undo never touch the board, so the exchange happens around them.
TEST_F(CommandTest, RecordedBoardValuesChangePlacesOnEveryRun) {
    auto& d = family.Add("main", 10);
    MName* key = MNameIntern("TestKey");
    OPtr<MString> before(NewMString("before")), value(NewMString("V"));
    d.doc->SetValue("TestKey", before.get());
    auto cmd = Make(d.doc.get(), GetCommandName(30), "k");
    cmd->RecordDocValue(key, value.get());
    family.DoCommand(d, cmd.get());
    EXPECT_EQ(d.doc->GetValue("TestKey"), value.get());
    family.UndoCommand(d);
    EXPECT_EQ(d.doc->GetValue("TestKey"), before.get());
    family.RedoCommand(d);
    EXPECT_EQ(d.doc->GetValue("TestKey"), value.get());
    family.UndoCommand(d);
    EXPECT_EQ(d.doc->GetValue("TestKey"), before.get());
    // No values: nothing happens and none are kept.
    auto plain = Make(d.doc.get(), nullptr, "p");
    plain->SwapDocValues();
    EXPECT_EQ(plain->GetDocValues(), nullptr);
}

// Whether a command is wrapped depends on its name and, for item 33, also on its class: the plain
// command is wrapped and the duplicate command is not. Item 30 stands for the ordinary names that
// go on the stack as they are.
TEST_F(CommandTest, GlobalCommandNamesAreWrappedOnTheReceivingStack) {
    struct Case {
        int32_t item;
        bool duplicate;
        bool wrapped;
    } cases[] = {{22, false, true}, {63, false, true}, {65, false, true}, {105, false, true},
                 {117, false, true}, {33, false, true}, {33, true, false}, {30, false, false}};
    for (const Case& c : cases) {
        // A new family for each case ensures that the top of the stack comes from this case.
        CommandFamily local;
        auto& main = local.Add("main", 10);
        OPtr<Command> cmd;
        if (c.duplicate) {
            cmd = CreateCommand<DuplicateLikeCmd>(classid::kDuplicateCmd, main.doc.get(), GetCommandName(c.item),
                                                  static_cast<Object*>(nullptr));
        } else {
            OPtr<LogCommand> log(NewObject<LogCommand>());
            log->Command::Init(classid::kCommand, main.doc.get(), GetCommandName(c.item));
            log->Set(&local.log, "x");
            cmd = log.get();
        }
        ASSERT_NE(cmd->GetName(), nullptr) << c.item;
        local.DoCommand(main, cmd.get());
        Command* top = main.stack->Top();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->IsKindOf(classid::kCommandState), c.wrapped) << "item " << c.item;
        if (c.wrapped) {
            // The wrapper keeps the original command and takes over its name, so code that looks
            // at the name of the top entry sees no difference.
            EXPECT_EQ(static_cast<CommandState*>(top)->GetWrapped(), cmd.get());
            EXPECT_EQ(top->GetName(), cmd->GetName());
        }
    }
}

TEST_F(CommandTest, GlobalCommandsOfASubDocumentRunOnTheMainDocument) {
    auto& main = family.Add("main", 10);
    auto& sub = family.Add("symbols", 10, &main);
    // Item 22 moves to the main document; its CommandState lies on the
    // sub-document's stack.
    auto colour = Make(sub.doc.get(), GetCommandName(22), "colour");
    family.DoCommand(sub, colour.get());
    ASSERT_NE(sub.stack->Top(), nullptr);
    EXPECT_TRUE(sub.stack->Top()->IsKindOf(classid::kCommandState));
    EXPECT_EQ(sub.stack->Top()->GetDocMan(), main.doc.get());
    EXPECT_EQ(colour->GetDocMan(), main.doc.get());
    EXPECT_EQ(main.stack->Top(), nullptr);
    // The run is counted on the main document although its stack stays empty. The stack that keeps
    // the entry and the document that counts the change are different here.
    EXPECT_EQ(main.stack->GetCounter().count, 1) << "it ran on the main document";
    // Item 105 keeps its owner.
    auto edit = Make(sub.doc.get(), GetCommandName(105), "symbol");
    family.DoCommand(sub, edit.get());
    // Being wrapped and being moved are separate matters: item 105 gets a CommandState like item
    // 22 but goes on working on the sub-document.
    EXPECT_EQ(edit->GetDocMan(), sub.doc.get());
    EXPECT_TRUE(sub.stack->Top()->IsKindOf(classid::kCommandState));
}

// The "begin" and "end" lines enclose the command itself, and the "CmdBegin" and "CmdEnd" lines
// enclose those, with the sub-document told before the main one.
TEST_F(CommandTest, UndoingACommandStateAnnouncesBeginAndEndAlsoWhenUndoThrows) {
    auto& main = family.Add("main", 10);
    family.Add("symbols", 10, &main);
    auto cmd = Make(main.doc.get(), GetCommandName(63), "add");
    family.DoCommand(main, cmd.get());
    EXPECT_EQ(family.log, (std::vector<std::string>{"CmdBegin symbols", "CmdBegin main", "begin symbols", "do add",
                                                    "end symbols", "CmdEnd symbols", "CmdEnd main"}));
    // Clearing the log leaves just the lines of the undo for the second comparison.
    family.log.clear();
    cmd->throwOnUndo = true;
    EXPECT_THROW(family.UndoCommand(main), ExceptionRec);
    // The "end" still arrives after the throw, so the sub-document is not left inside a global
    // change. The two "CmdEnd" lines do not come, because the exception leaves before them.
    EXPECT_EQ(family.log, (std::vector<std::string>{"CmdBegin symbols", "CmdBegin main", "begin symbols", "undo add",
                                                    "end symbols"}));
    // The command stays where it was taken from.
    EXPECT_EQ(main.stack->GetPosition(), 0);
    // The position had already moved down before the undo ran and is not moved back. The entry is
    // still kept, so it now lies on the redo side.
    EXPECT_EQ(main.stack->GetKept(), 1);
}

// After an explicit End the destructor must not announce a second one, and a scope that never
// began must announce nothing. The two scopes together therefore log a single pair.
TEST_F(CommandTest, InGlobalChangeRestoreEndsOnce) {
    auto& main = family.Add("main", 10);
    family.Add("sub", 10, &main);
    {
        InGlobalChangeRestore scope(nullptr, main.doc.get());
        scope.Begin();
        scope.End();
    }
    {
        InGlobalChangeRestore unopened(nullptr, main.doc.get());
    }
    EXPECT_EQ(family.log, (std::vector<std::string>{"begin sub", "end sub"}));
}

// The command gets the usual announcements and runs, but never reaches the stack. The undo that
// follows finds no entry, so the log stays at three lines.
TEST_F(CommandTest, ANotUndoableCommandRunsOnceAndIsNeverOffered) {
    auto& d = family.Add("main", 10);
    auto cmd = Make(d.doc.get(), nullptr, "once");
    cmd->SetUndoable(false);
    family.DoCommand(d, cmd.get());
    EXPECT_EQ(family.log, (std::vector<std::string>{"CmdBegin main", "do once", "CmdEnd main"}));
    EXPECT_EQ(d.stack->Top(), nullptr);
    family.UndoCommand(d);
    EXPECT_EQ(family.log.size(), 3u);
    EXPECT_EQ(cmd->GetRefCount(), 1) << "only the test holds it";
}

TEST_F(CommandTest, AMergedTypingCommandLeavesTheStackAndMarksTheDocumentModified) {
    auto& d = family.Add("main", 10);
    OPtr<TypingCmd> first(NewObject<TypingCmd>());
    first->Command::Init(classid::kCommand, d.doc.get(), GetCommandName(42));
    first->text = "a";
    family.DoMergingCommand(d, first.get());
    EXPECT_EQ(d.stack->GetPosition(), 1);
    // Saving between the two commands sets the count to 0, so a modified document afterwards can
    // only be due to the merge.
    family.MarkSaved(d);
    EXPECT_FALSE(family.IsModified(d));
    OPtr<TypingCmd> second(NewObject<TypingCmd>());
    second->Command::Init(classid::kCommand, d.doc.get(), GetCommandName(42));
    second->text = "b";
    family.DoMergingCommand(d, second.get());
    EXPECT_EQ(first->text, "ab");
    EXPECT_EQ(d.stack->GetPosition(), 1);
    EXPECT_EQ(d.stack->GetKept(), 1);
    // Merging leaves the count at 0, the same as right after the save. The count alone would call
    // the document clean although the text is now "ab", so the merge has to mark it modified
    // separately.
    EXPECT_EQ(d.stack->GetCounter().count, 0);
    EXPECT_TRUE(family.IsModified(d));
    family.UndoCommand(d);
    family.RedoCommand(d);
    family.UndoCommand(d);
    EXPECT_TRUE(family.IsModified(d)) << "modified until the next save";
    family.MarkSaved(d);
    EXPECT_FALSE(family.IsModified(d));
    // A command that does not merge is pushed and done.
    OPtr<TypingCmd> third(NewObject<TypingCmd>());
    // This command was never given a name either, so both conditions in Merge refuse it.
    third->mergeable = false;
    family.DoMergingCommand(d, third.get());
    EXPECT_EQ(d.stack->Top(), third.get());
    EXPECT_EQ(d.doc->GetValue("UndoneCmd"), third.get());
}

TEST_F(CommandTest, CommandNamesAreInternedOncePerItem) {
    // Items 1 to 118, 119 (the name of Text > Detach From Path) and 120 to
    // 123 (the graphic replace actions).
    for (int32_t item = 1; item <= 123; ++item) {
        MName* name = GetCommandName(item);
        ASSERT_NE(name, nullptr) << item;
        // The same pointer must come back for the same item, because names are compared by
        // address, as in TypingCmd::Merge.
        EXPECT_EQ(name, GetCommandName(item));
    }
    EXPECT_EQ(GetCommandName(124), nullptr);
    // Item 22 was already fetched in the loop above, so the null below shows that an earlier name
    // is not handed out once the loader is gone. Code that compares names must therefore check for
    // null first.
    SetListStringLoader(nullptr);
    EXPECT_EQ(GetCommandName(22), nullptr) << "without resources no name, so nothing compares equal";
}

}  // namespace
}  // namespace iw::command_test
