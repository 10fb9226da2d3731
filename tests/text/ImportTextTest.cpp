// Text building for importers: columns made with an importer's alignment,
// appended characters, tags, fonts, effects and older attribute codes on
// ranges, linked columns joined into one story, fitting, and fonts found
// from the names files carry.

#include "text/ImportText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/composition/TextColumn.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {
namespace importtext_test {

// The tests make a column, change it through the import calls, and read tags, characters or
// composed lines back from it. Pt turns points into 16.16 fixed values, so Pt(0.5) is 32768. The
// fixture resets the runtime and selects the font configuration before a test body starts, and
// resets the runtime again afterwards. By then the body's local owners have already released their
// columns, fonts and tag sets.
constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536); }

class ImportTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override { Runtime::Get().Reset(); }

    // The characters go in through AppendImportText, so a test that starts with text also depends
    // on that call. Null or empty chars skip it and leave the column as it was made. The y of 500
    // points is what the fitting tests measure against.
    static OPtr<TextColumn> Column(const char* chars, int32_t kind = 0) {
        OPtr<TextColumn> c(MakeImportTextColumn(kind, nullptr, 200, 0, Pt(500), 1, 0));
        if (chars && *chars)
            AppendImportText(c.get(), chars, static_cast<int32_t>(std::strlen(chars)), true);
        return c;
    }
    static std::u16string Chars(TextColumn* c) { return c->GetText()->Characters(); }
    // The tag set belongs to hold, and the returned pointer is only borrowed from it. A second
    // call with the same hold replaces the set, so a result must be used before the next call.
    static VDict* TagsAt(TextColumn* c, int32_t position, OPtr<VDict>* hold) {
        *hold = OPtr<VDict>(c->GetText()->GetRangeTags(position, 1));
        return hold->get();
    }
};

TEST_F(ImportTextTest, AlignmentKindsAndSuffixes) {
    // The importer's kind comes first, then the alignment expected for it. Kinds 1 and 2 come out
    // swapped, as 2 and 1, and kinds 6 and 7 give those same two results. The values 10 and -1 are
    // not known kinds and give -1.
    const int32_t kinds[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 0}, {6, 2}, {7, 1}, {10, -1}, {-1, -1}};
    for (const auto& k : kinds)
        EXPECT_EQ(AlignFromImportKind(k[0]), k[1]) << k[0];
    // Bold counts 1 and italic or oblique counts 2, so BoldItalic is 1 + 2 = 3. An unknown suffix
    // gives -1, which keeps it apart from the 0 of a plain style.
    const std::pair<const char*, int32_t> suffixes[] = {{"Plain", 0}, {"Roman", 0},      {"Bold", 1},
                                                        {"Italic", 2}, {"Oblique", 2},   {"BoldItalic", 3},
                                                        {"BoldOblique", 3}, {"Heavy", -1}};
    for (const auto& [suffix, style] : suffixes)
        EXPECT_EQ(StyleFromSuffix(suffix), style) << suffix;
    // ImportVertical takes no column, so it is asked right after the column of kind 6 is made. The
    // alignment still has to arrive as 2, as in the table above.
    OPtr<TextColumn> vertical = Column("", 6);
    EXPECT_TRUE(ImportVertical());
    OPtr<VDict> hold;
    EXPECT_EQ(GetTagInt(TagsAt(vertical.get(), 0, &hold), tag::kAlignment), 2);
}

