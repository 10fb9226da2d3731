// The Missing Fonts and Replace Font dialogs, the font list dialog and the
// new-document wizard, driven headless through their controls by a script
// that runs inside their modal loops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/CallbackCommand.h"
#include "Core/Db/LinkCheck.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/DialogLists.h"
#include "Win/Shell/DocumentWizard.h"
#include "Win/Shell/MissingFontsDialog.h"
#include "fonts/KVXFont.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/propsheet.h"
#include "platform/qt/testing.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;
using Step = std::function<bool()>;

// Skips disabled windows on purpose. A dialog that owns a running modal child is normally
// disabled, so it counts as not found until the child has closed, and steps can wait on this.
// Returns 0 when nothing matches, which the steps read as "not yet".
plat::WindowId FindDialog(const std::string& title) {
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::isVisible(w) && plat::isEnabled(w) && plat::text(w) == title)
            return w;
    return 0;
}

// Queues the command instead of sending it, so the calling step returns before the dialog reacts.
// A button that opens another modal dialog or closes this one then runs from the dialog's own
// loop, not from inside the step. The effect must therefore be checked in a later step.
void Post(plat::WindowId dialog, uint32_t id, uint32_t code = 0) {
    plat::post(dialog, plat::Ev::Command, id, plat::makeWparam(id, code), intptr_t(plat::dlgItem(dialog, id)));
}

intptr_t SendItem(plat::WindowId dialog, uint32_t id, uint32_t code, uintptr_t wparam, intptr_t lparam) {
    return plat::sendDlgItem(dialog, id, plat::Ev::Control, code, wparam, lparam);
}

// Setting the selection from code raises no notification, so the command a user's pick would cause
// is sent by hand. It is sent, not posted: the dialog has handled it by the time this returns, and
// the caller can read the combo at once.
void ChooseCombo(plat::WindowId dialog, uint32_t id, int index) {
    SendItem(dialog, id, plat::CB_SETCURSEL, uintptr_t(index), 0);
    plat::send(dialog, plat::Ev::Command, id, plat::makeWparam(id, plat::CBN_SELENDOK), intptr_t(plat::dlgItem(dialog, id)));
}

int ComboSel(plat::WindowId dialog, uint32_t id) { return int(SendItem(dialog, id, plat::CB_GETCURSEL, 0, 0)); }

// Runs f while the steps run one after another from inside its loops.
bool RunScript(std::vector<Step> steps, const std::function<void()>& f) {
    // The position and the steps are shared with the polling callback, which keeps them alive for
    // itself. The position is still needed here after f returns.
    auto next = std::make_shared<size_t>(0);
    auto list = std::make_shared<std::vector<Step>>(std::move(steps));
    // Modal loops are expected while this object lives, that is, for the rest of the function.
    plat::testing::ExpectModalRuns expect;
    // Each poll tries one step at most. A step that returns false is tried again on the next poll,
    // so it should test for its dialog before it acts, or its action would be repeated. The
    // polling ends once the last step has returned true.
    plat::testing::repeatUntil([next, list] {
        if (*next < list->size() && (*list)[*next]())
            ++*next;
        return *next >= list->size();
    });
    f();
    // False when f came back before the script was through, for example because a dialog did not
    // open. Callers assert this first, since the values collected by the steps mean little
    // otherwise.
    return *next >= list->size();
}

// ---- missing fonts ----

class MissingFontsTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        // Bit n of a mask says that the family has style n. 0xF covers styles 0 to 3, 0x1 has
        // style 0 alone, and 0x5 has styles 0 and 2 but lacks style 1, the bold one.
        iw::SetInstalledFontFamiliesForTest({{"Fullface", 0xF}, {"Plainy", 0x1}, {"Slanted", 0x5}});
        fonts = iw::NewMList();
        // One family stands at places 0 and 2 with different styles and another lies between them.
        // This lets the tests tell a list by family from a list by font, and shows whether
        // replaced fonts keep their places.
        Add("Gone Sans", 1);
        Add("Other Serif", 0);
        Add("Gone Sans", 2);
    }
    // Undoes the global state, the family table and the callback index, even when a test stopped
    // halfway through. The fonts are released while the framework is still up.
    void TearDown() override {
        fonts.reset();
        iw::SetInstalledFontFamiliesForTest({});
        iw::SetCbkCurrentIndex(0);
        LanguageFrameworkTest::TearDown();
    }
    void Add(const char* family, int32_t style) {
        // The size is 16.16 fixed point: 12 << 16 is 12 points.
        iw::OPtr<iw::KVXFont> font(iw::NewKVXFont(iw::MNameIntern(family), style, 12 << 16));
        fonts->Append(font.get());
    }
    // Returns the rows in order, with "*" after each selected one, so that a single comparison
    // covers both the names and the selection.
    static std::vector<std::string> Listed(plat::WindowId dialog) {
        std::vector<std::string> names;
        const int count = int(SendItem(dialog, iw::kMissingList, plat::LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            const intptr_t len = SendItem(dialog, iw::kMissingList, plat::LB_GETTEXTLEN, uintptr_t(i), 0);
            // LB_GETTEXTLEN leaves out the terminating zero but LB_GETTEXT writes it, hence the
            // extra character, which is cut off again below.
            std::string text(size_t(len) + 1, '\0');
            SendItem(dialog, iw::kMissingList, plat::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text.data()));
            text.resize(size_t(len));
            // Compared with > 0 because an error is reported as a negative value, which would
            // otherwise pass for selected.
            names.push_back(text + (SendItem(dialog, iw::kMissingList, plat::LB_GETSEL, uintptr_t(i), 0) > 0 ? "*" : ""));
        }
        return names;
    }
    static plat::WindowId Missing() { return FindDialog("Missing Fonts"); }
    static plat::WindowId ReplaceFont() { return FindDialog("Replace Font"); }
    // Needs the Replace Font dialog to be open. Starting at -1 searches the whole list, and an
    // unknown name gives a negative position, which would clear the combo if it were chosen.
    static int FamilyPos(const char* name) {
        return int(SendItem(ReplaceFont(), iw::kFamilyCombo, plat::CB_FINDSTRINGEXACT, uintptr_t(-1),
                            reinterpret_cast<intptr_t>(name)));
    }
    iw::OPtr<iw::MList> fonts;
};

