// The effect record of older documents: what it turns into (fill, stroke,
// effect), its ink reach, and its record against the layout built by hand.

#include "text/content/TextEffs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "support/ContainerBytes.h"

namespace iw::text_effs_test {
namespace {

// Checks a text effect record from two sides: the fill, stroke and effect objects it converts to,
// with the ink reach it reports, and the bytes it is written as. The fixture resets the shared
// Runtime before and after each test, so no test starts with objects left by another. Small
// helpers build black inks and settings and read Fixed tags, so the tests can set a kind, give
// settings by position and compare the results.
class TextEffsTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    // Each call makes a new object. The tests compare colours by pointer, so two inks count as
    // different even with the same k.
    static OPtr<Color6> Ink(uint16_t k) {
        OPtr<Color6> c(NewColor6());
        c->SetCMYK(0, 0, 0, k);
        return c;
    }
    // Fills only the first word. The layout test relies on the remaining words being written as
    // zero.
    static TextEffs::Setting S(int16_t type, int32_t value, Object* object = nullptr) {
        TextEffs::Setting s;
        s.words[0] = type;
        s.value = value;
        s.object = object;
        return s;
    }
    static Fixed TagFixed(TEffect* e, TagId id) {
        TagValue v;
        e->GetTag(id, &v);
        return v.AsFixed();
    }
};

TEST_F(TextEffsTest, ConversionsByKind) {
    OPtr<Color6> text = Ink(65535);
    OPtr<Color6> other = Ink(30000);
    // A new record with a colour: fill and stroke on, width 1.0.
    OPtr<TextEffs> plain(NewTextEffs(text.get()));
    EXPECT_EQ(plain->Kind(), 6);
    ASSERT_EQ(plain->Settings().size(), 7u);
    OPtr<Object> fill(plain->MakeFill(text.get()));
    ASSERT_NE(ObjectCast<BasicFill>(fill.get()), nullptr);
    EXPECT_EQ(ObjectCast<BasicFill>(fill.get())->GetColor(), text.get());
    OPtr<Object> stroke(plain->MakeStroke(text.get(), 12 * kFixedOne));
    ASSERT_NE(ObjectCast<BasicLine>(stroke.get()), nullptr);
    EXPECT_EQ(ObjectCast<BasicLine>(stroke.get())->GetWidth(), kFixedOne);
    EXPECT_EQ(ObjectCast<BasicLine>(stroke.get())->GetColor(), text.get());
    // This kind draws with fill and stroke alone, so there is no effect object; callers must
    // accept null here.
    EXPECT_EQ(plain->MakeTEffect(text.get()), nullptr);
    EXPECT_TRUE(plain->UsesColor(text.get(), 0, false, nullptr));
    EXPECT_FALSE(plain->UsesColor(other.get(), 0, false, nullptr));

    OPtr<TextEffs> outline(NewTextEffs());
    // The stroke width depends on the text size but not in plain proportion: size 40 gives 2.0,
    // and scaling that down to size 5 would give 0.25, while 0.5 is expected.
    outline->SetKind(2);
    OPtr<Object> thin(outline->MakeStroke(text.get(), 5 * kFixedOne));
    EXPECT_EQ(ObjectCast<BasicLine>(thin.get())->GetWidth(), kFixedOne / 2);
    OPtr<Object> thick(outline->MakeStroke(text.get(), 40 * kFixedOne));
    EXPECT_EQ(ObjectCast<BasicLine>(thick.get())->GetWidth(), 2 * kFixedOne);

    OPtr<TextEffs> zoom(NewTextEffs());
    zoom->SetKind(122);
    // Settings are read by position. The third and fourth, -6 and 4, become values A and B as
    // whole units, and the fifth is a percentage: 150 becomes a scale of 1.5.
    zoom->SetSettings({S(4, 0), S(1, 0, other.get()), S(2, -6), S(2, 4), S(2, 150)});
    OPtr<TEffect> z(zoom->MakeTEffect(text.get()));
    ASSERT_NE(z.get(), nullptr);
    EXPECT_EQ(z->GetKind(), MNameIntern("ZoomEffect"));
    EXPECT_EQ(TagFixed(z.get(), tag::kEffectValueA), -6 * kFixedOne);
    EXPECT_EQ(TagFixed(z.get(), tag::kEffectValueB), 4 * kFixedOne);
    EXPECT_EQ(TagFixed(z.get(), tag::kEffectScale), 3 * kFixedOne / 2);
    EffectOutsetRect r;
    // The scale is returned and not multiplied into the rectangle, so left is 6 and not 9. The
    // sign picks the side: A = -6 reaches left and leaves right at 0, B = 4 reaches up and leaves
    // bottom at 0.
    EXPECT_EQ(zoom->EffectOutset(&r, 12 * kFixedOne), 3 * kFixedOne / 2);
    EXPECT_EQ(r.left, 6 * kFixedOne);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.top, 4 * kFixedOne);
    EXPECT_EQ(r.bottom, 0);

