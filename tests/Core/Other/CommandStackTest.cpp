/*
 * Checks the bounded undo stack and the counter that decides whether a document shows as modified.
 * Push adds a command at the position, PopUndo steps the position back, and the commands beyond it
 * remain available for redo until the next push. The stack holds references to its commands, so
 * discarding one shows in its reference count. Counting is a separate step from pushing: a caller
 * has to tell the counter about each do, undo or redo.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Other/CommandStack.h"

namespace iw {
namespace {

class CommandStackTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    static OPtr<Command> Cmd() { return OPtr<Command>(NewObject<Command>()); }
};

TEST_F(CommandStackTest, OverflowDropsTheOldest) {
    OPtr<CommandStack> stack(CommandStack::Create(3));
    std::vector<OPtr<Command>> c = {Cmd(), Cmd(), Cmd(), Cmd()};
    for (auto& cmd : c)
        stack->Push(cmd.get());
    EXPECT_EQ(stack->Count(), 3);
    // The fourth push exceeds the depth of 3, so c[0] is dropped and c[1] moves to index 0.
    EXPECT_EQ(stack->At(0), c[1].get());
    EXPECT_EQ(stack->GetPosition(), 3);
    EXPECT_TRUE(stack->HasOverflowed());
    for (int i = 0; i < 3; ++i)
        stack->PopUndo();
    EXPECT_EQ(stack->PopUndo(), nullptr);
    // Everything still held has been undone, yet the dropped command can no longer be, so the
    // stack does not count as pristine.
    EXPECT_FALSE(stack->IsPristine());
}

TEST_F(CommandStackTest, PushingAfterUndoDiscardsTheRedo) {
    OPtr<CommandStack> stack(CommandStack::Create(3));
    OPtr<Command> a = Cmd(), b = Cmd(), c = Cmd();
    stack->Push(a.get());
    stack->Push(b.get());
    EXPECT_EQ(stack->PopUndo(), b.get());
    Command* undo = nullptr;
    Command* redo = nullptr;
    stack->PeekBoth(&undo, &redo);
    EXPECT_EQ(undo, a.get());
    EXPECT_EQ(redo, b.get());
    // The position is 1 after the undo, so this push discards b and puts c at index 1; the count
    // stays 2.
    stack->Push(c.get());
    EXPECT_EQ(stack->Count(), 2);
    EXPECT_EQ(stack->At(1), c.get());
    EXPECT_EQ(stack->GetPosition(), 2);
    EXPECT_EQ(stack->NextRedo(), nullptr);
    EXPECT_EQ(b->GetRefCount(), 1);  // only this test holds it now
}

TEST_F(CommandStackTest, DepthZeroKeepsNothingButCounts) {
    OPtr<CommandStack> stack(CommandStack::Create(0));
    OPtr<Command> a = Cmd();
    stack->Push(a.get());
    EXPECT_EQ(stack->Count(), 0);
    EXPECT_EQ(stack->PopUndo(), nullptr);
    stack->Counter().CountDo();
    // The counter works even though the stack stored nothing, so a document can be modified while
    // its stack is still pristine.
    EXPECT_TRUE(stack->IsModified());
    EXPECT_TRUE(stack->IsPristine());
}

TEST_F(CommandStackTest, ChangeCounterTable) {
    // Save, then a sequence; whether the document shows as modified after.
    struct Case {
        std::vector<char> steps;  // d do, r redo, u undo, m merge
        bool modified;
    };
    // Undo then redo returns to the saved state. Undo then a new command does not, and a further
    // undo cannot reach it either, so 'u', 'd', 'u' stays modified.
    const Case cases[] = {
        {{}, false},          {{'u'}, true},      {{'u', 'r'}, false}, {{'u', 'd'}, true},
        {{'u', 'd', 'u'}, true}, {{'d', 'u'}, false}, {{'m'}, true},
    };
    for (const Case& c : cases) {
        ChangeCounter counter;
        for (char s : c.steps) {
            if (s == 'd')
                counter.CountDo();
            else if (s == 'r')
                counter.CountRedo();
            else if (s == 'u')
                counter.CountUndo();
            else
                counter.MarkDirty();
        }
        EXPECT_EQ(counter.IsModified(), c.modified) << std::string(c.steps.begin(), c.steps.end());
        counter.Reset();
        EXPECT_FALSE(counter.IsModified());
    }
}

}  // namespace
}  // namespace iw
