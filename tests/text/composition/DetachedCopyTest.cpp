// Copying a linked text block to the clipboard: the clipboard's copy holds
// only the block's own stretch of the story and no links, while the
// document's chain stays as it was.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Core/Command/CAttrCmd.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/TextTagIds.h"

namespace iw::detached_copy_test {
namespace {

using testlit::F;

// Builds two text columns that share one story and are joined by next and previous tags, composes
// them in order so the second starts where the first ended, then compares each copy with the
// stretch its original showed. The first test copies each column on its own; the second copies a
// group tree holding both, by three routes. The document is checked last, because copying has to
// leave its shared text, links and offsets alone. Teardown relies on the fixture's two column
// pointers to cut the links again.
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
        // Either pointer is still null if a test stops before its columns are built. Otherwise the
        // columns name each other through these tags, so both directions are cut while the
        // document still holds them; after doc.reset() the plain pointers may no longer be valid.
        if (a && b) {
            a->RemoveTag(tag::kNextBlock);
            b->RemoveTag(tag::kPrevBlock);
        }
        doc.reset();
        Runtime::Get().Reset();
    }
    // The local OPtr ends with this call, so the returned plain pointer is usable only because the
    // document now holds the block. Callers pass the same text twice to get two columns over one
    // story.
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
    // Not owned. A test sets both as soon as its columns exist, since TearDown unlinks through
    // them.
    TextColumn* a = nullptr;
    TextColumn* b = nullptr;
};

TEST_F(DetachedCopy, TheClipboardCopyOfALinkedBlockHoldsItsOwnStretchUnlinked) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixed), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    // 29 characters. At half an em each, 12-point characters are 6 points wide, so a 60-point row
    // takes ten, such as "aaaa bbbb" and its space.
    const std::u16string chars = u"aaaa bbbb cccc dddd eeee ffff";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    a = Place(text.get());
    b = Place(text.get());
    PutTagObject(a, tag::kNextBlock, b);
    PutTagObject(b, tag::kPrevBlock, a);
    // The order matters: composing a gives it the end offset that b then takes as its first
    // character, and only after that can b be composed over the rest of the story.
    a->Recompose(-1, 0);
    PutTagInt(b, tag::kFirstChar, GetTagInt(a, tag::kEndChar));
    b->Recompose(-1, 0);
    const int32_t first = GetTagInt(b, tag::kFirstChar);
    // The split has to fall inside the story. At 0 or at the end one column would hold no
    // characters of its own, and the copies could not show that a stretch was cut out; a value
    // above 0 also keeps the aEnd - 1 index below valid.
    ASSERT_GT(first, 0);
    ASSERT_LT(first, static_cast<int32_t>(chars.size()));

    const std::u16string all = text->Characters();  // with the final paragraph end
    struct Case {
        const char* what;
        TextColumn* block;
        std::u16string expected;
    };
    const int32_t aEnd = GetTagInt(a, tag::kEndChar);
    // Proves that the one character dropped from the first expectation is the space at the break
    // and not a letter.
    ASSERT_EQ(all[static_cast<size_t>(aEnd - 1)], u' ');
    // If a ended at 20, its copy should hold characters 0 to 18 and a new paragraph end in place
    // of the space at 19. The last stretch needs nothing added, because the story's own paragraph
    // end is already part of it.
    const Case cases[] = {
        {"the first block loses the space its stretch ends with", a,
         all.substr(0, static_cast<size_t>(aEnd - 1)) + u"\r"},
        {"the last block's stretch runs to the story's end", b, all.substr(static_cast<size_t>(first))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied on each pass so that the single element counted below can only come from this
        // copy.
        PasteBd::Get().Clear();
        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(c.block);
        CopySelection(doc.get(), MNameIntern("Copy"), nullptr, nullptr, list.get());
        // This list keeps the copied elements alive while the plain pointer taken from it is in
        // use.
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
        // The copy's text begins with its own stretch, so an offset carried over from the story,
        // as b has, would skip characters that belong to the copy.
        EXPECT_EQ(GetTagInt(copy, tag::kFirstChar), 0);
    }
    // The document's chain is untouched.
    EXPECT_EQ(b->GetText(), text.get());
    EXPECT_EQ(GetTagObject(b, tag::kPrevBlock), a);
    EXPECT_EQ(GetTagInt(b, tag::kFirstChar), first);
}