TEST_F(ImportTextTest, AppendedTextGoesBeforeTheFinalEndWithTheLastCharactersFormat) {
    OPtr<TextColumn> c = Column("Hello");
    PutTagOnRange(c.get(), 0, 5, tag::kHorizontalScale, TagValue::Fixed(Pt(0.5)));
    // The result is the position where the new text begins, not counting the final end: "Hello"
    // gives 5, and the six characters of " world" make the next result 11. The last argument is
    // true for char text and false for char16_t text.
    EXPECT_EQ(AppendImportText(c.get(), " world", 6, true), 5);
    const char16_t wide[] = u"!";
    EXPECT_EQ(AppendImportText(c.get(), wide, 1, false), 11);
    EXPECT_EQ(Chars(c.get()), u"Hello world!\r");
    OPtr<VDict> hold;
    // Position 8 lies in " world", which was added after the scale was set on 0 to 4, so the 0.5
    // can only have come from the character before it.
    EXPECT_EQ(GetTagFixed(TagsAt(c.get(), 8, &hold), tag::kHorizontalScale), Pt(0.5));
    // A paragraph tag goes to the paragraphs.
    PutTagOnRange(c.get(), 0, 3, tag::kAlignment, TagValue::Int(2));
    // Position 10 is outside the range given, but it belongs to the same paragraph and so shows
    // the alignment too.
    EXPECT_EQ(GetTagInt(TagsAt(c.get(), 10, &hold), tag::kAlignment), 2);
}

TEST_F(ImportTextTest, AppendedTextIsPairKernedAcrossItsSeams) {
    // The importers' default font at 12 points: the pairs inside the
    // appended text, and the pair its first character makes with the text
    // before, get the font's kerning.
    OPtr<TextColumn> c = Column("TA");
    // This makes the seam A-V and the inner pairs V-A and A-T. The wide "o" below then makes the
    // seam T-o, so both character widths are tried at a seam.
    AppendImportText(c.get(), "VAT", 3, true);
    const char16_t wide[] = u"o";
    AppendImportText(c.get(), wide, 1, false);
    ASSERT_EQ(Chars(c.get()), u"TAVATo\r");
    Paragraph* p = c->GetText()->ParagraphAt(0);
    KVXFont* font = ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(0), tag::kFont));
    ASSERT_NE(font, nullptr);
    const std::u16string chars = p->Chars();
    int kerned = 0;
    // The loop stops one short because the last character has no partner to its right.
    for (int32_t i = 0; i + 1 < p->Length(); ++i) {
        const Fixed pair = font->GetKernPair(chars[size_t(i)], chars[size_t(i + 1)]);
        // The tolerance of 70 raw units is about 0.001 in fixed point, enough for rounding but far
        // too small to hide a missing kern.
        EXPECT_NEAR(p->GetText()->KernAfter(i), pair, 70) << i;
        kerned += pair != 0;
    }
    // Equality alone would also hold for a font without any kerning. This count proves that real
    // pairs were compared, and it leaves room for one of the five to be zero.
    EXPECT_GE(kerned, 4) << "TA AV VA AT To";
}

TEST_F(ImportTextTest, LegacyCodes) {
    struct Case {
        int32_t code;
        Fixed value;
        TagId id;
        int32_t expected;  // the tag's raw value at position 2
        // Zero when the code is expected to set one tag only; the second check is then skipped.
        TagId second;
        int32_t expectedSecond;
    };
    // Negative leading values select a mode instead of giving a size. Minus one gives mode 2 with
    // 78643, which is 1.2 * 65536 cut to a whole number, while a positive 14 points is kept as the
    // leading itself in mode 1.
    const Case cases[] = {
        {16, -kFixedOne, tag::kLeadingMode, 2, tag::kLeading, 78643},  // 120 % automatic
        {16, -2 * kFixedOne, tag::kLeadingMode, 0, tag::kLeading, 0},  // nothing added
        {16, Pt(14), tag::kLeadingMode, 1, tag::kLeading, Pt(14)},
        {1024, Pt(0.8), tag::kHorizontalScale, Pt(0.8), 0, 0},
        {0x800, Pt(3), tag::kBaselineShift, Pt(3), 0, 0},
    };
    for (const Case& c : cases) {
        OPtr<TextColumn> column = Column("abcdef");
        // The code is applied at position 1 and read at position 2, so it must reach beyond the
        // character it starts on.
        SetLegacyAttr(column.get(), c.code, 1, c.value);
        OPtr<VDict> hold;
        VDict* tags = TagsAt(column.get(), 2, &hold);
        TagValue v;
        tags->GetTag(c.id, &v);
        EXPECT_EQ(v.AsInt(), c.expected) << c.code;
        if (c.second) {
            tags->GetTag(c.second, &v);
            EXPECT_EQ(v.AsInt(), c.expectedSecond) << c.code;
        }
    }
    // Other negative leading values and positions beyond the text do nothing.
    OPtr<TextColumn> column = Column("abc");
    // The tags found before the calls serve as the expected values, so the test does not depend on
    // what a new column's defaults are.
    OPtr<VDict> before(column->GetText()->GetRangeTags(1, 1));
    SetLegacyAttr(column.get(), 16, 1, -3 * kFixedOne);
    SetLegacyAttr(column.get(), 1024, 50, Pt(2));
    OPtr<VDict> hold;
    EXPECT_EQ(GetTagFixed(TagsAt(column.get(), 1, &hold), tag::kHorizontalScale),
              GetTagFixed(before.get(), tag::kHorizontalScale));
    EXPECT_EQ(GetTagInt(TagsAt(column.get(), 1, &hold), tag::kLeadingMode),
              GetTagInt(before.get(), tag::kLeadingMode));
}

