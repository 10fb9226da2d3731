// Colours and dash patterns reach the lists of the block they are copied
// into through the access the document model installs as it is loaded: the
// access answers the block's own lists, and a copy made for a block joins
// them.

#include <gtest/gtest.h>

#include "Core/Db/Block.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Props/BlockLists.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Props/PropLst.h"
#include "ModelFixtures.h"

namespace iw::block_list_access_test {
namespace {

class BlockListAccessTest : public testing::PropListModelTest {};

TEST_F(BlockListAccessTest, TheAccessAnswersTheBlocksOwnLists) {
    OPtr<Block> block(NewBlock());
    ASSERT_TRUE(block->GetColorList());
    ASSERT_TRUE(block->GetDashPatterns());
    struct Case {
        const char* label;
        MList* (*access)(const Block*);
        MList* expected;
    };
    const Case cases[] = {
        {"colour list", &BlockColorList, block->GetColorList()},
        {"dash patterns", &BlockDashPatterns, block->GetDashPatterns()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.access(block.get()), c.expected) << c.label;
        EXPECT_EQ(c.access(nullptr), nullptr) << c.label << " of no block";
    }
}

TEST_F(BlockListAccessTest, CopiesForABlockJoinItsLists) {
    OPtr<Block> block(NewBlock());
    MList* colors = block->GetColorList();
    const int32_t colorsBefore = colors->Count();
    OPtr<Color6> color(NewColor6());
    color->SetCMYK(100, 200, 300, 400);
    OPtr<UString> name(NewUString("Copied"));
    color->SetName(name.get());
    Object* colorCopy = color->Duplicate(nullptr, block.get(), nullptr, nullptr);
    ASSERT_TRUE(colorCopy);
    EXPECT_EQ(colors->Count(), colorsBefore + 1);
    EXPECT_GE(colors->IndexOf(colorCopy), 0);

    MList* dashes = block->GetDashPatterns();
    const Fixed lengths[2] = {3 * kFixedOne, 5 * kFixedOne};
    OPtr<LinePat> dash(NewLinePatFrom(0, 2, lengths));
    Object* dashCopy = dash->Duplicate(nullptr, block.get(), nullptr, nullptr);
    ASSERT_TRUE(dashCopy);
    EXPECT_GE(dashes->IndexOf(dashCopy), 0);
    // Copied again: the pattern the list holds already, not a second entry.
    const int32_t dashesAfter = dashes->Count();
    EXPECT_EQ(dash->Duplicate(nullptr, block.get(), nullptr, nullptr), dashCopy);
    EXPECT_EQ(dashes->Count(), dashesAfter);
}

// Styles copied into a block reach its style list and its two root styles
// through the style access the document model installs the same way.
TEST_F(BlockListAccessTest, TheStyleAccessAnswersTheBlocksStyles) {
    OPtr<Block> block(NewBlock());
    ASSERT_TRUE(block->GetStyleList());
    ASSERT_TRUE(block->GetDefaultStyle());
    ASSERT_TRUE(block->GetRootTextStyle());
    ASSERT_NE(block->GetDefaultStyle(), block->GetRootTextStyle());
    struct Case {
        const char* label;
        Object* (*access)(const Block*);
        Object* expected;
    };
    const Case cases[] = {
        {"style list", [](const Block* b) -> Object* { return BlockStyleList(b); }, block->GetStyleList()},
        {"default style", [](const Block* b) -> Object* { return BlockDefaultStyle(b); }, block->GetDefaultStyle()},
        {"root text style", [](const Block* b) -> Object* { return BlockRootTextStyle(b); },
         block->GetRootTextStyle()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.access(block.get()), c.expected) << c.label;
        EXPECT_EQ(c.access(nullptr), nullptr) << c.label << " of no block";
    }
}

}  // namespace
}  // namespace iw::block_list_access_test
