// The application aide: its frame title and menu bar from the resources,
// the command switch, the status texts, the close request while one runs,
// and the run's use of the stored frame placement and the welcome movie.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Db/EditHelpers.h"
#include "Win/Framework/Alerts.h"
#include "Win/Shell/ClipboardOwner.h"
#include "Core/Render/DrawPort.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/IWHelp.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "panel-library/ControlBar.h"
#include "panel-library/ToolBarMessages.h"
#include "Win/Framework/StatusText.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MWindow.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "Core/Object/UserAbort.h"
#include "platform/resources.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace {

using namespace iw;

// The resource script that SetUp parses for the aide's tests. It has seven popups, the number the
// menu bar test counts, with the window menu last and Listed Window in the popup before it, where
// Choose looks for them. Entries of a string list are numbered from 1 unless a number is given, so
// "Last of the first list" is entry 90 of list 25070. Changing a position or a number here changes
// what the tests below must expect.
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
  popup "G"
    item 347 "Listed &Window"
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

// The alert, the wait window and their texts, for the tests that answer
// alerts, and the standard names a new document asks for.
constexpr char kAideAlertModule[] = R"(
dialog 20305 "Alert" rect 0 0 260 82 font "MS Shell Dlg" 8 style WS_POPUP|WS_CAPTION|DS_MODALFRAME
  control 101 STATIC "" rect 10 10 20 20 style WS_CHILD|WS_VISIBLE|SS_ICON
  control 102 STATIC "" rect 40 10 210 44 style WS_CHILD|WS_VISIBLE|SS_LEFT
  control 103 BUTTON "" rect 46 60 60 14 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_PUSHBUTTON
  control 104 BUTTON "" rect 116 60 60 14 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_PUSHBUTTON
  control 105 BUTTON "" rect 186 60 60 14 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_PUSHBUTTON
end
dialog 20306 "" rect 0 0 200 40 font "MS Shell Dlg" 8 style WS_POPUP|WS_BORDER
  control 102 STATIC "" rect 10 10 180 20 style WS_CHILD|WS_VISIBLE|SS_LEFT
end
stringlist 20804
  "Yes"
  "No"
  "OK"
  "Cancel"
end
stringlist 20809
  12 "Keep the clipboard?"
end
stringlist 20803
  "On \"%s\": %s"
  "Failed: %s"
end
stringlist 20805
  "Unknown error."
end
stringlist 20807
  8 "Out of memory."
end
stringlist 20163
  "Black"
end
stringlist 20806
  "the operation"
end
stringlist 20811
  "system context"
end
stringlist 20810
  16 "System error."
end
stringlist 20813
  "Wait"
  "Keeping the clipboard..."
end
)";


// Builds a fresh aide with a hidden frame for each test and takes both down again. Derived
// fixtures change two steps through virtual methods: ModuleAdditions appends more resource text,
// and MakeAide supplies another aide. Both are called from SetUp and not from a constructor, so
// the overrides take effect.
class AideTest : public ::testing::Test {
protected:
    // The platform layer is started once for the whole suite, while windows, runtime and resources
    // are reset around each test.
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        auto module = std::make_unique<plat::Module>();
        std::string error;
        // The additions are joined to the base text before parsing, so a derived fixture gets one
        // module holding both. A syntax error in either part stops SetUp here and prints the
        // parser's message.
        ASSERT_TRUE(module->parse(std::string(kAideModule) + ModuleAdditions(), "aide-test.iwr", {}, &error))
            << error;
        // The module has to be in place before the aide is made, because the frame's menu bar is
        // built from it.
        SetLanguageModule(std::move(module));
        InstallLanguageStrings();
        InstallFrameworkStartUp();
        StartUpModules();
        aide = MakeAide();
        frame = aide->GetFrameWindow();
    }
    virtual IwAppAide* MakeAide() { return NewAppAide(plat::SW_HIDE); }
    void TearDown() override {
        // A test may already have destroyed the frame, so its handle is checked first. The
        // language module is taken away last, after the aide, the windows and the runtime that may
        // still use its texts.
        if (plat::isWindow(frame))
            plat::destroy(frame);
        aide->Delete();
        plat::testing::resetWindows();
        Runtime::Get().Reset();
        SetLanguageModule(nullptr);
    }
    virtual std::string ModuleAdditions() const { return {}; }
    IwAppAide* aide = nullptr;
    plat::WindowId frame = 0;
};

// The aide with alerts that can show (and are answered by the tests).
class AideAlertTest : public AideTest {
protected:
    std::string ModuleAdditions() const override { return kAideAlertModule; }
};

