// Context help: help.map read line by line (ids of 32 bits, lines without a
// separator or terminator skipped), the one-line context page with its
// percent-encoded file address, topics shown with id 0 standing in, help
// mode (the help cursor, commands 257 to 424 enabled and restored), F1 and
// Shift+F1, and the dialogs' F1 through the message filter.
#include "tests/support/FrameworkSupport.h"

#include <filesystem>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/IWHelp.h"
#include "platform/menu.h"
#include "platform/sys.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

// Checks context help from the parsing of help.map up to the hook that turns keys, commands and
// idle events into help actions. The first tests call plain functions for the map, the command
// contexts and the page text. The fixture tests need CreateHelp before any event goes in; they
// then feed events to HelpHookMessage or the message filter and look at the help mode, the menu,
// the message queue, the context page on disk and the paths caught by the open-file hook. A topic
// travels from command to context id, then through the map to a file path.
TEST(HelpMapTest, LinesMapIdsToTopicPaths) {
    struct Case {
        const char* label;
        std::string bytes;
        iw::HelpMap expected;
    };
    // The limits matter because ids are 32 bits wide: 4294967308 is 2^32 + 12 and would turn into
    // id 12 if it were cut down, and 2147483648 is one past the largest. In the second case two
    // blanks separate id and path, a tab ends the first path and a blank the second.
    const std::vector<Case> cases = {
        {"tab, path, bar", "12\ttools\\pen.htm|", {{12, "tools\\pen.htm"}}},
        {"blanks and a tab terminator, CR LF lines", "1  a.htm\tA\r\n2\tb.htm \r\n", {{1, "a.htm"}, {2, "b.htm"}}},
        {"a later line replaces", "7 first.htm|\r7 second.htm|\r", {{7, "second.htm"}}},
        {"line feeds alone end lines too", "3 c.htm|\n4 d.htm|\n", {{3, "c.htm"}, {4, "d.htm"}}},
        {"negative and signed ids", "-5 neg.htm|\r+6 pos.htm|\r", {{-5, "neg.htm"}, {6, "pos.htm"}}},
        {"an id beyond 32 bits is skipped", "4294967308 big.htm|\r8 ok.htm|\r", {{8, "ok.htm"}}},
        {"an id that is not a number is skipped", "x12 a.htm|\r12x b.htm|\r", {}},
        {"no separator after the id", "12\r\n", {}},
        {"no terminator after the path", "12 tools\\pen.htm", {}},
        {"an empty last line", "9 z.htm|\r\n\r\n", {{9, "z.htm"}}},
        {"the largest and smallest ids", "2147483647 max.htm|\r-2147483648 min.htm|\r2147483648 over.htm|",
         {{2147483647, "max.htm"}, {INT32_MIN, "min.htm"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iw::ParseHelpMap(c.bytes), c.expected) << c.label;
}

TEST(HelpMapTest, CommandsMapToTheirContexts) {
    // Groups of commands share one context, such as 315, 318 and 330 with 316, while 319 shows
    // that a command in between keeps its own number. A command with no entry is its own context,
    // as 300 and 446 are; 402 leads to the contents, context 0.
    const std::pair<int32_t, int32_t> cases[] = {
        {266, 115}, {298, 133}, {315, 316}, {318, 316}, {330, 316}, {338, 147}, {541, 147}, {701, 147},
        {402, 0},   {432, 433}, {445, 433}, {454, 455}, {593, 455}, {792, 100}, {828, 1},   {300, 300},
        {446, 446}, {319, 319},
    };
    for (auto [command, context] : cases)
        EXPECT_EQ(iw::HelpContextForCommand(command), context) << "command " << command;
}

TEST(HelpMapTest, ThePageIsTheOneLineFormatWithAnEncodedAddress) {
    const std::string format = iw::ContextPageText("%s");
    // "%s" itself is encoded: the format is the page with the address put
    // back in its place.
    std::string page = format;
    // "%25s" is four characters long. If it were absent, find would return npos and replace would
    // throw, which also fails the test.
    page.replace(page.find("%25s"), 4, "%s");
    // The length is counted with the two characters "%s" standing for the address, so any change
    // to the fixed text that alters its length shows here.
    EXPECT_EQ(page.size(), 188u);
    EXPECT_EQ(page.rfind("<html><head><title>context setter</title><script language=", 0), 0u);
    EXPECT_NE(page.find("parent.right.location=\"file:///%s\";"), std::string::npos);
    EXPECT_NE(page.find("onLoad=\"setContext()\""), std::string::npos);
    EXPECT_EQ(page.find('\n'), std::string::npos);

    struct Case {
        std::string path, address;
    };
    const Case cases[] = {
        {"/opt/iw/Help/tools\\pen.htm", "file:///opt/iw/Help/tools/pen.htm"},
        {"/my help/\"q\".htm", "file:///my%20help/%22q%22.htm"},
        {"/a/b#c?d%e.htm", "file:///a/b%23c%3Fd%25e.htm"},
        {"/caf\xc3\xa9.htm", "file:///caf%C3%A9.htm"},
    };
    // The quotation marks belong to the search, so the address must match from end to end and not
    // just as part of a longer one.
    for (const Case& c : cases)
        EXPECT_NE(iw::ContextPageText(c.path).find("\"" + c.address + "\""), std::string::npos) << c.path;
}

class IWHelpTest : public FrameworkTest {
protected:
    // The language libraries are loaded before the base fixture starts and freed after it has shut
    // down, so they are there for the whole life of the frame.
    void SetUp() override {
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        FrameworkTest::SetUp();
        iw::InstallLanguageStrings();
        opened.clear();
        // The hook records the path and reports success in place of a viewer. It captures this
        // fixture, so TearDown must take it out before the fixture goes.
        plat::testing::setOpenFileHook([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        // A page left by an earlier run would make a test pass without anything being written. The
        // error code form of remove does not throw.
        page = iw::GetAppFolderPath(iw::kContextPageFolder) / iw::kContextPageFile;
        fs::remove(page, ec);
    }
    // Help is released while the frame still exists. The Shift key is let go here as well, since a
    // failed assertion can leave a test early.
    void TearDown() override {
        iw::ReleaseHelp();
        plat::testing::setOpenFileHook({});
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
    // A missing file reads as empty text, so the caller's search fails with a message instead of
    // an exception.
    static std::string PageText(const fs::path& p) { return plat::readFile(p).value_or(""); }
    // A menu bar on the frame with the items the help mode touches.
    void GiveFrameAMenu() {
        plat::MenuId bar = plat::createMenu();
        plat::MenuId popup = plat::createPopupMenu();
        plat::appendMenu(popup, plat::MF_STRING, 298, "Preferences");
        plat::appendMenu(popup, plat::MF_STRING, 294, "Open");
        plat::appendMenu(popup, plat::MF_STRING, 402, "Help Contents");
        plat::appendMenu(bar, plat::MF_POPUP, uintptr_t(popup), "Edit");
        plat::setMenu(frame, bar);
        // 298 starts greyed and 294 enabled, so a test can tell restored states from items that
        // were all set alike. The item sits in the popup, but MF_BYCOMMAND finds it through the
        // bar.
        plat::enableMenuItem(bar, 298, plat::MF_BYCOMMAND | plat::MF_GRAYED);
        menu = bar;
    }
    // Calls the hook directly, without the queue, so its effects are complete on return. The
    // result is dropped; tests that need it build the event themselves.
    static void Send(plat::WindowId w, plat::Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam = 0) {
        plat::Event e;
        e.window = w;
        e.kind = kind;
        e.code = code;
        e.wparam = wparam;
        e.lparam = lparam;
        iw::HelpHookMessage(e, false);
    }
    // Takes User events off the window's queue until one has the wanted code. Those passed over
    // are lost, so when several messages are expected they must be asked for in the order they
    // were posted.
    bool Posted(plat::WindowId w, uint32_t code, uintptr_t* wparam = nullptr) {
        plat::Event e;
        while (plat::peekEvent(e, w, plat::Ev::User, plat::Ev::User, true))
            if (e.code == code) {
                if (wparam)
                    *wparam = e.wparam;
                return true;
            }
        return false;
    }
    std::vector<std::string> opened;
    fs::path page;
    std::error_code ec;
    plat::MenuId menu = 0;
};

TEST_F(IWHelpTest, TheShippedMapIsReadAndATopicIsWrittenAsTheContextPage) {
    // GetHelp returns the object that CreateHelp makes, so this call comes first in each fixture
    // test.
    iw::CreateHelp(frame);
    iw::IWHelp* help = iw::GetHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetClassId(), 468);
    // Asserted before the lookup, because at() throws on a missing id.
    ASSERT_EQ(help->Map().count(12), 1u) << "help.map of the language folder";
    EXPECT_EQ(help->Map().at(12), "tools\\pen.htm");

    struct Case {
        const char* label;
        int32_t id;
        const char* topic;
    };
    const Case cases[] = {
        {"an id of the map", 12, "tools/pen.htm"},
        {"an unknown id shows id 0", 4711, "contents.htm"},
        {"the contents", 0, "contents.htm"},
    };
    const fs::path helpFolder = iw::GetAppFolderPath(iw::kHelpFilesFolder);
    for (const Case& c : cases) {
        // Both traces of the previous topic are removed, so each case has to write the page and
        // open the viewer itself.
        opened.clear();
        fs::remove(page, ec);
        iw::ShowHelpTopic(c.id);
        const std::string text = PageText(page);
        const std::string address = "file://" + (helpFolder / c.topic).string();
        EXPECT_NE(text.find("\"" + address + "\""), std::string::npos) << c.label << ": " << text;
        ASSERT_EQ(opened.size(), 1u) << c.label;
        EXPECT_EQ(opened[0], (helpFolder / c.topic).string()) << c.label << ": the viewer gets the topic";
    }
    // Neither the id nor id 0 in the map: nothing is written or opened.
    help->SetMap({{12, "tools\\pen.htm"}});
    opened.clear();
    fs::remove(page, ec);
    iw::ShowHelpTopic(4711);
    EXPECT_FALSE(fs::exists(page));
    EXPECT_TRUE(opened.empty());
}

TEST_F(IWHelpTest, ShiftF1EntersHelpModeWhereADisabledCommandShowsItsHelpAndEscapeLeaves) {
    GiveFrameAMenu();
    iw::CreateHelp(frame);
    iw::IWHelp* help = iw::GetHelp();
    help->SetMap({{0, "contents.htm"}, {133, "commands\\preferences.htm"}});
    const plat::CursorId arrow = plat::loadCursor(plat::IDC_ARROW);
    // Sets a known cursor, so that its return after help mode can be compared.
    plat::setCursor(arrow);

    // F1 alone asks the window for its help.
    Send(frame, plat::Ev::KeyDown, plat::VK_F1, plat::VK_F1);
    EXPECT_FALSE(iw::IsHelpMode());
    EXPECT_TRUE(Posted(frame, iw::kShowWindowHelpMessage));

    plat::testing::setAsyncKey(plat::VK_SHIFT, true);
    Send(frame, plat::Ev::KeyDown, plat::VK_F1, plat::VK_F1);
    // Shift is needed just while the hook handles F1, which reads it from the key state and not
    // from the event.
    plat::testing::setAsyncKey(plat::VK_SHIFT, false);
    ASSERT_TRUE(iw::IsHelpMode());
    EXPECT_EQ(plat::cursor(), plat::loadCursor(plat::IDC_HELP));
    EXPECT_EQ(plat::menuState(menu, 298, plat::MF_BYCOMMAND) & plat::MF_GRAYED, 0u) << "enabled for help";

    // Command 298 has context 133, which this test's map leads to commands\preferences.htm. The
    // hook takes the command for help although the item was greyed before.
    Send(frame, plat::Ev::Command, 298, 298);
    EXPECT_FALSE(iw::IsHelpMode()) << "a shown topic ends help mode";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]).filename(), "preferences.htm") << "298 has context 133";
    EXPECT_NE(plat::menuState(menu, 298, plat::MF_BYCOMMAND) & plat::MF_GRAYED, 0u) << "greyed again";
    // 294 was enabled before help mode and must be so afterwards: each item gets back its own
    // state.
    EXPECT_EQ(plat::menuState(menu, 294, plat::MF_BYCOMMAND) & plat::MF_GRAYED, 0u);
    EXPECT_EQ(plat::cursor(), arrow) << "the cursor from before help mode";

    // Command 472 enters, Escape leaves without a topic.
    opened.clear();
    // The command is a second way into help mode beside Shift+F1, and needs no key state.
    Send(frame, plat::Ev::Command, iw::kHelpModeCommand, iw::kHelpModeCommand);
    ASSERT_TRUE(iw::IsHelpMode());
    // In help mode a click asks the window for its help.
    Send(frame, plat::Ev::ButtonDown, plat::VK_LBUTTON, 0);
    uintptr_t wparam = 0;
    EXPECT_TRUE(Posted(frame, iw::kShowWindowHelpMessage, &wparam));
    EXPECT_EQ(wparam, 513u);
    Send(frame, plat::Ev::KeyDown, plat::VK_ESCAPE, plat::VK_ESCAPE);
    EXPECT_FALSE(iw::IsHelpMode());
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(plat::menuState(menu, 298, plat::MF_BYCOMMAND) & plat::MF_GRAYED, 0u);

    // Outside help mode 402 shows context 0; other commands pass.
    Send(frame, plat::Ev::Command, 402, 402);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]).filename(), "contents.htm");
    plat::Event e;
    e.window = frame;
    e.kind = plat::Ev::Command;
    e.code = 294;
    e.wparam = 294;
    // False hands the command on to normal handling.
    EXPECT_FALSE(iw::HelpHookMessage(e, false));
}

