// Paragraph queries and copies: line distances by leading mode (with the
// distance computed here from the font's size), inline-graphic drops, the
// horizontal groups of vertical text, tag scaling through a container's
// matrix, deep copies of run tags and copies for another document.

#include "text/lines/Paragraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/DocContext.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "support/DocumentBuilders.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/content/TabTable.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/ScaleTextTags.h"

namespace iw::paragraph_queries_test {
namespace {

// Rounds to the nearest 16.16 value: the half is added away from zero because the cast truncates
// toward zero. F(43.2) is 2831155.7 cut to 2831155, and F(-1) is -65536.5 cut to -65536.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

class ParagraphQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override { Runtime::Get().Reset(); }

    // The set is returned by value, so Tags(...).get() may be passed straight into a call: the
    // temporary lives until the end of that full expression. Keep a named OPtr when the set is
    // needed for longer.
    static OPtr<VDict> Tags(double size, int32_t mode, double leading) {
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> f(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(size)));
        PutTagObject(t.get(), tag::kFont, f.get());
        PutTagInt(t.get(), tag::kLeadingMode, mode);
        PutTagFixed(t.get(), tag::kLeading, F(leading));
        return t;
    }
    static OPtr<Paragraph> Para(const std::u16string& text, VDict* tags) {
        return OPtr<Paragraph>(NewParagraphFromChars(tags, text.data(), static_cast<int32_t>(text.size())));
    }
};

TEST_F(ParagraphQueriesTest, LeadingByMode) {
    // Mode 0 adds the leading to the font size (12 + 2 = 14), mode 1 takes it as the whole
    // distance (20), mode 2 multiplies (12 x 1.5 = 18).
    struct Case {
        double size;
        int32_t mode;
        double leading;
        double distance;
    } cases[] = {
        {12, 0, 2, 14}, {12, 1, 20, 20}, {12, 2, 1.5, 18}, {10, 0, 0, 10}, {36, 2, 1.2, 43.2},
    };
    for (const Case& c : cases) {
        OPtr<Paragraph> p = Para(u"abc", Tags(c.size, c.mode, c.leading).get());
        Fixed ascent = 0;
        // The tolerance is for factors such as 1.2, which 16.16 holds only as 78643/65536; times
        // 36 that falls about 0.0001 short of 43.2.
        EXPECT_NEAR(FixedToDouble(p->MaxLeading(0, 3, false, &ascent)), c.distance, 1e-3) << c.size << " " << c.mode;
        // Liberation Sans rises about 0.9 em above its baseline.
        EXPECT_GT(ascent, F(c.size * 0.7)) << c.size;
        // The upper bound tells the ascent from the line distance: at 12 points with a fixed
        // leading of 20 the distance would break it, and at 10 points with no leading the distance
        // equals the size and fails too.
        EXPECT_LT(ascent, F(c.size));
    }
    // The largest of the runs; an empty range asks the character before.
    OPtr<Paragraph> p = Para(u"abcdef", Tags(12, 0, 0).get());
    // Runs are now 12 points at 0, 30 points at 2 and 12 points at 4. With mode 0 and no leading,
    // each distance is simply the font size.
    p->ApplyCharTags(Tags(30, 0, 0).get(), 2, 2, false);
    EXPECT_EQ(p->MaxLeading(0, 6, false, nullptr), F(30));
    // The end is exclusive: the 30-point run starts at 2 and does not count.
    EXPECT_EQ(p->MaxLeading(0, 2, false, nullptr), F(12));
    // Character 4 is 12 points again, so 30 can only come from character 3, the one before the
    // empty range.
    EXPECT_EQ(p->MaxLeading(4, 0, false, nullptr), F(30));
    EXPECT_EQ(p->MaxLeading(2, 0, false, nullptr), F(12));
    // A range at the paragraph's end (the segment after a closing tab) asks
    // the last character, never answering the starting value.
    p->ApplyCharTags(Tags(20, 0, 0).get(), 5, 1, false);
    // The text has six characters, so offset 6 is already one past the last. Both this range and
    // the one starting at 7 fall back to character 5, now 20 points.
    EXPECT_EQ(p->MaxLeading(6, 1, false, nullptr), F(20));
    EXPECT_EQ(p->MaxLeading(7, 3, false, nullptr), F(20));
}