// The menu bar is checked from both sides: the platform's menu on the frame and the menu object
// that the aide holds. FrameTitle is also asked for the numbers 1 to 4, each of which adds its own
// suffix to the plain title.
TEST_F(AideTest, FrameHasItsTitleMenuBarAndWindowMenu) {
    EXPECT_EQ(plat::text(frame), "Corvane Inkwright 10");
    const plat::MenuId bar = plat::menuOf(frame);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(plat::menuItemCount(bar), 7);
    EXPECT_EQ(GetInstalledMenuBar(), aide->GetMenu());
    EXPECT_EQ(FrameTitle(1), "Corvane Inkwright 10J");
    EXPECT_EQ(FrameTitle(2), "Corvane Inkwright 10CT");
    EXPECT_EQ(FrameTitle(3), "Corvane Inkwright 10SC");
    EXPECT_EQ(FrameTitle(4), "Corvane Inkwright 10K");
    const MMItem* quit = aide->GetMenu()->FindItem(303);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->GetKind(), kMenuItemCommand) << "bound to the responder chain";
    // Command 294 stands nowhere in the menu text above, yet FindItem must return an entry for it.
    // Its kind tells it apart from 303, which the File menu does hold.
    const MMItem* accelOnly = aide->GetMenu()->FindItem(294);
    ASSERT_NE(accelOnly, nullptr);
    EXPECT_EQ(accelOnly->GetKind(), kMenuItemAccelerator) << "a command the menu does not hold";
}

// With the third argument false, the first argument selects the command. With it true, the fourth
// one does: 5000 with 397 is handled as 397, while the swapped pair asks for 5000 and is refused.
TEST_F(AideTest, CommandSwitchKeysOnTheItemOrTheGroupCommand) {
    for (int32_t id : {257, 258, 292, 293, 303, 396, 568})
        EXPECT_TRUE(aide->DoCommand(id, nullptr, false, 1)) << id;
    for (int32_t id : {256, 259, 301, 829, 10500})
        EXPECT_FALSE(aide->DoCommand(id, nullptr, false, 1)) << id;
    EXPECT_TRUE(aide->DoCommand(5000, nullptr, true, 397)) << "grouped: the command id";
    EXPECT_FALSE(aide->DoCommand(397, nullptr, true, 5000));
}

// The commands of services the program does not have yet (panels and
// inspectors, help and its movies) go unhandled instead of doing nothing
// as handled, and the switch answers the same when it is only asked. Edit >
// Preferences... (298) has its sheet, Collect for Output... (677) its run,
// Help > Welcome Centre... (576) its screens, Xtras > Xtras Manager...
// (518) its dialog.
TEST_F(AideTest, CommandsWithoutTheirServiceAreNotHandled) {
    // CanObeyCommand only asks and DoCommand carries out, so most commands here are just asked
    // about. The two without a service, 479 and 821, are tried both ways, since a menu that offers
    // what the switch then refuses would mislead the user.
    EXPECT_TRUE(aide->CanObeyCommand(518, false, 1));
    for (int32_t id : {479, 821}) {
        EXPECT_FALSE(aide->DoCommand(id, nullptr, false, 1)) << id;
        EXPECT_FALSE(aide->CanObeyCommand(id, false, 1)) << id;
    }
    // Window > Colors (267) and Window > Layers (346) open their panels.
    for (int32_t id : {257, 267, 293, 298, 303, 346, 397, 576, 677})
        EXPECT_TRUE(aide->CanObeyCommand(id, false, 1)) << id;
    // Help has its service: the help for the current window, the help mode.
    for (int32_t id : {471, 472, 473})
        EXPECT_TRUE(aide->CanObeyCommand(id, false, 1)) << id;
    EXPECT_TRUE(aide->CanObeyCommand(5000, true, 293)) << "grouped: the command id";
}

