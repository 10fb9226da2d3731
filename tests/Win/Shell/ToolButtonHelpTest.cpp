// A click on a toolbox button as the program's start-up wires it: with
// context help active it shows the tool's help topic and leaves help mode
// without choosing the tool; otherwise it chooses the tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Props/BlackBoard.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Shell/ServiceHooks.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "tools/ToolMgr.h"
#include "tools/ToolTestSupport.h"

namespace iw::tooltest {
namespace {

class ToolButtonHelp : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        boardHold = NewBlackBoard();
        for (const char* key : {"ActiveTool", "SelectedTool", "CurrentTool", "StickyText"})
            boardHold->Declare(MNameIntern(key), nullptr);
        SetAppBoard(boardHold.get());
        InstallToolMgrServices();
        InstallShellServiceHooks();
        mgr = CreateToolMgr();
        ASSERT_NE(mgr, nullptr);
        plat::testing::setOpenFileHook([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        CreateHelp(0);
        // Topic 202 is the rectangle tool's (toolbox index 2); the viewer is
        // handed only files that exist.
        GetHelp()->SetMap({{0, "contents.htm"}, {202, "tools\\pen.htm"}});
    }
    void TearDown() override {
        ReleaseHelp();
        plat::testing::setOpenFileHook({});
        SetToolButtonPressHook(nullptr);
        if (mgr)
            mgr->Hide();
        for (const char* key : {"ActiveTool", "SelectedTool", "CurrentTool", "StickyText"})
            boardHold->Declare(MNameIntern(key), nullptr);
        mgr = nullptr;
        ToolTest::TearDown();
        SetAppBoard(nullptr);
        boardHold.reset();
    }
    Object* Selected() const { return boardHold->Lookup(MNameIntern("SelectedTool")); }
    void ClickButton(int32_t index) {
        auto* aide = dynamic_cast<ToolMgrAide*>(mgr->PeekAide());
        ASSERT_NE(aide, nullptr);
        const plat::WindowId button = aide->ButtonAt(index);
        plat::send(button, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(4, 4));
        plat::send(button, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(4, 4));
    }

    OPtr<BlackBoard> boardHold;
    ToolMgr* mgr = nullptr;
    std::vector<std::string> opened;
};

TEST_F(ToolButtonHelp, InHelpModeAToolButtonShowsItsTopicAndKeepsTheTool) {
    mgr->Show();
    ClickButton(4);
    ASSERT_EQ(Selected(), mgr->ToolAt(4)) << "outside help mode the click chooses";
    EXPECT_TRUE(opened.empty()) << "and shows no help";

    EnterHelpMode();
    ASSERT_TRUE(IsHelpMode());
    ClickButton(2);
    EXPECT_EQ(Selected(), mgr->ToolAt(4)) << "the tool stays";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (GetAppFolderPath(kHelpFilesFolder) / "tools/pen.htm").string());
    EXPECT_FALSE(IsHelpMode()) << "showing the topic ends help mode";

    // A tool without a topic of its own shows the contents (topic 0).
    EnterHelpMode();
    ClickButton(19);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], (GetAppFolderPath(kHelpFilesFolder) / "contents.htm").string());

    ClickButton(2);
    EXPECT_EQ(Selected(), mgr->ToolAt(2)) << "out of help mode again";
    EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace iw::tooltest
