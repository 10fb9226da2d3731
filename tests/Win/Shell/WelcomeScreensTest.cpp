// The welcome screens driven headless: a script inside their modal loops
// moves the mouse over the buttons, presses them and answers the wizards
// and file dialogs they open; the running application's command 576 opens
// the welcome centre.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Shell/DocumentWizard.h"
#include "Win/Shell/WelcomeScreens.h"
#include "platform/commondlg.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/propsheet.h"
#include "platform/qt/testing.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"

namespace fwtest {
namespace welcometest {

namespace fs = std::filesystem;
using Step = std::function<bool()>;

plat::WindowId FindDialog(const std::string& title) {
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::isVisible(w) && plat::isEnabled(w) && plat::text(w) == title)
            return w;
    return 0;
}

plat::WindowId Centre() { return FindDialog("Welcome Centre"); }
plat::WindowId Welcome() { return FindDialog("Welcome"); }

void Post(plat::WindowId dialog, uint32_t id) {
    plat::post(dialog, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), intptr_t(plat::dlgItem(dialog, id)));
}

// The mouse moved to a point of a control (or of the dialog itself), as
// the window under the pointer gets it.
void MoveOver(plat::WindowId dialog, uint32_t id, int dx = 0) {
    const plat::WindowId target = id ? plat::dlgItem(dialog, id) : dialog;
    plat::send(target, plat::Ev::MouseMove, 0, 0, plat::makeLparam(2 + dx, 2));
}

std::string Description(plat::WindowId dialog) {
    return plat::text(plat::dlgItem(dialog, iw::kWelcomeDescriptionLine));
}

bool RunScript(std::vector<Step> steps, const std::function<void()>& f) {
    auto next = std::make_shared<size_t>(0);
    auto list = std::make_shared<std::vector<Step>>(std::move(steps));
    plat::testing::ExpectModalRuns expect;
    plat::testing::repeatUntil([next, list] {
        if (*next < list->size() && (*list)[*next]())
            ++*next;
        return *next >= list->size();
    });
    f();
    return *next >= list->size();
}

class WelcomeScreensTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        scratch_ = fs::temp_directory_path() / ("iw-welcome-" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "config");
        ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
        LanguageFrameworkTest::SetUp();
    }
    void TearDown() override {
        LanguageFrameworkTest::TearDown();
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(scratch_);
    }
    fs::path scratch_;
};

TEST_F(WelcomeScreensTest, TheDescriptionFollowsTheButtonUnderTheMouse) {
    std::vector<std::string> shown;
    std::string keptWithin;
    ASSERT_TRUE(RunScript({[&] {
                               const plat::WindowId d = Centre();
                               if (!d)
                                   return false;
                               shown.push_back(Description(d));
                               MoveOver(d, iw::kCentreDocumentWizard);
                               shown.push_back(Description(d));
                               // Moving within the same button does not load
                               // the text again: a changed line stays.
                               plat::setDlgItemText(d, iw::kWelcomeDescriptionLine, "kept");
                               MoveOver(d, iw::kCentreDocumentWizard, 5);
                               keptWithin = Description(d);
                               MoveOver(d, iw::kCentreWelcome);
                               shown.push_back(Description(d));
                               MoveOver(d, 0);
                               shown.push_back(Description(d));
                               Post(d, plat::IDCANCEL);
                               return true;
                           }},
                          [] { iw::RunWelcomeCentre(0); }));
    auto item = [](int n) { return iw::LoadLanguageListString(iw::kWelcomeCentreList, n); };
    EXPECT_EQ(shown, (std::vector<std::string>{item(1), item(20353 - 20348), item(2), item(1)}));
    EXPECT_EQ(keptWithin, "kept");
}

