// The find and replace panel in the running program (offscreen): Edit >
// Find & Replace opens it, Find walks the document's texts and shows each
// match, Replace and Replace All change them (Replace All as one undo step,
// nothing kept when the user stops it), the buttons follow the fields, the
// code lists append their codes, and a search that finds nothing reports
// the shortened find text.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/content/TextTags.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MenuIds.h"
#include "Win/Framework/MMenu.h"
#include "Win/Panels/FindReplacePanel.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TagSets.h"
#include "text/content/TextSearch.h"

namespace iw::find_panel_test {
namespace {

class FindReplacePanelTest : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        StartWithDocument("find-panel");
        // The closing warnings are counted, not shown.
        SetWarningAlertHook(nullptr);
        SetWarningTextAlertHook(nullptr);
        SetPrefByName("TextFindMatchCase", "No");
        SetPrefByName("TextFindMatchWholeWords", "No");
        SetPrefByName("TextFindShowSelection", "Yes");
        SetPrefByName("DoSmartQuotes", "No");
    }

    TString* AddText(const std::u16string& chars, double y, double x = 20) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc);
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(),
                                  FixedRect{DoubleToFixed(x), DoubleToFixed(y), DoubleToFixed(x + 300), DoubleToFixed(y + 80)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        blocks_.push_back(block);
        return block->GetText();
    }

    // Edit > Find & Replace: the search and its window.
    SearchText* OpenPanel() {
        EXPECT_TRUE(aide->CanObeyCommand(505, false, 1)) << "Edit > Find & Replace is no longer grey";
        EXPECT_TRUE(aide->CanObeyCommand(503, false, 1)) << "Window > Find Text is no longer grey";
        aide->DoCommand(505, nullptr, false, 1);
        auto* search = dynamic_cast<SearchText*>(app->FindPanel(370));
        if (search && search->GetFindPanel())
            window_ = search->GetFindPanel()->Window();
        return search;
    }

    void Press(uint32_t id, uint32_t notification = plat::BN_CLICKED) {
        plat::send(window_, plat::Ev::Command, id, plat::makeWparam(id, notification),
                   intptr_t(plat::dlgItem(window_, id)));
    }
    void Type(uint32_t field, const std::string& text) {
        plat::setDlgItemText(window_, field, text);
        Press(field, plat::EN_CHANGE);
    }
    bool Enabled(uint32_t id) const { return plat::isEnabled(plat::dlgItem(window_, id)); }
    std::string Text(uint32_t id) const { return plat::dlgItemText(window_, id); }
    static std::u16string Chars(TString* text) {
        std::u16string chars = text->Characters();
        while (!chars.empty() && chars.back() == 13)
            chars.pop_back();
        return chars;
    }

    void UndoAndRedoComposeEveryBlock(bool registered);

    std::vector<OPtr<TextFormatter>> blocks_;
    plat::WindowId window_ = 0;
};

