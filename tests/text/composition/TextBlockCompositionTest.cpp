// Composing a rectangular text block into its line table: line starts on
// the fixed-metric face (12-point characters advance 6 points, spaces 3;
// fitted lines are 14.4 points high with a 2.4 point descent), first-line
// leading, paragraph spacing, the column foot, orphan control, tab
// segments and column parts, the composed character count, and seeded
// paragraphs of DejaVu Sans against fontTools' advances.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "fonts/FontTestSupport.h"
#include "support/FixedLiterals.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/LineGeometry.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::text_block_composition_test {
namespace {

using testlit::F;

// The tests build a tag set, a text that carries it and a block around the text, then let the
// block compose. Recompose fills the block's line table, and the fixture copies that table into
// plain descriptors, whose starts, flags, positions and sizes are compared with hand-worked
// values. Block tags are put in place before Recompose, which turns them into lines. Two tests
// call LineAdvance or ComposeLine directly on a hand-filled ComposeContext, to pass heights and
// widths of their own choice. The last test takes its expected line starts from a second line
// breaker written in the test.
constexpr const char* kFixed = "Inkwright Fixed Metric";
// Fixed has 16 fraction bits, so this is 786432 + 157286 = 943718 units. The integer division
// drops 0.4 of a unit, which leaves the height a hair under 14.4 points.
constexpr Fixed kHeight = 12 * kFixedOne + 12 * kFixedOne / 5;  // 14.4
constexpr Fixed kDescent = 12 * kFixedOne / 5;

class TextBlockComposition : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, so the fixed-metric family is added to the fresh runtime that the
        // test then uses.
        Runtime::Get().Reset();
        AddFixedMetricFamily(kFixed);
    }
    void TearDown() override { Runtime::Get().Reset(); }

    // Left-aligned text of one size whose spacing cannot stretch or shrink.
    static OPtr<VDict> Tags(Fixed size = F(12), const char* family = kFixed) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(family), 0, size));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        // With minimum, optimum and maximum all at 1.0, a line has no slack to share out, so
        // summing character advances gives its exact width.
        for (TagId id : {tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax, tag::kLetterSpaceMin,
                         tag::kLetterSpaceOpt, tag::kLetterSpaceMax})
            PutTagFixed(tags.get(), id, kFixedOne);
        return tags;
    }
    static OPtr<TString> Text(const std::u16string& chars, VDict* tags) {
        return OPtr<TString>(NewTStringFromWide(tags, chars.data(), static_cast<int32_t>(chars.size())));
    }
    static OPtr<TextBlock> Block(TString* text, Fixed width, Fixed height, int32_t columns = 1, Fixed gutter = 0) {
        // The frame's top edge stays at y = 100 and the height is taken off below it, since y
        // grows upward. A first baseline is therefore 100 minus the first-line advance, whatever
        // height a test asks for.
        OPtr<TextFormatter> f(NewTextColumn(nullptr, text, FixedRect{0, F(100) - height, width, F(100)}));
        auto* block = AsTextBlock(f.get());
        PutTagInt(block, tag::kColumns, columns);
        PutTagFixed(block, tag::kColumnGutter, gutter);
        return OPtr<TextBlock>(block);
    }
    static std::vector<LineDesc> Lines(TextBlock* block) {
        std::vector<LineDesc> out;
        // A block without a line table gives an empty vector, so a test can check the size without
        // a null check of its own. The descriptors are copies and stay as they were if the block
        // composes again.
        if (const LineTable* table = block->Lines())
            for (int32_t i = 0; i < table->GetCount(); ++i) {
                LineDesc d;
                table->GetLine(i, &d);
                out.push_back(d);
            }
        return out;
    }
    static std::vector<int32_t> Starts(TextBlock* block) {
        std::vector<int32_t> out;
        for (const LineDesc& d : Lines(block))
            out.push_back(d.first);
        return out;
    }
};