TEST_F(ImportTextTest, LinkingTwoColumnsJoinsTheirTextsPreviousFirst) {
    OPtr<TextColumn> a = Column("First part. ");
    OPtr<TextColumn> b = Column("Second part.");
    // The order of the arguments decides the order of the text: the first column becomes the
    // previous one.
    LinkImportedColumns(a.get(), b.get());
    EXPECT_EQ(a->GetText(), b->GetText()) << "one story";
    // One final end is left; the end that closed the first text is gone from the middle.
    EXPECT_EQ(Chars(a.get()), u"First part. Second part.\r");
    EXPECT_EQ(GetTagObject(a.get(), tag::kNextBlock), b.get());
    EXPECT_EQ(GetTagObject(b.get(), tag::kPrevBlock), a.get());
    EXPECT_EQ(GetTagInt(a.get(), tag::kFirstChar), 0);
    // The end is exclusive, so the second column starts exactly where the first stops, with no
    // character lost or shown twice.
    EXPECT_EQ(GetTagInt(b.get(), tag::kFirstChar), GetTagInt(a.get(), tag::kEndChar));
    // The links hold each other (a document's teardown unlinks them).
    a->RemoveTag(tag::kNextBlock);
    b->RemoveTag(tag::kPrevBlock);
}

TEST_F(ImportTextTest, FontsFromNames) {
    struct Case {
        const char* name;
        int32_t style;
        const char* family;
        int32_t expectedStyle;
    };
    // A style suffix is taken off the family name and turned into a style, so "-BoldOblique" gives
    // 3. "PSMT" is taken off without adding a style, and the last case gets its style from the
    // argument alone.
    const Case cases[] = {
        {"DejaVu Sans", 0, "DejaVu Sans", 0},
        {"DejaVu Sans-BoldOblique", 0, "DejaVu Sans", 3},
        {"DejaVu Sans-Bold", 0, "DejaVu Sans", 1},
        {"DejaVu SansPSMT", 0, "DejaVu Sans", 0},
        {"DejaVu Sans", 2, "DejaVu Sans", 2},
    };
    for (const Case& c : cases) {
        OPtr<KVXFont> font = FontFromName(c.name, Pt(12), c.style);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->GetFamilyText(), c.family) << c.name;
        EXPECT_EQ(font->GetStyle(), c.expectedStyle) << c.name;
        EXPECT_EQ(font->GetSize(), Pt(12));
    }
    OPtr<TextColumn> column = Column("abc");
    // The 32000 lies far past the three characters, and the font must still be found at the end of
    // the text. Its style 1 comes from "-Bold" in the name.
    SetFontOnRange(column.get(), "DejaVu Sans-Bold", Pt(20), 0, 0, 32000, true);
    OPtr<KVXFont> end = FontAtTextEnd(column->GetText());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->GetStyle(), 1);
    EXPECT_EQ(end->GetSize(), Pt(20));
}

