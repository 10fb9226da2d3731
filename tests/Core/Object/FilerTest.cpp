/*
 * Writes object graphs into containers, reads them back, and compares both with byte layouts built
 * by hand. A container has a 12-byte header with the offset of its table, then the objects'
 * records, then the table with classes, object class ids and filter name. Most tests start from
 * one known container of nine strings and a list, change chosen bytes and expect a certain error
 * code. The substitute tests hook into the filer to replace objects on the way. The field tests
 * skip the container and drive single values through a wrapper, which takes an active transfer
 * scope and a flush before the stream holds the bytes.
 */
#include "Core/Object/Filer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/UString.h"
#include "ContainerTestSupport.h"
#include "support/ContainerBytes.h"

namespace iw {
namespace {

using testing::Bytes;
using testing::CodeOf;
using testing::MemoryTestStream;

class FilerTest : public testing::FreshRuntimeTest {
protected:
    std::vector<uint8_t> WriteWith(const char* magic, Object* root) { return testing::WriteContainer(magic, root); }
    OPtr<Object> ReadWith(const char* magic, const std::vector<uint8_t>& bytes) {
        return testing::ReadContainer(magic, bytes);
    }
    // Gives 1 when the read succeeds. The graph that was read is released at once, so damaged data
    // that could form cycles goes through ReadCodeEmptying instead.
    int32_t ReadCode(const char* magic, const std::vector<uint8_t>& bytes) {
        return CodeOf([&] { ReadWith(magic, bytes); });
    }
};

// A list of n one-letter strings "a", "b", ...
OPtr<MList> LetterList(int n) {
    // With n = 9 the graph has ten objects counting the list, the fewest that a container may
    // hold.
    OPtr<MList> list = NewMList();
    for (int i = 0; i < n; ++i)
        list->Append(NewMString(std::string(1, static_cast<char>('a' + i))));
    return list;
}

std::vector<std::string> Texts(Object* root) {
    std::vector<std::string> out;
    // For an object that is not a list the cast gives null, the loop condition tests that first,
    // and the result is empty. The entries are taken to be strings.
    auto* list = ObjectCast<MList>(root);
    for (int32_t i = 0; list && i < list->Count(); ++i)
        out.push_back(ObjectCast<MString>(list->At(i))->GetString());
    return out;
}

// The expected container of LetterList(9) in version 5, written out from
// the layout.
std::vector<uint8_t> ExpectedLetterContainer() {
    Bytes b;
    // The four magic bytes are followed by their complements. The table offset 114 is the sum of
    // 12 header bytes, nine string records of 8 bytes and a list record of 30.
    b.Raw("KVX5").U8(~'K' & 0xFF).U8(~'V' & 0xFF).U8(~'X' & 0xFF).U8(~'5' & 0xFF).U32(114);
    for (int i = 0; i < 9; ++i)  // MString: 1 element, length 1, 4 bytes
        b.U16(1).U16(1).U8('a' + i).U8(0).U8(0).U8(0);
    b.U16(10).U16(9).U16(10).U16(0).U16(0).U16(272);  // MList: capacity, counters, element class
    // References count from 1 in the order of the records: the strings are 1 to 9 and the list,
    // written after what it refers to, is 10. With six shorts before them they lie at offsets 96
    // to 113.
    for (int i = 1; i <= 9; ++i)
        b.U16(i);
    // Ties the layout to the offset promised in the header: the table must begin exactly here.
    EXPECT_EQ(b.Size(), 114u);
    // The number of classes, then the highest class id in the table.
    b.U16(3).U16(243);  // Fileable, then MList and MString (depth, then id)
    b.U16(143).Text("Fileable").U16(234).Text("MList").U16(243).Text("MString");
    // The number of objects in four bytes, followed by one class id for each in record order, the
    // root last.
    b.U32(10);
    for (int i = 0; i < 9; ++i)
        b.U16(243);
    // After the root's class id come the empty filter name, a single zero byte, and the end mark.
    // Other tests rely on these last two taking exactly five bytes.
    b.U16(234).Text("").U32(0xFFFFFFFF);
    return b.data;
}

// Compares with bytes built independently. A round trip alone would not notice a mistake that
// writer and reader share.
TEST_F(FilerTest, ContainerLayoutIsByteExact) {
    OPtr<MList> root = LetterList(9);
    CPtr<Filer> filer = new Filer();
    filer->SetMagic("KVX5");
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    filer->Write(root.get(), stream.get());
    EXPECT_EQ(stream->bytes, ExpectedLetterContainer());
    EXPECT_EQ(stream->position, 12);  // left after the header
}

TEST_F(FilerTest, WrittenContainerReadsBackEqual) {
    OPtr<MList> root = LetterList(9);
    const std::vector<uint8_t> bytes = WriteWith("KVX5", root.get());
    OPtr<Object> back = ReadWith("KVX5", bytes);
    EXPECT_EQ(Texts(back.get()), Texts(root.get()));
    EXPECT_EQ(static_cast<MList*>(back.get())->GetElemClass(), classid::kObject);
    // The reader has given up its own references, so the caller's OPtr is the sole owner.
    EXPECT_EQ(back->GetRefCount(), 1);
    // Writing is deterministic.
    EXPECT_EQ(WriteWith("KVX5", back.get()), bytes);
}

TEST_F(FilerTest, OlderGenerationsListParentsSignaturesAndSpareSlots) {
    OPtr<MList> root = LetterList(9);
    const std::vector<uint8_t> bytes = WriteWith("KVX2", root.get());
    // Taken apart by the test support's own parser, so the table is judged without the reader
    // under test.
    const testing::ContainerTable t = testing::ReadContainerTable(bytes);
    EXPECT_EQ(t.version, 2);
    EXPECT_TRUE(t.filterName.empty());
    ASSERT_EQ(t.classes.size(), 3u);
    EXPECT_EQ(t.classes[0].name, "Fileable");
    EXPECT_EQ(t.classes[0].parent, 272);
    EXPECT_EQ(t.classes[0].fieldSignature, "##");
    EXPECT_FALSE(t.classes[0].hasElems);
    EXPECT_EQ(t.classes[1].name, "MList");
    EXPECT_EQ(t.classes[1].parent, 143);
    EXPECT_EQ(t.classes[1].fieldSignature, "ssss^##");
    EXPECT_TRUE(t.classes[1].hasElems);
    EXPECT_EQ(t.classes[1].elemSignature, "@");
    EXPECT_EQ(t.endMark, 0xFFFFFFFFu);
    // The end mark is the last thing in the container, with nothing after it.
    EXPECT_EQ(t.tableEnd, bytes.size());
    // The list's record carries ten references: nine entries and the spare
    // slot as 0.
    const size_t listRecord = t.records.size() - (2 + 10 + 10 * 2);
    EXPECT_EQ(t.records[t.records.size() - 2], 0);
    EXPECT_EQ(t.records[t.records.size() - 1], 0);
    // The list's record is 32 bytes here: two for the capacity, ten for the other counters and the
    // element class, twenty for ten references. Finding the capacity at its start confirms the
    // count from the end. Version 5 needs 30, since it leaves the spare slot out.
    EXPECT_EQ(t.records[listRecord + 1], 10);
    EXPECT_EQ(Texts(ReadWith("KVX2", bytes).get()), Texts(root.get()));
}

TEST_F(FilerTest, DamagedHeadersAndTablesAreRefused) {
    // Offsets used from the front: 0 to 3 hold the magic, 4 to 7 its complements, 8 to 11 the
    // table offset. The first string's record starts at 12, the list's at 84, the table at 114.
    const std::vector<uint8_t> good = ExpectedLetterContainer();
    struct Case {
        const char* label;
        std::function<void(std::vector<uint8_t>&)> damage;
        int32_t code;
    };
    // Overwrites a class name in place. Both texts must have the same length, as MString and
    // MStream do, or the fields behind them would shift. The search starts at the table.
    const auto putText = [](std::vector<uint8_t>& b, const char* from, const char* to) {
        auto it = std::search(b.begin() + 114, b.end(), from, from + std::strlen(from));
        ASSERT_NE(it, b.end());
        std::copy(to, to + std::strlen(to), it);
    };
    // Counted from the end, the object count lies at -29 to -26 and the root's class id at -7 and
    // -6. Writing 0x03 at -27 turns ten objects into 778, and 0x10 at -29 gives over 268 million.
    // In the string's record 9 is more than its four bytes of storage, and in the list's 11 is
    // more than its capacity of 10.
    const std::vector<Case> cases = {
        {"bad complement", [](auto& b) { b[7] ^= 1; }, err::kBadData},
        {"another generation", [](auto& b) { b[3] = '3'; b[7] = static_cast<uint8_t>(~'3'); }, err::kWrongGeneration},
        {"foreign magic", [](auto& b) {
             // The complements are changed along with the magic. The header then agrees with
             // itself, and the reader gets as far as comparing generations instead of stopping at
             // a bad complement.
             const char iw31[] = "IW31";
             for (int i = 0; i < 4; ++i) {
                 b[static_cast<size_t>(i)] = static_cast<uint8_t>(iw31[i]);
                 b[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(~iw31[i]);
             }
         }, err::kWrongGeneration},
        {"table beyond the end", [](auto& b) { b[10] = 0x7F; }, err::kBadData},
        {"table offset inside the header", [](auto& b) { b[11] = 4; }, err::kBadData},
        {"unknown class name", [&](auto& b) { putText(b, "MString", "MStrinx"); }, err::kBadData},
        {"class that is not persistent", [&](auto& b) { putText(b, "MString", "MStream"); }, err::kBadData},
        {"class id above the highest", [](auto& b) { b[114 + 3] = 100; }, err::kBadData},
        {"object of an unlisted class", [](auto& b) { b[b.size() - 7] = 0; b[b.size() - 6] = 99; }, err::kBadData},
        {"more objects than the data holds", [](auto& b) { b[b.size() - 27] = 0x03; }, err::kBadData},
        {"more objects than a container holds", [](auto& b) { b[b.size() - 29] = 0x10; }, err::kBadData},
        {"truncated table", [](auto& b) { b.erase(b.end() - 10, b.end()); }, err::kBadData},
        {"records longer than the object area", [](auto& b) {
             // Takes out the list's last reference and moves the table offset to match, so the
             // table is still found. The list's record then needs 30 bytes where 28 are left
             // before the table.
             b.erase(b.begin() + 112, b.begin() + 114);
             b[11] = 112;
         }, err::kBadData},
        {"string longer than its storage", [](auto& b) { b[12 + 3] = 9; }, err::kBadData},
        {"list counters disagree", [](auto& b) { b[84 + 3] = 11; }, err::kBadData},
    };
    // The undamaged container has to read, or the refusals below would prove nothing.
    EXPECT_EQ(ReadCode("KVX5", good), 1);
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one damage from adding to the next.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_EQ(ReadCode("KVX5", bytes), c.code) << c.label;
    }
}

TEST_F(FilerTest, OnlyFiltersAreMadeFromTheFilterName) {
    // The plain container with another name in its filter field: names of
    // other classes and unknown names are ignored, a filter that passes its
    // data through reads the plain records.
    for (const char* name : {"MList", "NoSuchClass", "ByteSwapFilter", "MFileStream"}) {
        std::vector<uint8_t> bytes = ExpectedLetterContainer();
        // The last five bytes are the empty name's zero byte and the end mark. Inserting in front
        // of them turns that zero byte into the end of the new name. The table offset stays right
        // because the table lies behind the records.
        bytes.insert(bytes.end() - 5, name, name + std::strlen(name));
        // Counts live objects around the read, so that an object made from the name by mistake and
        // left behind would show.
        const size_t liveBefore = Runtime::Get().LiveObjectCount();
        OPtr<Object> back = ReadWith("KVX5", bytes);
        EXPECT_EQ(Texts(back.get()).size(), 9u) << name;
        // The graph itself consists of live objects and has to go before the count is compared.
        back.reset();
        EXPECT_EQ(Runtime::Get().LiveObjectCount(), liveBefore) << name;
    }
}

TEST_F(FilerTest, FewerThanTenObjectsAreRefused) {
    // The reader refuses a table of nine objects: the letter container with
    // one string's class id taken out of its table.
    std::vector<uint8_t> bytes = ExpectedLetterContainer();
    // Backwards from the end: four bytes of end mark, one of empty filter name, ten class ids of
    // two bytes. The object count ends directly before them.
    const size_t ids = bytes.size() - 4 - 1 - 2 * 10;
    ASSERT_EQ(bytes[ids - 1], 10);  // the low byte of N
    bytes[ids - 1] = 9;
    // Drops the first id, a string's, which leaves eight strings and the list.
    bytes.erase(bytes.begin() + static_cast<long>(ids), bytes.begin() + static_cast<long>(ids) + 2);
    // The table still parses by itself, so its form is intact and it simply lists nine objects.
    EXPECT_EQ(testing::ReadContainerTable(bytes).objectClassIds.size(), 9u);
    EXPECT_EQ(ReadCode("KVX5", bytes), err::kBadData);
    // So the writer refuses such a graph (a list of eight strings) instead of
    // writing a container that cannot be read, and writes nothing.
    for (const char* magic : {"KVX1", "KVX3", "KVX5"}) {
        // Eight strings and the list are nine objects, one too few.
        OPtr<MList> root = LetterList(8);
        CPtr<Filer> filer = new Filer();
        filer->SetMagic(magic);
        OPtr<MemoryTestStream> stream = new MemoryTestStream();
        EXPECT_EQ(CodeOf([&] { filer->Write(root.get(), stream.get()); }), err::kWriteFailed) << magic;
        // The refusal has to come before the first byte goes out, so the objects are counted ahead
        // of the writing. A caller's stream is left as it was.
        EXPECT_TRUE(stream->bytes.empty()) << magic;
        // Ten objects are written and read back.
        root->Append(NewMString("i"));
        EXPECT_EQ(Texts(ReadWith(magic, WriteWith(magic, root.get())).get()).size(), 9u) << magic;
    }
}

TEST_F(FilerTest, ReferencesBeyondTheObjectCountAreRefused) {
    // The list's first reference (object 1, at offset 96) renumbered.
    struct Case {
        const char* label;
        uint16_t first;
        uint16_t second;  // long form only
        int32_t code;
    };
    // Ten objects make 11 the first number out of range. First words up to 65280 are the number
    // itself. Higher ones begin a four-byte form: 0xFFFF with 0x0000 stands for 130816, and 0xFF01
    // with 0x0000 for 16776960, the largest number that can be written.
    const Case cases[] = {
        {"one beyond the count", 11, 0, err::kBadData},
        {"the highest short number", 65280, 0, err::kBadData},
        {"a long number", 0xFFFF, 0x0000, err::kBadData},
        {"the highest long number", 0xFF01, 0x0000, err::kBadData},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = ExpectedLetterContainer();
        // High byte first, as in the rest of the container.
        bytes[96] = static_cast<uint8_t>(c.first >> 8);
        bytes[97] = static_cast<uint8_t>(c.first);
        if (c.first > 65280) {
            // The long form takes the next reference's two bytes as its second word.
            bytes[98] = static_cast<uint8_t>(c.second >> 8);
            bytes[99] = static_cast<uint8_t>(c.second);
        }
        EXPECT_EQ(ReadCode("KVX5", bytes), c.code) << c.label;
    }
}

// The letter container with its object area compressed by zlib at the level
// given (0 stores the records in stored blocks), the table naming
// "FlateDecode"; extra bytes are compressed after the records.
std::vector<uint8_t> CompressedLetterContainer(int level, const std::vector<uint8_t>& extra = {}) {
    const std::vector<uint8_t> plain = ExpectedLetterContainer();
    // The 102 bytes between header and table.
    std::vector<uint8_t> records(plain.begin() + 12, plain.begin() + 114);
    records.insert(records.end(), extra.begin(), extra.end());
    // compressBound gives the largest size the result can have, so compress2 does not run out of
    // room. The variable is overwritten with the real length, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(records.size()));
    std::vector<uint8_t> area(size);
    EXPECT_EQ(compress2(area.data(), &size, records.data(), static_cast<uLong>(records.size()), level), Z_OK);
    area.resize(size);
    Bytes b;
    // Magic and complements are taken over, but the table offset is worked out anew because the
    // compressed area has another length.
    b.Raw(std::vector<uint8_t>(plain.begin(), plain.begin() + 8)).U32(static_cast<uint32_t>(12 + area.size()));
    b.Raw(area);
    // The old table without its last five bytes, the empty filter name and the end mark, which are
    // then written again with the filter's name.
    b.Raw(std::vector<uint8_t>(plain.begin() + 114, plain.end() - 5)).Text("FlateDecode").U32(0xFFFFFFFF);
    return b.data;
}

// Replaces the object area of a container by another and moves T.
std::vector<uint8_t> LetterContainerWithArea(const std::vector<uint8_t>& container, const std::vector<uint8_t>& area) {
    // The offset is read from the container, since it is 114 only for the plain one.
    const testing::ContainerTable t = testing::ReadContainerTable(container);
    std::vector<uint8_t> out(container.begin(), container.begin() + 8);
    Bytes b;
    b.U32(static_cast<uint32_t>(12 + area.size())).Raw(area);
    out.insert(out.end(), b.data.begin(), b.data.end());
    // The table is copied unchanged. It can move because the header's offset is the way to find
    // it.
    out.insert(out.end(), container.begin() + t.tableOffset, container.end());
    return out;
}

TEST_F(FilerTest, CompressedObjectAreasMustEndWhole) {
    // Level 0 keeps the records uncompressed in stored blocks and level 9 compresses them, so the
    // decoder is taken through different kinds of block.
    for (int level : {0, 9}) {
        const std::vector<uint8_t> good = CompressedLetterContainer(level);
        const testing::ContainerTable t = testing::ReadContainerTable(good);
        const std::vector<uint8_t> area(good.begin() + 12, good.begin() + t.tableOffset);
        EXPECT_EQ(Texts(ReadWith("KVX5", good).get()), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
        struct Case {
            const char* label;
            std::vector<uint8_t> bytes;
        };
        // A zlib stream ends with a four-byte Adler-32 checksum. The first variant flips a bit in
        // it, the second leaves it out, and the third cuts six bytes, so two bytes of the
        // compressed data go as well.
        std::vector<uint8_t> wrongSum = area;
        wrongSum.back() ^= 0x01;
        std::vector<uint8_t> noSum(area.begin(), area.end() - 4);
        std::vector<uint8_t> cut(area.begin(), area.end() - 6);
        // In the last row the stream is valid, checksum included, but decodes to 106 bytes where
        // the records take 102. Bytes left over are refused just like missing ones.
        const Case cases[] = {
            {"wrong Adler-32", LetterContainerWithArea(good, wrongSum)},
            {"checksum missing: the decoder must not read on into the table", LetterContainerWithArea(good, noSum)},
            {"stream cut short", LetterContainerWithArea(good, cut)},
            {"more data than the records take", CompressedLetterContainer(level, {0, 0, 0, 0})},
        };
        for (const Case& c : cases)
            EXPECT_EQ(ReadCode("KVX5", c.bytes), err::kBadData) << "level " << level << ": " << c.label;
    }
    // A letter changed inside a stored block decodes without a zlib error
    // until the checksum: refused all the same.
    std::vector<uint8_t> stored = CompressedLetterContainer(0);
    const std::vector<uint8_t> plain = ExpectedLetterContainer();
    // Comes to offset 23. The assertion below confirms the arithmetic before the byte is changed.
    const size_t letter = 12 + 2 + 5 + (16 - 12);  // zlib header, stored-block header, first record's letter
    ASSERT_EQ(stored[letter], 'a');
    stored[letter] = 'z';
    EXPECT_EQ(ReadCode("KVX5", stored), err::kBadData);
}

// A filer that keeps every object it read, so that cycles formed by damaged
// data can be taken apart after the read.
class LetterKeepingFiler : public Filer {
public:
    // Takes a reference to the object as read and then passes on the base class's answer, so the
    // read itself runs as in a plain Filer.
    Object* ReadSubstitute(Object* object, bool* keep) override {
        made.emplace_back(object);
        return Filer::ReadSubstitute(object, keep);
    }
    std::vector<OPtr<Object>> made;
};

// The code reading bytes raises (1 for none); every object made is emptied
// afterwards.
int32_t ReadCodeEmptying(const std::vector<uint8_t>& bytes) {
    CPtr<LetterKeepingFiler> filer = new LetterKeepingFiler();
    filer->SetMagic("KVX5");
    OPtr<MemoryTestStream> stream = new MemoryTestStream(bytes);
    // Stays 1 if nothing is raised, the same convention as CodeOf.
    int32_t code = 1;
    try {
        filer->Read(stream.get());
    } catch (const ExceptionRec& e) {
        code = e.code();
        // After a failed read the filer's slots can still hold objects, including ones that had
        // not come to ReadSubstitute. They are collected too. An object found both ways is merely
        // emptied twice.
        for (int32_t i = 0; i < filer->GetObjectCount(); ++i) {
            Object* object = nullptr;
            filer->GetSlot(i, nullptr, &object);
            if (object)
                filer->made.emplace_back(object);
        }
    }
    for (OPtr<Object>& object : filer->made) {
        OPtr<Object> fresh = NewObjectByClassId(object->GetClassId());
        // Swapping with a new object of the same class moves the references into the new one,
        // which drops them at the end of the pass. That opens any cycle, and the vector keeps the
        // objects themselves alive until the loop is done.
        object->Swap(*fresh);
    }
    return code;
}

TEST_F(FilerTest, DamageAnywhereInACompressedAreaIsRefusedUnlessZlibDecodesTheSameRecords) {
    // Seeded byte changes in the compressed area. zlib itself is the oracle:
    // only when it decodes the changed area to exactly the original records
    // (a change in bits it ignores) may the container be read.
    const std::vector<uint8_t> plain = ExpectedLetterContainer();
    const std::vector<uint8_t> records(plain.begin() + 12, plain.begin() + 114);
    // The fixed seed repeats the same damage on each run, so the level and round in a failure
    // message are enough to find it again.
    std::mt19937 random(1817);
    int refused = 0;
    for (int level : {0, 1, 9}) {
        const std::vector<uint8_t> good = CompressedLetterContainer(level);
        const size_t areaEnd = testing::ReadContainerTable(good).tableOffset;
        for (int round = 0; round < 400; ++round) {
            std::vector<uint8_t> bytes = good;
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < changes; ++k) {
                // Positions run from the end of the header to the start of the table. Both of
                // those stay intact, and a refusal must come from the compressed area.
                const size_t at = 12 + random() % (areaEnd - 12);
                // XOR with 1 to 255 changes the byte for certain. Two changes in one round can
                // still hit the same place and cancel out, which the comparison with zlib's result
                // accounts for.
                bytes[at] = static_cast<uint8_t>(bytes[at] ^ (1 + random() % 255));
            }
            // The 64 spare bytes let a damaged stream decode to somewhat more than the records. It
            // then shows as different content and not as a lack of room.
            std::vector<uint8_t> decoded(records.size() + 64);
            uLongf decodedSize = static_cast<uLongf>(decoded.size());
            // Tells zlib how much input there is, so it stops where the table begins. On return it
            // holds the amount consumed.
            uLong used = static_cast<uLong>(areaEnd - 12);
            const int status = uncompress2(decoded.data(), &decodedSize, bytes.data() + 12, &used);
            decoded.resize(decodedSize);
            // Success alone is not enough: the decoded bytes must also equal the original records,
            // in length and content.
            const bool same = status == Z_OK && decoded == records;
            const int32_t code = ReadCodeEmptying(bytes);
            if (same) {
                EXPECT_EQ(code, 1) << "level " << level << " round " << round;
            } else if (status != Z_OK) {
                EXPECT_EQ(code, err::kBadData) << "level " << level << " round " << round;
                ++refused;
            }
        }
    }
    // There are 1200 rounds, 400 at each of three levels. More than 1000 must end in a refusal, so
    // the test cannot pass on changes that happen to be harmless.
    EXPECT_GT(refused, 1000);
}

TEST_F(FilerTest, CyclesAreWrittenOncePerObject) {
    // a holds b and eight strings; b holds a.
    OPtr<MList> a = LetterList(8);
    OPtr<MList> b = NewMList();
    a->Append(b.get());
    b->Append(a.get());
    const std::vector<uint8_t> bytes = WriteWith("KVX5", a.get());
    // The two lists hold each other, so letting go of both owners would not free them. Emptying
    // one opens the cycle.
    a->RemoveAll();
    const testing::ContainerTable t = testing::ReadContainerTable(bytes);
    // The two lists and eight strings. The first list is both the root and an entry of the second,
    // yet it is listed once.
    ASSERT_EQ(t.objectClassIds.size(), 10u);
    OPtr<Object> back = ReadWith("KVX5", bytes);
    auto* backA = static_cast<MList*>(back.get());
    ASSERT_EQ(backA->Count(), 9);
    // The eight letters take the places 0 to 7, which puts the second list at 8.
    auto* backB = ObjectCast<MList>(backA->At(8));
    ASSERT_NE(backB, nullptr);
    EXPECT_EQ(backB->At(0), backA);  // the reference to the root resolves
    // The graph read back has the same cycle and needs opening before its owner goes.
    backB->RemoveAll();
}

TEST_F(FilerTest, ReferenceToSomethingNotPersistentWritesAllThenRaises60) {
    OPtr<MList> root = LetterList(9);
    OPtr<MFile> file = NewMFile("x", nullptr);
    // Entries from index 4 on move up by one, so the list has ten entries with the file among
    // them.
    root->InsertAt(4, file.get());
    CPtr<Filer> filer = new Filer();
    filer->SetMagic("KVX5");
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    // The exception comes after the container has gone out whole. A caller that catches it has
    // both an error to report and usable bytes in the stream.
    EXPECT_EQ(CodeOf([&] { filer->Write(root.get(), stream.get()); }), err::kNotPersistable);
    EXPECT_EQ(root->At(4), nullptr);  // the member was cleared
    // The list's reference to the file was released when its entry was cleared.
    EXPECT_EQ(file->GetRefCount(), 1);
    // The container is complete and readable: the reference reads as null.
    OPtr<Object> back = ReadWith("KVX5", stream->bytes);
    auto* list = static_cast<MList*>(back.get());
    ASSERT_EQ(list->Count(), 10);
    EXPECT_EQ(list->At(4), nullptr);
    EXPECT_FALSE(filer->GetErrorFlag());
    // Nothing stays linked: the next write of the same graph succeeds.
    EXPECT_EQ(CodeOf([&] { filer->Write(root.get(), stream.get()); }), 1);
}

TEST_F(FilerTest, WriteWithoutRootRaises4) {
    CPtr<Filer> filer = new Filer();
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    EXPECT_EQ(CodeOf([&] { filer->Write(nullptr, stream.get()); }), err::kBadData);
}

TEST_F(FilerTest, RedrawQueueingIsOffDuringTransfersAndRestored) {
    EXPECT_TRUE(IsRedrawQueueing());
    OPtr<MList> root = LetterList(9);
    const std::vector<uint8_t> bytes = WriteWith("KVX5", root.get());
    EXPECT_TRUE(IsRedrawQueueing());
    // Turned off beforehand to show that a read brings back the setting it found and does not
    // simply switch queueing on.
    SetRedrawQueueing(false);
    ReadWith("KVX5", bytes);
    EXPECT_FALSE(IsRedrawQueueing());
    // A read that ends in an exception has to restore the setting as well.
    EXPECT_EQ(ReadCode("KVX4", bytes), err::kWrongGeneration);
    // The call returns the previous setting, so false shows that the failed read left it off. It
    // also turns queueing on again for the tests that follow.
    EXPECT_FALSE(SetRedrawQueueing(true));
}

// A filer whose substitutes are the tests' own.
class SubstitutingFiler : public Filer {
public:
    std::function<Object*(Object*)> onWrite;
    std::function<Object*(Object*, bool*)> onRead;
    Object* WriteSubstitute(Object* object) override {
        // Without a callback the object stands for itself. A null answer drops the object from the
        // container.
        Object* result = onWrite ? onWrite(object) : object;
        // An overriding filer has to register its answer itself, also when it is the same object
        // or null. Reading has no such step.
        RegisterSubstitute(object, result);
        return result;
    }
    Object* ReadSubstitute(Object* object, bool* keep) override {
        return onRead ? onRead(object, keep) : object;
    }
};

TEST_F(FilerTest, WriteSubstitutesReplaceEveryReference) {
    // The string "c" is listed twice; it is written as "C", once.
    OPtr<MList> root = LetterList(9);
    // The same object now stands at index 2 and index 9.
    root->Append(root->At(2));
    OPtr<MString> upper = NewMString("C");
    // Holds its own reference, because the string is taken out of the list further down while the
    // callback still compares with its address.
    OPtr<MString> dropped = root->At(5) ? static_cast<MString*>(root->At(5)) : nullptr;
    CPtr<SubstitutingFiler> filer = new SubstitutingFiler();
    filer->SetMagic("KVX5");
    // Objects are told apart by address, not by text. The list passes through here as well and is
    // answered with itself.
    filer->onWrite = [&](Object* o) -> Object* {
        if (o == root->At(2))
            return upper.get();
        if (o == dropped.get())
            return nullptr;
        return o;
    };
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    // Without the dropped string nine objects remain, too few for the
    // reader: the write is refused, nothing written.
    EXPECT_EQ(CodeOf([&] { filer->Write(root.get(), stream.get()); }), err::kWriteFailed);
    EXPECT_TRUE(stream->bytes.empty());
    EXPECT_EQ(static_cast<MString*>(root->At(2))->GetString(), "c");  // the document is unchanged
    // The refused write has taken its links off the objects again, both the replaced one and the
    // dropped one, so the next write starts from a clean graph.
    EXPECT_EQ(static_cast<Fileable*>(root->At(2))->GetFilerLink(), nullptr);
    EXPECT_EQ(static_cast<Fileable*>(root->At(5))->GetFilerLink(), nullptr);
    root->RemoveAt(5);  // keep ten objects: add one more plain string
    // The list now has ten entries but nine different strings, since c is in it twice. With the
    // list itself that makes the ten objects needed.
    root->Append(NewMString("z"));
    stream = new MemoryTestStream();
    filer->Write(root.get(), stream.get());
    OPtr<Object> back = ReadWith("KVX5", stream->bytes);
    // Both references to c lead to the one C.
    EXPECT_EQ(Texts(back.get()), (std::vector<std::string>{"a", "b", "C", "d", "e", "g", "h", "i", "C", "z"}));
}

// A filer that arms the quick substitute answer for the rows it marks and
// answers every query that reaches its WriteSubstitute with a replacement,
// counting it as the quick answer counts.
class QuickAnsweringFiler : public Filer {
public:
    // One mark for each row of the class table: 0 for a class not asked about yet, 1 for one whose
    // objects stand for themselves, 2 for one that converts. The base class is handed a pointer to
    // this array when armed, so the array lives in the filer.
    std::array<uint8_t, kClassTableSize> selfByRow{};
    // Different from the object asked about, so the answer tells which way a query went.
    OPtr<Object> replacement = NewMString("replacement");
    int virtualQueries = 0;

