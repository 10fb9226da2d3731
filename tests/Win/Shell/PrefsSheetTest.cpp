// The Preferences sheet driven headless through its real pages: a script
// running inside the sheet's modal loop picks tabs, clicks, types and
// presses the sheet's buttons as a user does, and the preferences are
// checked afterwards, key by key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/ImageImport.h"
#include "Core/Math/FixedMath.h"
#include "Core/Mutant/ClipFormatTable.h"
#include "Core/Object/MName.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Shell/ColorManagementPage.h"
#include "Win/Shell/ColorPrefsPage.h"
#include "Win/Shell/AssociationService.h"
#include "Win/Shell/PrefsSheet.h"
#include "tools/ComponentDialogs.h"
#include "Win/Shell/PrefsStandIns.h"
#include "Win/Panels/FontSizeUnits.h"
#include "Core/Db/AppShell.h"
#include "text/SpellingService.h"
#include "text/content/TextBlok.h"
#include "platform/color.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/propsheet.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/WindowPixels.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;
using Step = std::function<bool()>;

// Fixture for the sheet tests. Each test hands RunSheet a start page and a list of steps; the
// steps work on the sheet through Sheet() and Page(), copy what they see into locals of the test,
// and the test compares those locals and the stored preferences once the sheet has closed. Hooks
// and global settings that tests change are put back in TearDown, while a few tests undo further
// ones themselves.
class PrefsSheetTest : public LanguageFrameworkTest {
protected:
    // Builds empty config and data folders and points the XDG variables at them before the base
    // class sets up, so that anything it looks up through those variables already lands in the
    // scratch folder.
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        scratch_ = fs::temp_directory_path() / ("iw-prefs-sheet-" + std::to_string(::getpid()));
        // Clears what an ended process with the same id may have left; a missing folder is no
        // error for remove_all.
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "config");
        fs::create_directories(scratch_ / "data");
        ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
        LanguageFrameworkTest::SetUp();
        // The remembered page lives in the process and would otherwise carry over from the test
        // before.
        iw::SetRememberedPrefsPage(0);
    }
    // Undoes the hooks and settings first, then the base class, then the variables, and deletes
    // the folders last, when the base class has finished with them.
    void TearDown() override {
        iw::SetSwatchColorPickerForTest({});
        iw::SetVobExportOptionsRunner({});
        // Assigning an empty value replaces the whole set of services at once, so a
        // chooseApplication callback set by one test is not called in the next.
        iw::GetExternalFormatServices() = {};
        iw::ResetClipboardFormatTable();
        iw::ClearExternalEditors();
        iw::SetEditionCode(0);
        LanguageFrameworkTest::TearDown();
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(scratch_);
    }

    // Gives 0 while no sheet is up, which is what the step helpers test before they touch
    // anything.
    static plat::WindowId Sheet() { return plat::activeSheet(); }
    // Asked anew at each use, because the current page's window changes with the tab; a step that
    // switches tabs must not go on using an older value.
    static plat::WindowId Page() { return plat::sheetCurrentPage(Sheet()); }
    // Shows the page at the index by its tab.
    static void ShowTab(int index) {
        // Tab buttons are numbered upwards from kSheetTabFirstId, so tab 4 is kSheetTabFirstId +
        // 4. The click is sent, not posted, which lets OnPage look at the current index straight
        // afterwards.
        plat::sendDlgItem(Sheet(), plat::kSheetTabFirstId + uint32_t(index), plat::Ev::Control, plat::BM_CLICK, 0, 0);
    }
    // Returns only when the button's handler has returned. A handler that opens a modal window
    // would hold the step until that window closes; PostClick is the way round that.
    static void Click(plat::WindowId dialog, uint32_t id) {
        plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::BM_CLICK, 0, 0);
    }
    // A button press posted, for buttons that open modal windows.
    static void PostClick(plat::WindowId dialog, uint32_t id) {
        // Queues the command a pressed button gives its dialog: the id and BN_CLICKED packed in
        // one parameter, the button's window in the other. The step returns at once and later
        // steps can answer the window that opens.
        plat::post(dialog, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED),
                   intptr_t(plat::dlgItem(dialog, id)));
    }
    // Replaces the whole text of the field; it does not add to what is there.
    static void Type(plat::WindowId dialog, uint32_t id, const std::string& text) {
        plat::setDlgItemText(dialog, id, text);
    }
    // Selects a combo entry as the user does: the selection, then its
    // notification.
    static void ChooseCombo(plat::WindowId dialog, uint32_t id, int index) {
        // Setting the selection by message sends the dialog no notification, so CBN_SELCHANGE
        // follows by hand; without it the page would not learn of the new choice.
        plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(index), 0);
        plat::send(dialog, plat::Ev::Command, id, plat::makeWparam(id, plat::CBN_SELCHANGE),
                   intptr_t(plat::dlgItem(dialog, id)));
    }
    // Gives -1 when nothing is selected.
    static int ComboSel(plat::WindowId dialog, uint32_t id) {
        return int(plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0));
    }
    static std::string ComboItem(plat::WindowId dialog, uint32_t id, int index) {
        const intptr_t len = plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::CB_GETLBTEXTLEN, uintptr_t(index), 0);
        if (len < 0)
            return "<none>";
        // One byte more than the length, since the text is copied with its terminating zero; the
        // resize below drops that byte again.
        std::string text(size_t(len) + 1, '\0');
        plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(index),
                          reinterpret_cast<intptr_t>(text.data()));
        text.resize(size_t(len));
        return text;
    }
    static std::string ListItem(plat::WindowId dialog, uint32_t id, int index) {
        const intptr_t len = plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::LB_GETTEXTLEN, uintptr_t(index), 0);
        if (len < 0)
            return "<none>";
        std::string text(size_t(len) + 1, '\0');
        plat::sendDlgItem(dialog, id, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(index),
                          reinterpret_cast<intptr_t>(text.data()));
        text.resize(size_t(len));
        return text;
    }
    // True only for a full tick; a greyed third state counts as not ticked.
    static bool Checked(plat::WindowId dialog, uint32_t id) {
        return plat::isDlgButtonChecked(dialog, id) == plat::BST_CHECKED;
    }
    // Finds a visible top-level dialog by its exact title and gives 0 while there is none. Steps
    // use it both to wait for a dialog to come up and, negated, to wait for it to go.
    static plat::WindowId FindDialog(const std::string& title) {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == title)
                return w;
        return 0;
    }
    // The preference's stored text. Most checks compare it literally, so "1 0 0" and "1.0 0 0"
    // would count as different.
    static std::string Pref(const char* name) { return iw::PrefText(name); }

    // Runs the sheet on the start page while the steps run one after the
    // other from inside its loop; each step answers true when it is done.
    // False when the script did not run to its end.
    static bool RunSheet(int32_t start, std::vector<Step> steps) {
        // The counter and the steps are held by shared pointers, so the repeated callback, which
        // holds its own copies of the pointers, and the check after the sheet has closed look at
        // the same objects.
        auto next = std::make_shared<size_t>(0);
        auto list = std::make_shared<std::vector<Step>>(std::move(steps));
        plat::testing::ExpectModalRuns expect;
        // Set up before the sheet is shown, because ShowPreferencesSheet returns only when the
        // sheet is closed. Each call tries one step: false leaves the counter alone and the same
        // step is tried again, true moves on. A step that must wait therefore has to bear being
        // called many times.
        plat::testing::repeatUntil([next, list] {
            // Covers an empty list, for which no step may be looked up.
            if (*next >= list->size())
                return true;
            const size_t now = *next;
            if ((*list)[now]())
                ++*next;
            // Ends the repeat in the same call that finished the last step.
            return *next >= list->size();
        });
        iw::ShowPreferencesSheet(start);
        // Stays false when the sheet closed while steps were left, for instance with the counter
        // at 2 of 4.
        return *next >= list->size();
    }
    // Steps that wait for the sheet on a page, and press its buttons.
    static Step OnPage(int index) {
        // Waits for the sheet, switches tabs only when another page is current, and counts as done
        // once the wanted index is reached. On the page the sheet already opened on, it clicks
        // nothing.
        return [index] {
            if (!Sheet())
                return false;
            if (plat::sheetCurrentIndex(Sheet()) != index)
                ShowTab(index);
            return plat::sheetCurrentIndex(Sheet()) == index;
        };
    }
    // Wraps an action that needs the sheet but has nothing else to wait for: it is tried until a
    // sheet is up, then runs once.
    static Step Do(std::function<void()> f) {
        return [f] {
            if (!Sheet())
                return false;
            f();
            return true;
        };
    }
    // Done as soon as the press has been handed over. What the press brings up, such as the
    // question before restoring the defaults, must be awaited by a step of its own.
    static Step Press(int button) {
        return [button] {
            if (!Sheet())
                return false;
            plat::sheetPressButton(Sheet(), button);
            return true;
        };
    }

    fs::path scratch_;
};

