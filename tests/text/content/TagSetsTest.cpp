// Tag-set operations: character and paragraph parts (against the class
// table of the summaries), value comparison by type, differences, font
// components, what style changes hand down, default text tags, scaling the
// format records, and the hanging-punctuation object.

#include "text/content/TagSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/FormatSummary.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropLst.h"
#include "fonts/KVXFont.h"
#include "text/content/TabTable.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"

namespace iw::tag_sets_test {
namespace {

// Builds small tag sets by hand and checks the functions that split, compare, update, scale and
// supply defaults for them. A set maps tag numbers to values, and a font may be present whole
// under kFont or as separate size, style and family parts, which the comparing and updating
// functions must treat alike. The two style functions edit a set in place from an old and a new
// style. Scaling works on paragraph and character records filled from sets, and those records
// don't keep their objects alive, so the sets must outlast them. The runtime is reset around each
// test.
class TagSetsTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    static OPtr<KVXFont> Font(const char* family, int32_t style, double size) {
        return OPtr<KVXFont>(NewKVXFont(MNameIntern(family), style, DoubleToFixed(size)));
    }
    static OPtr<VDict> Set() { return OPtr<VDict>(NewTagSet()); }
};

// Rounds to the nearest unit, adding the half away from zero because the cast cuts toward zero.
// F(-3) is -196608.5 before the cast and -196608 after it.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

TEST_F(TagSetsTest, CharacterAndParagraphPartsSplitASet) {
    // A seeded set of tags of every class; each part must hold exactly the
    // tags the class table gives it.
    std::mt19937 rng(94);
    OPtr<VDict> all = Set();
    std::vector<TagId> ids;
    for (int i = 0; i < 400; ++i) {
        // Takes one of 500 numbers from 5603 to 9595 in steps of 8. Stepping by 8 keeps the low
        // three bits at 3, the mark of an integer tag here.
        const TagId id = static_cast<TagId>(5600 + (rng() % 500) * 8 + 3);  // integer tags
        // 400 draws from 500 numbers repeat some, and a repeat would overwrite the value and list
        // the number twice.
        if (!HasTag(all.get(), id)) {
            PutTagInt(all.get(), id, static_cast<int32_t>(i));
            ids.push_back(id);
        }
    }
    PutTagInt(all.get(), 22027, 7);  // memory only, a paragraph tag
    PutTagInt(all.get(), 21987, 1);  // memory only, no paragraph tag
    OPtr<VDict> chars(CharTagsOf(all.get()));
    OPtr<VDict> paras(ParaTagsOf(all.get()));
    for (TagId id : ids) {
        // The two checks are opposites, so each tag must land in exactly one part: none lost, none
        // in both.
        EXPECT_EQ(HasTag(paras.get(), id), IsParagraphTag(id)) << id;
        EXPECT_EQ(HasTag(chars.get(), id), !IsParagraphTag(id)) << id;
        if (HasTag(chars.get(), id)) {
            EXPECT_EQ(GetTagInt(chars.get(), id), GetTagInt(all.get(), id));
        }
    }
    EXPECT_TRUE(HasTag(paras.get(), 22027));
    EXPECT_FALSE(HasTag(chars.get(), 22027));
    // With the sum below, this shows that 21987 is in neither part: it isn't a paragraph tag and,
    // being memory only, isn't passed on as a character tag.
    EXPECT_FALSE(HasTag(chars.get(), 21987));
    // Also shows that neither part gained a tag that the set didn't have.
    EXPECT_EQ(chars->Count() + paras->Count(), all->Count() - 1);
    // From the defaults: the paragraph format's template fills what is missing.
    OPtr<VDict> defaults(ParaTagsOf(nullptr, true));
    // 0xCCCC is 0.8 in Fixed, rounded down, and 0xC000 below is 0.75.
    EXPECT_EQ(GetTagFixed(defaults.get(), tag::kWordSpaceMin), 0xCCCC);
    EXPECT_EQ(GetTagFixed(defaults.get(), tag::kFlushZone), 0xC000);
    // The template has no text scale, so asking for defaults doesn't guarantee that each paragraph
    // tag is present.
    EXPECT_FALSE(HasTag(defaults.get(), tag::kTextScale));
}

TEST_F(TagSetsTest, ValuesCompareByType) {
    OPtr<KVXFont> sans12 = Font("Liberation Sans", 0, 12);
    OPtr<KVXFont> sans12b = Font("Liberation Sans", 0, 12);
    OPtr<KVXFont> sans14 = Font("Liberation Sans", 0, 14);
    // Fixed values may differ by up to 8 units of 1/65536 point and still be equal, so rounding
    // noise doesn't count as a change. Fonts are compared by content: sans12 and sans12b are
    // separate objects. Null equals null but no object.
    struct Case {
        TagId id;
        TagValue a, b;
        bool equal;
        const char* label;
    } cases[] = {
        {tag::kFont, TagValue::Obj(sans12.get()), TagValue::Obj(sans12b.get()), true, "equal fonts"},
        {tag::kFont, TagValue::Obj(sans12.get()), TagValue::Obj(sans14.get()), false, "sizes differ"},
        {tag::kLeftIndent, TagValue::Fixed(F(10)), TagValue::Fixed(F(10) + 8), true, "8 units"},
        {tag::kLeftIndent, TagValue::Fixed(F(10)), TagValue::Fixed(F(10) + 9), false, "9 units"},
        {tag::kAlignment, TagValue::Int(1), TagValue::Int(1), true, "integers"},
        {tag::kAlignment, TagValue::Int(1), TagValue::Int(2), false, "integers differ"},
        {tag::kHyphenate, TagValue::Bool(true), TagValue::Bool(true), true, "Booleans"},
        {tag::kTextEffect, TagValue::Obj(nullptr), TagValue::Obj(nullptr), true, "two nulls"},
        {tag::kTextEffect, TagValue::Obj(sans12.get()), TagValue::Obj(nullptr), false, "object and null"},
    };
    // One verdict is checked through three functions, since the difference and the yes-or-no
    // answer must agree with the comparison of a single value.
    for (const Case& c : cases) {
        OPtr<VDict> a = Set();
        OPtr<VDict> b = Set();
        a->PutTag(c.id, &c.a);
        b->PutTag(c.id, &c.b);
        EXPECT_EQ(TagValuesEqual(a.get(), b.get(), c.id), c.equal) << c.label;
        // The difference holds the tags of a whose values b doesn't share, so an equal value must
        // be missing from it.
        OPtr<VDict> diff(TagSetDifference(a.get(), b.get()));
        EXPECT_EQ(HasTag(diff.get(), c.id), !c.equal) << c.label;
        EXPECT_EQ(TagSetsDiffer(a.get(), b.get()), !c.equal) << c.label;
    }
}

TEST_F(TagSetsTest, SetsDifferTagByTag) {
    OPtr<KVXFont> font = Font("Liberation Sans", 1, 12);
    // Holds a whole font and an alignment but no font parts, so parts in the other set have to be
    // checked against the font's own size, style and family.
    OPtr<VDict> b = Set();
    PutTagObject(b.get(), tag::kFont, font.get());
    PutTagInt(b.get(), tag::kAlignment, 2);
    struct Case {
        TagId id;
        TagValue value;
        bool differs;
        const char* label;
    } cases[] = {
        {tag::kFontSizePart, TagValue::Fixed(F(12)), false, "a size component equal to b's font"},
        {tag::kFontSizePart, TagValue::Fixed(F(13)), true, "a size component b's font does not have"},
        {tag::kFontStylePart, TagValue::Int(1), false, "the style of b's font"},
        {tag::kFontFamilyPart, TagValue::Obj(MNameIntern("Liberation Sans")), false, "the family of b's font"},
        {tag::kFontFamilyPart, TagValue::Obj(MNameIntern("DejaVu Sans")), true, "another family"},
        {tag::kNextStyle, TagValue::Obj(MNameIntern("x")), false, "the next style is ignored"},
        {17193, TagValue::Obj(nullptr), false, "the dependency table may be absent"},
        {tag::kRightIndent, TagValue::Fixed(0), true, "another absent tag"},
    };
    // Each a has a single tag while b has two, and several cases still count as no difference. The
    // comparison runs over a's tags and ignores what b has besides, so the order of the arguments
    // matters.
    for (const Case& c : cases) {
        OPtr<VDict> a = Set();
        a->PutTag(c.id, &c.value);
        // An absent tag counts as different even when its value is zero, as the right indent
        // shows; the next style and 17193 are exempt.
        EXPECT_EQ(TagSetsDiffer(a.get(), b.get()), c.differs) << c.label;
    }
    // A set doesn't differ from itself.
    EXPECT_FALSE(TagSetsDiffer(b.get(), b.get()));
}

TEST_F(TagSetsTest, FontComponentsFromFontsOrTags) {
    OPtr<KVXFont> font = Font("Liberation Sans", 2, 12);
    OPtr<VDict> withFont = Set();
    PutTagObject(withFont.get(), tag::kFont, font.get());
    OPtr<VDict> parts = Set();
    // Eight units above 12 points, the widest gap that still counts as equal to the whole font's
    // size.
    PutTagFixed(parts.get(), tag::kFontSizePart, F(12) + 8);
    PutTagInt(parts.get(), tag::kFontStylePart, 3);
    OPtr<VDict> none = Set();
    EXPECT_TRUE(FontPartEqual(withFont.get(), parts.get(), tag::kFontSizePart));
    EXPECT_FALSE(FontPartEqual(withFont.get(), parts.get(), tag::kFontStylePart));
    // The parts set has no family, while the font supplies one: present against missing is
    // unequal.
    EXPECT_FALSE(FontPartEqual(withFont.get(), parts.get(), tag::kFontFamilyPart));
    // Neither set has a family here, and missing on both sides is equal. The size and style in the
    // second set have no say in it.
    EXPECT_TRUE(FontPartEqual(none.get(), parts.get(), tag::kFontFamilyPart));
    EXPECT_TRUE(FontPartEqual(none.get(), none.get(), tag::kFontSizePart));
}

TEST_F(TagSetsTest, ChildStylesFollowTheirParent) {
    OPtr<KVXFont> oldFont = Font("Liberation Sans", 0, 12);
    OPtr<KVXFont> newFont = Font("DejaVu Sans", 0, 14);
    OPtr<VDict> oldParent = Set();
    PutTagObject(oldParent.get(), tag::kFont, oldFont.get());
    PutTagInt(oldParent.get(), tag::kAlignment, 1);
    PutTagFixed(oldParent.get(), tag::kLeftIndent, F(10));
    PutTagFixed(oldParent.get(), tag::kRightIndent, F(5));
    OPtr<VDict> newParent = Set();
    PutTagObject(newParent.get(), tag::kFont, newFont.get());
    PutTagInt(newParent.get(), tag::kAlignment, 2);
    PutTagFixed(newParent.get(), tag::kSpaceBefore, F(6));
    // The child kept the old alignment and left indent, has its own right
    // indent and the old parent's font.
    OPtr<VDict> child = Set();
    // A separate font object equal to the old parent's, so following the parent must rest on the
    // font's contents, not on its address. The temporary OPtr ends with this statement, so the set
    // needs its own hold on the font.
    PutTagObject(child.get(), tag::kFont, Font("Liberation Sans", 0, 12).get());
    PutTagInt(child.get(), tag::kAlignment, 1);
    // Four units off the parent's value is within the tolerance of 8, so the indent still counts
    // as inherited.
    PutTagFixed(child.get(), tag::kLeftIndent, F(10) + 4);
    PutTagFixed(child.get(), tag::kRightIndent, F(7));
    // Tells the caller whether the child changed. A value equal to the old parent's takes the new
    // parent's value, or is removed if the new parent has none. Any other value is the child's own
    // and stays.
    EXPECT_TRUE(InheritTagChanges(child.get(), oldParent.get(), newParent.get()));
    EXPECT_EQ(GetTagInt(child.get(), tag::kAlignment), 2);
    EXPECT_FALSE(HasTag(child.get(), tag::kLeftIndent));        // the new parent has none
    EXPECT_EQ(GetTagFixed(child.get(), tag::kRightIndent), F(7));  // its own
    EXPECT_EQ(GetTagFixed(child.get(), tag::kSpaceBefore), F(6));  // added
    // The child takes the new parent's font object itself, not a copy.
    EXPECT_EQ(GetTagObject(child.get(), tag::kFont), newFont.get());
    // Nothing to follow the second time.
    EXPECT_FALSE(InheritTagChanges(child.get(), newParent.get(), newParent.get()));
    // A child with its own font keeps it.
    OPtr<VDict> own = Set();
    OPtr<KVXFont> ownFont = Font("Liberation Serif", 0, 9);
    PutTagObject(own.get(), tag::kFont, ownFont.get());
    // The result isn't checked, because other tags such as the new space before can still be
    // handed down to a child that keeps its font.
    InheritTagChanges(own.get(), oldParent.get(), newParent.get());
    EXPECT_EQ(GetTagObject(own.get(), tag::kFont), ownFont.get());
    // Components equal to the old parent's font follow to the new font.
    OPtr<VDict> parts = Set();
    PutTagFixed(parts.get(), tag::kFontSizePart, F(12));
    // The size part of 12 matches the old font's size, so the child gets the whole new font. The
    // part is removed with it; left in place, it would still say 12 beside a font of 14.
    EXPECT_TRUE(InheritTagChanges(parts.get(), oldParent.get(), newParent.get()));
    EXPECT_EQ(GetTagObject(parts.get(), tag::kFont), newFont.get());
    EXPECT_FALSE(HasTag(parts.get(), tag::kFontSizePart));
}

TEST_F(TagSetsTest, EditedStylesReplaceTheValuesTheyGave) {
    OPtr<KVXFont> oldFont = Font("Liberation Sans", 0, 12);
    OPtr<KVXFont> newFont = Font("DejaVu Sans", 1, 14);
    OPtr<VDict> oldStyle = Set();
    PutTagObject(oldStyle.get(), tag::kFont, oldFont.get());
    PutTagInt(oldStyle.get(), tag::kAlignment, 1);
    PutTagFixed(oldStyle.get(), tag::kLeftIndent, F(10));
    PutTagBool(oldStyle.get(), tag::kHyphenate, true);
    OPtr<VDict> newStyle = Set();
    PutTagObject(newStyle.get(), tag::kFont, newFont.get());
    PutTagInt(newStyle.get(), tag::kAlignment, 3);
    PutTagFixed(newStyle.get(), tag::kLeftIndent, F(20));

    OPtr<VDict> same = Set();
    PutTagObject(same.get(), tag::kFont, Font("Liberation Sans", 0, 12).get());
    PutTagInt(same.get(), tag::kAlignment, 1);
    // At the very edge of the tolerance, 8 units, so it still counts as the style's value.
    PutTagFixed(same.get(), tag::kLeftIndent, F(10) + 8);
    PutTagBool(same.get(), tag::kHyphenate, true);
    // Works like handing changes down to a child style, with one difference: a value that the new
    // style lacks stays instead of being removed. Hyphenation is the case here.
    EXPECT_TRUE(ReplaceStyleValues(same.get(), oldStyle.get(), newStyle.get()));
    EXPECT_EQ(GetTagObject(same.get(), tag::kFont), newFont.get());
    EXPECT_EQ(GetTagInt(same.get(), tag::kAlignment), 3);
    EXPECT_EQ(GetTagFixed(same.get(), tag::kLeftIndent), F(20));
    EXPECT_TRUE(GetTagBool(same.get(), tag::kHyphenate));  // the new style has no 5610

    // Changed values stay; a font that kept the old size but changed its
    // family takes the new size only.
    OPtr<VDict> edited = Set();
    // Family and style differ from the old font, and the size of 12 is the same.
    PutTagObject(edited.get(), tag::kFont, Font("Liberation Serif", 2, 12).get());
    PutTagInt(edited.get(), tag::kAlignment, 2);
    // One unit past the tolerance of 8, so this is an edited value and must survive.
    PutTagFixed(edited.get(), tag::kLeftIndent, F(10) + 9);
    EXPECT_TRUE(ReplaceStyleValues(edited.get(), oldStyle.get(), newStyle.get()));
    auto* font = ObjectCast<KVXFont>(GetTagObject(edited.get(), tag::kFont));
    ASSERT_NE(font, nullptr);
    // The three parts are judged one by one. The result is a font with the text's own family and
    // style 2 and the new style's 14 points.
    EXPECT_EQ(font->GetFamilyText(), "Liberation Serif");
    EXPECT_EQ(font->GetStyle(), 2);
    EXPECT_EQ(font->GetSize(), F(14));
    EXPECT_EQ(GetTagInt(edited.get(), tag::kAlignment), 2);
    EXPECT_EQ(GetTagFixed(edited.get(), tag::kLeftIndent), F(10) + 9);
    // A font sharing nothing with the old one is left alone.
    OPtr<VDict> other = Set();
    // Differs from the old font in family, style and size alike, so no part can follow the new
    // one.
    OPtr<KVXFont> otherFont = Font("Liberation Mono", 3, 9);
    PutTagObject(other.get(), tag::kFont, otherFont.get());
    EXPECT_FALSE(ReplaceStyleValues(other.get(), oldStyle.get(), newStyle.get()));
    // The same object must remain, not an equal font built anew.
    EXPECT_EQ(GetTagObject(other.get(), tag::kFont), otherFont.get());
}

TEST_F(TagSetsTest, DefaultTextTags) {
    OPtr<KVXFont> font = Font("Liberation Sans", 0, 12);
    // The colour parameter takes a plain object, so a string is enough to check that a fill gets
    // made.
    OPtr<Object> color(NewMString("black"));
    OPtr<VDict> tags(NewDefaultTextTags(font.get(), color.get()));
    EXPECT_EQ(GetTagObject(tags.get(), tag::kFont), font.get());
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kLeading), 0);
    EXPECT_EQ(GetTagInt(tags.get(), tag::kLeadingMode), 0);
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kHorizontalScale), kFixedOne);
    // Presence is what counts for these two tags; their values aren't pinned here.
    EXPECT_TRUE(HasTag(tags.get(), tag::kBaselineShift));
    EXPECT_TRUE(HasTag(tags.get(), tag::kTextEffect));
    auto* fill = ObjectCast<BasicFill>(GetTagObject(tags.get(), tag::kTextFill));
    ASSERT_NE(fill, nullptr);
    // Presence has to be checked on its own, because reading an absent tag as an object could give
    // null as well.
    EXPECT_TRUE(HasTag(tags.get(), tag::kTextStroke));  // a fill nulls the stroke
    EXPECT_EQ(GetTagObject(tags.get(), tag::kTextStroke), nullptr);
    EXPECT_NE(ObjectCast<TabTable>(GetTagObject(tags.get(), tag::kTabTable)), nullptr);
    EXPECT_NE(GetTagObject(tags.get(), tag::kTabMarks), nullptr);
    // 0x18000 is 1.5 in Fixed.
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kWordSpaceMax), 0x18000);
    // Absent in the edition in force here; it appears once edition 2 is set below.
    EXPECT_FALSE(HasTag(tags.get(), tag::kCjkVerticalScale));
    // Without a colour there is no fill.
    OPtr<VDict> plain(NewDefaultTextTags(font.get(), nullptr));
    EXPECT_EQ(GetTagObject(plain.get(), tag::kTextFill), nullptr);
    // The double-byte editions lead proportionally.
    SetEditionCode(2);
    OPtr<VDict> cjk(NewDefaultTextTags(font.get(), nullptr));
    // In mode 2 the leading is a multiple, 1.5 times, not a distance of 1.5 points. The alignment
    // also differs in this edition: 3 below.
    EXPECT_EQ(GetTagFixed(cjk.get(), tag::kLeading), F(1.5));
    EXPECT_EQ(GetTagInt(cjk.get(), tag::kLeadingMode), 2);
    EXPECT_EQ(GetTagFixed(cjk.get(), tag::kCjkVerticalScale), kFixedOne);
    EXPECT_EQ(GetTagInt(cjk.get(), tag::kAlignment), 3);
}