TEST_F(WelcomeScreensTest, ALongTitleIsDrawnSmallerToFitItsLine) {
    int32_t lineHeight = 0, lineWidth = 0, shortHeight = 0, longHeight = 0, longWidth = 0;
    ASSERT_TRUE(RunScript({[&] {
                               const plat::WindowId d = Centre();
                               if (!d)
                                   return false;
                               const plat::WindowId line = plat::dlgItem(d, iw::kWelcomeTitleLine);
                               lineHeight = plat::clientRect(line).height();
                               lineWidth = plat::clientRect(line).width();
                               const std::string longTitle(120, 'W');
                               shortHeight = iw::MakeTitleFont(line, "Hi").logFont().height;
                               const plat::Font small = iw::MakeTitleFont(line, longTitle);
                               longHeight = small.logFont().height;
                               auto dc = plat::DC::window(line);
                               dc->setFont(small);
                               longWidth = dc->textExtent(longTitle).cx;
                               Post(d, plat::IDCANCEL);
                               return true;
                           }},
                          [] { iw::RunWelcomeCentre(0); }));
    EXPECT_EQ(shortHeight, lineHeight) << "a title that fits is as high as its line";
    EXPECT_LT(longHeight, lineHeight);
    EXPECT_LE(longWidth, lineWidth) << "the long title fits the line's width";
}

TEST_F(WelcomeScreensTest, BackFromTheDocumentWizardShowsTheCentreAgain) {
    int centresShown = 0;
    bool wizardRan = false;
    ASSERT_TRUE(RunScript({[&] {
                               const plat::WindowId d = Centre();
                               if (!d)
                                   return false;
                               ++centresShown;
                               Post(d, iw::kCentreDocumentWizard);
                               return true;
                           },
                           [&] {
                               const plat::WindowId sheet = plat::activeSheet();
                               if (!sheet || plat::sheetCurrentIndex(sheet) != 0)
                                   return false;
                               wizardRan = true;
                               plat::sheetPressButton(sheet, plat::PSBTN_BACK);
                               return true;
                           },
                           [&] {
                               const plat::WindowId d = Centre();
                               if (!d || plat::activeSheet())
                                   return false;
                               ++centresShown;
                               Post(d, plat::IDCANCEL);
                               return true;
                           }},
                          [] { iw::RunWelcomeCentre(0); }));
    EXPECT_TRUE(wizardRan);
    EXPECT_EQ(centresShown, 2);
    EXPECT_FALSE(Centre()) << "closed after the second showing";
}

TEST_F(WelcomeScreensTest, CancellingTheWizardEndsTheCentre) {
    int centresShown = 0;
    ASSERT_TRUE(RunScript({[&] {
                               const plat::WindowId d = Centre();
                               if (!d)
                                   return false;
                               ++centresShown;
                               Post(d, iw::kCentreDocumentWizard);
                               return true;
                           },
                           [&] {
                               const plat::WindowId sheet = plat::activeSheet();
                               if (!sheet)
                                   return false;
                               plat::sheetPressButton(sheet, plat::PSBTN_CANCEL);
                               return true;
                           }},
                          [] { iw::RunWelcomeCentre(0); }));
    EXPECT_EQ(centresShown, 1);
}

