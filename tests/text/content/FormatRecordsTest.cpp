// Paragraph and character format records: templates, presence and mixed
// bits (fixed values within 8 units), the way back to tag sets, common tags
// of a range, style cleaning and leading normalisation.

#include "text/content/FormatRecords.h"

#include <gtest/gtest.h>

#include <random>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/content/TextTags.h"

namespace iw::format_records_test {
namespace {

// Checks how tag sets become format records and how records become tags again. A record starts
// from template values; accumulating tag sets into it marks the fields that were given as present
// and those that disagree as mixed. TagsFromParaFormat and CommonCharTags leave mixed fields out,
// so the summary of a range yields what its sets share. The edition code changes template values,
// so it is set before the record is filled. Objects live in OPtr locals that end with the test
// body, before TearDown resets the runtime.
class FormatRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    static OPtr<KVXFont> Font(double size) {
        return OPtr<KVXFont>(NewKVXFont(MNameIntern("Liberation Sans"), 0, DoubleToFixed(size)));
    }
};

TEST_F(FormatRecordsTest, EmptyParagraphSetGivesTheTemplate) {
    ParaFormat f;
    GetParaFormat(nullptr, &f);
    struct Case {
        TagId id;
        int32_t value;
    };
    // Int gives the raw bits, so a fixed-point field appears in sixteenths-of-a-word form: 0xC000
    // for 5700 is 49152 / 65536, or 0.75.
    for (const Case& c : {Case{5603, 0}, Case{5692, 0xCCCC}, Case{5716, 0x10000}, Case{5668, 0x18000},
                          Case{5684, 0xE666}, Case{5708, 0x10000}, Case{5660, 0x11999}, Case{5700, 0xC000},
                          Case{5675, 3}, Case{5643, 1}, Case{5756, 0x10000}})
        EXPECT_EQ(f.Int(c.id), c.value) << c.id;
    EXPECT_EQ(f.present, 0u);
    EXPECT_EQ(f.cjkPresent, 0u);
    OPtr<VDict> empty(NewTagSet());
    GetParaFormat(empty.get(), &f);
    EXPECT_FALSE(f.AnyPresent());
    // The CJK editions start from centred-justified text and a full flush zone.
    SetEditionCode(1);
    // The record still holds the values of the previous call, so GetParaFormat has to overwrite
    // them: 5700 goes from 0.75 to 1.0 here.
    GetParaFormat(empty.get(), &f);
    EXPECT_EQ(f.Int(5603), 3);
    EXPECT_EQ(f.FixedOf(5700), kFixedOne);
    EXPECT_EQ(f.Int(5923), 1);
    EXPECT_EQ(f.FixedOf(6044), kFixedOne / 2);
    EXPECT_FALSE(f.AnyPresent());
    // A failed EXPECT does not end the test, so the edition code is put back even when a check
    // above fails.
    SetEditionCode(0);
}

TEST_F(FormatRecordsTest, FixedValuesDifferFromNineUnits) {
    struct Case {
        int32_t delta;
        bool mixed;
    };
    // 10.0001 points is 7 units above 10, 10.001 is 66.
    for (const Case& c : {Case{0, false}, Case{7, false}, Case{8, false}, Case{9, true}, Case{66, true},
                          Case{-9, true}}) {
        OPtr<VDict> a(NewTagSet());
        OPtr<VDict> b(NewTagSet());
        PutTagFixed(a.get(), tag::kLeftIndent, 10 * kFixedOne);
        PutTagFixed(b.get(), tag::kLeftIndent, 10 * kFixedOne + c.delta);
        // The alignment is equal in both sets and serves as the control: it must stay unmixed and
        // come back whatever the indent does.
        PutTagInt(a.get(), tag::kAlignment, 1);
        PutTagInt(b.get(), tag::kAlignment, 1);
        ParaFormat summary;
        AccumulateParaFormat(a.get(), &summary);
        AccumulateParaFormat(b.get(), &summary);
        EXPECT_EQ(summary.IsMixed(tag::kLeftIndent), c.mixed) << c.delta;
        // Present and mixed are separate bits. With a delta of 9 both are set, so a field that is
        // present may still have no common value.
        EXPECT_TRUE(summary.Has(tag::kLeftIndent));
        EXPECT_FALSE(summary.IsMixed(tag::kAlignment));
        OPtr<VDict> back(TagsFromParaFormat(summary));
        EXPECT_EQ(HasTag(back.get(), tag::kLeftIndent), !c.mixed) << c.delta;
        EXPECT_EQ(GetTagInt(back.get(), tag::kAlignment), 1);
        EXPECT_FALSE(HasTag(back.get(), 5756));  // the text scale is never written
        EXPECT_FALSE(HasTag(back.get(), 5915));  // CJK fields only in those editions
    }
}

TEST_F(FormatRecordsTest, CommonCharTagsKeepWhatTheRangeShares) {
    OPtr<KVXFont> font = Font(12);
    OPtr<VDict> a(NewTagSet());
    OPtr<VDict> b(NewTagSet());
    for (VDict* t : {a.get(), b.get()})
        PutTagObject(t, tag::kFont, font.get());
    PutTagFixed(a.get(), 5788, 2 * kFixedOne);
    PutTagFixed(b.get(), 5788, 3 * kFixedOne);
    CharFormat summary;
    AccumulateCharFormat(a.get(), &summary);
    AccumulateCharFormat(b.get(), &summary);
    EXPECT_TRUE(summary.Has(tag::kFont));
    // Neither set was given 5940; the record derives it from the size of the font, here 12 points.
    EXPECT_TRUE(summary.Has(5940));
    EXPECT_EQ(summary.FixedOf(5940), 12 * kFixedOne);
    EXPECT_TRUE(summary.IsMixed(5788));
    OPtr<VDict> common(CommonCharTags(summary));
    ASSERT_NE(common.get(), nullptr);
    EXPECT_EQ(GetTagObject(common.get(), tag::kFont), font.get());
    EXPECT_FALSE(HasTag(common.get(), 5788));
    EXPECT_EQ(GetTagFixed(common.get(), 5844), kFixedOne);  // template value, not mixed
    // A record selects the fields to write through its second mask.
    CharFormat one;
    CharFormatFromTags(a.get(), &one);
    // Reading a single set leaves the second mask empty, so no field is selected and the result is
    // null, not an empty set.
    EXPECT_EQ(TagsFromCharFormat(one), nullptr);
    // This bit selects 5788 alone. In an accumulated summary the same mask marks disagreement, so
    // it must be set on purpose before a single record is written.
    one.mixed = 0x200;
    OPtr<VDict> shift(TagsFromCharFormat(one));
    ASSERT_NE(shift.get(), nullptr);
    EXPECT_EQ(shift->TagCount(), 1);
    EXPECT_EQ(GetTagFixed(shift.get(), 5788), 2 * kFixedOne);
}

// Seeded random left indents: mixed exactly when two values lie more than
// 8 units apart (the summary keeps the comparison with the last value).
TEST_F(FormatRecordsTest, RandomIndentsAgainstTheRule) {
    std::mt19937 rng(13103);
    for (int round = 0; round < 200; ++round) {
        ParaFormat summary;
        bool mixed = false;
        Fixed last = 0;
        const int n = 2 + static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) {
            // The values cluster around plus and minus 0x3FFF8000. Two from opposite clusters
            // differ by at most 0x7FFF0000 + 39, which still fits in 32 bits, so the rule is tried
            // close to the limit without overflow.
            const Fixed v = static_cast<Fixed>(rng() % 40) - 20 + (rng() % 2 ? 0x7FFF0000 : -0x7FFF0000) / 2;
            OPtr<VDict> t(NewTagSet());
            PutTagFixed(t.get(), tag::kLeftIndent, v);
            AccumulateParaFormat(t.get(), &summary);
            if (i > 0 && std::llabs(static_cast<long long>(v) - last) > 8)
                mixed = true;
            // The next value is compared with this one, not with the first: 0, 8, 16 stays unmixed
            // although its ends are 16 apart. Once set, mixed is not cleared by later equal
            // values.
            last = v;
        }
        EXPECT_EQ(summary.IsMixed(tag::kLeftIndent), mixed) << round;
    }
}