// Help > Help Contents (402) and the first steps (828) open a topic of the
// shipped help in the desktop's browser: offered only while the help names
// a topic that exists and xdg-open is there to open it; chosen, the topic's
// path is handed over as one argument.
TEST_F(AideTest, TheHelpContentsAreOfferedOnlyWhenTheyCanBeShown) {
    // The process id in the name keeps parallel test runs apart, and removing the directory first
    // clears what an earlier run with the same id may have left. The space in the topic's file
    // name shows whether the path stays whole when it is handed over.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("iw-aide-help-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "bin");
    const std::filesystem::path topic = dir / "contents page.htm";
    plat::writeFileAtomic(topic, "<html><body>Contents</body></html>");
    const char* oldPath = std::getenv("PATH");
    // The value is copied because the pointer from getenv may no longer be valid after the setenv
    // below.
    const std::string savedPath = oldPath ? oldPath : "";
    // A PATH without xdg-open.
    ::setenv("PATH", (dir / "bin").c_str(), 1);
    for (int32_t id : {402, 828})
        EXPECT_FALSE(aide->CanObeyCommand(id, false, 1)) << id << " without a help object";
    CreateHelp(frame);
    ASSERT_NE(GetHelp(), nullptr);
    // Topic 0 belongs to command 402 and topic 1 to command 828. The first names a file that
    // exists and the second one that doesn't, so the two commands can be told apart once something
    // can open them.
    GetHelp()->SetMap({{0, topic.string()}, {1, (dir / "missing.htm").string()}});
    for (int32_t id : {402, 828})
        EXPECT_FALSE(aide->CanObeyCommand(id, false, 1)) << id << " without xdg-open";
    // With a program to open it: the contents are offered, the first steps
    // (a topic without its file) are not.
    std::vector<std::string> opened;
    // The hook stands in for the desktop's opener: while it is set, 402 is offered although PATH
    // still has no xdg-open. It holds a reference to the local vector, so it is removed before the
    // test ends.
    plat::testing::setOpenFileHook([&opened](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    EXPECT_TRUE(aide->CanObeyCommand(402, false, 1));
    EXPECT_FALSE(aide->CanObeyCommand(828, false, 1)) << "its topic's file is missing";
    EXPECT_TRUE(aide->DoCommand(402, nullptr, false, 1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], topic.string());
    plat::testing::setOpenFileHook(nullptr);
    // An executable xdg-open on PATH is enough to offer them.
    const std::filesystem::path opener = dir / "bin" / "xdg-open";
    // Writing the file is not enough, as a program needs the execute permission to count as an
    // opener. The command is only asked about after this, so the script is not run by the check.
    plat::writeFileAtomic(opener, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    EXPECT_TRUE(aide->CanObeyCommand(402, false, 1));
    ::setenv("PATH", savedPath.c_str(), 1);
    ReleaseHelp();
    std::filesystem::remove_all(dir);
}

// An error raised inside a command does not come out of DoCommand. The command still counts as
// handled, and the error waits in the pending queue with its code, here 74. The queue is cleared
// before and after, so the count of 1 belongs to this test alone.
TEST_F(AideTest, AFailingHandlerIsQueuedAndTheCommandHandled) {
    ClearPendingErrors();
    SetNewDocumentHookForTesting([] { Raise(74, 9); });
    EXPECT_TRUE(aide->DoCommand(293, nullptr, false, 1));
    SetNewDocumentHookForTesting(nullptr);
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 74);
    ClearPendingErrors();
}

TEST_F(AideTest, MenuCommandsReachTheSwitchThroughTheFrame) {
    bool made = false;
    // The hook's lambda captures nothing, so it reaches the local flag through this static
    // pointer. The pointer is set anew on each run, because the local it names lives only as long
    // as one call.
    static bool* flag = nullptr;
    flag = &made;
    SetNewDocumentHookForTesting([] { *flag = true; });
    plat::send(frame, plat::Ev::Command, 293, 293, 0);
    SetNewDocumentHookForTesting(nullptr);
    EXPECT_TRUE(made);
    // Panels toggles its check mark. The state is read before and compared after, so the test
    // holds whether the panels start shown or hidden.
    const bool before = plat::menuState(plat::menuOf(frame), 292, plat::MF_BYCOMMAND) & plat::MF_CHECKED;
    plat::send(frame, plat::Ev::Command, 292, 292, 0);
    EXPECT_NE(bool(plat::menuState(plat::menuOf(frame), 292, plat::MF_BYCOMMAND) & plat::MF_CHECKED), before);
}

// The id decides the list and the entry. From 257 on, the entry is the id less 256, so 346 gives
// entry 90 of list 25070; from 388 on, it is the id less 387, so 388 gives entry 1 of list 25080.
// Ids without an entry, such as 347 or 829, give an empty text.
TEST_F(AideTest, StatusTextsComeFromTwoLists) {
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

// Setting the flag by hand puts the program in the middle of a close. A further close request must
// then be dropped: the frame stays and no quit is queued. The flag is cleared at the end, since
// later close requests would be ignored while it is set.
TEST_F(AideTest, ACloseDuringACloseIsNotCarriedOut) {
    SetApplicationClosing(true);
    plat::send(frame, plat::Ev::Close, 0, 0, 0);
    EXPECT_TRUE(plat::isWindow(frame));
    plat::Event e;
    EXPECT_FALSE(plat::peekEvent(e, 0, plat::Ev::Quit, plat::Ev::Quit, false)) << "no quit was posted";
    SetApplicationClosing(false);
}

// A stored frame is used only if it is more than 300 wide and more than 150 high. The cases sit on
// the border: 301 by 151 is applied, while 300 by 400 fails on the width and 500 by 150 on the
// height.
TEST_F(AideTest, RunAppliesOnlyALargeEnoughStoredFrameAndOffersTheMovieOnce) {
    RegisterPref("SaveWindowSizeNLoc", "Yes");
    RegisterPref("ShowWelcomeMovie", "Yes");
    const struct {
        plat::Rect stored;
        bool applied;
    } cases[] = {
        {{10, 20, 10 + 301, 20 + 151}, true},
        {{10, 20, 10 + 300, 20 + 400}, false},
        {{10, 20, 10 + 500, 20 + 150}, false},
    };
    for (const auto& c : cases) {
        // Each case starts from the same size, so a frame applied in the case before cannot pass
        // for this one's result.
        plat::setPos(frame, 0, {0, 0, 640, 480}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        WriteWindowPlacementPref(kFramePlacementClass, c.stored, false, false, kPlacementRect);
        const plat::Rect before = plat::windowRect(frame);
        // The quit is queued before Run so that its message loop ends by itself; without it Run
        // would wait for input.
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
        // The preference is "Yes" before the first run only and is not set again, so it must be
        // turned off by that run and stay off in the later ones.
        EXPECT_FALSE(GetPrefBool("ShowWelcomeMovie"));
    }
}

}  // namespace

#include "platform/session.h"

namespace {

TEST_F(AideTest, TheEndOfTheSessionQuitsThroughTheCloseSequence) {
    // The fixture makes the frame hidden, so it is shown first; otherwise the check below that the
    // close sequence hid it would prove nothing.
    plat::show(frame, plat::SW_SHOW);
    EXPECT_TRUE(plat::endSession(frame)) << "nothing refuses without documents";
    plat::Event e;
    EXPECT_TRUE(plat::peekEvent(e, 0, plat::Ev::Quit, plat::Ev::Quit, true)) << "the program quits";
    EXPECT_FALSE(plat::isVisible(frame));
    EXPECT_FALSE(IsApplicationClosing());
    EXPECT_TRUE(plat::endSession(0)) << "no window: nothing to ask";
}

}  // namespace

namespace {

// A clipboard aide that owns the desktop clipboard: it records the
// rendering requests and what the wait window said meanwhile.
struct OwningAide : ClipboardRenderer {
    // The wait window's text has to be read here, during the call, because Quit has closed that
    // window by the time it returns. An empty text means that no wait window was open.
    void Render(uint32_t format, bool all) override {
        calls.push_back({format, all});
        const plat::WindowId wait = GetStatusMessageWindow();
        waitText = wait ? plat::dlgItemText(wait, kAlertTextItem) : "";
    }
    std::vector<std::pair<uint32_t, bool>> calls;
    std::string waitText;
};

// Answers the quit question with the button of `answer` once the alert is
// open, from a timer that the alert's modal loop delivers.
class QuestionAnswerer {
public:
    // Makes a small window whose only use is to receive a timer. An alert blocks its caller in a
    // modal loop, but that loop still delivers timers, so Tick can run while the test itself is
    // stuck inside Quit or the main loop. The object's address is kept as a window property, and a
    // timer event that finds none is passed over. The answerer must exist before the alert opens.
    explicit QuestionAnswerer(int32_t answer) : answer_(answer) {
        plat::WindowClass cls;
        cls.name = "AideTestAnswerer";
        cls.proc = [](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::Timer)
                if (auto* self = reinterpret_cast<QuestionAnswerer*>(plat::prop(e.window, "Answerer")))
                    self->Tick();
            return plat::defaultProc(e);
        };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "AideTestAnswerer";
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, 10, 10};
        window_ = plat::create(spec);
        plat::setProp(window_, "Answerer", reinterpret_cast<intptr_t>(this));
        plat::setTimer(window_, 1, 5);
    }
    ~QuestionAnswerer() { plat::destroy(window_); }
    std::string question;

private:
    // Answers each alert once. The timer may fire again before the alert has worked on its answer,
    // so the handle of the last one answered is remembered and skipped. The answer is posted and
    // not sent, which lets the alert close from its own loop after this method has returned.
    void Tick() {
        const plat::WindowId alert = GetOpenAlert();
        if (!alert || alert == answered_)
            return;
        answered_ = alert;
        question = plat::dlgItemText(alert, kAlertTextItem);
        texts.push_back(question);
        plat::post(alert, plat::Ev::Command, uint32_t(answer_), uintptr_t(answer_),
                   intptr_t(plat::dlgItem(alert, uint32_t(answer_))));
        if (afterAnswer)
            afterAnswer();
    }
    plat::WindowId answered_ = 0;
    plat::testing::ExpectModalRuns expected_;

public:
    std::vector<std::string> texts;
    // Runs after each answer is posted (its messages come after the answer).
    std::function<void()> afterAnswer;

private:
    int32_t answer_;
    plat::WindowId window_ = 0;
};

TEST_F(AideAlertTest, QuitOffersTheOwnedClipboardForConversion) {
    // Nobody owns the desktop clipboard: quitting asks nothing.
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    aide->Quit();
    plat::Event e;
    EXPECT_TRUE(plat::peekEvent(e, 0, plat::Ev::Quit, plat::Ev::Quit, true));

    const struct {
        int32_t answer;
        bool rendered;
    } cases[] = {{plat::IDNO, false}, {plat::IDYES, true}};
    // Neither answer stops the quit. No leaves the owner alone, while Yes asks it once for all
    // formats, which arrives as format 0 with the flag true. Each pass removes its own quit event,
    // so the next pass cannot find an old one.
    for (const auto& c : cases) {
        OwningAide owner;
        SetClipboardOwner(&owner);
        QuestionAnswerer answerer(c.answer);
        aide->Quit();
        EXPECT_EQ(answerer.question, "Keep the clipboard?") << c.answer;
        if (c.rendered) {
            ASSERT_EQ(owner.calls.size(), 1u);
            EXPECT_EQ(owner.calls[0], (std::pair<uint32_t, bool>{0, true}));
            EXPECT_EQ(owner.waitText, "Keeping the clipboard...");
        } else {
            EXPECT_TRUE(owner.calls.empty());
        }
        EXPECT_EQ(GetStatusMessageWindow(), 0u) << "the wait window is closed";
        EXPECT_TRUE(plat::peekEvent(e, 0, plat::Ev::Quit, plat::Ev::Quit, true)) << "the program still quits";
        SetClipboardOwner(nullptr);
    }
}

// A request for one format, here 8, is passed on with the flag false. The request for all formats
// is not: the owner has still been called just once after both. The first request is sent without
// an owner and must simply do nothing.
TEST_F(AideTest, RenderFormatRequestsReachTheClipboardOwner) {
    plat::send(frame, plat::Ev::RenderFormat, 0, 8, 0);  // nobody to ask
    OwningAide owner;
    SetClipboardOwner(&owner);
    plat::send(frame, plat::Ev::RenderFormat, 0, 8, 0);
    plat::send(frame, plat::Ev::RenderAllFormats, 0, 0, 0);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], (std::pair<uint32_t, bool>{8, false}));
    SetClipboardOwner(nullptr);
}

}  // namespace