TEST_F(WelcomeScreensTest, EnterRunsTheButtonWithTheFocus) {
    int32_t chosen = -1;
    ASSERT_TRUE(RunScript({[&] {
                               const plat::WindowId d = Welcome();
                               if (!d)
                                   return false;
                               plat::gotoDlgCtl(d, plat::dlgItem(d, iw::kWelcomeHelp));
                               plat::send(d, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
                               return true;
                           }},
                          [&] { chosen = iw::RunWelcome(0); }));
    EXPECT_EQ(chosen, int32_t(iw::kWelcomeHelp));
}

TEST_F(WelcomeScreensTest, TheShowAtStartBoxOnlyToggles) {
    iw::SetPrefByName("ShowWelcomeWizard", "Yes");
    bool stillOpen = false, ticked = true;
    int32_t chosen = -1;
    ASSERT_TRUE(RunScript({[&] {
                               const plat::WindowId d = Welcome();
                               if (!d)
                                   return false;
                               ticked = plat::isDlgButtonChecked(d, iw::kWelcomeShowAtStart) == plat::BST_CHECKED;
                               plat::sendDlgItem(d, iw::kWelcomeShowAtStart, plat::Ev::Control, plat::BM_CLICK, 0, 0);
                               stillOpen = Welcome() != 0;
                               Post(d, plat::IDCANCEL);
                               return true;
                           }},
                          [&] { chosen = iw::RunWelcome(0); }));
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(chosen, plat::IDCANCEL);
    EXPECT_FALSE(iw::GetPrefBool("ShowWelcomeWizard")) << "the box is stored when the screen closes";
}

// The window manager's close box (SC_CLOSE, as plat also posts it for a
// window another client destroyed) acts as Escape: the screen ends with
// Cancel, nothing is carried out, and its owner takes input again.
TEST_F(WelcomeScreensTest, TheCloseBoxActsAsEscape) {
    plat::WindowClass cls;
    cls.name = "WelcomeOwner";
    cls.proc = [](plat::Event& e) { return plat::defaultProc(e); };
    ASSERT_TRUE(plat::registerClass(cls));
    plat::CreateSpec spec;
    spec.cls = "WelcomeOwner";
    spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
    spec.rect = {0, 0, 300, 200};
    const plat::WindowId owner = plat::create(spec);
    ASSERT_NE(owner, 0u);
    int32_t chosen = -1;
    bool ownerDisabled = false;
    ASSERT_TRUE(RunScript({[&] {
                               const plat::WindowId d = Welcome();
                               if (!d)
                                   return false;
                               ownerDisabled = !plat::isEnabled(owner);
                               plat::post(d, plat::Ev::SysCommand, plat::SC_CLOSE, plat::SC_CLOSE, 0);
                               return true;
                           }},
                          [&] { chosen = iw::RunWelcome(owner); }));
    EXPECT_TRUE(ownerDisabled) << "the screen is modal";
    EXPECT_EQ(chosen, plat::IDCANCEL);
    EXPECT_TRUE(plat::isEnabled(owner));
    EXPECT_EQ(Welcome(), 0u);
    plat::destroy(owner);
    plat::unregisterClass("WelcomeOwner");
}

TEST_F(WelcomeScreensTest, EveryWizardButtonIsOffered) {
    std::vector<bool> enabled;
    ASSERT_TRUE(RunScript({[&] {
                               const plat::WindowId d = Centre();
                               if (!d)
                                   return false;
                               for (uint32_t id : {iw::kCentrePrintSetup, iw::kCentreScreenWizard,
                                                   iw::kCentreDocumentWizard, iw::kCentrePrintWizard})
                                   enabled.push_back(plat::isEnabled(plat::dlgItem(d, id)));
                               Post(d, plat::IDCANCEL);
                               return true;
                           }},
                          [] { iw::RunWelcomeCentre(0); }));
    EXPECT_EQ(enabled, std::vector<bool>(4, true));
}

// ---- the content folder ----

class ContentFolderTest : public WelcomeScreensTest {
protected:
    void SetUp() override {
        WelcomeScreensTest::SetUp();
        first_ = scratch_ / "content";
        second_ = scratch_ / "chosen";
        fs::create_directories(first_);
        fs::create_directories(second_);
    }
    static std::string Stored() {
        std::string value;
        auto key = plat::RegKey::open(plat::Root::CurrentUser,
                                      iw::LoadLanguageListString(iw::kContentFolderList, 1), false);
        if (key)
            key->stringValue(iw::LoadLanguageListString(iw::kContentFolderList, 2), value);
        return value;
    }
    static void Store(const std::string& path) {
        auto key = plat::RegKey::open(plat::Root::CurrentUser,
                                      iw::LoadLanguageListString(iw::kContentFolderList, 1), true);
        ASSERT_TRUE(key);
        key->setString(iw::LoadLanguageListString(iw::kContentFolderList, 2), path);
    }
    // Runs GetContentFolder; `answer` is what the folder browser, if it
    // opens, is given ("" cancels it).
    bool Get(const std::string& answer, std::string* folder, bool* asked) {
        *asked = false;
        bool got = false;
        RunScript({[&] {
                      const plat::WindowId frame = plat::testing::fileDialogFrame();
                      if (!frame)
                          return false;
                      *asked = true;
                      if (answer.empty())
                          plat::endDialog(frame, 0);
                      else
                          plat::testing::acceptFileDialog(answer);
                      return true;
                  }},
                  [&] {
                      got = iw::GetContentFolder(0, folder);
                      plat::testing::stopRepeats();
                  });
        return got;
    }
    fs::path first_, second_;
};

TEST_F(ContentFolderTest, ARememberedFolderIsUsedAndAGoneOneIsAskedAgain) {
    std::string folder;
    bool asked = false;
    Store(first_.string());
    ASSERT_TRUE(Get("", &folder, &asked));
    EXPECT_FALSE(asked);
    EXPECT_EQ(folder, first_.string());

    // Folders that no longer serve: asked again, and the new choice kept.
    fs::create_directories(scratch_ / ".hidden");
    { std::FILE* f = std::fopen((scratch_ / "a-file").c_str(), "w"); if (f) std::fclose(f); }
    const struct {
        const char* label;
        fs::path stored;
    } cases[] = {{"deleted", scratch_ / "gone"}, {"hidden", scratch_ / ".hidden"}, {"a file", scratch_ / "a-file"}};
    for (const auto& c : cases) {
        Store(c.stored.string());
        folder.clear();
        ASSERT_TRUE(Get(second_.string(), &folder, &asked)) << c.label;
        EXPECT_TRUE(asked) << c.label;
        EXPECT_EQ(folder, second_.string()) << c.label;
        EXPECT_EQ(Stored(), second_.string()) << c.label << ": the new choice is remembered";
    }
}

TEST_F(ContentFolderTest, AChoiceThatCannotBeStoredIsUsedAndReported) {
    Store((scratch_ / "gone").string());
    // The settings file becomes a folder: no write can replace it.
    const fs::path file = scratch_ / "config";
    std::vector<fs::path> stores;
    for (const auto& entry : fs::recursive_directory_iterator(file))
        if (entry.path().filename() == "user.reg")
            stores.push_back(entry.path());
    ASSERT_EQ(stores.size(), 1u);
    fs::remove(stores[0]);
    fs::create_directories(stores[0] / "blocked");
    iw::ClearPendingErrors();
    std::string folder;
    bool asked = false;
    ASSERT_TRUE(Get(second_.string(), &folder, &asked));
    EXPECT_TRUE(asked);
    EXPECT_EQ(folder, second_.string()) << "used this time";
    ASSERT_EQ(iw::PendingErrorCount(), 1);
    EXPECT_EQ(iw::PendingErrorAt(0).code, iw::err::kWriteFailed);
    iw::ClearPendingErrors();
    fs::remove_all(stores[0]);
}

TEST_F(ContentFolderTest, CancellingTheBrowserOpensNothingAndKeepsTheOpenFolder) {
    Store("");
    iw::WriteDialogFolder("Open", "/somewhere/else");
    bool asked = false;
    bool openRan = false;
    RunScript({[&] {
                  const plat::WindowId frame = plat::testing::fileDialogFrame();
                  if (!frame)
                      return false;
                  asked = true;
                  plat::endDialog(frame, 0);
                  return true;
              },
               [&] {
                   if (const plat::WindowId frame = plat::testing::fileDialogFrame()) {
                       openRan = true;
                       plat::endDialog(frame, 0);
                   }
                   return true;
               }},
              [] {
                  iw::OpenFromContentFolder(0);
                  plat::testing::stopRepeats();
              });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(openRan);
    std::string folder;
    ASSERT_TRUE(iw::ReadDialogFolder("Open", &folder));
    EXPECT_EQ(folder, "/somewhere/else");
    EXPECT_EQ(Stored(), "");
}

}  // namespace welcometest
}  // namespace fwtest