TEST_F(FindReplacePanelTest, FindShowsEachMatchAndTheButtonsFollow) {
    TString* first = AddText(u"The cat sat on the mat.", 20);
    TString* second = AddText(u"A concat of cats.", 120);
    // The menu bar offers both items with the document's window in front.
    ASSERT_NE(GetCurrentMenuBar(), nullptr);
    doc->SetSelectionElement(blocks_[0].get(), true);
    doc->NotifyChanges(true);
    MMItem* item = GetCurrentMenuBar()->FindItem(505);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(GetCurrentMenuBar()->GreyedForLackOfHandler(*item, 505)) << "Edit > Find & Replace has a handler";
    EXPECT_TRUE(GetCurrentMenuBar()->IsItemEnabled(MenuItemPath(505), 505));
    EXPECT_TRUE(GetCurrentMenuBar()->IsItemEnabled(MenuItemPath(503), 503));
    // With nothing selected the search covers the whole document.
    doc->SetSelection(nullptr, true);
    SearchText* search = OpenPanel();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(plat::isVisible(window_));
    using A = SearchTextAide;
    EXPECT_FALSE(Enabled(A::kFindButton)) << "no find text yet";
    EXPECT_FALSE(Enabled(A::kReplaceButton));
    Type(A::kFind, "cat");
    EXPECT_TRUE(Enabled(A::kFindButton));
    EXPECT_EQ(search->GetFindPanel()->DefaultButton(), int32_t(A::kFindButton));
    Type(A::kFind, "");
    EXPECT_FALSE(Enabled(A::kFindButton));
    Type(A::kFind, "cat");

    Press(A::kFindButton);
    EXPECT_EQ(search->GetState(), 3);
    int32_t start = -1, length = -1;
    ASSERT_TRUE(first->GetSelection(&start, &length));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Text(A::kFindButton), "Find &Next");
    EXPECT_TRUE(Enabled(A::kReplaceButton));
    EXPECT_TRUE(Enabled(A::kReplaceAll));
    EXPECT_NE(search->GetFindPanel()->ShownContext().find("The cat sat"), std::string::npos);
    // The match shows selected in the read-only context line, which keeps
    // its selection in sight without the focus.
    {
        const plat::WindowId line = plat::dlgItem(window_, A::kContext);
        EXPECT_NE(uint32_t(plat::windowLong(line, plat::GWL_STYLE)) & plat::ES_NOHIDESEL, 0u);
        const intptr_t sel = plat::sendDlgItem(window_, A::kContext, plat::Ev::Control, plat::EM_GETSEL, 0, 0);
        const std::string& context = search->GetFindPanel()->ShownContext();
        const size_t at = context.find("cat");
        EXPECT_EQ(size_t(plat::loWord(uintptr_t(sel))), at);
        EXPECT_EQ(size_t(plat::hiWord(uintptr_t(sel))), at + 3);
    }
    // Typing a replacement during a search makes Replace the default.
    Type(A::kReplace, "dog");
    EXPECT_EQ(search->GetFindPanel()->DefaultButton(), int32_t(A::kReplaceButton));

    // The next two matches are in the second block (concat, cats).
    Press(A::kFindButton);
    ASSERT_TRUE(second->GetSelection(&start, &length));
    EXPECT_EQ(start, 5);
    Press(A::kFindButton);
    ASSERT_TRUE(second->GetSelection(&start, &length));
    EXPECT_EQ(start, 12);
    // Past the last match the search ends with the document's warning.
    const int32_t warnings = WarningCount(kFindEndedDocument);
    Press(A::kFindButton);
    EXPECT_EQ(search->GetState(), 1);
    EXPECT_EQ(WarningCount(kFindEndedDocument), warnings + 1);
    EXPECT_EQ(Text(A::kFindButton), "&Find");
    EXPECT_FALSE(Enabled(A::kReplaceButton));
    EXPECT_FALSE(Enabled(A::kReplaceAll));

    // Whole words: only the cat that stands alone. (With nothing selected
    // the search covers the document; the last match left its block
    // selected, and a search covers the selection's texts.)
    doc->SetSelection(nullptr, true);
    SetPrefByName("TextFindMatchWholeWords", "Yes");
    Press(A::kFindButton);
    ASSERT_TRUE(first->GetSelection(&start, &length));
    EXPECT_EQ(start, 4);
    Press(A::kFindButton);
    EXPECT_EQ(search->GetState(), 1) << "concat and cats are not the word cat";
}