namespace {

// Kept outside the tests so that hooks without captures can add to it. Each test clears it before
// use, as it outlives them.
std::vector<std::string> gOpenedPaths;

// The second path raises an error, so the third is never tried and one alert is shown for the
// whole drop. LastOpenFailed describes the latest drop: it is true after this one and false again
// after the next, which opens both its files.
TEST_F(AideAlertTest, DroppedFilesOpenInOrderAndAFailureEndsTheDrop) {
    SetOpenDocumentHookForTesting([](const std::string& path) {
        gOpenedPaths.push_back(path);
        if (path == "/drop/b.iw")
            Raise(-43);
    });
    QuestionAnswerer answerer(plat::IDOK);
    gOpenedPaths.clear();
    aide->OpenDroppedFiles({"/drop/a.iw", "/drop/b.iw", "/drop/c.iw"});
    EXPECT_EQ(gOpenedPaths, (std::vector<std::string>{"/drop/a.iw", "/drop/b.iw"}));
    EXPECT_EQ(answerer.texts.size(), 1u) << "the failure was shown once";
    EXPECT_TRUE(aide->LastOpenFailed());
    gOpenedPaths.clear();
    aide->OpenDroppedFiles({"/drop/a.iw", "/drop/c.iw"});
    EXPECT_EQ(gOpenedPaths, (std::vector<std::string>{"/drop/a.iw", "/drop/c.iw"}));
    EXPECT_FALSE(aide->LastOpenFailed());
    SetOpenDocumentHookForTesting(nullptr);
}

std::vector<uint32_t> gFrameCommands;
plat::WndProc gFrameProc;

// Runs once with print flag 0 and once with 1. The path opens both times, and the number of print
// commands that reach the frame must equal the flag.
TEST_F(AideTest, AStartUpPathOpensAndPrintFlagOnePostsPrint) {
    for (int32_t printFlag : {0, 1}) {
        gOpenedPaths.clear();
        gFrameCommands.clear();
        SetOpenDocumentHookForTesting([](const std::string& path) { gOpenedPaths.push_back(path); });
        // The frame's procedure is wrapped to record the command codes and then calls the old one,
        // so the frame works as before. The old procedure is put back after the run, before the
        // next pass wraps it again.
        gFrameProc = plat::setProc(frame, [](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::Command)
                gFrameCommands.push_back(e.code);
            return gFrameProc(e);
        });
        aide->SetStartupFiles(std::string("/start/a.iw"), printFlag);
        // The quit is queued before Run, yet the print command that Run posts later must still
        // reach the frame, so waiting messages have to be delivered ahead of the quit.
        plat::postQuit(0);
        aide->Run(plat::SW_HIDE);
        plat::setProc(frame, gFrameProc);
        SetOpenDocumentHookForTesting(nullptr);
        EXPECT_EQ(gOpenedPaths, (std::vector<std::string>{"/start/a.iw"})) << printFlag;
        EXPECT_EQ(std::count(gFrameCommands.begin(), gFrameCommands.end(), kPrintCommand), printFlag);
    }
}

