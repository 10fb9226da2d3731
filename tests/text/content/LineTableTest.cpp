// Composed line tables: reading and writing lines, the continuation past
// 32000 records, shifting and truncating, copies, and the stored record
// against its layout.

#include "text/content/LineTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "support/ContainerBytes.h"

namespace iw {
namespace {

// Exercises a line table through descriptions that are written with SetLine and read back with
// GetLine. Lines from index 32000 on live in a second table, the continuation, which the first one
// reaches through the same calls. Transforms and leaders are kept in a tag set per line, made when
// a line needs it, so cloning, truncating and storing have to carry these sets and the
// continuation along. The container tests wrap the table in a list, write it to bytes, and check
// both the bytes and the table read from them.
LineDesc Line(int32_t first, int16_t count, Fixed y = 0) {
    LineDesc d;
    d.x = 10 * kFixedOne;
    d.y = y;
    d.width = 100 * kFixedOne;
    d.first = first;
    d.count = count;
    d.height = 12 * kFixedOne;
    d.baselineStep = 12 * kFixedOne;
    return d;
}

OPtr<LineTable> TableOf(int32_t lines) {
    OPtr<LineTable> t(NewLineTable());
    for (int32_t i = 0; i < lines; ++i)
        t->SetLine(i, Line(i * 10, 10, -i * 1024));
    return t;
}

class LineTableTest : public testing::FreshRuntimeTest {};

TEST_F(LineTableTest, EmptyTableGivesTheClearedDescription) {
    OPtr<LineTable> t(NewLineTable());
    EXPECT_EQ(t->GetCount(), 0);
    EXPECT_EQ(t->CountLines(), 0);
    // The description starts with non-zero fields, so a field that GetLine fails to clear shows
    // up; the two box fields are the ones it must not touch.
    LineDesc d = Line(5, 5);
    d.boxRight = 77;
    d.boxTop = 88;
    t->GetLine(0, &d);
    EXPECT_EQ(d.height, kFixedOne);
    EXPECT_EQ(d.baselineStep, kFixedOne);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.first, 0);
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(d.boxRight, 77);  // left as they were
    EXPECT_EQ(d.boxTop, 88);
}

TEST_F(LineTableTest, IndexesOutOfRangeAreClampedAndAppended) {
    OPtr<LineTable> t = TableOf(3);
    struct Case {
        int32_t asked;
        int32_t first;
    };
    for (const Case& c : std::vector<Case>{{-5, 0}, {0, 0}, {1, 10}, {2, 20}, {7, 20}}) {
        LineDesc d;
        t->GetLine(c.asked, &d);
        EXPECT_EQ(d.first, c.first) << c.asked;
    }
    // An index past the end appends and does not leave a gap: asked for 10 on three lines, SetLine
    // stores at 3 and returns that index.
    EXPECT_EQ(t->SetLine(10, Line(30, 4)), 3);
    EXPECT_EQ(t->GetCount(), 4);
    LineDesc d;
    t->GetLine(3, &d);
    EXPECT_EQ(d.first, 30);
    EXPECT_EQ(d.count, 4);
    // A first position above 32767 comes back without sign extension.
    t->SetLine(1, Line(40000, 1));
    t->GetLine(1, &d);
    // First positions are stored in 16 bits. Read as signed, 40000 would come back as -25536.
    EXPECT_EQ(d.first, 40000);
}

TEST_F(LineTableTest, LinesPast32000GoToTheContinuation) {
    OPtr<LineTable> t = TableOf(kLineTableRecords + 1);
    // The count includes the continuation: 32000 lines here and one there.
    EXPECT_EQ(t->GetCount(), 32001);
    LineTable* next = t->Continuation();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetCount(), 1);
    // The bound leaves room for spare records, since the table allocates ahead of its count.
    EXPECT_LE(t->GetElemCount(), kLineTableRecords + 5);  // no 32001st record here
    LineDesc d;
    t->GetLine(32000, &d);
    EXPECT_EQ(d.first, static_cast<uint16_t>(static_cast<int16_t>(320000)));
    EXPECT_EQ(d.y, -32000 * 1024);
    // Index 32000 of the whole is index 0 of the continuation, so both reads must reach the same
    // record.
    next->GetLine(0, &d);
    EXPECT_EQ(d.y, -32000 * 1024);
    // Beyond the count, clamped above 31999: the cleared description.
    t->GetLine(32005, &d);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.height, kFixedOne);
    // This is the last line held by the first table itself, just before the switch to the
    // continuation.
    t->GetLine(31999, &d);
    EXPECT_EQ(d.y, -31999 * 1024);
    // Truncating into the table drops the continuation.
    t->Truncate(31000);
    EXPECT_EQ(t->GetCount(), 31000);
    // The pointer next is not used from here on, because the table has let go of its continuation.
    EXPECT_EQ(t->Continuation(), nullptr);
}

