// The conversions between container generations, through the real writers
// and readers: what an older container stores in place of newer objects,
// what reading brings up to date, and that saving leaves the document as it
// was.

#include <gtest/gtest.h>

#include "Core/Db/Guides.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/GenerationConversions.h"
#include "ContainerRoundTrip.h"
#include "EnvelopeTestUtil.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Object/CharSet.h"
#include "Core/Props/Data.h"
#include "Core/Object/UString.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/VDict.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Pages.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Props/VMpObj.h"
#include "Core/Props/PropLst.h"

namespace iw::test {
namespace {

// Fixture for tests that build a small object, send it through a container of a chosen generation,
// and then look at both the result and the original. The helpers keep no state in the fixture.
// StoredForm replaces the global conversions, but only for the length of one call.
class GenerationConversionsTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        RegisterPrefs();
    }

    // A group of the element and one more rectangle, so that the converted
    // object is written as a member.
    static OPtr<Group> Holding(Element* element) {
        // The element goes in first, so tests find its stored form at index 0 and the extra
        // rectangle at index 1, with a member count of 2.
        OPtr<Group> group(NewGroup());
        group->InsertElem(element, kAppendIndex);
        OPtr<Path> other(RectPath(200, 0, 210, 10));
        group->InsertElem(other.get(), kAppendIndex);
        return group;
    }

    // A container needs a few objects more than the smallest tests make: the
    // root travels first in a list padded with strings.
    static OPtr<MList> Padded(Object* root) {
        OPtr<MList> list(NewMList());
        list->Append(root);
        // Nine strings and the root make the ten entries that RoundTrip checks for, so the two
        // numbers have to change together.
        for (int i = 0; i < 9; ++i) {
            OPtr<MString> s(NewMString("padding " + std::to_string(i)));
            list->Append(s.get());
        }
        return list;
    }
    static OPtr<Object> RoundTrip(Object* root, const char* magic) {
        OPtr<MList> list = Padded(root);
        OPtr<Object> back = ContainerRoundTrip(list.get(), magic);
        auto* backList = ObjectCast<MList>(back.get());
        // A result that is no list, or a list of another length, gives null instead of an entry.
        // The returned pointer must keep the entry alive by itself, because the list that was read
        // back is released when this function ends.
        return OPtr<Object>(backList && backList->Count() == 10 ? backList->At(0) : nullptr);
    }

    // Writes as magic and reads the stored objects back without any read
    // conversion, so that the result shows what the container holds.
    static OPtr<Object> StoredForm(Object* root, const char* magic) {
        // Null in the first place turns off the conversions on reading; those on writing stay as
        // they are.
        SetGenerationConversions(nullptr, WriteGenerationConversion);
        // The destructor runs after the return value has been made, so the whole round trip
        // happens without read conversions. They are back in place for the next call even if the
        // round trip throws.
        struct Restore {
            ~Restore() { SetGenerationConversions(ReadGenerationConversion, WriteGenerationConversion); }
        } restore;
        return RoundTrip(root, magic);
    }

    // Two squares with three steps between them (a new multi-blend unless
    // another blend is given).
    static OPtr<NewBlend> Blend(NewBlend* made = nullptr) {
        OPtr<Path> a(RectPath(0, 0, 10, 10)), b(RectPath(100, 0, 110, 10));
        // A blend passed in is used in place of the multi-blend, so both blend classes are tested
        // with the same squares and steps.
        OPtr<NewBlend> blend(made ? made : NewMultiBlend());
        OPtr<MList> keys(NewMList());
        keys->Append(a.get());
        keys->Append(b.get());
        blend->InitFromList(keys.get(), nullptr);
        // Two key squares and three steps make 2 + 3 = 5 objects, the member count that tests
        // expect where a blend is stored as a group.
        blend->SetShortProp(PropName(Prop::kSteps), 0, 3);
        blend->SetupStartPoints(nullptr);
        blend->Rebuild();
        return blend;
    }

    // A rectangle with a group of two small rectangles as its "contents".
    static OPtr<Path> WithContents() {
        OPtr<Path> frame(RectPath(0, 0, 50, 50));
        OPtr<Group> contents(NewGroup());
        for (int i = 0; i < 2; ++i) {
            OPtr<Path> p(RectPath(i * 10, 0, i * 10 + 5, 5));
            contents->InsertElem(p.get(), kAppendIndex);
        }
        // The group hangs on the frame as an attribute and is not a member of it, which is the
        // form that reading turns into a clip group.
        frame->SetAttr(PropKey(Key::kContents), contents.get());
        return frame;
    }
};