// ---- the sheet ----

TEST_F(PrefsSheetTest, TenPagesWithTheirCaptionAndTheRememberedStartPage) {
    // Filled in by the first step and compared after the run. An ASSERT inside a step would leave
    // only that step's function, not the test.
    std::string caption, applyLabel;
    bool applyEnabled = false;
    std::vector<std::string> titles;
    int firstShown = -1;
    // The visit to page 4 and then page 2 prepares the first case below: page 2 is the last one
    // created, and the sheet must come back to it although this run ends with Cancel.
    ASSERT_TRUE(RunSheet(0, {Do([&] {
                                 firstShown = plat::sheetCurrentIndex(Sheet());
                                 caption = plat::text(Sheet());
                                 for (uint32_t i = 0; i < 10; ++i)
                                     titles.push_back(plat::text(plat::dlgItem(Sheet(), plat::kSheetTabFirstId + i)));
                                 const plat::WindowId apply = plat::dlgItem(Sheet(), iw::kPrefsApplyButton);
                                 applyLabel = plat::text(apply);
                                 applyEnabled = plat::isEnabled(apply);
                             }),
                             OnPage(4), OnPage(2), Press(plat::PSBTN_CANCEL)}));
    EXPECT_EQ(firstShown, 0);
    EXPECT_EQ(caption, iw::LoadLanguageListString(iw::kPrefsCaptionList, 1));
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Object", "Text", "Document", "Import", "Export",
                                                "Spelling", "Colors", "Panels", "Redraw"}));
    EXPECT_EQ(applyLabel, iw::LoadLanguageListString(iw::kPrefsApplyLabelList, 1));
    EXPECT_TRUE(applyEnabled);
    EXPECT_TRUE(fs::exists(iw::OpenPrefsFile())) << "the file is written also after Cancel";

    // A remembered value of -1 leaves the remembered page as the run before left it; a start of -1
    // asks for that page. With 12 remembered, a start of -1 shows page 0, while the first case
    // finds the 2 left by the run above.
    const struct {
        const char* label;
        int32_t remembered;
        int32_t start;
        int expected;
    } cases[] = {
        {"the command opens on the page created last", -1, -1, 2},
        {"the spelling panel opens page 6", -1, iw::kSpellingPrefsPage, 6},
        {"a remembered index above 9 becomes 0", 12, -1, 0},
        {"the command after the spelling panel", -1, -1, 6},
    };
    for (const auto& c : cases) {
        if (c.remembered >= 0)
            iw::SetRememberedPrefsPage(c.remembered);
        // Holds only for the last row, the one that expects 6 without naming a start page. The row
        // before it has just opened page 0, so the 6 is put back by hand.
        if (c.expected == 6 && c.start < 0)
            iw::SetRememberedPrefsPage(6);
        // No page has this index, so a step that never ran cannot pass for page 0.
        int shown = -1;
        ASSERT_TRUE(RunSheet(c.start, {Do([&] { shown = plat::sheetCurrentIndex(Sheet()); }),
                                       Press(plat::PSBTN_CANCEL)}))
            << c.label;
        EXPECT_EQ(shown, c.expected) << c.label;
    }
}

TEST_F(PrefsSheetTest, OkAppliesOnlyThePagesShown) {
    // 150 lies above the page's upper limit of 100 and so serves as a marker: while it stands, the
    // redraw page has stored nothing, and once that page has been shown, OK turns it into 100.
    iw::SetPrefByName("GreekTextBelow", "150");
    ASSERT_TRUE(RunSheet(0, {OnPage(0), Press(plat::PSBTN_OK)}));
    EXPECT_EQ(Pref("GreekTextBelow"), "150") << "the redraw page was never made";
    ASSERT_TRUE(RunSheet(9, {OnPage(9), Press(plat::PSBTN_OK)}));
    EXPECT_EQ(Pref("GreekTextBelow"), "100") << "the redraw page stores its clamped field";
}

// The rows show the ranges: the undo count is kept within 1 to 100, the two distances within 1 to
// 5. Text that is no number counts as 0 and is then raised to 1, so "abc" and an empty field both
// store 1.
TEST_F(PrefsSheetTest, TheGeneralPagesNumbersAreClampedAndAlwaysStored) {
    const struct {
        const char* label;
        const char* undo;
        const char* pick;
        const char* snap;
        const char* undoStored;
        const char* pickStored;
        const char* snapStored;
    } cases[] = {
        {"too large", "250", "9", "6", "100", "5", "5"},
        {"letters count as 0", "letters", "abc", "", "1", "1", "1"},
        {"in range", "42", "3", "2", "42", "3", "2"},
        {"below the range", "-4", "0", "0", "1", "1", "1"},
    };
    for (const auto& c : cases) {
        // All three fields are typed anew in every row, so no row depends on what the one before
        // it stored.
        ASSERT_TRUE(RunSheet(0, {OnPage(0), Do([&] {
                                     Type(Page(), 119, c.undo);
                                     Type(Page(), 120, c.pick);
                                     Type(Page(), 122, c.snap);
                                 }),
                                 Press(plat::PSBTN_OK)}))
            << c.label;
        EXPECT_EQ(Pref("UndoCount"), c.undoStored) << c.label;
        EXPECT_EQ(Pref("PickDistance"), c.pickStored) << c.label;
        EXPECT_EQ(Pref("SnapDistance"), c.snapStored) << c.label;
    }
}

TEST_F(PrefsSheetTest, CheckBoxesFollowTheirPreferencesAndAreStoredBack) {
    iw::SetPrefByName("SuperLocked", "No");
    iw::SetPrefByName("BufferedDrawing", "Yes");
    // Each flag starts as the opposite of what is expected, so a step that is skipped makes the
    // test fail.
    bool lockedTicked = false, hiliteEnabledBefore = false, hiliteEnabledAfter = true;
    // The number 173 names two different controls here. On page 0 it is a control that 139
    // switches on and off; on page 1 it is the box for SuperLocked, which works in reverse: No
    // shows as ticked, and taking the tick away stores Yes.
    ASSERT_TRUE(RunSheet(0, {OnPage(0), Do([&] {
                                 hiliteEnabledBefore = plat::isEnabled(plat::dlgItem(Page(), 173));
                                 Click(Page(), 139);
                                 hiliteEnabledAfter = plat::isEnabled(plat::dlgItem(Page(), 173));
                             }),
                             OnPage(1), Do([&] {
                                 lockedTicked = Checked(Page(), 173);
                                 Click(Page(), 173);
                             }),
                             Press(plat::PSBTN_OK)}));
    EXPECT_TRUE(lockedTicked) << "173 is ticked when SuperLocked is no";
    EXPECT_EQ(Pref("SuperLocked"), "Yes");
    EXPECT_TRUE(hiliteEnabledBefore);
    EXPECT_FALSE(hiliteEnabledAfter) << "139 enables 173 only while ticked";
    EXPECT_EQ(Pref("BufferedDrawing"), "No");
}

// ---- restoring the defaults ----