TEST_F(LineTableTest, ShiftFirstMovesOnlyTheLinesFromItsIndex) {
    OPtr<LineTable> t = TableOf(8);
    t->ShiftFirst(5, 3);
    std::vector<int32_t> firsts;
    for (int32_t i = 0; i < 8; ++i) {
        LineDesc d;
        t->GetLine(i, &d);
        firsts.push_back(d.first);
    }
    EXPECT_EQ(firsts, (std::vector<int32_t>{0, 10, 20, 30, 40, 53, 63, 73}));
    t->ShiftFirst(-4, 0);
    t->ShiftFirst(-4, -1);
    LineDesc d;
    t->GetLine(0, &d);
    // The position 0 - 1 wraps in the 16-bit field and reads back as 65535.
    EXPECT_EQ(d.first, -1 & 0xFFFF);
}

TEST_F(LineTableTest, TrailingEmptySegmentsAreNotCounted) {
    OPtr<LineTable> t = TableOf(5);
    t->SetLine(5, Line(50, 0));
    t->SetLine(6, Line(50, 0));
    EXPECT_EQ(t->GetCount(), 7);
    // CountLines stops before the two lines at the end that hold no characters, while GetCount
    // includes them: 5 against 7.
    EXPECT_EQ(t->CountLines(), 5);
    t->SetFlags(6, lineflag::kRowEnd);
    EXPECT_EQ(t->RecordAt(6).flags, lineflag::kRowEnd);
}

TEST_F(LineTableTest, LineTagsOnlyForATransformOrALeader) {
    // Any object will do, because the test compares the pointer and does not apply the transform.
    OPtr<MString> transform = NewMString("stands for an Xform");
    struct Case {
        Object* transform;
        int16_t leader;
        bool tags;
    };
    for (const Case& c : std::vector<Case>{{nullptr, 0, false}, {nullptr, -1, false}, {nullptr, '.', true},
                                           {transform.get(), 0, true}}) {
        OPtr<LineTable> t(NewLineTable());
        LineDesc d = Line(0, 3);
        d.transform = c.transform;
        d.leader = c.leader;
        t->SetLine(0, d);
        EXPECT_EQ(t->RecordAt(0).lineTags != nullptr, c.tags) << c.leader;
        LineDesc back;
        t->GetLine(0, &back);
        EXPECT_EQ(back.transform, c.transform);
        // A leader of -1 makes no tag set, so it is not remembered and reads back as 0.
        EXPECT_EQ(back.leader, c.tags ? c.leader : 0);
    }
}

