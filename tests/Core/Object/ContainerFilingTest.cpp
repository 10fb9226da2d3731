// The field transfer of the runtime's own persistent classes (lists,
// dictionaries, strings), each through a real write and read of a container.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/Filer.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "ContainerTestSupport.h"
#include "support/ContainerBytes.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::MemoryTestStream;

// Builds small graphs of lists, dictionaries and strings, writes them to bytes in memory, reads
// them back and compares the result with what went in. Most tests go through RoundTrip, which
// hands the bytes of Write to Read under the same magic, and they repeat this for the five magics
// in kMagics. Others stop at the bytes: they measure the records, change single bytes or assemble
// a whole container by hand, so that the reader is tested on input the writer did not make. Holder
// supplies most root lists, and its padding enters into the sizes and object counts expected
// further down.
class ContainerFilingTest : public testing::FreshRuntimeTest {
protected:
    std::vector<uint8_t> Write(const char* magic, Object* root) { return testing::WriteContainer(magic, root); }
    OPtr<Object> Read(const char* magic, const std::vector<uint8_t>& bytes) {
        return testing::ReadContainer(magic, bytes);
    }
    OPtr<Object> RoundTrip(const char* magic, Object* root) { return Read(magic, Write(magic, root)); }
};

// Root list: the objects given, padded with strings to ten objects.
OPtr<MList> Holder(std::vector<Object*> objects) {
    OPtr<MList> list = NewMList();
    for (Object* o : objects)
        list->Append(o);
    // Nine members plus the list itself make the ten objects, as long as the members refer to
    // nothing further. A list of capacity ten is left with one spare slot, which
    // GenerationsDifferOnlyInSpareSlots counts. Nine or more given objects get no padding.
    for (int i = 0; list->Count() < 9; ++i)
        list->Append(NewMString("pad" + std::to_string(i)));
    return list;
}

const char* const kMagics[] = {"KVX1", "KVX2", "KVX3", "KVX4", "KVX5"};

TEST_F(ContainerFilingTest, StringsRoundTripInEveryGeneration) {
    for (const char* magic : kMagics) {
        OPtr<MString> empty = NewMString("");
        OPtr<MString> four = NewMString("abcd");
        // Bytes above 0x7F must come back as they are, with no conversion of the text on the way.
        OPtr<MString> high = NewMString("caf\xE9 \x80");
        OPtr<UString> wide = NewUString();
        wide->SetChars(u"h\u00e9llo\uffff\u4e2d");
        OPtr<UString> wideEmpty = NewUString();
        OPtr<MList> root = Holder({empty.get(), four.get(), high.get(), wide.get(), wideEmpty.get()});
        OPtr<Object> back = RoundTrip(magic, root.get());
        // The pointers taken from the list are borrowed: they hold only as long as back does.
        auto* list = static_cast<MList*>(back.get());
        EXPECT_EQ(static_cast<MString*>(list->At(0))->GetString(), "") << magic;
        EXPECT_EQ(static_cast<MString*>(list->At(1))->GetString(), "abcd") << magic;
        EXPECT_EQ(list->At(1)->GetElemCount(), 2) << magic;
        EXPECT_EQ(static_cast<MString*>(list->At(2))->GetString(), "caf\xE9 \x80") << magic;
        EXPECT_EQ(std::u16string(static_cast<UString*>(list->At(3))->GetWText()), u"h\u00e9llo\uffff\u4e2d") << magic;
        EXPECT_EQ(static_cast<UString*>(list->At(4))->GetLength(), 0) << magic;
    }
}