// The text containers of every copied group, at any depth, are detached
// the same way, through both clipboard copies; the document's chain and
// its run-around list stay.
TEST_F(DetachedCopy, TextBlocksInsideACopiedGroupAreDetachedAtAnyDepth) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixed), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"aaaa bbbb cccc dddd eeee ffff";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    // Sets the same tags as Place but leaves the block out of the document, since here it enters
    // through a group.
    auto make = [&]() {
        OPtr<TextColumn> block(NewObject<TextColumn>());
        PutTagObject(block.get(), tag::kText, text.get());
        PutTagFixed(block.get(), tag::kOriginX, 0);
        PutTagFixed(block.get(), tag::kOriginY, F(100));
        PutTagFixed(block.get(), tag::kRowWidth, F(60));
        PutTagFixed(block.get(), tag::kColumnHeight, F(28));
        PutTagInt(block.get(), tag::kColumns, 1);
        PutTagInt(block.get(), tag::kRows, 1);
        return block;
    };
    OPtr<TextColumn> first = make();
    OPtr<TextColumn> second = make();
    a = first.get();
    b = second.get();
    PutTagObject(a, tag::kNextBlock, b);
    PutTagObject(b, tag::kPrevBlock, a);
    // outer = { inner = { a }, b }
    OPtr<Group> inner(NewGroup());
    inner->InsertElem(a, kAppendIndex);
    OPtr<Group> outer(NewGroup());
    outer->InsertElem(inner.get(), kAppendIndex);
    outer->InsertElem(b, kAppendIndex);
    // Only the outer group is inserted; both columns reach the document through it, and they are
    // composed after that.
    doc->InsertElement(outer.get(), doc->GetDefaultLayer(), kAppendIndex);
    // Something b runs around.
    OPtr<MList> wrap(NewMList(classid::kObject));
    // The list names the inner group of the document, so a copy of b that kept it would still
    // refer to an object outside the copied tree.
    wrap->Append(inner.get());
    PutTagObject(b, tag::kWrapList, wrap.get());
    a->Recompose(-1, 0);
    PutTagInt(b, tag::kFirstChar, GetTagInt(a, tag::kEndChar));
    b->Recompose(-1, 0);
    const int32_t split = GetTagInt(b, tag::kFirstChar);
    ASSERT_GT(split, 0);
    ASSERT_LT(split, static_cast<int32_t>(chars.size()));
    const std::u16string all = text->Characters();
    ASSERT_EQ(all[static_cast<size_t>(split - 1)], u' ');
    const std::u16string aOwn = all.substr(0, static_cast<size_t>(split - 1)) + u"\r";
    const std::u16string bOwn = all.substr(static_cast<size_t>(split));

    // Both copy commands share this signature, so one helper drives either. Any count other than
    // one yields an empty OPtr, which the null check in the loop below turns into a failure.
    auto throughClipboard = [&](void (*copy)(DocMan*, MName*, PasteBd*, MList*, MList*)) {
        PasteBd::Get().Clear();
        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(outer.get());
        copy(doc.get(), MNameIntern("Copy"), nullptr, nullptr, list.get());
        const auto elements = PasteBd::Get().LayerElements();
        return elements.size() == 1 ? elements[0] : OPtr<Element>();
    };
    // The editable copies the clipboard commands start from.
    auto scratchCopies = [&]() {
        OPtr<AssocCmd> scratch(NewAssocCmd(doc.get()));
        // GetCopy has to come first: it makes the copies in the scratch command that
        // DetachTextCopies then works on, and CopiesFromAssoc collects them afterwards.
        scratch->GetCopy(outer.get());
        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(outer.get());
        DetachTextCopies(scratch.get(), list.get());
        OPtr<List> copies = CopiesFromAssoc(scratch.get());
        return copies->Count() == 1 ? OPtr<Element>(ObjectCast<Element>(copies->At(0))) : OPtr<Element>();
    };
    struct Case {
        const char* what;
        // std::function lets the three lambdas, each with its own type, sit in one table.
        std::function<OPtr<Element>()> copy;
    };
    const Case cases[] = {
        {"the editable copies", scratchCopies},
        {"Copy", [&] { return throughClipboard(&CopySelection); }},
        {"Copy with attributes", [&] { return throughClipboard(&CopyAttributes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds the copied tree for the whole pass; the group and member pointers below are plain
        // and depend on it.
        OPtr<Element> held = c.copy();
        Element* outerCopy = held.get();
        ASSERT_NE(outerCopy, nullptr);
        ASSERT_NE(outerCopy, outer.get());
        ASSERT_EQ(outerCopy->GetCount(), 2);
        Element* innerCopy = outerCopy->GetElem(0);
        ASSERT_NE(innerCopy, nullptr);
        ASSERT_EQ(innerCopy->GetCount(), 1);
        struct Member {
            const char* what;
            TextFormatter* copy;
            TextColumn* original;
            const std::u16string* expected;
        };
        // Indices follow the order of insertion: the inner group was appended to the outer one
        // before b, so it is element 0 and b's copy is element 1.
        const Member members[] = {
            {"two levels down", AsTextFormatter(innerCopy->GetElem(0)), a, &aOwn},
            {"one level down", AsTextFormatter(outerCopy->GetElem(1)), b, &bOwn},
        };
        for (const Member& m : members) {
            SCOPED_TRACE(m.what);
            ASSERT_NE(m.copy, nullptr);
            ASSERT_NE(m.copy, m.original);
            ASSERT_NE(m.copy->GetText(), nullptr);
            EXPECT_NE(m.copy->GetText(), text.get()) << "a text of its own";
            EXPECT_EQ(m.copy->GetText()->Characters(), *m.expected);
            EXPECT_EQ(GetTagObject(m.copy, tag::kNextBlock), nullptr);
            EXPECT_EQ(GetTagObject(m.copy, tag::kPrevBlock), nullptr);
            EXPECT_EQ(GetTagInt(m.copy, tag::kFirstChar), 0);
            auto* copyWrap = ObjectCast<MList>(GetTagObject(m.copy, tag::kWrapList));
            // A missing list and an empty one both count as no run-around.
            EXPECT_TRUE(!copyWrap || copyWrap->Count() == 0) << "no run-around";
        }
        EXPECT_NE(AsTextFormatter(innerCopy->GetElem(0))->GetText(),
                  AsTextFormatter(outerCopy->GetElem(1))->GetText())
            << "the two copies share no story";
    }
    // The document's chain and run-around are untouched.
    EXPECT_EQ(a->GetText(), text.get());
    EXPECT_EQ(b->GetText(), text.get());
    EXPECT_EQ(GetTagObject(a, tag::kNextBlock), b);
    EXPECT_EQ(GetTagObject(b, tag::kPrevBlock), a);
    EXPECT_EQ(GetTagInt(b, tag::kFirstChar), split);
    // The same list object with its one entry shows that the run-around was dropped from the copy
    // without emptying the list the original uses.
    EXPECT_EQ(GetTagObject(b, tag::kWrapList), wrap.get());
    EXPECT_EQ(wrap->Count(), 1);
}

}  // namespace
}  // namespace iw::detached_copy_test