TEST_F(ParagraphQueriesTest, InlineGraphicsInLineDistancesAndDrops) {
    // A bare property object stands for the graphic: the distance and drop queries here work from
    // its tags alone. The values differ from one another, so an expected sum shows which tags went
    // into it.
    OPtr<VMpObj> graphic(NewVMpObj());
    PutTagFixed(graphic.get(), tag::kGraphicAscent, F(8));
    PutTagFixed(graphic.get(), tag::kGraphicSize, F(2));
    PutTagFixed(graphic.get(), tag::kGraphicRightRunaround, F(1));
    PutTagFixed(graphic.get(), tag::kGraphicLeftRunaround, F(3));
    PutTagFixed(graphic.get(), tag::kGraphicVerticalRunaround, F(-1));
    OPtr<VDict> withGraphic = Tags(12, 0, 0);
    PutTagObject(withGraphic.get(), tag::kInlineGraphic, graphic.get());
    // The shift belongs to the text run, not to the graphic object.
    PutTagFixed(withGraphic.get(), tag::kBaselineShift, F(-4));
    OPtr<Paragraph> p = Para(u"ab c", Tags(12, 0, 0).get());
    p->ApplyCharTags(withGraphic.get(), 2, 1, false);
    // Without the flag the graphic's 5092 adds to the size; a negative
    // shift comes off in mode 0.
    EXPECT_EQ(p->MaxLeading(2, 1, false, nullptr), F(12 + 8 - 4));
    // With the flag: height (2 - 12/20) x 12 + 1 = 17.8, distance 4/3 of it.
    Fixed ascent = 0;
    const double height = (2 - 12.0 / 20) * 12 + 1;
    // In numbers, 17.8 x 4/3 = 23.733, less the shift of 4 gives 19.733. The ascent checked next
    // stays at 17.8, without the shift.
    EXPECT_NEAR(FixedToDouble(p->MaxLeading(2, 1, true, &ascent)), height * 4 / 3 - 4, 1e-3);
    EXPECT_NEAR(FixedToDouble(ascent), height, 1e-3);

    // Drops: the shift -4 lies below 3 (with the flag) and below -1.
    Paragraph::GraphicDrop drops[Paragraph::kMaxGraphicDrops];
    // The flag decides which way the graphic is measured. With it the extent is 8 - 1 + 9 = 16 and
    // the drop -4 - 3 = -7, taken from the left runaround; without it the extent is 3 + 1 + 24 =
    // 28 and the drop -4 + 1 = -3, taken from the vertical runaround.
    ASSERT_EQ(p->InlineGraphicDrops(0, 4, true, drops), 1);
    EXPECT_EQ(drops[0].offset, 2);
    EXPECT_EQ(drops[0].extent, F(8) + F(-1) + F(9));
    EXPECT_EQ(drops[0].drop, F(-4) - F(3));
    ASSERT_EQ(p->InlineGraphicDrops(0, 4, false, drops), 1);
    EXPECT_EQ(drops[0].extent, F(3) + F(1) + F(24));
    EXPECT_EQ(drops[0].drop, F(-4) - F(-1));
    // The graphic sits at offset 2, just past this range.
    EXPECT_EQ(p->InlineGraphicDrops(0, 2, true, drops), 0);
    // At most five.
    std::u16string many(12, u'x');
    OPtr<Paragraph> q = Para(many, Tags(12, 0, 0).get());
    // Graphics go on offsets 0, 2, 4, 6, 8 and 10, with plain characters between them to keep the
    // runs apart. That is six, one more than the array holds, so the query has to stop at its
    // limit.
    for (int32_t i = 0; i < 12; i += 2)
        q->ApplyCharTags(withGraphic.get(), i, 1, false);
    EXPECT_EQ(q->InlineGraphicDrops(0, 12, true, drops), Paragraph::kMaxGraphicDrops);
}