TEST_F(PrefsSheetTest, ConfirmedRestoreKeepsTheCursorDistancesAndAppliesNoPage) {
    // Read before the next line overwrites it, as this is the value the restore has to bring back.
    const std::string undoDefault = Pref("UndoCount");
    iw::SetPrefByName("UndoCount", "7");
    iw::SetPrefByName("CursorKeyDistance", "3");
    iw::SetPrefByName("ShiftCursorKeyDistance", "12.5");
    iw::SetPrefByName("GreekTextBelow", "60");
    int asked = 0;
    // Pages 0 and 9 both hold typed values that are not yet stored when the restore is asked for.
    // The restore must win over them: the undo count goes to its default, neither the old 7 nor
    // the typed 55.
    const bool ran = RunSheet(0, {OnPage(0), Do([&] { Type(Page(), 119, "55"); }), OnPage(9),
                                  Do([&] { Type(Page(), 143, "70"); }), Press(plat::PSBTN_APPLYNOW),
                                  [&] {
                                      const plat::WindowId q = FindDialog("Restore Defaults");
                                      if (!q)
                                          return false;
                                      ++asked;
                                      // Posted, so that the step returns before the question
                                      // closes. It is the last step and no button of the sheet is
                                      // pressed after it: the confirmed restore closes the sheet
                                      // by itself.
                                      plat::post(q, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                                      return true;
                                  }});
    EXPECT_TRUE(ran);
    EXPECT_EQ(asked, 1) << "one press asks once for all the pages made";
    EXPECT_EQ(Pref("UndoCount"), undoDefault) << "the default, not the page's 55";
    EXPECT_NE(Pref("GreekTextBelow"), "70");
    // The two distances are the exception to the restore and keep the values given above, also the
    // fractional one.
    EXPECT_EQ(Pref("CursorKeyDistance"), "3");
    EXPECT_EQ(Pref("ShiftCursorKeyDistance"), "12.5");
}

TEST_F(PrefsSheetTest, DeclinedRestoreChangesNothingAndEachPressAsksAgain) {
    iw::SetPrefByName("UndoCount", "7");
    int asked = 0;
    bool openAfterDecline = false;
    // One step used twice in the list. It captures the counter by reference, so both copies add to
    // the same count and two answered questions make 2.
    auto decline = [&] {
        const plat::WindowId q = FindDialog("Restore Defaults");
        if (!q)
            return false;
        ++asked;
        plat::post(q, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0);
        return true;
    };
    ASSERT_TRUE(RunSheet(0, {OnPage(0), OnPage(3), Press(plat::PSBTN_APPLYNOW), decline,
                             [&] {
                                 // Waits until the question is gone while the sheet is still up,
                                 // which shows that declining does not close the sheet. The click
                                 // on page 3 that follows finds it still working.
                                 if (FindDialog("Restore Defaults") || !Sheet())
                                     return false;
                                 openAfterDecline = true;
                                 return true;
                             },
                             Do([&] { Click(Page(), 111); }), Press(plat::PSBTN_APPLYNOW), decline,
                             [&] { return !FindDialog("Restore Defaults") && Sheet(); }, Press(plat::PSBTN_CANCEL)}));
    EXPECT_TRUE(openAfterDecline);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Pref("UndoCount"), "7");
}

// ---- pages 2 and 3 ----

TEST_F(PrefsSheetTest, TheDocumentTemplateListKeepsWholePaths) {
    // Three of the four files count as templates, whatever the case of the letters in their
    // extension; notes.txt is left out of the list.
    const fs::path folder = iw::GetAppFolderPath(18);
    fs::create_directories(folder);
    for (const char* name : {"b.iT9", "a.it10", "notes.txt", "Long.it10"})
        std::ofstream(folder / name) << "x";
    const std::string longPath = "/srv/shared/templates/for/the/whole/studio/department/Long.it10";
    // Makes sure the path is longer than 49 characters, so that a text cut to that length would
    // not equal the stored one.
    ASSERT_GT(longPath.size(), 49u);
    iw::SetPrefByName("NewDocumentTemplate", longPath);
    std::vector<std::string> items;
    ASSERT_TRUE(RunSheet(3, {OnPage(3), Do([&] {
                                 for (int i = 0; i < 5; ++i)
                                     items.push_back(ComboItem(Page(), 149, i));
                             }),
                             Press(plat::PSBTN_OK)}));
    // The stored path comes first and stands beside the folder's own Long.it10, because the two
    // are told apart by their whole text. The files follow with capitals before small letters: L,
    // a, b.
    EXPECT_EQ(items, (std::vector<std::string>{longPath, "Long.it10", "a.it10", "b.iT9", "<none>"}));
    EXPECT_EQ(Pref("NewDocumentTemplate"), longPath) << "OK keeps the whole text";
    // Entry 2 of the same list is a.it10. A template from the folder is stored by its bare name, a
    // path from elsewhere in full.
    ASSERT_TRUE(RunSheet(3, {OnPage(3), Do([&] { ChooseCombo(Page(), 149, 2); }), Press(plat::PSBTN_OK)}));
    EXPECT_EQ(Pref("NewDocumentTemplate"), "a.it10");
}

TEST_F(PrefsSheetTest, SmartQuotesByEdition) {
    // Only rows with edition 0 use the tick and the quote index. For the other editions the page
    // is left alone, and OK still replaces the stored Yes and 2 by No and 0.
    const struct {
        const char* label;
        int edition;
        bool tick;
        int quoteIndex;
        const char* doQuotes;
        const char* type;
    } cases[] = {
        {"western edition takes the page", 0, true, 3, "Yes", "3"},
        {"western edition, unticked", 0, false, 1, "No", "1"},
        {"a Japanese edition stores no and type 0", 1, true, 3, "No", "0"},
        {"a Korean edition likewise", 4, true, 2, "No", "0"},
    };
    for (const auto& c : cases) {
        iw::SetEditionCode(c.edition);
        iw::SetPrefByName("DoSmartQuotes", "Yes");
        iw::SetPrefByName("SmartQuoteType", "2");
        ASSERT_TRUE(RunSheet(2, {OnPage(2), Do([&] {
                                     if (!c.edition) {
                                         // A click reverses the box, so it is made only when the
                                         // box is not yet as the row wants it.
                                         if (Checked(Page(), 156) != c.tick)
                                             Click(Page(), 156);
                                         ChooseCombo(Page(), 157, c.quoteIndex);
                                     }
                                 }),
                                 Press(plat::PSBTN_OK)}))
            << c.label;
        EXPECT_EQ(Pref("DoSmartQuotes"), c.doQuotes) << c.label;
        EXPECT_EQ(Pref("SmartQuoteType"), c.type) << c.label;
    }
}