// In the CJK editions the panel shows the 16-bit text: each character as
// its code-page bytes (two for a kanji in 932), the match selected by its
// bytes in the context line, the shown text at most 254 bytes however long
// the story; words part at white space, the ideographic space included.
TEST_F(FindReplacePanelTest, TheCjkEditionsShowTheMatchAsCodePageBytes) {
    const int codePage = plat::codePage();
    ASSERT_TRUE(plat::setCodePage(932));
    struct Restore {
        int page;
        ~Restore() { plat::setCodePage(page); }
    } restore{codePage};
    const std::u16string kanji = u"\u65E5\u672C\u8A9E";  // three double-byte characters
    std::u16string story = u"abc " + kanji + u"\u3000cat and more";
    for (int i = 0; i < 80; ++i)
        story += u" \u6587\u5B57";
    AddText(story, 20);
    doc->SetSelection(nullptr, true);
    SearchText* search = OpenPanel();
    ASSERT_NE(search, nullptr);
    using A = SearchTextAide;
    Type(A::kFind, "cat");
    Press(A::kFindButton);
    ASSERT_EQ(search->GetState(), 3);
    const std::string& context = search->GetFindPanel()->ShownContext();
    EXPECT_LE(context.size(), 254u);
    // The bytes are the code page's: 932 writes the kanji as two bytes each.
    const std::string kanjiBytes = plat::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    ASSERT_EQ(kanjiBytes.size(), 6u);
    EXPECT_NE(context.find(kanjiBytes), std::string::npos) << "the word before the match is shown";
    const size_t at = context.find("cat");
    ASSERT_NE(at, std::string::npos);
    const intptr_t sel = plat::sendDlgItem(window_, A::kContext, plat::Ev::Control, plat::EM_GETSEL, 0, 0);
    EXPECT_EQ(size_t(plat::loWord(uintptr_t(sel))), at);
    EXPECT_EQ(size_t(plat::hiWord(uintptr_t(sel))), at + 3);
    // The line shows the same characters.
    EXPECT_EQ(plat::toUtf8(plat::dlgItemText(window_, A::kContext)), plat::toUtf8(context));
    // Directly: a match in the middle of a long run of double-byte text
    // keeps whole characters (an even number of bytes around it).
    std::u16string wide;
    for (int i = 0; i < 200; ++i)
        wide += u"\u6587";
    wide += u"cat";
    for (int i = 0; i < 200; ++i)
        wide += u"\u6587";
    search->GetFindPanel()->ShowContextWide(wide, 203, 3);
    const std::string& shown = search->GetFindPanel()->ShownContext();
    EXPECT_LE(shown.size(), 254u);
    const size_t catAt = shown.find("cat");
    ASSERT_NE(catAt, std::string::npos);
    EXPECT_EQ(catAt % 2, 0u);
    EXPECT_EQ((shown.size() - catAt - 3) % 2, 0u);
    EXPECT_EQ(plat::toUtf8(shown).find("\xEF\xBF\xBD"), std::string::npos) << "no broken character";
}

TEST_F(FindReplacePanelTest, ReplaceAndReplaceAllAreUndoable) {
    TString* first = AddText(u"cat and cat", 20);
    TString* second = AddText(u"a cat", 120);
    SearchText* search = OpenPanel();
    ASSERT_NE(search, nullptr);
    using A = SearchTextAide;
    Type(A::kFind, "cat");
    Press(A::kFindButton);
    Type(A::kReplace, "dog");
    // Enter in the replace field presses the default button: Replace.
    plat::setFocus(plat::dlgItem(window_, A::kReplace));
    Press(plat::IDOK);
    EXPECT_EQ(Chars(first), u"dog and cat");
    EXPECT_EQ(search->GetState(), 3) << "the next match is shown";
    doc->UndoCommand();
    EXPECT_EQ(Chars(first), u"cat and cat");

    // From the first of three matches Replace All answers 3, one undo step.
    // (The caret goes back to the start of the block being edited: a range
    // selected there would be searched alone.)
    search->EndSearch(false, false);
    doc->SetSelection(nullptr, true);
    first->SetSelection(0, 0);
    Press(A::kFindButton);
    Press(A::kReplaceAll);
    EXPECT_EQ(Chars(first), u"dog and dog");
    EXPECT_EQ(Chars(second), u"a dog");
    EXPECT_EQ(search->GetFindPanel()->ShownContext(), "3 replaced.");
    // The block that was not being edited shows its new text: composed
    // over all of it, with ink.
    int32_t shownFirst = -1, shownEnd = -1;
    blocks_[1]->ShownRange(&shownFirst, &shownEnd);
    EXPECT_EQ(shownFirst, 0);
    EXPECT_GE(shownEnd, int32_t(Chars(second).size()));
    FixedRect ink;
    blocks_[1]->GetTextBounds(&ink, true);
    EXPECT_GT(ink.x1 - ink.x0, DoubleToFixed(10));
    doc->UndoCommand();
    EXPECT_EQ(Chars(first), u"cat and cat");
    EXPECT_EQ(Chars(second), u"a cat");

    // Stopped by the user (Escape during it): nothing is kept and it
    // answers 0.
    doc->SetSelection(nullptr, true);
    first->SetSelection(0, 0);
    Press(A::kFindButton);
    LatchUserAbort();
    EXPECT_EQ(search->ReplaceAll("dog"), 0);
    ResetUserAbort();
    EXPECT_EQ(Chars(first), u"cat and cat");
    EXPECT_EQ(Chars(second), u"a cat");
    EXPECT_EQ(search->GetState(), 1);
}

