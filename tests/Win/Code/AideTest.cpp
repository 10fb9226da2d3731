// The application aide: its frame title and menu bar from the resources,
// the command switch, the status texts, the close request while one runs,
// and the run's use of the stored frame placement and the welcome movie.
#include <gtest/gtest.h>

#include <memory>

#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Other/EditHelpers.h"
#include "Win/Code/IwAppAide.h"
#include "Win/Code/MMenu.h"
#include "Win/Code/MWindow.h"
#include "Win/Code/Prefs.h"
#include "Win/Code/WindowPlacementPrefs.h"
#include "tools/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace {

using namespace iw;

// The least the aide needs. The menu has eight popups, which is the item count checked on the bar,
// and an entry without a number follows on from the one before it, starting at 1. Changing an id
// or a text here changes what the tests below must expect.
constexpr char kAideModule[] = R"(
menu 1
  popup "&File"
    item 293 "&New"
    item 303 "&Quit"
  end
  popup "B"
    item 0 "None"
  end
  popup "C"
    item 0 "None"
  end
  popup "D"
    item 0 "None"
  end
  popup "E"
    item 0 "None"
  end
  popup "F"
    item 0 "None"
  end
  popup "G"
    item 0 "None"
  end
  popup "&Window"
    item 292 "&Panels"
  end
end
accelerators accel
  key "N" 293 VIRTKEY CONTROL
end
stringlist 25050
  "+"
end
stringlist 25070
  "About"
  90 "Last of the first list"
end
stringlist 25080
  "First window command"
end
stringlist 20103
  2 "Prefs"
  3 "Prefs 10"
  "Rect"
  "Open"
  "State"
  "AltRect"
end
)";

class AideTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        // Runtime, windows and language module are shared by the whole process, so each test
        // starts from a reset. The module and its strings have to be in place before NewAppAide,
        // which takes the menu bar from them.
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        auto module = std::make_unique<plat::Module>();
        std::string error;
        ASSERT_TRUE(module->parse(kAideModule, "aide-test.iwr", {}, &error)) << error;
        SetLanguageModule(std::move(module));
        InstallLanguageStrings();
        InstallFrameworkStartUp();
        StartUpModules();
        aide = NewAppAide(plat::SW_HIDE);
        frame = aide->GetFrameWindow();
    }
    void TearDown() override {
        // A test may already have closed the frame, so it is destroyed only while it exists, and
        // before its aide is deleted.
        if (plat::isWindow(frame))
            plat::destroy(frame);
        aide->Delete();
        plat::testing::resetWindows();
        Runtime::Get().Reset();
        // The module goes last, after the objects that were built from its texts.
        SetLanguageModule(nullptr);
    }
    IwAppAide* aide = nullptr;
    plat::WindowId frame = 0;
};

TEST_F(AideTest, FrameHasItsTitleMenuBarAndWindowMenu) {
    EXPECT_EQ(plat::text(frame), "Corvane Inkwright 10");
    const plat::MenuId bar = plat::menuOf(frame);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(plat::menuItemCount(bar), 8);
    EXPECT_EQ(GetInstalledMenuBar(), aide->GetMenu());
    // The argument picks the suffix of the title; the frame itself was created with the plain one.
    EXPECT_EQ(FrameTitle(1), "Corvane Inkwright 10J");
    EXPECT_EQ(FrameTitle(2), "Corvane Inkwright 10CT");
    EXPECT_EQ(FrameTitle(3), "Corvane Inkwright 10SC");
    EXPECT_EQ(FrameTitle(4), "Corvane Inkwright 10K");
    const MMItem* quit = aide->GetMenu()->FindItem(303);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->GetKind(), kMenuItemCommand) << "bound to the responder chain";
    // Id 294 is neither in the menu nor in the accelerators of the module text, so this item
    // cannot come from the resources.
    const MMItem* accelOnly = aide->GetMenu()->FindItem(294);
    ASSERT_NE(accelOnly, nullptr);
    EXPECT_EQ(accelOnly->GetKind(), kMenuItemAccelerator) << "a command the menu does not hold";
}

TEST_F(AideTest, CommandSwitchKeysOnTheItemOrTheGroupCommand) {
    // The answer says whether the switch knows the id and nothing about the handler's success.
    for (int32_t id : {257, 258, 292, 293, 303, 396, 402, 479, 568, 821, 828})
        EXPECT_TRUE(aide->DoCommand(id, nullptr, false, 1)) << id;
    // The refused ids lie inside the range as well as around it: 259 and 301 sit between accepted
    // ones, so a simple range check would not pass.
    for (int32_t id : {256, 259, 301, 829, 10500})
        EXPECT_FALSE(aide->DoCommand(id, nullptr, false, 1)) << id;
    // The third argument decides which id counts. When true it is the last one, here the known
    // 402; when false it is the first. The next line swaps the two, and the unknown 5000 is
    // refused.
    EXPECT_TRUE(aide->DoCommand(5000, nullptr, true, 402)) << "grouped: the command id";
    EXPECT_FALSE(aide->DoCommand(402, nullptr, true, 5000));
}

