// Text containers as element-like tag objects: their field tags, the
// numbering of their tags, nested copies, the boxes they cache, and their
// record in the native container against its layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "fonts/KVXFont.h"
#include "support/ContainerBytes.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::text_container_tags_test {
namespace {

using testlit::F;

// The tests share one small starting state. Each builds a text container over a short string, then
// reads or changes it by numeric tag ids rather than through named accessors. Block() returns a
// new container on each call, so a test can alter or copy its own without affecting another.
class TextContainerTags : public testing::FreshRuntimeTest {
protected:
    // The tag set carries the font, the string is created with that tag set, and the container
    // shows the string in a frame 60 wide and 100 high. No document or parent is involved, so
    // tests needing either must add it themselves.
    static OPtr<TextFormatter> Block(const std::u16string& chars = u"abc def") {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, 12 * kFixedOne));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        return OPtr<TextFormatter>(NewTextColumn(nullptr, text.get(), FixedRect{F(0), F(0), F(60), F(100)}));
    }
};

TEST_F(TextContainerTags, FieldTagsAreNumberedFirst) {
    OPtr<TextFormatter> fresh(NewObject<TextFormatter>());
    EXPECT_EQ(fresh->TagCount(), 8);
    std::vector<TagId> ids;
    for (int32_t i = 0; i < fresh->TagCount(); ++i)
        ids.push_back(fresh->GetTagAt(i, nullptr));
    // The field tags come in a fixed order that is not numeric: 5105 stands before 5009. Code
    // walking tags by index can't assume sorted ids in this part.
    EXPECT_EQ(ids, (std::vector<TagId>{4921, 5105, 5009, 1609, 1617, 1603, 18027, 1627}));
    OPtr<MString> runaround = NewMString("r");
    PutTagObject(fresh.get(), 1633, runaround.get());
    EXPECT_EQ(fresh->TagCount(), 9);
    TagValue v;
    // Tag 1633 is not among the eight field tags, so it becomes an entry after them. With indexes
    // 0 to 7 taken by fields, the first such entry is at 8.
    EXPECT_EQ(fresh->GetTagAt(8, &v), 1633);
    EXPECT_EQ(v.AsObject(), runaround.get());
    EXPECT_EQ(fresh->TagState(1633), 15);
    // Removing a field tag changes nothing.
    PutTagInt(fresh.get(), 1627, 44);
    fresh->RemoveTag(1627);
    EXPECT_EQ(GetTagInt(fresh.get(), 1627), 44);
}