TEST_F(TagSetsTest, DocumentTextDefaults) {
    OPtr<KVXFont> font = Font("Liberation Sans", 0, 12);
    OPtr<Block> block(NewBlock());
    // From the root text style: its paragraph format and the listed
    // character values, the given font.
    StylePropLst* root = block->NormalizeStyles();
    ASSERT_NE(root, nullptr);
    OPtr<VDict> styleTags = Set();
    PutTagFixed(styleTags.get(), tag::kBaselineShift, F(2));
    PutTagFixed(styleTags.get(), tag::kLeading, F(3));
    PutTagInt(styleTags.get(), tag::kLeadingMode, 1);
    PutTagInt(styleTags.get(), tag::kAlignment, 2);
    PutTagFixed(styleTags.get(), tag::kRightIndent, F(4));  // paragraph tag: through the format
    // Must be in the list before the defaults are asked for, since they are looked up under this
    // name.
    root->Put(MNameIntern("TextStyle"), styleTags.get());
    OPtr<VDict> tags(GetTextDefaultTags(font.get(), block.get()));
    // The font comes from the argument; the style has none to offer.
    EXPECT_EQ(GetTagObject(tags.get(), tag::kFont), font.get());
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kBaselineShift), F(2));
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kLeading), F(3));
    EXPECT_EQ(GetTagInt(tags.get(), tag::kLeadingMode), 1);
    EXPECT_EQ(GetTagInt(tags.get(), tag::kAlignment), 2);
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kRightIndent), F(4));
    // The style doesn't set the horizontal scale, so this comes from the built-in defaults. A
    // style that sets a few tags still gives a full set.
    EXPECT_EQ(GetTagFixed(tags.get(), tag::kHorizontalScale), kFixedOne);
    EXPECT_TRUE(HasTag(tags.get(), tag::kTextStroke));
    // The document's own defaults win.
    OPtr<VDict> own = Set();
    PutTagInt(own.get(), tag::kAlignment, 3);
    // From here on the document has defaults of its own, and they outrank the root style, which is
    // still in place with an alignment of 2.
    block->SetAttr(PropKey(Key::kTextDefaultAttrs), own.get());
    OPtr<VDict> mine(GetTextDefaultTags(font.get(), block.get()));
    // The result is a separate set, so a caller can change it without changing the document.
    EXPECT_NE(mine.get(), own.get());
    EXPECT_EQ(GetTagInt(mine.get(), tag::kAlignment), 3);
    // No document: the template with no leading.
    OPtr<VDict> bare(GetTextDefaultTags(font.get(), nullptr));
    EXPECT_EQ(GetTagInt(bare.get(), tag::kAlignment), 0);
    EXPECT_EQ(GetTagFixed(bare.get(), tag::kLeading), 0);
}