TEST_F(AideTest, AFailingHandlerIsQueuedAndTheCommandHandled) {
    // Emptied first, so that the count of one below can only be the error raised by the hook.
    ClearPendingErrors();
    SetNewDocumentHook([] { Raise(74, 9); });
    EXPECT_TRUE(aide->DoCommand(293, nullptr, false, 1));
    // The hook outlives the test unless it is taken out, and each later new-document command would
    // raise again.
    SetNewDocumentHook(nullptr);
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 74);
    ClearPendingErrors();
}

TEST_F(AideTest, MenuCommandsReachTheSwitchThroughTheFrame) {
    bool made = false;
    // The hook is a lambda without captures, which can reach a static variable but not the local
    // one. The pointer leads it to the local flag, so the hook must be gone before this test
    // returns.
    static bool* flag = nullptr;
    flag = &made;
    SetNewDocumentHook([] { *flag = true; });
    plat::send(frame, plat::Ev::Command, 293, 293, 0);
    SetNewDocumentHook(nullptr);
    EXPECT_TRUE(made);
    // Only the change is compared, since the check mark's first state depends on how the panels
    // start out.
    const bool before = plat::menuState(plat::menuOf(frame), 292, plat::MF_BYCOMMAND) & plat::MF_CHECKED;
    plat::send(frame, plat::Ev::Command, 292, 292, 0);
    EXPECT_NE(bool(plat::menuState(plat::menuOf(frame), 292, plat::MF_BYCOMMAND) & plat::MF_CHECKED), before);
}

TEST_F(AideTest, StatusTextsComeFromTwoLists) {
    // Two lists cover two ranges of ids. In the first the entry number is the id less 256, so 257
    // reads entry 1 and 346 entry 90; in the second it is the id less 387, so 388 reads entry 1.
    // An id between or outside the ranges, or without an entry, gives an empty text.
    const struct {
        int32_t id;
        const char* text;
    } cases[] = {
        {256, ""}, {257, "About"}, {346, "Last of the first list"}, {347, ""}, {387, ""},
        {388, "First window command"}, {829, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuItemStatusText(c.id), c.text) << c.id;
}

TEST_F(AideTest, ACloseDuringACloseIsNotCarriedOut) {
    // Setting the flag by hand puts the program in the middle of a close without running one. It
    // is shared state, so it is cleared again at the end.
    SetApplicationClosing(true);
    plat::send(frame, plat::Ev::Close, 0, 0, 0);
    EXPECT_TRUE(plat::isWindow(frame));
    plat::Event e;
    // The range from Quit to Quit looks for that one kind of event and passes over others that may
    // be waiting.
    EXPECT_FALSE(plat::peekEvent(e, 0, plat::Ev::Quit, plat::Ev::Quit, false)) << "no quit was posted";
    SetApplicationClosing(false);
}

TEST_F(AideTest, RunAppliesOnlyALargeEnoughStoredFrameAndOffersTheMovieOnce) {
    RegisterPref("SaveWindowSizeNLoc", "Yes");
    RegisterPref("ShowWelcomeMovie", "Yes");
    // Both limits are exclusive: the width must be above 300 and the height above 150. The first
    // case is one over each, the second fails by its width alone and the third by its height
    // alone.
    const struct {
        plat::Rect stored;
        bool applied;
    } cases[] = {
        {{10, 20, 10 + 301, 20 + 151}, true},
        {{10, 20, 10 + 300, 20 + 400}, false},
        {{10, 20, 10 + 500, 20 + 150}, false},
    };
    for (const auto& c : cases) {
        // Each round starts from 640 by 480, which is none of the stored sizes, so a frame left
        // alone can be told from one that was resized.
        plat::setPos(frame, 0, {0, 0, 640, 480}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        WriteWindowPlacementPref(kFramePlacementClass, c.stored, false, false, kPlacementRect);
        const plat::Rect before = plat::windowRect(frame);
        // The quit is waiting before Run begins, so its event loop ends; without it Run would go
        // on waiting for events.
        plat::postQuit(0);
        aide->Run(plat::SW_HIDE);
        const plat::Rect after = plat::windowRect(frame);
        if (c.applied) {
            EXPECT_EQ(after.left, c.stored.left);
            EXPECT_EQ(after.width(), 301);
            EXPECT_EQ(after.height(), 151);
        } else {
            EXPECT_EQ(after.width(), before.width()) << c.stored.width() << "x" << c.stored.height();
            EXPECT_EQ(after.height(), before.height());
        }
        // The preference was set to yes once, before the loop. The first run turns it off, and it
        // has to stay off in the later ones.
        EXPECT_FALSE(GetPrefBool("ShowWelcomeMovie"));
    }
}

}  // namespace

#include "platform/session.h"

namespace {

TEST_F(AideTest, TheEndOfTheSessionQuitsThroughTheCloseSequence) {
    // SetUp creates the frame hidden, so it is shown first; otherwise finding it invisible
    // afterwards would prove nothing.
    plat::show(frame, plat::SW_SHOW);
    EXPECT_TRUE(plat::endSession(frame)) << "nothing refuses without documents";
    plat::Event e;
    EXPECT_TRUE(plat::peekEvent(e, 0, plat::Ev::Quit, plat::Ev::Quit, true)) << "the program quits";
    EXPECT_FALSE(plat::isVisible(frame));
    // The flag must be down again once the sequence is over, because a close that arrives while it
    // is up is ignored.
    EXPECT_FALSE(IsApplicationClosing());
    EXPECT_TRUE(plat::endSession(0)) << "no window: nothing to ask";
}

}  // namespace