    OPtr<TextEffs> inlin(NewTextEffs());
    inlin->SetKind(123);
    inlin->SetSettings({S(4, 0), S(1, 0, other.get()), S(2, 2), S(2, 2), S(2, 3)});
    OPtr<TEffect> i(inlin->MakeTEffect(text.get()));
    ASSERT_NE(i.get(), nullptr);
    EXPECT_EQ(TagFixed(i.get(), tag::kEffectValueA), 2 * kFixedOne);
    // The ring takes the colour held in the second setting, not the text colour passed in.
    OPtr<Object> ring(inlin->MakeStroke(text.get(), 12 * kFixedOne));
    ASSERT_NE(ring.get(), nullptr);
    EXPECT_EQ(ObjectCast<BasicLine>(ring.get())->GetColor(), other.get());
    EXPECT_EQ(inlin->EffectOutset(&r, 12 * kFixedOne), kFixedOne);
    EXPECT_EQ(r.left, 6 * kFixedOne);  // (2 + 2) x 3 / 2

    OPtr<TextEffs> shadow(NewTextEffs());
    shadow->SetKind(5);
    OPtr<TEffect> s(shadow->MakeTEffect(text.get()));
    EXPECT_EQ(s->GetKind(), MNameIntern("ShadowEffect"));
    shadow->EffectOutset(&r, 50 * kFixedOne);
    EXPECT_EQ(r.bottom, 3 * kFixedOne);
    EXPECT_EQ(r.right, 3 * kFixedOne);
}

TEST_F(TextEffsTest, RecordFollowsTheLayout) {
    OPtr<TextEffs> e(NewTextEffs());
    e->SetKind(122);
    e->SetSettings({S(2, 7), S(3, kFixedOne)});
    OPtr<MList> root = NewMList();
    // The eight strings put the record at index 8, where it is looked up after reading.
    for (int n = 0; n < 8; ++n)
        root->Append(NewMString("s"));
    root->Append(e.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    // The bytes are spelled out by hand because a round trip alone would also pass if writer and
    // reader shared the same mistake.
    testing::Bytes expected;
    expected.U16(2);                          // element count
    expected.U16(0).U16(0).U32(0x10000);      // two references (none), 1.0
    expected.U16(122).U16(0).U16(0).U8(0).U8(0).U16(2).U16(0);
    // A setting takes 16 bytes: the type word, five more words and a 32-bit value.
    expected.U16(2).U16(0).U16(0).U16(0).U16(0).U16(0).U32(7);
    expected.U16(3).U16(0).U16(0).U16(0).U16(0).U16(0).U32(0x10000);
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    // The search accepts the bytes at any offset in the records, so what the container writes
    // around them does not matter.
    EXPECT_NE(std::search(table.records.begin(), table.records.end(), expected.data.begin(), expected.data.end()),
              table.records.end());
    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    // The pointer belongs to the list held by back, which must stay alive while read is used.
    auto* read = ObjectCast<TextEffs>(static_cast<MList*>(back.get())->At(8));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Kind(), 122);
    ASSERT_EQ(read->Settings().size(), 2u);
    EXPECT_EQ(read->Settings()[0].value, 7);
}

}  // namespace
}  // namespace iw::text_effs_test