TEST_F(LineTableTest, ClonesOwnTheirLineTags) {
    OPtr<LineTable> t = TableOf(kLineTableRecords + 2);
    LineDesc d = Line(0, 3);
    d.leader = '-';
    t->SetLine(1, d);
    OPtr<LineTable> copy(static_cast<LineTable*>(t->Clone()));
    EXPECT_EQ(copy->GetCount(), 32002);
    // The comparison is by address: a copy that shared the tag set would see later changes made
    // through the original.
    EXPECT_NE(copy->RecordAt(1).lineTags, t->RecordAt(1).lineTags);
    ASSERT_NE(copy->Continuation(), nullptr);
    EXPECT_NE(copy->Continuation(), t->Continuation());
    // The original is emptied and released before the copy is read, so the copy has to stand on
    // its own records, tag sets and continuation.
    t->Truncate(0);
    t.reset();
    // Index 32001 is the second line of the copied continuation; its y value tells it from the
    // others.
    copy->GetLine(32001, &d);
    EXPECT_EQ(d.y, -32001 * 1024);
    copy->GetLine(1, &d);
    EXPECT_EQ(d.leader, '-');
}

TEST_F(LineTableTest, TablesThatNameEachOtherAreCopiedOnce) {
    // As a damaged file can have them: the continuation's record 0 names
    // the first table as its own continuation.
    OPtr<LineTable> t = TableOf(kLineTableRecords + 1);
    LineTable* next = t->Continuation();
    ASSERT_NE(next, nullptr);
    LineDesc d = Line(0, 1);
    // The leader makes SetLine create the tag set of record 0, which must exist before the link
    // back can be put into it below.
    d.leader = '.';
    next->SetLine(0, d);
    PutTagObject(next->RecordAt(0).lineTags, tag::kLineTable, t.get());
    // A clone that simply followed each link would go from one table to the other without end. The
    // copy has to recognise a table it has already met.
    OPtr<LineTable> copy(static_cast<LineTable*>(t->Clone()));
    ASSERT_NE(copy->Continuation(), nullptr);
    EXPECT_NE(copy->Continuation(), next);
    copy->GetLine(32000, &d);
    EXPECT_EQ(d.leader, '.');
    // The cycle is broken again, so that both tables go.
    next->RecordAt(0).lineTags->RemoveTag(tag::kLineTable);
    copy->Continuation()->RecordAt(0).lineTags->RemoveTag(tag::kLineTable);
}

// The table among eight strings: the reader wants a few objects.
OPtr<MList> Holder(Object* table) {
    OPtr<MList> list = NewMList();
    for (int i = 0; i < 8; ++i)
        list->Append(NewMString("s"));
    // The strings take indexes 0 to 7, so the table is at 8, where the tests look for it after
    // reading.
    list->Append(table);
    return list;
}

