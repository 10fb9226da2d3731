// A container's tag scaling against products computed here in doubles:
// each length by the factor its kind takes (across, along with the copyfit
// scale, the ratio of the two), vertical text, tab stops, fonts snapped to
// sixteenths of a point, the container's own values and the identity.

#include "text/content/ScaleTextTags.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Core/Db/Xform.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::scale_text_tags_test {
namespace {

// Checks ScaleTextTags against factors worked out in doubles. The matrix gives a scale across and
// one along the text, the block may add a copyfit scale, and the multiply switch chooses between
// these factors and their reciprocals. Given a target set, the call rescales the tags in it;
// without one it converts a single value for the block. Shared fonts and tab tables must stay as
// they were, so changed ones are put into the target as new objects. F rounds to the nearest unit,
// with the half taken away from zero for negative values.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

class ScaleTextTagsTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    static OPtr<TextFormatter> Block() {
        OPtr<VDict> tags(NewTagSet());
        OPtr<TString> text(NewTStringFromWide(tags.get(), u"abc", 3));
        return OPtr<TextFormatter>(NewTextColumn(nullptr, text.get(), FixedRect{F(0), F(0), F(60), F(100)}));
    }
    // The scale sits in an attribute object under the block, not on the block itself. Without this
    // call the tests expect a copyfit factor of 1.
    static void SetCopyfit(TextFormatter* block, double g) {
        OPtr<VMpObj> attrs(NewVMpObj());
        PutTagFixed(attrs.get(), tag::kTextScale, F(g));
        PutTagObject(block, tag::kBlockAttrs, attrs.get());
    }
};

TEST_F(ScaleTextTagsTest, EachKindOfLengthByItsFactor) {
    OPtr<TextFormatter> block = Block();
    SetCopyfit(block.get(), 1.25);
    // The second matrix is a rotation by about 53 degrees whose rows have length 1, so it must
    // scale nothing by itself. The third is skewed: across it gives the square root of 2.5, about
    // 1.58, and not 1.5.
    struct Matrix {
        double a, b, c, d;
    } matrices[] = {{2, 0, 0, 3}, {0.6, 0.8, -0.8, 0.6}, {1.5, 0.5, 0, 0.75}};
    for (const Matrix& mm : matrices) {
        FixedMatrix m = kIdentityMatrix;
        m.a = DoubleToFixed(mm.a);
        m.b = DoubleToFixed(mm.b);
        m.c = DoubleToFixed(mm.c);
        m.d = DoubleToFixed(mm.d);
        auto len = [](Fixed x, Fixed y) { return std::hypot(x / 65536.0, y / 65536.0); };
        double sx = len(m.a, m.b);
        double sy = len(m.c, m.d);
        // The entries 0.6 and 0.8 have no exact fixed-point form, so the length of the rotated row
        // is slightly off 1. Lengths this close count as exactly 1.
        if (std::fabs(1 - sx) < 0.0001)
            sx = 1;
        if (std::fabs(1 - sy) < 0.0001)
            sy = 1;
        const double g = 1.25;
        for (bool multiply : {true, false}) {
            // Dividing takes the reciprocal of each factor. With the first matrix a space before
            // of 10 becomes 10 * 3 * 1.25 = 37.5 when multiplied and 10 / 3.75, about 2.67, when
            // divided.
            const double x = multiply ? sx : 1 / sx;
            const double y = multiply ? sy : 1 / sy;
            const double gg = multiply ? g : 1 / g;
            // The horizontal scale takes the ratio because the font size already carries the
            // factor along the text: 2 across and 3 along leave 10 * 2 / 3, about 6.67. The two
            // rows with 1.0 must come out unchanged.
            struct Case {
                TagId id;
                double factor;
            } cases[] = {
                {tag::kLeftIndent, x},          {tag::kRightIndent, x},    {tag::kFirstIndent, x * gg},
                {tag::kSpaceBefore, y * gg},    {tag::kSpaceAfter, y * gg}, {tag::kBaselineShift, y * gg},
                {tag::kFontSizePart, y * gg},   {tag::kHorizontalScale, x / y}, {tag::kLeading, y * gg},
                {tag::kCjkVerticalScale, 1.0},  {tag::kRangeKern, 1.0},    {5092, y},
                {4932, x},
            };
            OPtr<VDict> target(NewTagSet());
            for (const Case& c : cases)
                PutTagFixed(target.get(), c.id, F(10));
            // Mode 0 makes the leading a length, which scales. Under mode 2 below it is a
            // proportion and must not.
            PutTagInt(target.get(), tag::kLeadingMode, 0);
            ScaleTextTags(block.get(), m, 0, target.get(), 0, multiply);
            for (const Case& c : cases)
                EXPECT_NEAR(FixedToDouble(GetTagFixed(target.get(), c.id)), 10 * c.factor, 2e-4)
                    << c.id << (multiply ? " times " : " divided ") << mm.a;
            // A proportional leading stays.
            OPtr<VDict> proportional(NewTagSet());
            PutTagFixed(proportional.get(), tag::kLeading, F(1.5));
            PutTagInt(proportional.get(), tag::kLeadingMode, 2);
            ScaleTextTags(block.get(), m, 0, proportional.get(), 0, multiply);
            EXPECT_EQ(GetTagFixed(proportional.get(), tag::kLeading), F(1.5));
        }
    }
}

