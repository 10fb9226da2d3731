// A tool's right-click menu: its items, the cancelling last item and what
// Show answers when an item is chosen or the menu is dismissed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/View/ToolPopupMenu.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {
namespace {

// Items count from 1, so item 2 of list 30001 is Split. List 25300 supplies the text of the last
// item, which Show adds.
constexpr char kModule[] = R"(
stringlist 25300
  "Cancel"
end
stringlist 30001
  "Join"
  "Split"
  "Reverse"
end
)";

class ToolPopupMenuTest : public ::testing::Test {
protected:
    // The platform is started once for all the tests here; windows and runtime are reset for each.
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        auto module = std::make_unique<plat::Module>();
        std::string error;
        ASSERT_TRUE(module->parse(kModule, "tool-menu.iwr", {}, &error)) << error;
        // The module must be in place before the strings are installed from it.
        SetLanguageModule(std::move(module));
        InstallLanguageStrings();
    }
    void TearDown() override {
        plat::testing::resetWindows();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    static std::vector<std::string> Texts(plat::MenuId menu) {
        std::vector<std::string> texts;
        // Reads by position, since a separator has no command of its own to look it up by; it
        // gives an empty text.
        for (int32_t i = 0; i < plat::menuItemCount(menu); ++i)
            texts.push_back(plat::menuString(menu, uint32_t(i), plat::MF_BYPOSITION));
        return texts;
    }
    // Presses the keys once the menu shows.
    static void PressWhenShown(std::vector<uint32_t> keys) {
        // Has to be called before Show, which does not return until the menu closes. The press is
        // tried again until a menu is there to take it, and keys is copied because that happens
        // after this function has returned.
        plat::testing::repeatUntil([keys] { return plat::testing::pressInShownMenu(keys); });
    }
};

TEST_F(ToolPopupMenuTest, AnEmptyMenuAnswersZeroWithoutShowing) {
    ToolPopupMenu menu;
    menu.Init(nullptr);
    EXPECT_NE(menu.GetMenu(), 0u);
    // 0 stands for a menu without items, while 99 stands for one that was shown and cancelled.
    EXPECT_EQ(menu.Show(), 0u);
    EXPECT_EQ(plat::menuItemCount(menu.GetMenu()), 0) << "nothing appended";
}

TEST_F(ToolPopupMenuTest, ItemsComeFromListsAndTheLastOneCancels) {
    // The pointer is placed before the menu is made, because the menu takes its position then.
    plat::testing::setPointer({40, 50});
    ToolPopupMenu menu;
    menu.Init(nullptr);
    EXPECT_EQ(menu.GetPosition(), (plat::Point{40, 50})) << "the cursor at creation";
    // An item number of 0 makes the command id serve as the item number too, so this one reads
    // Split and answers 2.
    menu.AddItem(30001, 2, 0);    // item 2, as the id says
    menu.AddItem(30001, 500, 3);  // item 3 with command 500
    menu.AddItem(0, 0, 0);        // a separator
    menu.AddItem(30001, 501, 1);

    // The first item chosen: its command.
    PressWhenShown({plat::VK_DOWN, plat::VK_RETURN});
    EXPECT_EQ(menu.Show(), 2u);
    // Four entries were added; Show puts a separator and Cancel after them, so Cancel is at
    // position 5.
    EXPECT_EQ(Texts(menu.GetMenu()), (std::vector<std::string>{"Split", "Reverse", "", "Join", "", "Cancel"}));
    EXPECT_EQ(plat::menuItemId(menu.GetMenu(), 5), ToolPopupMenu::kCancelCommand);

    // Escape: 99.
    ToolPopupMenu second;
    second.Init(nullptr);
    second.AddItem(30001, 600, 1);
    PressWhenShown({plat::VK_ESCAPE});
    EXPECT_EQ(second.Show(), 99u);

    // The appended last item chosen: 99 as well.
    ToolPopupMenu third;
    third.Init(nullptr);
    third.AddItem(30001, 600, 1);
    // With nothing highlighted yet, Up goes to the last entry, which is the added Cancel.
    PressWhenShown({plat::VK_UP, plat::VK_RETURN});
    EXPECT_EQ(third.Show(), 99u);
    third.Destroy();
    EXPECT_EQ(third.GetMenu(), 0u);
}

}  // namespace
}  // namespace iw