// The running application: command 576 opens the welcome centre over the
// frame; the content folder's Open starts there and the Open dialog's own
// folder comes back afterwards.
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Tag.h"
#include "Win/Shell/NewDocumentWizards.h"
#include "tests/Win/Shell/AppHarness.h"

namespace fwtest {
namespace welcometest {

// The platform is started once for the suite, so that it also runs in a
// process of its own.
class WelcomeCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
};

TEST_F(WelcomeCommandTest, CommandFiveSeventySixRunsTheCentreAndTheContentFolderOpens) {
    const fs::path dir = apptest::MakeScratchSettings("iw-welcome-command");
    apptest::StartedApp started = apptest::StartFreshApplication();
    const fs::path content = dir / "content";
    fs::create_directories(content);
    {
        auto key = plat::RegKey::open(plat::Root::CurrentUser,
                                      iw::LoadLanguageListString(iw::kContentFolderList, 1), true);
        ASSERT_TRUE(key);
        key->setString(iw::LoadLanguageListString(iw::kContentFolderList, 2), content.string());
    }
    iw::WriteDialogFolder("Open", (dir / "before").string());
    plat::WindowId owner = 0;
    std::string openShown;
    bool centreSeen = false;
    {
        ASSERT_TRUE(RunScript({[&] {
                                   const plat::WindowId d = Centre();
                                   if (!d)
                                       return false;
                                   centreSeen = true;
                                   owner = plat::owner(d);
                                   Post(d, iw::kCentreWelcome);
                                   return true;
                               },
                               [&] {
                                   const plat::WindowId d = Welcome();
                                   if (!d)
                                       return false;
                                   Post(d, iw::kWelcomeContent);
                                   return true;
                               },
                               [&] {
                                   const plat::WindowId frame = plat::testing::fileDialogFrame();
                                   if (!frame)
                                       return false;
                                   openShown = plat::fileDialogFolder(frame);
                                   plat::endDialog(frame, 0);
                                   return true;
                               }},
                              [&] { EXPECT_TRUE(started.aide->ObeyCommand(iw::kWelcomeCentreCommand, nullptr, false, 0)); }));
    }
    EXPECT_TRUE(centreSeen);
    EXPECT_EQ(owner, started.aide->GetFrameWindow());
    EXPECT_EQ(fs::path(openShown), content);
    std::string folder;
    ASSERT_TRUE(iw::ReadDialogFolder("Open", &folder));
    EXPECT_EQ(fs::path(folder), dir / "before");
    apptest::CloseApplication(started);
    apptest::RemoveScratchSettings(dir);
}

// The main loop of a start without documents to open shows the welcome
// screen first; its New makes a document, and the loop then runs on. With
// the preference off, or with documents given, the loop starts at once.
TEST_F(WelcomeCommandTest, AStartWithoutDocumentsShowsTheWelcomeScreenFirst) {
    const fs::path dir = apptest::MakeScratchSettings("iw-welcome-start");
    apptest::StartedApp started = apptest::StartFreshApplication();
    iw::SetPrefByName("ShowWelcomeMovie", "No");
    const struct {
        bool pref, welcome, shown;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        iw::SetPrefByName("ShowWelcomeWizard", c.pref ? "Yes" : "No");
        apptest::CloseAllDocuments(started.app);
        bool shown = false;
        plat::WindowId owner = 0;
        if (c.shown) {
            ASSERT_TRUE(RunScript({[&] {
                                       const plat::WindowId d = Welcome();
                                       if (!d)
                                           return false;
                                       shown = true;
                                       owner = plat::owner(d);
                                       Post(d, iw::kWelcomeNew);
                                       return true;
                                   },
                                   [&] {
                                       if (Welcome())
                                           return false;
                                       plat::postQuit(0);
                                       return true;
                                   }},
                                  [&] { started.aide->MainMessageLoop(c.welcome); }));
            EXPECT_EQ(owner, started.aide->GetFrameWindow());
            EXPECT_NE(iw::GetCurrentDocMan(), nullptr) << "New on the welcome screen made a document";
        } else {
            plat::postQuit(0);
            started.aide->MainMessageLoop(c.welcome);
        }
        EXPECT_EQ(shown, c.shown) << c.pref << c.welcome;
    }
    apptest::CloseApplication(started);
    apptest::RemoveScratchSettings(dir);
}

TEST_F(WelcomeCommandTest, FinishFromTheCentreSetsTheKindsUnitsAndTheSecondMagnification) {
    const fs::path dir = apptest::MakeScratchSettings("iw-welcome-finish");
    apptest::StartedApp started = apptest::StartFreshApplication();
    // The template opened is a new document here (the real templates are
    // the language resources' files).
    iw::SetWizardFileOpenerForTest([&](iw::IWFile*, const std::string&) { started.aide->NewDocument(); });
    const plat::WindowId frame = started.aide->GetFrameWindow();
    int zooms = 0;
    plat::WndProc frameProc = plat::setProc(frame, [&](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Command && (e.wparam & 0xFFFF) == iw::kSecondZoomCommand)
            ++zooms;
        return frameProc(e);
    });
    const struct {
        const char* label;
        uint32_t kind;
        int16_t units;
    } cases[] = {{"print document", iw::kWizardPrintKind, 2}, {"screen document", iw::kWizardScreenKind, 3}};
    for (const auto& c : cases) {
        zooms = 0;
        auto wizardAt = [](int index) {
            const plat::WindowId sheet = plat::activeSheet();
            return sheet && plat::sheetCurrentIndex(sheet) == index ? sheet : plat::WindowId(0);
        };
        ASSERT_TRUE(RunScript({[&] {
                                   const plat::WindowId d = Centre();
                                   if (!d)
                                       return false;
                                   Post(d, iw::kCentreDocumentWizard);
                                   return true;
                               },
                               [&] {
                                   const plat::WindowId sheet = wizardAt(0);
                                   if (!sheet)
                                       return false;
                                   plat::sendDlgItem(plat::sheetCurrentPage(sheet), c.kind, plat::Ev::Control,
                                                     plat::BM_CLICK, 0, 0);
                                   plat::sheetPressButton(sheet, plat::PSBTN_NEXT);
                                   return true;
                               },
                               [&] {
                                   const plat::WindowId sheet = wizardAt(1);
                                   if (!sheet)
                                       return false;
                                   plat::sheetPressButton(sheet, plat::PSBTN_NEXT);
                                   return true;
                               },
                               [&] {
                                   const plat::WindowId sheet = wizardAt(2);
                                   if (!sheet)
                                       return false;
                                   plat::sheetPressButton(sheet, plat::PSBTN_NEXT);
                                   return true;
                               },
                               [&] {
                                   const plat::WindowId sheet = wizardAt(3);
                                   if (!sheet)
                                       return false;
                                   plat::sheetPressButton(sheet, plat::PSBTN_FINISH);
                                   return true;
                               }},
                              [&] { started.aide->ObeyCommand(iw::kWelcomeCentreCommand, nullptr, false, 0); }))
            << c.label;
        EXPECT_FALSE(Centre()) << c.label << ": Finish ends the centre";
        iw::DocMan* document = iw::GetCurrentDocMan();
        ASSERT_NE(document, nullptr) << c.label;
        auto* units = iw::ObjectCast<iw::UnitHandler>(document->GetValue("Units"));
        ASSERT_NE(units, nullptr) << c.label;
        EXPECT_EQ(units->GetUnits(), c.units) << c.label;
        EXPECT_EQ(zooms, 1) << c.label << ": command 275 sent once";
    }
    plat::setProc(frame, frameProc);
    iw::SetWizardFileOpenerForTest({});
    apptest::CloseApplication(started);
    apptest::RemoveScratchSettings(dir);
}


