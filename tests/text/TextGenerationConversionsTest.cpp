// Text written for the older container generations: line effects move to
// the older effect tag, the double-byte editions' paragraph characters are
// re-coded both ways for the first generation, a contour-filled text inside
// a path is stored as plain artwork, and a clip group clipped by a text
// inside a path becomes a clip group clipped by the text's path. The
// document keeps what it had in every case.
#include <gtest/gtest.h>

#include <string>

#include "Core/Db/ContainerRoundTrip.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/GenerationConversions.h"
#include "Core/Db/Group.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/Xform.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VMpObj.h"
#include "support/FixedLiterals.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/content/TextBlok.h"
#include "text/TextInPath.h"
#include "text/composition/TextServices.h"

namespace iw::text_generation_conversions_test {
namespace {

using testlit::F;

// Each case builds a small object graph, passes it with a store's magic and a step number through
// the write conversion, and compares the returned object with the original. A result that is the
// very same pointer means nothing had to be converted, and a different pointer means a copy was
// changed for the store. The paragraph-character cases also run the read conversion, which changes
// the block it is given. Edition, charset, prefs and text services live in the global runtime
// state, so they are set up afresh before a case uses them.
constexpr TagId kEffect = 5809, kOldEffect = 5993;
constexpr TagId kContentsPath = 5073, kPathPainted = 4866;

class TextGenerationConversions : public ::testing::Test {
protected:
    // The reset comes first, because prefs and text services registered before it would belong to
    // the state being thrown away.
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        InstallTextServices();
    }
    void TearDown() override { Runtime::Get().Reset(); }

    // The filer has a magic and no store behind it. That is enough to call the conversions
    // directly, without writing a container.
    static OPtr<KVX1Filer> Filer(const char* magic) {
        OPtr<KVX1Filer> filer(new KVX1Filer());
        filer->SetMagic(magic);
        return filer;
    }

    // A text inside a 100 x 200 rectangle at (10, 20), its path filled.
    static OPtr<TextInPath> TextInRect(Object* transform = nullptr) {
        // An empty property object stands in for the text's tags, as these cases look at structure
        // and attributes and not at the look of the characters.
        OPtr<VMpObj> none(NewVMpObj());
        // The count must match the literal: "words" has 5 characters.
        OPtr<TString> text(NewTStringFromWide(none.get(), u"words", 5));
        OPtr<Path> inside(NewRectPath(FixedRect{F(10), F(20), F(110), F(220)}));
        OPtr<TextInPath> made(NewTextInPath(nullptr, inside.get(), text.get(), 1, F(2), nullptr));
        // The path in the text's own space with the transform on top, and
        // the path unpainted (4866 off) unless a case sets it.
        if (transform)
            PutTagObject(made.get(), 4921, transform);
        // Set explicitly so that the painted-path case differs from the others by this one tag.
        PutTagInt(made.get(), 4866, 0);
        return made;
    }

    // Looks at the element's own fill first and then walks its children depth first, stopping at
    // the first contour fill. A null element counts as holding none, so a missing child ends that
    // branch quietly.
    static bool HoldsContourFill(Element* element) {
        if (!element)
            return false;
        if (Object* fill = element->GetAttr(PropKey(Key::kFill)); fill && fill->IsClass(classid::kContourFill))
            return true;
        for (int16_t i = 0; i < element->GetCount(); ++i)
            if (HoldsContourFill(element->GetElem(i)))
                return true;
        return false;
    }