TEST_F(ContainerFilingTest, ListsKeepOrderNullsAndElementClass) {
    for (const char* magic : kMagics) {
        OPtr<MList> typed = NewMList(classid::kMString);
        typed->Append(NewMString("x"));
        typed->Append(nullptr);
        typed->Append(NewMString("y"));
        OPtr<MList> empty = NewMList(classid::kMList);
        OPtr<MList> root = Holder({typed.get(), empty.get()});
        OPtr<Object> back = RoundTrip(magic, root.get());
        auto* list = static_cast<MList*>(back.get());
        // ObjectCast with the assertion shows that the class survived, and ends the test before a
        // null pointer is used.
        auto* t = ObjectCast<MList>(list->At(0));
        ASSERT_NE(t, nullptr) << magic;
        EXPECT_EQ(t->Count(), 3) << magic;
        // Three members in ten slots: the capacity must come back as it was, not shrunk to the
        // count.
        EXPECT_EQ(t->Capacity(), 10) << magic;
        EXPECT_EQ(t->GetElemClass(), classid::kMString) << magic;
        EXPECT_EQ(static_cast<MString*>(t->At(0))->GetString(), "x") << magic;
        // The null keeps its place, otherwise "y" would move up to index 1.
        EXPECT_EQ(t->At(1), nullptr) << magic;
        EXPECT_EQ(static_cast<MString*>(t->At(2))->GetString(), "y") << magic;
        auto* e = ObjectCast<MList>(list->At(1));
        ASSERT_NE(e, nullptr) << magic;
        EXPECT_EQ(e->Count(), 0) << magic;
        EXPECT_EQ(e->GetElemClass(), classid::kMList) << magic;
    }
}

TEST_F(ContainerFilingTest, DictionariesDropMemoryOnlyPairsAndResort) {
    for (const char* magic : kMagics) {
        OPtr<MDict> dict = NewMDict();
        dict->Set(MNameIntern("fill"), NewMString("red"));
        dict->Set(MNameIntern("OriginalLens"), NewMString("kept in memory only"));
        // A key with a null value is still a pair, so two of the three pairs set here are expected
        // back.
        dict->Set(MNameIntern("stroke"), nullptr);
        OPtr<MQuickDict> quick = NewMQuickDict(true);
        for (const char* k : {"k1", "k2", "k3", "k4"})
            quick->Set(MNameIntern(k), NewMString(std::string(k) + "v"));
        OPtr<MQuickDict> byText = NewMQuickDict(false);
        // Set in the order b, a, so that the later lookup does not depend on the keys having been
        // added in sorted order.
        byText->Set(NewMString("b"), NewMString("2"));
        byText->Set(NewMString("a"), NewMString("1"));
        OPtr<MList> root = Holder({dict.get(), quick.get(), byText.get()});
        OPtr<Object> back = RoundTrip(magic, root.get());
        // This asks the dictionary that was written, not the one read: the write takes the
        // memory-only pair out of the source itself.
        EXPECT_FALSE(dict->Contains(MNameIntern("OriginalLens"))) << magic;
        auto* list = static_cast<MList*>(back.get());
        auto* d = ObjectCast<MDict>(list->At(0));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Count(), 2) << magic;
        EXPECT_EQ(static_cast<MString*>(d->Lookup(MNameIntern("fill")))->GetString(), "red") << magic;
        EXPECT_TRUE(d->Contains(MNameIntern("stroke"))) << magic;
        auto* q = ObjectCast<MQuickDict>(list->At(1));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(q->IsByAddress());
        EXPECT_EQ(q->Count(), 4);
        for (const char* k : {"k1", "k2", "k3", "k4"})
            EXPECT_EQ(static_cast<MString*>(q->Lookup(MNameIntern(k)))->GetString(), std::string(k) + "v") << magic;
        auto* t = ObjectCast<MQuickDict>(list->At(2));
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->IsByAddress());
        // A new string object with the same text finds the entry, so these keys are compared by
        // content.
        OPtr<MString> a = NewMString("a");
        EXPECT_EQ(static_cast<MString*>(t->Lookup(a.get()))->GetString(), "1") << magic;
    }
}