// ---- the print- and screen-document wizards ----

// The sheet while it shows the page of that index, else 0.
plat::WindowId SheetAt(int index) {
    const plat::WindowId sheet = plat::activeSheet();
    return sheet && plat::sheetCurrentIndex(sheet) == index ? sheet : plat::WindowId(0);
}

void Choose(plat::WindowId page, uint32_t id) {
    plat::sendDlgItem(page, id, plat::Ev::Control, plat::BM_CLICK, 0, 0);
}

void SelectCombo(plat::WindowId page, uint32_t id, int32_t index) {
    plat::sendDlgItem(page, id, plat::Ev::Control, plat::CB_SETCURSEL, index, 0);
    plat::send(page, plat::Ev::Command, id, plat::makeWparam(id, plat::CBN_SELCHANGE),
               intptr_t(plat::dlgItem(page, id)));
}

TEST_F(WelcomeScreensTest, WizardSummariesNameEveryChoiceAndItemSevenForNoFiles) {
    auto item = [](int32_t n) { return iw::LoadLanguageListString(iw::kWizardSummaryList, n); };
    const std::string sep = item(1);
    iw::PrintWizardState print;
    iw::InitPrintWizard(&print);
    print.pages = 3;
    print.paperIndex = 1;
    print.units = 4;
    print.secondChoice = int32_t(iw::kPrintUseFiles);  // chosen, but no file selected
    EXPECT_EQ(iw::BuildPrintWizardSummary(print),
              item(25) + sep + "    3" + sep + item(15) + sep + item(7) + sep + item(22) + sep + "    A4" + sep +
                  item(23) + sep + "    Millimeters" + sep + item(24) + sep + item(7) + sep);
    iw::ScreenWizardState screen;
    iw::InitScreenWizard(&screen);
    struct Case {
        int32_t kind, height, kindItem, sizeItem;
    } cases[] = {{int32_t(iw::kScreenMovieKind), int32_t(iw::kMovieShort), 13, 16},
                 {int32_t(iw::kScreenMovieKind), int32_t(iw::kMovieTall), 13, 17},
                 {int32_t(iw::kScreenScreenKind), int32_t(iw::kMovieTall), 14, 18}};
    for (const Case& c : cases) {
        screen.kind = c.kind;
        screen.movieHeight = c.height;
        EXPECT_EQ(iw::BuildScreenWizardSummary(screen), item(12) + sep + item(c.kindItem) + sep + item(15) + sep +
                                                            item(7) + sep + item(11) + sep + "    " +
                                                            item(c.sizeItem))
            << c.kind << " " << c.height;
    }
    EXPECT_EQ(iw::WizardPaperCode(0), 7);
    EXPECT_EQ(iw::WizardPaperCode(6), 2);
    EXPECT_EQ(iw::WizardPaperCode(7), 10);
}