// Throws per message: 0 a silent error, 1 error -43, 2 out of memory; 3
// only counts, to show that the loop went on.
constexpr uint32_t kThrowMessage = 40001;
int gLoopMarks = 0;

TEST_F(AideAlertTest, TheLoopShowsErrorsExceptSilentOnesAndGoesOn) {
    plat::WindowClass cls;
    cls.name = "AideTestThrower";
    cls.proc = [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::User && e.code == kThrowMessage) {
            if (e.wparam == 0)
                Raise(0);
            if (e.wparam == 1)
                Raise(-43);
            if (e.wparam == 2)
                throw std::bad_alloc();
            // Reached with parameter 3 only, since the three cases above leave by an exception.
            ++gLoopMarks;
            return 0;
        }
        return plat::defaultProc(e);
    };
    plat::registerClass(cls);
    plat::CreateSpec spec;
    spec.cls = "AideTestThrower";
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 10, 10};
    const plat::WindowId thrower = plat::create(spec);
    gLoopMarks = 0;
    // An alert's modal loop dispatches what waits, so each next message is
    // posted once the alert before it is answered.
    plat::post(thrower, plat::Ev::User, kThrowMessage, 0, 0);
    plat::post(thrower, plat::Ev::User, kThrowMessage, 1, 0);
    QuestionAnswerer answerer(plat::IDOK);
    // The first answer posts message 2 and raises the number to 3. The second posts message 3,
    // raises it to 4 and queues the quit. So the order is silent error, alert, alert, count, end,
    // with one mark and two alert texts.
    uintptr_t next = 2;
    answerer.afterAnswer = [&] {
        plat::post(thrower, plat::Ev::User, kThrowMessage, next, 0);
        if (++next == 4)
            plat::postQuit(0);
    };
    aide->MainMessageLoop(false);
    plat::destroy(thrower);
    EXPECT_EQ(gLoopMarks, 1) << "the loop went on after the errors";
    ASSERT_EQ(answerer.texts.size(), 2u) << "code 0 is silent";
    EXPECT_EQ(answerer.texts[0], ErrorAlertText(-43, 0, nullptr));
    EXPECT_EQ(answerer.texts[1], ErrorAlertText(-108, 0, nullptr));
    EXPECT_EQ(answerer.texts[1], "Failed: Out of memory.") << "out of memory shows as -108";
}