// Replaces the families in two rounds. Gone Sans goes to Plainy, first with styles kept, which
// raises the question and is answered No, then with an explicit style. Other Serif then goes to
// Slanted. The result must hold the replacements at the places of the original fonts.
TEST_F(MissingFontsTest, ReplacingFamiliesKeepsThePlacesOfTheFonts) {
    std::vector<std::string> first, second;
    int questions = 0, styleAfterSeparator = -1;
    // These start as the opposite of what is expected, so a value that no step has set fails its
    // check.
    bool replaceEnabled = true, selectAllEnabled = true, okEnabled = false;
    iw::OPtr<iw::MList> result;
    const bool ran = RunScript(
        {[&] {
             if (!Missing())
                 return false;
             first = Listed(Missing());
             Post(Missing(), iw::kReplaceButton);
             return true;
         },
         [&] {
             if (!ReplaceFont())
                 return false;
             // The family is chosen before the style, as a user would do it. Gone Sans is used in
             // styles 1 and 2, and Plainy's mask 0x1 has neither.
             ChooseCombo(ReplaceFont(), iw::kFamilyCombo, FamilyPos("Plainy"));
             ChooseCombo(ReplaceFont(), iw::kStyleCombo, 0);  // each font keeps its style
             Post(ReplaceFont(), plat::IDOK);
             return true;
         },
         [&] {
             // Bold and italic fonts, a family with plain only: the question.
             const plat::WindowId alert = iw::GetOpenAlert();
             if (!alert)
                 return false;
             ++questions;
             // No returns to the Replace Font dialog, which the next step waits for; the
             // replacement has not been made yet.
             Post(alert, plat::IDNO);
             return true;
         },
         [&] {
             if (iw::GetOpenAlert() || !ReplaceFont())
                 return false;
             // Position 1 is the separator between "keep" at 0 and the styles from 2 on. The
             // dialog moves the choice to 2, which is style 0.
             ChooseCombo(ReplaceFont(), iw::kStyleCombo, 1);
             styleAfterSeparator = ComboSel(ReplaceFont(), iw::kStyleCombo);
             Post(ReplaceFont(), plat::IDOK);  // an explicit style asks nothing
             return true;
         },
         [&] {
             // The OK above was only posted, so the old dialog may still be up at the next poll.
             // Waiting until it is gone and the Missing Fonts dialog is enabled again keeps the
             // list from being read too early.
             if (iw::GetOpenAlert() || ReplaceFont() || !Missing())
                 return false;
             second = Listed(Missing());
             Post(Missing(), iw::kReplaceButton);
             return true;
         },
         [&] {
             if (!ReplaceFont())
                 return false;
             // The style combo is left as the dialog opens it. Other Serif is used in style 0,
             // which Slanted has, so no question may come up; an alert here would hold up the next
             // step.
             ChooseCombo(ReplaceFont(), iw::kFamilyCombo, FamilyPos("Slanted"));
             Post(ReplaceFont(), plat::IDOK);
             return true;
         },
         [&] {
             if (ReplaceFont() || iw::GetOpenAlert() || !Missing())
                 return false;
             // The button states are read before OK is posted, while the dialog still exists. With
             // both families replaced there is nothing left to select or replace.
             replaceEnabled = plat::isEnabled(plat::dlgItem(Missing(), iw::kReplaceButton));
             selectAllEnabled = plat::isEnabled(plat::dlgItem(Missing(), iw::kSelectAllButton));
             okEnabled = plat::isEnabled(plat::dlgItem(Missing(), plat::IDOK));
             Post(Missing(), plat::IDOK);
             return true;
         }},
        [&] { result = iw::ReportMissingFontsWithDialog(fonts.get()); });
    ASSERT_TRUE(ran);
    // Three fonts give two rows, since both Gone Sans fonts share one, and the first row starts
    // out selected.
    EXPECT_EQ(first, (std::vector<std::string>{"Gone Sans*", "Other Serif"}));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(styleAfterSeparator, 2) << "the separator selects the first style";
    // The replaced family has left the list and the selection has moved on to the remaining one.
    EXPECT_EQ(second, (std::vector<std::string>{"Other Serif*"}));
    EXPECT_FALSE(replaceEnabled);
    EXPECT_FALSE(selectAllEnabled);
    EXPECT_TRUE(okEnabled);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->Count(), 3);
    // Places 0 and 2 were Gone Sans in styles 1 and 2, and both become Plainy in the explicit
    // style 0. Place 1 becomes Slanted and keeps its style 0.
    const struct {
        const char* family;
        int32_t style;
    } expected[] = {{"Plainy", 0}, {"Slanted", 0}, {"Plainy", 0}};
    for (int i = 0; i < 3; ++i) {
        auto* font = iw::ObjectCast<iw::KVXFont>(result->At(i));
        ASSERT_NE(font, nullptr) << i;
        EXPECT_EQ(font->GetClassId(), iw::classid::kKVXFont) << i;
        EXPECT_EQ(font->GetFamilyText(), expected[i].family) << i;
        EXPECT_EQ(font->GetStyle(), expected[i].style) << i;
        EXPECT_EQ(font->GetSize(), 12 << 16) << i;
    }
}

// Replaces all fonts at once, so styles 1, 0 and 2 are wanted from the new family. Fullface (0xF)
// has them all. Slanted (0x5) lacks style 1 and asks once. Plainy (0x1) lacks two of them, but an
// explicit style leaves nothing to ask.
TEST_F(MissingFontsTest, KeepingStylesAsksOnlyWhenTheFamilyLacksOne) {
    const struct {
        const char* label;
        const char* family;
        // 0 keeps each font's style, 1 is the separator and 2 is the first real style.
        int stylePosition;  // in the style list
        int questions;
    } cases[] = {
        {"keep styles, family with every style", "Fullface", 0, 0},
        {"keep styles, family without bold", "Slanted", 0, 1},
        {"an explicit style", "Plainy", 2, 0},
    };
    for (const auto& c : cases) {
        int questions = 0;
        const bool ran = RunScript(
            {[&] {
                 if (!Missing())
                     return false;
                 // Both commands are queued in this order, so the selection is complete before the
                 // Replace Font dialog opens.
                 Post(Missing(), iw::kSelectAllButton);
                 Post(Missing(), iw::kReplaceButton);
                 return true;
             },
             [&] {
                 if (!ReplaceFont())
                     return false;
                 ChooseCombo(ReplaceFont(), iw::kFamilyCombo, FamilyPos(c.family));
                 ChooseCombo(ReplaceFont(), iw::kStyleCombo, c.stylePosition);
                 Post(ReplaceFont(), plat::IDOK);
                 return true;
             },
             [&] {
                 // The alert is answered inside this step, which then returns false to be run
                 // again. The same script thus serves the cases with a question and those without;
                 // a separate step for the alert would wait forever where none appears.
                 if (const plat::WindowId alert = iw::GetOpenAlert()) {
                     ++questions;
                     // Yes accepts the missing style and lets the replacement go through, unlike
                     // the No in the test above.
                     Post(alert, plat::IDYES);
                     return false;
                 }
                 if (ReplaceFont() || !Missing())
                     return false;
                 Post(Missing(), plat::IDOK);
                 return true;
             }},
            [&] { iw::OPtr<iw::MList> r(iw::ReportMissingFontsWithDialog(fonts.get())); });
        ASSERT_TRUE(ran) << c.label;
        EXPECT_EQ(questions, c.questions) << c.label;
    }
}