TEST_F(FindReplacePanelTest, CodesAppendAndALongTextIsReportedShort) {
    AddText(u"one two", 20);
    SearchText* search = OpenPanel();
    ASSERT_NE(search, nullptr);
    using A = SearchTextAide;
    Type(A::kFind, "a");
    // Item 15 of the find codes is white space.
    plat::sendDlgItem(window_, A::kFindCodes, plat::Ev::Control, plat::CB_SETCURSEL, 15, 0);
    Press(A::kFindCodes, plat::CBN_SELCHANGE);
    EXPECT_EQ(Text(A::kFind), "a^w");
    plat::sendDlgItem(window_, A::kReplaceCodes, plat::Ev::Control, plat::CB_SETCURSEL, 1, 0);
    Press(A::kReplaceCodes, plat::CBN_SELCHANGE);
    EXPECT_EQ(Text(A::kReplace), "^p");
    // A code that would make the text 256 characters is refused.
    Type(A::kFind, std::string(254, 'x'));
    Press(A::kFindCodes, plat::CBN_SELCHANGE);
    EXPECT_EQ(Text(A::kFind).size(), 254u);

    // Not found: the search reports its text, cut to 17 characters.
    Type(A::kFind, "abcdefghijklmnopqrstuvwxyz0123");
    const int32_t warnings = WarningCount(kFindEndedDocumentText);
    Press(A::kFindButton);
    EXPECT_EQ(WarningCount(kFindEndedDocumentText), warnings + 1);
    EXPECT_EQ(LastWarningText(), "abcdefghijklmnopq...");
    // A find text of 260 bytes leaves the one before.
    search->SetFindText(std::string(260, 'y'));
    EXPECT_EQ(search->FindText(), "abcdefghijklmnopqrstuvwxyz0123");
}


TEST_F(FindReplacePanelTest, TheWalkStartsAtTheCaretAndSkipsLockedTextUnderSuperLocked) {
    TString* first = AddText(u"cat one cat two cat", 20);
    AddText(u"the cat", 120);
    SearchText* search = OpenPanel();
    ASSERT_NE(search, nullptr);
    using A = SearchTextAide;
    Type(A::kFind, "cat");
    // The first Find takes the first block into the view's editing.
    Press(A::kFindButton);
    int32_t start = -1, length = -1;
    ASSERT_TRUE(first->GetSelection(&start, &length));
    ASSERT_EQ(start, 0);
    search->EndSearch(false, false);
    // A caret after "cat one " in the block being edited, the block
    // selected: the text after the caret first, then the text before it.
    first->SetSelection(8, 0);
    Press(A::kFindButton);
    ASSERT_TRUE(first->GetSelection(&start, &length));
    EXPECT_EQ(start, 8);
    Press(A::kFindButton);
    ASSERT_TRUE(first->GetSelection(&start, &length));
    EXPECT_EQ(start, 16);
    Press(A::kFindButton);
    ASSERT_TRUE(first->GetSelection(&start, &length));
    EXPECT_EQ(start, 0) << "the text before the caret comes last";
    Press(A::kFindButton);
    EXPECT_EQ(search->GetState(), 1) << "the selection's block alone";

    // Locked text is left out only while "SuperLocked" is on.
    doc->SetSelection(nullptr, true);
    blocks_[0]->SetLocked(true);
    SetPrefByName("SuperLocked", "Yes");
    Press(A::kFindButton);
    TString* second = blocks_[1]->GetText();
    ASSERT_TRUE(second->GetSelection(&start, &length));
    EXPECT_EQ(start, 4) << "the locked block is passed over";
    search->EndSearch(false, false);
    SetPrefByName("SuperLocked", "No");
    doc->SetSelection(nullptr, true);
    Press(A::kFindButton);
    ASSERT_TRUE(first->GetSelection(&start, &length));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(search->GetBoard() != nullptr, true);
}