TEST_F(ParagraphQueriesTest, HorizontalGroupsInVerticalText) {
    OPtr<VDict> group = Tags(12, 0, 0);
    PutTagInt(group.get(), tag::kCjkGroupMode, 2);
    // "ab" | "12\u20283" grouped | "cd"
    OPtr<Paragraph> p = Para(u"ab12\u20283cd", Tags(12, 0, 0).get());
    p->ApplyCharTags(group.get(), 2, 4, false);
    // Outside the double-byte editions nothing is grouped.
    EXPECT_FALSE(p->HasGroupFrom(0, nullptr));
    // The same paragraph is asked again after the switch, so the edition counts when the question
    // is put, not when the paragraph is built.
    SetEditionCode(1);
    // The line separator ends a group and is counted in its length: offsets 2 and 3 both answer
    // "12" plus the separator, while the "3" at offset 5 is a group of its own. An ungrouped
    // offset answers length 0 with itself as the start.
    struct Case {
        int32_t offset;
        int32_t length;
        int32_t start;
        bool separator;
    } cases[] = {{0, 0, 0, false}, {2, 3, 2, true}, {3, 3, 2, true}, {5, 1, 5, false}, {6, 0, 6, false}};
    for (const Case& c : cases) {
        // The outputs begin with values no ungrouped case expects, so the call must write both of
        // them even when it finds no group.
        int32_t start = -1;
        bool separator = true;
        EXPECT_EQ(p->GroupRangeAt(c.offset, nullptr, &start, &separator), c.length) << c.offset;
        EXPECT_EQ(start, c.start) << c.offset;
        EXPECT_EQ(separator, c.separator) << c.offset;
    }
    EXPECT_TRUE(p->HasGroupFrom(0, nullptr));
    // The search only looks forward: from 6 on there is just "cd", and the group behind it is not
    // seen.
    EXPECT_FALSE(p->HasGroupFrom(6, nullptr));
    EXPECT_TRUE(p->HasGroupIn(0, 3, nullptr));
    // Two characters from 0 are "ab"; the group's first character at offset 2 stays outside.
    EXPECT_FALSE(p->HasGroupIn(0, 2, nullptr));
    // The container's tags lie over the runs'.
    OPtr<VDict> container(NewTagSet());
    // Mode 1 covers the run's mode 2, and only mode 2 makes a group here, so none is left.
    PutTagInt(container.get(), tag::kCjkGroupMode, 1);
    EXPECT_FALSE(p->HasGroupFrom(0, container.get()));
    // Null container tags mean horizontal text.
    EXPECT_TRUE(IsVerticalText(nullptr) == false);
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    EXPECT_TRUE(IsVerticalText(vertical.get()));
}

