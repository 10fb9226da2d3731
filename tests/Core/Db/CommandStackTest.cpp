// The command stack: bounded depth, redo entries discarded by a new
// command, the change counter, and the published undo and redo commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Props/Prefs.h"

namespace iw::command_stack_test {
using test::CommandFamily;
using test::LoadEnglishLists;
namespace {

// The runtime is reset before and after each test, but the language module is not touched here. A
// test that calls LoadEnglishLists therefore ends with SetLanguageModule(nullptr) itself.
class CommandStackTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }

    // The returned pointer holds the one reference to a new command. A later GetRefCount() of 1
    // therefore proves that the stack has let go of it.
    OPtr<Command> Cmd() {
        OPtr<Command> c(NewObject<Command>());
        return c;
    }
    // Walks up to Count() and not to GetPosition(), so entries waiting for a redo are listed as
    // well as the done ones.
    static std::vector<Object*> Entries(CommandStack* s) {
        std::vector<Object*> v;
        for (int32_t i = 0; i < s->Count(); ++i)
            v.push_back(s->At(i));
        return v;
    }
};

// With depth 3 the fourth push drops A from the bottom. The position stays at 3, and the overflow
// is remembered.
TEST_F(CommandStackTest, AFullStackDropsTheOldestCommand) {
    OPtr<CommandStack> s(CommandStack::Create(3));
    auto a = Cmd(), b = Cmd(), c = Cmd(), d = Cmd();
    for (auto* x : {a.get(), b.get(), c.get(), d.get()})
        s->Push(x);
    EXPECT_EQ(Entries(s.get()), (std::vector<Object*>{b.get(), c.get(), d.get()}));
    EXPECT_EQ(a->GetRefCount(), 1) << "A was released";
    EXPECT_EQ(s->GetPosition(), 3);
    EXPECT_EQ(s->GetKept(), 3);
    EXPECT_TRUE(s->HasOverflowed());
    EXPECT_EQ(s->PopUndo(), d.get());
    EXPECT_EQ(s->PopUndo(), c.get());
    EXPECT_EQ(s->PopUndo(), b.get());
    EXPECT_EQ(s->PopUndo(), nullptr);
    EXPECT_EQ(s->GetPosition(), 0);
    // Position 0 normally means the untouched state, but here A is still done and can no longer be
    // undone, so the overflow has to count against it.
    EXPECT_FALSE(s->IsPristine()) << "the oldest command is gone for good";
}

TEST_F(CommandStackTest, ANewCommandDiscardsTheRedoEntries) {
    OPtr<CommandStack> s(CommandStack::Create(3));
    auto a = Cmd(), b = Cmd(), c = Cmd();
    s->Push(a.get());
    s->Push(b.get());
    EXPECT_EQ(s->PopUndo(), b.get());
    Command* undo = nullptr;
    Command* redo = nullptr;
    // PeekBoth reads the entries on both sides of the position without moving it. The push below
    // therefore still lands at index 1, where it replaces B.
    s->PeekBoth(&undo, &redo);
    EXPECT_EQ(undo, a.get());
    EXPECT_EQ(redo, b.get());
    s->Push(c.get());
    EXPECT_EQ(Entries(s.get()), (std::vector<Object*>{a.get(), c.get()}));
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(s->GetPosition(), 2);
    EXPECT_EQ(s->GetKept(), 2);
    EXPECT_EQ(s->NextRedo(), nullptr);
    EXPECT_EQ(s->Top(), c.get());
    EXPECT_FALSE(s->IsPristine());
    EXPECT_EQ(s->PopUndo(), c.get());
    EXPECT_EQ(s->PopUndo(), a.get());
    EXPECT_TRUE(s->IsPristine());
    // NextRedo moves the position up as it returns a command, so repeated calls walk through A and
    // C and then give null at the end.
    EXPECT_EQ(s->NextRedo(), a.get());
    EXPECT_EQ(s->NextRedo(), c.get());
    EXPECT_EQ(s->NextRedo(), nullptr);
}

TEST_F(CommandStackTest, ClearNextRedoEmptiesTheEntryAtThePosition) {
    OPtr<CommandStack> s(CommandStack::Create(3));
    auto a = Cmd(), b = Cmd();
    s->Push(a.get());
    s->Push(b.get());
    s->PopUndo();
    // The entry is emptied but its slot stays: B loses the stack's reference while the kept count
    // remains 2.
    s->ClearNextRedo();
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(s->GetKept(), 2);
    // Null here does not mean the end of the list. The position still steps over the empty slot,
    // from 1 to 2, which is why the first PopUndo below returns null and the second returns A.
    EXPECT_EQ(s->NextRedo(), nullptr);
    EXPECT_EQ(s->PopUndo(), nullptr);
    EXPECT_EQ(s->PopUndo(), a.get());
}

