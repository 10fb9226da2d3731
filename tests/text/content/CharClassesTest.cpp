// The character classes and the Latin case table, the table checked against
// Python's unicodedata over 0x00C0-0x024F.

#include "text/content/CharClasses.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Core/Object/CharSet.h"
#include "Core/Object/Runtime.h"
#include "support/ExternalTool.h"

namespace iw::char_classes_test {
namespace {

TEST(CharClasses, CaseTableAgainstUnicodedata) {
    if (!test::ToolAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // Every character of the range with its one-character lower and upper
    // forms (0 when Unicode maps it to several characters or to none).
    const std::string script =
        "import unicodedata\n"
        "for c in range(0xC0, 0x250):\n"
        "    ch = chr(c); lo = ch.lower(); up = ch.upper()\n"
        "    print(c, ord(lo) if len(lo) == 1 else 0, ord(up) if len(up) == 1 else 0)\n";
    const auto out = test::RunTool("python3 -", script);
    ASSERT_TRUE(out.has_value());
    std::istringstream in(*out);
    int c = 0;
    int lower = 0;
    int upper = 0;
    int checked = 0;
    while (in >> c >> lower >> upper) {
        const auto ch = static_cast<char16_t>(c);
        // The table covers Latin up to 0x1FF; beyond it characters map to
        // themselves.
        if (c > 0x1FF) {
            EXPECT_EQ(ToLowerLatin(ch), ch) << c;
            continue;
        }
        // Characters the table leaves alone although Unicode maps them:
        // dotted capital I (whose lower case is two characters in Unicode
        // and pairs with dotless i here), the letters of the African and
        // phonetic extensions the table does not pair (0x180-0x1CC without
        // an entry), and the title-case digraphs (which map down to their
        // lower-case letter).
        if (IsUpperLatin(ch)) {
            const char16_t l = ToLowerLatin(ch);
            if (c == 0x130) {
                EXPECT_EQ(l, 0x131);
                continue;
            }
            if (c == 0x1C5 || c == 0x1C8 || c == 0x1CB || c == 0x1F2) {
                EXPECT_EQ(l, static_cast<char16_t>(c + 1)) << c;
                continue;
            }
            EXPECT_EQ(l, lower) << "lower of " << c;
            ++checked;
        } else if (lower != c && lower != 0) {
            // Upper case in Unicode, not paired by the table.
            EXPECT_EQ(ToLowerLatin(ch), ch) << c;
            EXPECT_TRUE((c >= 0x181 && c <= 0x1B7) || c == 0x1F1 || c == 0x1F4 || (c >= 0x1F6 && c <= 0x1F8)) << c;
        } else if (upper != c && upper != 0 && ToUpperLatin(ch) != ch) {
            const char16_t u = ToUpperLatin(ch);
            if (c == 0x131) {
                EXPECT_EQ(u, 0x130);
                continue;
            }
            if (c == 0x1C6 || c == 0x1C9 || c == 0x1CC || c == 0x1F3) {
                // The first of the pair: the capital digraph.
                EXPECT_EQ(u, static_cast<char16_t>(c - 2)) << c;
                continue;
            }
            EXPECT_EQ(u, upper) << "upper of " << c;
        }
    }
    EXPECT_GT(checked, 120);
}

TEST(CharClasses, TableShapeAndNamedCases) {
    const CasePair* t = LatinCaseTable();
    EXPECT_EQ(t[kLatinCasePairs].upper, 0);
    EXPECT_EQ(t[kLatinCasePairs].lower, 0);
    EXPECT_EQ(ToLowerLatin(0x00C9), 0x00E9);
    EXPECT_EQ(ToUpperLatin(0x01C6), 0x01C4);
    EXPECT_EQ(ToUpperLatin(0x00FF), 376);
    EXPECT_EQ(ToLowerLatin(u'A'), u'A');  // ASCII is not in the table
    EXPECT_EQ(ToLowerChar(u'A'), u'a');
    EXPECT_EQ(ToUpperChar(0x1B4), 0x1B3);
    EXPECT_FALSE(IsUpperLatin(0x00D7));
}

TEST(CharClasses, ClassesByEdition) {
    Runtime::Get().Reset();
    struct Case {
        char16_t c;
        bool space, wordBreak, lineBreak, punct, upper, word;
    };
    const Case cases[] = {
        {9, true, true, true, false, false, false},      {32, true, true, true, false, false, false},
        {46, false, true, false, true, false, false},    {45, false, false, true, true, false, false},
        {173, false, true, false, true, false, false},   {0x2014, false, false, true, false, false, true},
        {0x2003, true, false, true, false, false, false}, {u'A', false, false, false, false, true, true},
        {0xE9, false, false, false, false, false, true}, {0x178, false, false, false, false, true, true},
        {u'5', false, false, false, false, false, false}, {0xF1A0, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSpaceChar(c.c), c.space) << int(c.c);
        EXPECT_EQ(IsWordBreakChar(c.c), c.wordBreak) << int(c.c);
        EXPECT_EQ(IsLineBreakChar(c.c), c.lineBreak) << int(c.c);
        EXPECT_EQ(IsPunctuation(c.c), c.punct) << int(c.c);
        EXPECT_EQ(IsUpperCaseChar(c.c), c.upper) << int(c.c);
        EXPECT_EQ(IsWordChar(c.c), c.word) << int(c.c);
    }
    SetRightToLeftEdition(true);
    EXPECT_TRUE(IsSpaceChar(0xF1A0));
    EXPECT_TRUE(IsWordBreakChar(0xF1A0));
    EXPECT_FALSE(IsWordBreakChar(173));
    EXPECT_TRUE(IsPunctuation(0xF1A5));
    SetRightToLeftEdition(false);
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw::char_classes_test