// Both messages are queued before the loop starts, so the second is worked on inside the modal
// loop of the first one's alert. Its exception must neither leave MainMessageLoop nor get lost:
// the last alert shown has to be the one for out of memory.
TEST_F(AideAlertTest, AnErrorRaisedWhileAnErrorIsShownIsShownAfterIt) {
    plat::WindowClass cls;
    cls.name = "AideTestThrower2";
    cls.proc = [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::User && e.code == kThrowMessage) {
            if (e.wparam == 1)
                Raise(-43);
            throw std::bad_alloc();
        }
        return plat::defaultProc(e);
    };
    plat::registerClass(cls);
    plat::CreateSpec spec;
    spec.cls = "AideTestThrower2";
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 10, 10};
    const plat::WindowId thrower = plat::create(spec);
    // The second message waits while the first one's alert runs its loop.
    plat::post(thrower, plat::Ev::User, kThrowMessage, 1, 0);
    plat::post(thrower, plat::Ev::User, kThrowMessage, 2, 0);
    QuestionAnswerer answerer(plat::IDOK);
    answerer.afterAnswer = [] { plat::postQuit(0); };
    EXPECT_NO_THROW(aide->MainMessageLoop(false));
    plat::destroy(thrower);
    ASSERT_FALSE(answerer.texts.empty());
    EXPECT_EQ(answerer.texts.back(), "Failed: Out of memory.");
}

TEST_F(AideTest, TheLoopEmptiesTheDrawingPortBetweenMessages) {
    // The port is started only if it was not running and shut down only if this test started it,
    // so the state it found is kept.
    const bool started = PortIsInitialized();
    if (!started)
        PortInit();
    // Two frames are pushed and never popped, as a handler that leaves early would do. The posted
    // message takes the loop through one pass, after which the depth must be back to 0.
    PortPush();
    PortPush();
    ASSERT_EQ(PortFrameDepth(), 2);
    plat::post(frame, plat::Ev::User, kShowPanelsMessage, 0, 0);
    plat::postQuit(0);
    aide->MainMessageLoop(false);
    EXPECT_EQ(PortFrameDepth(), 0);
    if (!started)
        PortShutdown();
}

// Escape held while a message is worked on asks the long operations to stop
// (they poll the abort request); the main loop's idle step clears it, so the
// next message runs to its end.
TEST_F(AideTest, EscapeLatchesTheAbortRequestTillTheNextIdleStep) {
    // The abort request and the simulated key are set to a known state first, since a request left
    // from before would make the first checks fail. IsEscapePressed does two things: it returns
    // the key's present state, and when the key is down it also latches the request.
    ResetUserAbort();
    plat::testing::setAsyncKey(plat::VK_ESCAPE, false);
    EXPECT_FALSE(IwAppAide::IsEscapePressed());
    EXPECT_FALSE(UserAbortRequested()) << "no press, no request";
    plat::testing::setAsyncKey(plat::VK_ESCAPE, true);
    EXPECT_TRUE(IwAppAide::IsEscapePressed());
    plat::testing::setAsyncKey(plat::VK_ESCAPE, false);
    EXPECT_TRUE(UserAbortRequested()) << "the press stays asked for";
    EXPECT_FALSE(IwAppAide::IsEscapePressed());
    EXPECT_TRUE(UserAbortRequested()) << "a later look without the key does not take it back";
    plat::post(frame, plat::Ev::User, kShowPanelsMessage, 0, 0);
    plat::postQuit(0);
    aide->MainMessageLoop(false);
    EXPECT_FALSE(UserAbortRequested()) << "cleared between messages";
}