TEST_F(ImportTextTest, EffectsOnRanges) {
    OPtr<TextColumn> column = Column("abcdef");
    ImportEffectParams zoom;
    zoom.value = 150;
    SetEffectOnRange(column.get(), 0, 3, 2, zoom);
    OPtr<VDict> hold;
    // The effect is reached through the set in hold, so its scale is read before the next TagsAt
    // call replaces that set.
    auto* effect = ObjectCast<TEffect>(GetTagObject(TagsAt(column.get(), 1, &hold), tag::kTextEffect));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(GetTagInt(effect, tag::kEffectScale), 150);
    EXPECT_EQ(GetTagObject(TagsAt(column.get(), 4, &hold), tag::kTextEffect), nullptr);
    SetEffectOnRange(column.get(), 3, 3, 3, zoom);  // no such kind
    EXPECT_EQ(GetTagObject(TagsAt(column.get(), 4, &hold), tag::kTextEffect), nullptr);
}

TEST_F(ImportTextTest, FittingTakesTheHeightOfTheLinesAndRaisesTheTop) {
    OPtr<TextColumn> column = Column("one line of text");
    // Read before fitting, because the fit itself moves this value.
    const Fixed top = GetTagFixed(column.get(), tag::kOriginY);
    const Fixed ascent = FitImportedBlock(column.get(), true, true, 0);
    EXPECT_GT(ascent, Pt(5));
    EXPECT_EQ(GetTagFixed(column.get(), tag::kOriginY), top + ascent);
    // The height depends on the font's metrics, so the limits are loose: they fit one line of 12
    // point text.
    const Fixed height = GetTagFixed(column.get(), tag::kColumnHeight);
    EXPECT_GT(height, Pt(8));
    EXPECT_LT(height, Pt(40));
    EXPECT_LT(GetTagFixed(column.get(), tag::kRowWidth), Pt(200)) << "the width of the one line";
}

TEST_F(ImportTextTest, FittingTheFirstBaselineLeavesTheLinesWhereTheyAreComposed) {
    // Without a width fit the lines are moved instead of composed again:
    // they must stand where a composition under the raised top puts them.
    OPtr<TextColumn> column = Column("first line\rsecond line\rthird");
    const Fixed ascent = FitImportedBlock(column.get(), false, true, 0);
    ASSERT_GT(ascent, 0);
    LineTable* lines = column->Lines();
    ASSERT_GE(lines->GetCount(), 3);
    // The lines are copied out here because the composition below fills the table anew.
    std::vector<LineDesc> moved(static_cast<size_t>(lines->GetCount()));
    for (int32_t i = 0; i < lines->GetCount(); ++i)
        lines->GetLine(i, &moved[static_cast<size_t>(i)]);
    // The top now stands at 500 + ascent and the first baseline lies one ascent below it, which
    // brings it back to 500.
    EXPECT_NEAR(moved[0].y / 65536.0, 500, 1) << "the first baseline at the y the importer gave";
    column->Recompose(-1, 0);
    // The counts must agree first, since the loop uses one index for both sets of lines.
    ASSERT_EQ(column->Lines()->GetCount(), static_cast<int32_t>(moved.size()));
    for (int32_t i = 0; i < column->Lines()->GetCount(); ++i) {
        LineDesc d;
        column->Lines()->GetLine(i, &d);
        // Compared without tolerance: moving a line must shift its baseline and its box top to
        // exactly the values that composing gives.
        EXPECT_EQ(d.y, moved[static_cast<size_t>(i)].y) << "line " << i;
        EXPECT_EQ(d.boxTop, moved[static_cast<size_t>(i)].boxTop) << "line " << i;
    }
}

}  // namespace importtext_test
}  // namespace iw