TEST_F(TextContainerTags, FieldTagStates) {
    OPtr<TextFormatter> block = Block();
    struct Case {
        TagId id;
        uint16_t state;
        int32_t value;  // as an integer; -1: not compared
    };
    PutTagInt(block.get(), 18034, 0);  // stored, still reads 1
    // A state and a value are separate answers. Tag 4444 was never set and gives state 0 and value
    // 0, while 18035 also reads 0 but has state 3, so a zero value alone doesn't show that a tag
    // is absent.
    const std::vector<Case> cases = {{1603, 15, -1}, {1609, 15, 0},  {1617, 15, -1}, {1627, 15, -1},
                                     {18027, 7, -1}, {18034, 3, 1},  {18035, 3, 0},  {17994, 0, 0},
                                     {809, 0, -1},   {5105, 15, -1}, {4921, 15, -1}, {4444, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(block->TagState(c.id), c.state) << c.id;
        if (c.value >= 0) {
            EXPECT_EQ(GetTagInt(block.get(), c.id), c.value) << c.id;
        }
    }
}

TEST_F(TextContainerTags, StaleParentReadsAsNoneAndIsCleared) {
    OPtr<TextFormatter> block = Block();
    {
        // The group lives only inside this block. Setting it as parent doesn't keep it alive, so
        // it is gone at the closing brace while the container still exists.
        OPtr<Group> group(NewGroup());
        PutTagObject(block.get(), 1609, group.get());
        EXPECT_EQ(GetTagObject(block.get(), 1609), group.get());
    }
    // The tag is read first, then GetParent(), so both ways of asking are checked to give none
    // once the group has been destroyed.
    EXPECT_EQ(GetTagObject(block.get(), 1609), nullptr);
    EXPECT_EQ(block->GetParent(), nullptr);
}

TEST_F(TextContainerTags, PendingChangeIsReportedOnceWhenSwappedIn) {
    DocMan doc;
    OPtr<TextFormatter> block = Block();
    PutTagBool(block.get(), 17994, true);
    EXPECT_TRUE(GetTagBool(block.get(), 17994));
    OPtr<MultiCmd> multi(NewMultiCmd(&doc, nullptr));
    // The command being built has to be set before the insertion, since it is what collects the
    // affected elements. It is unset again below while the command still exists.
    doc.SetBuildingMultiCmd(multi.get());
    doc.InsertElement(block.get(), doc.GetDefaultLayer(), kAppendIndex);
    block->AttachToDocument(&doc);  // a second swap-in reports nothing more
    doc.SetBuildingMultiCmd(nullptr);
    ASSERT_EQ(multi->GetAffected()->Count(), 1);
    EXPECT_EQ(multi->GetAffected()->At(0), block.get());
    // Reporting the change also clears the flag, which is why the second attachment leaves the
    // affected count at 1.
    EXPECT_FALSE(GetTagBool(block.get(), 17994));
}

TEST_F(TextContainerTags, NestedCopiesStopPastTenLevels) {
    // A container whose dictionary holds a chain of tag sets, each holding
    // the next: one copy level per set.
    auto chain = [](int sets) {
        OPtr<TextFormatter> block = Block();
        OPtr<VMpObj> inner;
        // Each pass wraps the previous set in a new one, so the last set made is the outermost and
        // goes into the container. The argument must be at least 1, or a null object would be
        // stored.
        for (int i = 0; i < sets; ++i) {
            OPtr<VMpObj> outer(NewVMpObj());
            if (inner)
                PutTagObject(outer.get(), 7249, inner.get());
            inner = outer;
        }
        PutTagObject(block.get(), 7249, inner.get());
        return block;
    };
    // The container itself counts as a level: with 9 sets the copy goes 10 deep and succeeds, with
    // 10 sets it goes 11 deep and fails with error code 10.
    OPtr<TextFormatter> ten = chain(9);
    OPtr<Object> copy(ten->Duplicate(nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_NE(GetTagObject(copy.get(), 7249), GetTagObject(ten.get(), 7249));
    EXPECT_EQ(VMpObjDuplicateDepth(), 0);
    OPtr<TextFormatter> eleven = chain(10);
    EXPECT_EQ(testing::CodeOf([&] { OPtr<Object> c(eleven->Duplicate(nullptr, nullptr, nullptr, nullptr)); }), 10);
    // The depth must return to 0 on the failing path too. A leftover count would make later,
    // shallower copies hit the limit.
    EXPECT_EQ(VMpObjDuplicateDepth(), 0);
    // The counter is free again for the next copy.
    OPtr<Object> again(ten->Duplicate(nullptr, nullptr, nullptr, nullptr));
    EXPECT_NE(again.get(), nullptr);
}

TEST_F(TextContainerTags, CopiesLeaveParentAndMemoryOnlyObjectsBehind) {
    OPtr<Group> group(NewGroup());
    OPtr<TextFormatter> block = Block();
    group->InsertElem(block.get(), kAppendIndex);
    OPtr<MString> cache = NewMString("cache");
    OPtr<MList> list = NewMList();
    list->Append(NewMString("x"));
    PutTagObject(block.get(), 21241, cache.get());  // memory only
    PutTagObject(block.get(), 7257, list.get());
    PutTagInt(block.get(), 7235, 3);
    OPtr<TextFormatter> copy(static_cast<TextFormatter*>(block->Duplicate(nullptr, nullptr, nullptr, nullptr)));
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(block->GetParent(), group.get());
    EXPECT_EQ(copy->TagState(21241), 0);
    EXPECT_EQ(GetTagObject(block.get(), 21241), cache.get());
    auto* listCopy = GetTagObject(copy.get(), 7257);
    ASSERT_NE(listCopy, nullptr);
    // The list is duplicated with the container, not shared, so a change to the copy's list can't
    // reach the original. The attribute list below is held to the same rule.
    EXPECT_NE(listCopy, list.get());
    EXPECT_EQ(GetTagInt(copy.get(), 7235), 3);
    EXPECT_NE(copy->GetAttrList(), block->GetAttrList());
}

TEST_F(TextContainerTags, CachedArtworkFollowsTheCacheSwitch) {
    OPtr<TextFormatter> block = Block();
    OPtr<MString> art = NewMString("art");
    for (bool keep : {true, false}) {
        // The object is stored anew in each pass because cloning with caches dropped removes it
        // from the source as well as from the copy. When caches are kept, both hold the very same
        // object.
        PutTagObject(block.get(), tag::kCachedObject, art.get());
        SetCloneDropsCaches(!keep);
        OPtr<Object> copy(block->Clone());
        SetCloneDropsCaches(true);
        EXPECT_EQ(GetTagObject(copy.get(), tag::kCachedObject), keep ? art.get() : nullptr) << keep;
        EXPECT_EQ(GetTagObject(block.get(), tag::kCachedObject), keep ? art.get() : nullptr) << keep;
    }
}

TEST_F(TextContainerTags, BoxesWidenAndShift) {
    OPtr<TextFormatter> block = Block();
    FixedRect geometric, visual, widened;
    block->GetBBox(0, &geometric);
    block->GetBBox(3, &visual);
    auto same = [](const FixedRect& a, const FixedRect& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    };
    ASSERT_TRUE(same(geometric, visual));  // no stroke on a text frame
    block->GetBBox(1, &widened);
    // The widening is one raw fixed-point step on each side, not F(1), so it is far smaller than a
    // whole unit.
    EXPECT_TRUE(same(widened, FixedRect{geometric.x0 - 1, geometric.y0 - 1, geometric.x1 + 1, geometric.y1 + 1}));
    // A pure translation moves the cached boxes without recomputing them.
    TransformRecord move;
    MtxSetTranslate(move.matrix, F(5), F(-7));
    // Shifting needs boxes that are already computed, which the GetBBox calls above have done. A
    // box of 0, 0, 60, 100 moved by 5 and -7 becomes 5, -7, 65, 93.
    ASSERT_TRUE(block->ShiftCachedBoxes(kPartWhole, move));
    EXPECT_TRUE(block->BoxesValid());
    FixedRect shifted;
    block->GetBBox(0, &shifted);
    EXPECT_TRUE(same(shifted, FixedRect{geometric.x0 + F(5), geometric.y0 - F(7), geometric.x1 + F(5), geometric.y1 - F(7)}));
    TransformRecord scale;
    MtxSetScale(scale.matrix, F(2), F(2));
    // A scale can't be applied by shifting, so the call returns false and marks the boxes invalid,
    // leaving them to be computed again.
    EXPECT_FALSE(block->ShiftCachedBoxes(kPartWhole, scale));
    EXPECT_FALSE(block->BoxesValid());
}

// Nine strings and the container, last so that its record is found by
// its counters.
OPtr<MList> Holder(Object* block) {
    // The container ends up at index 8, after the strings at 0 to 7. The read-back in the record
    // test fetches it by that index.
    OPtr<MList> list = NewMList();
    for (int i = 0; i < 8; ++i)
        list->Append(NewMString("s"));
    list->Append(block);
    return list;
}

TEST_F(TextContainerTags, RecordBeginsWithTheDictionaryCounters) {
    OPtr<TextFormatter> block = Block();
    PutTagInt(block.get(), 1627, 0x01020304);
    PutTagInt(block.get(), 23699, 5);  // memory only: not written
    const TagTableCounters before = block->DictCounters();
    OPtr<MList> root = Holder(block.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    // One entry fewer is written than the dictionary holds, because 23699 stays in memory.
    const int32_t stored = before.count - 1;
    // Element count, then count, saved count, capacity; the attribute list
    // (an owned reference), the parent (none), the user word, flags, index.
    testing::Bytes head;
    head.U16(static_cast<uint32_t>(before.capacity)).U16(static_cast<uint32_t>(before.count));
    head.U16(static_cast<uint32_t>(stored)).U16(static_cast<uint32_t>(before.capacity));
    // The four counters form an eight-byte pattern that locates the record. The offsets below
    // count from the byte after it: references at 0 and 2, the user word at 4, flags at 8, index
    // at 10, three references from 12, entries from 18.
    const auto at = std::search(table.records.begin(), table.records.end(), head.data.begin(), head.data.end());
    ASSERT_NE(at, table.records.end());
    const size_t offset = static_cast<size_t>(at - table.records.begin()) + head.Size();
    ASSERT_GT(LoadBE16(&table.records[offset]), 0);  // the attribute list's object number
    EXPECT_EQ(LoadBE16(&table.records[offset + 2]), 0);  // no parent
    EXPECT_EQ(LoadBE32(&table.records[offset + 4]), 0x01020304u);
    EXPECT_EQ(LoadBE16(&table.records[offset + 8]), 0);  // flags
    // Then the three owned references (transform: none; text; attribute set).
    EXPECT_EQ(LoadBE16(&table.records[offset + 12]), 0);
    EXPECT_GT(LoadBE16(&table.records[offset + 14]), 0);
    // Then the entries: id words in increasing order, none memory-only.
    size_t p = offset + 18;
    uint32_t last = 0;
    for (int32_t i = 0; i < stored; ++i) {
        const uint32_t idWord = LoadBE32(&table.records[p]);
        EXPECT_GT(idWord & 0xFFFF, last & 0xFFFF);
        // Bit 0x4000 of the id marks a memory-only tag: 23699 is 0x5C93 and has it, while 7249 is
        // 0x1C51 and doesn't.
        EXPECT_EQ(idWord & 0x4000, 0u);
        last = idWord;
        // Entries vary in length. After the four-byte id word comes a two-byte value if bit
        // 0x20000 is set, otherwise a four-byte one, so an entry takes 6 or 8 bytes.
        p += 4 + ((idWord & 0x20000) ? 2 : 4);
    }
    // Read back and written again: the same bytes.
    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* read = AsTextFormatter(static_cast<MList*>(back.get())->At(8));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->DictCounters().count, stored);
    EXPECT_EQ(GetTagInt(read, 1627), 0x01020304);
    EXPECT_EQ(read->TagState(23699), 0);
    ASSERT_NE(read->GetText(), nullptr);
    const std::vector<uint8_t> again = testing::WriteContainer("KVX5", back.get());
    // The equality is between the writing of the first read-back and the writing of a second
    // read-back made from it.
    EXPECT_EQ(testing::WriteContainer("KVX5", testing::ReadContainer("KVX5", again).get()), again);
}

}  // namespace
}  // namespace iw::text_container_tags_test
