// The spelling panel in the running program (offscreen): Window > Spelling
// opens it, Start walks the document's text, and the answers change the
// text as undoable edits: a questioned word, a doubled word (deleted with
// the blank before it after a space, alone after a tab), a missing
// capital, add and ignore, hiding during a check, and the closing
// warnings of a document and of a selection.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Win/Panels/SpellingPanel.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DialogDriver.h"
#include "platform/qt/testing.h"
#include "text/SpellingService.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TagSets.h"
#include "text/content/TextTags.h"

namespace iw::spelling_panel_test {
namespace {

namespace fs = std::filesystem;

class SpellingPanelTest : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/share/hunspell/en_US.dic"))
            GTEST_SKIP() << "hunspell-en-us is not installed";
        StartWithDocument("spelling-panel");
        // The closing warnings are counted, not shown.
        SetWarningAlertHook(nullptr);
        SetPrefByName("SpellLangName", "US English");
        SetPrefByName("SpellUserDict", (dir / "user.tlx").string());
    }

    TString* AddText(const std::u16string& chars, double x = 20) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc);
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(),
                                  FixedRect{DoubleToFixed(x), DoubleToFixed(20), DoubleToFixed(x + 300),
                                            DoubleToFixed(120)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        blocks_.push_back(block);
        return block->GetText();
    }

    // Window > Spelling: the checker and its window.
    SpellChecker* OpenPanel() {
        EXPECT_TRUE(aide->CanObeyCommand(323, false, 1)) << "Window > Spelling is no longer grey";
        aide->DoCommand(323, nullptr, false, 1);
        auto* checker = dynamic_cast<SpellChecker*>(app->FindPanel(378));
        if (checker && checker->GetSpellPanel())
            window_ = checker->GetSpellPanel()->Window();
        return checker;
    }

    void Press(uint32_t id, uint32_t notification = plat::BN_CLICKED) {
        plat::send(window_, plat::Ev::Command, id, plat::makeWparam(id, notification),
                   intptr_t(plat::dlgItem(window_, id)));
    }
    std::string Item(uint32_t id) const { return plat::dlgItemText(window_, id); }
    void TypeAnswer(const std::string& text) {
        plat::setDlgItemText(window_, SpellPanel::kAnswer, text);
        Press(SpellPanel::kAnswer, plat::EN_CHANGE);
    }
    static std::u16string Chars(TString* text) {
        std::u16string chars = text->Characters();
        while (!chars.empty() && chars.back() == 13)
            chars.pop_back();
        return chars;
    }

    std::vector<OPtr<TextFormatter>> blocks_;
    plat::WindowId window_ = 0;
};

TEST_F(SpellingPanelTest, AWalkThroughAQuestionedWordADoubledWordAndAMissingCapital) {
    TString* text = AddText(u"Teh cat sat sat on the mat. the end");
    SpellChecker* checker = OpenPanel();
    ASSERT_NE(checker, nullptr);
    ASSERT_TRUE(plat::isVisible(window_));
    EXPECT_EQ(checker->GetState(), 1);
    EXPECT_EQ(Item(SpellPanel::kStart), "&Start");
    const int32_t warnings = WarningCount(kSpellWarningDocument);

    Press(SpellPanel::kStart);
    EXPECT_EQ(checker->GetState(), 4);
    // The block the check selected, told late, does not end the check.
    doc->NotifyChanges(true);
    EXPECT_EQ(checker->GetState(), 4);
    int32_t start = -1, length = -1;
    ASSERT_TRUE(text->GetSelection(&start, &length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Item(SpellPanel::kProblem), "Not found: Teh");
    EXPECT_EQ(Item(SpellPanel::kAnswer), "The");
    EXPECT_EQ(Item(SpellPanel::kStart), "&Ignore");
    EXPECT_NE(Item(SpellPanel::kContext).find("Teh cat sat"), std::string::npos);
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(window_, SpellPanel::kChangeAll)));

    Press(SpellPanel::kChange);
    EXPECT_EQ(Chars(text), u"The cat sat sat on the mat. the end");
    EXPECT_EQ(checker->GetState(), 6) << "a doubled word after a space";
    EXPECT_EQ(Item(SpellPanel::kChange), "&Delete");
    EXPECT_EQ(Item(SpellPanel::kProblem), "Doubled word: sat");
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(window_, SpellPanel::kAdd)));

    Press(SpellPanel::kChange);  // untouched: the word and the space go
    EXPECT_EQ(Chars(text), u"The cat sat on the mat. the end");
    EXPECT_EQ(checker->GetState(), 7) << "the missing capital";
    EXPECT_EQ(Item(SpellPanel::kAnswer), "T");
    ASSERT_TRUE(text->GetSelection(&start, &length));
    EXPECT_EQ(start, 24);
    EXPECT_EQ(length, 1);

    // Ignore on a missing capital keeps the position: the word is checked
    // next and is fine, so the walk ends with the document's warning.
    Press(SpellPanel::kStart);
    EXPECT_EQ(checker->GetState(), 2);
    EXPECT_EQ(WarningCount(kSpellWarningDocument), warnings + 1);
    EXPECT_EQ(Item(SpellPanel::kStart), "&Start");

    // Each change was one undoable edit.
    doc->UndoCommand();
    EXPECT_EQ(Chars(text), u"The cat sat sat on the mat. the end");
    doc->UndoCommand();
    EXPECT_EQ(Chars(text), u"Teh cat sat sat on the mat. the end");
}