// The undo and redo of a Replace All over two blocks, the walk ending in
// the second (which the view then edits): each block is composed from its
// text, the one the view does not edit included. The blocks as the
// document's insertion registers them with their texts, and as the text
// tool leaves them (not registered: the command that changes a text then
// has its blocks composed again itself).
void FindReplacePanelTest::UndoAndRedoComposeEveryBlock(bool registered) {
    const std::u16string firstChars = u"The cat sat with a cat.", secondChars = u"One more cat here.";
    TString* first = AddText(firstChars, 20);
    TString* second = AddText(secondChars, 120);
    if (!registered) {
        first->ForgetDependent(blocks_[0].get());
        second->ForgetDependent(blocks_[1].get());
    }
    const auto shownEnd = [&](size_t index) {
        int32_t from = -1, to = -1;
        blocks_[index]->ShownRange(&from, &to);
        return to;
    };
    const int32_t firstEnd = shownEnd(0), secondEnd = shownEnd(1);
    SetPrefByName("TextFindShowSelection", "No");
    SearchText* search = OpenPanel();
    ASSERT_NE(search, nullptr);
    using A = SearchTextAide;
    Type(A::kFind, "cat");
    Type(A::kReplace, "elephant");
    Press(A::kFindButton);
    Press(A::kReplaceAll);
    ASSERT_EQ(search->GetFindPanel()->ShownContext(), "3 replaced.");
    EXPECT_GT(shownEnd(0), firstEnd) << "the first block shows the longer text";
    EXPECT_GT(shownEnd(1), secondEnd);
    // The walk ended in the second block, which the view now edits.
    doc->UndoCommand();
    doc->NotifyChanges(true);
    EXPECT_EQ(Chars(first), firstChars);
    EXPECT_EQ(Chars(second), secondChars);
    EXPECT_EQ(shownEnd(0), firstEnd) << "the block the view does not edit is composed from its text again";
    EXPECT_EQ(shownEnd(1), secondEnd);
    for (size_t i = 0; i < 2; ++i) {
        FixedRect ink{};
        blocks_[i]->GetTextBounds(&ink, true);
        EXPECT_GT(ink.x1 - ink.x0, DoubleToFixed(10)) << "block " << i << " has ink";
    }
    doc->RedoCommand();
    doc->NotifyChanges(true);
    EXPECT_GT(shownEnd(0), firstEnd) << "and again on redo";
    EXPECT_GT(shownEnd(1), secondEnd);
}

TEST_F(FindReplacePanelTest, UndoAndRedoOfReplaceAllComposeEveryBlock) {
    UndoAndRedoComposeEveryBlock(true);
}

TEST_F(FindReplacePanelTest, UndoAndRedoOfReplaceAllComposeBlocksTheTextDoesNotKnow) {
    UndoAndRedoComposeEveryBlock(false);
}