TEST_F(TagSetsTest, ScalingRecords) {
    OPtr<KVXFont> font = Font("Liberation Sans", 0, 12);
    OPtr<VDict> para = Set();
    PutTagFixed(para.get(), tag::kFirstIndent, F(10));
    PutTagFixed(para.get(), tag::kLeftIndent, F(10));
    PutTagFixed(para.get(), tag::kSpaceBefore, F(6));
    OPtr<VDict> chars = Set();
    PutTagObject(chars.get(), tag::kFont, font.get());
    PutTagFixed(chars.get(), tag::kLeading, F(2));
    PutTagInt(chars.get(), tag::kLeadingMode, 0);
    PutTagFixed(chars.get(), tag::kBaselineShift, F(-3));
    PutTagFixed(chars.get(), tag::kHorizontalScale, kFixedOne);

    struct Case {
        double a, b, c, d, scale;
        const char* label;
    } cases[] = {
        {2, 0, 0, 3, 1, "axis scale"},
        {0.6, 0.8, -0.8, 0.6, 1, "rotation"},
        {1.5, 0, 0.5, 2, 1.25, "skew and copyfit"},
        {1, 0, 0, 1, 0.00001, "a tiny copyfit counts as 1"},
        {1.00001, 0, 0, 0.99999, 1, "near one"},
    };
    for (const Case& c : cases) {
        FixedMatrix m = kIdentityMatrix;
        m.a = DoubleToFixed(c.a);
        m.b = DoubleToFixed(c.b);
        m.c = DoubleToFixed(c.c);
        m.d = DoubleToFixed(c.d);
        // The factors computed independently in doubles.
        auto factor = [](double x, double y) {
            const double f = std::trunc(std::hypot(std::round(x * 65536), std::round(y * 65536))) / 65536;
            return std::fabs(f - 1.0) <= 6.0 / 65536 ? 1.0 : f;
        };
        const double h = factor(c.a, c.b);
        const double v = factor(c.c, c.d);
        // A copyfit below 0.0001 is treated as not set; multiplying by it would shrink the text to
        // nothing.
        const double s = c.scale < 0.0001 ? 1.0 : c.scale;
        // Both records are filled afresh for each case, because scaling changes them in place.
        ParaFormat pf;
        GetParaFormat(para.get(), &pf);
        CharFormat cf;
        CharFormatFromTags(chars.get(), &cf);
        ScaleFormats(m, DoubleToFixed(c.scale), &pf, &cf, false);
        const double tol = 3.0 / 65536;
        // The left indent follows the horizontal factor alone. The first indent below takes the
        // copyfit as well, and so do the vertical distances.
        EXPECT_NEAR(FixedToDouble(pf.FixedOf(tag::kLeftIndent)), 10 * h, tol) << c.label;
        EXPECT_NEAR(FixedToDouble(pf.FixedOf(tag::kFirstIndent)), 10 * s * h, tol) << c.label;
        EXPECT_NEAR(FixedToDouble(pf.FixedOf(tag::kSpaceBefore)), 6 * s * v, tol) << c.label;
        EXPECT_EQ(pf.FixedOf(tag::kRightIndent), 0) << "absent fields stay: " << c.label;
        EXPECT_NEAR(FixedToDouble(cf.FixedOf(tag::kLeading)), 2 * s * v, tol) << c.label;
        EXPECT_NEAR(FixedToDouble(cf.FixedOf(tag::kBaselineShift)), -3 * s * v, tol) << c.label;
        // The font size already carries the vertical factor, so the horizontal scale holds just
        // the ratio. For the axis scale of 2 by 3 it is 2/3, which brings the width back to twice
        // the original.
        EXPECT_NEAR(FixedToDouble(cf.FixedOf(tag::kHorizontalScale)), h / v, tol) << c.label;
        auto* scaled = ObjectCast<KVXFont>(cf.Obj(tag::kFont));
        ASSERT_NE(scaled, nullptr);
        const double want = 12 * s * v;
        // 328 units are about 0.005 point. A smaller change of size keeps the original font object
        // instead of making a new one.
        if (std::fabs(want - 12) * 65536 < 328) {
            EXPECT_EQ(scaled, font.get()) << c.label;
        } else {
            // The size may be moved onto a sixteenth of a point, so the tolerance is that wide.
            EXPECT_NEAR(FixedToDouble(scaled->GetSize()), want, 1.0 / 16) << c.label;
            EXPECT_EQ(scaled->GetFamilyText(), "Liberation Sans");
        }
    }
    // A size landing just below a sixteenth of a point snaps onto it.
    FixedMatrix m = kIdentityMatrix;
    // Chosen so that 12 points scale to about three units below 13.
    m.d = FixedDiv(F(13) - 3, F(12));
    CharFormat cf;
    CharFormatFromTags(chars.get(), &cf);
    // A null paragraph record is accepted, and the character record alone is scaled.
    ScaleFormats(m, kFixedOne, nullptr, &cf, false);
    EXPECT_EQ(ObjectCast<KVXFont>(cf.Obj(tag::kFont))->GetSize(), F(13));
    // A proportional leading is not scaled.
    PutTagInt(chars.get(), tag::kLeadingMode, 2);
    // Filled again, because the earlier scaling changed this record and the leading mode is now 2.
    CharFormatFromTags(chars.get(), &cf);
    m.d = 2 * kFixedOne;
    ScaleFormats(m, kFixedOne, nullptr, &cf, false);
    // In mode 2 the leading is a multiple of the size, and the size has already doubled. Scaling
    // it as well would count the factor twice.
    EXPECT_EQ(cf.FixedOf(tag::kLeading), F(2));
}