// Answers the quit question with 0, which refuses the quit.
int32_t CancelQuit() {
    return 0;
}

// A modified document makes the close request ask its question, and the hook refuses. Everything
// must then be as before the request. A closing flag left set would be harmful, because further
// close requests are ignored while it is on and the program could no longer be closed.
TEST_F(AideAlertTest, ARefusedQuitLeavesBothFlagsClear) {
    GetIwApp();
    SetQuitQuestionHook(&CancelQuit);
    {
        auto doc = std::make_unique<DocMan>();
        doc->SetModified(true);
        plat::send(frame, plat::Ev::Close, 0, 0, 0);
        EXPECT_TRUE(plat::isWindow(frame));
        EXPECT_FALSE(IsApplicationClosing());
        EXPECT_FALSE(IsActivationRefreshing());
        plat::Event e;
        EXPECT_FALSE(plat::peekEvent(e, 0, plat::Ev::Quit, plat::Ev::Quit, true)) << "no quit was posted";
        // Marked as unmodified before it goes, so nothing asks about its changes. The inner block
        // ends the document's life before the application object is released.
        doc->SetModified(false);
    }
    SetQuitQuestionHook(nullptr);
    ReleaseIwApp();
}

TEST_F(AideTest, MenuSelectionShowsTheItemsStatusText) {
    // A status toolbar holding the status control.
    plat::CreateSpec spec;
    spec.cls = "STATIC";
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 200, 20};
    // The bar is never handed to the aide: the frame has to find the line by its control id.
    // Destroying the bar at the end takes the line with it.
    const plat::WindowId bar = plat::create(spec);
    plat::CreateSpec line;
    line.cls = "STATIC";
    line.style = plat::WS_CHILD;
    line.parent = bar;
    line.id = kStatusTextControl;
    line.rect = {0, 0, 200, 20};
    const plat::WindowId control = plat::create(line);
    ASSERT_NE(control, 0u);
    // The low word of the parameter is the item's id, so 256 + 90 is command 346 and shows entry
    // 90 of the first list. The closing message has no id and all bits set in the high word, and
    // it leaves the last text standing.
    plat::send(frame, plat::Ev::MenuSelect, 0, 256 + 90, 0);
    EXPECT_EQ(plat::text(control), "Last of the first list");
    plat::send(frame, plat::Ev::MenuSelect, 0, 388, 0);
    EXPECT_EQ(plat::text(control), "First window command");
    plat::send(frame, plat::Ev::MenuSelect, 0, 0xFFFF0000u, 0);  // the menu closed
    EXPECT_EQ(plat::text(control), "First window command");
    // The carriage return and the line feed each become a space, which gives two spaces between
    // the words. A text of 300 characters is cut to kMaxStatusText.
    EXPECT_EQ(StatusLineText("two\r\nlines"), "two  lines");
    EXPECT_EQ(StatusLineText(std::string(300, 'x')).size(), kMaxStatusText);
    plat::destroy(bar);
}

// An aide that counts the Listed Window command's runs.
class ListedWindowAide : public IwAppAide {
public:
    void ActivateListedWindow() override { ++runs; }
    int runs = 0;
};

class ListedWindowTest : public AideTest {
protected:
    // NewAppAide would make the plain aide, so the counting one is created here and given its
    // frame by hand. SetUp reads the frame handle right afterwards, so the frame must exist when
    // this returns. Runs relies on this type for its cast.
    IwAppAide* MakeAide() override {
        auto* made = new ListedWindowAide();
        made->CreateFrameWindow(IwAppAide::kClassId, plat::SW_HIDE);
        return made;
    }
    int Runs() const { return static_cast<ListedWindowAide*>(aide)->runs; }
    // Tracks the frame's menu at `position` and chooses its item after
    // `downs` presses of Down, as the user does.
    void Choose(int32_t position, int downs) {
        // trackPopup does not return until the menu is finished, so the key presses are arranged
        // before it is called and arrive while it is tracking.
        plat::testing::repeatUntil([this, downs] {
            for (int i = 0; i < downs; ++i)
                plat::post(frame, plat::Ev::KeyDown, plat::VK_DOWN, plat::VK_DOWN, 1);
            plat::post(frame, plat::Ev::KeyDown, plat::VK_RETURN, plat::VK_RETURN, 1);
            return true;
        });
        EXPECT_EQ(plat::trackPopup(plat::subMenu(plat::menuOf(frame), position), 0, {10, 10}, frame), 1u);
    }
};