    void Arm(bool reports = true) { ArmQuickSubstitute(selfByRow.data(), reports); }
    void Disarm() { DisarmQuickSubstitute(); }
    // Opens the base class's step counter to the test, which sets it to just below and above a
    // reporting step.
    int32_t& Steps() { return substituteSteps_; }
    Object* WriteSubstitute(Object*) override {
        ++virtualQueries;
        ++substituteSteps_;
        return replacement.get();
    }
};

TEST_F(FilerTest, QuickSubstituteAnswersOnlyMarkedRowsBetweenReports) {
    // The rows of the class table as WriteSubstituteFor finds them: by the
    // record's place in the table. A record outside it (a copy), none, or
    // one past the table's end never has a row.
    const MetaClass* text = &gClassRecords[static_cast<size_t>(classid::kMString)];
    const MetaClass* last = &gClassRecords[gClassRecords.size() - 1];
    // Equal in content to the table's record but at another address. The row follows from the
    // address, so this copy must not be given one.
    static const MetaClass outside = gClassRecords[static_cast<size_t>(classid::kMString)];
    // This address may be formed and compared but not read.
    const MetaClass* pastEnd = gClassRecords.data() + gClassRecords.size();
    struct Case {
        const char* name;
        const MetaClass* record;
        uint8_t mark;  // of the record's row, where it has one
        bool armed;
        int32_t stepsBefore;
        bool quick;
        // Armed as reporting progress at every kQuickSubstituteRun-th query.
        bool reports = true;
    };
    // The quick answer needs an armed filer, a record inside the table and the mark 1. If progress
    // is reported, the query must also not be a multiple of 32: with 31 steps before it a query is
    // the 32nd and takes the virtual way, while 30 and 32 before it stay quick. Without reporting
    // the 32nd is quick too.
    const Case cases[] = {
        {"marked row", text, 1, true, 0, true},
        {"marked last row", last, 1, true, 5, true},
        {"row not asked yet", text, 0, true, 0, false},
        {"row that converts", text, 2, true, 0, false},
        {"not armed", text, 1, false, 0, false},
        {"the 31st query", text, 1, true, 30, true},
        {"the 32nd query reports", text, 1, true, 31, false},
        {"the 33rd query", text, 1, true, 32, true},
        {"the 64th query reports", text, 1, true, 63, false},
        {"the 32nd query, nothing to report", text, 1, true, 31, true, false},
        {"a row that converts, nothing to report", text, 2, true, 31, false, false},
        {"no record", nullptr, 1, true, 0, false},
        {"a record outside the table", &outside, 1, true, 0, false},
        {"one past the table's end", pastEnd, 1, true, 0, false},
    };
    OPtr<MString> object = NewMString("o");
    for (const Case& c : cases) {
        CPtr<QuickAnsweringFiler> filer = new QuickAnsweringFiler();
        // Marking all rows as quick is the hardest case for the records outside the table: reading
        // the mark of a row that is not theirs would give a quick answer and fail.
        filer->selfByRow.fill(1);
        // Pointers outside the table are kept from being turned into an index here.
        if (c.record == text || c.record == last)
            filer->selfByRow[static_cast<size_t>(c.record - gClassRecords.data())] = c.mark;
        if (c.armed)
            filer->Arm(c.reports);
        filer->Steps() = c.stepsBefore;
        Object* answer = filer->WriteSubstituteFor(object.get(), c.record);
        EXPECT_EQ(answer, c.quick ? object.get() : filer->replacement.get()) << c.name;
        EXPECT_EQ(filer->virtualQueries, c.quick ? 0 : 1) << c.name;
        // Both ways count one step, so the rhythm of 32 runs over queries of either kind.
        EXPECT_EQ(filer->Steps(), c.stepsBefore + 1) << c.name;
        // Disarmed, every query is the virtual one.
        filer->Disarm();
        EXPECT_EQ(filer->WriteSubstituteFor(object.get(), text), filer->replacement.get()) << c.name;
    }
}

TEST_F(FilerTest, ReadSubstitutesServeLaterReferences) {
    // The strings are read first, so the list gets their substitutes.
    OPtr<MList> root = LetterList(9);
    const std::vector<uint8_t> bytes = WriteWith("KVX5", root.get());
    CPtr<SubstitutingFiler> filer = new SubstitutingFiler();
    filer->SetMagic("KVX5");
    int calls = 0;
    filer->onRead = [&](Object* o, bool* keep) -> Object* {
        ++calls;
        EXPECT_TRUE(*keep);
        if (auto* s = ObjectCast<MString>(o); s && s->GetString() == "b")
            return NewMString("B");
        return o;
    };
    OPtr<MemoryTestStream> stream = new MemoryTestStream(bytes);
    OPtr<Object> back = filer->Read(stream.get());
    // Nine strings and the list: one call for each object read.
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(Texts(back.get())[1], "B");
}

TEST_F(FilerTest, NamesReadResolveToTheInternedName) {
    OPtr<MList> root = LetterList(8);
    root->Append(MNameIntern("fill"));
    root->Append(MNameIntern("stroke"));
    const std::vector<uint8_t> bytes = WriteWith("KVX5", root.get());
    OPtr<Object> back = ReadWith("KVX5", bytes);
    auto* list = static_cast<MList*>(back.get());
    // Compared by address. A second name object with the same text would fail here, although it
    // would print the same.
    EXPECT_EQ(list->At(8), MNameIntern("fill"));
    EXPECT_EQ(list->At(9), MNameIntern("stroke"));
}

// --- Field encodings through the wrappers

class FieldTest : public FilerTest {
protected:
    // Runs write against a write wrapper of a filer of the given magic; the
    // bytes written.
    std::vector<uint8_t> Written(const char* magic, const std::function<void(NoteableStream&)>& write) {
        CPtr<Filer> filer = new Filer();
        filer->SetMagic(magic);
        OPtr<MemoryTestStream> stream = new MemoryTestStream();
        {
            // Ties the filer to the stream for the length of the block. The flush has to happen
            // inside it, since values wait in the filer's buffer until then and the stream would
            // lack the last ones.
            FilerTransferScope scope(*filer, stream.get());
            NoteableWriteWrapper w(*filer);
            write(w);
            filer->FlushBuffer();
        }
        return stream->bytes;
    }
    // Runs read against a read wrapper over bytes.
    void Read(const char* magic, const std::vector<uint8_t>& bytes, const std::function<void(NoteableStream&)>& read) {
        CPtr<Filer> filer = new Filer();
        filer->SetMagic(magic);
        OPtr<MemoryTestStream> stream = new MemoryTestStream(bytes);
        // The callback may stop before the end of the bytes: what is left over raises nothing.
        FilerTransferScope scope(*filer, stream.get());
        NoteableReadWrapper r(*filer, nullptr);
        read(r);
    }
};

TEST_F(FieldTest, ObjectNumbersShortAndLongForm) {
    struct Case {
        int32_t number;
        std::vector<uint8_t> bytes;
    };
    // Numbers up to 65280 take two bytes. Above that, four bytes hold 65280 minus the number as a
    // signed value: 65281 gives -1, so four bytes of 0xFF, and 130816 gives -65536, or 0xFFFF0000.
    // The reader tells the forms apart by the first word, which exceeds 0xFF00 only in the long
    // one.
    const std::vector<Case> cases = {
        {0, {0, 0}},
        {1, {0, 1}},
        {65280, {0xFF, 0x00}},
        {65281, {0xFF, 0xFF, 0xFF, 0xFF}},
        {130816, {0xFF, 0xFF, 0x00, 0x00}},
        {16776960, {0xFF, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        CPtr<Filer> filer = new Filer();
        OPtr<MemoryTestStream> stream = new MemoryTestStream();
        {
            FilerTransferScope scope(*filer, stream.get());
            filer->WriteObjectRef(c.number);
            filer->FlushBuffer();
        }
        EXPECT_EQ(stream->bytes, c.bytes) << c.number;
        OPtr<MemoryTestStream> in = new MemoryTestStream(c.bytes);
        // The same filer now reads. Its writing scope ended with the block above, which must
        // happen before another stream is attached.
        FilerTransferScope scope(*filer, in.get());
        EXPECT_EQ(filer->ReadObjectRef(), c.number);
    }
    CPtr<Filer> filer = new Filer();
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    FilerTransferScope scope(*filer, stream.get());
    // 65280 minus this number is 0xFF00FFFF, whose first word is 0xFF00. That would read as the
    // short number 65280, so the long form ends one number earlier.
    EXPECT_EQ(CodeOf([&] { filer->WriteObjectRef(16776961); }), err::kWriteFailed);
}

TEST_F(FieldTest, ShortsAndLongsAcrossBufferBoundaries) {
    // A seeded run of 1-, 2- and 4-byte writes, long enough to cross the
    // filer's buffer many times at every offset: the stream receives whole
    // buffers (the last one excepted) holding the values big-endian in
    // order, and reading them back gives the same values.
    std::mt19937 random(16384);
    struct Item {
        int size;
        uint32_t value;
    };
    std::vector<Item> items;
    std::vector<uint8_t> expected;
    // Runs until at least five full buffers of data have been made. Sizes of 1, 2 and 4 in random
    // order place the buffer's edge at different points within a value.
    for (size_t total = 0; total < 5 * static_cast<size_t>(kFilerBufferBytes);) {
        const int size = std::array<int, 3>{1, 2, 4}[random() % 3];
        // Keeps as many of the upper bits as the size can hold: a shift by 24 for one byte, 16 for
        // two and none for four.
        const uint32_t value = static_cast<uint32_t>(random()) >> (32 - 8 * size);
        items.push_back({size, value});
        for (int k = size - 1; k >= 0; --k)
            expected.push_back(static_cast<uint8_t>(value >> (8 * k)));
        total += static_cast<size_t>(size);
    }
    CPtr<Filer> filer = new Filer();
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    {
        FilerTransferScope scope(*filer, stream.get());
        for (const Item& item : items) {
            if (item.size == 1) {
                const auto byte = static_cast<uint8_t>(item.value);
                filer->WriteBytes(1, &byte);
            } else if (item.size == 2) {
                filer->WriteShort(static_cast<int16_t>(item.value));
            } else {
                filer->WriteLong(static_cast<int32_t>(item.value));
            }
        }
        filer->FlushBuffer();
    }
    ASSERT_EQ(stream->bytes, expected);
    ASSERT_GE(stream->writes.size(), 5u);
    // Leaves out the last write, which comes from the flush and may be only partly full.
    for (size_t i = 0; i + 1 < stream->writes.size(); ++i)
        EXPECT_EQ(stream->writes[i].count, kFilerBufferBytes) << i;
    OPtr<MemoryTestStream> in = new MemoryTestStream(expected);
    FilerTransferScope scope(*filer, in.get());
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        uint32_t got = 0;
        if (item.size == 1) {
            uint8_t byte = 0;
            filer->ReadBytes(1, &byte);
            got = byte;
        } else if (item.size == 2) {
            // The step through an unsigned 16-bit type prevents sign extension: 0xFFFE comes back
            // as -2 and would otherwise turn into 0xFFFFFFFE.
            got = static_cast<uint16_t>(filer->ReadShort());
        } else {
            got = static_cast<uint32_t>(filer->ReadLong());
        }
        ASSERT_EQ(got, item.value) << i;
    }
}

TEST_F(FieldTest, RunsOfShortsAndLongsMatchSingleValues) {
    // Seeded arrays of shorts and longs of 0 to 3000 values after a byte
    // that shifts them to every offset of the buffer: the bytes are the
    // values big-endian in order, the stream receives whole buffers exactly
    // as when each value is written alone, and the arrays read back.
    std::mt19937 random(4096);
    struct Run {
        bool longs;
        std::vector<int32_t> values;
    };
    std::vector<Run> runs;
    std::vector<uint8_t> expected;
    for (size_t total = 0; total < 8 * static_cast<size_t>(kFilerBufferBytes);) {
        // Members in braces are evaluated from left to right, so the two random draws happen in a
        // fixed order and the data is the same on each run.
        Run run{random() % 2 == 0, std::vector<int32_t>(random() % 3001)};
        // The low eight bits of the length, 184 for 3000 values. Besides shifting the offset by
        // one it shows on reading whether the run before it ended in the right place.
        expected.push_back(static_cast<uint8_t>(run.values.size()));
        for (int32_t& value : run.values) {
            value = static_cast<int32_t>(random());
            // Shorts are cut to 16 bits and widened again here, so that they equal what comes back
            // through int16_t.
            if (!run.longs)
                value = static_cast<int16_t>(value);
            for (int k = run.longs ? 3 : 1; k >= 0; --k)
                expected.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * k)));
        }
        total = expected.size();
        runs.push_back(std::move(run));
    }
    // Sends the same runs either value by value or with the array calls, so the two ways can be
    // compared.
    const auto writeAll = [&](Filer& filer, bool singly) {
        for (const Run& run : runs) {
            const auto lead = static_cast<uint8_t>(run.values.size());
            filer.WriteBytes(1, &lead);
            const auto n = static_cast<int32_t>(run.values.size());
            if (run.longs && singly) {
                for (int32_t value : run.values)
                    filer.WriteLong(value);
            } else if (run.longs) {
                filer.WriteLongs(n, run.values.data());
            } else {
                std::vector<int16_t> shorts(run.values.begin(), run.values.end());
                if (singly) {
                    for (int16_t value : shorts)
                        filer.WriteShort(value);
                } else {
                    filer.WriteShorts(n, shorts.data());
                }
            }
        }
        filer.FlushBuffer();
    };
    // Sizes of the writes that reached the stream: index 0 for single values, index 1 for arrays.
    std::vector<int32_t> counts[2];
    for (const bool singly : {true, false}) {
        CPtr<Filer> filer = new Filer();
        OPtr<MemoryTestStream> stream = new MemoryTestStream();
        {
            FilerTransferScope scope(*filer, stream.get());
            writeAll(*filer, singly);
        }
        ASSERT_EQ(stream->bytes, expected) << singly;
        for (const auto& write : stream->writes)
            counts[singly ? 0 : 1].push_back(write.count);
    }
    // The stream cannot tell the two ways apart: arrays also go out in the buffer's portions and
    // not in direct writes of their own.
    EXPECT_EQ(counts[0], counts[1]);