TEST_F(ContainerFilingTest, GenerationsDifferOnlyInSpareSlots) {
    OPtr<MDict> dict = NewMDict();
    dict->Set(MNameIntern("a"), MNameIntern("b"));
    OPtr<MList> root = Holder({dict.get()});
    // Generation 4 files one pair; generation 3 every pair slot (6).
    const testing::ContainerTable t4 = testing::ReadContainerTable(Write("KVX4", root.get()));
    const testing::ContainerTable t3 = testing::ReadContainerTable(Write("KVX3", root.get()));
    // Five unused pairs of two 2-byte references are 20 bytes, and the one spare slot of the
    // nine-member root adds 2: generation 3 is 22 bytes longer.
    EXPECT_EQ(t3.records.size() - t4.records.size(), 5u * 4 + 2u);  // dict pairs + list spare slot
}

TEST_F(ContainerFilingTest, ReferencesBeyond65280UseTheLongForm) {
    // 3 x 22000 strings: objects past 65280 are referred to in four bytes.
    OPtr<MList> root = NewMList();
    for (int part = 0; part < 3; ++part) {
        OPtr<MList> sub = NewMList();
        for (int i = 0; i < 22000; ++i)
            sub->Append(NewMString(std::to_string(part * 22000 + i)));
        root->Append(sub.get());
    }
    const std::vector<uint8_t> bytes = Write("KVX5", root.get());
    const testing::ContainerTable t = testing::ReadContainerTable(bytes);
    // Members are numbered before the list that holds them: strings 1 to 22000, their list 22001,
    // the next lists 44002 and 66003, and the root last as 66004.
    ASSERT_EQ(t.objectClassIds.size(), 66004u);
    // The third list (object 66003) holds objects 44003 .. 66002: 21278
    // short and 722 long references.
    // The root's record ends with its three references: 22001 and 44002
    // short, 66003 long.
    const std::vector<uint8_t> tail(t.records.end() - 8, t.records.end());
    // The long form stores 65280 minus the number, here -723, which wraps to 0xFFFFFD2D in 32
    // bits.
    EXPECT_EQ(tail, (testing::Bytes().U16(22001).U16(44002).U32(65280u - 66003u).data));
    OPtr<Object> back = Read("KVX5", bytes);
    auto* third = static_cast<MList*>(static_cast<MList*>(back.get())->At(2));
    ASSERT_EQ(third->Count(), 22000);
    EXPECT_EQ(static_cast<MString*>(third->At(21999))->GetString(), "65999");
    // Index 21277 is object 44003 + 21277 = 65280, the last one with a short reference; index
    // 21999 above is object 66002, a long one.
    EXPECT_EQ(static_cast<MString*>(third->At(21277))->GetString(), "65277");
}

TEST_F(ContainerFilingTest, DamagedCountsAreRefused) {
    OPtr<MDict> dict = NewMDict();
    dict->Set(MNameIntern("a"), MNameIntern("b"));
    OPtr<MList> root = Holder({dict.get()});
    // Generation 3 files the unused pair slots too, which the third case needs in order to have
    // one to damage.
    const std::vector<uint8_t> good = Write("KVX3", root.get());
    const testing::ContainerTable t = testing::ReadContainerTable(good);
    // Records: the names first, then the dictionary: elements, count,
    // capacity, six pairs of references.
    size_t dictAt = 12;
    for (size_t i = 0; i < 2; ++i)  // two MName records of one element each
        dictAt += 2 + 2 + 4;
    // Guards the computed offset: 12 + 2 x 8 = 28, and numbers are stored high byte first, so the
    // low byte of the element count is at 29. The offsets in the cases below pick low bytes in the
    // same way.
    ASSERT_EQ(good[dictAt + 1], 6);  // six pair slots
    struct Case {
        const char* label;
        size_t offset;
        uint8_t value;
    };
    const std::vector<Case> cases = {
        {"count above capacity", dictAt + 3, 7},
        {"capacity other than the element count", dictAt + 5, 5},
        {"object in a spare pair slot", dictAt + 6 + 4 + 1, 1},
    };
    // The untouched bytes must pass first, so that a refusal below is due to the one changed byte.
    // CodeOf gives 1 when nothing was thrown.
    EXPECT_EQ(CodeOf([&] { Read("KVX3", good); }), 1);
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        EXPECT_EQ(CodeOf([&] { Read("KVX3", bytes); }), err::kBadData) << c.label;
    }
    // Two names, the dictionary, eight padding strings and the root.
    EXPECT_EQ(t.objectClassIds.size(), 12u);
}