// Listed Window has the id of the window menu's first entry: chosen from
// its menu or by a shortcut it runs its handler and switches no window,
// while the entry itself switches windows and runs no handler.
TEST_F(ListedWindowTest, TheCommandRunsItsHandlerAndTheWindowMenuEntrySwitchesWindows) {
    plat::WindowClass cls;
    cls.name = "ListedDoc";
    cls.proc = [](plat::Event& e) { return plat::mdi::defChildProc(e); };
    ASSERT_TRUE(plat::registerClass(cls));
    const plat::WindowId client = aide->GetMDIClient();
    auto child = [client](const char* title) {
        plat::mdi::CreateStruct cs;
        cs.cls = "ListedDoc";
        cs.title = title;
        cs.rect = {int32_t(plat::CW_USEDEFAULT), 0, 0, 0};
        cs.style = plat::WS_VISIBLE;
        return plat::mdi::create(client, cs);
    };
    // The newest child becomes active, so "Two" is in front and "One" is the first entry of the
    // window menu. Switching to "One" is therefore a change that the test can see.
    const plat::WindowId one = child("One");
    const plat::WindowId two = child("Two");
    ASSERT_EQ(plat::mdi::active(client), two);

    Choose(kWindowMenuPosition, 2);  // Panels, then the first entry past the separator
    EXPECT_EQ(plat::mdi::active(client), one) << "the window menu's entry";
    EXPECT_EQ(Runs(), 0);

    // "Two" is brought forward again so that a wrong switch to the first entry, which shares the
    // id 347, would show.
    plat::mdi::activate(client, two);
    Choose(kWindowMenuPosition - 1, 1);
    EXPECT_EQ(Runs(), 1) << "chosen from its menu";
    EXPECT_EQ(plat::mdi::active(client), two);

    // The 1 in the high word marks a command that comes from a shortcut, as in the Windows command
    // message; a menu choice has 0 there.
    plat::send(frame, plat::Ev::Command, 347, plat::makeWparam(347, 1), 0);
    EXPECT_EQ(Runs(), 2) << "by a shortcut";
    EXPECT_EQ(plat::mdi::active(client), two);
}

}  // namespace

namespace iw {
namespace {

// A toolbar docked along the top of the frame: the document area starts
// below its bar, and when the toolbar hides again the area takes the whole
// client area back (the bar's notification 5000).
TEST_F(AideTest, TheDocumentAreaLiesInsideTheVisibleControlBars) {
    plat::WindowId frameClient = aide->GetMDIClient();
    ASSERT_NE(frameClient, 0u);
    plat::move(frame, {0, 0, 800, 600}, false);
    int made = 0;
    plat::WindowId toolbar = CToolBar::CreateDynamicToolBar(
        frame, "Main",
        [&](void*, plat::WindowId parent, plat::WindowId* control) -> int32_t {
            // The toolbar calls this for one button after another until it returns 0. The counter
            // is raised during the check, so the three buttons get the ids 621, 622 and 623, and
            // the fourth call ends the list.
            if (made++ >= 3)
                return 0;
            plat::CreateSpec spec;
            spec.cls = "Button";
            spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
            spec.parent = parent;
            spec.rect = {0, 0, CToolBar::ToolbarWidth(), CToolBar::ToolbarHeight()};
            spec.id = uint32_t(620 + made);
            *control = plat::create(spec);
            return 1;
        },
        nullptr);
    ASSERT_NE(toolbar, 0u);
    CControlBar* top = CControlBar::GetControlBar(CControlBar::SNAP_TOP);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(plat::parent(top->GetHandle()), frame);
    CToolBar* bar = CToolBar::GetObjectPtr(toolbar);
    plat::Rect cell;
    // The toolbar's size in its horizontal docked form gives the cell it takes up in the bar,
    // placed at the bar's left end.
    bar->GetRect(cell, CToolBar::DOCKED_HORIZONTAL);
    const plat::Rect at{0, 0, cell.width(), cell.height()};
    top->InsertToolBar(*bar, &at, 1);
    plat::Rect client = plat::windowRect(frameClient);
    // windowRect gives screen coordinates, while the bar's height and the frame's client area are
    // measured inside the frame, so the rectangle is converted before comparing. The bar takes its
    // height from the top only; the bottom edge stays at the frame's.
    ScreenToClient(frame, &client);
    EXPECT_EQ(client.top, top->GetHeight());
    EXPECT_EQ(client.bottom, plat::clientRect(frame).bottom);
    plat::show(toolbar, plat::SW_HIDE);
    client = plat::windowRect(frameClient);
    ScreenToClient(frame, &client);
    EXPECT_EQ(client.top, 0);
    delete bar;
}

}  // namespace
}  // namespace iw