// The count is relative to the last save: 0 after MarkSaved, -1 after an undo and 0 again after
// the redo. A new command run at -1 discards the redo entry that led back to the saved state, so
// neverClean must be set; otherwise the count would return to 0 and the document would look saved.
TEST_F(CommandStackTest, ChangeCounting) {
    LoadEnglishLists();
    CommandFamily family;
    auto& d = family.Add("main", 3);
    auto Do = [&] {
        OPtr<Command> c(NewObject<Command>());
        c->Init(classid::kCommand, d.doc.get(), nullptr);
        family.DoCommand(d, c.get());
    };
    Do();
    EXPECT_TRUE(family.IsModified(d));
    family.MarkSaved(d);
    EXPECT_FALSE(family.IsModified(d));
    family.UndoCommand(d);
    EXPECT_TRUE(family.IsModified(d));
    EXPECT_EQ(d.stack->GetCounter().count, -1);
    family.RedoCommand(d);
    EXPECT_FALSE(family.IsModified(d)) << "back at the save point";
    family.UndoCommand(d);
    Do();
    EXPECT_TRUE(d.stack->GetCounter().neverClean);
    family.UndoCommand(d);
    EXPECT_EQ(d.stack->GetCounter().count, -1);
    EXPECT_TRUE(family.IsModified(d)) << "the saved state cannot be reached again";
    family.MarkSaved(d);
    EXPECT_FALSE(family.IsModified(d));
    SetLanguageModule(nullptr);
}

// A command whose Do throws.
class FailingCommand : public Command {
public:
    void Do() override { Raise(45); }
};

// Depth 2 is already full with A and B, so pushing the failing command drops A before Do throws.
// Taking the command off again leaves B alone at position 1.
TEST_F(CommandStackTest, ACommandThatFailsToRunIsTakenOffAgain) {
    LoadEnglishLists();
    CommandFamily family;
    auto& d = family.Add("main", 2);
    OPtr<Command> a(NewObject<Command>()), b(NewObject<Command>());
    a->Init(classid::kCommand, d.doc.get(), nullptr);
    b->Init(classid::kCommand, d.doc.get(), nullptr);
    family.DoCommand(d, a.get());
    family.DoCommand(d, b.get());
    // Saving first makes the document clean, so the modified state checked below comes from the
    // failed command.
    family.MarkSaved(d);
    OPtr<FailingCommand> bad(NewObject<FailingCommand>());
    bad->Init(classid::kCommand, d.doc.get(), nullptr);
    EXPECT_THROW(family.DoCommand(d, bad.get()), ExceptionRec);
    EXPECT_EQ(d.stack->Top(), b.get());
    EXPECT_EQ(d.stack->GetPosition(), 1) << "the push dropped A for good";
    EXPECT_EQ(d.stack->GetKept(), 1);
    EXPECT_EQ(bad->GetRefCount(), 1);
    EXPECT_TRUE(family.IsModified(d));
    family.UndoCommand(d);
    family.RedoCommand(d);
    EXPECT_TRUE(family.IsModified(d)) << "never clean until the next save";
    // TakeOffTop refuses a command that is not on top, and also null, instead of removing whatever
    // lies there.
    EXPECT_FALSE(d.stack->TakeOffTop(a.get()));
    EXPECT_FALSE(d.stack->TakeOffTop(nullptr));
    SetLanguageModule(nullptr);
}

