/*
 * Exercises byte storage in single blobs and in lists of equal blocks, the streams that read and
 * write it, and date stamps and custom units. Values are written to a container in memory and read
 * back under three format magics, and a good container is then patched byte by byte to see that
 * broken sizes are refused. The patches depend on the exact record layout, so a change to the
 * written format or to the order of objects moves their offsets. The last test swaps the
 * process-wide locale services and must put the defaults back.
 */
#include "Core/Props/Data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Object/ByteOrder.h"
#include "Core/Object/DateTime.h"
#include "Core/Object/Filer.h"
#include "Core/Object/Locale.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "tests/Core/Object/ContainerTestSupport.h"
#include "support/ContainerBytes.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::MemoryTestStream;
using testing::Pattern;

class DataTest : public testing::FreshRuntimeTest {
protected:
    std::vector<uint8_t> Write(const char* magic, Object* root) { return testing::WriteContainer(magic, root); }
    OPtr<Object> Read(const char* magic, const std::vector<uint8_t>& bytes) {
        return testing::ReadContainer(magic, bytes);
    }
};

// Works for a single blob and for a block list alike, because both are read through the Blob
// functions. The length is the bytes in use, not the capacity.
std::vector<uint8_t> Contents(const Object* blob) {
    std::vector<uint8_t> out(static_cast<size_t>(BlobByteCount(blob)));
    BlobReadBytes(blob, 0, static_cast<int32_t>(out.size()), out.data());
    return out;
}

TEST_F(DataTest, DataBlobsAreCheckedAgainstTheirStorage) {
    OPtr<Data> d = NewData(10);
    // Storage grows in four-byte elements, so 10 bytes are rounded up to 12.
    EXPECT_EQ(d->Capacity(), 12);
    EXPECT_EQ(d->GetByteCount(), 0);
    d->WriteBytes(2, 4, "abcd");
    // The byte count is the end of the furthest write, 2 + 4 = 6, even though bytes 0 and 1 were
    // not written.
    EXPECT_EQ(d->GetByteCount(), 6);
    char out[4];
    d->ReadBytes(2, 4, out);
    EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    // The write would end at 10 + 4 = 14, past the capacity of 12. It is refused whole, and the
    // count checked below is still 6.
    EXPECT_EQ(CodeOf([&] { d->WriteBytes(10, 4, "wxyz"); }), err::kBadData);
    EXPECT_EQ(CodeOf([&] { d->ReadBytes(-1, 2, out); }), err::kBadData);
    EXPECT_EQ(d->GetByteCount(), 6);
    EXPECT_EQ(OPtr<Data>(NewData(kMaxDataBytes))->Capacity(), kMaxDataBytes);
    for (int32_t length : {65533, 65535, -1})
        EXPECT_EQ(CodeOf([&] { NewData(length); }), err::kBadData) << length;
}

TEST_F(DataTest, DataListsGrowInEqualBlocks) {
    OPtr<DataList> list = NewDataList(0);
    EXPECT_EQ(list->BlockCount(), 0);
    // The block size is settled before any block exists; the first byte written then brings in a
    // whole block.
    EXPECT_EQ(list->BlockSize(), kDataListBlockBytes);
    list->WriteBytes(0, 1, "x");
    EXPECT_EQ(list->BlockCount(), 1);
    const std::vector<uint8_t> bytes = Pattern(20000);
    OPtr<DataList> big = NewDataList(0);
    big->WriteBytes(0, 20000, bytes.data());
    // 20000 bytes need two blocks of 16384. The second keeps its full capacity although just 3616
    // of its bytes are used.
    EXPECT_EQ(big->BlockCount(), 2);
    EXPECT_EQ(big->BlockAt(0)->Capacity(), 16384);
    EXPECT_EQ(big->BlockAt(1)->Capacity(), 16384);
    EXPECT_EQ(big->GetByteCount(), 20000);
    uint8_t across[10];
    // Reads across the block border: bytes 16380 to 16383 come from the first block and the other
    // six from the second.
    big->ReadBytes(16380, 10, across);
    EXPECT_EQ(std::vector<uint8_t>(across, across + 10), std::vector<uint8_t>(bytes.begin() + 16380, bytes.begin() + 16390));
    // The limit is the storage, 2 * 16384 = 32768, and this read would end at 32770.
    EXPECT_EQ(CodeOf([&] { big->ReadBytes(32760, 10, across); }), err::kBadData);
    EXPECT_EQ(OPtr<DataList>(NewDataList(40000))->BlockCount(), 3);

    OPtr<DataList> five = NewDataList(0);
    five->WriteBytes(0, 5000, bytes.data());
    // Rechunk copies the contents into blocks of 2048, so 5000 bytes take three. A list that
    // already has that block size comes back as itself, as checked below.
    OPtr<DataList> old = five->Rechunk();
    EXPECT_EQ(old->BlockCount(), 3);
    EXPECT_EQ(old->BlockSize(), 2048);
    EXPECT_EQ(Contents(old.get()), Contents(five.get()));
    EXPECT_EQ(old->Rechunk(), old.get());

    OPtr<DataList> copy = static_cast<DataList*>(big->Clone());
    // A clone has blocks of its own, so writing to one list cannot change the other.
    EXPECT_NE(copy->BlockAt(0), big->BlockAt(0));
    EXPECT_EQ(Contents(copy.get()), bytes);
}

