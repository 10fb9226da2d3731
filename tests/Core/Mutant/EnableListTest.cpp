// The plug-in enable list: reading its "(...) (...) (...)" lines, lookups
// that add what they do not know, the sort, saving through a temporary
// file, and the manager tree's states.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Core/Mutant/EnableList.h"

namespace iw::enable_list_test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(EnableListTest, ReadsFieldsFlagsNestingAndComments) {
    EnableList list;
    list.ReadText(
        "(4)\n"
        "(ModletCategoryID) (Effects) (y)\n"
        "% a comment line is skipped\n"
        "(Effects) (Blur (fast)) (n)\n"
        "text outside (Effects) is (Sharpen) skipped (Yes)\n"
        "(Effects) (Glow) ()\n");
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_TRUE(list.At(0).categoryRow);
    EXPECT_STREQ(list.At(0).name, "Effects");
    EXPECT_STREQ(list.At(1).name, "Blur (fast)");
    EXPECT_FALSE(list.At(1).enabled);
    EXPECT_STREQ(list.At(2).name, "Sharpen");
    EXPECT_TRUE(list.At(2).enabled);
    EXPECT_FALSE(list.At(3).enabled) << "an empty flag reads as off";
    for (size_t i = 0; i < list.Count(); ++i)
        EXPECT_TRUE(list.At(i).keep);
}

TEST(EnableListTest, CountIsOnlyAHintAndLongLinesAreCut) {
    EnableList huge;
    huge.ReadText("(2000000000)\n(A) (B) (y)\n");
    EXPECT_EQ(huge.Count(), 1u);
    EXPECT_LE(huge.Capacity(), size_t(kEnableListMaxHint));

    EnableList none;
    none.ReadText("(-5)\n");
    EXPECT_EQ(none.Capacity(), size_t(kEnableListDefaultCapacity));

    // The flag of a line longer than 259 characters falls past the cut.
    EnableList cut;
    cut.ReadText("(1)\n(" + std::string(300, 'x') + ") (name) (y)\n(A) (" + std::string(40, 'n') + ") (y)\n");
    ASSERT_EQ(cut.Count(), 1u);
    EXPECT_EQ(std::string(cut.At(0).name), std::string(31, 'n'));
}

// A record is held once: a line for a record a lookup made before the read
// takes the file's state, a line repeating an earlier one is dropped (the
// first is the one lookups find), and the same list read twice adds
// nothing. Otherwise every start would save one more copy.
TEST(EnableListTest, ARecordReadAgainIsHeldOnceWithTheFilesState) {
    const std::string text =
        "(4)\n"
        "(ModletCategoryID) (Export Xtras) (y)\n"
        "(Export Xtras) (GIF) (n)\n"
        "(ModletCategoryID) (Export Xtras) (y)\n"
        "(Export Xtras) (GIF) (y)\n";
    EnableList list;
    EXPECT_FALSE(list.IsDisabled("GIF", "Export Xtras")) << "met before the read: added, on";
    ASSERT_EQ(list.Count(), 2u);
    list.ReadText(text);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.At(0).categoryRow);
    EXPECT_FALSE(list.At(1).enabled) << "the file's first line for it decides";
    EXPECT_TRUE(list.IsDisabled("GIF", "Export Xtras"));
    list.ReadText(text);
    EXPECT_EQ(list.Count(), 2u);
    const std::string saved = list.Text();
    EXPECT_EQ(saved, "(2)\n(ModletCategoryID) (Export Xtras) (y)\n(Export Xtras) (GIF) (n)\n");

    // Within one file the first of two equal lines is the one kept.
    EnableList fresh;
    fresh.ReadText(text);
    ASSERT_EQ(fresh.Count(), 2u);
    EXPECT_FALSE(fresh.At(1).enabled);
}

TEST(EnableListTest, GrowsPastItsCapacityByTwenty) {
    EnableList list;
    list.ReadText("(2)\n");
    for (int i = 0; i < 45; ++i)
        list.IsDisabled("item " + std::to_string(i), "cat");
    EXPECT_EQ(list.Count(), 46u);  // the category row and 45 items
    EXPECT_EQ(list.Capacity() % 20, 2u);
}

TEST(EnableListTest, LookupAddsItemsAndFollowsTheCategory) {
    EnableList list;
    EXPECT_FALSE(list.IsDisabled("&Blur...", "Effects"));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_STREQ(list.At(0).category, kModletCategoryId);
    EXPECT_STREQ(list.At(0).name, "Effects");
    EXPECT_STREQ(list.At(1).name, "Blur...");
    list.SetRecord(0, false);
    EXPECT_TRUE(list.IsDisabled("Blur...", "Effects")) << "an item of a category that is off is off";
    list.SetRecord(0, true);
    list.SetRecord(1, false);
    EXPECT_TRUE(list.IsDisabled("Blur...", "Effects"));
    list.SetRecord(99, false);  // beyond the table: ignored
    EXPECT_EQ(list.Count(), 2u);
}