// A step that waits for the welcome centre (and, with noSheet, for no
// wizard above it), counts it and presses the button.
Step CentreThen(uint32_t button, int* shown = nullptr, bool noSheet = false) {
    return [=] {
        const plat::WindowId d = Centre();
        if (!d || (noSheet && plat::activeSheet()))
            return false;
        if (shown)
            ++*shown;
        Post(d, button);
        return true;
    };
}

// A step that waits for the wizard's page of that index, acts on the page
// and presses the sheet's button.
Step OnPage(int index, int button, std::function<void(plat::WindowId page)> act = {}) {
    return [=] {
        const plat::WindowId sheet = SheetAt(index);
        if (!sheet)
            return false;
        if (act)
            act(plat::sheetCurrentPage(sheet));
        plat::sheetPressButton(sheet, button);
        return true;
    };
}

TEST_F(WelcomeScreensTest, BackOnAWizardsFirstPageShowsTheCentreAgainAndCancelMakesNothing) {
    for (uint32_t button : {iw::kCentrePrintWizard, iw::kCentreScreenWizard}) {
        int centresShown = 0;
        ASSERT_TRUE(RunScript({CentreThen(button, &centresShown), OnPage(0, plat::PSBTN_BACK),
                               CentreThen(button, &centresShown, true), OnPage(0, plat::PSBTN_CANCEL)},
                              [] { iw::RunWelcomeCentre(0); }))
            << button;
        EXPECT_EQ(centresShown, 2) << button;
        EXPECT_FALSE(Centre()) << button << ": Cancel ends the centre";
        EXPECT_EQ(iw::GetCurrentDocMan(), nullptr) << button << ": nothing made";
    }
}