TEST_F(TagSetsTest, HangingPunctuation) {
    OPtr<VDict> hanging(NewHangingPunctuation());
    auto* chars = ObjectCast<TextBlok>(GetTagObject(hanging.get(), tag::kHangingChars));
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(chars->Chars(), DefaultHangingChars());
    Fixed amount = 0;
    // A new set lets a listed character hang by its full amount, one in Fixed.
    EXPECT_TRUE(HangingAmountFor(hanging.get(), u',', &amount));
    EXPECT_EQ(amount, kFixedOne);
    // The amount is read from the set at each call, so a later change applies at once, and to all
    // listed characters alike.
    PutTagFixed(hanging.get(), tag::kHangingAmount, kFixedOne / 2);
    EXPECT_TRUE(HangingAmountFor(hanging.get(), u'.', &amount));
    EXPECT_EQ(amount, kFixedOne / 2);
    // A character outside the list gets false, so callers must look at the result before they use
    // the amount.
    EXPECT_FALSE(HangingAmountFor(hanging.get(), u'a', &amount));
    // A null set means no hanging and isn't an error.
    EXPECT_FALSE(HangingAmountFor(nullptr, u',', &amount));
    // The list depends on the edition at the time of the call; edition 1 adds double-byte
    // characters, each kept as one char16_t.
    SetEditionCode(1);
    EXPECT_NE(DefaultHangingChars().find(char16_t{0x8142}), std::u16string::npos);
}