    // The box starts out zeroed, so a call that writes nothing gives an empty box and not stray
    // values.
    static FixedRect Box(Element* element) {
        FixedRect box{};
        element->GetBBox(2, &box);
        return box;
    }
};

TEST_F(TextGenerationConversions, LineEffectsMoveToTheOlderTagInTheFirstGenerations) {
    // The magic and the step are separate inputs: the highlight row pairs KVX2 with step 1. The
    // inline, shadow and zoom rows use the same store as the underline row but stay put, so the
    // effect's kind decides as well as the generation.
    struct Case {
        const char* kind;
        const char* magic;
        int32_t step;
        bool moved;
    } cases[] = {
        {"UnderlineEffect", "KVX1", 1, true},  {"HighlightEffect", "KVX2", 1, true},
        {"InlineEffect", "KVX1", 1, false},    {"ShadowEffect", "KVX1", 1, false},
        {"ZoomEffect", "KVX1", 1, false},      {"UnderlineEffect", "KVX3", 3, false},
        {"StrikethroughEffect", "KVX4", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.magic);
        OPtr<TEffect> effect(NewTEffect(MNameIntern(c.kind)));
        OPtr<VDict> style(NewTagSet());
        // Only the newer tag is filled. The older one starts empty, so a value found there later
        // can only come from the conversion.
        PutTagObject(style.get(), kEffect, effect.get());
        OPtr<KVX1Filer> filer = Filer(c.magic);
        OPtr<Object> written = WriteGenerationConversion(*filer, style.get(), c.step);
        auto* dict = ObjectCast<VDict>(written.get());
        ASSERT_NE(dict, nullptr);
        if (c.moved) {
            EXPECT_NE(dict, style.get()) << "a copy";
            EXPECT_EQ(dict->TagState(kEffect), 0);
            // The copied tag set refers to the same effect object. The move changes which tag
            // holds the effect and does not clone the effect itself.
            EXPECT_EQ(GetTagObject(dict, kOldEffect), effect.get());
        } else {
            EXPECT_EQ(dict, style.get());
        }
        // The document keeps the effect where it was.
        EXPECT_EQ(GetTagObject(style.get(), kEffect), effect.get());
        // Together with the check above, this catches a conversion that edits the live tag set in
        // place.
        EXPECT_EQ(style->TagState(kOldEffect), 0);
    }
}

TEST_F(TextGenerationConversions, DoubleByteParagraphCharactersAreRecodedForTheFirstGeneration) {
    // In the Japanese row the private-area codes drop by 0x4000, so E040 becomes A040 and FCFF
    // becomes BCFF, while FF41 drops by 0x0E00 to F141. The other double-byte edition recodes FF41
    // alone and leaves E040. The plain letter a is the same in every row.
    struct Case {
        const char* label;
        int edition;  // 1 Japanese, 2 another double-byte edition, 0 none
        std::u16string live;
        std::u16string stored;  // as the first generation stores it
    } cases[] = {
        {"Japanese private area", 1, u"a\uE040\uFCFF\uFF41", u"a\uA040\uBCFF\uF141"},
        {"other edition", 2, u"a\uE040\uFF41", u"a\uE040\uF141"},
        {"single-byte edition", 0, u"a\uE040\uFF41", u"a\uE040\uFF41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The edition and charset of the row before must not leak into this one. The reset also
        // drops what SetUp registered, so prefs and text services are registered again.
        Runtime::Get().Reset();
        RegisterPrefs();
        InstallTextServices();
        SetEditionCode(c.edition);
        SetSystemCharset(c.edition == 1 ? kCharsetShiftJis : c.edition == 2 ? kCharsetGb2312 : kCharsetAnsi);
        // Runs after both the edition and the charset are set. The assertion below stops a row
        // whose setup did not reach the intended mode, since its character checks would then mean
        // nothing.
        PrepareDbcsTables();
        ASSERT_EQ(IsDoubleByteMode(), c.edition != 0);

        OPtr<TextBlok> blok(NewTextBlok(c.live));
        // One kern entry at position 0 gives the conversion something besides characters to carry
        // over. A stored block rebuilt from its characters alone would lose it.
        blok->SetManualKern(0, kFixedOne / 10);
        OPtr<KVX1Filer> first = Filer("KVX1");
        OPtr<Object> written = WriteGenerationConversion(*first, blok.get(), 1);
        auto* stored = ObjectCast<TextBlok>(written.get());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->Chars(), c.stored);
        EXPECT_EQ(stored->KernEntries().size(), 1u) << "kerning kept";
        EXPECT_EQ(blok->Chars(), c.live) << "the document keeps its characters";

        // Reading a first-generation store brings the characters back; a
        // second-generation one is read as it is.
        OPtr<TextBlok> read(NewTextBlok(c.stored));
        // Unlike writing, reading converts the given block itself, so the result is checked on
        // that same object.
        ReadGenerationConversion(*first, read.get(), nullptr);
        EXPECT_EQ(read->Chars(), c.live);
        OPtr<TextBlok> second(NewTextBlok(c.stored));
        OPtr<KVX1Filer> secondFiler = Filer("KVX2");
        ReadGenerationConversion(*secondFiler, second.get(), nullptr);
        EXPECT_EQ(second->Chars(), c.stored);
        // Later generations write the characters as they are.
        OPtr<KVX1Filer> third = Filer("KVX3");
        // Pointer equality is stricter than comparing characters: no copy may be made at all.
        EXPECT_EQ(WriteGenerationConversion(*third, blok.get(), 3).get(), blok.get());
    }
}

// Through real containers in the Japanese edition: the first generation's
// container holds the older codes and reads back as the document had them;
// a fifth-generation one holds the characters as they are.
TEST_F(TextGenerationConversions, AFirstGenerationContainerOfTheJapaneseEditionStoresTheOlderCodes) {
    // SetUp has already reset the runtime and registered the services, so only the edition, the
    // charset and the tables remain to be chosen here.
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    PrepareDbcsTables();
    const std::u16string live = u"a\uE040\uFF41";
    OPtr<TextBlok> blok(NewTextBlok(live));
    OPtr<MList> root(NewMList());
    root->Append(blok.get());
    // Nine strings after the block make a list of 10 members, the count the lambda below insists
    // on.
    for (int i = 0; i < 9; ++i) {
        OPtr<MString> s(NewMString("padding " + std::to_string(i)));
        root->Append(s.get());
    }
    // Gives null when the root is not a list, has lost or gained members, or does not begin with a
    // text block. The loop then stops at its assertion and never reads a wrong object.
    auto first = [](Object* back) {
        auto* list = ObjectCast<MList>(back);
        return list && list->Count() == 10 ? ObjectCast<TextBlok>(list->At(0)) : nullptr;
    };
    // The two KVX1 rows read the same kind of store with and without the read conversion. The KVX5
    // row switches it off too and still expects the live characters, which shows that the writer
    // left them alone.
    struct Case {
        const char* magic;
        bool readConversion;
        std::u16string chars;
    } cases[] = {{"KVX1", true, live}, {"KVX1", false, u"a\uA040\uF141"}, {"KVX5", false, live}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.magic) + (c.readConversion ? " read converted" : " as stored"));
        // With no reader installed the stored codes come back raw. The writer stays in place,
        // since the container still has to be converted on the way out.
        if (!c.readConversion)
            SetGenerationConversions(nullptr, WriteGenerationConversion);
        OPtr<Object> back = test::ContainerRoundTrip(root.get(), c.magic);
        // Put back before the checks, because a failed assertion leaves the test body at once and
        // the later rows need the reader again.
        SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion);
        TextBlok* read = first(back.get());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Chars(), c.chars);
        EXPECT_EQ(blok->Chars(), live);
    }
}