TEST_F(WelcomeCommandTest, ThePrintWizardMakesTheDocumentWithItsPaperPagesUnitsAndGrid) {
    const fs::path dir = apptest::MakeScratchSettings("iw-print-wizard");
    apptest::StartedApp started = apptest::StartFreshApplication();
    const plat::WindowId frame = started.aide->GetFrameWindow();
    int zooms = 0;
    plat::WndProc frameProc = plat::setProc(frame, [&](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Command && (e.wparam & 0xFFFF) == iw::kSecondZoomCommand)
            ++zooms;
        return frameProc(e);
    });
    struct Case {
        const char* pages;
        int32_t paper;    // combo index
        bool landscape;
        int32_t units;    // combo index = unit code
        int32_t wantPages;
        int32_t wantKind;
    } cases[] = {{"5", 1, true, 4, 5, 4}, {"1", 6, false, 0, 1, 2}};
    for (const Case& c : cases) {
        zooms = 0;
        std::string summary;
        ASSERT_TRUE(RunScript({CentreThen(iw::kCentrePrintWizard),
                               OnPage(0, plat::PSBTN_NEXT,
                                      [&](plat::WindowId page) {
                                          SelectCombo(page, iw::kPrintPaperCombo, c.paper);
                                          Choose(page, c.landscape ? iw::kPrintLandscape : iw::kPrintPortrait);
                                          plat::setDlgItemText(page, iw::kPrintPageCount, c.pages);
                                          plat::send(page, plat::Ev::Command, iw::kPrintPageCount,
                                                     plat::makeWparam(iw::kPrintPageCount, plat::EN_CHANGE),
                                                     intptr_t(plat::dlgItem(page, iw::kPrintPageCount)));
                                      }),
                               OnPage(1, plat::PSBTN_NEXT,
                                      [](plat::WindowId page) { Choose(page, iw::kPrintNoFiles); }),
                               OnPage(2, plat::PSBTN_NEXT,
                                      [&](plat::WindowId page) {
                                          SelectCombo(page, iw::kPrintUnitsCombo, c.units);
                                      }),
                               OnPage(3, plat::PSBTN_FINISH,
                                      [&](plat::WindowId page) {
                                          summary = plat::dlgItemText(page, iw::kPrintSummary);
                                      })},
                              [&] { started.aide->ObeyCommand(iw::kWelcomeCentreCommand, nullptr, false, 0); }))
            << c.pages;
        EXPECT_NE(summary.find(std::string("    ") + c.pages), std::string::npos) << summary;
        iw::DocMan* document = iw::GetCurrentDocMan();
        ASSERT_NE(document, nullptr) << c.pages;
        iw::MList* pages = document->GetPageList();
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->Count(), c.wantPages) << "one page fewer than asked is added";
        for (int32_t i = 0; i < pages->Count(); ++i) {
            iw::Object* page = pages->At(i);
            EXPECT_EQ(iw::GetTagInt(page, iw::tag::kPageKind), c.wantKind) << c.pages << " page " << i;
            const iw::Fixed w = iw::GetTagFixed(page, iw::tag::kPageWidth), h = iw::GetTagFixed(page, iw::tag::kPageHeight);
            EXPECT_EQ(w > h, c.landscape) << c.pages << " page " << i;
        }
        auto* units = iw::ObjectCast<iw::UnitHandler>(document->GetValue("Units"));
        ASSERT_NE(units, nullptr);
        EXPECT_EQ(units->GetUnits(), c.units) << c.pages;
        EXPECT_TRUE(iw::MStringIsYes(iw::ObjectCast<iw::MString>(document->FindValue("DrawGrid")))) << c.pages;
        EXPECT_EQ(zooms, 1) << c.pages;
    }
    plat::setProc(frame, frameProc);
    apptest::CloseApplication(started);
    apptest::RemoveScratchSettings(dir);
}