    CPtr<Filer> filer = new Filer();
    OPtr<MemoryTestStream> in = new MemoryTestStream(expected);
    FilerTransferScope scope(*filer, in.get());
    for (size_t i = 0; i < runs.size(); ++i) {
        uint8_t lead = 0;
        filer->ReadBytes(1, &lead);
        ASSERT_EQ(lead, static_cast<uint8_t>(runs[i].values.size())) << i;
        const auto n = static_cast<int32_t>(runs[i].values.size());
        std::vector<int32_t> got(runs[i].values.size());
        if (runs[i].longs) {
            filer->ReadLongs(n, got.data());
        } else {
            std::vector<int16_t> shorts(got.size());
            filer->ReadShorts(n, shorts.data());
            got.assign(shorts.begin(), shorts.end());
        }
        ASSERT_EQ(got, runs[i].values) << i;
    }
}

TEST_F(FieldTest, MatrixStoresWhatItsFlagsCallFor) {
    FixedMatrix identity = kIdentityMatrix;
    FixedMatrix translate{};
    MtxSetTranslate(translate, 5 * kFixedOne, -3 * kFixedOne);
    FixedMatrix general{};
    MtxSetValues(general, 2 * kFixedOne, kFixedOne, -kFixedOne, 3 * kFixedOne, 7, 9);
    struct Case {
        const char* label;
        const char* magic;
        FixedMatrix m;
        size_t size;
    };
    // Two bytes of flags come first. A translation adds two values of four bytes, which makes 10,
    // and a full matrix adds six, which makes 26. Versions 4 and 5 store an identity as flags
    // alone, version 3 writes it in full.
    const std::vector<Case> cases = {
        {"identity, version 5", "KVX5", identity, 2},
        {"identity, version 4", "KVX4", identity, 2},
        {"identity, version 3", "KVX3", identity, 26},
        {"translation, version 5", "KVX5", translate, 10},
        {"general, version 5", "KVX5", general, 26},
        {"general, version 1", "KVX1", general, 26},
    };
    // Taken by value because Matrix wants a pointer it may write through.
    for (Case c : cases) {
        const std::vector<uint8_t> bytes = Written(c.magic, [&](NoteableStream& s) { s.Matrix(&c.m); });
        ASSERT_EQ(bytes.size(), c.size) << c.label;
        EXPECT_EQ((bytes[0] << 8) | bytes[1], c.m.flags) << c.label;
        FixedMatrix back{};
        Read(c.magic, bytes, [&](NoteableStream& s) { s.Matrix(&back); });
        // For the short forms this shows that the reader fills in the values that were left out.
        EXPECT_EQ(back, c.m) << c.label;
    }
    const std::vector<uint8_t> t = Written("KVX5", [&](NoteableStream& s) { s.Matrix(&translate); });
    EXPECT_EQ(t, (Bytes().U16(translate.flags).U32(5 * kFixedOne).U32(static_cast<uint32_t>(-3 * kFixedOne)).data));
    // A float identity reads back with float ones.
    FixedMatrix floatIdentity{static_cast<uint16_t>(kMtxIdentity | kMtxFloat), 0, 0, 0, 0, 0, 0, 0};
    FixedMatrix back{};
    Read("KVX5", Written("KVX5", [&](NoteableStream& s) { s.Matrix(&floatIdentity); }),
         [&](NoteableStream& s) { s.Matrix(&back); });
    EXPECT_EQ(back.a, MtxFloatBits(1.0f));
    EXPECT_EQ(back.d, MtxFloatBits(1.0f));
    EXPECT_EQ(back.b, 0);
}