// Cancel leaves the call by an ExceptionRec with the cancel code instead of returning a list. The
// code starts at -1, so a normal return fails the check.
TEST_F(MissingFontsTest, CancelAbandonsTheOpenSilently) {
    int32_t code = -1;
    const bool ran = RunScript({[&] {
                                    if (!Missing())
                                        return false;
                                    Post(Missing(), plat::IDCANCEL);
                                    return true;
                                }},
                               [&] {
                                   // Caught inside the function handed to RunScript, so that
                                   // RunScript still reaches its own return and can report whether
                                   // the step ran.
                                   try {
                                       iw::OPtr<iw::MList> r(iw::ReportMissingFontsWithDialog(fonts.get()));
                                   } catch (const iw::ExceptionRec& e) {
                                       code = e.code();
                                   }
                               });
    ASSERT_TRUE(ran);
    EXPECT_EQ(code, iw::err::kCancel);
    iw::InstallMissingFontsDialog();
    EXPECT_EQ(iw::GetLinkCheckServices().reportMissingFonts, &iw::ReportMissingFontsWithDialog);
}

TEST_F(MissingFontsTest, TheFontListStaysHiddenInQuietOpens) {
    for (int32_t quiet : {1, 2}) {
        iw::SetCbkCurrentIndex(quiet);
        iw::ShowFontListDialog(fonts.get(), false);  // an unexpected modal run would fail the test
    }
    // Back to the index of a normal open; with 1 or 2 still set the dialog below could stay hidden
    // and the step would not find it.
    iw::SetCbkCurrentIndex(0);
    std::vector<std::string> names;
    const bool ran = RunScript({[&] {
                                    const plat::WindowId d = FindDialog("Fonts Used");
                                    if (!d)
                                        return false;
                                    const int count = int(SendItem(d, 103, plat::LB_GETCOUNT, 0, 0));
                                    for (int i = 0; i < count; ++i) {
                                        // LB_GETTEXT is not told the size of the buffer, so the
                                        // family names in this test must stay shorter than 64
                                        // characters.
                                        char text[64] = {};
                                        SendItem(d, 103, plat::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text));
                                        names.push_back(text);
                                    }
                                    Post(d, plat::IDOK);
                                    return true;
                                }},
                               [&] { iw::ShowFontListDialog(fonts.get(), true); });
    ASSERT_TRUE(ran);
    // One row for each font in list order, the repeated family included, unlike the Missing Fonts
    // dialog.
    EXPECT_EQ(names, (std::vector<std::string>{"Gone Sans", "Other Serif", "Gone Sans"}));
}

// ---- the new-document wizard ----

class DocumentWizardTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        // A resources tree of links to the real one, with template and file
        // folders of the test's own in the language folder.
        root_ = fs::temp_directory_path() / ("iw-doc-wizard-" + std::to_string(::getpid()));
        // The process id keeps test processes running side by side apart. A folder left by an
        // earlier process with the same id is cleared first, because creating a link over an
        // existing entry throws.
        fs::remove_all(root_);
        const fs::path real = fs::path(IW_SOURCE_DIR) / "resources";
        // lang and English are real folders here, not links, so that the template folders made
        // below land in the test's tree and not in the source tree. This is also why lang is
        // skipped when linking.
        fs::create_directories(root_ / "lang" / "English");
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "lang")
                fs::create_symlink(entry.path(), root_ / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(real / "lang" / "English"))
            fs::create_symlink(entry.path(), root_ / "lang" / "English" / entry.path().filename());
        const fs::path language = root_ / "lang" / "English";
        for (const char* folder : {"Templates/Print", "Templates/Screen", "Templates/Defaults"})
            fs::create_directories(language / folder);
        // The content does not matter, as the tests compare names. Poster is written before
        // Leaflet although the wizard lists them by name, and Logo lies directly in Templates,
        // where the file page finds it.
        for (const char* file : {"Templates/Print/Poster.it10", "Templates/Print/Leaflet.it10",
                                 "Templates/Screen/Banner.it10", "Templates/Logo.iw10"})
            std::ofstream(language / file) << "x";
        ::setenv("IW_RESOURCES", root_.c_str(), 1);
        // Comes after IW_RESOURCES is set, so that the framework starts with the test's tree
        // already in place.
        LanguageFrameworkTest::SetUp();
        // Records "name type" for each file the wizard asks to open. The hook holds this fixture's
        // address, so TearDown must remove it before the fixture is destroyed.
        iw::SetWizardFileOpenerForTest([this](iw::IWFile* file, const std::string& type) {
            std::string path;
            file->GetPath(path);
            opened.push_back(fs::path(path).filename().string() + " " + type);
        });
    }
    void TearDown() override {
        iw::SetWizardFileOpenerForTest({});
        LanguageFrameworkTest::TearDown();
        ::unsetenv("IW_RESOURCES");
        // Removes the links themselves, not what they point to, so the real resources stay as they
        // are.
        fs::remove_all(root_);
    }
    static plat::WindowId Sheet() { return plat::activeSheet(); }
    static plat::WindowId Page() { return plat::sheetCurrentPage(Sheet()); }
    // -1 while no sheet is up, which matches no page, so the steps wait for the wizard to appear.
    static int Index() { return Sheet() ? plat::sheetCurrentIndex(Sheet()) : -1; }
    // Wraps an action in a step that waits for the given page. The index and action are copied
    // because the step runs long after this call has returned; what the action itself captures by
    // reference must outlive Run.
    static Step At(int index, std::function<void()> act) {
        return [index, act] {
            if (Index() != index)
                return false;
            act();
            return true;
        };
    }
    static void Press(int button) { plat::sheetPressButton(Sheet(), button); }
    static void Click(uint32_t id) { plat::sendDlgItem(Page(), id, plat::Ev::Control, plat::BM_CLICK, 0, 0); }
    static std::vector<std::string> Items(uint32_t id) {
        std::vector<std::string> out;
        const int count = int(SendItem(Page(), id, plat::LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[128] = {};
            SendItem(Page(), id, plat::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text));
            out.push_back(text);
        }
        return out;
    }
    // Stores the wizard's result in back: true when Back was pressed on the first page, false
    // after Cancel or Finish. Returns whether the script ran to its end.
    bool Run(std::vector<Step> steps, bool* back) {
        return RunScript(std::move(steps), [&] { *back = iw::RunDocumentWizard(0); });
    }

    fs::path root_;
    std::vector<std::string> opened;
};

TEST_F(DocumentWizardTest, BackOnTheFirstPageAndCancelMakeNoDocument) {
    bool back = false;
    ASSERT_TRUE(Run({At(0, [] { Press(plat::PSBTN_BACK); })}, &back));
    EXPECT_TRUE(back);
    EXPECT_TRUE(opened.empty());
    // back still holds true from the first run, so the check below also shows that Cancel has
    // written false.
    ASSERT_TRUE(Run({At(0, [] { Press(plat::PSBTN_NEXT); }), At(1, [] { Press(plat::PSBTN_NEXT); }),
                     At(2, [] { Press(plat::PSBTN_CANCEL); })},
                    &back));
    EXPECT_FALSE(back);
    EXPECT_TRUE(opened.empty());
}

