// Path text line information: appending, the sums Get answers, copies
// owning their polylines, and the stored record (counts only) against its
// layout, with damaged and truncated records refused.

#include "text/PathTextLineInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "support/ContainerBytes.h"

namespace iw {
namespace {

class PathTextLineInfoTest : public testing::FreshRuntimeTest {};

PathBuilderBuffer* PtliSegment(Fixed x) {
    PathBuilderNew();
    PathBuilderMoveTo(0, 0);
    PathBuilderLineTo(x, 0);
    return PathBuilderDetach();
}

TEST_F(PathTextLineInfoTest, AppendGrowsByFiveAndGetSumsTheThirdValues) {
    OPtr<PathTextLineInfo> info(NewPathTextLineInfo());
    EXPECT_EQ(info->Count(), 0);
    info->Append(0, 5, 5, 1, PtliSegment(10 * kFixedOne));
    EXPECT_EQ(info->Capacity(), 5);
    info->Append(5, 7, 7, 2, nullptr);
    info->Append(12, 9, 9, 3, PtliSegment(20 * kFixedOne));
    int16_t a = -1, b = -1, c = -1, d = -1;
    PathBuilderBuffer* poly = nullptr;
    EXPECT_EQ(info->Get(2, &a, &b, &c, &d, &poly), 12);
    EXPECT_EQ((PathTextLineInfo::Values{a, b, c, d}), (PathTextLineInfo::Values{12, 9, 9, 3}));
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->points[1].x, 20 * kFixedOne);
    EXPECT_EQ(info->Get(0, nullptr, nullptr, &c, nullptr, nullptr), 0);
    EXPECT_EQ(c, 5);
    // Past the entries: zero values, no polyline, the sum of all of them.
    EXPECT_EQ(info->Get(7, &a, &b, &c, &d, &poly), 21);
    EXPECT_EQ((PathTextLineInfo::Values{a, b, c, d}), PathTextLineInfo::Values{});
    EXPECT_EQ(poly, nullptr);
    // The fifth entry makes the count reach the capacity: it grows to 10.
    info->Append(0, 0, 1, 0, nullptr);
    EXPECT_EQ(info->Capacity(), 5);
    info->Append(0, 0, 1, 0, nullptr);
    EXPECT_EQ(info->Count(), 5);
    EXPECT_EQ(info->Capacity(), 10);
    EXPECT_EQ(info->GetElemCount(), 10);
    // Set replaces an entry; outside the entries it is refused.
    info->Set(1, 1, 2, 3, 4, PtliSegment(kFixedOne));
    EXPECT_EQ(info->Get(2, nullptr, nullptr, nullptr, nullptr, nullptr), 8);
    EXPECT_EQ(testing::CodeOf([&] { info->Set(5, 0, 0, 0, 0, PtliSegment(kFixedOne)); }), err::kBadData);

    // A clone owns copies of the polylines (the sanitizer sees a double free
    // otherwise).
    OPtr<Object> copy(info->Clone());
    auto* c2 = ObjectCast<PathTextLineInfo>(copy.get());
    ASSERT_NE(c2, nullptr);
    PathBuilderBuffer* mine = nullptr;
    PathBuilderBuffer* theirs = nullptr;
    info->Get(2, nullptr, nullptr, nullptr, nullptr, &mine);
    EXPECT_EQ(c2->Get(2, nullptr, nullptr, nullptr, nullptr, &theirs), 8);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirs->points, mine->points);
}

TEST_F(PathTextLineInfoTest, RecordHoldsCountsOnlyAndDamageIsRefused) {
    OPtr<PathTextLineInfo> info(NewPathTextLineInfo());
    info->Append(0, 5, 5, 1, PtliSegment(10 * kFixedOne));
    info->Append(5, 7, 7, 2, PtliSegment(30 * kFixedOne));
    OPtr<MList> root = NewMList();
    for (int i = 0; i < 8; ++i)
        root->Append(NewMString("s"));
    root->Append(info.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    testing::Bytes expected;
    expected.U16(2).U16(5);
    expected.U16(0).U16(5).U16(5).U16(1);
    expected.U16(5).U16(7).U16(7).U16(2);
    for (int i = 0; i < 3; ++i)
        expected.U16(0).U16(0).U16(0).U16(0);
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    ASSERT_NE(table.Find(320), nullptr);
    EXPECT_NE(std::search(table.records.begin(), table.records.end(), expected.data.begin(), expected.data.end()),
              table.records.end());

    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* read = ObjectCast<PathTextLineInfo>(static_cast<MList*>(back.get())->At(8));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Count(), 2);
    EXPECT_EQ(read->Capacity(), 5);
    int16_t a = 0, b = 0, c = 0, d = 0;
    PathBuilderBuffer sentinel;
    PathBuilderBuffer* poly = &sentinel;
    EXPECT_EQ(read->Get(1, &a, &b, &c, &d, &poly), 5);
    EXPECT_EQ((PathTextLineInfo::Values{a, b, c, d}), (PathTextLineInfo::Values{5, 7, 7, 2}));
    EXPECT_EQ(poly, nullptr) << "polylines are not stored";

    // A count beyond the elements, a negative count, a capacity below the
    // count: refused as damage.
    const auto at = std::search(bytes.begin(), bytes.end(), expected.data.begin(), expected.data.begin() + 4);
    ASSERT_NE(at, bytes.end());
    const size_t off = static_cast<size_t>(at - bytes.begin());
    for (const auto& [count, capacity] : std::vector<std::pair<int, int>>{{6, 6}, {0x8000, 5}, {3, 2}}) {
        std::vector<uint8_t> bad = bytes;
        bad[off] = static_cast<uint8_t>(count >> 8);
        bad[off + 1] = static_cast<uint8_t>(count);
        bad[off + 2] = static_cast<uint8_t>(capacity >> 8);
        bad[off + 3] = static_cast<uint8_t>(capacity);
        EXPECT_EQ(testing::CodeOf([&] { testing::ReadContainer("KVX5", bad); }), err::kBadData)
            << count << " " << capacity;
    }
    // Cut anywhere inside the record: an error, never a read past the end.
    for (size_t cut = off; cut < off + expected.Size(); cut += 3) {
        std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(testing::CodeOf([&] { testing::ReadContainer("KVX5", truncated); }), 1) << cut;
    }
}

}  // namespace
}  // namespace iw
