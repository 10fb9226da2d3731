/*
 * Checks how tag ids are classed as paragraph or style tags, and how formatting gathered from
 * several tag dictionaries is reduced to what they agree on. The character and paragraph summaries
 * are fed the same dictionaries and each takes up only its own tags, keeping the first value and a
 * mark when a later one differs. Merging, building the attribute dictionary and resetting are then
 * checked on the summaries already filled, so those checks depend on the accumulation before them.
 */
#include "Core/Db/FormatSummary.h"

#include <gtest/gtest.h>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"

namespace iw {
namespace {

class FormatSummaryTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(FormatSummaryTest, TagClassesFollowTheTextTagTable) {
    // The table as ranges of ids with their class bits (bit 0 paragraph,
    // bit 1 style).
    struct Range {
        TagId first, last;
        uint8_t bits;
    };
    const Range ranges[] = {
        {5600, 5607, 3}, {5608, 5623, 1}, {5624, 5639, 3}, {5640, 5647, 1}, {5648, 5671, 3},
        {5672, 5679, 1}, {5680, 5695, 3}, {5696, 5703, 1}, {5704, 5719, 3}, {5720, 5727, 1},
        {5728, 5735, 3}, {5736, 5751, 3}, {5752, 5759, 1}, {5760, 5783, 3}, {5784, 5791, 2},
        {5792, 5807, 0}, {5808, 5831, 2}, {5832, 5839, 0}, {5840, 5879, 2}, {5880, 5887, 1},
        {5888, 5935, 3}, {5936, 5967, 2}, {5968, 5975, 0}, {5976, 5991, 3}, {5992, 6023, 0},
        {6024, 6055, 3}, {6056, 6063, 2}, {6064, 6071, 0}, {6072, 6079, 3}, {6080, 6095, 0},
    };
    // The ranges must join without a gap: 5600 to 5607 is followed by 5608, and the last range
    // ends at 6095, which leaves 6096.
    TagId next = 5600;
    for (const Range& r : ranges) {
        ASSERT_EQ(r.first, next);
        for (TagId id = r.first; id <= r.last; ++id) {
            EXPECT_EQ(IsParagraphTag(id), (r.bits & 1) != 0) << id;
            EXPECT_EQ(IsStyleTag(id), (r.bits & 2) != 0) << id;
        }
        next = static_cast<TagId>(r.last + 1);
    }
    EXPECT_EQ(next, 6096);
    EXPECT_TRUE(IsParagraphTag(801));
    EXPECT_TRUE(IsStyleTag(801));
    EXPECT_TRUE(IsParagraphTag(22027));
    EXPECT_FALSE(IsStyleTag(22027));
    EXPECT_FALSE(IsParagraphTag(5599));
    EXPECT_FALSE(IsParagraphTag(6096));
    EXPECT_FALSE(IsParagraphTag(1603));
}

TEST_F(FormatSummaryTest, SourcesThatDifferMarkTheirTagsMixed) {
    OPtr<MString> name(NewMString("Body"));
    OPtr<MString> sameName(NewMString("Body"));
    OPtr<VDict> a(NewVDict());
    OPtr<VDict> b(NewVDict());
    auto put = [](VDict* d, TagId id, TagValue v) { d->PutTag(id, &v); };
    // Tags 5788 and 5868 sit on either side of the tolerance: a difference of 8 still counts as
    // equal, 9 makes the tag mixed.
    put(a.get(), 5788, TagValue::Fixed(0x10000));      // baseline shift: 8 units apart
    put(b.get(), 5788, TagValue::Fixed(0x10008));
    put(a.get(), 5868, TagValue::Fixed(0x10000));      // range kerning: 9 units apart
    put(b.get(), 5868, TagValue::Fixed(0x10009));
    put(a.get(), 5859, TagValue::Int(1));              // leading mode
    put(b.get(), 5859, TagValue::Int(2));
    put(a.get(), 5825, TagValue::Obj(name.get()));     // equal objects
    put(b.get(), 5825, TagValue::Obj(sameName.get()));
    put(a.get(), 5603, TagValue::Int(1));              // alignment: a paragraph tag
    put(b.get(), 5603, TagValue::Int(1));
    // A tag missing from one source still counts as common: its value reaches the attribute object
    // below.
    put(b.get(), 5652, TagValue::Fixed(0x50000));      // left indent only in b
    CharFormatSummary chars;
    ParaFormatSummary paras;
    for (VDict* d : {a.get(), b.get()}) {
        chars.Accumulate(d);
        paras.Accumulate(d);
    }
    EXPECT_FALSE(chars.IsMixed(5788));
    EXPECT_TRUE(chars.IsMixed(5868));
    EXPECT_TRUE(chars.IsMixed(5859));
    EXPECT_FALSE(chars.IsMixed(5825));
    // The table gives 5603 both class bits, yet the character summary leaves it to the paragraph
    // summary.
    EXPECT_FALSE(chars.Has(5603));
    EXPECT_TRUE(paras.Has(5603));
    EXPECT_FALSE(paras.IsMixed(5603));
    EXPECT_TRUE(paras.Has(5652));
    EXPECT_FALSE(paras.Has(5788));
    EXPECT_EQ(chars.Value(5788).AsFixed(), 0x10000);  // the first value seen
    // A merged summary keeps the other's mixed marks.
    CharFormatSummary merged;
    // The value 1 equals the first one chars saw, so only the mark carried over from chars can
    // make 5859 mixed.
    merged.Add(5859, TagValue::Int(1));
    merged.Merge(chars);
    EXPECT_TRUE(merged.IsMixed(5859));
    EXPECT_TRUE(merged.Has(5825));
    // The attribute object holds the common tags only.
    OPtr<VDict> attrs(TextAttrsFromSummaries(chars, paras));
    TagValue v;
    EXPECT_EQ(attrs->TagState(5868), 0);
    EXPECT_EQ(attrs->TagState(5859), 0);
    EXPECT_NE(attrs->TagState(5788), 0);
    attrs->GetTag(5825, &v);
    EXPECT_EQ(v.AsObject(), name.get());
    attrs->GetTag(5652, &v);
    EXPECT_EQ(v.AsFixed(), 0x50000);
    // Six tags were gathered; without the mixed 5868 and 5859 four remain.
    EXPECT_EQ(attrs->TagCount(), 4);  // 5788, 5825, 5603, 5652
    chars.Reset();
    EXPECT_TRUE(chars.IsEmpty());
    chars.Accumulate(name.get());  // not a tag set: nothing
    EXPECT_TRUE(chars.IsEmpty());
}

}  // namespace
}  // namespace iw