// Replace All over generated stories gives the text a plain left-to-right
// replace gives (each match looked for after the end of the one before,
// in the text as it was), answers the number of matches, and one undo
// gives every story back: patterns that overlap themselves, case on and
// off, whole words, replacements that hold the pattern, paragraph ends
// and nothing.
TEST_F(FindReplacePanelTest, ReplaceAllGivesWhatAPlainReplaceGives) {
    struct Case {
        const char* find;
        const char* replace;
        bool matchCase;
        bool wholeWords;
    };
    const Case cases[] = {
        {"aa", "b", false, false}, {"aa", "aaa", true, false}, {"Ab", "", false, false},
        {"a", "x^px", true, true},  {"ab a", "^t", false, true}, {"b^pa", "-", false, false},
        {"aA", "Aa", true, false},
    };
    const auto reference = [](std::u16string chars, const Case& c, int32_t* count) {
        const std::u16string pattern = EncodeFindPattern(c.find, c.matchCase);
        const std::u16string replacement = EncodeReplacement(c.replace);
        std::u16string out;
        size_t at = 0;
        for (;;) {
            int32_t start = 0, length = 0;
            if (at >= chars.size() || !FindInText(pattern, std::u16string_view(chars).substr(at), c.matchCase,
                                                  c.wholeWords, &start, &length))
                break;
            out += chars.substr(at, size_t(start));
            out += replacement;
            at += size_t(start + length);
            ++*count;
        }
        return out + chars.substr(std::min(at, chars.size()));
    };
    SearchText* search = OpenPanel();
    ASSERT_NE(search, nullptr);
    std::mt19937 random(168);
    const std::u16string alphabet = u"aaaaAbb  \r";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.find) + " -> " + c.replace);
        SetPrefByName("TextFindMatchCase", c.matchCase ? "Yes" : "No");
        SetPrefByName("TextFindMatchWholeWords", c.wholeWords ? "Yes" : "No");
        // Three new stories, long ones among them; the earlier ones stay.
        for (int k = 0; k < 3; ++k) {
            std::u16string chars;
            const size_t size = 1 + random() % (k == 0 ? 4000 : 300);
            for (size_t i = 0; i < size; ++i)
                chars.push_back(alphabet[random() % alphabet.size()]);
            AddText(chars, 20 + 100 * double(blocks_.size() % 6));
        }
        std::vector<std::u16string> original, expected;
        int32_t matches = 0;
        for (auto& block : blocks_) {
            // No range selected and no caret inside: every story whole.
            block->GetText()->SetSelection(0, 0);
            original.push_back(block->GetText()->Characters());
            expected.push_back(reference(original.back(), c, &matches));
        }
        doc->SetSelection(nullptr, true);
        search->SetFindText(c.find);
        if (!search->CollectText(true, true)) {
            EXPECT_EQ(matches, 0);
            continue;
        }
        EXPECT_EQ(search->ReplaceAll(c.replace), matches);
        for (size_t i = 0; i < blocks_.size(); ++i)
            EXPECT_EQ(blocks_[i]->GetText()->Characters(), expected[i]) << "story " << i;
        doc->UndoCommand();
        for (size_t i = 0; i < blocks_.size(); ++i)
            EXPECT_EQ(blocks_[i]->GetText()->Characters(), original[i]) << "story " << i << " after the undo";
    }
}

// Typographic quotes in the replacements come out as the Replace button
// makes them one at a time, also where a replacement follows another.
TEST_F(FindReplacePanelTest, ReplaceAllQuotesAsReplaceDoes) {
    SetPrefByName("DoSmartQuotes", "Yes");
    SetPrefByName("TextFindShowSelection", "No");
    const std::u16string chars = u"cat cat'catcat \"cat\"\rcat.cat";
    TString* one = AddText(chars, 20);
    TString* all = AddText(chars, 120);
    SearchText* search = OpenPanel();
    ASSERT_NE(search, nullptr);
    search->SetFindText("cat");
    search->SetReplaceText("'q\"");
    // The first story by the Replace button, match after match.
    doc->SetSelectionElement(blocks_[0].get(), true);
    one->SetSelection(0, 0);
    ASSERT_TRUE(search->CollectText(true, false));
    for (int guard = 0; guard < 20 && search->GetState() == 3; ++guard)
        search->Replace("'q\"");
    // The second by Replace All.
    search->EndSearch(false, false);
    doc->SetSelectionElement(blocks_[1].get(), true);
    all->SetSelection(0, 0);
    ASSERT_TRUE(search->CollectText(true, false));
    EXPECT_EQ(search->ReplaceAll("'q\""), 7);
    EXPECT_EQ(Chars(all), Chars(one));
    EXPECT_NE(Chars(all).find(u'\u2019'), std::u16string::npos) << "the quotes were turned";
}

}  // namespace
}  // namespace iw::find_panel_test