TEST_F(WelcomeCommandTest, TheScreenWizardGoesToTheKindsPageAndMakesItsPage) {
    const fs::path dir = apptest::MakeScratchSettings("iw-screen-wizard");
    apptest::StartedApp started = apptest::StartFreshApplication();
    struct Case {
        uint32_t kind;
        uint32_t height;  // movies only
        int kindPage;     // the page Next leads to
        int32_t width, heightPoints;
    } cases[] = {{iw::kScreenMovieKind, iw::kMovieTall, 1, 550, 700},
                 {iw::kScreenMovieKind, iw::kMovieShort, 1, 550, 400},
                 {iw::kScreenScreenKind, 0, 2, 640, 480}};
    for (const Case& c : cases) {
        bool backReached = false;
        // Back from the summary returns to the kind's page, and Next there
        // leads to the summary again.
        ASSERT_TRUE(RunScript({CentreThen(iw::kCentreScreenWizard),
                               OnPage(0, plat::PSBTN_NEXT, [&](plat::WindowId page) { Choose(page, c.kind); }),
                               OnPage(c.kindPage, plat::PSBTN_NEXT,
                                      [&](plat::WindowId page) {
                                          if (c.height)
                                              Choose(page, c.height);
                                      }),
                               OnPage(3, plat::PSBTN_BACK),
                               OnPage(c.kindPage, plat::PSBTN_NEXT,
                                      [&](plat::WindowId) { backReached = true; }),
                               OnPage(3, plat::PSBTN_FINISH)},
                              [&] { started.aide->ObeyCommand(iw::kWelcomeCentreCommand, nullptr, false, 0); }))
            << c.kind << " " << c.height;
        EXPECT_TRUE(backReached);
        iw::DocMan* document = iw::GetCurrentDocMan();
        ASSERT_NE(document, nullptr);
        iw::Object* page = document->GetValue("CurrentPage");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(iw::GetTagFixed(page, iw::tag::kPageWidth), c.width * 65536) << c.kind << " " << c.height;
        EXPECT_EQ(iw::GetTagFixed(page, iw::tag::kPageHeight), c.heightPoints * 65536) << c.kind << " " << c.height;
        auto* units = iw::ObjectCast<iw::UnitHandler>(document->GetValue("Units"));
        ASSERT_NE(units, nullptr);
        EXPECT_EQ(units->GetUnits(), 0) << "points";
        EXPECT_TRUE(iw::MStringIsYes(iw::ObjectCast<iw::MString>(document->FindValue("SnapToGrid"))));
    }
    apptest::CloseApplication(started);
    apptest::RemoveScratchSettings(dir);
}

}  // namespace welcometest
}  // namespace fwtest