TEST_F(IWHelpTest, F1InADialogsControlPostsTheHelpRequestToTheDialog) {
    iw::CreateHelp(frame);
    plat::CreateSpec spec;
    spec.cls = "STATIC";
    spec.style = plat::WS_POPUP;
    spec.parent = frame;
    spec.rect = {100, 100, 300, 200};
    // The event will name the child control, while the request is expected at this popup, so the
    // filter has to go from the control up to its dialog.
    const plat::WindowId dialog = plat::create(spec);
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    spec.parent = dialog;
    spec.rect = {5, 5, 60, 25};
    spec.id = 1001;
    const plat::WindowId control = plat::create(spec);
    struct Case {
        const char* label;
        uint32_t vk;
        bool ctrl;
        bool swallowed;
        uint32_t posted;
    };
    const Case cases[] = {
        {"F1", plat::VK_F1, false, true, iw::kShowWindowHelpMessage},
        {"Ctrl+Tab", plat::VK_TAB, true, true, iw::kNextAppWindowMessage},
        {"Tab", plat::VK_TAB, false, false, 0},
        {"A", 'A', false, false, 0},
    };
    for (const Case& c : cases) {
        // The filter takes Ctrl from the key state, as the event has no field set for it here. It
        // is released right after the call so that the next case starts clean.
        plat::testing::setAsyncKey(plat::VK_CONTROL, c.ctrl);
        plat::Event e;
        e.window = control;
        e.kind = plat::Ev::KeyDown;
        e.code = c.vk;
        e.wparam = c.vk;
        EXPECT_EQ(plat::callMessageFilter(e, plat::MSGF_DIALOGBOX), c.swallowed) << c.label;
        plat::testing::setAsyncKey(plat::VK_CONTROL, false);
        // A posted value of 0 marks keys that leave no message to look for.
        if (c.posted) {
            EXPECT_TRUE(Posted(dialog, c.posted)) << c.label << ": posted to the dialog";
        }
        EXPECT_FALSE(Posted(control, iw::kShowWindowHelpMessage)) << c.label;
    }
    // Menus are passed over.
    plat::Event e;
    e.window = control;
    e.kind = plat::Ev::KeyDown;
    e.code = e.wparam = plat::VK_F1;
    EXPECT_FALSE(plat::callMessageFilter(e, plat::MSGF_MENU));
}

}  // namespace
}  // namespace fwtest

