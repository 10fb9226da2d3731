// A document block whose colour list is stored after the block itself: an
// entry of the list leads back to the block (here a list holding the
// block), so the writer reaches the block through the list and writes it
// first, and damaged reference numbers do the same. When the block's record
// is read, its colour list is still unread and empty; what it holds once
// read must pass the checks a colour list read first passes (no empty
// entries, only colours, every colour named).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"
#include "ModelFixtures.h"
#include "support/ContainerBytes.h"
#include "support/RaisedCode.h"

namespace iw::color_list_read_later_test {
namespace {

class ColorListReadLaterTest : public testing::PropListModelTest {};

// The container of a root list holding a block's colour list, whose last
// entry is a list holding the block: the block's record comes before its
// colour list's. That entry is then changed to the number of the first
// object of class entryClass (an empty entry for null): the holder is left
// held by nothing. The block's own colours come first, then an unnamed
// colour.
std::vector<uint8_t> WrittenWithColorsAfter(const char* entryClass) {
    OPtr<Block> block(NewBlock());
    MList* colors = block->GetColorList();
    OPtr<Color6> plain(NewColor6());
    plain->SetRGB(1000, 2000, 3000);
    OPtr<Color6> unnamed(Color6::Intern(plain.get()));
    colors->Append(unnamed.get());
    OPtr<MList> holder(NewMList());
    holder->Append(block.get());
    colors->Append(holder.get());
    OPtr<MList> root(NewMList());
    root->Append(colors);
    std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    colors->RemoveAt(colors->Count() - 1);
    // The colour list's record ends just before the root's (an element
    // count, four counters, a class and its one entry, two bytes each) with
    // the holder's number; the holder's record comes just before the colour
    // list's, the block's before the holder's.
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    const auto count = static_cast<uint32_t>(table.objectClassIds.size());
    const size_t last = table.tableOffset - 14 - 2;
    EXPECT_EQ((uint32_t{bytes[last]} << 8) | bytes[last + 1], count - 2);
    EXPECT_EQ(table.Find(table.objectClassIds[count - 4])->name, block->GetClassName());
    uint32_t entry = 0;
    for (uint32_t i = 0; entryClass && entry == 0 && i < count; ++i)
        if (table.Find(table.objectClassIds[i])->name == entryClass)
            entry = i + 1;
    EXPECT_EQ(entry == 0, entryClass == nullptr) << entryClass;
    bytes[last] = static_cast<uint8_t>(entry >> 8);
    bytes[last + 1] = static_cast<uint8_t>(entry);
    return bytes;
}

TEST_F(ColorListReadLaterTest, ColoursReadAfterTheirBlockAreChecked) {
    struct Case {
        const char* label;
        const char* entryClass;
        int32_t expected;
    };
    const Case cases[] = {
        {"an empty entry among the colours", nullptr, 0},
        {"a name among the colours", "UString", err::kBadData},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = WrittenWithColorsAfter(c.entryClass);
        OPtr<Object> opened;
        EXPECT_EQ(test::RaisedCode([&] { opened = testing::ReadContainer("KVX5", bytes); }), c.expected) << c.label;
        if (!opened)
            continue;
        auto* root = ObjectCast<MList>(opened.get());
        ASSERT_TRUE(root && root->Count() == 1) << c.label;
        auto* colors = ObjectCast<MList>(root->At(0));
        ASSERT_NE(colors, nullptr) << c.label;
        ASSERT_GT(colors->Count(), 0) << c.label;
        for (int32_t i = 0; i < colors->Count(); ++i) {
            auto* color = ObjectCast<Color6>(colors->At(i));
            ASSERT_NE(color, nullptr) << c.label << ", entry " << i;
            EXPECT_NE(color->GetName(), nullptr) << c.label << ", entry " << i;
        }
    }
}

}  // namespace
}  // namespace iw::color_list_read_later_test