TEST_F(SpellingPanelTest, ADoubledWordAfterATabLosesOnlyItself) {
    TString* text = AddText(u"Cats nap\tnap daily.");
    SpellChecker* checker = OpenPanel();
    ASSERT_NE(checker, nullptr);
    Press(SpellPanel::kStart);
    ASSERT_EQ(checker->GetState(), 5);
    Press(SpellPanel::kChange);
    EXPECT_EQ(Chars(text), u"Cats nap\t daily.");
    EXPECT_EQ(checker->GetState(), 2);
}

TEST_F(SpellingPanelTest, AddWithAnUntouchedAnswerGoesOnAndWithAnEditedOneStays) {
    TString* text = AddText(u"Qzxfoo and Qzxbar here.");
    SpellChecker* checker = OpenPanel();
    ASSERT_NE(checker, nullptr);
    Press(SpellPanel::kStart);
    ASSERT_EQ(checker->GetState(), 4);
    EXPECT_EQ(Item(SpellPanel::kProblem), "Not found: Qzxfoo");
    // An edited answer is added; the check stays on the word.
    TypeAnswer("Zqwedited");
    EXPECT_FALSE(checker->GetSpellPanel()->AnswerUntouched());
    EXPECT_EQ(checker->GetSpellPanel()->DefaultButton(), int32_t(SpellPanel::kChange));
    Press(SpellPanel::kAdd);
    EXPECT_EQ(checker->GetState(), 4);
    EXPECT_EQ(Item(SpellPanel::kProblem), "Not found: Qzxfoo");
    // (A check of our own leaves the sentence state as the panel had it.)
    int32_t position = 0, length = 0;
    SetSentenceState(kSentenceInside);
    EXPECT_EQ(CheckSpelling("a Zqwedited b", &position, &length), kSpellNoProblem);
    SetSentenceState(kSentenceInside);
    // The problem field's click puts the word back as an untouched answer;
    // add then adds the questioned word and goes on to the next.
    Press(SpellPanel::kProblem, plat::EN_SETFOCUS);
    EXPECT_TRUE(checker->GetSpellPanel()->AnswerUntouched());
    Press(SpellPanel::kAdd);
    EXPECT_EQ(Item(SpellPanel::kProblem), "Not found: Qzxbar");
    SetSentenceState(kSentenceInside);
    EXPECT_EQ(CheckSpelling("a Qzxfoo b", &position, &length), kSpellNoProblem);
    SetSentenceState(kSentenceInside);
    // Ignore All, then the walk ends; the text never changed.
    Press(SpellPanel::kIgnoreAll);
    EXPECT_EQ(checker->GetState(), 2);
    EXPECT_EQ(Chars(text), u"Qzxfoo and Qzxbar here.");
}