// The chain has depth + 1 lists, the root included, so Nested(kMaxReferenceDepth - 1) is exactly
// at the bound. Each list is kept alive by the one above it; inner merely points at the lowest.
OPtr<MList> Nested(int depth) {
    OPtr<MList> root = Holder({});
    MList* inner = root.get();
    for (int i = 0; i < depth; ++i) {
        MList* next = NewMList();
        inner->Append(next);
        inner = next;
    }
    return root;
}

// A container of n lists written out from the layout, each list holding the
// one before it: a chain of n references deep, the root last.
std::vector<uint8_t> ListChain(int n) {
    testing::Bytes records;
    for (int i = 1; i <= n; ++i) {
        // Element count, then count, capacity, holes, iteration depth and the
        // element class (272, not listed: any object).
        records.U16(1).U16(i > 1 ? 1 : 0).U16(1).U16(0).U16(0).U16(272);
        // List i is object i and its member is object i - 1, in the short two-byte form, so n must
        // not go past 65281. The first list declares one slot but holds nothing, and no reference
        // follows it.
        if (i > 1)
            records.U16(static_cast<uint32_t>(i - 1));
    }
    testing::Bytes b;
    // The magic is followed by the complement of each of its bytes, then by the offset of the
    // table. For n = 2 the records take 12 + 14 bytes and the table starts at 38.
    b.Raw("KVX5").U8(~'K' & 0xFF).U8(~'V' & 0xFF).U8(~'X' & 0xFF).U8(~'5' & 0xFF);
    b.U32(static_cast<uint32_t>(12 + records.Size())).Raw(records.data);
    b.U16(2).U16(234).U16(143).Text("Fileable").U16(234).Text("MList").U32(static_cast<uint32_t>(n));
    // One class id per object, in the order of the records; their number must match the count
    // written just before.
    for (int i = 0; i < n; ++i)
        b.U16(234);
    b.Text("").U32(0xFFFFFFFF);
    return b.data;
}

TEST_F(ContainerFilingTest, ReferenceChainsHaveABoundedDepth) {
    EXPECT_EQ(CodeOf([&] { RoundTrip("KVX5", Nested(2000).get()); }), 1);
    EXPECT_EQ(CodeOf([&] { RoundTrip("KVX5", Nested(kMaxReferenceDepth - 1).get()); }), 1);
    // The writer refuses a chain that the reader would refuse: the header is
    // never written, so the bytes are no container.
    CPtr<Filer> filer = new Filer();
    filer->SetMagic("KVX5");
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    // The filer is driven directly because the stream has to be looked at after the failure, when
    // the Write helper would return nothing.
    EXPECT_EQ(CodeOf([&] { filer->Write(Nested(kMaxReferenceDepth).get(), stream.get()); }), err::kWriteFailed);
    // A finished container starts with 'K'. Whether records had already reached the stream when
    // the write was refused is left open, so no bytes and a zero first byte both pass.
    EXPECT_TRUE(stream->bytes.empty() || stream->bytes[0] == 0);
    // The reader refuses one written out by hand.
    EXPECT_EQ(CodeOf([&] { Read("KVX5", ListChain(kMaxReferenceDepth)); }), 1);
    // ListChain(n) has n objects on its chain, so the two calls lie on either side of the same
    // bound that the writer keeps above.
    EXPECT_EQ(CodeOf([&] { Read("KVX5", ListChain(kMaxReferenceDepth + 1)); }), err::kBadData);
}

}  // namespace
}  // namespace iw