TEST_F(TextGenerationConversions, AContourFilledTextInsideAPathIsStoredAsPlainArtwork) {
    OPtr<TextInPath> text = TextInRect();
    OPtr<ContourFill> fill(NewContourFill());
    text->SetAttr(PropKey(Key::kFill), fill.get());
    // The later checks compare fill pointers, so the text must hold this very object and not a
    // copy of it.
    ASSERT_EQ(text->GetAttr(PropKey(Key::kFill)), fill.get());
    for (const char* magic : {"KVX4", "KVX3", "KVX5"}) {
        SCOPED_TRACE(magic);
        // The digit of the magic is its fourth character: "KVX4" gives step 4, "KVX5" gives 5, and
        // "KVX3" falls through to 3.
        const int32_t step = magic[3] == '5' ? 5 : magic[3] == '4' ? 4 : 3;
        OPtr<KVX1Filer> filer = Filer(magic);
        OPtr<Object> written = WriteGenerationConversion(*filer, text.get(), step);
        ASSERT_NE(written.get(), nullptr);
        // The fifth generation keeps the contour-filled text itself, so there is no group to look
        // into.
        if (step == 5) {
            EXPECT_EQ(written.get(), text.get());
            continue;
        }
        auto* group = ObjectCast<Group>(written.get());
        ASSERT_NE(group, nullptr);
        EXPECT_FALSE(group->IsKindOf(classid::kClipGroup));
        // The artwork is split in two: member 0 carries the fill as a clip group, and member 1 is
        // a copy of the text with its fill removed.
        ASSERT_EQ(group->GetCount(), 2);
        auto* clipped = ObjectCast<ClipGroup>(group->GetElem(0));
        ASSERT_NE(clipped, nullptr) << "the fill clipped to the text";
        EXPECT_GT(clipped->GetCount(), 1) << "the clip and the fill's bands";
        // The search goes through nested members as well, so a contour fill left deeper in the
        // clip group is also found.
        EXPECT_FALSE(HoldsContourFill(clipped));
        Element* shown = group->GetElem(1);
        EXPECT_TRUE(shown->IsKindOf(classid::kTextInPath));
        EXPECT_NE(shown, text.get());
        EXPECT_EQ(shown->GetAttr(PropKey(Key::kFill)), nullptr) << "the text without fill";
        EXPECT_EQ(text->GetAttr(PropKey(Key::kFill)), fill.get()) << "the document keeps its fill";
    }
}

