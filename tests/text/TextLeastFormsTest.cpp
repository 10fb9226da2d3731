// The styled text, its paragraphs and the plain composer: positions,
// selection, replacement, range attributes, case changes, line breaking
// and the chain of linked blocks.

#include <gtest/gtest.h>

#include <string>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/LineGeometry.h"
#include "text/content/LineTable.h"
#include "Core/Object/VDict.h"

namespace iw::text_least_forms_test {
namespace {

using testlit::F;

class TextLeastForms : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }

    static TString* Text(const std::u16string& chars, Fixed size = 12 * kFixedOne, const char* family = "Serif") {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(family), 0, size));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 1);
        return NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size()));
    }
};

TEST_F(TextLeastForms, PositionsCountOneEndPerParagraph) {
    OPtr<TString> text(Text(u"ab\rcde"));
    EXPECT_EQ(text->Count(), 2);
    EXPECT_EQ(text->PositionCount(), 7);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPositions), 7);
    EXPECT_TRUE(text->Characters() == u"ab\rcde\r");
    int32_t index = -1, offset = -1;
    ASSERT_NE(text->FindParagraph(3, &index, &offset), nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(text->FindParagraph(7, nullptr, nullptr), nullptr);
    // Paragraph tags go to paragraphs, character tags to runs.
    EXPECT_EQ(GetTagInt(text->ParagraphAt(1)->GetTags(), tag::kAlignment), 1);
    EXPECT_FALSE(HasTag(text->CharTagsAt(0), tag::kAlignment));
}

TEST_F(TextLeastForms, SelectionAndReplacement) {
    OPtr<TString> text(Text(u"hello world"));
    int32_t s = 0, n = 0;
    EXPECT_FALSE(text->GetSelection(&s, &n));
    EXPECT_EQ(n, 12);
    text->SetSelection(6, 5);
    EXPECT_TRUE(text->GetSelection(&s, &n));
    EXPECT_EQ(s, 6);
    EXPECT_EQ(n, 5);
    OPtr<TString> other(Text(u"there\rnew"));
    text->Replace(6, 5, other.get());
    EXPECT_TRUE(text->Characters() == u"hello there\rnew\r");
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextEditStart), 6);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextInserted), 9);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextRemoved), 5);
    // The final paragraph end is never removed.
    text->Replace(0, 1000, nullptr);
    EXPECT_TRUE(text->Characters() == u"\r");
    // Past 32001 positions nothing changes.
    std::u16string big(32000, u'x');
    OPtr<TString> large(Text(big));
    EXPECT_THROW(large->Replace(0, 0, other.get()), ExceptionRec);
    EXPECT_EQ(large->PositionCount(), 32001);
}

// The end of an empty paragraph has character tags of its own; an empty
// text that replaces all of a paragraph's characters gives them back (the
// copy of an empty range carries the tags at the caret), so an edit and
// its undo leave the paragraph as it was.
TEST_F(TextLeastForms, AnEmptiedParagraphTakesTheEndTagsOfTheEmptyReplacement) {
    OPtr<TString> text(Text(u"ab\r\rcd"));
    VDict* own = text->CharTagsAt(3);
    OPtr<TString> caret(text->CopyRange(3, 0));
    OPtr<TString> larger(Text(u"xy", 24 * kFixedOne));
    VDict* typed = larger->CharTagsAt(0);
    text->Replace(3, 0, larger.get());
    ASSERT_TRUE(text->Characters() == u"ab\rxy\rcd\r");
    EXPECT_EQ(text->CharTagsAt(5), typed) << "a paragraph's end reads its last character's tags";
    text->Replace(3, 2, caret.get());
    ASSERT_TRUE(text->Characters() == u"ab\r\rcd\r");
    EXPECT_EQ(text->CharTagsAt(3), own);
    // Deleting the characters keeps the last one's tags at the end, as
    // typing and deleting do.
    text->Replace(3, 0, larger.get());
    text->Replace(3, 2, nullptr);
    EXPECT_EQ(text->CharTagsAt(3), typed);
    // An empty text in a paragraph that keeps characters changes no tags.
    OPtr<TString> emptyLarger(larger->CopyRange(0, 0));
    text->Replace(1, 1, emptyLarger.get());
    ASSERT_TRUE(text->Characters() == u"a\r\rcd\r");
    EXPECT_EQ(text->CharTagsAt(1), text->CharTagsAt(0));
    EXPECT_NE(text->CharTagsAt(1), typed);
}