TEST_F(FieldTest, HandlesAndTexts) {
    Handle none = nullptr;
    Handle empty = HandleNew(0, true);
    Handle three = HandleNew(3, true);
    std::memcpy(HandleDeref(three), "xyz", 3);
    char text[8] = "ab";
    uint8_t pstring[256] = {0};
    char16_t wide[4] = {u'h', u'é', 0, 0};
    char16_t wideEmpty[1] = {0};
    const std::vector<uint8_t> bytes = Written("KVX5", [&](NoteableStream& s) {
        s.Handle(&none);
        s.Handle(&empty);
        s.Handle(&three);
        s.CString(text, sizeof text);
        s.PString(pstring, sizeof pstring);
        s.WString(wide, 4);
        s.WString(wideEmpty, 1);
    });
    // A handle starts with a byte that tells null from present, then a 16-bit length, so null (0)
    // and empty (1, 0, 0) stay distinct. Text goes out up to its terminator and not by buffer
    // size: ab takes three bytes of its eight. The empty pascal string is just its length byte,
    // and wide text uses 16-bit units.
    EXPECT_EQ(bytes, (Bytes()
                          .U8(0)
                          .U8(1).U16(0)
                          .U8(1).U16(3).Raw("xyz")
                          .Text("ab")
                          .U8(0)
                          .U16('h').U16(0xE9).U16(0)
                          .U16(0)
                          .data));
    Handle h[3] = {};
    char textBack[8];
    uint8_t pBack[256];
    char16_t wideBack[4];
    char16_t wideEmptyBack[1];
    Read("KVX5", bytes, [&](NoteableStream& s) {
        // The fields carry no names or types, so they must be read in the order they were written.
        for (Handle& one : h)
            s.Handle(&one);
        s.CString(textBack, sizeof textBack);
        s.PString(pBack, sizeof pBack);
        s.WString(wideBack, 4);
        s.WString(wideEmptyBack, 1);
    });
    EXPECT_EQ(h[0], nullptr);
    ASSERT_NE(h[1], nullptr);
    EXPECT_EQ(HandleSize(h[1]), 0u);
    ASSERT_EQ(HandleSize(h[2]), 3u);
    EXPECT_EQ(std::memcmp(HandleDeref(h[2]), "xyz", 3), 0);
    EXPECT_STREQ(textBack, "ab");
    EXPECT_EQ(pBack[0], 0);
    EXPECT_EQ(std::u16string(wideBack), u"hé");
    EXPECT_EQ(wideEmptyBack[0], 0);
    // Handles made by reading belong to the caller and are disposed here together with those of
    // the test.
    for (Handle one : h)
        HandleDispose(one);
    HandleDispose(empty);
    HandleDispose(three);
}