TEST_F(ParagraphQueriesTest, ScalingThroughTheContainer) {
    OPtr<VDict> tags = Tags(12, 0, 2);
    PutTagFixed(tags.get(), tag::kLeftIndent, F(10));
    PutTagFixed(tags.get(), tag::kSpaceBefore, F(4));
    OPtr<TString> text(NewTStringFromWide(tags.get(), u"abc", 3));
    OPtr<TextFormatter> block(NewTextColumn(nullptr, text.get(), FixedRect{F(0), F(0), F(60), F(100)}));
    FixedMatrix m = kIdentityMatrix;
    // The two factors differ so that a value scaled along the wrong axis shows: 2 across, 3 down.
    m.a = F(2);
    m.d = F(3);
    OPtr<Xform> xform(NewXform(m));
    PutTagObject(block.get(), tag::kBlockTransform, xform.get());

    OPtr<Paragraph> p = Para(u"abcdef", tags.get());
    OPtr<VDict> run = Tags(10, 0, 1);
    PutTagFixed(run.get(), tag::kHorizontalScale, kFixedOne);
    p->ApplyCharTags(run.get(), 3, 3, false);
    // The last argument chooses the direction: true multiplies by the block's matrix, false
    // divides it out again.
    p->ScaleTags(3, 3, block.get(), true);
    // The paragraph tags: indents across, spacing along the vertical factor.
    EXPECT_EQ(GetTagFixed(p->GetParaTags(), tag::kLeftIndent), F(20));
    EXPECT_EQ(GetTagFixed(p->GetParaTags(), tag::kSpaceBefore), F(12));
    // Only the run starting in the range: its leading and font size.
    EXPECT_EQ(GetTagFixed(p->CharTagsAt(0), tag::kLeading), F(2));
    EXPECT_EQ(GetTagFixed(p->CharTagsAt(3), tag::kLeading), F(3));
    auto* font = ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(3), tag::kFont));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), F(30));
    // The font size takes the vertical factor, 10 x 3 = 30, so the horizontal scale has to make up
    // the difference: 30 x 2/3 = 20, which is the old width times 2.
    EXPECT_EQ(GetTagFixed(p->CharTagsAt(3), tag::kHorizontalScale), F(2.0 / 3));
    // Removing the scale gives the container-sized values back.
    p->ScaleTags(3, 3, block.get(), false);
    // These come back exactly, since the scaled values divide evenly: 20 / 2, 3 / 3 and 30 / 3.
    EXPECT_EQ(GetTagFixed(p->GetParaTags(), tag::kLeftIndent), F(10));
    EXPECT_EQ(GetTagFixed(p->CharTagsAt(3), tag::kLeading), F(1));
    EXPECT_EQ(ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(3), tag::kFont))->GetSize(), F(10));
    // The identity changes nothing.
    OPtr<VDict> target = Tags(12, 0, 2);
    PutTagObject(block.get(), tag::kBlockTransform, nullptr);
    EXPECT_EQ(ScaleTextTags(block.get(), kIdentityMatrix, 0, target.get(), 0, true), 0);
    EXPECT_EQ(GetTagFixed(target.get(), tag::kLeading), F(2));
}

TEST_F(ParagraphQueriesTest, DeepCopiesAndCopiesForAnotherDocument) {
    // The graphic holds a second object under the same tag, so a copy that stops at the first
    // level would still share the inner one.
    OPtr<VMpObj> nested(NewVMpObj());
    OPtr<VMpObj> graphic(NewVMpObj());
    PutTagObject(graphic.get(), tag::kInlineGraphic, nested.get());
    OPtr<VDict> withGraphic = Tags(12, 0, 0);
    PutTagObject(withGraphic.get(), tag::kInlineGraphic, graphic.get());
    OPtr<Paragraph> p = Para(u"abc", Tags(12, 0, 0).get());
    p->ApplyCharTags(withGraphic.get(), 1, 1, false);
    // This pointer and the next are kept for comparing addresses only; they are not followed once
    // the run tags have been replaced.
    VDict* before = p->CharTagsAt(1);
    Object* graphicBefore = GetTagObject(before, tag::kInlineGraphic);
    p->DeepCopyRunTags();
    VDict* after = p->CharTagsAt(1);
    EXPECT_NE(after, before);
    Object* copied = GetTagObject(after, tag::kInlineGraphic);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, graphicBefore);
    EXPECT_NE(GetTagObject(copied, tag::kInlineGraphic), nullptr);
    // The nested object is still held by this test, so its address cannot have been reused for the
    // copy.
    EXPECT_NE(GetTagObject(copied, tag::kInlineGraphic), nested.get());

    OPtr<Paragraph> copy(static_cast<Paragraph*>(p->Duplicate(nullptr, nullptr, nullptr, nullptr)));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(copy->Chars(), p->Chars());
    EXPECT_EQ(copy->Runs().size(), p->Runs().size());
    EXPECT_NE(copy->GetParaTags(), p->GetParaTags());
    EXPECT_NE(copy->CharTagsAt(0), p->CharTagsAt(0));
    // Tags() sets no decimal character, yet the copy's paragraph tags carry the full stop.
    EXPECT_EQ(GetTagInt(copy->GetParaTags(), tag::kDecimalChar), '.');
}