TEST_F(FormatRecordsTest, StyleCleaningAndLeading) {
    OPtr<KVXFont> font = Font(12);
    OPtr<VDict> t(NewTagSet());
    PutTagObject(t.get(), tag::kFont, font.get());
    PutTagFixed(t.get(), 5940, 14 * kFixedOne);
    PutTagInt(t.get(), tag::kAlignment, 1);
    PutTagInt(t.get(), TagId{21987}, 5);  // memory-only
    CleanStyleTags(t.get());
    EXPECT_EQ(GetTagObject(t.get(), tag::kFont), font.get());
    // The separate size goes even though its 14 points differ from the 12 of the font, which stays
    // as the same object.
    EXPECT_FALSE(HasTag(t.get(), 5940));
    EXPECT_TRUE(HasTag(t.get(), tag::kAlignment));
    EXPECT_FALSE(HasTag(t.get(), TagId{21987}));

    struct Case {
        int32_t mode;
        double size;  // 0: no font
        Fixed expected;
    };
    // The stored leading is 0 in all rows, so the mode decides the result: mode 1 takes the font
    // size, or 24 points without a font, mode 2 takes a factor of 1.0, and mode 0 leaves the zero.
    for (const Case& c : {Case{1, 12, 12 * kFixedOne}, Case{1, 0, 24 * kFixedOne}, Case{2, 12, kFixedOne},
                          Case{0, 12, 0}}) {
        OPtr<VDict> l(NewTagSet());
        if (c.size > 0) {
            OPtr<KVXFont> f = Font(c.size);
            PutTagObject(l.get(), tag::kFont, f.get());
        }
        PutTagInt(l.get(), tag::kLeadingMode, c.mode);
        PutTagFixed(l.get(), tag::kLeading, 0);
        PutTagBool(l.get(), 5802, true);
        NormalizeLeading(l.get());
        EXPECT_EQ(GetTagFixed(l.get(), tag::kLeading), c.expected) << c.mode << " " << c.size;
        EXPECT_FALSE(HasTag(l.get(), 5802));
    }
}

}  // namespace
}  // namespace iw::format_records_test
