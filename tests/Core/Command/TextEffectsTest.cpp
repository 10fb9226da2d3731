// Text effects made with a document's colours, and the effects' own kind
// defaults and line-effect set-up.

#include "Core/Command/TextEffects.h"

#include <gtest/gtest.h>

#include <memory>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "text/content/TEffect.h"

namespace iw {
namespace {

// Each test starts and ends on a freshly reset runtime. The document is made by the first call of
// Make and shared by later calls in the same test, so a test that never calls Make runs without
// one.
class TextEffectsTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    // The document goes while the runtime it was made on still stands. The edition code lives
    // outside the fixture and the line-effect cases change it, so it goes back to 0 for the next
    // test.
    void TearDown() override {
        doc.reset();
        SetEditionCode(0);
        Runtime::Get().Reset();
    }
    // Effects made in one test share one document, so their colours can be compared with those of
    // the same block. A size of 0 means that no size is given.
    OPtr<TEffect> Make(const char* kind, Fixed size) {
        if (!doc)
            doc = std::make_unique<DocMan>();
        return OPtr<TEffect>(NewTextEffect(doc.get(), MNameIntern(kind), size));
    }
    std::unique_ptr<DocMan> doc;
};

// A null result stands for "no colour set", so the tests compare with nullptr and don't look for
// the tag first.
Object* Obj(const TEffect* e, TagId id) {
    TagValue v;
    e->GetTag(id, &v);
    return v.AsObject();
}

Fixed Fix(const TEffect* e, TagId id) {
    TagValue v;
    e->GetTag(id, &v);
    return v.AsFixed();
}

// Colours are compared by address: an effect must hold the very objects that the block answers for
// kinds 1 and 2. The inline effect takes them in that order, the zoom effect in reverse.
TEST_F(TextEffectsTest, CharacterEffectsTakeTheDocumentsStandardColours) {
    OPtr<TEffect> inl = Make("InlineEffect", 0);
    Block* block = doc->AccessBlock();
    Color6* paper = block->FindColorOfKind(1);
    Color6* ink = block->FindColorOfKind(2);
    ASSERT_NE(paper, nullptr);
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(inl->GetKind(), MNameIntern("InlineEffect"));
    EXPECT_EQ(Obj(inl.get(), tag::kEffectColor), paper);
    EXPECT_EQ(Obj(inl.get(), tag::kEffectColor2), ink);
    EXPECT_EQ(Fix(inl.get(), tag::kEffectValueA), 3 * kFixedOne);
    EXPECT_EQ(Fix(inl.get(), tag::kEffectValueB), kFixedOne);
    TagValue rings;
    inl->GetTag(tag::kEffectCount, &rings);
    EXPECT_EQ(rings.AsInt(), 1);
    OPtr<TEffect> zoom = Make("ZoomEffect", 0);
    EXPECT_EQ(Obj(zoom.get(), tag::kEffectColor), ink);
    EXPECT_EQ(Obj(zoom.get(), tag::kEffectColor2), paper);
    EXPECT_EQ(Fix(zoom.get(), tag::kEffectValueA), 20 * kFixedOne);
    EXPECT_EQ(Fix(zoom.get(), tag::kEffectScale), kFixedOne);
    OPtr<TEffect> shadow = Make("ShadowEffect", 0);
    EXPECT_EQ(Obj(shadow.get(), tag::kEffectColor), nullptr);
    EXPECT_EQ(Obj(shadow.get(), tag::kEffectColor2), nullptr);
    EXPECT_EQ(shadow->TagCount(), 1);  // the kind only
}

TEST_F(TextEffectsTest, LineEffectsAreSetUpForTheSizeInTheInkColour) {
    struct Case {
        const char* kind;
        Fixed size;
        int edition;
        Fixed offset, thickness;
        bool overprint, tinted;
    };
    // The strikethrough offset is a quarter of the size: 12 gives 3, and size 0 counts as 24 and
    // gives 6. The underline keeps -2 in both of its rows. The highlight is as thick as the size,
    // and edition 1 raises its offset from 3 to 4.
    const Case cases[] = {
        {"UnderlineEffect", 12 * kFixedOne, 0, -2 * kFixedOne, kFixedOne, true, false},
        {"StrikethroughEffect", 12 * kFixedOne, 0, 3 * kFixedOne, kFixedOne, true, false},
        {"HighlightEffect", 12 * kFixedOne, 0, 3 * kFixedOne, 12 * kFixedOne, false, true},
        {"HighlightEffect", 12 * kFixedOne, 1, 4 * kFixedOne, 12 * kFixedOne, false, true},
        {"UnderlineEffect", 0, 0, -2 * kFixedOne, kFixedOne, true, false},
        {"StrikethroughEffect", 0, 0, 6 * kFixedOne, kFixedOne, true, false},  // 24 points without a size
    };
    for (const Case& c : cases) {
        // Set before the effect is made, so that the set-up inside Make sees it.
        SetEditionCode(c.edition);
        OPtr<TEffect> e = Make(c.kind, c.size);
        Color6* ink = doc->AccessBlock()->FindColorOfKind(2);
        EXPECT_EQ(Fix(e.get(), tag::kEffectValueA), c.offset) << c.kind << " " << c.edition;
        EXPECT_EQ(Fix(e.get(), tag::kEffectValueB), c.thickness) << c.kind;
        TagValue over;
        e->GetTag(tag::kEffectOverprint, &over);
        EXPECT_EQ(over.AsBool(), c.overprint) << c.kind;
        Object* color = Obj(e.get(), tag::kEffectColor);
        if (c.tinted) {
            // A highlight holds a tint whose base is the ink, not the ink itself. The assert stops
            // a failed cast here, since the next checks dereference the result.
            auto* tint = ObjectCast<TintColor6>(color);
            ASSERT_NE(tint, nullptr);
            EXPECT_EQ(tint->GetBase(), ink);
            EXPECT_EQ(tint->GetOwnTint(), 6553);
        } else {
            EXPECT_EQ(color, ink);
        }
    }
}

// Although a size of 12 is passed, the offset stays 0 and the colour null: both need a document.
// Overprint is still true, so it comes with the kind.
TEST_F(TextEffectsTest, WithoutADocumentOnlyTheKindDefaultsAreSet) {
    OPtr<TEffect> e(NewTextEffect(nullptr, MNameIntern("UnderlineEffect"), 12 * kFixedOne));
    EXPECT_EQ(Obj(e.get(), tag::kEffectColor), nullptr);
    EXPECT_EQ(Fix(e.get(), tag::kEffectValueA), 0);
    TagValue over;
    e->GetTag(tag::kEffectOverprint, &over);
    EXPECT_TRUE(over.AsBool());
}

// Null counts as a character effect. The others are made straight from their kind, as the answer
// needs neither a document nor a size.
TEST_F(TextEffectsTest, CharacterEffectKinds) {
    EXPECT_TRUE(TEffect::IsCharEffect(nullptr));
    for (const char* kind : {"InlineEffect", "ShadowEffect", "ZoomEffect"}) {
        OPtr<TEffect> e(NewTEffect(MNameIntern(kind)));
        EXPECT_TRUE(TEffect::IsCharEffect(e.get())) << kind;
    }
    for (const char* kind : {"UnderlineEffect", "StrikethroughEffect", "HighlightEffect"}) {
        OPtr<TEffect> e(NewTEffect(MNameIntern(kind)));
        EXPECT_FALSE(TEffect::IsCharEffect(e.get())) << kind;
    }
}

}  // namespace
}  // namespace iw
