// Copying a linked text block to the clipboard: the clipboard's copy holds
// only the block's own stretch of the story and no links, while the
// document's chain stays as it was.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/TString.h"
#include "text/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/TextTagIds.h"

namespace iw::detached_copy_test {
namespace {

using testlit::F;

constexpr const char* kFixed = "Inkwright Fixed Metric";

class DetachedCopy : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        AddFixedMetricFamily(kFixed);
        doc = std::make_unique<DocMan>();
    }
    void TearDown() override {
        PasteBd::Get().Clear();
        if (a && b) {
            a->RemoveTag(tag::kNextBlock);
            b->RemoveTag(tag::kPrevBlock);
        }
        doc.reset();
        Runtime::Get().Reset();
    }
    TextColumn* Place(TString* text) {
        OPtr<TextColumn> block(NewObject<TextColumn>());
        PutTagObject(block.get(), tag::kText, text);
        PutTagFixed(block.get(), tag::kOriginX, 0);
        PutTagFixed(block.get(), tag::kOriginY, F(100));
        PutTagFixed(block.get(), tag::kRowWidth, F(60));
        PutTagFixed(block.get(), tag::kColumnHeight, F(28));
        PutTagInt(block.get(), tag::kColumns, 1);
        PutTagInt(block.get(), tag::kRows, 1);
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        return block.get();
    }

    std::unique_ptr<DocMan> doc;
    TextColumn* a = nullptr;
    TextColumn* b = nullptr;
};

TEST_F(DetachedCopy, TheClipboardCopyOfALinkedBlockHoldsItsOwnStretchUnlinked) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixed), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"aaaa bbbb cccc dddd eeee ffff";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    a = Place(text.get());
    b = Place(text.get());
    PutTagObject(a, tag::kNextBlock, b);
    PutTagObject(b, tag::kPrevBlock, a);
    a->Recompose(-1, 0);
    PutTagInt(b, tag::kFirstChar, GetTagInt(a, tag::kEndChar));
    b->Recompose(-1, 0);
    const int32_t first = GetTagInt(b, tag::kFirstChar);
    ASSERT_GT(first, 0);
    ASSERT_LT(first, static_cast<int32_t>(chars.size()));

    const std::u16string all = text->Characters();  // with the final paragraph end
    struct Case {
        const char* what;
        TextColumn* block;
        std::u16string expected;
    };
    const int32_t aEnd = GetTagInt(a, tag::kEndChar);
    ASSERT_EQ(all[static_cast<size_t>(aEnd - 1)], u' ');
    const Case cases[] = {
        {"the first block loses the space its stretch ends with", a,
         all.substr(0, static_cast<size_t>(aEnd - 1)) + u"\r"},
        {"the last block's stretch runs to the story's end", b, all.substr(static_cast<size_t>(first))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PasteBd::Get().Clear();
        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(c.block);
        CopySelection(doc.get(), MNameIntern("Copy"), nullptr, nullptr, list.get());
        const auto elements = PasteBd::Get().LayerElements();
        ASSERT_EQ(elements.size(), 1u);
        TextFormatter* copy = AsTextFormatter(elements[0].get());
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, c.block);
        ASSERT_NE(copy->GetText(), nullptr);
        EXPECT_NE(copy->GetText(), text.get()) << "a text of its own";
        EXPECT_EQ(copy->GetText()->Characters(), c.expected);
        EXPECT_EQ(GetTagObject(copy, tag::kNextBlock), nullptr);
        EXPECT_EQ(GetTagObject(copy, tag::kPrevBlock), nullptr);
        EXPECT_EQ(GetTagInt(copy, tag::kFirstChar), 0);
    }
    // The document's chain is untouched.
    EXPECT_EQ(b->GetText(), text.get());
    EXPECT_EQ(GetTagObject(b, tag::kPrevBlock), a);
    EXPECT_EQ(GetTagInt(b, tag::kFirstChar), first);
}

}  // namespace
}  // namespace iw::detached_copy_test