TEST_F(TextBlockComposition, LinesBreakWhereHandCountedAndEndTheBlock) {
    // The frame is 60 points wide. After "aaaa bbbb " at 8 * 6 + 2 * 3 = 54 points, another
    // four-letter word would reach 78, so the line ends at position 10.
    OPtr<VDict> tags = Tags();
    // "aaaa bbbb " is 54 points, "cccc dddd " 54, "eeee" and the end.
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee", tags.get());
    OPtr<TextBlock> block = Block(text.get(), F(60), F(100));
    block->Recompose(-1, 0);
    EXPECT_EQ(Starts(block.get()), (std::vector<int32_t>{0, 10, 20}));
    const std::vector<LineDesc> lines = Lines(block.get());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].count, 5);  // "eeee" and the paragraph end
    EXPECT_EQ(lines[0].flags, lineflag::kRowEnd | lineflag::kColumnFirst);
    EXPECT_EQ(lines[1].flags, lineflag::kRowEnd);
    EXPECT_EQ(lines[2].flags, lineflag::kRowEnd | lineflag::kParagraphEnd | lineflag::kColumnLast);
    EXPECT_EQ(lines[0].height, kHeight);
    EXPECT_EQ(lines[0].descent, kDescent);
    // Every line after the first advances by the leading (the size).
    EXPECT_EQ(lines[1].y, lines[0].y - F(12));
    EXPECT_EQ(lines[1].baselineStep, F(12));
    // The end position counts the paragraph end as well: 24 characters and one end make 25.
    EXPECT_EQ(GetTagInt(block.get(), tag::kEndChar), text->PositionCount());
    EXPECT_EQ(GetTagInt(block.get(), tag::kComposedCount), text->PositionCount());
    EXPECT_FALSE(GetTagBool(block.get(), tag::kRecompose));
}

