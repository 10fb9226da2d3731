// The text navigation and attribute-step commands: the move targets over
// texts, and the commands on the text the active view edits (moves,
// extends, word deletion, leading and horizontal-scale steps and their
// limits), nothing happening without an editing state.

#include <gtest/gtest.h>

#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/VDict.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextNavigation.h"
#include "Win/View/TextPresenter.h"
#include "tests/support/AppDocumentTest.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw::text_navigation_test {
namespace {

// Indices used by the cases: "two" starts at 4, the comma is at 7, "three" at 9, the full stop at
// 14, the return at 15, "Next" at 16, the "!" at 30, "Last" at 32, and the length is 36. Changing
// the string shifts these numbers.
TEST(TextNavigationTargets, WordsParagraphsAndSentences) {
    const std::u16string text = u"One two, three.\rNext para here! Last";
    struct Case {
        const char* name;
        // The targets share one signature and depend only on the characters and a position, so
        // they are checked here without a document or a view.
        int32_t (*move)(std::u16string_view, int32_t);
        int32_t from, to;
    };
    const Case cases[] = {
        {"word start from inside a word", WordStartBefore, 6, 4},
        {"word start from a word start", WordStartBefore, 4, 0},
        {"word start at the text start", WordStartBefore, 0, 0},
        {"word start across punctuation", WordStartBefore, 9, 7},
        {"word end passes the blank after", WordEndAfter, 0, 4},
        {"word end stops at punctuation", WordEndAfter, 4, 7},
        {"word end at a line end", WordEndAfter, 9, 14},
        {"word end at the text end", WordEndAfter, 36, 36},
        {"paragraph start from inside", ParagraphStartBefore, 20, 16},
        {"paragraph start from a paragraph start: the one before", ParagraphStartBefore, 16, 0},
        {"paragraph end", ParagraphEndAfter, 3, 16},
        {"paragraph end of the last paragraph", ParagraphEndAfter, 20, 36},
        {"sentence start after a full stop", SentenceStartBefore, 27, 16},
        {"sentence start after an exclamation mark", SentenceStartBefore, 35, 32},
        {"sentence end at a full stop", SentenceEndAfter, 0, 15},
        {"sentence end at an exclamation mark", SentenceEndAfter, 17, 31},
        {"sentence end without a terminator", SentenceEndAfter, 33, 36},
    };
    // Punctuation is a stop of its own for words: going back from 9 lands on the comma at 7, and
    // going forward from 4 stops before it. A paragraph end lies past its return (16), while a
    // sentence end lies right after its terminator and before the return (15).
    for (const Case& c : cases)
        EXPECT_EQ(c.move(text, c.from), c.to) << c.name;
    // The colon and the semicolon end sentences too.
    EXPECT_EQ(SentenceEndAfter(u"a b: c d; e", 0), 4);
    // Starting at the blank after the colon, the move runs to 9, one past the semicolon at 8.
    EXPECT_EQ(SentenceEndAfter(u"a b: c d; e", 4), 9);
}

class TextNavigationTest : public apptest::AppDocumentTest {
protected:
    void SetUp() override { StartWithDocument("text-navigation"); }

    // A block of the text, edited in the document's view.
    TString* Edit(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        {
            // The document is made current only while the column is created; the scope closes
            // before the block is inserted and selected.
            CurrentDocContextScope scope(doc);
            block_ = NewTextColumn(doc->GetDefaultLayer(), text.get(),
                                   FixedRect{DoubleToFixed(20), DoubleToFixed(20), DoubleToFixed(400), DoubleToFixed(200)});
        }
        doc->InsertElement(block_.get(), doc->GetDefaultLayer(), kAppendIndex);
        doc->SetSelectionElement(block_.get(), true);
        auto* view = ObjectCast<GrafView>(doc->GetValue("ActiveView"));
        if (!view)
            return nullptr;
        OnscreenTextMgr* manager = EnsureTextManager(view);
        // The presenter is asked for only after editing has begun, and is then attached to the
        // same block.
        manager->BeginEditing(block_.get());
        if (TextPresenter* presenter = manager->GetPresenter())
            presenter->AttachText(block_.get());
        // The pointer is borrowed. The fixture's block_ holds the block while a test uses its
        // text; a second call would replace that block.
        return block_->GetText();
    }
    static std::pair<int32_t, int32_t> Selection(TString* text) {
        // The -1 values match no expected pair, so a selection that is not reported fails the
        // comparison.
        int32_t s = -1, n = -1;
        text->GetSelection(&s, &n);
        return {s, n};
    }