TEST_F(TextLeastForms, ClonesAreIndependentForEdits) {
    OPtr<TString> text(Text(u"abc"));
    OPtr<TString> copy(static_cast<TString*>(text->Clone()));
    copy->ChangeCase(0, 3, 1);
    EXPECT_TRUE(text->Characters() == u"abc\r");
    EXPECT_TRUE(copy->Characters() == u"ABC\r");
}

TEST_F(TextLeastForms, CaseKinds) {
    struct Case {
        int32_t kind;
        std::u16string expected;
    };
    for (const Case& c : {Case{1, u"ÉTÉ IS HERE. OK"}, Case{2, u"été is here. ok"}, Case{4, u"Été Is Here. Ok"},
                          Case{5, u"Été is here. Ok"}}) {
        OPtr<TString> text(Text(u"éTÉ is hERE. oK"));
        text->ChangeCase(0, 15, c.kind);
        EXPECT_TRUE(text->Characters() == c.expected + u"\r") << c.kind;
    }
    // Small capitals: upper case at 75 % of the size.
    OPtr<TString> text(Text(u"aB"));
    text->ChangeCase(0, 2, 3);
    EXPECT_TRUE(text->Characters() == u"AB\r");
    EXPECT_EQ(FontSizeOf(text->CharTagsAt(0)), F(9));
    EXPECT_EQ(FontSizeOf(text->CharTagsAt(1)), F(12));
}

// A text compares with another by what it holds, not by which tag set
// objects hold it: an edit that gives every run an equal set of its own
// (a font or an effect made again) changes nothing; a change of one
// character, one character's tags or one paragraph's tags is a change.
TEST_F(TextLeastForms, TextsWithEqualTagsInOtherObjectsHoldTheSameContent) {
    // The run callback: the run's tags with the tags the "block" argument
    // carries put into them.
    const TagCallback giveTags = [](VDict* run, Object* tags) -> VDict* {
        VDict* made = CloneTags(run);
        MergeTags(made, static_cast<VDict*>(tags));
        return made;
    };
    auto font = [](Fixed size, int32_t style) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> made(NewKVXFont(MNameIntern("Serif"), style, size));
        PutTagObject(tags.get(), tag::kFont, made.get());
        return tags;
    };
    auto effect = [](const char* kind) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<TEffect> made(NewTEffect(MNameIntern(kind)));
        PutTagObject(tags.get(), tag::kTextEffect, made.get());
        return tags;
    };
    OPtr<VDict> alignment(NewTagSet());
    PutTagInt(alignment.get(), tag::kAlignment, 2);
    OPtr<VDict> sameAlignment(NewTagSet());
    PutTagInt(sameAlignment.get(), tag::kAlignment, 1);
    OPtr<VDict> underline = effect("UnderlineEffect");
    const struct {
        const char* what;
        int32_t start, length;
        OPtr<VDict> tags;  // null: the first character in upper case
        bool before;  // the tags given to the whole text first, to both
        bool same;
    } cases[] = {
        {"the font made again", 0, 4, font(F(12), 0), false, true},
        {"another size on one character", 1, 1, font(F(13), 0), false, false},
        {"another style", 0, 4, font(F(12), 2), false, false},
        {"an effect where there was none", 0, 4, underline, false, false},
        {"the same effect made again", 0, 4, effect("UnderlineEffect"), true, true},
        {"another effect on one character", 1, 1, effect("HighlightEffect"), true, false},
        {"the alignment it has", 0, 4, sameAlignment, false, true},
        {"another alignment of the second paragraph", 3, 1, alignment, false, false},
        {"one character in upper case", 0, 1, nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OPtr<TString> text(Text(u"ab\rcd"));
        if (c.before) {
            ASSERT_TRUE(text->ApplyToRange(0, 6, nullptr, 0, giveTags, underline.get()));
        }
        OPtr<TString> copy(static_cast<TString*>(text->Clone()));
        EXPECT_TRUE(copy->SameContent(*text));
        if (c.tags) {
            ASSERT_TRUE(copy->ApplyToRange(c.start, c.length, nullptr, 0, giveTags, c.tags.get()));
        } else {
            copy->ChangeCase(c.start, c.length, 1);
        }
        EXPECT_EQ(copy->SameContent(*text), c.same);
        EXPECT_EQ(text->SameContent(*copy), c.same);
    }
}