TEST_F(DataTest, ReadFromStreamAndDataStream) {
    const std::vector<uint8_t> bytes = Pattern(40000, 3);
    OPtr<MemoryTestStream> source = new MemoryTestStream(bytes);
    OPtr<DataList> list = NewDataList(0);
    // ReadFromStream opens and closes the source itself, so the caller must not open it first; the
    // two counters hold it to once each.
    list->ReadFromStream(source.get());
    EXPECT_EQ(source->opens, 1);
    EXPECT_EQ(source->closes, 1);
    EXPECT_EQ(Contents(list.get()), bytes);

    OPtr<DataStream> stream = NewDataStream(list.get());
    stream->Open(kStreamRead);
    EXPECT_EQ(stream->GetSize(), 40000);
    stream->Seek(39990);
    uint8_t tail[20];
    int32_t count = 20;
    // The count goes in as the bytes wanted and comes out as the bytes read. With 10 of 20 left,
    // the read gives 10 and returns false; the end is reported by the next read, which gets
    // nothing.
    EXPECT_FALSE(stream->Read(&count, tail));
    EXPECT_EQ(count, 10);
    count = 20;
    EXPECT_TRUE(stream->Read(&count, tail));
    EXPECT_EQ(count, 0);

    OPtr<Data> small = NewData(8);
    OPtr<DataStream> out = NewDataStream(small.get());
    out->Open(kStreamWrite);
    out->WriteBytes(6, "abcdef");
    EXPECT_EQ(small->GetByteCount(), 6);
    // The stream writes on from byte 6, so this would end at 12 in a blob of 8. A stream over a
    // fixed blob does not make it grow.
    EXPECT_EQ(CodeOf([&] { out->WriteBytes(6, "ghijkl"); }), err::kBadData);
}

TEST_F(DataTest, BlobsStampsAndUnitsRoundTripThroughTheContainer) {
    const std::vector<uint8_t> bytes = Pattern(20000, 5);
    for (const char* magic : {"KVX1", "KVX3", "KVX5"}) {
        OPtr<DataList> list = NewDataList(0);
        list->WriteBytes(0, 20000, bytes.data());
        OPtr<Data> data = NewData(7);
        data->WriteBytes(0, 7, "seven!!");
        OPtr<DateTime> stamp = NewObject<DateTime>();
        // The third number is the day of the week, so this is Thursday 29 February 2024.
        stamp->SetTime(SystemTime{2024, 2, 4, 29, 23, 59, 58});
        OPtr<UnitHandler> units = NewUnitHandler();
        CustomUnit unit;
        std::strcpy(unit.name, "stones");
        unit.num = 3 * kFixedOne;
        unit.den = kFixedOne;
        unit.word = 77;
        unit.base = kUnitMillimetres;
        unit.display = kUnitCentimetres;
        unit.flag = 2;
        units->SetCustomUnit(unit);
        units->SetOrigin(5, -6);
        units->SetGrid(3, 4);
        OPtr<MList> root = NewMList();
        // The order fixes the indices 0 to 3 by which the objects are fetched after reading.
        for (Object* o : std::vector<Object*>{list.get(), data.get(), stamp.get(), units.get()})
            root->Append(o);
        // The root, the list with its two blocks, the blob, the stamp and the units make seven;
        // three strings bring it to ten.
        for (int i = 0; i < 3; ++i)  // ten objects at least
            root->Append(NewMString("pad"));
        OPtr<Object> back = Read(magic, Write(magic, root.get()));
        auto* l = static_cast<MList*>(back.get());
        auto* backList = ObjectCast<DataList>(l->At(0));
        ASSERT_NE(backList, nullptr);
        EXPECT_EQ(backList->BlockCount(), 2) << magic;
        EXPECT_EQ(Contents(backList), bytes) << magic;
        auto* backData = ObjectCast<Data>(l->At(1));
        // ObjectCast gives null for an object of another class, so each result is asserted before
        // it is used.
        ASSERT_NE(backData, nullptr);
        EXPECT_EQ(Contents(backData), (std::vector<uint8_t>{'s', 'e', 'v', 'e', 'n', '!', '!'})) << magic;
        auto* backStamp = ObjectCast<DateTime>(l->At(2));
        ASSERT_NE(backStamp, nullptr);
        EXPECT_EQ(backStamp->GetTime(), stamp->GetTime()) << magic;
        auto* backUnits = ObjectCast<UnitHandler>(l->At(3));
        ASSERT_NE(backUnits, nullptr);
        CustomUnit got;
        backUnits->GetCustomUnit(&got);
        // No other call here chooses a unit, so setting the custom unit also has to make it the
        // current one.
        EXPECT_EQ(backUnits->GetUnits(), kUnitCustom);
        EXPECT_STREQ(got.name, "stones");
        EXPECT_EQ(got.num, unit.num);
        EXPECT_EQ(got.word, 77);
        EXPECT_EQ(got.base, kUnitMillimetres);
        EXPECT_EQ(got.display, kUnitCentimetres);
        EXPECT_EQ(got.flag, 2);
        EXPECT_EQ(backUnits->GetOriginX(), 5);
        EXPECT_EQ(backUnits->GetOriginY(), -6);
        // The grid is kept as a fraction, and 3 over 4 reads as 0.75.
        EXPECT_DOUBLE_EQ(backUnits->GridAsDouble(), 0.75);
    }
}