TEST_F(FieldTest, OverlongValuesAreRefusedOnWriteAndBoundedOnRead) {
    // One byte more than a 16-bit length can express.
    Handle big = HandleNew(65536, true);
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    char16_t wideUnterminated[2] = {u'a', u'b'};
    // The length byte claims 20 characters where 7 fit behind it.
    uint8_t pstring[8] = {20};
    const std::vector<std::pair<const char*, std::function<void(NoteableStream&)>>> writes = {
        {"handle over 65535 bytes", [&](NoteableStream& s) { s.Handle(&big); }},
        {"text without its NUL", [&](NoteableStream& s) { s.CString(unterminated, 4); }},
        {"wide text without its 0", [&](NoteableStream& s) { s.WString(wideUnterminated, 2); }},
        {"length byte beyond the buffer", [&](NoteableStream& s) { s.PString(pstring, 8); }},
    };
    for (const auto& [label, write] : writes) {
        const auto& writeField = write;  // older compilers refuse a lambda capturing a structured binding
        // A value that cannot be stored fails the write with kWriteFailed. The same kind of excess
        // met while reading counts as bad data.
        EXPECT_EQ(CodeOf([&] { Written("KVX5", writeField); }), err::kWriteFailed) << label;
    }
    HandleDispose(big);

    char small[4];
    uint8_t psmall[4];
    char16_t wsmall[2];
    // Sizes include the terminator or length byte: abcd needs five bytes for a buffer of four, and
    // two wide letters need three units for a buffer of two. The cut handle promises ten bytes and
    // has three.
    const std::vector<std::tuple<const char*, std::vector<uint8_t>, std::function<void(NoteableStream&)>>> reads = {
        {"text longer than the buffer", Bytes().Text("abcd").data,
         [&](NoteableStream& s) { s.CString(small, 4); }},
        {"pascal text longer than the buffer", Bytes().U8(4).Raw("abcd").data,
         [&](NoteableStream& s) { s.PString(psmall, 4); }},
        {"wide text longer than the buffer", Bytes().U16('a').U16('b').U16(0).data,
         [&](NoteableStream& s) { s.WString(wsmall, 2); }},
        {"text cut by the end of the data", Bytes().Raw("ab").data,
         [&](NoteableStream& s) { s.CString(small, 4); }},
        {"handle cut by the end of the data", Bytes().U8(1).U16(10).Raw("abc").data,
         [&](NoteableStream& s) {
             Handle h = nullptr;
             s.Handle(&h);
         }},
    };
    for (const auto& [label, bytes, read] : reads) {
        const auto& data = bytes;
        const auto& readField = read;
        EXPECT_EQ(CodeOf([&] { Read("KVX5", data, readField); }), err::kBadData) << label;
    }
    EXPECT_EQ(small[3], 0);  // a refused text is still terminated
}