TEST_F(TextLeastForms, TabTableDefaultsEvery36Points) {
    OPtr<TabTable> tabs(NewTabTable({{1, F(50)}, {0, F(10)}}));
    Fixed p = 0;
    EXPECT_EQ(tabs->GetTab(0, &p), 0);
    EXPECT_EQ(p, F(10));
    EXPECT_EQ(tabs->GetTab(1, &p), 1);
    EXPECT_EQ(p, F(50));
    EXPECT_EQ(tabs->GetTab(2, &p), 5);
    EXPECT_EQ(p, F(72));
    EXPECT_EQ(tabs->GetTab(3, &p), 5);
    EXPECT_EQ(p, F(108));
}

TEST_F(TextLeastForms, LinesBreakAtSpacesWithinTheFrame) {
    // The fixed-metric face: 12-point characters advance 6 points, spaces 3.
    AddFixedMetricFamily("Inkwright Fixed Metric");
    OPtr<TString> text(Text(u"aaaa bbbb cccc\rd", 12 * kFixedOne, "Inkwright Fixed Metric"));
    OPtr<TextFormatter> block(NewTextColumn(nullptr, text.get(), FixedRect{F(0), F(0), F(60), F(100)}));
    // "aaaa bbbb " is 54.
    block->Recompose(-1, 0);
    const LineTable* table = block->Lines();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetCount(), 3);
    LineDesc lines[3];
    for (int32_t i = 0; i < 3; ++i)
        table->GetLine(i, &lines[i]);
    EXPECT_EQ(lines[0].first, 0);
    EXPECT_EQ(lines[0].count, 10);
    EXPECT_EQ(lines[1].first, 10);
    EXPECT_EQ(lines[1].count, 5);  // "cccc" and the paragraph end
    EXPECT_EQ(lines[2].first, 15);
    // The first baseline stands 0.8 of the line height (the fitted ascent,
    // the size, and descent, a fifth of it) below the top; the next lines
    // follow by the leading (the size).
    EXPECT_EQ(lines[0].height, F(12) + F(12) / 5);
    EXPECT_EQ(lines[0].y, F(100) - FixedMul(lines[0].height, 52428));
    EXPECT_EQ(lines[1].y, lines[0].y - F(12));
    // The paragraph is right-aligned: the line without its trailing space
    // (51) is placed 9 points in.
    EXPECT_EQ(PlaceComposedLine(text.get(), lines[0], nullptr).x, F(9));
    // Hit testing finds the character under a point.
    const FixedPoint inB{F(9 + 27), lines[0].y + F(2)};
    EXPECT_EQ(PointToCharIndex(block.get(), inB, true), 5);
    EXPECT_EQ(PointToCharIndex(block.get(), FixedPoint{F(500), F(-500)}, true), -1);
    FixedRect r{};
    ASSERT_TRUE(RangeBounds(block.get(), &r, 5, 4));
    EXPECT_EQ(r.x0, F(9 + 27));
    EXPECT_EQ(r.x1, F(9 + 51));
}

