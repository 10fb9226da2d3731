// Tag dictionaries and page records through a real write and read of a
// container, and the record of a dictionary against its layout.

#include <gtest/gtest.h>

#include <vector>

#include "Core/Object/ByteOrder.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/ContainerTestSupport.h"
#include "support/ContainerBytes.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::MemoryTestStream;

// Writes a small object graph to container bytes and checks both the stored record and what
// reading gives back. Holder puts the dictionary under test at a fixed place in a list, so the
// tests can find its record by counting back from the end of the records area. One test compares
// that record byte for byte and reads it again; the other overwrites single words of it and
// expects the read to fail.
class VDictFilingTest : public testing::FreshRuntimeTest {
protected:
    std::vector<uint8_t> Write(Object* root) { return testing::WriteContainer("KVX5", root); }
    OPtr<Object> Read(const std::vector<uint8_t>& bytes) { return testing::ReadContainer("KVX5", bytes); }
};

// Nine strings and the dictionary (last, so that its record ends the area).
OPtr<MList> Holder(Object* dict) {
    OPtr<MList> list = NewMList();
    for (int i = 0; i < 8; ++i)
        list->Append(NewMString("s"));
    // Goes in at index 8, where the reading test looks it up again.
    list->Append(dict);
    return list;
}

TEST_F(VDictFilingTest, MemoryOnlyTagsStayInMemory) {
    OPtr<VMpObj> page = NewVMpObj();
    OPtr<MString> name = NewMString("named");
    PutTagFixed(page.get(), 7220, 612 * kFixedOne);
    PutTagInt(page.get(), 7235, 11);
    PutTagObject(page.get(), 7249, name.get());
    PutTagInt(page.get(), 23699, 5);             // memory only
    PutTagObject(page.get(), 18049, name.get());  // memory only
    OPtr<MList> root = Holder(page.get());
    const std::vector<uint8_t> bytes = Write(root.get());
    const testing::ContainerTable t = testing::ReadContainerTable(bytes);
    // The dictionary's record: 25 allocated entries, count 5, saved 3,
    // capacity 25, then the three stored entries in id order.
    const uint32_t nameNumber = 9;  // the eight strings, then the name
    testing::Bytes expected;
    expected.U16(25).U16(5).U16(3).U16(25);
    // An integer or fixed entry takes eight bytes, id then value. The object entry takes six: its
    // id carries the 0x20000 flag and a two-byte object number follows.
    expected.U32(7220).U32(612u << 16).U32(7235).U32(11).U32(7249 | 0x20000).U16(nameNumber);
    // The 30 bytes taken off first follow the dictionary's record, two for each of the nine list
    // items among them. The expected record is 8 + 8 + 8 + 6 = 30 bytes too, so it starts 60 bytes
    // before the end.
    const size_t dictRecord = t.records.size() - (2 + 10 + 9 * 2) - expected.Size();
    EXPECT_EQ(std::vector<uint8_t>(t.records.begin() + static_cast<long>(dictRecord),
                                   t.records.begin() + static_cast<long>(dictRecord + expected.Size())),
              expected.data);
    OPtr<Object> back = Read(bytes);
    auto* backPage = ObjectCast<VMpObj>(static_cast<MList*>(back.get())->At(8));
    ASSERT_NE(backPage, nullptr);
    EXPECT_EQ(backPage->Count(), 3);
    EXPECT_EQ(GetTagFixed(backPage, 7220), 612 * kFixedOne);
    EXPECT_EQ(GetTagInt(backPage, 7235), 11);
    EXPECT_EQ(static_cast<MString*>(GetTagObject(backPage, 7249))->GetString(), "named");
    // A tag that was not stored reads back as state 0, not as a zero value.
    EXPECT_EQ(backPage->TagState(23699), 0);
    EXPECT_EQ(backPage->TagState(7235), 15);
}

TEST_F(VDictFilingTest, DamagedEntriesAreRefused) {
    OPtr<VDict> dict = NewVDict();
    PutTagInt(dict.get(), 7235, 1);
    PutTagInt(dict.get(), 7243, 2);
    OPtr<MList> root = Holder(dict.get());
    const std::vector<uint8_t> good = Write(root.get());
    const testing::ContainerTable t = testing::ReadContainerTable(good);
    // This offset counts from the start of the whole container, hence the added 12. The record is
    // an 8-byte head and two 8-byte entries.
    const size_t record = 12 + t.records.size() - (2 + 10 + 9 * 2) - (8 + 16);
    // Stops the test if the layout moves, since the patches below would then hit other bytes.
    ASSERT_EQ(LoadBE32(&good[record + 8]), 7235u);
    struct Case {
        const char* label;
        size_t offset;
        uint32_t value;
    };
    // Entry ids stand at record + 8 and record + 16, so writing 7235 over the second (7243) makes
    // a duplicate.
    const std::vector<Case> cases = {
        {"saved count beyond the storage", record + 4, 0x001A0019},  // saved 26 of 25
        {"ownership flag on an integer tag", record + 8, 7235 | 0x20000},
        {"repeated tag", record + 16, 7235},
        {"tag id 0", record + 8, 0},
    };
    // The unpatched bytes must read first, so that a failure below comes from the patch alone.
    EXPECT_EQ(CodeOf([&] { Read(good); }), 1);
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        StoreBE32(&bytes[c.offset], c.value);
        EXPECT_EQ(CodeOf([&] { Read(bytes); }), err::kBadData) << c.label;
    }
}

}  // namespace
}  // namespace iw