TEST_F(GenerationConversionsTest, FigureWithContentsReadsBackAsClipGroup) {
    // KVX5 is in the list too, so a figure with contents becomes a clip group whatever the age of
    // the container.
    for (const char* magic : {"KVX1", "KVX2", "KVX3", "KVX5"}) {
        SCOPED_TRACE(magic);
        OPtr<Path> frame = WithContents();
        OPtr<Group> doc = Holding(frame.get());
        OPtr<Object> root = RoundTrip(doc.get(), magic);
        auto* back = ObjectCast<Group>(root.get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetCount(), 2);
        // The clip group takes the very place the frame had in its group, so it is looked for at
        // index 0.
        auto* clip = ObjectCast<ClipGroup>(back->GetElem(0));
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->GetCount(), 3);  // the frame, then the two members
        EXPECT_TRUE(clip->GetClipPath()->IsKindOf(classid::kPath));
        // The contents are moved, not copied. If the attribute stayed on the clipping path, the
        // same squares would be held twice, once as members and once as contents.
        EXPECT_EQ(clip->GetClipPath()->GetAttr(PropKey(Key::kContents)), nullptr);
        EXPECT_EQ(clip->GetElem(1)->GetParent(), clip);
        // The document keeps its frame with contents.
        EXPECT_NE(frame->GetAttr(PropKey(Key::kContents)), nullptr);
    }
}

// An object stored under tag 5993 is found under tag 5809 after reading. A null object under the
// old tag is dropped with the tag and does not create the new one.
TEST_F(GenerationConversionsTest, OldTextEffectTagMovesOnReading) {
    struct Case {
        const char* label;
        bool withObject;
    };
    for (const Case& c : {Case{"object", true}, Case{"null", false}}) {
        SCOPED_TRACE(c.label);
        OPtr<VDict> dict(NewVDict());
        OPtr<MString> effect(NewMString("effect"));
        // Both cases set tag 5993. They differ only in whether its value holds an object, so the
        // null case is a tag that is present with nothing in it.
        const TagValue value = TagValue::Obj(c.withObject ? effect.get() : nullptr);
        dict->PutTag(5993, &value);
        OPtr<Object> root = RoundTrip(dict.get(), "KVX2");
        auto* back = ObjectCast<VDict>(root.get());
        ASSERT_NE(back, nullptr);
        // The old tag has to go in both cases, or the dictionary would keep the effect in two
        // places.
        EXPECT_EQ(back->TagState(5993), 0);
        TagValue moved;
        back->GetTag(5809, &moved);
        auto* text = ObjectCast<MString>(moved.AsObject());
        if (c.withObject) {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetString(), "effect");
        } else {
            EXPECT_EQ(back->TagState(5809), 0);
        }
        // The dictionary that was written still has its old tag, in the null case too: a tag
        // holding a null object counts as set.
        EXPECT_NE(dict->TagState(5993), 0);
    }
}

