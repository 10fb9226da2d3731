// Linked text containers written for the first generation: each container
// is written with its own part of the story, unlinked, while the document
// keeps its chain; later generations write the chain as it is.
#include <gtest/gtest.h>

#include <string>

#include "Core/Db/GenerationConversions.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TextServices.h"
#include "text/content/TextTags.h"

namespace iw::linked_text_generations_test {
namespace {

using testlit::F;

// Two containers are chained over one story and handed to WriteGenerationConversion under
// different magics and steps. KVX1 must give back an unlinked copy with its own text, while KVX2
// and KVX3 must give back an object that still has the next link and the shared story. After the
// conversions the containers and the story are checked again, since writing must not change the
// document. Text services are installed after the runtime reset and before any text is made.
class LinkedTextGenerations : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        InstallTextServices();
    }
    void TearDown() override { Runtime::Get().Reset(); }
    // The caller takes over the returned story, here by putting it in an OPtr. The local owners of
    // the tag set and the font let go on return.
    static TString* Text(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, 12 * kFixedOne));
        PutTagObject(tags.get(), tag::kFont, font.get());
        return NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size()));
    }
    // An object that is not a TString gives an empty string, so a wrong text shows as a failed
    // comparison.
    static std::u16string Chars(Object* text) {
        auto* t = ObjectCast<TString>(text);
        return t ? t->Characters() : std::u16string();
    }
};

TEST_F(LinkedTextGenerations, TheFirstGenerationWritesEachContainersOwnPartUnlinked) {
    // "hello world": the first container shows [0, 6), the second the rest.
    OPtr<TString> story(Text(u"hello world"));
    // Both containers get the same frame, so it does not tell them apart; the split of the story
    // is set by hand in the tags below.
    OPtr<TextFormatter> a(NewTextColumn(nullptr, story.get(), FixedRect{F(0), F(0), F(60), F(100)}));
    OPtr<TextFormatter> b(NewTextColumn(nullptr, story.get(), FixedRect{F(0), F(0), F(60), F(100)}));
    PutTagObject(a.get(), tag::kNextBlock, b.get());
    PutTagObject(b.get(), tag::kPrevBlock, a.get());
    // The ranges exclude their end and meet at 6: "hello " is 0 to 5 and "world" is 6 to 10. The
    // story's final end, at 11, lies outside the second range.
    PutTagInt(a.get(), tag::kFirstChar, 0);
    PutTagInt(a.get(), tag::kEndChar, 6);
    PutTagInt(b.get(), tag::kFirstChar, 6);
    PutTagInt(b.get(), tag::kEndChar, 11);
    struct Case {
        const char* label;
        TextFormatter* container;
        const char* magic;
        int32_t step;
        std::u16string chars;  // empty: written as it is
        // The first part has no paragraph end of its own, so one is added and counted: 6 + 1 = 7.
        // The second part already runs up to the story's end, which stays uncounted as before: 11
        // - 6 = 5.
        int32_t endChar;
    } cases[] = {
        {"linked to a next one, KVX1", a.get(), "KVX1", 1, u"hello \r", 7},
        {"linked to a previous one, KVX1", b.get(), "KVX1", 1, u"world\r", 5},
        {"KVX2 keeps the chain", a.get(), "KVX2", 1, u"", 0},
        {"KVX3 keeps the chain", a.get(), "KVX3", 3, u"", 0},
    };
    for (const Case& c : cases) {
        // A new filer for each case, so that no state from an earlier magic carries over.
        OPtr<KVX1Filer> filer(new KVX1Filer());
        filer->SetMagic(c.magic);
        OPtr<Object> written = WriteGenerationConversion(*filer, c.container, c.step);
        ASSERT_NE(written.get(), nullptr) << c.label;
        if (c.chars.empty()) {
            EXPECT_EQ(GetTagObject(written.get(), tag::kNextBlock), GetTagObject(c.container, tag::kNextBlock))
                << c.label;
            // Compared by identity: the written object must refer to the very same story, not to
            // an equal one.
            EXPECT_EQ(GetTagObject(written.get(), tag::kText), story.get()) << c.label;
            continue;
        }
        EXPECT_NE(written.get(), c.container) << c.label << ": a copy";
        EXPECT_EQ(Chars(GetTagObject(written.get(), tag::kText)), c.chars) << c.label;
        EXPECT_EQ(GetTagObject(written.get(), tag::kNextBlock), nullptr) << c.label;
        EXPECT_EQ(GetTagObject(written.get(), tag::kPrevBlock), nullptr) << c.label;
        // The copy's text begins with its own part, so its range is counted from there; the second
        // container's 6 becomes 0.
        EXPECT_EQ(GetTagInt(written.get(), tag::kFirstChar), 0) << c.label;
        EXPECT_EQ(GetTagInt(written.get(), tag::kEndChar), c.endChar) << c.label;
    }
    // The document keeps its chain and its story.
    EXPECT_EQ(GetTagObject(a.get(), tag::kNextBlock), b.get());
    EXPECT_EQ(GetTagObject(b.get(), tag::kPrevBlock), a.get());
    EXPECT_EQ(GetTagObject(a.get(), tag::kText), story.get());
    // The copy's range was moved to 0, but the container itself must still start at 6.
    EXPECT_EQ(GetTagInt(b.get(), tag::kFirstChar), 6);
    EXPECT_TRUE(story->Characters() == u"hello world\r");
    // The two containers refer to each other through these tags, so both links are cut before
    // their owners go out of scope.
    PutTagObject(a.get(), tag::kNextBlock, nullptr);
    PutTagObject(b.get(), tag::kPrevBlock, nullptr);
}

}  // namespace
}  // namespace iw::linked_text_generations_test