TEST_F(TextGenerationConversions, AClipGroupClippedByTextIsClippedByTheTextsPathInTheFirstGenerations) {
    struct Case {
        const char* label;
        bool transformed;   // the text moved by (5, 7)
        bool pathPainted;   // tag 4866 set
    } cases[] = {{"plain", false, false}, {"transformed", true, false}, {"painted path", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Xform> move;
        // Stays null for the untransformed rows, and TextInRect then leaves the transform tag
        // unset.
        if (c.transformed) {
            FixedMatrix m;
            MtxSetTranslate(m, F(5), F(7));
            move = NewXform(m);
        }
        OPtr<TextInPath> text = TextInRect(move.get());
        auto* contents = ObjectCast<Element>(GetTagObject(text.get(), kContentsPath));
        ASSERT_NE(contents, nullptr);
        OPtr<Path> paint(NewRectPath(FixedRect{F(0), F(0), F(50), F(50)}));
        // Clears the contents path's fill, so whatever painting the clip shows does not come from
        // a fill.
        contents->SetAttr(PropKey(Key::kFill), nullptr);
        if (c.pathPainted)
            PutTagInt(text.get(), kPathPainted, 1);
        OPtr<ClipGroup> clipGroup(NewClipGroup());
        // The text goes in first because member 0 is the clip. In the opposite order the rectangle
        // would clip and the text would be an ordinary member.
        clipGroup->InsertElem(text.get(), kAppendIndex);
        OPtr<Path> member(NewRectPath(FixedRect{F(0), F(0), F(40), F(40)}));
        clipGroup->InsertElem(member.get(), kAppendIndex);

        OPtr<KVX1Filer> filer = Filer("KVX2");
        OPtr<Object> written = WriteGenerationConversion(*filer, clipGroup.get(), 2);
        auto* group = ObjectCast<Group>(written.get());
        ASSERT_NE(group, nullptr);
        // The outer group is a plain one, so the copy of the text at index 1 is not cut by the
        // clip inside member 0.
        EXPECT_FALSE(group->IsKindOf(classid::kClipGroup));
        ASSERT_EQ(group->GetCount(), 2);
        auto* clipped = ObjectCast<ClipGroup>(group->GetElem(0));
        ASSERT_NE(clipped, nullptr);
        // The clip path and the one rectangle that was clipped.
        ASSERT_EQ(clipped->GetCount(), 2);
        Element* clip = clipped->GetElem(0);
        EXPECT_TRUE(clip->IsKindOf(classid::kPath)) << "clipped by the text's path";
        EXPECT_NE(clip, contents);
        const FixedRect box = Box(clip);
        // The path's left and bottom edges are at 10 and 20. The transformed row adds the text's
        // move of (5, 7), giving 15 and 27, so the clip must take in the text's transform and not
        // just copy the contents path.
        EXPECT_EQ(box.x0, c.transformed ? F(15) : F(10));
        EXPECT_EQ(box.y0, c.transformed ? F(27) : F(20));
        // With the path unpainted the expected value is false whatever the contents path holds.
        // With it painted, the clip must agree with the contents path about having a stroke.
        EXPECT_EQ(clip->HasAttr(PropKey(Key::kStroke), nullptr), c.pathPainted && contents->HasAttr(PropKey(Key::kStroke), nullptr));
        Element* shown = group->GetElem(1);
        EXPECT_TRUE(shown->IsKindOf(classid::kTextInPath));
        // Off in the painted row too, where the document's text still has 1, so the tag is cleared
        // on a copy.
        EXPECT_EQ(GetTagInt(shown, kPathPainted), 0);
        // The document's clip group and text stay as they were.
        EXPECT_EQ(clipGroup->GetCount(), 2);
        EXPECT_EQ(clipGroup->GetElem(0), text.get());
        EXPECT_EQ(GetTagInt(text.get(), kPathPainted), c.pathPainted ? 1 : 0);
        // Still 10 in the transformed row: the move was applied to the clip's own path and not to
        // the contents path.
        EXPECT_EQ(Box(contents).x0, F(10));
        // Both members are taken out while the clip group, the text and the rectangle are all
        // still alive.
        clipGroup->RemoveElem(text.get());
        clipGroup->RemoveElem(member.get());
    }
}

}  // namespace
}  // namespace iw::text_generation_conversions_test