// What the older generations store in place of objects they do not know,
// and that the newest stores them as they are.
TEST_F(GenerationConversionsTest, OlderGenerationsStoreEquivalentObjects) {
    struct Case {
        const char* label;
        const char* magic;
        // A function, so that each element is built in its own round of the loop, under that
        // case's trace label.
        std::function<OPtr<Element>()> make;
        int32_t storedClass;  // class of the first member read back
        int16_t storedCount;  // its member count (-1: not checked)
    };
    // The cases show where each class starts to be stored as itself. A multi-blend is a group in
    // KVX3 and itself in KVX4; the blend from NewNewBlend is a group in KVX2 and itself in KVX3.
    // An envelope is a path in KVX3 and itself in KVX5. The count 5 is the two key squares plus
    // the three steps between them.
    const std::vector<Case> cases = {
        {"envelope as KVX3", "KVX3", [] { OPtr<Path> r(RectPath(0, 0, 60, 30)); return OPtr<Element>(EnvelopeOver(r.get())); },
         classid::kPath, -1},
        {"envelope as KVX5", "KVX5", [] { OPtr<Path> r(RectPath(0, 0, 60, 30)); return OPtr<Element>(EnvelopeOver(r.get())); },
         classid::kEnvelope, -1},
        {"multi-blend as KVX3", "KVX3", [] { return OPtr<Element>(Blend()); }, classid::kGroup, 5},
        {"multi-blend as KVX4", "KVX4", [] { return OPtr<Element>(Blend()); }, classid::kMultiBlend, -1},
        {"multi-blend as KVX1", "KVX1", [] { return OPtr<Element>(Blend()); }, classid::kGroup, 5},
        {"blend as KVX2", "KVX2", [] { return OPtr<Element>(Blend(NewNewBlend())); }, classid::kGroup, 5},
        {"blend as KVX3", "KVX3", [] { return OPtr<Element>(Blend(NewNewBlend())); }, classid::kNewBlend, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Element> element = c.make();
        // Noted before the write, to be compared with the class of the same element afterwards.
        const int32_t liveClass = element->GetClassId();
        OPtr<Group> doc = Holding(element.get());
        OPtr<Object> root = RoundTrip(doc.get(), c.magic);
        auto* back = ObjectCast<Group>(root.get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetCount(), 2);
        Element* stored = back->GetElem(0);
        EXPECT_EQ(stored->GetClassId(), c.storedClass);
        if (c.storedCount >= 0) {
            EXPECT_EQ(stored->GetCount(), c.storedCount);
        }
        // A replacement object must be linked to the group it is read into, just as an ordinary
        // member is.
        EXPECT_EQ(stored->GetParent(), back);
        // The live document is unchanged.
        ASSERT_EQ(doc->GetCount(), 2);
        EXPECT_EQ(doc->GetElem(0), element.get());
        EXPECT_EQ(element->GetClassId(), liveClass);
        EXPECT_EQ(element->GetParent(), doc.get());
    }
}

// The path's 2500 points are more than KVX2 keeps in one path, so it comes back as a group of
// three shorter ones. KVX3 keeps it whole.
TEST_F(GenerationConversionsTest, LongPathsAreStoredInPiecesInTheFirstTwoGenerations) {
    for (const char* magic : {"KVX2", "KVX3"}) {
        SCOPED_TRACE(magic);
        OPtr<Path> path(NewPath());
        // Each point lies 0.1 further along x than the one before, while y runs through seven
        // heights from 0 to 3 and starts again.
        for (int i = 0; i < 2500; ++i)
            path->AppendPoint(MakeCornerPoint(F(i * 0.1), F((i % 7) * 0.5)));
        OPtr<Group> doc = Holding(path.get());
        OPtr<Object> root = RoundTrip(doc.get(), magic);
        auto* back = ObjectCast<Group>(root.get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetCount(), 2);
        Element* stored = back->GetElem(0);
        if (std::string(magic) == "KVX2") {
            ASSERT_EQ(stored->GetClassId(), classid::kGroup);
            ASSERT_EQ(stored->GetCount(), 3);
            // The pieces add up to 800 + 800 + 902 = 2502, two more than the path has. That is one
            // extra point for each of the two joins, as when neighbouring pieces both hold the
            // point where they meet. The last piece may also be longer than 800.
            const int16_t counts[] = {800, 800, 902};
            for (int16_t i = 0; i < 3; ++i)
                EXPECT_EQ(stored->GetElem(i)->GetPointCount(), counts[i]);
        } else {
            EXPECT_EQ(stored->GetClassId(), classid::kPath);
            EXPECT_EQ(stored->GetPointCount(), 2500);
        }
        // The split is made for the container only: the live path is still one path with all its
        // points and the same parent.
        EXPECT_EQ(path->GetPointCount(), 2500);
        EXPECT_EQ(path->GetParent(), doc.get());
    }
}

// The bytes of a data list are the same in every generation tried here, but the block size
// changes: KVX1 and KVX3 use the old size, KVX4 and KVX5 the current one.
TEST_F(GenerationConversionsTest, DataListsAreStoredInOldChunksUpToTheThirdGeneration) {
    struct Case {
        const char* magic;
        int32_t storedBlockSize;
    };
    std::vector<uint8_t> bytes(5000);
    // The pattern starts 3, 10, 17 and wraps at 256: index 36 gives 255 and index 37 gives 6.
    // Neighbouring bytes always differ, so a shift by one byte would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    for (const Case& c : {Case{"KVX1", kOldDataListBlockBytes}, Case{"KVX3", kOldDataListBlockBytes},
                          Case{"KVX4", kDataListBlockBytes}, Case{"KVX5", kDataListBlockBytes}}) {
        SCOPED_TRACE(c.magic);
        OPtr<DataList> data(NewDataList(0));
        data->WriteBytes(0, static_cast<int32_t>(bytes.size()), bytes.data());
        // The list starts out with the current block size, so an old size found after reading can
        // only come from the conversion.
        ASSERT_EQ(data->BlockSize(), kDataListBlockBytes);
        OPtr<Object> root = RoundTrip(data.get(), c.magic);
        auto* back = ObjectCast<DataList>(root.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->BlockSize(), c.storedBlockSize);
        ASSERT_EQ(back->GetByteCount(), static_cast<int32_t>(bytes.size()));
        std::vector<uint8_t> got(bytes.size());
        back->ReadBytes(0, static_cast<int32_t>(got.size()), got.data());
        // The contents are compared as a whole, because cutting them into other blocks must not
        // lose, repeat or move a byte.
        EXPECT_EQ(got, bytes);
        // The live list keeps its current block size, so the old blocks were cut in another
        // object.
        EXPECT_EQ(data->BlockSize(), kDataListBlockBytes);
    }
}