TEST(EnableListTest, LongNamesMatchByTheirFirst31Characters) {
    EnableList list;
    const std::string name(40, 'a');
    list.IsDisabled(name + "1", "Cat");
    list.SetRecord(1, false);
    EXPECT_TRUE(list.IsDisabled(name + "2", "Cat"));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(std::string(list.At(1).name), std::string(31, 'a'));
}

TEST(EnableListTest, NormalisesNames) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  &Blur", "Blur"}, {"Item<I", "Item"}, {"A (b)", "A  b "}, {"", "unknown"}, {"&", "unknown"},
        {"0123456789012345678901234567890123", "0123456789012345678901234567890"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeModletItemName(c.in), c.out) << c.in;
}

TEST(EnableListTest, SortsCategoriesBeforeTheirItems) {
    EnableList list;
    list.ReadText(
        "(5)\n(Zed) (b) (y)\n(ModletCategoryID) (Zed) (y)\n(Alpha) (z) (y)\n(Zed) (a) (y)\n"
        "(ModletCategoryID) (Alpha) (n)\n");
    list.Sort();
    const char* expected[][2] = {
        {kModletCategoryId, "Alpha"}, {"Alpha", "z"}, {kModletCategoryId, "Zed"}, {"Zed", "a"}, {"Zed", "b"}};
    ASSERT_EQ(list.Count(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(list.At(i).category, expected[i][0]) << i;
        EXPECT_STREQ(list.At(i).name, expected[i][1]) << i;
    }
}

class EnableListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("iw_enablelist_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(EnableListFileTest, SavesKeptRecordsAndReadsThemBack) {
    EnableList list;
    list.IsDisabled("Blur", "Effects");
    list.IsDisabled("Sharpen", "Effects");
    list.SetRecord(2, false);
    const fs::path path = root_ / "list";
    ASSERT_TRUE(list.Save(path.native()));
    EXPECT_EQ(ReadFile(path), "(3)\n(ModletCategoryID) (Effects) (y)\n(Effects) (Blur) (y)\n(Effects) (Sharpen) (n)\n");
    EXPECT_FALSE(fs::exists(root_ / "list.tmp"));
    EnableList again;
    again.Read(path.native());
    ASSERT_EQ(again.Count(), 3u);
    EXPECT_FALSE(again.At(2).enabled);

    EnableList missing;
    missing.Read((root_ / "absent").native());
    EXPECT_EQ(missing.Count(), 0u);
}

TEST_F(EnableListFileTest, AFailedSaveKeepsThePreviousList) {
    const fs::path path = root_ / "list";
    {
        std::ofstream(path) << "(1)\n(A) (B) (n)\n";
    }
    // The temporary file cannot be made: a folder holds its name.
    fs::create_directories(root_ / "list.tmp");
    EnableList list;
    list.IsDisabled("Other", "Cat");
    EXPECT_FALSE(list.Save(path.native()));
    EXPECT_EQ(ReadFile(path), "(1)\n(A) (B) (n)\n");
}

TEST(EnableTreeTest, CategoryStatesFollowTheirItems) {
    EnableList list;
    list.ReadText(
        "(6)\n(ModletCategoryID) (Effects) (y)\n(Effects) (Blur) (y)\n(Effects) (Glow) (y)\n"
        "(ModletCategoryID) (Tools) (y)\n(Tools) (Knife) (n)\n(Tools) (Brush) (y)\n");
    std::vector<EnableTreeNode> tree = BuildEnableTree(list);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].state, kEnableStateOn);
    EXPECT_EQ(tree[1].state, kEnableStateMixed) << "items that differ leave the category mixed";

    // The category off: every item off, the records too.
    ToggleEnableTreeItem(tree, list, 0, -1);
    EXPECT_EQ(tree[0].state, kEnableStateOff);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(list.At(i).enabled) << i;
    // One item on again: the category shows mixed and its row is enabled.
    ToggleEnableTreeItem(tree, list, 0, 1);
    EXPECT_EQ(tree[0].children[1].state, kEnableStateOn);
    EXPECT_EQ(tree[0].state, kEnableStateMixed);
    EXPECT_TRUE(list.At(0).enabled);
    EXPECT_TRUE(list.At(2).enabled);
    EXPECT_FALSE(list.At(1).enabled);
    // A mixed category toggled becomes on with all its items.
    ToggleEnableTreeItem(tree, list, 1, -1);
    EXPECT_EQ(tree[1].state, kEnableStateOn);
    EXPECT_TRUE(list.At(4).enabled);

    SetEnableTreeAll(tree, list, false);
    for (size_t i = 0; i < list.Count(); ++i)
        EXPECT_FALSE(list.At(i).enabled);
}

}  // namespace
}  // namespace iw::enable_list_test