TEST_F(PrefsSheetTest, AssociationErrorsOfTheEditorButton) {
    // The formats are the host's table: each shown by its data type's
    // description cut at "|", keyed by the data type.
    std::string oldDescription;
    // Fetches the present description for putting back later. Where the type is not yet known it
    // is registered, and the description stays empty.
    ASSERT_TRUE(iw::GetDataTypeNames(iw::DataTypePNG(), nullptr, &oldDescription) ||
                iw::RegisterDataType(iw::DataTypePNG()->GetText()));
    iw::SetDataTypeDescription(iw::DataTypePNG(), "PNG image|*.png");
    // Puts the description back when the test ends, also when an ASSERT leaves it early. An empty
    // text means there was none, and the type's own name is used instead.
    struct Restore {
        std::string text;
        ~Restore() {
            iw::SetDataTypeDescription(iw::DataTypePNG(), text.empty() ? iw::DataTypePNG()->GetText() : text);
        }
    } restore{oldDescription};
    // The combo's entries carry the data type's pointer as their item data, so the PNG entry can
    // be found without relying on its place in the list or on its text.
    const intptr_t pngKey = reinterpret_cast<intptr_t>(iw::DataTypePNG());
    const auto selectPng = [&] {
        const plat::WindowId page = Page();
        const int count = int(plat::sendDlgItem(page, 200, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            if (plat::sendDlgItem(page, 200, plat::Ev::Control, plat::CB_GETITEMDATA, uintptr_t(i), 0) == pngKey)
                ChooseCombo(page, 200, i);
    };
    // Bit 18 makes 4811 into 266955, and bit 31 on top makes the number negative as a 32-bit
    // value; both must come out as the same alert as a plain 57. The code 1234 brings up no alert
    // during the run.
    const struct {
        const char* label;
        int32_t code;
        int alerts;
    } cases[] = {
        {"error 57 shows at once", 57, 1},
        {"4811 with bit 18 shows as 57", int32_t(4811u | (1u << 18)), 1},
        {"4811 with bits 18 and 31 shows as 57", int32_t(4811u | (1u << 18) | (1u << 31)), 1},
        {"another error is posted", 1234, 0},
    };
    for (const auto& c : cases) {
        // The code is copied into the callback, which does not refer to the loop's variable. There
        // is no return value to give, as Raise does not come back.
        iw::GetExternalFormatServices().chooseApplication = [code = c.code](const std::string&, std::string*,
                                                                            std::string*) -> bool {
            iw::Raise(code);
        };
        int alerts = 0;
        plat::WindowId lastAlert = 0;
        ASSERT_TRUE(RunSheet(1, {OnPage(1), Do(selectPng), Do([&] { PostClick(Page(), 202); }),
                                 [&] {
                                     // The same alert can still be open when the step is tried
                                     // again, so it is counted and answered only when its window
                                     // differs from the last one.
                                     if (plat::WindowId alert = iw::GetOpenAlert(); alert && alert != lastAlert) {
                                         lastAlert = alert;
                                         ++alerts;
                                         plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                                     }
                                     // Does not insist on an alert, because the last row expects
                                     // none; it is enough that the sheet takes input again and no
                                     // alert is open.
                                     return plat::isEnabled(Sheet()) && !iw::GetOpenAlert();
                                 },
                                 Press(plat::PSBTN_CANCEL)}))
            << c.label;
        EXPECT_EQ(alerts, c.alerts) << c.label;
    }
    // A chosen application becomes the format's editor and is shown.
    iw::GetExternalFormatServices().chooseApplication = [](const std::string& name, std::string* app,
                                                           std::string* path) {
        *app = "Viewer for " + name;
        *path = "/usr/bin/viewer";
        return true;
    };
    std::string shown;
    std::vector<intptr_t> keys;
    // The click can be sent here, since this callback answers at once and opens no window; the
    // next step then reads the name already shown.
    ASSERT_TRUE(RunSheet(1, {OnPage(1), Do([&] {
                                 const int count = int(plat::sendDlgItem(Page(), 200, plat::Ev::Control,
                                                                         plat::CB_GETCOUNT, 0, 0));
                                 for (int i = 0; i < count; ++i)
                                     keys.push_back(plat::sendDlgItem(Page(), 200, plat::Ev::Control,
                                                                      plat::CB_GETITEMDATA, uintptr_t(i), 0));
                             }),
                             Do(selectPng), Do([&] { Click(Page(), 202); }),
                             Do([&] { shown = plat::text(plat::dlgItem(Page(), 201)); }), Press(plat::PSBTN_OK)}));
    // Both lists are sorted because the order of pointer values means nothing. Equal lists then
    // show that no entry is missing, extra or doubled.
    std::sort(keys.begin(), keys.end());
    std::vector<intptr_t> expected;
    for (iw::MName* type : {iw::DataTypeTIFF(), iw::DataTypeLRG(), iw::DataTypePNG(), iw::DataTypeBMP()})
        expected.push_back(reinterpret_cast<intptr_t>(type));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected) << "one item per entry of the table";
    EXPECT_EQ(shown, "Viewer for kPexCfFormat_PNG");
    // Stops the test here when there is no editor, as the next line reads through the pointer.
    ASSERT_NE(iw::FindExternalEditor(pngKey), nullptr);
    EXPECT_EQ(iw::FindExternalEditor(pngKey)->path, "/usr/bin/viewer");
}

// ---- pages 4 to 9 ----

TEST_F(PrefsSheetTest, TheEditorButtonOffersTheDesktopsProgramsInTheComponentChoice) {
    // The program's association service over private XDG folders: one
    // program for PNG images, one for JPEG images.
    const char* oldDirs = std::getenv("XDG_DATA_DIRS");
    // Copied before the variable is changed, because setenv may invalidate the text getenv pointed
    // to.
    const std::string savedDirs = oldDirs ? oldDirs : "";
    ::setenv("XDG_DATA_DIRS", (scratch_ / "none").c_str(), 1);
    // Tells a variable that was not set from one that was set but empty, and puts back exactly
    // that state however the test ends.
    struct RestoreDirs {
        bool had;
        std::string value;
        ~RestoreDirs() {
            if (had)
                ::setenv("XDG_DATA_DIRS", value.c_str(), 1);
            else
                ::unsetenv("XDG_DATA_DIRS");
        }
    } restoreDirs{oldDirs != nullptr, savedDirs};
    // Comes after XDG_DATA_DIRS has been pointed at a folder that is never created, so the
    // programs installed on the machine do not appear among the choices.
    iw::InstallDesktopAssociationService();
    const intptr_t pngKey = reinterpret_cast<intptr_t>(iw::DataTypePNG());
    const auto selectPng = [&] {
        const plat::WindowId page = Page();
        const int count = int(plat::sendDlgItem(page, 200, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            if (plat::sendDlgItem(page, 200, plat::Ev::Control, plat::CB_GETITEMDATA, uintptr_t(i), 0) == pngKey)
                ChooseCombo(page, 200, i);
    };
    // Without any program: error 57 at once.
    int alerts = 0;
    plat::WindowId lastAlert = 0;
    ASSERT_TRUE(RunSheet(1, {OnPage(1), Do(selectPng), Do([&] { PostClick(Page(), 202); }),
                             [&] {
                                 if (plat::WindowId alert = iw::GetOpenAlert(); alert && alert != lastAlert) {
                                     lastAlert = alert;
                                     ++alerts;
                                     plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                                 }
                                 // Waits for at least one alert. The sheet also takes input before
                                 // the posted click has been handled, so without this condition
                                 // the step could end too early.
                                 return alerts > 0 && plat::isEnabled(Sheet()) && !iw::GetOpenAlert();
                             },
                             Press(plat::PSBTN_CANCEL)}));
    EXPECT_EQ(alerts, 1);
    // The failed attempt must leave no half-made editor entry behind.
    EXPECT_EQ(iw::FindExternalEditor(pngKey), nullptr);

    const fs::path apps = scratch_ / "data" / "applications";
    fs::create_directories(apps);
    // Each file is written through a temporary stream, which closes at the end of the statement,
    // so the contents are on disk before the sheet looks for programs. The MimeType line sets the
    // two programs apart.
    std::ofstream(apps / "png-paint.desktop")
        << "[Desktop Entry]\nType=Application\nName=Png Paint\nExec=true %f\nMimeType=image/png;\n";
    std::ofstream(apps / "jpeg-view.desktop")
        << "[Desktop Entry]\nType=Application\nName=Jpeg View\nExec=true %f\nMimeType=image/jpeg;\n";
    // Chosen: the other image program (the row after the separator), then
    // a press of Cancel that leaves it.
    struct Case {
        // The order of the rows matters. The first chooses Jpeg View, at row 2 behind Png Paint
        // and the separator; the other two must leave that choice in place.
        const char* what;
        uint32_t button;
        intptr_t row;
    } cases[] = {{"the JPEG program", plat::IDOK, 2}, {"cancelled", plat::IDCANCEL, 0}, {"a separator", plat::IDOK, 1}};
    for (const Case& c : cases) {
        std::vector<std::string> rows;
        // Set up before the sheet runs, since the choice window opens from inside the click sent
        // below, and this callback has to answer it while that click is still waiting.
        plat::testing::repeatUntil([&]() {
            const plat::WindowId w = iw::ShownComponentChoice();
            if (!w)
                return false;
            const intptr_t count =
                plat::sendDlgItem(w, iw::kComponentChoiceList, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
            for (intptr_t i = 0; i < count; ++i) {
                // Room enough for the longest expected row, the separator of 120 dashes.
                char text[256] = {};
                plat::sendDlgItem(w, iw::kComponentChoiceList, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(i),
                                  reinterpret_cast<intptr_t>(text));
                rows.push_back(text);
            }
            // Selecting by message and then sending the button's command does what a user's two
            // clicks do. Row 1 with OK is the separator, which can be selected but must not count
            // as a program.
            plat::sendDlgItem(w, iw::kComponentChoiceList, plat::Ev::Control, plat::LB_SETCURSEL, uintptr_t(c.row), 0);
            plat::send(w, plat::Ev::Command, c.button, plat::makeWparam(uint16_t(c.button), 0), 0);
            return true;
        });
        std::string shown;
        ASSERT_TRUE(RunSheet(1, {OnPage(1), Do(selectPng), Do([&] { Click(Page(), 202); }),
                                 Do([&] { shown = plat::text(plat::dlgItem(Page(), 201)); }),
                                 Press(plat::PSBTN_OK)}))
            << c.what;
        // Ends a repeat that may still be waiting for a choice window; its callback refers to this
        // turn's rows and case, which are gone after the turn.
        plat::testing::stopRepeats();
        // The program for the format itself stands first, the one for other images after the
        // separator.
        EXPECT_EQ(rows, (std::vector<std::string>{"Png Paint", std::string(120, '-'), "Jpeg View"})) << c.what;
        ASSERT_NE(iw::FindExternalEditor(pngKey), nullptr) << c.what;
        // Cancel and the separator leave the choice made before.
        EXPECT_EQ(iw::FindExternalEditor(pngKey)->name, "Jpeg View") << c.what;
        // The stored path is that of the desktop entry, not of the command in its Exec line.
        EXPECT_EQ(iw::FindExternalEditor(pngKey)->path, (apps / "jpeg-view.desktop").string()) << c.what;
        EXPECT_NE(shown.find("Jpeg View"), std::string::npos) << c.what;
    }
}

TEST_F(PrefsSheetTest, TheEpsItemNamesThePasteConversionWhileSelected) {
    iw::SetPrefByName("OnExitConvertToEPS", "No");
    iw::SetPrefByName("DragColorConversionType", "1");
    std::string selectedText, deselectedText;
    bool enabledSelected = false, enabledDeselected = true;
    int epsAt = -1;
    // The list counts from 1 and the kinds from 0: item 6 of the list is the kind that
    // ClipKindOfText gives as 5.
    const std::string eps = iw::LoadLanguageListString(iw::kClipKindList, 6);
    // Selecting a row by message does not notify the page, so the list's selection-change
    // notification, code 1, is sent after each change.
    auto notify = [](plat::WindowId page) {
        plat::send(page, plat::Ev::Command, 106, plat::makeWparam(106, 1), intptr_t(plat::dlgItem(page, 106)));
    };
    ASSERT_TRUE(RunSheet(5, {OnPage(5), Do([&] {
                                 const plat::WindowId p = Page();
                                 for (int i = 0; i < 10; ++i)
                                     if (ListItem(p, 106, i) == eps)
                                         epsAt = i;
                                 plat::sendDlgItem(p, 106, plat::Ev::Control, plat::LB_SETSEL, 1, epsAt);
                                 notify(p);
                                 selectedText = ListItem(p, 106, epsAt);
                                 enabledSelected = plat::isEnabled(plat::dlgItem(p, 171));
                                 plat::sendDlgItem(p, 106, plat::Ev::Control, plat::LB_SETSEL, 0, epsAt);
                                 notify(p);
                                 deselectedText = ListItem(p, 106, epsAt);
                                 enabledDeselected = plat::isEnabled(plat::dlgItem(p, 171));
                                 // Selected once more, so that OK finds the EPS row chosen
                                 // although its text now carries the conversion's name as well.
                                 plat::sendDlgItem(p, 106, plat::Ev::Control, plat::LB_SETSEL, 1, epsAt);
                                 notify(p);
                             }),
                             Press(plat::PSBTN_OK)}));
    // Ends the test when the row was not found; the comparisons below would otherwise speak about
    // row -1.
    ASSERT_GE(epsAt, 0);
    const std::string conversion = iw::LoadLanguageListString(20108, 2);
    EXPECT_EQ(selectedText, eps + " - " + conversion);
    EXPECT_TRUE(enabledSelected);
    EXPECT_FALSE(enabledDeselected);
    EXPECT_EQ(deselectedText, eps + " - " + conversion) << "the text stays; only the combo follows";
    EXPECT_EQ(Pref("OnExitConvertToEPS"), "Yes") << "still recognised as the EPS kind";
    EXPECT_EQ(iw::ClipKindOfText(eps + " - anything"), 5);
    EXPECT_EQ(iw::ClipKindOfText("Bitmap - x"), -1) << "other kinds compare whole";
}

TEST_F(PrefsSheetTest, ThePasteConversionChoiceStoresThreePreferences) {
    // Entries 3 and 4 store the same type 2 and the same Yes for Photoshop4RGBPaste; only
    // Photoshop3Paste tells them apart, No for 3 and Yes for 4.
    const struct {
        int index;
        const char* type;
        const char* photoshop4;
        const char* photoshop3;
    } cases[] = {{4, "2", "Yes", "Yes"}, {1, "1", "No", "Yes"}, {3, "2", "Yes", "No"}, {0, "0", "No", "Yes"}};
    for (const auto& c : cases) {
        // Both are reset for every row, because rows 1 and 0 must come out as No and Yes whatever
        // the row before them stored.
        iw::SetPrefByName("Photoshop4RGBPaste", "No");
        iw::SetPrefByName("Photoshop3Paste", "Yes");
        ASSERT_TRUE(RunSheet(4, {OnPage(4), Do([&] { ChooseCombo(Page(), 171, c.index); }), Press(plat::PSBTN_OK)}));
        // Compared as numbers, so a stored 2 may be written with or without decimals.
        EXPECT_EQ(iw::MStringToFixed(iw::GetPrefValue("DragColorConversionType")),
                  iw::ShortToFixed(int16_t(std::atoi(c.type))))
            << c.index;
        EXPECT_EQ(Pref("Photoshop4RGBPaste"), c.photoshop4) << c.index;
        EXPECT_EQ(Pref("Photoshop3Paste"), c.photoshop3) << c.index;
        int shown = -1;
        // Opens the page again to check the way back: the three preferences together must lead to
        // the same entry that stored them.
        ASSERT_TRUE(RunSheet(4, {OnPage(4), Do([&] { shown = ComboSel(Page(), 171); }), Press(plat::PSBTN_CANCEL)}));
        EXPECT_EQ(shown, c.index) << "the page shows what it stored";
    }
}

TEST_F(PrefsSheetTest, TheIncludeFileComparesItsWholeText) {
    const std::string first(70, 'a');
    // The two texts have 70 characters and differ only at index 60, so a comparison of just the
    // first 60 would see no change and keep the old name.
    std::string second = first;
    second[60] = 'b';
    iw::SetPrefByName("UserPSIncludeFile", first);
    ASSERT_TRUE(RunSheet(5, {OnPage(5), Do([&] { Type(Page(), 156, second); }), Press(plat::PSBTN_OK)}));
    EXPECT_EQ(Pref("UserPSIncludeFile"), second);
}

TEST_F(PrefsSheetTest, TheRedrawPage) {
    iw::SetPrefByName("ImageCacheSize", "48");
    iw::SetPrefByName("ImageDisplayResolution", "2");
    iw::SetPrefByName("DrawWhileScrolling", "Yes");
    // Starts at 0 because -1 is the expected result: 48 matches no offered size, nothing is
    // selected, and OK must leave the 48 as it is.
    int cacheSel = 0;
    intptr_t low = 0, high = 0, openedAt = 0;
    std::string label, labelAfter;
    ASSERT_TRUE(RunSheet(9, {OnPage(9), Do([&] {
                                 const plat::WindowId p = Page();
                                 cacheSel = ComboSel(p, 155);
                                 const plat::WindowId bar = plat::dlgItem(p, 146);
                                 low = plat::send(bar, plat::Ev::Control, plat::TBM_GETRANGEMIN, 0, 0);
                                 high = plat::send(bar, plat::Ev::Control, plat::TBM_GETRANGEMAX, 0, 0);
                                 openedAt = plat::send(bar, plat::Ev::Control, plat::TBM_GETPOS, 0, 0);
                                 label = plat::text(plat::dlgItem(p, 147));
                                 // Moving the thumb by message does not tell the page. The scroll
                                 // message after it, with position 4, is what makes the page
                                 // change the label.
                                 plat::send(bar, plat::Ev::Control, plat::TBM_SETPOS, 1, 4);
                                 plat::send(p, plat::Ev::HScroll, plat::TB_THUMBTRACK,
                                            plat::makeWparam(plat::TB_THUMBTRACK, 4), intptr_t(bar));
                                 labelAfter = plat::text(plat::dlgItem(p, 147));
                                 Click(p, 140);
                                 // Both numbers are beyond their limits: OK stores 100 for 150 and
                                 // 32000 for 99999.
                                 Type(p, 143, "150");
                                 Type(p, 144, "99999");
                             }),
                             Press(plat::PSBTN_OK)}));
    EXPECT_EQ(cacheSel, -1) << "48 is not among the sizes";
    EXPECT_EQ(Pref("ImageCacheSize"), "48");
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 4);
    EXPECT_EQ(openedAt, 2);
    EXPECT_EQ(label, iw::LoadLanguageListString(25379, 2));
    // The label's item number is the slider's position, so position 2 shows item 2 and position 4
    // shows item 4.
    EXPECT_EQ(labelAfter, iw::LoadLanguageListString(25379, 4));
    EXPECT_EQ(Pref("ImageDisplayResolution"), "4");
    EXPECT_EQ(Pref("DrawWhileScrolling"), "No");
    EXPECT_EQ(Pref("GreekTextBelow"), "100");
    EXPECT_EQ(Pref("PreviewDragLimit"), "32000");
}

TEST_F(PrefsSheetTest, ExportOptionsAreKeptOnCancel) {
    iw::SetPrefByName("VOBResolution", "72");
    // Stands in for the options window: it checks that the stored 72 reached it, changes two
    // values and accepts. They are stored at that moment, so the sheet's Cancel does not take them
    // back.
    iw::SetVobExportOptionsRunner([](iw::VobExportOptions* o) {
        EXPECT_EQ(o->resolution, 72);
        o->resolution = 300;
        o->useAlpha = true;
        return true;
    });
    ASSERT_TRUE(RunSheet(5, {OnPage(5), Do([&] { Click(Page(), 3128); }), Press(plat::PSBTN_CANCEL)}));
    EXPECT_EQ(Pref("VOBResolution"), "300");
    EXPECT_EQ(Pref("VOBUseAlpha"), "Yes");
}

TEST_F(PrefsSheetTest, AChosenUserDictionaryIsAppliedOnlyByOk) {
    const fs::path dictionary = scratch_ / "words.tlx";
    std::ofstream(dictionary) << "x";
    iw::SetPrefByName("SpellUserDict", "/old/user.tlx");
    iw::SetSpellingLanguagesForTesting({iw::kSpellLangUsEnglish, iw::kSpellLangGerman});
    iw::SetPrefByName("SpellLangName", "Deutsch");
    // Cancel has to come first: it must find the old path still stored afterwards, and the turn
    // with OK replaces that path.
    for (int button : {plat::PSBTN_CANCEL, plat::PSBTN_OK}) {
        std::string shown;
        int langSel = -1;
        ASSERT_TRUE(RunSheet(6, {OnPage(6), Do([&] {
                                     langSel = ComboSel(Page(), 152);
                                     // Posted, as the file dialog that opens would otherwise hold
                                     // this step and keep the next one from answering it.
                                     PostClick(Page(), 154);
                                 }),
                                 [&] { return plat::testing::acceptFileDialog(dictionary.string()); },
                                 [&] {
                                     // The chosen path is read only after the file dialog has gone
                                     // and the sheet takes input again.
                                     if (plat::testing::fileDialogFrame() || !plat::isEnabled(Sheet()))
                                         return false;
                                     shown = plat::text(plat::dlgItem(Page(), 153));
                                     return true;
                                 },
                                 Press(button)}));
        EXPECT_EQ(langSel, 1) << "the offered languages, Deutsch second";
        EXPECT_EQ(shown, dictionary.string());
        EXPECT_TRUE(iw::PendingUserDictionary().empty()) << "dropped either way";
        EXPECT_EQ(Pref("SpellUserDict"), button == plat::PSBTN_OK ? dictionary.string() : "/old/user.tlx");
    }
    // Hands back an empty list, as the fixture's TearDown does not reset the languages.
    iw::SetSpellingLanguagesForTesting({});
}

// ---- the colour page ----

TEST_F(PrefsSheetTest, GuideColoursReachThePreferencesOnlyByOk) {
    // The stored text is written in an unusual form on purpose. Were OK to store an untouched
    // colour, it would come back rewritten, and the third row would notice.
    const struct {
        const char* label;
        bool pick;
        int button;
        const char* stored;
    } cases[] = {
        {"a new colour then Cancel", true, plat::PSBTN_CANCEL, "0.50 0.5 1.0"},
        {"a new colour then OK", true, plat::PSBTN_OK, "1 0 0"},
        {"OK touching no colour stores none", false, plat::PSBTN_OK, "0.50 0.5 1.0"},
    };
    for (const auto& c : cases) {
        iw::SetPrefByName("GuideColor", "0.50 0.5 1.0");  // a text a store would rewrite
        std::string pickedName;
        // Answers at once with pure red, which is stored as 1 0 0, and notes the name it was
        // called with. The name stays empty in the row that clicks no swatch.
        iw::SetSwatchColorPickerForTest([&](const char* name, const std::string&, plat::Color* color) {
            pickedName = name;
            *color = plat::rgb(255, 0, 0);
            return true;
        });
        ASSERT_TRUE(RunSheet(7, {OnPage(7), Do([&] {
                                     if (c.pick)
                                         Click(Page(), iw::kGuideSwatch);
                                 }),
                                 Press(c.button)}))
            << c.label;
        EXPECT_EQ(Pref("GuideColor"), c.stored) << c.label;
        EXPECT_EQ(pickedName, c.pick ? "ColorDlg" : "") << c.label;
    }
}

TEST_F(PrefsSheetTest, CalibrationColoursChangeOnlyWhenTheSheetIsApplied) {
    const char* keys[] = {"ColorAdjustCyan", "ColorAdjustMagenta", "ColorAdjustYellow", "ColorAdjustRed",
                          "ColorAdjustGreen", "ColorAdjustBlue", "ColorAdjustBlack"};
    iw::SetPrefByName("ColorManage", "1");
    // Both turns press OK in the inner dialog; only the sheet's own button differs. That separates
    // accepting a colour from applying it.
    for (int button : {plat::PSBTN_CANCEL, plat::PSBTN_OK}) {
        iw::SetPrefByName("ColorAdjustRed", "1 0 0");
        // Loaded after the preference is set, so that the table and the preferences agree before
        // the sheet opens.
        iw::LoadColorAdjustTable();
        std::vector<std::string> before;
        for (const char* k : keys)
            before.push_back(Pref(k));
        // Seven colours with three components each make 21 numbers.
        const std::vector<uint16_t> tableBefore(iw::ColorAdjustTable(), iw::ColorAdjustTable() + 21);
        std::string title;
        iw::SetSwatchColorPickerForTest([&](const char* name, const std::string& t, plat::Color* color) {
            EXPECT_STREQ(name, "CalibrateClr");
            title = t;
            *color = plat::rgb(0, 0, 255);
            return true;
        });
        ASSERT_TRUE(RunSheet(7, {OnPage(7), Do([&] { PostClick(Page(), 115); }),
                                 [&] {
                                     const plat::WindowId setup = FindDialog("Colour Setup");
                                     if (!setup)
                                         return false;
                                     // A press on the red swatch (index 3, control 107).
                                     const plat::Rect r = plat::windowRect(plat::dlgItem(setup, 107));
                                     // The press message below carries no position of its own, so
                                     // the pointer is first put on the middle of the swatch.
                                     plat::testing::setPointer({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                                     // Sent, so the picker has already answered blue when the next
                                     // line queues the dialog's OK.
                                     plat::send(setup, plat::Ev::ButtonDown, 1, 0, 0);
                                     plat::post(setup, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                                     return true;
                                 },
                                 [&] { return !FindDialog("Colour Setup") && plat::isEnabled(Sheet()); },
                                 Press(button)}));
        EXPECT_EQ(title, iw::LoadLanguageListString(iw::kColorTitlesList, 9) + "Red");
        std::vector<std::string> after;
        for (const char* k : keys)
            after.push_back(Pref(k));
        const std::vector<uint16_t> tableAfter(iw::ColorAdjustTable(), iw::ColorAdjustTable() + 21);
        if (button == plat::PSBTN_CANCEL) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(tableAfter, tableBefore);
        } else {
            EXPECT_EQ(Pref("ColorAdjustRed"), "0 0 1");
            // Red is entry 3, so its components stand at 9, 10 and 11. With blue chosen, 11 holds
            // the full 65535 and 9 holds 0.
            EXPECT_EQ(tableAfter[3 * 3 + 2], 65535) << "red's entry of the display table";
            EXPECT_EQ(tableAfter[3 * 3 + 0], 0);
        }
    }
}

TEST_F(PrefsSheetTest, UnavailableKindsAreShownAsNone) {
    iw::CmMarkModeUnusable(iw::kCmProfiles);
    // With kind 3 taken out the combo holds 0, 1, 2 and 4, so a stored 4 is found at index 3. A
    // stored 3 is shown as entry 0 and is also written back as 0, even though the sheet is
    // cancelled.
    const struct {
        const char* stored;
        int index;
        const char* written;
    } cases[] = {{"3", 0, "0"}, {"4", 3, "4"}, {"1", 1, "1"}};
    for (const auto& c : cases) {
        iw::SetPrefByName("ColorManage", c.stored);
        int sel = -1, count = 0;
        bool profilesShown = false;
        ASSERT_TRUE(RunSheet(7, {OnPage(7), Do([&] {
                                     sel = ComboSel(Page(), iw::kCmKindCombo);
                                     count = int(plat::sendDlgItem(Page(), iw::kCmKindCombo, plat::Ev::Control,
                                                                   plat::CB_GETCOUNT, 0, 0));
                                     profilesShown = plat::isVisible(plat::dlgItem(Page(), 122));
                                 }),
                                 Press(plat::PSBTN_CANCEL)}))
            << c.stored;
        EXPECT_EQ(sel, c.index) << c.stored;
        EXPECT_EQ(count, 4) << "kind 3's entry removed";
        EXPECT_EQ(Pref("ColorManage"), c.written) << c.stored;
        EXPECT_EQ(profilesShown, std::string(c.stored) == "4") << c.stored;
    }
}

TEST_F(PrefsSheetTest, AMissingMonitorProfileFallsBackToTheDefault) {
    // Kind 3 is chosen so that the page offers the button for the profiles.
    iw::SetPrefByName("ColorManage", "3");
    iw::SetPrefByName("MonitorProfile", "A Monitor Long Gone");
    int sel = -1;
    std::string first;
    ASSERT_TRUE(RunSheet(7, {OnPage(7), Do([&] { PostClick(Page(), 122); }),
                             [&] {
                                 const plat::WindowId d = FindDialog("Colour Management Profiles");
                                 if (!d)
                                     return false;
                                 // Read while the profiles dialog is open. Both it and the sheet
                                 // are then cancelled, and the preference must nevertheless say
                                 // Default: the missing name is replaced without any OK.
                                 sel = ComboSel(d, 106);
                                 first = ComboItem(d, 106, 0);
                                 plat::post(d, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0);
                                 return true;
                             },
                             [&] { return !FindDialog("Colour Management Profiles"); }, Press(plat::PSBTN_CANCEL)}));
    EXPECT_EQ(sel, 0);
    EXPECT_EQ(first, iw::LoadLanguageListString(iw::kCmMonitorDefaultList, 1));
    EXPECT_EQ(Pref("MonitorProfile"), "Default");
}

TEST_F(PrefsSheetTest, AKindChangeRefreshesTheColourDependentFills) {
    iw::SetPrefByName("ColorManage", "0");
    // The counter goes on over the whole process, so only the difference from here is compared.
    const int before = iw::TileProcRefreshCount();
    ASSERT_TRUE(RunSheet(7, {OnPage(7), Do([&] { ChooseCombo(Page(), iw::kCmKindCombo, 1); }), Press(plat::PSBTN_OK)}));
    EXPECT_EQ(Pref("ColorManage"), "1");
    EXPECT_EQ(iw::TileProcRefreshCount(), before + 1);
    ASSERT_TRUE(RunSheet(7, {OnPage(7), Press(plat::PSBTN_OK)}));
    EXPECT_EQ(iw::TileProcRefreshCount(), before + 1) << "no change, no refresh";
}

// ---- the text page's hand-overs, the swatches' default, the tables warning ----

TEST_F(PrefsSheetTest, TheChosenQuoteStyleReachesTheTypingCode) {
    // As the program's start installs it.
    iw::SetSmartQuoteTypeHook(&iw::SetQuoteStyle);
    // Converts the quotes of a fresh "a" each time, so the result depends only on the style in
    // force at that moment.
    auto typed = [] {
        iw::OPtr<iw::TextBlok> t(iw::NewTextBlok(u"\"a\""));
        t->ConvertQuotes(0, t->Length());
        return t->Chars();
    };
    iw::SetPrefByName("SmartQuoteType", "0");
    ASSERT_TRUE(RunSheet(2, {OnPage(2), Do([&] {
                                 if (!Checked(Page(), 156))
                                     Click(Page(), 156);
                                 ChooseCombo(Page(), 157, 4);
                             }),
                             Press(plat::PSBTN_OK)}));
    EXPECT_EQ(iw::SmartQuoteTypePref(), 4);
    // The literal is split because a is itself a hex digit: written in one piece, \xABa would be
    // read as one character.
    EXPECT_EQ(typed(), u"\xAB" u"a\xBB") << "style 4 quotes, without a restart";
    // The start reads the type the file gives; restoring the defaults
    // hands 0.
    iw::SetQuoteStyle(0);
    // The plus turns the lambda into a plain function pointer. The hook gives type 5 during
    // RegisterPrefs and is removed right after, before the restore that has to end with style 0.
    iw::SetLocaleDefaultsHook(+[] { iw::SetPrefByName("SmartQuoteType", "5"); });
    iw::RegisterPrefs();
    iw::SetLocaleDefaultsHook(nullptr);
    EXPECT_EQ(typed(), u"\xBB" u"a\xAB");
    iw::RestoreDefaultPreferences();
    EXPECT_EQ(typed(), u"\x201C" u"a\x201D");
    // The fixture does not reset the hook or the style, so both are put back here for the tests
    // that follow.
    iw::SetSmartQuoteTypeHook(nullptr);
    iw::SetQuoteStyle(0);
}

TEST_F(PrefsSheetTest, TheJapaneseEditionSetsTheFontPanelsSizeUnit) {
    // Unit 0 is points and 5 is kyu. The unit is looked at twice: while the page is open, where it
    // already follows the stored preference in the Japanese edition, and after OK.
    const struct {
        const char* label;
        int edition;
        const char* stored;
        uint32_t choose;  // 0: leave the pair
        int openUnit, afterUnit;
        const char* after;
    } cases[] = {
        {"Japanese, kyu stored, points chosen", 1, "No", 1247, 5, 0, "Yes"},
        {"Japanese, points stored, kyu chosen", 1, "Yes", 1248, 0, 5, "No"},
        {"Korean: always points", 4, "No", 0, 0, 0, "Yes"},
        {"western: the unit stays points", 0, "No", 0, 0, 0, "No"},
    };
    for (const auto& c : cases) {
        iw::SetEditionCode(c.edition);
        // Starts every row with points, so a unit of 5 on the open page must have been set by
        // opening it.
        iw::SetSizeUnits(true);
        iw::SetPrefByName("FontUnitsArePoints", c.stored);
        int open = -1;
        bool pairShown = false;
        ASSERT_TRUE(RunSheet(2, {OnPage(2), Do([&] {
                                     open = iw::FontSizeUnit();
                                     pairShown = plat::isVisible(plat::dlgItem(Page(), 1247));
                                     if (c.choose)
                                         Click(Page(), c.choose);
                                 }),
                                 Press(plat::PSBTN_OK)}))
            << c.label;
        EXPECT_EQ(open, c.openUnit) << c.label;
        // The pair of buttons is visible only in the Japanese edition; the Korean one stores Yes
        // without offering a choice.
        EXPECT_EQ(pairShown, c.edition == 1) << c.label;
        EXPECT_EQ(Pref("FontUnitsArePoints"), c.after) << c.label;
        EXPECT_EQ(iw::FontSizeUnit(), c.afterUnit) << c.label;
    }
}

TEST_F(PrefsSheetTest, AFocusedSwatchIsTheDefaultButton) {
    int picks = 0;
    // Counts the calls and answers as if cancelled, so no colour changes during the test.
    iw::SetSwatchColorPickerForTest([&](const char*, const std::string&, plat::Color*) {
        ++picks;
        return false;
    });
    uint32_t defWhileFocused = 0, okStyleWhileFocused = 0, defAfter = 0, okStyleAfter = 0, swatchStyleAfter = 0;
    plat::Color frameRight = 0, frameInside = 0;
    // Forces the repaint to happen now rather than when the loop is idle, so that styles and
    // pixels read next are up to date.
    auto paintNow = [](plat::WindowId w) {
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
        plat::update(w);
    };
    ASSERT_TRUE(RunSheet(7, {OnPage(7), Do([&] {
                                 const plat::WindowId swatch = plat::dlgItem(Page(), 109);
                                 // Moves the focus by the dialog's own means, which also moves the
                                 // default button; setting the focus alone would not do that.
                                 plat::gotoDlgCtl(Page(), swatch);
                                 paintNow(swatch);
                                 defWhileFocused = plat::defId(Sheet());
                                 // The low four bits of a button's style hold its type, such as
                                 // push button, default push button or owner-drawn.
                                 okStyleWhileFocused = plat::style(plat::dlgItem(Sheet(), plat::IDOK)) & 0x0F;
                                 const WindowPixels pixels = SnapshotWindow(swatch);
                                 // The frame is looked for at width - 2. The last column, width -
                                 // 1, must not be black.
                                 frameRight = pixels.pixel(pixels.width - 2, pixels.height / 2);
                                 frameInside = pixels.pixel(pixels.width - 1, pixels.height / 2);
                                 // Enter presses the swatch, not OK.
                                 plat::testing::queueKey(plat::VK_RETURN, true);
                                 // The keys are only queued here and take effect after the step
                                 // has returned, hence the waiting step that follows.
                                 plat::testing::queueKey(plat::VK_RETURN, false);
                             }),
                             [&] { return picks > 0 && Sheet(); },
                             Do([&] {
                                 const plat::WindowId swatch = plat::dlgItem(Page(), 109);
                                 // With the focus on another control, OK must become the default
                                 // again and the swatch must return to its owner-drawn type.
                                 plat::gotoDlgCtl(Page(), plat::dlgItem(Page(), 103));
                                 paintNow(swatch);
                                 defAfter = plat::defId(Sheet());
                                 okStyleAfter = plat::style(plat::dlgItem(Sheet(), plat::IDOK)) & 0x0F;
                                 swatchStyleAfter = plat::style(swatch) & 0x0F;
                             }),
                             Press(plat::PSBTN_CANCEL)}));
    EXPECT_EQ(defWhileFocused, 109u);
    EXPECT_EQ(okStyleWhileFocused, uint32_t(plat::BS_PUSHBUTTON)) << "OK loses its default look";
    EXPECT_EQ(frameRight, plat::rgb(0, 0, 0)) << "framed in black, one pixel in from the right";
    EXPECT_NE(frameInside, plat::rgb(0, 0, 0)) << "the rectangle shrunk at the right";
    EXPECT_EQ(picks, 1) << "Enter picks the focused swatch's colour";
    EXPECT_EQ(defAfter, uint32_t(plat::IDOK));
    EXPECT_EQ(okStyleAfter, uint32_t(plat::BS_DEFPUSHBUTTON));
    EXPECT_EQ(swatchStyleAfter, uint32_t(plat::BS_OWNERDRAW));
}

TEST_F(PrefsSheetTest, TablesWithASixInkSeparationProfileShowWarningTwentyFour) {
    // A six-colour printer profile: a printer profile whose header names
    // the six-colour space (bytes 16-19), in the user's colour folder.
    std::vector<uint8_t> bytes = plat::icc::makeCmykProfile(
        "Six Inks Test",
        [](const uint16_t cmyk[4], uint16_t rgb[3]) {
            // The sum of two 16-bit inks can reach 131070, so it is held to 65535 before it is
            // subtracted; otherwise dark colours would wrap round to light ones.
            for (int i = 0; i < 3; ++i)
                rgb[i] = uint16_t(65535 - std::min(65535, cmyk[i] + cmyk[3]));
        },
        [](const uint16_t rgb[3], uint16_t cmyk[4]) {
            for (int i = 0; i < 3; ++i)
                cmyk[i] = uint16_t(65535 - rgb[i]);
            cmyk[3] = 0;
        },
        2, 2);
    // Makes sure that bytes 16 to 19 exist before they are overwritten.
    ASSERT_GT(bytes.size(), 20u);
    std::memcpy(bytes.data() + 16, "MCH6", 4);
    const fs::path folder = scratch_ / "data" / "color" / "icc";
    fs::create_directories(folder);
    const fs::path file = folder / "six-inks.icc";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The profile was written just now, so a list read earlier would not contain it.
    iw::CmRescanProfileList();
    const struct {
        const char* label;
        const char* separation;
        const char* build;
        int warnings;
    } cases[] = {
        {"six inks, tables asked for", nullptr, "Yes", 1},
        {"six inks, no tables", nullptr, "No", 0},
    };
    // Rows without a separation profile of their own use the file made above. The same profile is
    // used with and without tables, so the warning can only come from asking for the tables.
    for (const auto& c : cases) {
        iw::SetPrefByName("ColorManage", "3");
        iw::SetPrefByName("SeparationProfile", c.separation ? c.separation : file.string());
        iw::SetPrefByName("CMBuildTable", c.build);
        // The count goes on from row to row, so each row compares the difference.
        const int before = iw::WarningCount(iw::kCmTablesWarning);
        bool ticked = false;
        ASSERT_TRUE(RunSheet(7, {OnPage(7), Do([&] { ticked = Checked(Page(), 125); }), Press(plat::PSBTN_OK)}))
            << c.label;
        EXPECT_EQ(ticked, std::string(c.build) == "Yes") << c.label;
        EXPECT_EQ(iw::WarningCount(iw::kCmTablesWarning) - before, c.warnings) << c.label;
        EXPECT_TRUE(iw::CmSixInkProfile().IsOpen()) << c.label << ": the six-ink profile is the one in use";
    }
    // Done before TearDown deletes the folder that holds the profile in use.
    iw::CmShutdown();
}

}  // namespace
}  // namespace fwtest

// The running application: Edit > Preferences... opens the sheet on the
// remembered page; a changed colour-management kind tells the listeners of
// the colour-settings key; the preferences file holds what OK stored.
#include "Core/Props/VeltoManager.h"
#include "Core/Object/MStringConvert.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "tests/Win/Shell/AppHarness.h"

namespace fwtest {
namespace {

// The platform is started once for the suite, so that it also runs in a
// process of its own.
class PrefsCommandTest : public ::testing::Test {
protected:
    // An ASSERT that fails here keeps the tests of this suite from running without a platform.
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
};

// Goes the whole way from the menu command instead of calling the sheet directly: the command
// opens the sheet, one callback makes all the changes, and the results are read from the
// preferences, the application object and the file.
TEST_F(PrefsCommandTest, EditPreferencesRunsTheSheetAndTheFileKeepsItsChoices) {
    // Comes before the application starts, so that the start already finds the scratch settings.
    const std::filesystem::path dir = apptest::MakeScratchSettings("iw-prefs-command");
    apptest::StartedApp started = apptest::StartFreshApplication();
    iw::SetPrefByName("DrawWhileScrolling", "Yes");
    iw::SetPrefByName("ColorManage", "0");
    iw::SetRememberedPrefsPage(9);
    int shown = -1;
    {
        // Lives in a block of its own together with the callback's counter, and both outlast the
        // command, which returns only after the sheet has closed.
        plat::testing::ExpectModalRuns expect;
        int step = 0;
        plat::testing::repeatUntil([&] {
            const plat::WindowId sheet = plat::activeSheet();
            if (!sheet)
                return false;
            if (step == 0) {
                shown = plat::sheetCurrentIndex(sheet);
                plat::sendDlgItem(plat::sheetCurrentPage(sheet), 140, plat::Ev::Control, plat::BM_CLICK, 0, 0);
                // The click is sent, so the page read on the next line is already page 7. The
                // window of page 9 must not be used from here on.
                plat::sendDlgItem(sheet, plat::kSheetTabFirstId + 7, plat::Ev::Control, plat::BM_CLICK, 0, 0);
                const plat::WindowId page = plat::sheetCurrentPage(sheet);
                plat::sendDlgItem(page, iw::kCmKindCombo, plat::Ev::Control, plat::CB_SETCURSEL, 1, 0);
                plat::send(page, plat::Ev::Command, iw::kCmKindCombo,
                           plat::makeWparam(iw::kCmKindCombo, plat::CBN_SELCHANGE),
                           intptr_t(plat::dlgItem(page, iw::kCmKindCombo)));
                plat::sheetPressButton(sheet, plat::PSBTN_OK);
                step = 1;
            }
            return true;
        });
        // Command 298 runs the sheet and blocks until the callback has pressed OK, so the checks
        // below see the stored result.
        EXPECT_TRUE(started.aide->ObeyCommand(298, nullptr, false, 0));
    }
    EXPECT_EQ(shown, 9);
    EXPECT_EQ(iw::PrefText("DrawWhileScrolling"), "No");
    EXPECT_EQ(iw::PrefText("ColorManage"), "1");
    iw::Object* changed = started.app->GetValue(iw::MNameIntern("ColorSettingsChanged"));
    EXPECT_TRUE(iw::MStringIsYes(iw::ObjectCast<iw::MString>(changed)));
    // The file, read as text: one "(key) (value)" line per preference.
    std::ifstream file(iw::OpenPrefsFile());
    // The extra parentheses round the first argument keep the line from being read as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("(DrawWhileScrolling) (No)"), std::string::npos);
    EXPECT_NE(text.find("(ColorManage) (1)"), std::string::npos);
    // The application is closed first, and only then are the settings folders it was started with
    // removed.
    apptest::CloseApplication(started);
    apptest::RemoveScratchSettings(dir);
}

}  // namespace
}  // namespace fwtest