TEST_F(GenerationConversionsTest, ClipGroupIsStoredAsItsClippingPathWithContentsInTheFirstGenerations) {
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> frame(RectPath(0, 0, 50, 50));
    // The frame has to go in first: the first member serves as the clipping path, and the two
    // squares after it are what it clips.
    clip->InsertElem(frame.get(), kAppendIndex);
    for (int i = 0; i < 2; ++i) {
        OPtr<Path> p(RectPath(i * 10, 0, i * 10 + 5, 5));
        clip->InsertElem(p.get(), kAppendIndex);
    }
    // The same document is written again and again below, so a change left behind by one write
    // would spoil the checks that follow.
    OPtr<Group> doc = Holding(clip.get());

    for (const char* magic : {"KVX1", "KVX2"}) {
        SCOPED_TRACE(magic);
        // Read without conversions, since reading would turn the path with contents straight back
        // into a clip group and hide what was stored.
        OPtr<Object> root = StoredForm(doc.get(), magic);
        auto* back = ObjectCast<Group>(root.get());
        ASSERT_NE(back, nullptr);
        Element* stored = back->GetElem(0);
        ASSERT_TRUE(stored->IsKindOf(classid::kPath));
        auto* contents = ObjectCast<Group>(stored->GetAttr(PropKey(Key::kContents)));
        ASSERT_NE(contents, nullptr);
        // Only the two squares are contents. The frame is not counted among them, as it is the
        // path that carries them.
        EXPECT_EQ(contents->GetCount(), 2);

        // Read with the conversions, the clip group comes back.
        OPtr<Object> again = RoundTrip(doc.get(), magic);
        auto* clipBack = ObjectCast<ClipGroup>(static_cast<Group*>(again.get())->GetElem(0));
        ASSERT_NE(clipBack, nullptr);
        // The frame and its two squares, 1 + 2 = 3, in one member list again.
        EXPECT_EQ(clipBack->GetCount(), 3);
    }
    // Newer generations store the clip group itself.
    OPtr<Object> root = StoredForm(doc.get(), "KVX3");
    EXPECT_TRUE(static_cast<Group*>(root.get())->GetElem(0)->IsKindOf(classid::kClipGroup));

    // The document keeps its clip group and members.
    EXPECT_EQ(doc->GetElem(0), clip.get());
    ASSERT_EQ(clip->GetCount(), 3);
    EXPECT_EQ(clip->GetElem(0), frame.get());
    // The contents were attached to a copy. If the live frame had received them, the document
    // would hold the squares a second time.
    EXPECT_EQ(frame->GetAttr(PropKey(Key::kContents)), nullptr);
    EXPECT_EQ(clip->GetElem(1)->GetParent(), clip.get());

    // A clip group with a transform keeps it on a group around the path.
    FixedMatrix turn;
    MtxSetRotate(turn, F(30));
    // The transform is put on the live clip group, so the same document now has another stored
    // form than in the checks above.
    ASSERT_TRUE(clip->ReplaceTransform(&turn));
    OPtr<Object> turned = StoredForm(doc.get(), "KVX1");
    auto* holder = ObjectCast<Group>(static_cast<Group*>(turned.get())->GetElem(0));
    ASSERT_NE(holder, nullptr);
    FixedMatrix stored;
    ASSERT_TRUE(holder->GetTransform(&stored));
    // Compared without any tolerance: the transform has to come through the container exactly as
    // it was set.
    EXPECT_EQ(stored.b, turn.b);
    EXPECT_EQ(stored.c, turn.c);
    // The stored form is one level deeper than without a transform: a group, in it the path, and
    // on the path the contents.
    ASSERT_EQ(holder->GetCount(), 1);
    EXPECT_NE(holder->GetElem(0)->GetAttr(PropKey(Key::kContents)), nullptr);
    OPtr<Object> again = RoundTrip(doc.get(), "KVX1");
    auto* holderBack = ObjectCast<Group>(static_cast<Group*>(again.get())->GetElem(0));
    ASSERT_NE(holderBack, nullptr);
    // Only the answer whether there is a transform is wanted here, so no matrix is passed.
    EXPECT_TRUE(holderBack->GetTransform(nullptr));
    ASSERT_EQ(holderBack->GetCount(), 1);
    // Reading converts the path inside the holder and leaves the holder in place, so the clip
    // group comes back one level further down than it was in the document.
    EXPECT_TRUE(holderBack->GetElem(0)->IsKindOf(classid::kClipGroup));
    EXPECT_EQ(holderBack->GetElem(0)->GetCount(), 3);
}