TEST_F(SpellingPanelTest, HidingEndsTheCheckSilentlyAndASelectionEndsWithItsWarning) {
    AddText(u"Teh first block.");
    TString* second = AddText(u"A secnod block.", 400);
    SpellChecker* checker = OpenPanel();
    ASSERT_NE(checker, nullptr);
    const int32_t documentWarnings = WarningCount(kSpellWarningDocument);
    const int32_t selectionWarnings = WarningCount(kSpellWarningSelection);
    Press(SpellPanel::kStart);
    ASSERT_EQ(checker->GetState(), 4);
    aide->DoCommand(323, nullptr, false, 1);  // Window > Spelling again hides the panel
    EXPECT_FALSE(plat::isVisible(window_));
    EXPECT_EQ(checker->GetState(), 2);
    EXPECT_EQ(WarningCount(kSpellWarningDocument), documentWarnings);

    // A selection the user makes ends the check without a message.
    aide->DoCommand(323, nullptr, false, 1);
    Press(SpellPanel::kStart);
    ASSERT_EQ(checker->GetState(), 4);
    {
        OPtr<MList> other(NewMList(classid::kElement));
        other->Append(blocks_[1].get());
        doc->SetSelection(other.get(), true);
        doc->NotifyChanges(true);
    }
    EXPECT_EQ(checker->GetState(), 2);
    EXPECT_EQ(WarningCount(kSpellWarningDocument), documentWarnings);
    // The close box hides it as the menu command does: the command opens
    // it again.
    plat::send(window_, plat::Ev::SysCommand, plat::SC_CLOSE, plat::SC_CLOSE, 0);
    for (plat::Event e; plat::peekEvent(e, 0, plat::Ev::Command, plat::Ev::Command, true);)
        plat::dispatch(e);
    EXPECT_FALSE(plat::isVisible(window_));
    aide->DoCommand(323, nullptr, false, 1);
    EXPECT_TRUE(plat::isVisible(window_));
    aide->DoCommand(323, nullptr, false, 1);
    EXPECT_FALSE(plat::isVisible(window_));

    // With the second block selected only it is checked.
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(blocks_[1].get());
    doc->SetSelection(list.get(), true);
    aide->DoCommand(323, nullptr, false, 1);
    ASSERT_TRUE(plat::isVisible(window_));
    Press(SpellPanel::kStart);
    ASSERT_EQ(checker->GetState(), 4);
    EXPECT_EQ(Item(SpellPanel::kProblem), "Not found: secnod");
    Press(SpellPanel::kChange);
    EXPECT_EQ(Chars(second), u"A second block.");
    EXPECT_EQ(checker->GetState(), 2);
    EXPECT_EQ(WarningCount(kSpellWarningSelection), selectionWarnings + 1);
    EXPECT_EQ(WarningCount(kSpellWarningDocument), documentWarnings);
}

// The user dictionary's editor: its words one a line; OK writes back the
// edited text (a word over 80 characters dropped), Cancel nothing.
TEST_F(SpellingPanelTest, TheUserDictionaryEditorShowsAndSavesTheWords) {
    ASSERT_TRUE(InitSpelling());
    const fs::path file = dir / "edited.tlx";
    {
        std::ofstream(file) << "#language 30840\nalpha\nbeta\tbeta2\n";
    }
    for (const uint32_t button : {uint32_t(plat::IDCANCEL), uint32_t(plat::IDOK)}) {
        std::string shown;
        bool done = false;
        fwtest::RunWithDialogDriver(
            "UserDictionaryDriver",
            [&] {
                const plat::WindowId dialog = plat::activeWindow();
                if (done || !dialog || !plat::isDialog(dialog) || !plat::dlgItem(dialog, 104))
                    return;
                done = true;
                shown = plat::dlgItemText(dialog, 104);
                plat::setDlgItemText(dialog, 104, shown + "gamma " + std::string(90, 'q') + "\r\ndelta");
                plat::post(dialog, plat::Ev::Command, button, plat::makeWparam(button, plat::BN_CLICKED), 0);
            },
            [&] {
                plat::testing::ExpectModalRuns expect;
                EditUserDictionary(file.string());
            });
        // (The edit control keeps its lines with line feeds alone.)
        std::erase(shown, '\r');
        EXPECT_EQ(shown, "alpha\nbeta\n") << button;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "#language 30840\nalpha\nbeta\ngamma\ndelta\n");
}

}  // namespace
}  // namespace iw::spelling_panel_test