TEST_F(ScaleTextTagsTest, VerticalTextSwapsTheFactors) {
    OPtr<TextFormatter> block = Block();
    // The tag alone does not make the block vertical; the edition code set further down has to
    // agree.
    PutTagInt(block.get(), tag::kVertical, 1);
    FixedMatrix m = kIdentityMatrix;
    m.a = F(2);
    m.d = F(4);
    OPtr<VDict> target(NewTagSet());
    for (TagId id : {tag::kSpaceBefore, tag::kHorizontalScale, tag::kCjkVerticalScale})
        PutTagFixed(target.get(), id, F(1));
    // Outside the double-byte editions the block is not vertical.
    OPtr<VDict> plain(CloneTags(target.get()));
    ScaleTextTags(block.get(), m, 0, plain.get(), 0, true);
    EXPECT_EQ(GetTagFixed(plain.get(), tag::kSpaceBefore), F(4));
    EXPECT_EQ(GetTagFixed(plain.get(), tag::kHorizontalScale), F(0.5));
    SetEditionCode(1);
    ScaleTextTags(block.get(), m, 0, target.get(), 0, true);
    // In vertical text the spacing follows the factor across, 2 and no longer 4. The horizontal
    // scale stays at 1, and the vertical scale takes the ratio 2 / 4 in its place.
    EXPECT_EQ(GetTagFixed(target.get(), tag::kSpaceBefore), F(2));
    EXPECT_EQ(GetTagFixed(target.get(), tag::kHorizontalScale), F(1));
    EXPECT_EQ(GetTagFixed(target.get(), tag::kCjkVerticalScale), F(0.5));
}

TEST_F(ScaleTextTagsTest, FontsTabsAndTheIdentity) {
    OPtr<TextFormatter> block = Block();
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(12)));
    OPtr<TabTable> tabs(NewTabTable({TabTable::Stop{1, F(10)}, TabTable::Stop{1, F(40)}}));
    struct Case {
        double sy;
        double expected;  // the font size after scaling
    } cases[] = {
        {1.0001, 12},          // within 0.0001: the identity
        {1.0002, 12},          // 12.0024 points: less than 328 units, the font stays
        {1.5, 18},
        {13.0 / 12 - 1e-6, 13},  // just below 13 points snaps onto the sixteenth
        {0.5, 6},
    };
    for (const Case& c : cases) {
        FixedMatrix m = kIdentityMatrix;
        // The factor across is 2 in every row, so the tab stops double even where the font stays,
        // and the font size must ignore it.
        m.a = F(2);
        m.d = DoubleToFixed(c.sy);
        OPtr<VDict> target(NewTagSet());
        PutTagObject(target.get(), tag::kFont, font.get());
        PutTagObject(target.get(), tag::kTabTable, tabs.get());
        ScaleTextTags(block.get(), m, 0, target.get(), 0, true);
        auto* scaled = ObjectCast<KVXFont>(GetTagObject(target.get(), tag::kFont));
        ASSERT_NE(scaled, nullptr);
        EXPECT_NEAR(FixedToDouble(scaled->GetSize()), c.expected, 1e-4) << c.sy;
        if (c.expected == 12) {
            // A size that does not change keeps the same font object; no equal copy is made.
            EXPECT_EQ(scaled, font.get()) << c.sy;
        }
        // Tab stops across, on a copy of the table.
        auto* table = ObjectCast<TabTable>(GetTagObject(target.get(), tag::kTabTable));
        ASSERT_NE(table, nullptr);
        // All rows share one tab table. Scaling it in place would carry over from row to row, 40
        // to 80 to 160, so the target must get its own copy.
        EXPECT_NE(table, tabs.get());
        Fixed at = 0;
        // Stops are numbered from 0, so this reads the second one: 40 * 2 = 80.
        table->GetTab(1, &at);
        EXPECT_NEAR(FixedToDouble(at), 80, 1e-3);
    }
    Fixed original = 0;
    tabs->GetTab(1, &original);
    EXPECT_EQ(original, F(40));
    // The identity with no copyfit changes nothing and answers 0.
    OPtr<VDict> target(NewTagSet());
    PutTagFixed(target.get(), tag::kLeftIndent, F(7));
    EXPECT_EQ(ScaleTextTags(block.get(), kIdentityMatrix, 0, target.get(), 0, true), 0);
    EXPECT_EQ(GetTagFixed(target.get(), tag::kLeftIndent), F(7));
    // Without a target, dividing stores the page value in the container.
    FixedMatrix m = kIdentityMatrix;
    m.a = F(2);
    // Tag 4932 takes the factor across, so 36 / 2 = 18 is both returned and kept in the block.
    EXPECT_EQ(ScaleTextTags(block.get(), m, 4932, nullptr, F(36), false), F(18));
    EXPECT_EQ(GetTagFixed(block.get(), 4932), F(18));
    // The value passed is 0, so the result comes from the stored 18: 18 * 2 = 36, which undoes the
    // division above.
    EXPECT_EQ(ScaleTextTags(block.get(), m, 4932, nullptr, 0, true), F(36));
    EXPECT_EQ(GetTagFixed(block.get(), 4932), F(18));  // multiplying stores nothing
}

}  // namespace
}  // namespace iw::scale_text_tags_test