TEST_F(TagSetsTest, CommonTagsWithFontComponents) {
    // Two runs: the same family and style, sizes 12 and 14.
    // Records do not retain their objects: the runs outlive the summary.
    std::vector<OPtr<VDict>> runs;
    CharFormat summary;
    for (double size : {12.0, 14.0}) {
        runs.push_back(Set());
        PutTagObject(runs.back().get(), tag::kFont, Font("Liberation Sans", 1, size).get());
        // Folds one run after another into the same summary, which keeps what the runs have in
        // common.
        AccumulateCharFormat(runs.back().get(), &summary);
    }
    OPtr<VDict> tags(TagsFromCharFormatCjk(summary));
    // The runs' fonts differ in size, so neither the whole font nor a size is common to both.
    // Style and family agree and come out as separate parts, which the whole-font tag could not
    // express.
    EXPECT_FALSE(HasTag(tags.get(), tag::kFont));
    EXPECT_FALSE(HasTag(tags.get(), tag::kFontSizePart));
    EXPECT_EQ(GetTagInt(tags.get(), tag::kFontStylePart), 1);
    auto* family = GetTagObject(tags.get(), tag::kFontFamilyPart);
    ASSERT_NE(family, nullptr);
    EXPECT_TRUE(HasTag(tags.get(), tag::kHorizontalScale));  // common template values too
}

}  // namespace
}  // namespace iw::tag_sets_test
