// Comparing code-page names: characters, not bytes, decide.
#include "platform/base.h"
#include "platform/collate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(CompareText, CodePageCharactersDecideNotBytes) {
  const int old = plat::codePage();
  ASSERT_TRUE(plat::setCodePage(1252));
  EXPECT_EQ(plat::compareText("Master", "Master"), 0);
  EXPECT_LT(plat::compareText("Apple", "Banana"), 0);
  EXPECT_GT(plat::compareText("Banana", "Apple"), 0);
  EXPECT_LT(plat::compareText("Page", "Pages"), 0);
  // Byte 0x80 is the euro sign (U+20AC) and 0xE9 e acute (U+00E9): as
  // characters e acute comes first, as bytes the euro sign would.
  EXPECT_LT(plat::compareText("\xE9", "\x80"), 0);
  EXPECT_GT(plat::compareText("\x80", "\xE9"), 0);
  // Texts the collation may count as equal still get an order.
  EXPECT_NE(plat::compareText("a-b", "ab"), 0);
  EXPECT_EQ(plat::compareText("a-b", "ab"), -plat::compareText("ab", "a-b"));
  // A sort with it is a strict weak order over mixed names.
  std::vector<std::string> names = {"\x80uro", "Zeta", "\xC9tude", "alpha", "Alpha", "", "b", "\xE9t\xE9"};
  std::sort(names.begin(), names.end(),
            [](const std::string& x, const std::string& y) { return plat::compareText(x, y) < 0; });
  for (size_t i = 1; i < names.size(); ++i) EXPECT_LE(plat::compareText(names[i - 1], names[i]), 0);
  EXPECT_EQ(names.front(), "");
  plat::setCodePage(old);
}

}  // namespace