// A paragraph copied for another document takes the style it names (801)
// along: the target gains a copy of the source document's style, once; a
// target with a style of that name keeps its own; a copy without a target
// adds nothing.
TEST_F(ParagraphQueriesTest, ACopyForAnotherDocumentTakesItsNamedStyleAlong) {
    OPtr<DocMan> source = testdoc::NewNativeDocMan();
    OPtr<DocMan> target = testdoc::NewNativeDocMan();
    Block* into = target->AccessBlock();
    ASSERT_NE(into, nullptr);
    OPtr<MString> name(NewMString("Heading"));
    OPtr<StylePropLst> heading(NewStylePropLst(name.get()));
    // Only the source document gets the style, so whatever the target later finds under this name
    // must have been carried over.
    source->AccessBlock()->GetStyleList()->Append(heading.get());
    OPtr<VDict> tags = Tags(12, 0, 0);
    PutTagObject(tags.get(), tag::kStyleName, name.get());
    OPtr<Paragraph> p;
    {
        // The paragraph is built with the source as current document. The scope closes before the
        // copies are made, and no Duplicate call below names the source.
        CurrentDocContextScope scope(source.get());
        p = Para(u"Title", tags.get());
    }
    // Later counts are taken relative to this one, so styles the target already has do not matter.
    const int32_t stylesBefore = into->GetStyleList()->Count();
    // The target's block is passed here too, but the target document is null, and that alone keeps
    // the style from being added.
    OPtr<Paragraph> loose(static_cast<Paragraph*>(p->Duplicate(nullptr, into, nullptr, nullptr)));
    EXPECT_EQ(into->GetStyleList()->Count(), stylesBefore) << "no target, no style";

    OPtr<Paragraph> copy(static_cast<Paragraph*>(p->Duplicate(target.get(), into, nullptr, target.get())));
    StylePropLst* carried = into->FindStyleNamed(name.get());
    ASSERT_NE(carried, nullptr);
    // The documents must not share one style object.
    EXPECT_NE(carried, heading.get());
    EXPECT_EQ(into->GetStyleList()->Count(), stylesBefore + 1);
    OPtr<Paragraph> again(static_cast<Paragraph*>(p->Duplicate(target.get(), into, nullptr, target.get())));
    EXPECT_EQ(into->GetStyleList()->Count(), stylesBefore + 1) << "the target's style of that name serves";
    EXPECT_EQ(into->FindStyleNamed(name.get()), carried);
}

TEST_F(ParagraphQueriesTest, QuestionsForwardedToTheStore) {
    // A \x escape runs on through every hex digit; it ends here because "t" is not one. The soft
    // hyphen is at offset 7 and the whole text has 13 characters.
    OPtr<Paragraph> p = Para(u"one two\xADthree", Tags(12, 0, 0).get());
    int32_t soft = -1;
    int32_t cjk = -1;
    // The two gaps are the space at 3 and the soft hyphen at 7; the soft hyphen is also counted
    // separately in the output.
    EXPECT_EQ(p->CountWordGaps(0, p->Length(), &soft, &cjk), 2);
    EXPECT_EQ(soft, 1);
    EXPECT_EQ(cjk, 0);
    // The space at offset 3 is the last character of this range and lies just outside the next
    // one.
    EXPECT_TRUE(p->HasBreakIn(0, 4));
    EXPECT_FALSE(p->HasBreakIn(0, 3));
    // Distances count from the given offset, not from the start: from 5 the next "t" is at 8, so
    // 3. A match on the offset itself gives 0; no match, a negative offset and one past the end
    // give -1.
    struct Find {
        int32_t offset;
        char16_t ch;
        int32_t distance;
    } finds[] = {{0, u't', 4}, {5, u't', 3}, {0, u'z', -1}, {-1, u'o', -1}, {99, u'o', -1}, {2, u'e', 0}};
    for (const Find& f : finds)
        EXPECT_EQ(p->FindCharFrom(f.offset, f.ch), f.distance) << f.offset;
    int32_t start = -1;
    int32_t length = -1;
    p->WordAt(5, &start, &length, nullptr);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(length, 9);  // the soft hyphen stays inside the word
    TextBlok* store = nullptr;
    VDict* tags = nullptr;
    p->GetTextAndTags(&store, &tags);
    // Both outputs are the paragraph's own objects, not copies, so changes made through them reach
    // the paragraph.
    EXPECT_EQ(store, p->GetText());
    EXPECT_EQ(tags, p->GetParaTags());
}