namespace fwtest {
namespace {

// F1 held while a menu is open starts help mode and chooses the highlighted
// item (a Return key press for the menu's owner), so that its help shows.
TEST_F(IWHelpTest, F1HeldOnAMenuEntersHelpModeAndChoosesTheItem) {
    GiveFrameAMenu();
    iw::CreateHelp(frame);
    Send(frame, plat::Ev::EnterIdle, 0, plat::MSGF_MENU, intptr_t(frame));
    EXPECT_FALSE(iw::IsHelpMode()) << "F1 not held";
    plat::testing::setAsyncKey(plat::VK_F1, true);
    Send(frame, plat::Ev::EnterIdle, 0, plat::MSGF_MENU, intptr_t(frame));
    plat::testing::setAsyncKey(plat::VK_F1, false);
    EXPECT_TRUE(iw::IsHelpMode());
    plat::Event e;
    bool returnPosted = false;
    // Empties the queue of key presses and remembers whether one of them was Return, wherever it
    // came in the order.
    while (plat::peekEvent(e, frame, plat::Ev::KeyDown, plat::Ev::KeyDown, true))
        returnPosted = returnPosted || e.wparam == plat::VK_RETURN;
    EXPECT_TRUE(returnPosted);
    // No topic was shown to end help mode, so it is left by hand before the fixture is taken down.
    iw::LeaveHelpMode();
}

// A modal dialog of the frame holds the main loop: the application's idle
// pass asked for meanwhile runs when the dialog's loop goes idle, once; the
// menus' idle step is left to the main loop (the frame's "idle updates"
// stay on, so that document windows keep painting).
int gIdlePasses = 0;

TEST_F(IWHelpTest, TheIdlePassAskedForRunsUnderTheFramesModalDialog) {
    iw::CreateHelp(frame);
    iw::SetCurrentAide(app);
    iw::AppObjectHooks hooks;
    // Stands in for the application's idle pass. It captures nothing, so the count is kept in a
    // variable outside the test.
    hooks.idle = [] {
        ++gIdlePasses;
        iw::ClearPendingErrors();
    };
    iw::SetAppObjectHooks(hooks);
    gIdlePasses = 0;
    // This flag is the menus' idle step. It is set before the events and checked after them, to
    // show that a pass run under the dialog does not use it up.
    app->SetNeedsIdle(true);
    Send(frame, plat::Ev::EnterIdle, 0, plat::MSGF_DIALOGBOX, 0);
    EXPECT_EQ(gIdlePasses, 0) << "no pass asked for";
    iw::RequestIdleUpdate();
    Send(frame, plat::Ev::EnterIdle, 0, plat::MSGF_DIALOGBOX, 0);
    EXPECT_EQ(gIdlePasses, 1);
    Send(frame, plat::Ev::EnterIdle, 0, plat::MSGF_DIALOGBOX, 0);
    EXPECT_EQ(gIdlePasses, 1) << "once";
    EXPECT_TRUE(app->NeedsIdle());
    // Asks for a pass again, so that its absence below is due to the other window and not to a
    // lack of requests.
    iw::RequestIdleUpdate();
    plat::CreateSpec spec;
    spec.cls = "STATIC";
    spec.style = plat::WS_POPUP;
    spec.parent = frame;
    const plat::WindowId other = plat::create(spec);
    Send(other, plat::Ev::EnterIdle, 0, plat::MSGF_DIALOGBOX, 0);
    EXPECT_EQ(gIdlePasses, 1) << "not the frame's own loop";
    plat::destroy(other);
    // The last request was not served. The error state, the hooks and the current aide are global,
    // so they are put back for later tests.
    iw::ClearPendingErrors();
    iw::SetAppObjectHooks(iw::AppObjectHooks{});
    iw::SetCurrentAide(nullptr);
}

// The system's next- and previous-window commands move between the
// application's windows; with Alt held they are left to the system.
TEST_F(IWHelpTest, NextAndPreviousWindowCommandsAreTakenUnlessAltIsHeld) {
    iw::CreateHelp(frame);
    struct Case {
        const char* label;
        uint32_t command;
        bool alt;
        bool taken;
    } cases[] = {
        {"next window", plat::SC_NEXTWINDOW, false, true},
        {"previous window", plat::SC_PREVWINDOW, false, true},
        {"next window with Alt", plat::SC_NEXTWINDOW, true, false},
        {"move", plat::SC_MOVE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // VK_MENU is the Alt key. The hook reads it from the key state, since the event is the
        // same with and without Alt.
        plat::testing::setAsyncKey(plat::VK_MENU, c.alt);
        plat::Event e;
        e.window = frame;
        e.kind = plat::Ev::SysCommand;
        e.code = c.command;
        e.wparam = c.command;
        EXPECT_EQ(iw::HelpHookMessage(e, false), c.taken);
    }
    // The last case already releases Alt; this keeps the state clear if the table's order changes.
    plat::testing::setAsyncKey(plat::VK_MENU, false);
}

}  // namespace
}  // namespace fwtest