TEST_F(DataTest, UnequalOrOverfullBlocksAreRefused) {
    // Three blocks of 8 bytes; the second one's record is shrunk to 4 bytes.
    OPtr<DataList> list = NewDataList(0);
    // Twenty bytes in blocks of 8 make three blocks, 24 bytes of storage with the last one half
    // used.
    list->Grow(20, 8);
    list->WriteBytes(0, 20, Pattern(20).data());
    OPtr<MList> root = NewMList();
    root->Append(list.get());
    for (int i = 0; i < 8; ++i)
        root->Append(NewMString("p"));
    const std::vector<uint8_t> good = Write("KVX5", root.get());
    // The untouched container has to load, so that the refusals below can be put down to the
    // patches alone.
    EXPECT_EQ(CodeOf([&] { Read("KVX5", good); }), 1);
    std::vector<uint8_t> unequal = good;
    // Records start at byte 12, and each block's record takes 14 bytes: two of head, four of size
    // and eight of data. The second therefore starts at 26, with its element count at 27.
    ASSERT_EQ(unequal[26 + 1], 2);  // the second block: two elements
    unequal[27] = 1;
    // The size is zeroed so that it still fits the shrunken storage; otherwise the block could be
    // refused for being overfull and not for being unequal.
    unequal[28] = unequal[29] = unequal[30] = unequal[31] = 0;
    // Data starts at byte 32, so this cuts the second element, bytes 36 to 39. The length at byte
    // 8 then drops by the same four, which keeps the container consistent.
    unequal.erase(unequal.begin() + 36, unequal.begin() + 40);
    StoreBE32(&unequal[8], LoadBE32(&unequal[8]) - 4);
    EXPECT_EQ(CodeOf([&] { Read("KVX5", unequal); }), err::kBadData);
    // A list whose size passes its blocks.
    std::vector<uint8_t> overfull = good;
    // The list's record follows its three blocks, at byte 12 + 42 = 54.
    const size_t listRecord = 12 + 3 * 14;
    ASSERT_EQ(overfull[listRecord + 1], 3);
    // The size is big-endian after the two head bytes, so its lowest byte is the fourth one, at
    // 59.
    overfull[listRecord + 2 + 3] = 30;  // size 30 > 24
    EXPECT_EQ(CodeOf([&] { Read("KVX5", overfull); }), err::kBadData);
    // A blob whose size passes its storage.
    std::vector<uint8_t> blob = good;
    // The same byte in the first block's record, at 17: a size of 9 against 8 bytes of storage.
    blob[12 + 2 + 3] = 9;
    EXPECT_EQ(CodeOf([&] { Read("KVX5", blob); }), err::kBadData);
}

TEST_F(DataTest, StampsFormatInLocalTime) {
    OPtr<DateTime> stamp = NewDateTime();
    // A new stamp takes the current time, so the machine's clock has to be set to 2024 or later.
    EXPECT_GE(stamp->GetTime().year, 2024);
    stamp->SetTime(SystemTime{2001, 12, 1, 31, 23, 30, 5});
    LocaleServices plus2;
    plus2.utcToLocal = [](const SystemTime& utc, SystemTime* local) {
        *local = utc;
        // The hour wraps without carrying into the day: 23 + 2 gives 1, and the text expected
        // below still says the 31st.
        local->hour = static_cast<int16_t>((utc.hour + 2) % 24);
        return true;
    };
    plus2.dateTimeText = [](const SystemTime& t) {
        return std::to_string(t.day) + "." + std::to_string(t.month) + ". " + std::to_string(t.hour) + ":" +
               std::to_string(t.minute);
    };
    SetLocaleServices(plus2);
    EXPECT_EQ(stamp->Format(), "31.12. 1:30");
    char small[6];
    // Six bytes hold five characters and the closing zero, so the text is cut off after "31.12".
    stamp->Format(small, sizeof small);
    EXPECT_STREQ(small, "31.12");
    // The services are global, so the defaults are put back for the checks below and for later
    // tests.
    SetLocaleServices(LocaleServices{});
    // The C locale's form: "MM/DD/YY HH:MM:SS".
    const std::string text = stamp->Format();
    ASSERT_EQ(text.size(), 17u) << text;
    for (size_t i = 0; i < text.size(); ++i) {
        // Here '9' stands for any digit. Checking the shape alone keeps the test independent of
        // the machine's time zone.
        const char expected = i == 2 || i == 5 ? '/' : i == 8 ? ' ' : i == 11 || i == 14 ? ':' : '9';
        if (expected == '9')
            EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
        else
            EXPECT_EQ(text[i], expected) << text;
    }
}

}  // namespace
}  // namespace iw