TEST_F(LineTableTest, RecordHoldsExactlyTheLinesInUse) {
    OPtr<LineTable> t(NewLineTable());
    LineDesc a = Line(0, 4, 700 * kFixedOne);
    a.boxLeft = 1;
    a.boxBottom = 2;
    a.boxRight = 50 * kFixedOne;
    a.boxTop = 4;
    a.descent = 3 * kFixedOne;
    a.flags = lineflag::kRowEnd | lineflag::kEndedAtTab;
    a.kindA = 1;
    a.kindB = 9;
    a.naturalWidth = 33;
    t->SetLine(0, a);
    LineDesc b = Line(4, 2, 700 * kFixedOne);
    b.x = 40 * kFixedOne;  // a tab segment on the same baseline, inside a's box
    b.flags = lineflag::kTabSegment;
    t->SetLine(1, b);
    // Six records are allocated for two lines. The file states both numbers but holds the two used
    // records, so they must differ for the test to mean something.
    ASSERT_EQ(t->GetElemCount(), 6);  // the first line made room for five more
    OPtr<MList> root = Holder(t.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    testing::Bytes expected;
    expected.U16(6).U16(2);
    // One record takes 50 bytes: 12 for x, y and width, 4 for first and count, 24 for the six
    // fixed values, and 10 for the rest. naturalWidth has no place in it.
    auto record = [&](const LineDesc& d) {
        expected.U32(static_cast<uint32_t>(d.x)).U32(static_cast<uint32_t>(d.y)).U32(static_cast<uint32_t>(d.width));
        expected.U16(static_cast<uint16_t>(d.first)).U16(static_cast<uint16_t>(d.count));
        for (Fixed v : {d.boxLeft, d.boxBottom, d.boxRight, d.boxTop, d.height, d.descent})
            expected.U32(static_cast<uint32_t>(v));
        expected.U16(d.flags).U8(d.kindA).U8(d.kindB).U32(static_cast<uint32_t>(d.baselineStep)).U16(0);
    };
    record(a);
    record(b);
    const auto at = std::search(table.records.begin(), table.records.end(), expected.data.begin(), expected.data.end());
    ASSERT_NE(at, table.records.end());
    // Exactly two records: the list's record follows, not a third line.
    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* read = ObjectCast<LineTable>(static_cast<MList*>(back.get())->At(8));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetCount(), 2);
    LineDesc d;
    read->GetLine(0, &d);
    EXPECT_EQ(d.flags, a.flags);
    EXPECT_EQ(d.kindB, 9);
    EXPECT_EQ(d.naturalWidth, 0);        // memory only
    // The expected bytes above hold the full 50.0, so the cut belongs to reading: the next segment
    // has the same y and starts at 40.0, inside this box.
    EXPECT_EQ(d.boxRight, 40 * kFixedOne);  // cut at the tab segment's x
    EXPECT_EQ(d.descent, 3 * kFixedOne);
    // Written again, the same bytes.
    EXPECT_EQ(testing::WriteContainer("KVX5", back.get()), testing::WriteContainer("KVX5", back.get()));
}

TEST_F(LineTableTest, LineTagsTravelWithTheRecord) {
    OPtr<LineTable> t = TableOf(2);
    LineDesc d = Line(0, 3);
    d.leader = '.';
    t->SetLine(1, d);
    OPtr<MList> root = Holder(t.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* read = ObjectCast<LineTable>(static_cast<MList*>(back.get())->At(8));
    ASSERT_NE(read, nullptr);
    LineDesc out;
    read->GetLine(1, &out);
    EXPECT_EQ(out.leader, '.');
    read->GetLine(0, &out);
    EXPECT_EQ(out.leader, 0);
}

TEST_F(LineTableTest, DamagedCountsAreRefused) {
    OPtr<LineTable> t = TableOf(2);
    OPtr<MList> root = Holder(t.get());
    const std::vector<uint8_t> good = testing::WriteContainer("KVX5", root.get());
    // The record starts with the allocated records (6), the count (2) and
    // the first line's x (10.0).
    const std::vector<uint8_t> head = {0, 6, 0, 2, 0, 10, 0, 0};
    const auto at = std::search(good.begin(), good.end(), head.begin(), head.end());
    ASSERT_NE(at, good.end());
    // The count follows the two bytes of the allocated records, so its high byte is at offset + 2
    // and its low byte at offset + 3.
    const size_t offset = static_cast<size_t>(at - good.begin());
    struct Case {
        const char* label;
        uint8_t count[2];
    };
    // The undamaged bytes give code 1. This sets the reference for the loop, where any other code
    // means that the read was refused.
    EXPECT_EQ(testing::CodeOf([&] { testing::ReadContainer("KVX5", good); }), 1);
    // The bytes FF FF read as a signed count of -1, and 00 08 as 8 lines where 6 records are
    // allocated.
    for (const Case& c : std::vector<Case>{{"negative", {0xFF, 0xFF}}, {"beyond the records", {0, 8}}}) {
        std::vector<uint8_t> bytes = good;
        bytes[offset + 2] = c.count[0];
        bytes[offset + 3] = c.count[1];
        EXPECT_NE(testing::CodeOf([&] { testing::ReadContainer("KVX5", bytes); }), 1) << c.label;
    }
}

}  // namespace
}  // namespace iw