TEST_F(ParagraphQueriesTest, FontsReplacedAndGraphicsVisitedOverTheRuns) {
    OPtr<Paragraph> p = Para(u"abcdef", Tags(12, 0, 0).get());
    OPtr<VDict> other = Tags(20, 0, 0);
    OPtr<VMpObj> graphic(NewVMpObj());
    PutTagObject(other.get(), tag::kInlineGraphic, graphic.get());
    // This splits the text into runs at 0, 3 and 4; the middle one has the same family at 20
    // points and carries the graphic.
    p->ApplyCharTags(other.get(), 3, 1, false);
    OPtr<KVXFont> from(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(12)));
    OPtr<KVXFont> to(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(12)));
    // A font matches only with its size, so the runs at 0 and 4 change and the 20-point run keeps
    // its own. The answer tells whether anything was replaced, which is why the same call is false
    // the second time.
    EXPECT_TRUE(p->ReplaceFont(from.get(), to.get()));
    EXPECT_EQ(GetTagObject(p->CharTagsAt(0), tag::kFont), to.get());
    EXPECT_NE(GetTagObject(p->CharTagsAt(3), tag::kFont), to.get());  // 20 points: another font
    EXPECT_EQ(GetTagObject(p->CharTagsAt(4), tag::kFont), to.get());
    EXPECT_FALSE(p->ReplaceFont(from.get(), to.get()));
    struct Seen {
        std::vector<std::pair<Object*, int32_t>> items;
    } seen;
    // The lambda captures nothing; the collector reaches it through the user pointer. Runs without
    // a graphic are skipped, so one visit is expected, with the run's start as its offset.
    p->ForEachInlineGraphic(
        [](Object* g, int32_t start, void* user) { static_cast<Seen*>(user)->items.emplace_back(g, start); }, &seen);
    ASSERT_EQ(seen.items.size(), 1u);
    EXPECT_EQ(seen.items[0].first, graphic.get());
    EXPECT_EQ(seen.items[0].second, 3);
}

TEST_F(ParagraphQueriesTest, DoubleByteFontsKernByTheCjkSettings) {
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    OPtr<VDict> tags = Tags(12, 0, 0);
    // A double-byte font: its character set says so.
    PutTagInt(GetTagObject(tags.get(), tag::kFont), 3635, kCharsetShiftJis);
    // A kana, a single-byte letter and another kana, in the store's Shift-JIS codes. Only the
    // kerning after the first character is asked, so the pair that counts is kana and letter.
    const std::u16string text{0x82A0, u'a', 0x82A2};
    struct Case {
        bool justify;
        int32_t switch2;
        double amount2;
        double expected;  // the kerning after the kana, in ems
    } cases[] = {
        {true, 0, 0, 0.25},    // a kana before a single-byte letter: a quarter em
        {true, 1, 0.1, 0.1},   // the second switch takes its amount instead
        {false, 0, 0, 0.0},    // class spacing off
    };
    for (const Case& c : cases) {
        // Each case works on its own clone, so one case's settings do not carry into the next.
        // Justification is switched off by leaving its tag out, not by storing 0.
        OPtr<VDict> t(CloneTags(tags.get()));
        t->RemoveTag(tag::kJapaneseJustify);
        if (c.justify)
            PutTagInt(t.get(), tag::kJapaneseJustify, 1);
        // The amount counts only while the switch is on: with the switch at 0 the amount of 0 is
        // ignored and the quarter em stands, with 1 the 0.1 replaces it.
        PutTagInt(t.get(), tag::kJapaneseSwitch2, c.switch2);
        PutTagFixed(t.get(), tag::kJapaneseAmount2, F(c.amount2));
        OPtr<Paragraph> p = Para(text, t.get());
        EXPECT_NEAR(FixedToDouble(p->GetText()->KernAfter(0)), c.expected, 1.0 / 1000) << c.expected;
    }
}

}  // namespace
}  // namespace iw::paragraph_queries_test
