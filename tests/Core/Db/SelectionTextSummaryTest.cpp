// The text attributes of the selection summary and the attribute object
// published from them.

#include <gtest/gtest.h>

#include "Core/Db/DocMan.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/MList.h"
#include "DocManTestUtil.h"
#include "Core/Db/FormatSummary.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace {

class SelectionTextSummary : public test::ElementTest {
protected:
    // The hook is set through a free function and would outlast the test, so it is cleared here,
    // which also covers a test that an assertion ends early.
    void TearDown() override {
        SetTextSummaryHook(nullptr);
        test::ElementTest::TearDown();
    }
};

// A text element as the summary sees it: its attributes are a tag set.
class FakeText : public VMpObj {
    IW_OBJECT_CLASS(FakeText, classid::kTextFormatter)
};

void PutInt(VDict* d, TagId id, int32_t v) {
    const TagValue value = TagValue::Int(v);
    d->PutTag(id, &value);
}

// A null object gives a default value instead of a failure, so the tests check the pointer on its
// own first.
TagValue Tag(Object* o, TagId id) {
    TagValue v;
    if (o)
        o->GetTag(id, &v);
    return v;
}

TEST_F(SelectionTextSummary, NothingSelectedPublishesTheDefaultsAsANewObject) {
    DocMan doc;
    OPtr<VDict> defaults(NewVDict());
    PutInt(defaults.get(), 5603, 2);   // alignment (paragraph)
    PutInt(defaults.get(), 5859, 1);   // leading mode (character)
    doc.SetValue("TextAttrsDflts", defaults.get());
    // The empty selection is set after the defaults, so that the object published for it can carry
    // their two tags.
    doc.SetValue("Selection", nullptr);
    Object* current = doc.GetValue("TextAttrsCur");
    ASSERT_NE(current, nullptr);
    // Handing out the defaults object itself would let a change to the current attributes reach
    // the defaults.
    EXPECT_NE(current, defaults.get());
    EXPECT_EQ(Tag(current, 5603).AsInt(), 2);
    EXPECT_EQ(Tag(current, 5859).AsInt(), 1);
    SelectionSummary s;
    doc.GetSelectionInfo(&s);
    EXPECT_TRUE(s.paraSummary.Has(5603));
    EXPECT_FALSE(s.charSummary.Has(5603));
    EXPECT_TRUE(s.charSummary.Has(5859));
}

// The texts agree on 5603 (1 and 1) and differ on 5859 (1 and 2), so the first is published as 1
// and the second counts as mixed.
TEST_F(SelectionTextSummary, SelectedTextsGiveTheAttributesTheyShare) {
    DocMan doc;
    SetTextSummaryHook([](Object* text, CharFormatSummary* chars, ParaFormatSummary* paras) {
        chars->Accumulate(text);
        paras->Accumulate(text);
    });
    OPtr<FakeText> a(NewObject<FakeText>());
    OPtr<FakeText> b(NewObject<FakeText>());
    PutInt(a.get(), 5603, 1);
    PutInt(b.get(), 5603, 1);
    PutInt(a.get(), 5859, 1);
    PutInt(b.get(), 5859, 2);
    OPtr<List> selection(NewList(classid::kObject));
    selection->Append(a.get());
    selection->Append(b.get());
    doc.SetValue("Selection", selection.get());
    Object* current = doc.GetValue("TextAttrsCur");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(Tag(current, 5603).AsInt(), 1);
    auto* attrs = dynamic_cast<Fileable*>(current);
    ASSERT_NE(attrs, nullptr);
    EXPECT_EQ(attrs->TagState(5859), 0);  // mixed: left out
    SelectionSummary s;
    doc.GetSelectionInfo(&s);
    EXPECT_TRUE(s.charSummary.IsMixed(5859));
    // Without text anywhere and without defaults nothing is published.
    OPtr<List> none(NewList(classid::kObject));
    // With the hook gone, the list empty and no defaults set in this document, the object
    // published earlier has to give way to null.
    SetTextSummaryHook(nullptr);
    doc.SetValue("Selection", none.get());
    EXPECT_EQ(doc.GetValue("TextAttrsCur"), nullptr);
}

}  // namespace
}  // namespace iw
