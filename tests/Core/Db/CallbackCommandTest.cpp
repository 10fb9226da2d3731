// The plug-in edit bracket: commands handed to the open command, and the
// path library's temporary handles kept while the bracket is open.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathState.h"

namespace iw::callback_command_test {
namespace {

// The debug sink is a lambda without captures, so it reaches its text through this function. All
// tests of the fixture share the one string, which is why SetUp clears it.
std::string& Messages() {
    static std::string text;
    return text;
}

class CallbackCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        Messages().clear();
        SetCbkDebugSink([](const char* text) { Messages() += text; });
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(CallbackCommandTest, WithoutAnOpenCommandNothingRuns) {
    OPtr<AssocCmd> cmd(AssocCmd::Create(nullptr, nullptr));
    // Refusal has three visible signs: the false result, the message in the sink, and a command
    // that is still not nested.
    EXPECT_FALSE(RequireOpenCommand(cmd.get()));
    EXPECT_EQ(Messages(), "Call IWIBeginCommand before modify operations.\n");
    EXPECT_FALSE(cmd->IsNested());
}

TEST_F(CallbackCommandTest, CommandsJoinTheOpenCommandSplitAndDone) {
    auto doc = std::make_unique<DocMan>();
    Layer* layer = doc->GetDefaultLayer();
    OPtr<Path> path(NewRectPath(FixedRect{0, 0, 65536, 65536}));
    doc->InsertElement(path.get(), layer, 0x7FFF);
    OPtr<MultiCmd> open(MultiCmd::Create(doc.get(), nullptr));
    SetOpenPlugInCommand(open.get(), nullptr);
    EXPECT_TRUE(IsPlugInEditBracketOpen());
    // The plug-in replaced the path's copy by a group: a class change.
    OPtr<AssocCmd> cmd(AssocCmd::Create(doc.get(), nullptr));
    Object* copy = cmd->GetCopy(path.get());
    OPtr<Group> group(NewGroup());
    // Replacing the copy by an object of another class cannot be done as a change in place, hence
    // the count of 2 further down.
    ASSERT_TRUE(cmd->ReplaceCopy(&copy, group.get()));
    EXPECT_TRUE(RequireOpenCommand(cmd.get()));
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(cmd->IsNested());
    EXPECT_EQ(cmd->Count(), 2) << "split into an insertion and a deletion";
    EXPECT_EQ(layer->GetElem(0), group.get()) << "and done";
    EXPECT_TRUE(GetCbkCommandState().docChanged);
    // A null command adds nothing; the call then only reports that a bracket is open.
    EXPECT_TRUE(RequireOpenCommand(nullptr));
    // The joined command was already done, so rolling back the open command has to undo it too:
    // the path returns to index 0 in place of the group.
    open->Rollback();
    EXPECT_EQ(layer->GetElem(0), path.get());
    SetOpenPlugInCommand(nullptr, nullptr);
    EXPECT_FALSE(IsPlugInEditBracketOpen());
}

TEST_F(CallbackCommandTest, TemporaryPathHandlesLiveUntilACommandGoesOutsideTheBracket) {
    OPtr<MultiCmd> open(MultiCmd::Create(nullptr, nullptr));
    SetOpenPlugInCommand(open.get(), nullptr);
    PHandle* handle = PHandleNew();
    OPtr<Command>(NewObject<Command>()).reset();  // destroyed inside the bracket
    EXPECT_NO_THROW(PHandleCheckLive(handle));
    SetOpenPlugInCommand(nullptr, nullptr);
    // A nonzero index marks a running plug-in call, which protects the handles just as the open
    // bracket did.
    SetCbkCurrentIndex(3);
    OPtr<Command>(NewObject<Command>()).reset();  // during a plug-in call
    EXPECT_NO_THROW(PHandleCheckLive(handle));
    SetCbkCurrentIndex(0);
    EXPECT_EQ(CbkGetCurrentIndex(), 0);
    OPtr<Command>(NewObject<Command>()).reset();
    // With no bracket and index 0, destroying the command frees the handles. The pointer in handle
    // is then dangling, so the check looks at the library's live list instead.
    EXPECT_EQ(PathState().live, nullptr) << "freed with the command";
}

}  // namespace
}  // namespace iw::callback_command_test
