// What a range of a styled text has in common: character tags that do not
// differ over its runs, paragraph tags that do not differ over its
// paragraphs, template values for what nothing gives.

#include <gtest/gtest.h>

#include <string>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"

namespace iw::range_tags_test {
namespace {

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

class RangeTagsTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(RangeTagsTest, CommonTagsOfARange) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagFixed(tags.get(), tag::kBaselineShift, F(1));
    PutTagInt(tags.get(), tag::kAlignment, 1);
    const std::u16string chars = u"abcdef\rghi";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    // "abc" shifted 1, "def" and "ghi" shifted 2; the second paragraph
    // centred (its own paragraph tags).
    OPtr<VDict> shift(NewTagSet());
    PutTagFixed(shift.get(), tag::kBaselineShift, F(2));
    // The paragraphs share their run tag sets until they get their own.
    text->ParagraphAt(0)->DeepCopyRunTags();
    text->ParagraphAt(1)->DeepCopyRunTags();
    text->ParagraphAt(0)->ApplyCharTags(shift.get(), 3, 3, false);
    text->ParagraphAt(1)->ApplyCharTags(shift.get(), 0, 3, false);
    OPtr<VDict> centred(CloneTags(text->ParagraphAt(1)->GetParaTags()));
    PutTagInt(centred.get(), tag::kAlignment, 2);
    text->ParagraphAt(1)->SetFormat(centred.get(), nullptr);
    ASSERT_EQ(GetTagInt(text->ParagraphAt(0)->GetParaTags(), tag::kAlignment), 1);

    struct Case {
        int32_t position, length;
        bool shiftShared;
        Fixed shift;
        bool alignmentShared;
        int32_t alignment;
    } cases[] = {
        {0, 3, true, F(1), true, 1},   // inside the first run
        {0, 0, true, F(1), true, 1},   // the caret asks the run at the position
        {1, 4, false, 0, true, 1},     // both runs
        {4, 2, true, F(2), true, 1},   // inside the second run
        {4, 4, false, 0, false, 0},    // across the end, which keeps the format before
        {8, 2, true, F(2), true, 2},   // inside the second paragraph
    };
    for (const Case& c : cases) {
        OPtr<VDict> range(text->GetRangeTags(c.position, c.length));
        ASSERT_NE(range.get(), nullptr);
        EXPECT_EQ(HasTag(range.get(), tag::kBaselineShift), c.shiftShared) << c.position << "+" << c.length;
        if (c.shiftShared) {
            EXPECT_EQ(GetTagFixed(range.get(), tag::kBaselineShift), c.shift) << c.position;
        }
        EXPECT_EQ(HasTag(range.get(), tag::kAlignment), c.alignmentShared) << c.position << "+" << c.length;
        if (c.alignmentShared) {
            EXPECT_EQ(GetTagInt(range.get(), tag::kAlignment), c.alignment) << c.position;
        }
        // The font is shared everywhere; the horizontal scale is a template value.
        EXPECT_TRUE(ObjectCast<KVXFont>(GetTagObject(range.get(), tag::kFont)));
        EXPECT_EQ(GetTagFixed(range.get(), tag::kHorizontalScale), kFixedOne);
        EXPECT_EQ(GetTagFixed(range.get(), tag::kWordSpaceMax), 0x18000);
    }
}

}  // namespace
}  // namespace iw::range_tags_test