TEST_F(FieldTest, RecordsAndNumbersAreBigEndian) {
    // Each record is 16 bytes: a four-byte number, two shorts and eight bytes that are copied as
    // they are. The differing byte values make a swapped or shifted field visible.
    Record16 records[2] = {{0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}},
                           {0xA0B0C0D0, 0xE0F0, 0x1122, {9, 9, 9, 9, 9, 9, 9, 9}}};
    double d = 1.5;
    int16_t shorts[2] = {-2, 3};
    Fixed fixed = kFixedOne;
    int32_t classId = classid::kMList;
    const std::vector<uint8_t> bytes = Written("KVX5", [&](NoteableStream& s) {
        s.Records16(2, records);
        s.Double(&d);
        s.Shorts(2, shorts);
        s.Long(&fixed);
        s.ClassRef(&classId);
    });
    Bytes expected;
    expected.U32(0x01020304).U16(0x0506).U16(0x0708).Raw(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    expected.U32(0xA0B0C0D0).U16(0xE0F0).U16(0x1122).Raw(std::vector<uint8_t>(8, 9));
    // 1.5 is 0x3FF8000000000000 as a double, upper half first. -2 becomes 0xFFFE, the fixed-point
    // one is 0x10000, and a class reference is a 16-bit class id.
    expected.U32(0x3FF80000).U32(0).U16(0xFFFE).U16(3).U32(0x10000).U16(234);
    EXPECT_EQ(bytes, expected.data);
    Record16 back[2] = {};
    Read("KVX5", bytes, [&](NoteableStream& s) { s.Records16(2, back); });
    EXPECT_EQ(back[0], records[0]);
    EXPECT_EQ(back[1], records[1]);
}

}  // namespace
}  // namespace iw