// Visits the template page with the print kind, goes back to choose the screen kind, and visits it
// again. The list must be filled anew from the Screen folder rather than kept from the first
// visit.
TEST_F(DocumentWizardTest, AKindChangedAfterTheTemplatePageRefillsItsList) {
    std::vector<std::string> print, screen;
    std::string summary;
    bool back = true;
    ASSERT_TRUE(Run({At(0, [] { Press(plat::PSBTN_NEXT); }), At(1, [] { Press(plat::PSBTN_NEXT); }),
                     At(2,
                        [&] {
                            print = Items(iw::kWizardTemplateList);
                            Press(plat::PSBTN_BACK);
                        }),
                     At(1, [] { Press(plat::PSBTN_BACK); }),
                     At(0,
                        [] {
                            Click(iw::kWizardScreenKind);
                            Press(plat::PSBTN_NEXT);
                        }),
                     At(1, [] { Press(plat::PSBTN_NEXT); }),
                     At(2,
                        [&] {
                            screen = Items(iw::kWizardTemplateList);
                            // The chosen-template choice with nothing selected.
                            SendItem(Page(), iw::kWizardTemplateList, plat::LB_SETCURSEL, uintptr_t(-1), 0);
                            Press(plat::PSBTN_NEXT);
                        }),
                     At(3,
                        [&] {
                            summary = plat::text(plat::dlgItem(Page(), iw::kWizardSummary));
                            Press(plat::PSBTN_FINISH);
                        })},
                    &back));
    EXPECT_FALSE(back);
    EXPECT_EQ(print, (std::vector<std::string>{"Leaflet.it10", "Poster.it10"}));
    EXPECT_EQ(screen, (std::vector<std::string>{"Banner.it10"}));
    // The type follows the name after a space, as the opener hook in SetUp puts them together.
    EXPECT_EQ(opened, (std::vector<std::string>{iw::LoadLanguageListString(iw::kWizardFolderList, 14) + " DataTypeIPTC"}))
        << "nothing chosen: the screen kind's default template";
    // The summary's rich-text control keeps line ends as plain line feeds.
    std::string sep = iw::LoadLanguageListString(iw::kWizardSummaryList, 1);
    sep.erase(std::remove(sep.begin(), sep.end(), '\r'), sep.end());
    auto item = [](int n) { return iw::LoadLanguageListString(iw::kWizardSummaryList, n); };
    // Item 21 belongs to the screen kind, where the print kind has item 20. Items 15 and 19 head
    // the placed files and the template, and item 7 under each stands for "nothing selected". A
    // separator follows each line, the last included.
    EXPECT_EQ(summary, item(11) + sep + item(21) + sep + item(15) + sep + item(7) + sep + item(19) + sep + item(7) + sep)
        << "placing chosen but no file selected shows item 7";
}

TEST_F(DocumentWizardTest, AChosenTemplateAndFilesAreNamedInTheSummary) {
    std::string summary;
    bool back = true;
    ASSERT_TRUE(Run({At(0, [] { Press(plat::PSBTN_NEXT); }),
                     At(1,
                        [] {
                            // LB_SETSEL takes the state first and the row second: this selects row
                            // 0, Logo.iw10.
                            SendItem(Page(), iw::kWizardFileList, plat::LB_SETSEL, 1, 0);
                            Press(plat::PSBTN_NEXT);
                        }),
                     At(2,
                        [] {
                            // LB_SETCURSEL takes the row first: row 1 is Poster.it10, as
                            // Leaflet.it10 sorts before it.
                            SendItem(Page(), iw::kWizardTemplateList, plat::LB_SETCURSEL, 1, 0);
                            Press(plat::PSBTN_NEXT);
                        }),
                     At(3,
                        [&] {
                            summary = plat::text(plat::dlgItem(Page(), iw::kWizardSummary));
                            Press(plat::PSBTN_FINISH);
                        })},
                    &back));
    // The summary's rich-text control keeps line ends as plain line feeds.
    std::string sep = iw::LoadLanguageListString(iw::kWizardSummaryList, 1);
    sep.erase(std::remove(sep.begin(), sep.end(), '\r'), sep.end());
    auto item = [](int n) { return iw::LoadLanguageListString(iw::kWizardSummaryList, n); };
    // Chosen names take the place of item 7, indented by four spaces under their headings.
    EXPECT_EQ(summary, item(11) + sep + item(20) + sep + item(15) + sep + "    Logo.iw10" + sep + item(19) + sep +
                           "    Poster.it10" + sep);
    // The template alone goes to the opener; the file chosen for placing shows up in the summary
    // but is not opened as a document.
    EXPECT_EQ(opened, (std::vector<std::string>{"Poster.it10 DataTypeIPTC"}));
}

}  // namespace
}  // namespace fwtest