TEST_F(TextLeastForms, ChainAndClassKinds) {
    OPtr<TString> text(Text(u"x"));
    OPtr<TextFormatter> a(NewTextColumn(nullptr, text.get(), FixedRect{F(0), F(0), F(60), F(100)}));
    OPtr<TextFormatter> b(NewTextColumn(nullptr, text.get(), FixedRect{F(0), F(0), F(60), F(100)}));
    PutTagObject(a.get(), tag::kNextBlock, b.get());
    PutTagObject(b.get(), tag::kPrevBlock, a.get());
    OPtr<List> chain(GetChainElements(b.get()));
    ASSERT_EQ(chain->Count(), 2);
    EXPECT_EQ(chain->At(0), a.get());
    EXPECT_EQ(ChainHead(b.get()), a.get());
    EXPECT_TRUE(a->IsKindOf(classid::kTextFormatter));
    EXPECT_TRUE(a->IsKindOf(classid::kVElement));
    EXPECT_NE(ObjectCast<Element>(a.get()), nullptr);
    EXPECT_EQ(GetTagInt(a.get(), tag::kCanTakeText), 1);
    OPtr<TFOnPath> onPath(NewTFOnPath(nullptr, nullptr, text.get(), nullptr, 2, 0));
    EXPECT_TRUE(onPath->IsKindOf(classid::kTextInPath));
    EXPECT_TRUE(onPath->IsKindOf(classid::kTextFormatter));
    PutTagObject(a.get(), tag::kNextBlock, nullptr);
    PutTagObject(b.get(), tag::kPrevBlock, nullptr);
}

// The range a deletion takes, widened by the container: backspace and
// soft hyphens, a line's end, and one of two spaces that would meet.
TEST_F(TextLeastForms, DeleteRangesAreWidenedByTheContainer) {
    struct Case {
        const char* label;
        std::u16string chars;
        Fixed width;
        int32_t p, n;
        int32_t wantP, wantN;
    };
    const Fixed wide = F(600);
    const Case cases[] = {
        {"a word between spaces takes the space after", u"aaaa bbbb cccc", wide, 5, 4, 5, 5},
        {"the last word takes the space before", u"aa bb", wide, 3, 2, 2, 3},
        {"en spaces count as spaces", u"aa\u2002bb\u2002cc", wide, 3, 2, 3, 3},
        {"no space before: nothing", u"aa.bb cc", wide, 3, 2, 3, 2},
        {"a tab is a word break: nothing", u"aa\tbb cc", wide, 3, 2, 3, 2},
        {"at the start of the text: nothing", u"aa bb", wide, 0, 2, 0, 2},
        {"a line but its end takes the end", u"aaaa bbbb cccc\rd", F(60), 10, 4, 10, 5},
        {"the last line's end, started at the range", u"aaaa bbbb cccc", F(60), 10, 4, 9, 5},
        {"backspace takes the character before", u"abc", wide, 3, 0, 2, 1},
        {"backspace takes a soft hyphen too", u"ab\u00ADc", wide, 3, 0, 1, 2},
        {"backspace over a paragraph end takes the line break", u"ab\x0B\rc", wide, 4, 0, 2, 2},
        {"backspace at the start deletes nothing", u"abc", wide, 0, 0, 0, 0},
        {"a forward delete after a soft hyphen starts before it", u"ab\u00ADc", wide, 3, -1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<TString> text(Text(c.chars));
        OPtr<TextFormatter> block(NewTextColumn(nullptr, text.get(), FixedRect{F(0), F(0), c.width, F(100)}));
        int32_t p = c.p;
        int32_t n = c.n;
        block->AdjustDeleteRange(&p, &n);
        EXPECT_EQ(p, c.wantP);
        EXPECT_EQ(n, c.wantN);
    }
}

}  // namespace
}  // namespace iw::text_least_forms_test