// Redo entries must survive a push whose command then fails. The caller keeps them in a list
// between the two calls.
TEST_F(CommandStackTest, ACommandThatFailsAfterAnUndoGivesBackTheRedoEntries) {
    OPtr<CommandStack> s(CommandStack::Create(4));
    auto a = Cmd(), b = Cmd(), c = Cmd(), bad = Cmd();
    for (auto* x : {a.get(), b.get(), c.get()})
        s->Push(x);
    s->PopUndo();
    s->PopUndo();
    std::vector<OPtr<Command>> discarded;
    // Given a list, Push hands over the discarded entries B and C instead of just releasing them.
    s->Push(bad.get(), &discarded);
    EXPECT_EQ(Entries(s.get()), (std::vector<Object*>{a.get(), bad.get()}));
    ASSERT_EQ(discarded.size(), 2u);
    EXPECT_EQ(discarded[0].get(), b.get()) << "lowest first";
    // Passing the same list back restores B and C above the position and empties the list. The
    // position returns to 1, so both can be redone.
    EXPECT_TRUE(s->TakeOffTop(bad.get(), &discarded));
    EXPECT_TRUE(discarded.empty());
    EXPECT_EQ(Entries(s.get()), (std::vector<Object*>{a.get(), b.get(), c.get()}));
    EXPECT_EQ(s->GetPosition(), 1);
    EXPECT_EQ(s->GetKept(), 3);
    EXPECT_EQ(bad->GetRefCount(), 1);
    EXPECT_EQ(s->NextRedo(), b.get());
    EXPECT_EQ(s->NextRedo(), c.get());
    EXPECT_EQ(s->NextRedo(), nullptr);
}

// A command at depth 0 still runs and raises the change count, though the stack keeps no reference
// to it. The undo finds no entry and so must leave the count at 1.
TEST_F(CommandStackTest, DepthZeroKeepsNothingYetCounts) {
    LoadEnglishLists();
    CommandFamily family;
    auto& d = family.Add("main", 0);
    OPtr<Command> c(NewObject<Command>());
    c->Init(classid::kCommand, d.doc.get(), nullptr);
    family.DoCommand(d, c.get());
    EXPECT_EQ(d.stack->Count(), 0);
    EXPECT_EQ(d.stack->GetPosition(), 0);
    EXPECT_EQ(c->GetRefCount(), 1);
    EXPECT_TRUE(family.IsModified(d));
    family.UndoCommand(d);
    EXPECT_EQ(d.stack->GetCounter().count, 1) << "Undo found nothing";
    EXPECT_EQ(d.doc->GetValue("UndoneCmd"), nullptr);
    SetLanguageModule(nullptr);
}

// The published values follow the position: with A and B done and one undo, "UndoneCmd" is A and
// "DoneCmd" is B. At either end of the stack the value is null.
TEST_F(CommandStackTest, TheUndoAndRedoCommandsArePublished) {
    LoadEnglishLists();
    CommandFamily family;
    auto& d = family.Add("main", 10);
    OPtr<Command> a(NewObject<Command>()), b(NewObject<Command>());
    a->Init(classid::kCommand, d.doc.get(), nullptr);
    b->Init(classid::kCommand, d.doc.get(), nullptr);
    family.DoCommand(d, a.get());
    EXPECT_EQ(d.doc->GetValue("UndoneCmd"), a.get());
    EXPECT_EQ(d.doc->GetValue("DoneCmd"), nullptr);
    family.DoCommand(d, b.get());
    EXPECT_EQ(d.doc->GetValue("UndoneCmd"), b.get());
    family.UndoCommand(d);
    EXPECT_EQ(d.doc->GetValue("UndoneCmd"), a.get());
    EXPECT_EQ(d.doc->GetValue("DoneCmd"), b.get());
    family.UndoCommand(d);
    EXPECT_EQ(d.doc->GetValue("UndoneCmd"), nullptr);
    EXPECT_EQ(d.doc->GetValue("DoneCmd"), a.get());
    SetLanguageModule(nullptr);
}

// Large numbers are clamped and not cut to 16 bits: 65546 would otherwise become 65546 - 65536 =
// 10. Negative numbers give 0, and text without a number gives 10.
TEST_F(CommandStackTest, TheUndoCountIsLimitedToTheListCapacity) {
    struct Case {
        const char* text;
        int32_t depth;
    } cases[] = {{"10", 10},       {"0", 0},          {"31999", 31999},          {"65536", 31999},
                 {"65546", 31999}, {"-4", 0},         {"99999999999999999999", 31999},
                 {"abc", 10},      {" 25", 25}};
    for (const Case& c : cases) {
        SetPrefByName("UndoCount", c.text);
        EXPECT_EQ(UndoCountDepth(), c.depth) << c.text;
    }
    // Create applies the same limits itself, so a depth that does not come from the preference is
    // bounded too.
    OPtr<CommandStack> s(CommandStack::Create(70000));
    EXPECT_EQ(s->GetDepth(), 31999);
    OPtr<CommandStack> n(CommandStack::Create(-1));
    EXPECT_EQ(n->GetDepth(), 0);
}

}  // namespace
}  // namespace iw::command_stack_test