TEST_F(TextBlockComposition, FirstLineLeadingModes) {
    struct Case {
        const char* what;
        int32_t mode;  // -1: no tag
        Fixed value;
        Fixed advance;
    };
    // An advance of -1 marks a value that must be measured from the font at run time. The first
    // two rows share an expected result: with no tag, or with mode 3 and 1.0, the advance is 14.4
    // * 0.8 = 11.52 points, where 52428 is 0.8 in Fixed.
    const Case cases[] = {
        {"default: 0.8 of the line height", -1, 0, FixedMul(kHeight, 52428)},
        {"mode 3, 1.0", 3, kFixedOne, FixedMul(kHeight, 52428)},
        {"mode 1: exactly the value", 1, F(12), F(12)},
        {"mode 0: the value plus the height", 0, F(2), F(2) + kHeight},
        // The ascent lies inside [height/2, 1.5 height].
        {"mode 2: the value times the ascent", 2, F(2), -1},
        {"a negative advance is 0", 1, F(-5), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPtr<VDict> tags = Tags();
        OPtr<TString> text = Text(u"abc", tags.get());
        OPtr<TextBlock> block = Block(text.get(), F(60), F(100));
        // For the default case neither tag is written, so the block falls back on its own
        // first-line leading.
        if (c.mode >= 0) {
            PutTagInt(block.get(), tag::kFirstLeadingMode, c.mode);
            PutTagFixed(block.get(), tag::kFirstLeading, c.value);
        }
        block->Recompose(-1, 0);
        const std::vector<LineDesc> lines = Lines(block.get());
        ASSERT_EQ(lines.size(), 1u);
        Fixed advance = c.advance;
        if (advance < 0) {
            // The ascent the paragraph answers, or 3/4 of the height when
            // it lies outside [height/2, 1.5 height].
            Fixed ascent = 0;
            text->MaxLeading(0, 3, false, &ascent);
            if (ascent < kHeight / 2 || ascent > kHeight + kHeight / 2)
                ascent = 3 * kHeight / 4;
            advance = FixedMul(c.value, ascent);
        }
        // The baseline lies the advance below the top at 100: mode 0 with the value 2 gives 100 -
        // (2 + 14.4) = 83.6. The tolerance is 2 raw units, 2/65536 of a point, which leaves room
        // for rounding in the multiplications and nothing more.
        EXPECT_NEAR(lines[0].y, F(100) - advance, 2);
        EXPECT_NEAR(lines[0].baselineStep, advance, 2);
    }
}

// LineAdvance is called directly because its height argument can then be set on either side of the
// accepted range, while a composed line would bring the height of its font. The first-leading
// value is 1.0, so the result is the chosen ascent itself: the measured one inside the range,
// three quarters of the height outside it.
TEST_F(TextBlockComposition, AnAscentOutsideTheLineTakesThreeQuartersOfTheHeightInMode2) {
    OPtr<VDict> tags = Tags();
    OPtr<TString> text = Text(u"abc", tags.get());
    OPtr<TextBlock> block = Block(text.get(), F(60), F(100));
    PutTagInt(block.get(), tag::kFirstLeadingMode, 2);
    PutTagFixed(block.get(), tag::kFirstLeading, kFixedOne);
    // The context is filled by hand and holds plain pointers to the text and the table, so both
    // must outlive the calls. The paragraph looked up from it is passed on to LineAdvance.
    ComposeContext context;
    context.text = text.get();
    context.defaults = block->GetTextDefaults(&context.ownDefaults);
    OPtr<LineTable> table(NewLineTable());
    context.lines = table.get();
    ComposeParagraph paragraph;
    ASSERT_TRUE(block->LookUpParagraph(context, 0, &paragraph));
    // The ascent the paragraph answers lies below the half of four times
    // itself and above one and a half times its half.
    Fixed ascent = 0;
    text->MaxLeading(0, 3, false, &ascent);
    // A zero ascent would make both heights in the loop zero and the comparisons empty, so the
    // test stops here in that case.
    ASSERT_GT(ascent, 0);
    // At a height of 4 * ascent, the lower bound is 2 * ascent and the ascent falls short of it.
    // At ascent / 2, the upper bound is 0.75 * ascent and the ascent exceeds it. Both ends of the
    // range are tried this way.
    for (Fixed height : {4 * ascent, ascent / 2}) {
        LineDesc d;
        EXPECT_EQ(block->LineAdvance(context, true, 0, &d, height, 0, 3, paragraph), 3 * height / 4);
        EXPECT_EQ(d.flags, lineflag::kColumnFirst);
    }
    LineDesc d;
    // Here the height equals the ascent, which lies between half and one and a half times itself,
    // so the measured ascent is used unchanged.
    EXPECT_EQ(block->LineAdvance(context, true, 0, &d, ascent, 0, 3, paragraph), ascent);
    // Lines after the first advance by the leading plus tag 5164.
    PutTagFixed(block.get(), tag::kExtraLeading, F(3));
    // The second argument is now false, for a line that is not the first in its column. The
    // first-line mode no longer counts, and the advance is 12 + 3 = 15.
    EXPECT_EQ(block->LineAdvance(context, false, 0, &d, F(12), 0, 3, paragraph), F(15));
    // The descriptor is the one the first-line call has just used, so zero also shows that the
    // flags are written anew and kColumnFirst does not linger.
    EXPECT_EQ(d.flags, 0);
}

TEST_F(TextBlockComposition, TheColumnFootRejectsLinesThatCrossIt) {
    struct Case {
        const char* what;
        Fixed height;
        size_t lines;
    };
    // Baselines at 88.48 and 76.48; descents 2.4.
    const Case cases[] = {
        {"room for two", F(26), 2},
        {"the second line's descent crosses the foot", F(25.8), 1},
        {"a first line needs only its baseline inside", F(11.6), 1},
        {"a first line whose baseline is outside", F(11.4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPtr<VDict> tags = Tags();
        OPtr<TString> text = Text(u"aaaa bbbb cccc", tags.get());
        OPtr<TextBlock> block = Block(text.get(), F(60), c.height);
        block->Recompose(-1, 0);
        EXPECT_EQ(Lines(block.get()).size(), c.lines);
        // The end position follows the lines that were kept: 0 with none, 10 after "aaaa bbbb ",
        // and 15 for the 14 characters and the paragraph end.
        EXPECT_EQ(GetTagInt(block.get(), tag::kEndChar), c.lines == 0 ? 0 : c.lines == 1 ? 10 : 15);
    }
}

TEST_F(TextBlockComposition, ParagraphSpacingAndTheInkBoxBelowTheParagraph) {
    OPtr<VDict> tags = Tags();
    OPtr<TString> text = Text(u"aaaa\rbbbb", tags.get());
    const TagValue before = TagValue::Fixed(F(6));
    const TagValue after = TagValue::Fixed(F(4));
    // A paragraph tag is addressed by a character range. Position 0 lies in the first paragraph
    // and position 5, just after the return, in the second, so each paragraph gets one of the two
    // spacings.
    text->PutParaTag(tag::kSpaceAfter, &after, 0, 1);
    text->PutParaTag(tag::kSpaceBefore, &before, 5, 1);
    OPtr<TextBlock> block = Block(text.get(), F(60), F(100));
    block->Recompose(-1, 0);
    const std::vector<LineDesc> lines = Lines(block.get());
    ASSERT_EQ(lines.size(), 2u);
    // Space after, space before and leading add up: 4 + 6 + 12 = 22 points between the baselines.
    // Neither spacing replaces the other.
    EXPECT_EQ(lines[1].y, lines[0].y - F(4) - F(6) - F(12));
    // Three quarters of the space after lower the paragraph's ink box.
    OPtr<TextBlock> plain = Block(Text(u"aaaa\rbbbb", tags.get()).get(), F(60), F(100));
    plain->Recompose(-1, 0);
    EXPECT_EQ(lines[0].boxBottom, Lines(plain.get())[0].boxBottom - F(3));
}

TEST_F(TextBlockComposition, AParagraphWhoseFirstLineWouldStandAloneMovesToTheNextColumn) {
    OPtr<VDict> tags = Tags();
    // Two paragraphs of three lines each; a column holds four lines.
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee\raaaa bbbb cccc dddd eeee", tags.get());
    for (int32_t minLines : {1, 2}) {
        SCOPED_TRACE(minLines);
        const TagValue keep = TagValue::Int(minLines);
        text->PutParaTag(tag::kKeepLines, &keep, 0, 50);
        // Two columns with a gutter of 10 in a width of 130 are (130 - 10) / 2 = 60 points wide,
        // and the second starts at 70. With the foot at 50, the fourth line fits by a narrow
        // margin: its baseline is at 52.48 and its ink ends at 50.08.
        OPtr<TextBlock> block = Block(text.get(), F(130), F(50), 2, F(10));
        block->Recompose(-1, 0);
        const std::vector<LineDesc> lines = Lines(block.get());
        ASSERT_EQ(lines.size(), 6u);
        // With a minimum of 1, the second paragraph's first line stays as the fourth line of
        // column one, so index 4 opens column two. With a minimum of 2, that single line may not
        // stay behind and the whole paragraph moves, so index 3 opens it.
        const int32_t firstOfSecondColumn = minLines == 1 ? 4 : 3;
        EXPECT_EQ(lines[static_cast<size_t>(firstOfSecondColumn)].x, F(70));
        EXPECT_TRUE(lines[static_cast<size_t>(firstOfSecondColumn)].flags & lineflag::kColumnFirst);
        EXPECT_TRUE(lines[static_cast<size_t>(firstOfSecondColumn - 1)].flags & lineflag::kColumnLast);
        if (minLines == 2) {
            EXPECT_EQ(lines[3].first, 25);  // the second paragraph's start
        }
    }
}

TEST_F(TextBlockComposition, ADecimalTabCentresTheDecimalCharacterOnTheStop) {
    OPtr<VDict> tags = Tags();
    OPtr<TabTable> tabs(NewTabTable({{3, F(40)}}));
    PutTagObject(tags.get(), tag::kTabTable, tabs.get());
    OPtr<TString> text = Text(u"a\t12.5", tags.get());
    OPtr<TextBlock> block = Block(text.get(), F(200), F(100));
    block->Recompose(-1, 0);
    const std::vector<LineDesc> lines = Lines(block.get());
    ASSERT_EQ(lines.size(), 2u);
    // The tab character belongs to the segment it ends, so "a" and the tab make two characters and
    // the next segment starts with the "1".
    EXPECT_EQ(lines[0].count, 2);
    EXPECT_TRUE(lines[0].flags & lineflag::kTabSegment);
    EXPECT_FALSE(lines[1].flags & lineflag::kTabSegment);
    EXPECT_TRUE(lines[1].flags & lineflag::kRowEnd);
    EXPECT_EQ(lines[0].y, lines[1].y);
    // "12" is 12 points, "." 6: its middle on 40 puts the segment at 25.
    EXPECT_EQ(lines[1].x, F(25));
    EXPECT_EQ(lines[1].width, F(24));
    // A right stop ends the text on it, a centre stop centres it.
    for (auto [kind, x] : {std::pair{1, F(40 - 24)}, std::pair{2, F(40 - 12)}}) {
        OPtr<TabTable> other(NewTabTable({{static_cast<int16_t>(kind), F(40)}}));
        PutTagObject(tags.get(), tag::kTabTable, other.get());
        OPtr<TString> t = Text(u"a\t12.5", tags.get());
        OPtr<TextBlock> b = Block(t.get(), F(200), F(100));
        b->Recompose(-1, 0);
        ASSERT_EQ(Lines(b.get()).size(), 2u) << kind;
        EXPECT_EQ(Lines(b.get())[1].x, x) << kind;
        EXPECT_EQ(Lines(b.get())[1].kindA, kind) << kind;
    }
}

TEST_F(TextBlockComposition, AColumnStopSplitsTheColumnIntoParts) {
    OPtr<VDict> tags = Tags();
    OPtr<TabTable> tabs(NewTabTable({{TabTable::kColumnKind, F(60)}}));
    PutTagObject(tags.get(), tag::kTabTable, tabs.get());
    // The left part is 60 points wide, so "aaaa bbbb " fills its first line and "cccc" with the
    // tab its second. The tab at position 14 leads to the right part, where "dddd" starts at 15,
    // and "e" follows the return at 20.
    OPtr<TString> text = Text(u"aaaa bbbb cccc\tdddd\re", tags.get());
    OPtr<TextBlock> block = Block(text.get(), F(120), F(100));
    block->Recompose(-1, 0);
    const std::vector<LineDesc> lines = Lines(block.get());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Starts(block.get()), (std::vector<int32_t>{0, 10, 15, 20}));
    // The left part: two lines one below the other.
    EXPECT_EQ(lines[0].x, 0);
    EXPECT_EQ(lines[1].x, 0);
    EXPECT_EQ(lines[1].y, lines[0].y - F(12));
    EXPECT_TRUE(lines[1].flags & lineflag::kEndedAtTab);
    // The right part starts from the same top.
    EXPECT_EQ(lines[2].x, F(60));
    // The right part's first baseline is a full 12-point leading below the top, at 88, whereas the
    // left part began with the first-line advance of 11.52, at 88.48.
    EXPECT_EQ(lines[2].y, F(100) - F(12));
    // The next visual line starts below the lowest of them.
    EXPECT_EQ(lines[3].y, lines[1].y - F(12));
    EXPECT_EQ(lines[3].x, 0);
}

TEST_F(TextBlockComposition, SegmentsOnDifferentBaselinesShareTheLowest) {
    OPtr<VDict> tags = Tags();
    OPtr<TabTable> tabs(NewTabTable({{0, F(40)}}));
    PutTagObject(tags.get(), tag::kTabTable, tabs.get());
    OPtr<TString> text = Text(u"a\tB", tags.get());
    OPtr<VDict> big = Tags(F(24));
    // Position 2 is the "B", so the 24-point size applies to the segment after the tab and the "a"
    // keeps its 12 points.
    text->ApplyTags(2, 1, nullptr, big.get(), false);
    OPtr<TextBlock> block = Block(text.get(), F(200), F(100));
    block->Recompose(-1, 0);
    const std::vector<LineDesc> lines = Lines(block.get());
    ASSERT_EQ(lines.size(), 2u);
    // The large segment needs (24 + 4.8) * 0.8 = 23.04 points, which puts its baseline at 76.96.
    // The small one alone would sit at 88.48 and is lowered to match.
    const Fixed lowest = F(100) - FixedMul(F(24) + F(24) / 5, 52428);
    EXPECT_NEAR(lines[1].y, lowest, 2);
    EXPECT_EQ(lines[0].y, lines[1].y);
    // The 2 here is raw Fixed units and not points, so the text starts 2/65536 of a point to the
    // right of the stop.
    EXPECT_EQ(lines[1].x, F(40) + 2);  // a left stop: just after it
}

TEST_F(TextBlockComposition, ComposedCountAndTagsOfTheBlock) {
    OPtr<VDict> tags = Tags();
    OPtr<TString> text = Text(u"abc", tags.get());
    OPtr<TextBlock> block = Block(text.get(), F(60), F(100));
    PutTagInt(block.get(), tag::kFirstChar, 1);
    PutTagInt(block.get(), tag::kEndChar, 3);
    // The composed count is worked out when it is read. Without a line table it is the end minus
    // the first character, 3 - 1 = 2; once a table is present the lines decide, and an empty one
    // gives 0.
    EXPECT_EQ(GetTagInt(block.get(), tag::kComposedCount), 2) << "without a line table";
    OPtr<LineTable> empty(NewLineTable());
    PutTagObject(block.get(), tag::kLineTable, empty.get());
    EXPECT_EQ(GetTagInt(block.get(), tag::kComposedCount), 0) << "with an empty one";
    EXPECT_EQ(block->TagState(tag::kComposedCount), 3);
    EXPECT_EQ(block->TagState(tag::kFirstIndent), 7);
    EXPECT_EQ(GetTagInt(block.get(), tag::kCanTakeText), 1);
    EXPECT_TRUE(block->IsKindOf(classid::kTextBlock));
    EXPECT_TRUE(block->IsKindOf(classid::kTextFormatter));
    // A copy owns a copy of the line table.
    PutTagInt(block.get(), tag::kFirstChar, 0);
    block->Recompose(-1, 0);
    OPtr<TextBlock> copy(static_cast<TextBlock*>(block->Clone()));
    ASSERT_NE(copy->Lines(), nullptr);
    EXPECT_NE(copy->Lines(), block->Lines());
    EXPECT_EQ(copy->Lines()->GetCount(), block->Lines()->GetCount());
    // Unlike the line table, the text is shared: the copy points to the same TString, so a change
    // to the text concerns both blocks.
    EXPECT_EQ(copy->GetText(), block->GetText());
}

TEST_F(TextBlockComposition, AnEmptyLineIsRejectedOnlyWhileTheSwitchIsOn) {
    OPtr<VDict> tags = Tags();
    OPtr<TString> text = Text(u"abc", tags.get());
    OPtr<TextBlock> block = Block(text.get(), F(60), F(100));
    ComposeContext context;
    context.text = text.get();
    context.defaults = block->GetTextDefaults(&context.ownDefaults);
    OPtr<LineTable> table(NewLineTable());
    context.lines = table.get();
    ComposeParagraph paragraph;
    ASSERT_TRUE(block->LookUpParagraph(context, 0, &paragraph));
    char16_t stop = 0;
    // A negative width fits no character, not even a cut one.
    EXPECT_EQ(block->ComposeLine(context, 0, 0, 0, F(100), F(-1), F(0), true, true, 0, &stop, false, paragraph), 0);
    EXPECT_EQ(table->GetCount(), 0);
    // The switch is set by a free function and not on the block, so it reaches beyond this test.
    // The checks between here and the restoring call are EXPECTs, which go on after a failure, so
    // the switch is put back in any case.
    SetStopAtEmptyLine(false);
    // The same call now returns 1 and adds a line to the table, although the width still fits no
    // character.
    EXPECT_EQ(block->ComposeLine(context, 0, 0, 0, F(100), F(-1), F(0), true, true, 0, &stop, false, paragraph), 1);
    EXPECT_EQ(table->GetCount(), 1);
    SetStopAtEmptyLine(true);
}

// DejaVu Sans at 12 points: the line starts of seeded paragraphs follow a
// greedy breaker on fontTools' advances and kerning pairs (a word taken
// while the line without its trailing space stays below the width plus 655
// units; a pair's amount as the text stores it, in thousandths of an em).
TEST_F(TextBlockComposition, SeededDejaVuParagraphsBreakAsTheGreedyRuleOnFontToolsAdvancesAndPairs) {
    const fonttest::Oracle o = fonttest::ReadOracle(fonttest::kDejaVuSans);
    const fonttest::KernOracle kerning = fonttest::ReadKernOracle(fonttest::kDejaVuSans);
    // The kerning sums below divide by the em size, and a near-empty pair list would let the model
    // pass without kerning, so both are checked before any paragraph is built.
    ASSERT_EQ(o.upem, 2048);
    ASSERT_GT(kerning.pairs.size(), 1000u);
    // The sums are 64-bit because units * 12 * 65536 leaves the 32-bit range at about 2700 font
    // units, which is only a few letters.
    auto width = [&](const std::u16string& s) {
        int64_t units = 0;
        int64_t kern = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            units += o.advances.at(static_cast<int>(s[i]));
            // A pair is rounded to thousandths of an em before it is scaled. With -100 units, -100
            // * 1000 / 2048 rounds to -49, and -49 * 65536 / 1000 * 12 gives -38532, about -0.59
            // of a point. The division comes before the multiplication by 12, so changing that
            // order would change the last units.
            if (i + 1 < s.size())
                if (const auto it = kerning.pairs.find({s[i], s[i + 1]}); it != kerning.pairs.end())
                    kern += std::lround(it->second * 1000.0 / o.upem) * 65536 / 1000 * 12;
        }
        return units * 12 * 65536 / o.upem + kern;
    };
    // The seed is fixed and the values come from plain remainders, so the same paragraphs are made
    // on every run and a failing trial number can be found again.
    std::mt19937 rng(96);
    OPtr<VDict> tags = Tags(F(12), "DejaVu Sans");
    int32_t checked = 0;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::u16string> words;
        std::u16string chars;
        const int n = 3 + static_cast<int>(rng() % 30);
        for (int w = 0; w < n; ++w) {
            std::u16string word;
            const int len = 1 + static_cast<int>(rng() % 10);
            for (int k = 0; k < len; ++k)
                word += static_cast<char16_t>(u'a' + rng() % 26);
            if (w)
                chars += u' ';
            chars += word;
            words.push_back(word);
        }
        // The step of 1024 units is 1/64 of a point, so widths run from 80 up to just under 280
        // points.
        const Fixed lineWidth = F(80) + static_cast<Fixed>(rng() % (200 * 64)) * 1024;
        // The model: greedy over words; a word wider than the line is not
        // generated (10 letters of at most 12 * 0.98 points fit 80 points).
        std::vector<int32_t> expected{0};
        const int64_t limit = int64_t(lineWidth) + 655;
        const int64_t space = width(u" ");
        int64_t used = 0;
        int32_t position = 0;
        bool borderline = false;
        for (size_t w = 0; w < words.size(); ++w) {
            const int64_t ww = width(words[w]);
            // The sum so far already includes the space after the previous word, but not the one
            // after this word, so a trailing space never forces a break. The first word of a line
            // is taken without a test.
            if (used > 0 && used + ww >= limit) {
                expected.push_back(position);
                used = 0;
            }
            if (std::llabs(used + ww - limit) < 64)
                borderline = true;
            used += ww + space;
            // Adding one for the space keeps this at the start of the next word: after "ab" and
            // "cde" it is 3, then 7. That is the value recorded when the next word opens a line.
            position += static_cast<int32_t>(words[w].size()) + 1;
        }
        if (borderline)
            continue;
        OPtr<TString> text = Text(chars, tags.get());
        // There are at most 32 words and so at most 32 lines, which need about 384 points. A
        // height of 2000 keeps the column foot out of the comparison.
        OPtr<TextBlock> block = Block(text.get(), lineWidth, F(2000));
        block->Recompose(-1, 0);
        ASSERT_EQ(Starts(block.get()), expected) << "trial " << trial << " width " << FixedToDouble(lineWidth);
        ++checked;
    }
    // Skipped trials do not count, so this makes sure that more than 180 of the 200 paragraphs
    // were really compared.
    EXPECT_GT(checked, 180);
}

}  // namespace
}  // namespace iw::text_block_composition_test