    OPtr<TextFormatter> block_;
};

TEST_F(TextNavigationTest, MovesAndExtendsOnTheEditedText) {
    EXPECT_FALSE(RunTextCommand(731)) << "no editing state yet";
    TString* text = Edit(u"alpha beta gamma.\rdelta epsilon");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(FindEditingState(), nullptr);
    // Each check below starts from the selection the one before it left, so the order of the
    // commands matters.
    text->SetSelection(0, 0);
    EXPECT_TRUE(RunTextCommand(731));
    EXPECT_EQ(Selection(text), std::make_pair(6, 0)) << "after the next word and its blank";
    EXPECT_TRUE(RunTextCommand(747));
    EXPECT_EQ(Selection(text), std::make_pair(6, 5)) << "Shift: the word selected";
    EXPECT_TRUE(RunTextCommand(739));
    // The caret goes from the selected "beta" past the end of the first paragraph (18) to the end
    // of the text at 31.
    EXPECT_EQ(Selection(text), std::make_pair(31, 0));
    EXPECT_TRUE(RunTextCommand(732));
    EXPECT_EQ(Selection(text), std::make_pair(18, 0));
    EXPECT_TRUE(RunTextCommand(732));
    EXPECT_EQ(Selection(text), std::make_pair(0, 0)) << "from a paragraph start, the one before";
    EXPECT_TRUE(RunTextCommand(753));
    // The full stop is at 16, so the 17 characters include it but not the return.
    EXPECT_EQ(Selection(text), std::make_pair(0, 17)) << "the sentence selected";
    // Ids without an action.
    EXPECT_FALSE(RunTextCommand(740));
    EXPECT_FALSE(RunTextCommand(760));
}

TEST_F(TextNavigationTest, WordDeletionAndAttributeStepsWithTheirLimits) {
    TString* text = Edit(u"one two three");
    ASSERT_NE(text, nullptr);
    text->SetSelection(8, 0);
    // With the caret at 8, before "three", the deletion takes positions 4 to 7: "two" and its
    // blank.
    EXPECT_TRUE(RunTextCommand(762));
    std::u16string chars = text->Characters();
    // Final returns held by the text are dropped, so that only the typed characters are compared.
    while (!chars.empty() && chars.back() == 13)
        chars.pop_back();
    EXPECT_EQ(chars, u"one three");

    auto* tags = ObjectCast<VDict>(doc->GetValue("TextAttrsCur"));
    ASSERT_NE(tags, nullptr);
    struct Step {
        int32_t mode;
        double before;
        int32_t command;
        double after;
    };
    // Leading down never goes below 0 in fixed mode; with additional
    // leading it may go negative; up stops at 1000 points and 1000 %.
    const Step steps[] = {{1, 0.5, 767, 0.0},   {0, 0.5, 766, -1.5},  {0, -999.5, 766, -1000.0},
                          {1, 999.5, 764, 1000}, {2, 9.8, 764, 10.0}, {2, 0.3, 767, 0.0}};
    for (const Step& s : steps) {
        PutTagInt(tags, tag::kLeadingMode, s.mode);
        // The starting value is written straight into the document's current attributes, which the
        // command then steps from.
        PutTagFixed(tags, tag::kLeading, DoubleToFixed(s.before));
        text->SetSelection(0, 3);
        EXPECT_TRUE(RunTextCommand(s.command));
        auto* now = ObjectCast<VDict>(doc->GetValue("TextAttrsCur"));
        ASSERT_NE(now, nullptr);
        EXPECT_NEAR(GetTagFixed(now, tag::kLeading) / 65536.0, s.after, 1e-4)
            << "mode " << s.mode << " from " << s.before << " by " << s.command;
        // The next round writes to the dictionary read after the command, not to one the command
        // may have replaced.
        tags = now;
    }
    // Horizontal scale stays within 10 % and 1000 %.
    PutTagFixed(tags, tag::kHorizontalScale, DoubleToFixed(9.98));
    text->SetSelection(0, 3);
    EXPECT_TRUE(RunTextCommand(774));
    OPtr<VDict> run(text->GetRangeTags(0, 3));
    EXPECT_NEAR(GetTagFixed(run.get(), tag::kHorizontalScale) / 65536.0, 10.0, 1e-4);
    tags = ObjectCast<VDict>(doc->GetValue("TextAttrsCur"));
    PutTagFixed(tags, tag::kHorizontalScale, DoubleToFixed(0.12));
    // The selection of the first three characters still stands from the step before.
    EXPECT_TRUE(RunTextCommand(775));
    run = OPtr<VDict>(text->GetRangeTags(0, 3));
    // 10 % is 0.1 * 65536 = 6553.6 in 16.16 fixed point, so the bound is the value rounded down.
    EXPECT_GE(GetTagFixed(run.get(), tag::kHorizontalScale), 6553);
}

}  // namespace
}  // namespace iw::text_navigation_test