// The double-byte editions keep a text setting under a second tag and strings
// one byte per character in the first generations.
TEST_F(GenerationConversionsTest, DoubleByteEditionsConvertTextSettingsAndStrings) {
    // A case is converted only when the edition is 1 and the container is KVX1 or KVX2. The cases
    // with edition 1 and KVX3, and with edition 0 and KVX1, each change one of these conditions
    // and expect nothing to be converted.
    struct Case {
        int edition;
        const char* magic;
        bool converted;
    };
    for (const Case& c : {Case{1, "KVX1", true}, Case{1, "KVX2", true}, Case{1, "KVX3", false},
                          Case{0, "KVX1", false}}) {
        SCOPED_TRACE(std::string(c.magic) + " edition " + std::to_string(c.edition));
        // Edition and character set are global, so each case starts from a reset runtime instead
        // of what the case before it left. The prefs are registered again after the reset, as in
        // SetUp.
        Runtime::Get().Reset();
        RegisterPrefs();
        SetEditionCode(c.edition);
        SetSystemCharset(kCharsetShiftJis);
        // The tables are prepared last, when the edition and the Shift-JIS character set are
        // already chosen.
        PrepareDbcsTables();

        OPtr<VDict> dict(NewVDict());
        const TagValue three = TagValue::Int(3), seven = TagValue::Int(7);
        // The two tags get different values so that the result shows which one was stored: where
        // the conversion applies, the 3 of tag 5970 replaces the 7 of tag 5971.
        dict->PutTag(5970, &three);
        dict->PutTag(5971, &seven);
        OPtr<Object> stored = StoredForm(dict.get(), c.magic);
        auto* back = ObjectCast<VDict>(stored.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(GetTagInt(back, 5971), c.converted ? 3 : 7);
        // Tag 6090 is added by the conversion with the value false. A missing tag also reads as
        // false, so its state is what tells the two cases apart.
        EXPECT_EQ(back->TagState(6090) != 0, c.converted);
        EXPECT_FALSE(GetTagBool(back, 6090));
        // The document keeps its dictionary as it was.
        EXPECT_EQ(GetTagInt(dict.get(), 5971), 7);
        EXPECT_EQ(dict->TagState(6090), 0);

        // Three bytes: one single-byte letter and one two-byte Shift-JIS character. The converted
        // form has one character for each byte, so its length is 3.
        OPtr<UString> text(NewUString("A\x88\xEA"));
        // A copy of the characters, so that the last check can notice a change to the live string
        // itself.
        const std::u16string live(text->GetWText());
        OPtr<Object> storedText = StoredForm(text.get(), c.magic);
        ASSERT_NE(ObjectCast<UString>(storedText.get()), nullptr);
        const size_t storedLength = static_cast<UString*>(storedText.get())->GetWText().size();
        EXPECT_EQ(storedLength, c.converted ? 3u : live.size());
        // Only a first-generation container is re-read as double-byte text.
        OPtr<Object> read = RoundTrip(text.get(), c.magic);
        ASSERT_NE(ObjectCast<UString>(read.get()), nullptr);
        // KVX2 text is stored converted but not joined into double-byte characters again on
        // reading, so it is not expected to equal the live text. KVX1 with edition 1 is joined
        // again, and the other cases were never split.
        if (std::string(c.magic) != "KVX2") {
            EXPECT_EQ(std::u16string(static_cast<UString*>(read.get())->GetWText()), live);
        }
        EXPECT_EQ(std::u16string(text->GetWText()), live);
    }
}

// The layer with the pages flag loses its members in the container but stays a layer with that
// flag. KVX5 does the same, so this is not a matter of old formats.
TEST_F(GenerationConversionsTest, PagesLayerIsStoredEmptyInEveryGeneration) {
    for (const char* magic : {"KVX1", "KVX3", "KVX5"}) {
        SCOPED_TRACE(magic);
        OPtr<Layer> pages(NewLayer(kLayerVisible | kLayerPages, nullptr));
        OPtr<Path> page(RectPath(0, 0, 100, 100));
        pages->InsertElem(page.get(), kAppendIndex);
        // An ordinary layer is written beside the pages layer, to show that only the pages layer
        // is emptied.
        OPtr<Layer> plain(NewLayer(kLayerVisible, nullptr));
        OPtr<Path> art(RectPath(0, 0, 10, 10));
        plain->InsertElem(art.get(), kAppendIndex);
        OPtr<MList> layers(NewMList());
        layers->Append(pages.get());
        layers->Append(plain.get());
        OPtr<Object> root = RoundTrip(layers.get(), magic);
        auto* back = ObjectCast<MList>(root.get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->Count(), 2);
        auto* pagesBack = ObjectCast<Layer>(back->At(0));
        ASSERT_NE(pagesBack, nullptr);
        EXPECT_TRUE(pagesBack->IsPagesLayer());
        EXPECT_EQ(pagesBack->GetCount(), 0);
        EXPECT_EQ(static_cast<Layer*>(back->At(1))->GetCount(), 1);
        EXPECT_EQ(pages->GetCount(), 1);
        // The page rectangle still names the live layer as its parent, so emptying the stored
        // layer did not detach it.
        EXPECT_EQ(page->GetParent(), pages.get());
    }
}

// Whatever the guides layer holds, the container gets a single Guides element without any guide in
// it. Here a guide group with one rectangle goes in, and neither of them comes back.
TEST_F(GenerationConversionsTest, GuidesLayerIsStoredAsOneEmptyGuidesElement) {
    for (const char* magic : {"KVX1", "KVX3", "KVX5"}) {
        SCOPED_TRACE(magic);
        OPtr<Layer> guides(NewLayer(kLayerVisible | kLayerForeground | kLayerGuides, nullptr));
        OPtr<Group> group(NewGuideGroup());
        OPtr<Path> figure(RectPath(0, 0, 100, 100));
        group->InsertElem(figure.get(), kAppendIndex);
        guides->InsertElem(group.get(), kAppendIndex);
        OPtr<Layer> plain(NewLayer(kLayerVisible, nullptr));
        OPtr<Path> art(RectPath(0, 0, 10, 10));
        plain->InsertElem(art.get(), kAppendIndex);
        OPtr<MList> layers(NewMList());
        layers->Append(guides.get());
        layers->Append(plain.get());
        OPtr<Object> root = RoundTrip(layers.get(), magic);
        auto* back = ObjectCast<MList>(root.get());
        ASSERT_NE(back, nullptr);
        auto* guidesBack = ObjectCast<Layer>(back->At(0));
        ASSERT_NE(guidesBack, nullptr);
        EXPECT_TRUE(guidesBack->IsGuidesLayer());
        // The count must be exactly one: the replacement element stands in place of the group and
        // not next to it.
        ASSERT_EQ(guidesBack->GetCount(), 1);
        auto* element = ObjectCast<Guides>(guidesBack->GetElem(0));
        ASSERT_NE(element, nullptr);
        // The two counts are added, so a guide in either direction would fail the check.
        EXPECT_EQ(element->VerticalCount() + element->HorizontalCount(), 0);
        // The layer written from is left as it was.
        EXPECT_EQ(guides->GetCount(), 1);
        EXPECT_EQ(guides->GetElem(0), group.get());
    }
}

TEST_F(GenerationConversionsTest, FiguresBecomeClipGroupsOnlyWhenTheirOwnListsHoldContents) {
    // Contents in the figure's own list are the old paste-inside form and
    // make a clip group; a list that holds nothing, or only other entries,
    // leaves the figure as it was, also when the style it is based on holds
    // contents: those stay the style's, and the figure still shows them.
    struct Case {
        const char* label;
        // Whether the figure's own list gets a note, an entry that has nothing to do with
        // clipping.
        bool ownNote;
        bool ownContents;
        bool style;
        bool styleContents;
        // The expected result. In the table it equals ownContents in each row, whatever the style
        // holds.
        bool clipGroup;
    };
    const Case cases[] = {
        {"empty list", false, false, false, false, false},
        {"own note", true, false, false, false, false},
        {"own contents", false, true, false, false, true},
        {"empty list on a style without contents", false, false, true, false, false},
        {"empty list on a style with contents", false, false, true, true, false},
        {"own note on a style with contents", true, false, true, true, false},
        {"own contents on a style with contents", false, true, true, true, true},
    };
    for (const char* magic : {"KVX2", "KVX5"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(magic) + ": " + c.label);
            OPtr<Path> frame(RectPath(0, 0, 50, 50));
            // A figure may come without an attribute list, and the cases need one even when it
            // stays empty, so one is added if it is missing.
            if (!frame->GetAttrList()) {
                OPtr<ElemPropLst> list(NewElemPropLst());
                frame->SetAttrList(list.get());
            }
            ASSERT_NE(frame->GetAttrList(), nullptr);
            OPtr<MString> note(NewMString("a note"));
            // The qualified call runs MDict's own Set and bypasses any override, for the note here
            // and for the contents below.
            if (c.ownNote)
                frame->GetAttrList()->MDict::Set(PropKey(Key::kNote), note.get());
            OPtr<Group> own(NewGroup());
            // Three squares here and two in the style, so the member count tells whose contents
            // were used: 1 + 3 = 4 for the figure's own, 1 + 2 = 3 for the style's.
            for (int i = 0; i < 3; ++i) {
                OPtr<Path> p(RectPath(i * 10, 20, i * 10 + 5, 25));
                own->InsertElem(p.get(), kAppendIndex);
            }
            if (c.ownContents)
                frame->GetAttrList()->MDict::Set(PropKey(Key::kContents), own.get());
            OPtr<StylePropLst> style(NewStylePropLst(NewMString("Framed")));
            OPtr<Group> contents(NewGroup());
            for (int i = 0; i < 2; ++i) {
                OPtr<Path> p(RectPath(i * 10, 0, i * 10 + 5, 5));
                contents->InsertElem(p.get(), kAppendIndex);
            }
            // The style always holds something: contents where the case asks for them, otherwise a
            // note. In the case without contents it is therefore not simply an empty style.
            if (c.styleContents)
                style->MDict::Set(PropKey(Key::kContents), contents.get());
            else
                style->MDict::Set(PropKey(Key::kNote), note.get());
            // Linking the style makes its entries reachable from the figure's list without copying
            // them into it, which is the difference this test is about.
            if (c.style)
                frame->GetAttrList()->SetParent(style.get());
            OPtr<Group> doc = Holding(frame.get());
            OPtr<Object> root = RoundTrip(doc.get(), magic);
            auto* back = ObjectCast<Group>(root.get());
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(back->GetCount(), 2);
            auto* clip = ObjectCast<ClipGroup>(back->GetElem(0));
            EXPECT_EQ(clip != nullptr, c.clipGroup);
            // The path, as read or as the clip group's clipping path, holds
            // no contents of its own. (The style read back is held by no
            // document here; StyleContentsOpenTest checks what a figure
            // shows from its style.)
            auto* path = ObjectCast<Path>(clip ? clip->GetElem(0) : back->GetElem(0));
            ASSERT_NE(path, nullptr);
            EXPECT_FALSE(path->GetAttrList()->FindOwn(PropKey(Key::kContents), nullptr));
            if (clip) {
                EXPECT_EQ(clip->GetCount(), 4);  // the path and its own three squares
            }
            // The figure lets go of its style before both are released at the end of the round.
            frame->GetAttrList()->SetParent(nullptr);
        }
    }
}


// --- Fills, page kinds and text containers of the older generations

// Whether a stored tree holds an object of the class: the elements, their
// members and their "fill" and "contents".
bool HoldsClass(Object* object, int32_t classId, int depth = 0) {
    // The depth limit ends the search in a tree that leads back to itself. Past 64 levels the
    // answer is false, so a deeper object would not be found.
    if (!object || depth > 64)
        return false;
    if (object->IsClass(classId))
        return true;
    // Only elements have attributes and members to search. A fill, for example, is compared by its
    // class and then not followed any further.
    auto* element = ObjectCast<Element>(object);
    if (!element)
        return false;
    // The attributes are searched before the members. A figure's fill is an attribute, so looking
    // at members alone would miss it.
    if (HoldsClass(element->GetAttr(PropKey(Key::kFill)), classId, depth + 1) ||
        HoldsClass(element->GetAttr(PropKey(Key::kContents)), classId, depth + 1))
        return true;
    for (int16_t i = 0; i < element->GetCount(); ++i)
        if (HoldsClass(element->GetElem(i), classId, depth + 1))
            return true;
    return false;
}

// A contour fill is stored from KVX5 on and a lens fill from KVX3 on. In the earlier generations
// tried here the figure is stored without an object of that class anywhere in the tree.
TEST_F(GenerationConversionsTest, FillsAnOlderGenerationLacksAreNotStored) {
    struct Case {
        const char* label;
        const char* magic;
        bool lens;  // else a contour fill
        bool stored;
    } cases[] = {
        {"contour fill as KVX4", "KVX4", false, false}, {"contour fill as KVX3", "KVX3", false, false},
        {"contour fill as KVX5", "KVX5", false, true},  {"lens fill as KVX1", "KVX1", true, false},
        {"lens fill as KVX2", "KVX2", true, false},     {"lens fill as KVX3", "KVX3", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Path> rect(RectPath(0, 0, 40, 20));
        // Both branches are cast to Object, since the conditional operator needs one common type
        // for the two unrelated pointers.
        OPtr<Object> fill(c.lens ? static_cast<Object*>(NewLensFill()) : static_cast<Object*>(NewContourFill()));
        rect->SetAttr(PropKey(Key::kFill), fill.get());
        const int32_t fillClass = fill->GetClassId();
        OPtr<Group> doc = Holding(rect.get());
        // Read without conversions, so that a fill found or missing is what the container holds
        // and not what reading made of it.
        OPtr<Object> stored = StoredForm(doc.get(), c.magic);
        ASSERT_NE(stored.get(), nullptr);
        EXPECT_EQ(HoldsClass(stored.get(), fillClass), c.stored);
        // The document keeps its fill.
        EXPECT_EQ(rect->GetAttr(PropKey(Key::kFill)), fill.get());
        EXPECT_EQ(rect->GetParent(), doc.get());
    }
}

// Calls the write conversion directly, with no container around it. Page kind 12 is kept from step
// 5 on and becomes 0 in the earlier steps.
TEST_F(GenerationConversionsTest, TheNewestPageKindIsWrittenAsZeroBeforeTheFifthGeneration) {
    struct Case {
        const char* magic;
        int32_t firstStep;
        int32_t writtenKind;
    } cases[] = {{"KVX1", 1, 0}, {"KVX3", 3, 0}, {"KVX4", 4, 0}, {"KVX5", 5, 12}};
    // The sizes are fixed-point numbers with 16 fraction bits: 100 << 16 is 100.
    OPtr<VMpObj> page(NewPageRecord(0, 0, false, 100 << 16, 100 << 16));
    // The page needs guides from the start, or the comparison of the copy's guides with the page's
    // own would say nothing.
    ASSERT_TRUE(PageHasGuides(page.get()));
    PutTagInt(page.get(), tag::kPageKind, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        // The same filer class is used in each case. The generation is given by the magic and the
        // first step, which have to agree.
        OPtr<KVX1Filer> filer(new KVX1Filer());
        filer->SetMagic(c.magic);
        OPtr<Object> written = WriteGenerationConversion(*filer, page.get(), c.firstStep);
        ASSERT_NE(written.get(), nullptr);
        EXPECT_EQ(GetTagInt(written.get(), tag::kPageKind), c.writtenKind);
        EXPECT_EQ(GetTagInt(page.get(), tag::kPageKind), 12) << "the document keeps its kind";
        // The copy's guides are detached copies, not the page's own.
        if (written.get() != page.get()) {
            // Where the page itself is returned, both sides would be the same guides, so only a
            // copy is checked.
            EXPECT_NE(PageGetGuides(written.get()), PageGetGuides(page.get()));
        }
    }
    // A page record and its guides hold each other until the document lets
    // them go.
    PageSetGuides(page.get(), nullptr);
    PageSetGuideGroup(page.get(), nullptr);
}

}  // namespace
}  // namespace iw::test
